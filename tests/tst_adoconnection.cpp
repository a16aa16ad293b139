/*
 * Tests TADOConnection against a real database on both engines: each case runs once per global
 * data row from initTestCase_data(), and init() skips PostgreSQL rows when no server is
 * configured. Cases build a fresh TestDatabase, or a bare TempDatabase for SQLite-only file
 * checks, and point one or two TADOConnections at its workspace strings. Results and error
 * messages are checked against what the fixture's third-party connection sees. Errors are captured
 * as text through errorOf(), so the exact message is compared and not just the throw. SQLITE_ONLY
 * and explicit engine checks skip cases that only one engine can express.
 */
#include "adoconnection.h"
#include "connectionstring.h"
#include "exceptions.h"
#include "sqliteshell.h"
#include "testdatabase.h"
#include "waitbudget.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

namespace {

// The engine of the running case (cases run on SQLite and on PostgreSQL).
TestDatabase::Engine engine()
{
    // Reads the global data column, so it is only valid inside a running case.
    return TestDatabase::runningEngine();
}

// Skips the rest of the case on PostgreSQL; being an unbraced if, it must stand as a statement of
// its own.
#define SQLITE_ONLY(why)                                                                                     \
    if (engine() != TestDatabase::SQLite)                                                                    \
    QSKIP(why)

// Returns the message of the EDatabaseError the action throws, or an empty string when it throws
// nothing; other exception types propagate.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestADOConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void postgresOpenRefuses_data();
    void postgresOpenRefuses();
    void messagesNeverDependOnThePassword_data();
    void messagesNeverDependOnThePassword();
    void opensBothStoredStrings_data();
    void opensBothStoredStrings();
    void openRefuses_data();
    void openRefuses();
    void missingFileIsNeverCreated();
    void connectionsAreIndependent();
    void executeQueryAndPrepare();
    void statementsDieWithTheConnection();
    void databaseErrorsCarryItsMessage();
    void transactions();
    void lockedDatabase();
    void waitBudget();
    void keyDiscovery_data();
    void keyDiscovery();
    void tableColumns();
    void observerSeesStatements();
};

void TestADOConnection::initTestCase_data()
{
    TestDatabase::addEngines();
}

void TestADOConnection::init()
{
    // Runs before every case and data row, so a PostgreSQL row without a server is skipped with
    // its reason instead of failing in the fixture's constructor.
    if (const QString reason = TestDatabase::unavailableReason(engine()); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void TestADOConnection::postgresOpenRefuses_data()
{
    // A key of the working connection string set to another value ("{server}" stands for the
    // working host:port), and what the message says besides naming the server.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // Each row changes one key only and the others keep their working values, so that key alone
    // causes the failure.
    QTest::newRow("wrong password") << "Password"
                                    << "x-wrong-x"
                                    << "password authentication failed";
    QTest::newRow("unknown user") << "User ID"
                                  << "nessuno"
                                  << "authentication failed";
    QTest::newRow("unknown database") << "Data Source"
                                      << "{server}/nessuna"
                                      << "\"nessuna\" does not exist";
    // Port 1 on the loopback address is expected to have no listener.
    QTest::newRow("no server there") << "Data Source"
                                     << "127.0.0.1:1/postgres"
                                     << "Connection refused";
    // These last two rows are malformed Data Source values, not refusals by a server.
    QTest::newRow("no port") << "Data Source"
                             << "127.0.0.1:x/postgres"
                             << "has no valid port";
    QTest::newRow("no database") << "Data Source"
                                 << "127.0.0.1"
                                 << "is not of the form host:port/database";
}

void TestADOConnection::postgresOpenRefuses()
{
    if (engine() != TestDatabase::PostgreSQL)
        QSKIP("PostgreSQL's own failures; see openRefuses");
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, message);
    TestDatabase db(engine());
    const ConnectionString working = ConnectionString::parse(db.connectionString(1));
    const QString password = working.value(u"Password");
    // An empty password is contained in every string, so the check that the message never holds it
    // needs a non-empty one.
    QVERIFY(!password.isEmpty());
    QString source = working.value(u"Data Source");
    // Cutting at the last slash leaves host:port, which replaces "{server}";
    // "localhost:5432/reconcile_test_1_1" becomes "localhost:5432".
    source.truncate(source.lastIndexOf(u'/'));
    value.replace(QStringLiteral("{server}"), source);

    QStringList pairs;
    // The string is rebuilt with every value quoted, using the row's value for its key and the
    // working value for every other key.
    for (const auto& entry : working.entries())
        pairs.append(entry.key + "=\"" + (entry.key == key ? value : entry.value) + "\"");
    TADOConnection connection(nullptr);
    connection.setConnectionString(pairs.join(';'));
    const QString error = errorOf([&] { connection.open(); });
    QVERIFY2(error.contains(message), qPrintable(error));
    // The message must name the changed Data Source when that is the key under test, else the
    // working one.
    const QString server = key == "Data Source" ? value : working.value(u"Data Source");
    QVERIFY2(error.contains(server), qPrintable(error)); // names the server
    QVERIFY(!error.contains(password));                  // never the password
    QVERIFY(!connection.connected());
}

void TestADOConnection::messagesNeverDependOnThePassword_data()
{
    QTest::addColumn<QString>("password"); // "{user}" stands for the user name
    QTest::newRow("short") << "a";
    QTest::newRow("inside common words") << "tion";
    QTest::newRow("the user name") << "{user}";
    QTest::newRow("the server's address") << "127.0.0.1";
    QTest::newRow("quotes") << "it's \"x\"";
    QTest::newRow("semicolon and equals") << "a;b=c";
    QTest::newRow("backslashes") << "\\x\\";
}

void TestADOConnection::messagesNeverDependOnThePassword()
{
    if (engine() != TestDatabase::PostgreSQL)
        QSKIP("a password is the server's");
    QFETCH(QString, password);
    TestDatabase db(engine());
    const ConnectionString working = ConnectionString::parse(db.connectionString(1));
    const QString user = working.value(u"User ID");
    password.replace(QStringLiteral("{user}"), user);
    // Builds a fresh connection for each password with the same name, server and user, doubling
    // inner quotes, and returns the error from open().
    const auto messageFor = [&](QString wrongPassword) {
        TADOConnection connection(nullptr);
        connection.setObjectName("ADOConnection1");
        connection.setConnectionString(
            QStringLiteral("Provider=PostgreSQL;Data Source=%1;User ID=%2;Password=\"%3\"")
                .arg(working.value(u"Data Source"), user, wrongPassword.replace(u'"', QStringLiteral("\"\""))));
        return errorOf([&] { connection.open(); });
    };

    // Every wrong password gets the same message, which names the server and the user in full.
    const QString reference = messageFor("x-wrong-x");
    QVERIFY2(reference.startsWith("ADOConnection1: Cannot connect to the PostgreSQL server " +
                                  working.value(u"Data Source") + ": "),
             qPrintable(reference));
    QVERIFY2(reference.contains("password authentication failed for user \"" + user + "\""),
             qPrintable(reference));
    // Passwords that match text inside the message, such as the user name or the server address,
    // must still give the reference text byte for byte. A message that hid or removed the
    // password's text would differ.
    QCOMPARE(messageFor(password), reference);
}

void TestADOConnection::opensBothStoredStrings_data()
{
    QTest::addColumn<QString>("connectionString");
    // The stored strings are static, so no fixture is needed to build the rows.
    QTest::newRow("workspace 1") << TempDatabase::connectionString1();
    QTest::newRow("workspace 2") << TempDatabase::connectionString2();
}

void TestADOConnection::opensBothStoredStrings()
{
    SQLITE_ONLY("the stored strings name the SQLite file; see postgresOpenRefuses");
    QFETCH(QString, connectionString);
    // TempDatabase makes its folder current, so the strings' relative Data Source finds db1.mdb.
    TempDatabase db;
    TADOConnection connection(nullptr);
    connection.setObjectName("ADOConnection1");
    connection.setConnectionString(connectionString);
    connection.setLoginPrompt(false);
    connection.setMode(cmShareDenyNone);
    QCOMPARE(connection.connectionString(), connectionString); // kept verbatim
    QVERIFY(!connection.connected());
    connection.open();
    QVERIFY(connection.connected());
    const RecordSet count = connection.query("SELECT count(*) FROM nomi");
    // The default fixture holds 12 rows; several cases below count against this.
    QVERIFY(count.value(0, 0) == FieldValue(12));
    connection.close();
    QVERIFY(!connection.connected());
}

void TestADOConnection::openRefuses_data()
{
    QTest::addColumn<QByteArray>("fileContents"); // written to db1.mdb; "-" for no file
    QTest::addColumn<QString>("connectionString");
    QTest::addColumn<QString>("message"); // a part of the message

    const QString standard = TempDatabase::connectionString1();
    QTest::newRow("missing file") << QByteArray("-") << standard << "Could not find the database file '";
    QTest::newRow("access file") << QByteArray("\0\x01\0\0Standard Jet DB\0\x01\0\0\0", 24) << standard
                                 << "db1.mdb is an Access (Jet) database file, not an SQLite database";
    QTest::newRow("random bytes") << QByteArray("\x8f\x12\xee\x00\x41 some random bytes", 24) << standard
                                  << "db1.mdb is not an SQLite database";
    QTest::newRow("text file") << QByteArray("SQLite is great\n") << standard
                               << "db1.mdb is not an SQLite database";
    QTest::newRow("damaged") << QByteArray("SQLite format 3\0garbagegarbagegarbage", 38) << standard
                             << "db1.mdb: file is not a database";
    QTest::newRow("unknown provider") << QByteArray() << "Provider=SQLOLEDB;Data Source=db1.mdb"
                                      << "Provider 'SQLOLEDB' is not supported";
    QTest::newRow("no provider") << QByteArray() << "Data Source=db1.mdb"
                                 << "The connection string names no Provider";
    QTest::newRow("no data source") << QByteArray() << "Provider=Microsoft.Jet.OLEDB.4.0"
                                    << "The connection string names no Data Source";
    QTest::newRow("malformed") << QByteArray() << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"db1.mdb"
                               << "has no closing quote";
}

void TestADOConnection::openRefuses()
{
    SQLITE_ONLY("files that are no SQLite database; see postgresOpenRefuses");
    QFETCH(QByteArray, fileContents);
    QFETCH(QString, connectionString);
    QFETCH(QString, message);
    TempDatabase db;
    // An empty fileContents keeps the fixture's valid file, so those rows fail on the connection
    // string alone. "-" deletes the file, and anything else replaces its contents.
    if (!fileContents.isEmpty()) {
        QVERIFY(QFile::remove("db1.mdb"));
        if (fileContents != "-") {
            QFile file("db1.mdb");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fileContents);
        }
    }
    TADOConnection connection(nullptr);
    connection.setObjectName("ADOConnection1");
    connection.setConnectionString(connectionString);
    const QString error = errorOf([&] { connection.open(); });
    // Every refusal is prefixed with the connection's object name.
    QVERIFY2(error.startsWith("ADOConnection1: ") && error.contains(message), qPrintable(error));
    QVERIFY(!connection.connected());
}

void TestADOConnection::missingFileIsNeverCreated()
{
    SQLITE_ONLY("a database file");
    TempDatabase db;
    // After deleting the file, the error must name its absolute native path, and the folder must
    // stay empty. sqlite3 creates a missing file by default, so this shows open() does not.
    QVERIFY(QFile::remove("db1.mdb"));
    TADOConnection connection(nullptr);
    connection.setConnectionString(TempDatabase::connectionString2());
    const QString error = errorOf([&] { connection.open(); });
    QVERIFY(error.contains(QDir::toNativeSeparators(db.filePath())));
    QVERIFY(!QFile::exists("db1.mdb"));
    QCOMPARE(QDir(db.folder()).entryList(QDir::Files), QStringList());
}

void TestADOConnection::connectionsAreIndependent()
{
    // Two connections to the same database, one through each workspace string.
    TestDatabase db(engine());
    TADOConnection one(nullptr);
    TADOConnection two(nullptr);
    one.setConnectionString(db.connectionString(1));
    two.setConnectionString(db.connectionString(2));
    one.open();
    two.open();

    // One connection's open transaction is its own: the other does not see its change, and closing
    // one leaves the other working.
    one.beginTrans();
    QVERIFY(one.inTransaction());
    QVERIFY(!two.inTransaction());
    QCOMPARE(one.execute("DELETE FROM nomi WHERE id=?", {FieldValue(1)}), 1);
    // two still counts all 12 rows while one's delete is uncommitted.
    QVERIFY(two.query("SELECT count(*) FROM nomi").value(0, 0) == FieldValue(12));
    one.rollbackTrans();
    one.close();
    // Closing one connection must not disturb the other.
    QVERIFY(two.query("SELECT count(*) FROM nomi").value(0, 0) == FieldValue(12));
}

void TestADOConnection::executeQueryAndPrepare()
{
    TestDatabase db(engine());
    TADOConnection connection(nullptr);
    connection.setConnectionString(db.connectionString(1));
    connection.open();

    // Two of the sample rows have an id above 10, so two change; id 99 matches none and gives 0,
    // not an error.
    QCOMPARE(connection.execute("UPDATE nomi SET nome=? WHERE id>?", {FieldValue("x"), FieldValue(10)}), 2);
    QCOMPARE(connection.execute("UPDATE nomi SET nome=? WHERE id=?", {FieldValue("x"), FieldValue(99)}), 0);

    SqlStatement insert = connection.prepare("INSERT INTO nomi (nome, data) VALUES (?, ?)");
    QVERIFY(insert.isValid());
    const DateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    QCOMPARE(insert.execute({FieldValue("a"), FieldValue(when)}), 1);
    // These two inserts get ids 13 and 14, on PostgreSQL because the fixture moved the sequence
    // past 12, so the query below for id > 12 returns exactly them.
    QCOMPARE(insert.execute({FieldValue::null(), FieldValue::null()}), 1);

    const RecordSet rows = connection.query("SELECT id, nome, data FROM nomi WHERE id>? ORDER BY id",
                                            {FieldValue(12)}, {ftAutoInc, ftWideString, ftDateTime});
    QCOMPARE(rows.rowCount(), 2);
    QVERIFY(rows.value(0, 1) == FieldValue("a"));
    QVERIFY(rows.value(0, 2) == FieldValue(when));
    QVERIFY(rows.value(1, 1).isNull());
    QVERIFY(rows.value(1, 2).isNull());
    // Stored as its text form, as other programs read it.
    if (db.sqlite())
        QVERIFY(db.sqlite()->query("SELECT data FROM nomi WHERE nome='a'").value(0, 0) ==
                FieldValue("2024-05-06 07:08:09"));

    // Too few parameters throw, and so does a default-constructed FieldValue, although
    // FieldValue::null() was accepted above.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, insert.execute({FieldValue("only one")}));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, insert.execute({FieldValue("a"), FieldValue()}));
}

void TestADOConnection::statementsDieWithTheConnection()
{
    TestDatabase db(engine());
    TADOConnection connection(nullptr);
    connection.setObjectName("ADOConnection1");
    connection.setConnectionString(db.connectionString(1));
    connection.open();
    SqlStatement select = connection.prepare("SELECT count(*) FROM nomi");
    connection.close();
    // The prepared statement outlives the connection's close but can no longer run.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, select.query());
    QCOMPARE(errorOf([&] { connection.execute("SELECT 1"); }), "ADOConnection1: Connection is not open");
    connection.open(); // and a closed connection opens again
    // 12 rows again, since this connection made no changes.
    QVERIFY(connection.query("SELECT count(*) FROM nomi").value(0, 0) == FieldValue(12));
}

void TestADOConnection::databaseErrorsCarryItsMessage()
{
    TestDatabase db(engine());
    TADOConnection connection(nullptr);
    connection.setConnectionString(db.connectionString(1));
    connection.open();
    QCOMPARE(errorOf([&] { connection.query("SELECT nope FROM nomi"); }),
             db.engine() == TestDatabase::SQLite ? "no such column: nope" : "column \"nope\" does not exist");
    // The trigger is added through the third-party connection after this one opened, and it still
    // applies to this connection's update.
    db.refuseName("vietato");
    try {
        connection.execute("UPDATE nomi SET nome=? WHERE id=1", {FieldValue("vietato")});
        QFAIL("no error");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.message(), "nome vietato");
        if (db.engine() == TestDatabase::SQLite)
            QCOMPARE(e.errorCode() & 0xff, SQLITE_CONSTRAINT);
    }
}

void TestADOConnection::transactions()
{
    TestDatabase db(engine());
    TADOConnection connection(nullptr);
    connection.setConnectionString(db.connectionString(1));
    connection.open();
    QVERIFY(!connection.inTransaction());

    connection.beginTrans();
    QVERIFY(connection.inTransaction());
    connection.execute("DELETE FROM nomi WHERE id=1");
    connection.rollbackTrans();
    QVERIFY(!connection.inTransaction());
    // db.rows() reads through the third-party connection, so it sees only committed changes.
    QCOMPARE(db.rows().size(), 12);

    connection.beginTrans();
    connection.execute("DELETE FROM nomi WHERE id=1");
    connection.commitTrans();
    QCOMPARE(db.rows().size(), 11);

    // Closing with a transaction open rolls it back.
    connection.beginTrans();
    connection.execute("DELETE FROM nomi");
    connection.close();
    QCOMPARE(db.rows().size(), 11);
}

void TestADOConnection::lockedDatabase()
{
    SQLITE_ONLY("PostgreSQL locks rows, not the database");
    TempDatabase db;
    TADOConnection connection(nullptr);
    connection.setConnectionString(TempDatabase::connectionString1());
    // A short busy timeout keeps the expected lock failure below quick.
    connection.setBusyTimeout(200);
    connection.open();

    // The sqlite3 program holds the write lock.
    SqliteShell shell("db1.mdb");
    if (!shell.isRunning())
        QSKIP("the sqlite3 program is not available");
    // BEGIN IMMEDIATE in the shell takes the write lock; an empty reply means it succeeded.
    QCOMPARE(shell.run("BEGIN IMMEDIATE;"), QString());

    // Reading goes on; a writer cannot begin and says so.
    QVERIFY(connection.query("SELECT count(*) FROM nomi").value(0, 0) == FieldValue(12));
    // beginTrans waits out the 200 ms busy timeout, then fails with SQLite's text and leaves no
    // transaction open.
    QCOMPARE(errorOf([&] { connection.beginTrans(); }), "database is locked");
    QVERIFY(!connection.inTransaction());

    shell.run("ROLLBACK;");
    // With the shell's lock released, the same connection can begin and commit.
    connection.beginTrans();
    connection.commitTrans();
}

void TestADOConnection::waitBudget()
{
    TestDatabase db(engine());
    TADOConnection connection(nullptr);
    connection.setObjectName("ADOConnection1");
    connection.setConnectionString(db.connectionString(1));
    // The connection's own timeout is longer than the budget below, so the test can tell which one
    // bounds the wait.
    connection.setBusyTimeout(4000);
    // The connection's wait for a lock, as the engine has it now.
    const auto lockWait = [&] {
        // On SQLite the busy timeout is read in milliseconds; on PostgreSQL lock_timeout is read
        // from pg_settings, also in milliseconds.
        const RecordSet read =
            connection.query(engine() == TestDatabase::SQLite
                                 ? "PRAGMA busy_timeout"
                                 : "SELECT setting::bigint FROM pg_settings WHERE name = 'lock_timeout'");
        return read.value(0, 0).get<qint64>();
    };

    // What is left of a budget bounds each wait, and what each step takes is spent.
    WaitBudget budget(2500);
    connection.setWaitBudget(&budget);
    connection.open();
    // Opening may already have spent part of the 2500 ms, so the wait is checked against what
    // remained after it.
    const int left = budget.remaining();
    const qint64 wait = lockWait();
    QVERIFY2(wait <= left && wait > 0, qPrintable(QString::number(wait)));
    // Spending exactly what was left empties the budget.
    budget.spend(left);
    QCOMPARE(lockWait(), engine() == TestDatabase::SQLite ? 0 : 1); // a server's 0 would be no limit
    // Without a budget the connection waits its own time again, as an apply does.
    connection.setWaitBudget(nullptr);
    QCOMPARE(lockWait(), 4000);

    // A spent budget leaves no time to wait for a server's answer: it is not even asked.
    TADOConnection other(nullptr);
    other.setObjectName("ADOConnection2");
    other.setConnectionString(db.connectionString(2));
    other.setWaitBudget(&budget);
    // The budget is still spent when the second connection opens.
    const QString error = errorOf([&] { other.open(); });
    if (engine() == TestDatabase::SQLite) {
        QCOMPARE(error, QString()); // a file that nobody locks opens without waiting
    } else {
        // The expected message names the server as the Data Source of workspace 2.
        const QString server = ConnectionString::parse(db.connectionString(2)).value(u"Data Source");
        QCOMPARE(error, "ADOConnection2: Cannot connect to the PostgreSQL server " + server +
                            ": no time is left to wait for its answer");
    }
}

void TestADOConnection::keyDiscovery_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QList<QStringList>>("keys");
    QTest::newRow("rowid alias") << "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT)"
                                 << QList<QStringList>{{"id"}};
    QTest::newRow("plain rowid alias")
        << "CREATE TABLE t (a TEXT, id integer PRIMARY KEY)" << QList<QStringList>{{"id"}};
    // In SQLite an INT PRIMARY KEY is no rowid alias, yet it is still reported as the key.
    QTest::newRow("int is no alias") << "CREATE TABLE t (id INT PRIMARY KEY, a TEXT)"
                                     << QList<QStringList>{{"id"}};
    // The key's columns come in the order of the PRIMARY KEY clause (b, a), not in table order.
    QTest::newRow("composite") << "CREATE TABLE t (a TEXT, b INT, c TEXT, PRIMARY KEY (b, a))"
                               << QList<QStringList>{{"b", "a"}};
    QTest::newRow("unique columns") << "CREATE TABLE t (a TEXT UNIQUE, b TEXT, c TEXT UNIQUE)"
                                    << QList<QStringList>{{"a"}, {"c"}};
    // The primary key comes first, then the unique index; the plain index is not a key.
    QTest::newRow("key then unique index")
        << "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b TEXT); CREATE UNIQUE INDEX ib ON t (b, a); "
           "CREATE INDEX plain ON t (a)"
        << QList<QStringList>{{"id"}, {"b", "a"}};
    QTest::newRow("no key") << "CREATE TABLE t (a TEXT, b TEXT); CREATE INDEX ia ON t (a)"
                            << QList<QStringList>{};
    // Only the unique index on the bare column b counts.
    QTest::newRow("partial and expression indexes skipped")
        << "CREATE TABLE t (a TEXT, b TEXT); CREATE UNIQUE INDEX ip ON t (a) WHERE b IS NOT NULL; "
           "CREATE UNIQUE INDEX ie ON t (lower(a)); CREATE UNIQUE INDEX ib ON t (b)"
        << QList<QStringList>{{"b"}};
}

void TestADOConnection::keyDiscovery()
{
    // Only the AUTOINCREMENT row is SQLite syntax; every other schema also runs on PostgreSQL.
    if (engine() != TestDatabase::SQLite && QByteArray(QTest::currentDataTag()) == "rowid alias")
        QSKIP("AUTOINCREMENT is SQLite's");
    QFETCH(QString, schema);
    QFETCH(QList<QStringList>, keys);
    TestDatabase db(engine());
    // Schemas are split on "; " and run one statement at a time through the third-party
    // connection.
    for (const QString& statement : schema.split(QStringLiteral("; ")))
        db.exec(statement);
    TADOConnection connection(nullptr);
    connection.setConnectionString(db.connectionString(1));
    connection.open();
    QCOMPARE(connection.uniqueKeys("t"), keys);
}

void TestADOConnection::tableColumns()
{
    TestDatabase db(engine());
    // f has no type on SQLite and is NUMERIC on PostgreSQL; the expected types below map it to
    // ftBlob and to ftFloat respectively.
    db.exec(db.engine() == TestDatabase::SQLite
                ? "CREATE TABLE t (a BLOB, b REAL, c BOOLEAN, d TEXT, e BIGINT, f)"
                : "CREATE TABLE t (a BYTEA, b REAL, c BOOLEAN, d TEXT, e BIGINT, f NUMERIC)");
    TADOConnection connection(nullptr);
    connection.setConnectionString(db.connectionString(1));
    connection.open();

    const QList<FieldDef> nomi = connection.tableColumns("nomi");
    QCOMPARE(nomi.size(), 3);
    QCOMPARE(nomi[0].name, "id");
    // The key column maps to ftAutoInc and is read-only on both engines; the VARCHAR(50) column
    // reports size 50.
    QCOMPARE(nomi[0].dataType, ftAutoInc);
    QVERIFY(nomi[0].readOnly);
    QCOMPARE(nomi[1].name, "nome");
    QCOMPARE(nomi[1].dataType, ftWideString);
    QCOMPARE(nomi[1].size, 50);
    QCOMPARE(nomi[2].name, "data");
    QCOMPARE(nomi[2].dataType, ftDateTime);

    QList<TFieldType> types;
    for (const FieldDef& def : connection.tableColumns("t"))
        types.append(def.dataType);
    QCOMPARE(types, (QList<TFieldType>{ftBlob, ftFloat, ftBoolean, ftWideString, ftLargeint,
                                       db.engine() == TestDatabase::SQLite ? ftBlob : ftFloat}));
    // A missing table gives the engine's own text.
    QCOMPARE(errorOf([&] { connection.tableColumns("nessuna"); }),
             db.engine() == TestDatabase::SQLite ? "no such table: nessuna"
                                                 : "relation \"nessuna\" does not exist");
}

void TestADOConnection::observerSeesStatements()
{
    TestDatabase db(engine());
    TADOConnection connection(nullptr);
    connection.setConnectionString(db.connectionString(1));
    connection.open();
    QStringList seen;
    QList<QList<FieldValue>> params;
    // The observer records every statement the connection runs, together with its parameters.
    connection.setStatementObserver([&](const QString& sql, const QList<FieldValue>& p) {
        seen.append(sql);
        params.append(p);
    });
    connection.beginTrans();
    connection.execute("DELETE FROM nomi WHERE id=?", {FieldValue(3)});
    connection.commitTrans();
    // The begin, the parameterised delete and COMMIT arrive in that order; the begin text differs
    // by engine, hence beginStatement().
    QCOMPARE(seen, (QStringList{db.beginStatement(), "DELETE FROM nomi WHERE id=?", "COMMIT"}));
    // Index 1 is the delete, the only statement here with a parameter.
    QVERIFY(params[1] == QList<FieldValue>{FieldValue(3)});
}

// Runs the suite with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestADOConnection)
#include "tst_adoconnection.moc"
