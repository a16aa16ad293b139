/*
 * Builds a fresh test database on either engine and gives tests a third party's view of it. On
 * SQLite everything goes to a TempDatabase. On PostgreSQL the server settings come from an
 * environment variable. A maintenance connection creates a database with a per-process,
 * per-instance name, and a second, third-party connection creates and fills `nomi`. The destructor
 * drops the database with FORCE. Both connections live in QSqlDatabase's registry under names
 * built from one tag, so exec() and rows() look them up by name instead of holding them. rows()
 * turns stored date text into values, so both engines yield equal (id, nome, data) rows.
 */
#include "testdatabase.h"

#include <QTest>

#include "connectionstring.h"
#include "exceptions.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Names the variable holding a connection string in the workspaces' own format, whose Data Source
// has the form host[:port]/database.
const char* const environmentKey = "RECONCILE_PG_CONNECTION";

QString environmentString()
{
    // An unset variable gives an empty string, which postgresUnavailableReason() reports as no
    // server configured.
    return qEnvironmentVariable(environmentKey);
}

// Opens a QPSQL connection to `database` on the configured server.
QSqlDatabase openServer(const QString& name, const QString& database)
{
    const ConnectionString settings = ConnectionString::parse(environmentString());
    const QString source = settings.value(u"Data Source");
    // Data Source is split at its last slash and then at the last colon before it. For example,
    // "localhost:5433/main" gives host localhost, port 5433 and database main, while
    // "localhost/main" gives port 5432.
    const qsizetype slash = source.lastIndexOf(u'/');
    const QString hostPort = source.left(slash);
    const qsizetype colon = hostPort.lastIndexOf(u':');
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(colon >= 0 ? hostPort.left(colon) : hostPort);
    db.setPort(colon >= 0 ? hostPort.mid(colon + 1).toInt() : 5432);
    // An empty `database` means the one named in the string; the constructor opens the maintenance
    // connection this way so CREATE DATABASE runs from there.
    db.setDatabaseName(database.isEmpty() ? source.mid(slash + 1) : database);
    db.setUserName(settings.value(u"User ID"));
    db.setPassword(settings.value(u"Password"));
    if (!db.open())
        throw EDatabaseError(QStringLiteral("PostgreSQL test server: %1").arg(db.lastError().databaseText()));
    return db;
}

// Runs sql on db and throws EDatabaseError with the server's text on failure; when `affected` is
// given it receives the driver's count of changed rows.
void run(QSqlDatabase db, const QString& sql, const QList<FieldValue>& params = {}, int* affected = nullptr)
{
    QSqlQuery query(db);
    if (params.isEmpty()) { // as it is: it may hold several statements
        if (!query.exec(sql))
            throw EDatabaseError(query.lastError().databaseText());
        if (affected)
            *affected = query.numRowsAffected();
        return;
    }
    // With parameters the statement is prepared and the values are bound by position, in the order
    // of its '?' placeholders.
    if (!query.prepare(sql))
        throw EDatabaseError(query.lastError().databaseText());
    for (int i = 0; i < params.size(); ++i) {
        const FieldValue& value = params[i];
        // A FieldValue without a value binds as a null string-typed variant, and a DateTime binds
        // as its ISO text; anything else goes through toVariant with no field type.
        query.bindValue(i, !value.hasValue()         ? QVariant(QMetaType::fromType<QString>())
                           : value.holds<DateTime>() ? QVariant(value.get<DateTime>().toIsoText())
                                                     : value.toVariant(ftUnknown));
    }
    if (!query.exec())
        throw EDatabaseError(query.lastError().databaseText());
    if (affected)
        *affected = query.numRowsAffected();
}

// (id, nome, data) with data read from its text at full precision.
QList<FieldValue> normalised(const QList<FieldValue>& stored)
{
    QList<FieldValue> row = stored;
    // Only the third column is touched, and only when it is text that DateTime::fromIsoText
    // accepts; nulls, other text and shorter rows pass through unchanged.
    if (row.size() > 2 && row[2].holds<QString>()) {
        if (const auto dateTime = DateTime::fromIsoText(row[2].get<QString>()))
            row[2] = FieldValue(*dateTime);
    }
    return row;
}

} // namespace

QString TestDatabase::postgresUnavailableReason()
{
    // The missing variable is reported before the missing driver, so an unconfigured machine
    // always gets the hint about the script.
    if (environmentString().isEmpty())
        return QStringLiteral(
                   "no PostgreSQL server configured (%1 is not set; scripts/with-postgres.sh sets it)")
            .arg(QString::fromLatin1(environmentKey));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("the QPSQL driver is not installed");
    return QString();
}

void TestDatabase::addEngines()
{
    QTest::addColumn<int>("engine");
    // Every case then runs once per row, tagged SQLite and PostgreSQL, and runningEngine() reads
    // the int back.
    QTest::newRow("SQLite") << int(SQLite);
    QTest::newRow("PostgreSQL") << int(PostgreSQL);
}

TestDatabase::Engine TestDatabase::runningEngine()
{
    // Reads the global data column of the running case, so this only works inside a test function
    // of a suite that called addEngines().
    QFETCH_GLOBAL(int, engine);
    return Engine(engine);
}

TestDatabase::TestDatabase(Engine engine, const QList<SampleRow>& rows) : m_engine(engine)
{
    // On SQLite no registry names are set; m_sqlite owns the whole fixture and the destructor has
    // nothing to do.
    if (engine == SQLite) {
        m_sqlite = std::make_unique<TempDatabase>(rows);
        return;
    }

    // The process id plus a counter shared by every instance keeps names apart between concurrent
    // runs and within one run; the second fixture of process 4242 is reconcile_test_4242_2.
    static int counter = 0;
    const QString tag = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    m_databaseName = QStringLiteral("reconcile_test_") + tag;
    m_maintenanceName = QStringLiteral("pg-maintenance-") + tag;
    m_thirdPartyName = QStringLiteral("pg-third-party-") + tag;
    // The maintenance connection stays registered after this so the destructor can issue DROP
    // DATABASE from outside the dropped database.
    run(openServer(m_maintenanceName, QString()), QStringLiteral("CREATE DATABASE %1").arg(m_databaseName));
    QSqlDatabase db = openServer(m_thirdPartyName, m_databaseName);
    run(db, QStringLiteral("CREATE TABLE nomi (id SERIAL PRIMARY KEY, nome VARCHAR(50), data TIMESTAMP)"));
    for (const SampleRow& row : rows) {
        // Rows with an id insert it explicitly; the others let SERIAL assign one.
        if (row.id.hasValue())
            run(db, QStringLiteral("INSERT INTO nomi (id, nome, data) VALUES (?, ?, ?)"),
                {row.id, row.nome, row.data});
        else
            run(db, QStringLiteral("INSERT INTO nomi (nome, data) VALUES (?, ?)"), {row.nome, row.data});
    }
    // Explicit ids bypass the sequence, so it is moved past the largest id. With is_called false
    // the next insert gets exactly max+1, for example 13 after ids 1 to 12, or 1 on an empty
    // table.
    run(db,
        QStringLiteral("SELECT setval('nomi_id_seq', (SELECT coalesce(max(id), 0) + 1 FROM nomi), false)"));

    // The workspaces' string: the configured one, naming this database.
    const ConnectionString settings = ConnectionString::parse(environmentString());
    QString source = settings.value(u"Data Source");
    // Keeps everything up to and including the last slash, so "host:port/" is reused with this
    // database's name appended.
    source.truncate(source.lastIndexOf(u'/') + 1);
    // The password is quoted, with inner double quotes doubled, so one containing ';' or '='
    // survives parsing.
    m_connectionString = QStringLiteral("Provider=PostgreSQL;Data Source=%1%2;User ID=%3;Password=\"%4\"")
                             .arg(source, m_databaseName, settings.value(u"User ID"),
                                  settings.value(u"Password").replace(u'"', QStringLiteral("\"\"")));
}

TestDatabase::~TestDatabase()
{
    if (m_engine != PostgreSQL)
        return;
    // The third-party connection is closed and removed first; WITH (FORCE) also ends any other
    // sessions still attached to the database.
    QSqlDatabase::database(m_thirdPartyName, false).close();
    QSqlDatabase::removeDatabase(m_thirdPartyName);
    try {
        run(QSqlDatabase::database(m_maintenanceName, false),
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_databaseName));
    } catch (const EDatabaseError& e) {
        // A failed drop only warns, since the destructor must not throw, and the maintenance
        // connection is still released below.
        qWarning("could not drop %s: %s", qPrintable(m_databaseName), qPrintable(e.message()));
    }
    QSqlDatabase::database(m_maintenanceName, false).close();
    QSqlDatabase::removeDatabase(m_maintenanceName);
}

QString TestDatabase::connectionString(int workspace) const
{
    // On SQLite any workspace other than 1 gets the second stored string; on PostgreSQL both
    // workspaces share the one string built in the constructor.
    if (m_engine == SQLite)
        return workspace == 1 ? TempDatabase::connectionString1() : TempDatabase::connectionString2();
    return m_connectionString;
}

QString TestDatabase::beginStatement() const
{
    // SQLite's IMMEDIATE form takes the write lock as the transaction begins.
    return m_engine == SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

int TestDatabase::exec(const QString& sql, const QList<FieldValue>& params)
{
    // m_sqlite is non-null exactly when the engine is SQLite.
    if (m_sqlite)
        return m_sqlite->exec(sql, params);
    int affected = 0;
    run(QSqlDatabase::database(m_thirdPartyName, false), sql, params, &affected);
    return affected;
}

QList<QList<FieldValue>> TestDatabase::rows()
{
    QList<QList<FieldValue>> result;
    if (m_sqlite) {
        // TempDatabase returns dates as their stored text, which normalised() then converts.
        const RecordSet stored = m_sqlite->rows();
        for (int r = 0; r < stored.rowCount(); ++r)
            result.append(normalised(stored.row(r)));
        return result;
    }
    QSqlQuery query(QSqlDatabase::database(m_thirdPartyName, false));
    // data::text makes the server hand back the timestamp as text, so it goes through the same
    // parsing as SQLite's stored text.
    if (!query.exec(QStringLiteral("SELECT id, nome, data::text FROM nomi ORDER BY id")))
        throw EDatabaseError(query.lastError().databaseText());
    while (query.next()) {
        result.append(normalised({FieldValue::fromVariant(query.value(0), ftAutoInc),
                                  FieldValue::fromVariant(query.value(1), ftWideString),
                                  FieldValue::fromVariant(query.value(2), ftWideString)}));
    }
    return result;
}

QList<FieldValue> TestDatabase::row(qint64 id)
{
    // Scans every row and matches on the first column; an id with no row gives an empty list.
    for (const QList<FieldValue>& r : rows()) {
        if (r.value(0) == FieldValue(id))
            return r;
    }
    return {};
}

void TestDatabase::refuseName(const QString& name)
{
    // Names go in as parameters where the database allows; these two statements take none.
    QString quoted = name;
    // Single quotes are doubled so the name fits inside a SQL literal; l'ora becomes 'l''ora'.
    quoted.replace(u'\'', QStringLiteral("''"));
    if (m_engine == SQLite) {
        // A SQLite trigger fires on one event only, so two triggers with the same condition are
        // made, refuse_UPDATE and refuse_INSERT; RAISE(ABORT) fails the statement with the
        // message.
        for (const char* event : {"UPDATE", "INSERT"})
            exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON nomi WHEN NEW.nome = '%2' "
                                "BEGIN SELECT RAISE(ABORT, 'nome vietato'); END")
                     .arg(QLatin1StringView(event), quoted));
    } else {
        // PostgreSQL needs a plpgsql function for the check. Both statements go in one
        // parameterless exec, which run() sends as it is.
        exec(QStringLiteral(
                 "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                 "IF NEW.nome = '%1' THEN RAISE EXCEPTION 'nome vietato'; END IF; RETURN NEW; END $$; "
                 "CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON nomi FOR EACH ROW "
                 "EXECUTE FUNCTION refuse()")
                 .arg(quoted));
    }
}
