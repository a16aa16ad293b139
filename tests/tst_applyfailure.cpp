// An apply that fails as a whole: errors of the database rather than of one change, and a
// transaction that the database ended. Each fails once, out of applyUpdates, with nothing of the
// apply written and the change log as it was.

#include "cachechain.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Makes a file read-only for as long as it lives: immutable for root (whom file permissions do not
// stop), without write permission for anyone else.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString& path) : m_path(path)
    {
        if (geteuid() == 0)
            m_done = setImmutable(true);
        else
            m_done = QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    }
    ~ReadOnlyFile()
    {
        if (!m_done)
            return;
        if (geteuid() == 0)
            setImmutable(false);
        else
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    bool isReadOnly() const { return m_done; }

private:
    bool setImmutable(bool on)
    {
        const int fd = open(QFile::encodeName(m_path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return done;
    }

    QString m_path;
    bool m_done = false;
};

const QString fourRows = QStringLiteral("1,uno,d1;2,due,d2;3,tre,d3;4,quattro,d4");

// One user over four rows, with changes of rows 2, 3 (to `third`) and 4 pending.
struct Setup
{
    explicit Setup(const QString& third = QStringLiteral("Tre")) : third(third)
    {
        user.write(2, user.nome, FieldValue("Due"));
        user.write(3, user.nome, FieldValue(third));
        user.write(4, user.nome, FieldValue("Quattro"));
        pending = describe(user.cache->delta());
        user.cache->onReconcileError = [this](TDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&) {
            ++dialogs;
        };
    }

    // Applies, expecting the one error; empty when there was none.
    QString failedApply()
    {
        try {
            user.cache->applyUpdates(-1);
        } catch (const EDatabaseError& e) {
            return e.message();
        }
        return QString();
    }
    // Nothing written, nothing reconciled, the change log as it was.
    void verifyNothingChanged()
    {
        QCOMPARE(dialogs, 0);
        QCOMPARE(stored(db), fourRows);
        QCOMPARE(describe(user.cache->delta()), pending);
        QCOMPARE(user.rows(), QStringLiteral("1,uno,d1;2,Due,d2;3,%1,d3;4,Quattro,d4").arg(third));
    }

    TestDatabase db{TestDatabase::runningEngine(),
                    {{{}, FieldValue("uno"), day(1)},
                     {{}, FieldValue("due"), day(2)},
                     {{}, FieldValue("tre"), day(3)},
                     {{}, FieldValue("quattro"), day(4)}}};
    CacheChain user{db, 1};
    QString third;
    QString pending;
    int dialogs = 0;
};

} // namespace

class TestApplyFailure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { TestDatabase::addEngines(); }
    void init();

    void transactionEndedByTheDatabase();
    void readOnlyDatabase();
    void lostConnection();
    void statementCancelledByTheServer();
};

void TestApplyFailure::init()
{
    if (const QString reason = TestDatabase::unavailableReason(TestDatabase::runningEngine());
        !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void TestApplyFailure::transactionEndedByTheDatabase()
{
    if (TestDatabase::runningEngine() != TestDatabase::SQLite)
        QSKIP("a trigger that rolls back the transaction is SQLite's");
    Setup s(QStringLiteral("BAD"));
    s.db.exec(QStringLiteral("CREATE TRIGGER rollback_bad BEFORE UPDATE ON nomi WHEN NEW.nome = 'BAD' "
                             "BEGIN SELECT RAISE(ROLLBACK, 'nome BAD rifiutato'); END"));
    QCOMPARE(s.failedApply(), QStringLiteral("ADOConnection1: nome BAD rifiutato"));
    s.verifyNothingChanged();
    QVERIFY(!s.user.connection->inTransaction());
}

void TestApplyFailure::readOnlyDatabase()
{
    if (TestDatabase::runningEngine() != TestDatabase::SQLite)
        QSKIP("SQLite's read-only database");
    Setup s;
    const ReadOnlyFile readOnly(s.db.sqlite()->filePath());
    if (!readOnly.isReadOnly())
        QSKIP("the database file cannot be made read-only here");
    s.user.connection->close(); // SQLite opens a file it cannot write read-only
    s.user.connection->open();
    QCOMPARE(s.failedApply(), QStringLiteral("ADOConnection1: attempt to write a readonly database"));
    s.verifyNothingChanged();
}

void TestApplyFailure::lostConnection()
{
    if (TestDatabase::runningEngine() != TestDatabase::PostgreSQL)
        QSKIP("a server connection");
    Setup s;
    const RecordSet pid = s.user.connection->query(QStringLiteral("SELECT pg_backend_pid()"));
    // The server ends this user's connection as the second change goes out.
    int writes = 0;
    s.user.connection->setStatementObserver([&](const QString& sql, const QList<FieldValue>&) {
        if (sql.startsWith(QLatin1String("UPDATE")) && ++writes == 2)
            s.db.exec(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid.value(0, 0)});
    });
    QCOMPARE(s.failedApply(),
             QStringLiteral("ADOConnection1: terminating connection due to administrator command"));
    s.verifyNothingChanged();
}

void TestApplyFailure::statementCancelledByTheServer()
{
    if (TestDatabase::runningEngine() != TestDatabase::PostgreSQL)
        QSKIP("a server's statement timeout");
    Setup s;
    // The write of row 3 would take far longer than the server lets a statement run.
    s.db.exec(
        QStringLiteral("CREATE FUNCTION lento() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "IF NEW.nome = 'Tre' THEN PERFORM pg_sleep(60); END IF; RETURN NEW; END $$; "
                       "CREATE TRIGGER lento BEFORE UPDATE ON nomi FOR EACH ROW EXECUTE FUNCTION lento()"));
    s.user.connection->execute(QStringLiteral("SET statement_timeout = 200"));
    QCOMPARE(s.failedApply(), QStringLiteral("ADOConnection1: canceling statement due to statement timeout"));
    s.verifyNothingChanged();
}

QTEST_GUILESS_MAIN(TestApplyFailure)
#include "tst_applyfailure.moc"
