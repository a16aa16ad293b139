// The sample-database maker: a new SQLite file, never an existing one; the table on a server.

#include "exceptions.h"
#include "sampledatabase.h"
#include "testdatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs SampleDatabase against a temporary SQLite file and, when one is reachable, a PostgreSQL
// server, checking the rows written and that a repeated creation throws EDatabaseError without
// altering what already exists. The server case reads back through TestDatabase, dropping the nomi
// table first and counting rows at the end.
class TestSampleDatabase : public QObject
{
    Q_OBJECT
private slots:
    void fileIsMadeOnceAndNeverOverwritten();
    void tableOnAServer();
};

void TestSampleDatabase::fileIsMadeOnceAndNeverOverwritten()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("db1.mdb");
    SampleDatabase::create(file, SampleDatabase::sampleRows());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray contents = written.readAll();
    // Only the SQLite header prefix is checked here, not the stored rows.
    QVERIFY(contents.startsWith("SQLite format 3"));
    written.close();

    // A second create on the same path must throw; the byte comparison below shows the file kept
    // its first contents.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, SampleDatabase::create(file, {}));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), contents);
}

void TestSampleDatabase::tableOnAServer()
{
    // Skips rather than fails when no server is available, logging the reason.
    if (!TestDatabase::postgresUnavailableReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresUnavailableReason()));
    TestDatabase db(TestDatabase::PostgreSQL, {});
    // Clears any table left by an earlier run so createOnServer starts from nothing.
    db.exec("DROP TABLE nomi");

    SampleDatabase::createOnServer(db.connectionString(1), SampleDatabase::sampleRows());
    const auto rows = db.rows();
    QCOMPARE(rows.size(), SampleDatabase::sampleRows().size());
    for (int i = 0; i < rows.size(); ++i) {
        // Ids are expected to run 1, 2, 3… in sample order, so rows[0] has id 1.
        QCOMPARE(rows[i][0], FieldValue(i + 1));
        QCOMPARE(rows[i][1], SampleDatabase::sampleRows()[i].nome);
        QCOMPARE(rows[i][2], SampleDatabase::sampleRows()[i].data);
    }
    // The server numbers new rows after the sample ones, and keeps nome to 50 characters.
    QCOMPARE(db.exec("INSERT INTO nomi (nome) VALUES ('Nuovo')"), 1);
    // The 13 here ties this check to the size of the sample list.
    QCOMPARE(db.row(13).value(1), FieldValue("Nuovo"));
    // 51 characters is one past the limit, so this insert must fail.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.exec("INSERT INTO nomi (nome) VALUES (?)", {QString(51, u'x')}));

    // A second run finds the table and changes nothing.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             SampleDatabase::createOnServer(db.connectionString(1), SampleDatabase::sampleRows()));
    // Only the 'Nuovo' row was added since the first read; the failed long insert and the repeated
    // creation add none.
    QCOMPARE(db.rows().size(), rows.size() + 1);
}

QTEST_GUILESS_MAIN(TestSampleDatabase)

#include "tst_sampledatabase.moc"
