// An apply is one transaction: a process killed in the middle of it leaves none of its changes.

#include "tempdatabase.h"

#include <QProcess>
#include <QTest>

class TestApplyCrash : public QObject
{
    Q_OBJECT
private slots:
    void killedApplyLeavesAllOrNothing();
};

void TestApplyCrash::killedApplyLeavesAllOrNothing()
{
    QList<SampleRow> rows;
    for (int i = 0; i < 200; ++i)
        rows.append({FieldValue(), FieldValue(QStringLiteral("Nome %1").arg(i)), FieldValue::null()});
    TempDatabase db(rows);
    auto applied = [&] {
        return db.query(QStringLiteral("SELECT count(*) FROM nomi WHERE nome = 'applied'")).value(0, 0);
    };

    QProcess killed;
    killed.start(QStringLiteral(APPLIER), {db.filePath(), QStringLiteral("stop-midway")});
    QVERIFY(killed.waitForReadyRead(30000));
    QCOMPARE(killed.readAllStandardOutput().trimmed(), QByteArray("midway"));
    killed.kill();
    QVERIFY(killed.waitForFinished(30000));
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);

    QCOMPARE(applied(), FieldValue(0));
    QCOMPARE(db.query(QStringLiteral("PRAGMA integrity_check")).value(0, 0), FieldValue("ok"));

    // The same apply run to its end stores every change.
    QCOMPARE(QProcess::execute(QStringLiteral(APPLIER), {db.filePath(), QStringLiteral("to-the-end")}), 0);
    QCOMPARE(applied(), FieldValue(200));
}

QTEST_GUILESS_MAIN(TestApplyCrash)

#include "tst_applycrash.moc"
