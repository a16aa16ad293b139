/*
 * Runs SQL against PostgreSQL through Qt's QPSQL driver, reaching down to the driver's libpq
 * connection for the batched apply pipeline and the binary table read. openPostgresEngine parses
 * the data source, opens the connection and sets the date style and lock timeout; the engine then
 * hands out statements that prepare one QSqlQuery per text sent and keep it. Engine execs,
 * statement prepares and runs, and the pipeline all advance one round-trip counter. Single
 * statements in a transaction run inside a savepoint, and a commit of a transaction the server
 * already spoilt becomes a rollback and an error.
 */
#include "sqlengine.h"

#include "exceptions.h"
#include "pgpipeline.h"
#include "pgsupport.h"
#include "pgtablereader.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>

namespace {

// The server's own message. Neither libpq nor the server repeats a password, and no message is
// ever built from one (blotting it out where its text occurs would show where it occurs).
QString serverMessage(const QSqlError& error)
{
    // Falls back to the driver's text when the server sent none.
    QString message = error.databaseText().trimmed();
    if (message.isEmpty())
        message = error.driverText().trimmed();
    // The driver adds "(SQLSTATE)" and the server a severity and further lines (context, hints):
    // the message proper is the first line.
    static const QRegularExpression state(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)$"));
    // The pattern is anchored at the end of the whole text, so the code is stripped before the cut
    // to the first line.
    message.remove(state);
    message = message.section(u'\n', 0, 0).trimmed();
    static const QRegularExpression severity(QStringLiteral("^(ERROR|FATAL|PANIC):\\s+"));
    // For example "ERROR:  relation "t" does not exist" becomes "relation "t" does not exist".
    message.remove(severity);
    return message;
}

[[noreturn]] void throwQueryError(const QSqlError& error)
{
    bool numeric = false;
    // nativeErrorCode holds the SQLSTATE as text; codes with letters give 0, as pg::errorCode
    // does.
    const int code = error.nativeErrorCode().toInt(&numeric);
    throw EDatabaseError(serverMessage(error), numeric ? code : 0);
}

QVariant toVariant(const FieldValue& value)
{
    // Unassigned is refused here, while a null is bound as a null variant of type QString.
    if (value.isUnassigned())
        throw EDatabaseError(QStringLiteral("A parameter has no value"));
    if (value.isNull())
        return QVariant(QMetaType::fromType<QString>());
    if (value.holds<DateTime>())
        return QVariant(value.get<DateTime>().toIsoText()); // the text it was read as
    return value.toVariant(ftUnknown);
}

FieldValue fromVariant(const QVariant& value, TFieldType type)
{
    // Only string values of a date-time column are read this way; a null or any other variant goes
    // through FieldValue::fromVariant.
    if (isDateTimeType(type) && !value.isNull() && value.metaType().id() == QMetaType::QString) {
        // Date-times arrive as the server's text, at its full precision.
        QString text = value.toString();
        if (auto dateTime = DateTime::fromIsoText(text))
            return FieldValue(*dateTime);
        // Text that fromIsoText cannot read stays as the server spelled it.
        return FieldValue(std::move(text));
    }
    return FieldValue::fromVariant(value, type);
}

// The driver reads timestamps only to the millisecond; date-time columns of a query are fetched
// as text instead. Rewrites "SELECT a, b FROM …" so that the named date-time columns come back as
// "b::text AS b"; other statements stay as they are.
QString withDateTimesAsText(const QString& sql, const QList<TFieldType>& columnTypes)
{
    // The lazy capture ends at the first FROM set off by whitespace, so the column list is the
    // text between SELECT and that FROM.
    static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\s+(.*?)\\s+FROM\\s"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const auto match = select.match(sql);
    if (!match.hasMatch())
        return sql;
    // Splitting on commas pairs the n-th item with the n-th column type; only bare identifiers are
    // rewritten, so expressions, aliases and qualified names pass unchanged.
    QStringList items = match.captured(1).split(u',');
    bool changed = false;
    for (int i = 0; i < items.size() && i < columnTypes.size(); ++i) {
        const QString item = items[i].trimmed();
        if (isDateTimeType(columnTypes[i]) && identifier.match(item).hasMatch()) {
            // For example "SELECT id, changed FROM t" with types (integer, date-time): items are
            // "id" and " changed", the second becomes " changed::text AS changed", and the join
            // gives "id, changed::text AS changed".
            items[i] = QStringLiteral(" %1::text AS %1").arg(item);
            changed = true;
        }
    }
    if (!changed)
        return sql;
    QString result = sql;
    // Only the captured list is replaced, so the SELECT keyword and everything from FROM on stay
    // as written.
    result.replace(match.capturedStart(1), match.capturedLength(1), items.join(u',').trimmed());
    return result;
}

class PostgresEngine;

// A statement text bound to its engine; it keeps one QSqlQuery per text sent, since the date-time
// rewrite of a query can give one statement several texts.
class PostgresStatement final : public SqlStatementImpl
{
public:
    PostgresStatement(PostgresEngine* engine, QString sql) : m_engine(engine), m_sql(std::move(sql)) {}
    // Drops the cached queries and the engine link; every later execute or query then throws
    // instead of touching a closed connection.
    void release() override
    {
        m_queries.clear();
        m_engine = nullptr;
    }
    int execute(const QList<FieldValue>& params) override;
    RecordSet query(const QList<FieldValue>& params, const QList<TFieldType>& columnTypes) override;

private:
    QSqlQuery& prepared(const QString& sql);
    QSqlQuery& run(const QString& sql, const QList<FieldValue>& params);

    PostgresEngine* m_engine;
    QString m_sql;
    QHash<QString, QSqlQuery> m_queries; // by the text sent, which depends on the column types
};

// Owns the named Qt connection and the state that lives as long as it: whether a transaction was
// begun here, the pipeline's prepared statement names and the round-trip count.
class PostgresEngine final : public SqlEngine
{
public:
    PostgresEngine(QString connectionName, QSqlDatabase database)
        : m_connectionName(std::move(connectionName)), m_database(std::move(database))
    {}
    ~PostgresEngine() override { close(); }

    QSqlDatabase& database() { return m_database; }

    // The driver's libpq connection (Qt names its type by libpq's struct); null once closed.
    PGconn* connection() const
    {
        // A closed database gives null without asking the driver.
        if (!m_database.isOpen())
            return nullptr;
        // Any handle whose type name is neither spelling of the libpq pointer gives null rather
        // than a wrong cast.
        const QVariant handle = m_database.driver()->handle();
        const bool isConnection = handle.isValid() && (qstrcmp(handle.typeName(), "pg_conn*") == 0 ||
                                                       qstrcmp(handle.typeName(), "PGconn*") == 0);
        return isConnection ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
    }

    std::shared_ptr<SqlStatementImpl> prepare(const QString& sql) override
    {
        // Only the open state is checked here; the server sees the text at its first run.
        if (!m_database.isOpen())
            throw EDatabaseError(QStringLiteral("The connection is closed"));
        return std::make_shared<PostgresStatement>(this, sql);
    }

    void setLockWait(int milliseconds) override
    {
        exec(QStringLiteral("SET lock_timeout = %1").arg(qMax(1, milliseconds))); // 0 would wait for ever
    }

    QList<StatementOutcome> runChanges(const StatementBatch& batch, int failureLimit,
                                       const Sending& sending) override
    {
        // The pipeline rolls back to savepoints, which exist only inside a transaction, so a run
        // outside one is refused before anything is sent.
        if (!inTransaction())
            throw EDatabaseError(QStringLiteral("The changes of an apply are written in a transaction"));
        // Each call builds a new PgPipeline over the live connection; only m_prepared and
        // m_roundTrips carry over between calls.
        return pipeline().runChanges(batch, failureLimit, sending);
    }
    QList<StatementOutcome> runQueries(const StatementBatch& batch, const Sending& sending) override
    {
        return pipeline().runQueries(batch, sending);
    }
    quint64 roundTrips() const override { return m_roundTrips; }
    // Lets statements add to the count that exec and the pipeline also advance.
    void countRoundTrip() { ++m_roundTrips; }

    // A transaction begun here that the server still holds: one that the server ended (a lost
    // connection) is gone.
    bool inTransaction() const override
    {
        // The flag alone would miss a transaction the server ended; the status checks also catch a
        // broken connection.
        if (!m_inTransaction)
            return false;
        PGconn* conn = connection();
        return conn && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) != PQTRANS_IDLE;
    }
    QString beginStatement() const override { return QStringLiteral("BEGIN"); }
    void begin() override
    {
        exec(QStringLiteral("BEGIN"));
        // Set only after BEGIN succeeded; a failed BEGIN throws first and leaves the flag false.
        m_inTransaction = true;
    }
    void commit() override
    {
        // A failed commit ends the transaction too. The server answers the commit of a transaction
        // that an error spoilt with a rollback, which must not pass for a commit.
        m_inTransaction = false;
        PGconn* conn = connection();
        // PQTRANS_INERROR means a statement failed and was not rolled back to a savepoint; the
        // rollback is sent explicitly and reported as a failure rather than sending COMMIT.
        if (conn && PQtransactionStatus(conn) == PQTRANS_INERROR) {
            exec(QStringLiteral("ROLLBACK"));
            throw EDatabaseError(
                QStringLiteral("The transaction failed before its commit; nothing was written"));
        }
        exec(QStringLiteral("COMMIT"));
    }
    void rollback() override
    {
        // Cleared first, so even a failed ROLLBACK leaves no transaction recorded.
        m_inTransaction = false;
        exec(QStringLiteral("ROLLBACK"));
    }

    // A failed statement spoils a whole PostgreSQL transaction; a single statement run in a
    // transaction (not the writes of an apply, which go through the pipeline) runs in a savepoint
    // so that its failure leaves the transaction usable.
    template <typename Work> auto guarded(Work work)
    {
        // Outside a transaction a failure spoils nothing, so the two savepoint round trips are
        // skipped.
        if (!inTransaction())
            return work();
        exec(QStringLiteral("SAVEPOINT reconcile_statement"));
        try {
            auto result = work();
            exec(QStringLiteral("RELEASE SAVEPOINT reconcile_statement"));
            return result;
        } catch (const EDatabaseError&) {
            // Only EDatabaseError is caught; the transaction returns to its state before the
            // statement and the error is rethrown. Should the rollback itself fail, its error
            // replaces the first.
            exec(QStringLiteral("ROLLBACK TO SAVEPOINT reconcile_statement"));
            throw;
        }
    }

    QList<FieldDef> columns(const QString& table) override
    {
        // The fifth column is true for an identity column or one whose default calls nextval, such
        // as a serial.
        const RecordSet info =
            prepare(
                QStringLiteral("SELECT a.attname::text, format_type(a.atttypid, a.atttypmod), "
                               "t.typname::text, a.atttypmod, "
                               "(a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid), '') "
                               "LIKE 'nextval(%') "
                               "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                               "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                               "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped "
                               "ORDER BY a.attnum"))
                ->query({FieldValue(table)}, {});
        // to_regclass gives null for an unknown name, so the query returns no rows instead of
        // failing.
        if (info.rowCount() == 0)
            throw EDatabaseError(QStringLiteral("relation \"%1\" does not exist").arg(table));
        QList<FieldDef> result;
        for (int row = 0; row < info.rowCount(); ++row) {
            FieldDef def;
            def.name = info.value(row, 0).get<QString>();
            const QString type = info.value(row, 2).get<QString>();
            // Compared with FieldValue(true), so a null or false flag counts as not numbered.
            const bool numbered = info.value(row, 4) == FieldValue(true);
            // Only integer columns become auto-increment; a numbered column of another type falls
            // through to its plain type.
            if (numbered && (type == u"int4" || type == u"int8" || type == u"int2")) {
                def.dataType = ftAutoInc;
                def.readOnly = true;
            } else if (type == u"int2" || type == u"int4") {
                def.dataType = ftInteger;
            } else if (type == u"int8") {
                def.dataType = ftLargeint;
            } else if (type == u"varchar" || type == u"bpchar" || type == u"text") {
                def.dataType = ftWideString;
                const FieldValue& modifier = info.value(row, 3);
                // atttypmod of varchar and bpchar is the declared length plus 4, e.g. varchar(50)
                // stores 54 and gets size 50; -1, no length, leaves the size unset.
                if (type != u"text" && modifier.holds<qint64>() && modifier.get<qint64>() > 4)
                    def.size = int(modifier.get<qint64>() - 4);
            } else if (type == u"timestamp" || type == u"timestamptz" || type == u"date") {
                def.dataType = ftDateTime;
            } else if (type == u"bool") {
                def.dataType = ftBoolean;
            } else if (type == u"bytea") {
                def.dataType = ftBlob;
            } else if (type == u"float4" || type == u"float8" || type == u"numeric") {
                // numeric maps to a float, as the table read casts it to float8.
                def.dataType = ftFloat;
            } else {
                def.dataType = ftWideString; // anything else reads as its text
            }
            result.append(def);
        }
        return result;
    }

    QList<QStringList> uniqueKeys(const QString& table) override
    {
        // Unique indexes over plain columns, without a predicate; the primary key first, then in
        // order of creation.
        const RecordSet info =
            prepare(QStringLiteral(
                        "SELECT i.indexrelid::bigint, a.attname::text "
                        "FROM pg_index i "
                        "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) "
                        "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
                        "WHERE i.indrelid = to_regclass(?) AND i.indisunique AND i.indpred IS NULL "
                        "AND i.indexprs IS NULL "
                        "ORDER BY i.indisprimary DESC, i.indexrelid, k.ord"))
                ->query({FieldValue(table)}, {});
        QList<QStringList> keys;
        FieldValue index;
        for (int row = 0; row < info.rowCount(); ++row) {
            // Rows arrive grouped by index id, so each change of id starts a new key, its columns
            // in key order.
            if (info.value(row, 0) != index) {
                index = info.value(row, 0);
                keys.append(QStringList());
            }
            keys.last().append(info.value(row, 1).get<QString>());
        }
        return keys;
    }

    RecordSet readTable(const QString& table, const QList<FieldDef>& columns,
                        const QStringList& orderBy) override
    {
        // The table read bypasses Qt and runs a binary COPY straight on the driver's libpq
        // connection.
        PGconn* conn = connection();
        if (!conn)
            throw EDatabaseError(QStringLiteral("The connection is closed"));
        return readPostgresTable(conn, table, columns, orderBy);
    }

    void close() override
    {
        // A second call finds the database invalid and returns at once.
        if (!m_database.isValid())
            return;
        m_database.close();
        // The handle is dropped before removeDatabase, since Qt expects no QSqlDatabase still
        // referring to a connection it removes.
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        m_inTransaction = false;
        // Prepared statement names lived in the closed server session, so they are forgotten with
        // it.
        m_prepared = {};
    }

    void exec(const QString& sql)
    {
        // Counted before sending, so a failed statement still counts as a round trip.
        ++m_roundTrips;
        QSqlQuery query(m_database);
        if (!query.exec(sql))
            throwQueryError(query.lastError());
    }

private:
    PgPipeline pipeline()
    {
        if (!m_database.isOpen())
            throw EDatabaseError(QStringLiteral("The connection is closed"));
        // m_prepared and m_roundTrips go by reference, so the pipeline's prepares and passes
        // update this engine's state.
        return PgPipeline(connection(), m_prepared, m_roundTrips);
    }

    QString m_connectionName;
    QSqlDatabase m_database;
    bool m_inTransaction = false;
    PreparedStatements m_prepared;
    quint64 m_roundTrips = 0;
};

QSqlQuery& PostgresStatement::prepared(const QString& sql)
{
    if (!m_engine)
        throw EDatabaseError(QStringLiteral("The statement belongs to a closed connection"));
    // Keyed by the exact text sent, so each date-time rewrite of a query gets its own prepared
    // query.
    auto it = m_queries.find(sql);
    if (it == m_queries.end()) {
        QSqlQuery query(m_engine->database());
        query.setForwardOnly(true);
        m_engine->countRoundTrip();
        // The prepare is counted before it is sent, as a round trip of its own.
        if (!query.prepare(sql))
            throwQueryError(query.lastError());
        it = m_queries.insert(sql, std::move(query));
    }
    return *it;
}

QSqlQuery& PostgresStatement::run(const QString& sql, const QList<FieldValue>& params)
{
    // The driver would take missing parameters for nulls.
    const int expected = pg::placeholderCount(sql);
    // For example "a=? AND b='?'" takes one parameter; passing two fails here.
    if (expected != params.size())
        throw EDatabaseError(
            QStringLiteral("The statement takes %1 parameters, %2 given").arg(expected).arg(params.size()));
    // Checked before anything is counted or sent.
    if (const QString refused = refusedValues({params.constData(), size_t(params.size())});
        !refused.isEmpty())
        throw EDatabaseError(refused);
    // One count per run; a first run with parameters also counts its prepare, so it costs two.
    m_engine->countRoundTrip();
    if (expected == 0) {
        // Runs as it is: the server prepares queries and row changes only, not e.g. CREATE TABLE.
        auto it = m_queries.find(sql);
        if (it == m_queries.end())
            it = m_queries.insert(sql, QSqlQuery(m_engine->database()));
        if (!it->exec(sql))
            throwQueryError(it->lastError());
        return *it;
    }
    QSqlQuery& query = prepared(sql);
    // Bound by position, in the order the placeholders appear.
    for (int i = 0; i < params.size(); ++i)
        query.bindValue(i, toVariant(params[i]));
    if (!query.exec())
        throwQueryError(query.lastError());
    return query;
}

int PostgresStatement::execute(const QList<FieldValue>& params)
{
    if (!m_engine)
        throw EDatabaseError(QStringLiteral("The statement belongs to a closed connection"));
    return m_engine->guarded([&] {
        QSqlQuery& query = run(m_sql, params);
        // A SELECT run through execute reports 0 rows affected.
        const int affected = query.isSelect() ? 0 : query.numRowsAffected();
        // Releases the result so the cached query can run again.
        query.finish();
        return affected;
    });
}

RecordSet PostgresStatement::query(const QList<FieldValue>& params, const QList<TFieldType>& columnTypes)
{
    if (!m_engine)
        throw EDatabaseError(QStringLiteral("The statement belongs to a closed connection"));
    // Rewritten before the lookup, so the cache key is the text actually sent.
    const QString sql = withDateTimesAsText(m_sql, columnTypes);
    return m_engine->guarded([&] {
        QSqlQuery& query = run(sql, params);
        const int columns = query.record().count();
        RecordSet rows(columns);
        // size() is -1 when the driver cannot tell the count; the reserve is skipped then.
        if (query.size() > 0)
            rows.reserve(query.size());
        while (query.next()) {
            for (int c = 0; c < columns; ++c)
                rows.appendValue(
                    fromVariant(query.value(c), c < columnTypes.size() ? columnTypes[c] : ftUnknown));
        }
        query.finish();
        return rows;
    });
}

} // namespace

std::unique_ptr<SqlEngine> openPostgresEngine(const QString& connectionName, const QString& dataSource,
                                              const QString& user, const QString& password, int waitMs)
{
    // host[:port]/database; the host may be a socket folder.
    const qsizetype slash = dataSource.lastIndexOf(u'/');
    // Refuses a text with no slash, nothing before it or nothing after it.
    if (slash <= 0 || slash == dataSource.size() - 1)
        throw EDatabaseError(
            QStringLiteral("The Data Source '%1' is not of the form host:port/database").arg(dataSource));
    // For example "localhost:5433/sales" gives host localhost, port 5433 and database sales;
    // "/var/run/postgresql/sales" keeps the folder as host with port 5432.
    QString host = dataSource.left(slash);
    const QString databaseName = dataSource.mid(slash + 1);
    int port = 5432;
    const qsizetype colon = host.lastIndexOf(u':');
    // Only the text after the last colon is taken as the port, and it must be a number from 1 to
    // 65535.
    if (colon >= 0) {
        bool ok = false;
        port = host.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            throw EDatabaseError(QStringLiteral("The Data Source '%1' has no valid port").arg(dataSource));
        host.truncate(colon);
    }
    const QString server = QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(databaseName);
    if (waitMs <= 0) // libpq waits two seconds at least
        throw EDatabaseError(QStringLiteral("Cannot connect to the PostgreSQL server %1: no time is left to "
                                            "wait for its answer")
                                 .arg(server));

    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    // Closes, drops the handle, then removes the named connection, in the same order as close(),
    // so a failed open leaves no registered connection behind.
    const auto discard = [&] {
        database.close();
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    };
    if (!database.isValid()) {
        discard();
        throw EDatabaseError(QStringLiteral("The PostgreSQL driver is not available"));
    }
    database.setHostName(host);
    database.setPort(port);
    database.setDatabaseName(databaseName);
    database.setUserName(user);
    database.setPassword(password);
    // connect_timeout is in whole seconds, rounded up and at least 2: 2500 ms gives 3, 800 ms
    // gives 2.
    database.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(qMax(2, (waitMs + 999) / 1000)));
    if (!database.open()) {
        const QString message = serverMessage(database.lastError());
        discard();
        throw EDatabaseError(
            QStringLiteral("Cannot connect to the PostgreSQL server %1: %2").arg(server, message));
    }
    // ISO text for date-times; a bounded wait for rows another connection holds.
    QSqlQuery setup(database);
    // ISO dates in year-month-day order are the form fromIsoText reads; waitMs is positive here,
    // so the lock timeout is never 0.
    if (!setup.exec(QStringLiteral("SET DateStyle = 'ISO, YMD'")) ||
        !setup.exec(QStringLiteral("SET lock_timeout = %1").arg(waitMs))) {
        const QString message = serverMessage(setup.lastError());
        // The query is dropped before discard so nothing still uses the connection being removed.
        setup = QSqlQuery();
        discard();
        throw EDatabaseError(QStringLiteral("%1: %2").arg(server, message));
    }
    // Dropped before the database moves into the engine, leaving no query open on it.
    setup = QSqlQuery();
    return std::make_unique<PostgresEngine>(connectionName, std::move(database));
}
