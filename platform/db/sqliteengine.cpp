/*
 * Implements the engine interface for SQLite by opening the file through Qt's QSQLITE driver and
 * then working directly on the driver's native sqlite3 handle. openSqliteEngine checks the file,
 * opens it, takes the handle and probes the schema before building a SqliteEngine. The engine
 * prepares SqliteStatement objects, each owning one sqlite3_stmt, and runs batches, transactions
 * and schema queries through them. A statement binds FieldValue parameters, steps to the end,
 * turns columns into RecordSet values with readColumn, and resets and clears its bindings after
 * each run so it can be run again.
 */
#include "sqlengine.h"

#include "exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringEncoder>
#include <QUrl>
#include <QVarLengthArray>

#include <sqlite3.h>

namespace {

[[noreturn]] void throwSqliteError(sqlite3* db)
{
    // The extended code is kept, so failure can mask it down to the primary code.
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_extended_errcode(db));
}

// Appends the value of one column of the current row to `rows`, made in place.
void readColumn(RecordSet& rows, sqlite3_stmt* stmt, int column, TFieldType type)
{
    // Dispatches on the storage class of the value actually stored, not on the declared type; the
    // requested field type only refines integers and text. An integer 1 read for ftBoolean becomes
    // true, while for ftLargeint it stays 1.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
        const qint64 value = sqlite3_column_int64(stmt, column);
        if (type == ftBoolean)
            rows.emplaceValue(value != 0);
        else
            rows.emplaceValue(value);
        return;
    }
    case SQLITE_FLOAT:
        rows.emplaceValue(sqlite3_column_double(stmt, column));
        return;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const int bytes = sqlite3_column_bytes(stmt, column);
        // Text in a date-time column is parsed, and text that does not parse falls through and
        // stays a string.
        if (isDateTimeType(type)) {
            // Kept as text when it is no date-time we can write back unchanged.
            if (const auto dateTime = DateTime::fromIsoText(QLatin1StringView(text, bytes))) {
                rows.emplaceValue(*dateTime);
                return;
            }
        }
        rows.emplaceValue(QString::fromUtf8(text, bytes));
        return;
    }
    case SQLITE_BLOB:
        rows.emplaceValue(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                     sqlite3_column_bytes(stmt, column)));
        return;
    // SQLITE_NULL, the only remaining storage class.
    default:
        rows.emplaceValue(FieldValue::Null{});
        return;
    }
}

class SqliteStatement final : public SqlStatementImpl
{
public:
    // The statement object takes ownership of stmt, which release finalizes; db is shared with the
    // engine and not owned.
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~SqliteStatement() override { release(); }

    void release() override
    {
        // sqlite3_finalize accepts a null pointer as a no-op, so release followed by the
        // destructor finalizes only once.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }

    int execute(const QList<FieldValue>& params) override { return write(spanOf(params)); }
    RecordSet query(const QList<FieldValue>& params, const QList<TFieldType>& columnTypes) override
    {
        return read(spanOf(params), columnTypes);
    }

    // Runs the statement; returns the number of rows it changed.
    int write(std::span<const FieldValue> params)
    {
        bind(params);
        int rc;
        // Rows a write returns are stepped over unread until the statement is done or fails.
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            fail();
        // sqlite3_changes reports the last insert, update or delete on the connection, so a
        // read-only statement would report a stale count. After an update of 5 rows, a SELECT run
        // here returns 0, not 5.
        const int changes = sqlite3_stmt_readonly(m_stmt) ? 0 : sqlite3_changes(m_db);
        finish();
        return changes;
    }

    // Runs the statement; returns the rows it gave.
    RecordSet read(std::span<const FieldValue> params, const QList<TFieldType>& columnTypes)
    {
        bind(params);
        // columnTypes may be shorter than the result. Extra columns get ftUnknown, so readColumn
        // goes by the stored class alone.
        const int columns = sqlite3_column_count(m_stmt);
        QVarLengthArray<TFieldType, 16> types(columns);
        for (int c = 0; c < columns; ++c)
            types[c] = c < columnTypes.size() ? columnTypes[c] : ftUnknown;

        // Values are appended row by row, one per column in column order.
        RecordSet rows(columns);
        int rc;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                readColumn(rows, m_stmt, c, types[c]);
        }
        if (rc != SQLITE_DONE)
            fail();
        finish();
        return rows;
    }

    // Reads every row into `rows`, which has room for them already.
    void readInto(RecordSet& rows, const QList<FieldDef>& columns)
    {
        // Precondition: columns has an entry for every result column, since it is indexed by
        // position unchecked. readTable builds the SELECT from the same list.
        const int count = sqlite3_column_count(m_stmt);
        int rc;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            for (int c = 0; c < count; ++c)
                readColumn(rows, m_stmt, c, columns[c].dataType);
        }
        if (rc != SQLITE_DONE)
            fail();
        finish();
    }

private:
    static std::span<const FieldValue> spanOf(const QList<FieldValue>& params)
    {
        // A view without a copy; params must outlive the call.
        return {params.constData(), size_t(params.size())};
    }

    void bind(std::span<const FieldValue> params)
    {
        // release leaves m_stmt null, so a statement used after finalizing is refused here.
        if (!m_stmt)
            throw EDatabaseError(QStringLiteral("The statement belongs to a closed connection"));
        const int expected = sqlite3_bind_parameter_count(m_stmt);
        // The count is checked before anything is bound; SQL with two placeholders given one value
        // throws here.
        if (size_t(expected) != params.size())
            throw EDatabaseError(QStringLiteral("The statement takes %1 parameters, %2 given")
                                     .arg(expected)
                                     .arg(params.size()));

        // Texts go in as UTF-8 and date-times as their text, written into one scratch buffer
        // sized up front (so pointers into it stay valid) and bound without copies.
        qsizetype scratch = 0;
        // The first pass sums the worst-case UTF-8 size of each text and a fixed capacity per
        // date-time. Resizing once means data() does not move while earlier parameters still point
        // into the buffer.
        for (const FieldValue& value : params) {
            if (value.holds<QString>())
                scratch += m_encoder.requiredSpace(value.get<QString>().size());
            else if (value.holds<DateTime>())
                scratch += DateTime::isoTextCapacity;
        }
        m_scratch.resize(scratch);
        char* out = m_scratch.data();

        // SQLite parameters are numbered from 1, so value i binds to index i + 1.
        for (size_t i = 0; i < params.size(); ++i) {
            const int index = int(i) + 1;
            const FieldValue& value = params[i];
            int rc = SQLITE_OK;
            if (value.isUnassigned()) {
                // Bindings already made for earlier parameters are cleared before throwing, so no
                // half-bound statement stays behind.
                sqlite3_clear_bindings(m_stmt);
                throw EDatabaseError(QStringLiteral("Parameter %1 has no value").arg(index));
            } else if (value.isNull()) {
                rc = sqlite3_bind_null(m_stmt, index);
            } else if (value.holds<qint64>()) {
                rc = sqlite3_bind_int64(m_stmt, index, value.get<qint64>());
            } else if (value.holds<double>()) {
                rc = sqlite3_bind_double(m_stmt, index, value.get<double>());
            } else if (value.holds<bool>()) {
                rc = sqlite3_bind_int(m_stmt, index, value.get<bool>() ? 1 : 0);
            } else if (value.holds<QByteArray>()) {
                const QByteArray& bytes = value.get<QByteArray>();
                // A null QByteArray has no data pointer, and a null pointer binds SQL NULL, so ""
                // is passed to bind an empty blob instead.
                rc = sqlite3_bind_blob64(m_stmt, index, bytes.isNull() ? "" : bytes.constData(),
                                         sqlite3_uint64(bytes.size()), SQLITE_STATIC);
            } else {
                // With SQLITE_STATIC, SQLite reads these bytes in place while stepping. m_scratch
                // therefore stays untouched until finish clears the bindings.
                char* const start = out;
                if (value.holds<QString>())
                    out = m_encoder.appendToBuffer(out, value.get<QString>());
                else // the text it was read as, so that it matches itself
                    out += value.get<DateTime>().writeIsoText(out);
                // The length is the end pointer the writer returned minus the start, in bytes.
                rc = sqlite3_bind_text64(m_stmt, index, start, sqlite3_uint64(out - start), SQLITE_STATIC,
                                         SQLITE_UTF8);
            }
            if (rc != SQLITE_OK) {
                sqlite3_clear_bindings(m_stmt);
                throwSqliteError(m_db);
            }
        }
    }

    [[noreturn]] void fail()
    {
        // Message and code are read before finish, so the reset cannot replace them.
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        const int code = sqlite3_extended_errcode(m_db);
        finish();
        throw EDatabaseError(message, code);
    }

    void finish()
    {
        // reset lets the statement run again. clear_bindings also drops the pointers into
        // m_scratch and the blob pointers bound without copying.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    // Stateless, so each text is encoded on its own, with no state carried over from the previous
    // one.
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    // Holds the UTF-8 and date-time text bound for one run; the first 256 bytes live inline.
    QVarLengthArray<char, 256> m_scratch;
};

// The field type a declared column type stands for, by SQLite's own affinity rules where they
// apply; the size is the "(n)" of a text type.
FieldDef columnDef(const QString& name, const QString& declaredType, bool rowidAlias)
{
    // The first matching test wins. "DATETIME" gives ftDateTime, "BIGINT" ftLargeint,
    // "NVARCHAR(50)" ftWideString of size 50, "BOOLEAN" ftBoolean, and "DOUBLE" ftFloat.
    FieldDef def;
    def.name = name;
    const QString type = declaredType.toUpper();
    // A rowid alias becomes a read-only auto-increment field whatever else its type says.
    if (rowidAlias) {
        def.dataType = ftAutoInc;
        def.readOnly = true;
    } else if (type.contains(u"DATE") || type.contains(u"TIME")) {
        def.dataType = ftDateTime;
    } else if (type.contains(u"INT")) {
        def.dataType = ftLargeint;
    } else if (type.contains(u"CHAR") || type.contains(u"CLOB") || type.contains(u"TEXT")) {
        def.dataType = ftWideString;
        // Only the first parenthesised part is read: "VARCHAR(40)" gives 40, "TEXT" keeps the
        // default size, and a non-number gives 0.
        const qsizetype open = type.indexOf(u'(');
        const qsizetype close = type.indexOf(u')', open);
        if (open >= 0 && close > open)
            def.size = type.mid(open + 1, close - open - 1).trimmed().toInt();
    } else if (type.isEmpty() || type.contains(u"BLOB")) {
        def.dataType = ftBlob;
    } else if (type.contains(u"BOOL")) {
        def.dataType = ftBoolean;
    } else {
        def.dataType = ftFloat; // REAL, FLOAT, DOUBLE, NUMERIC, DECIMAL
    }
    return def;
}

class SqliteEngine final : public SqlEngine
{
public:
    // The native handle belongs to the Qt connection held in m_database and stays valid while that
    // connection is open.
    SqliteEngine(QString connectionName, QSqlDatabase database, sqlite3* db)
        : m_connectionName(std::move(connectionName)), m_database(std::move(database)), m_db(db)
    {}
    // Closing here also removes the named Qt connection.
    ~SqliteEngine() override { close(); }

    std::shared_ptr<SqlStatementImpl> prepare(const QString& sql) override { return prepareSqlite(sql); }

    void setLockWait(int milliseconds) override
    {
        // After close, m_db is null and the call does nothing.
        if (m_db)
            sqlite3_busy_timeout(m_db, milliseconds);
    }

    // One write at a time; one that no key pins to one row runs in a savepoint, so that it can be
    // undone when it touches several. With triggers every write does: a trigger may write and
    // then fail its statement with FAIL, which keeps what it wrote.
    QList<StatementOutcome> runChanges(const StatementBatch& batch, int failureLimit,
                                       const Sending& sending) override
    {
        QList<StatementOutcome> outcomes;
        outcomes.reserve(batch.statements.size());
        const bool transactionBefore = inTransaction();
        // Looked up once per batch, before any write runs.
        const bool triggers = hasTriggers();
        int failures = 0;
        for (qsizetype i = 0; i < batch.statements.size(); ++i) {
            const BatchStatement& write = batch.statements[i];
            SqliteStatement& statement = statementOf(write);
            if (sending)
                sending(i);
            // A pinned write runs bare only when the database has no triggers at all; with any
            // trigger, every write gets a savepoint.
            const bool guarded = !write.pinned || triggers;
            if (guarded)
                exec("SAVEPOINT reconcile_change");
            StatementOutcome outcome;
            try {
                int affected = 0;
                if (write.returnsRow) {
                    outcome.rows = statement.read(batch.paramsOf(write), batch.columnTypes);
                    affected = outcome.rows.rowCount();
                } else {
                    affected = statement.write(batch.paramsOf(write));
                }
                outcome.result = affected == 1   ? StatementOutcome::Done
                                 : affected == 0 ? StatementOutcome::NotFound
                                                 : StatementOutcome::TooMany;
            } catch (const EDatabaseError& e) {
                outcome = failure(e, transactionBefore);
            }
            if (guarded) {
                // Done and NotFound keep what they did; only a write that touched too many rows or
                // failed is undone.
                if (outcome.result == StatementOutcome::TooMany || outcome.result == StatementOutcome::Failed)
                    exec("ROLLBACK TO SAVEPOINT reconcile_change");
                exec("RELEASE SAVEPOINT reconcile_change");
            } else if (outcome.result == StatementOutcome::TooMany) {
                // A key that matches several rows (a column collation other than its index's):
                // only the whole apply can be undone.
                throw EDatabaseError(StatementOutcome::tooManyMessage());
            }
            // Failures are counted the same way as in SqlEngine::runChanges, so the failure limit
            // behaves alike.
            if (outcome.result != StatementOutcome::Done)
                ++failures;
            outcomes.append(std::move(outcome));
            if (failureLimit >= 0 && failures > failureLimit)
                break;
        }
        return outcomes;
    }

    QList<StatementOutcome> runQueries(const StatementBatch& batch, const Sending& sending) override
    {
        QList<StatementOutcome> outcomes;
        outcomes.reserve(batch.statements.size());
        const bool transactionBefore = inTransaction();
        for (qsizetype i = 0; i < batch.statements.size(); ++i) {
            const BatchStatement& query = batch.statements[i];
            SqliteStatement& statement = statementOf(query);
            if (sending)
                sending(i);
            StatementOutcome outcome;
            try {
                // Queries run without savepoints and are not counted toward any limit.
                outcome.rows = statement.read(batch.paramsOf(query), batch.columnTypes);
            } catch (const EDatabaseError& e) {
                outcome = failure(e, transactionBefore);
            }
            outcomes.append(std::move(outcome));
        }
        return outcomes;
    }

    // With autocommit off, a transaction is open; a closed connection reports none.
    bool inTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }
    // IMMEDIATE takes the write lock at once (waiting up to the busy timeout), so a transaction
    // never fails half-way because another connection writes.
    QString beginStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    void begin() override { exec("BEGIN IMMEDIATE"); }
    void commit() override { exec("COMMIT"); }
    void rollback() override { exec("ROLLBACK"); }

    QList<FieldDef> columns(const QString& table) override
    {
        const RecordSet info =
            prepareSqlite(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"))
                ->query({FieldValue(table)}, {});
        // An unknown table gives no rows.
        if (info.rowCount() == 0)
            throw EDatabaseError(QStringLiteral("no such table: %1").arg(table));
        const QString alias = rowidAlias(info);
        QList<FieldDef> result;
        for (int row = 0; row < info.rowCount(); ++row) {
            const QString name = info.value(row, 0).get<QString>();
            // A declared type that is not text is passed on as empty, which columnDef maps to
            // ftBlob.
            const FieldValue& type = info.value(row, 1);
            result.append(
                columnDef(name, type.holds<QString>() ? type.get<QString>() : QString(), name == alias));
        }
        return result;
    }

    QList<QStringList> uniqueKeys(const QString& table) override
    {
        QList<QStringList> keys;
        const RecordSet info =
            prepareSqlite(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"))
                ->query({FieldValue(table)}, {});
        const QString alias = rowidAlias(info);
        // The rowid alias goes first. It has no index of its own, so the index list below would
        // never yield it.
        if (!alias.isEmpty())
            keys.append(QStringList{alias}); // a rowid alias is the key but has no index entry

        // Unique, non-partial indexes; the primary key's first, then in order of creation.
        const RecordSet indexes =
            prepareSqlite(
                QStringLiteral("SELECT l.name, l.origin FROM pragma_index_list(?1) AS l "
                               "LEFT JOIN sqlite_schema AS s ON s.type = 'index' AND s.name = l.name "
                               "WHERE l.\"unique\" AND NOT l.partial "
                               "ORDER BY l.origin <> 'pk', s.rowid"))
                ->query({FieldValue(table)}, {});
        // Prepared once and run for each index; every query resets the statement afterwards.
        auto indexInfo =
            prepareSqlite(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
        for (int row = 0; row < indexes.rowCount(); ++row) {
            const RecordSet columns = indexInfo->query({indexes.value(row, 0)}, {});
            QStringList key;
            bool plainColumns = true;
            for (int c = 0; c < columns.rowCount(); ++c) {
                const FieldValue& name = columns.value(c, 0);
                if (!name.holds<QString>()) {
                    plainColumns = false; // an expression
                    break;
                }
                key.append(name.get<QString>());
            }
            // A column list already found, such as a second index over the same columns, is kept
            // once; an empty list is skipped.
            if (plainColumns && !key.isEmpty() && !keys.contains(key))
                keys.append(key);
        }
        return keys;
    }

    bool hasTriggers()
    {
        const RecordSet found =
            prepareSqlite(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"))
                ->query({}, {});
        // Counts triggers on every table, so any trigger anywhere in the database makes this true.
        return found.value(0, 0) != FieldValue(qint64(0));
    }

    RecordSet readTable(const QString& table, const QList<FieldDef>& columns,
                        const QStringList& orderBy) override
    {
        // Table and column names go into the SQL text as given, so they must be usable as written.
        // The row count comes first so the result can be sized up front.
        const RecordSet count =
            prepareSqlite(QStringLiteral("SELECT count(*) FROM %1").arg(table))->query({}, {});
        QStringList names;
        for (const FieldDef& column : columns)
            names.append(column.name);
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), table);
        if (!orderBy.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", "));
        auto select = prepareSqlite(sql);
        RecordSet rows(int(columns.size()));
        // The count sizes the RecordSet before reading, which readInto relies on.
        rows.reserve(int(count.value(0, 0).get<qint64>()));
        // readInto converts each column by position, using the dataType of the matching entry in
        // columns.
        select->readInto(rows, columns);
        return rows;
    }

    void close() override
    {
        // A second close does nothing.
        if (!m_db)
            return;
        // The pointer is cleared first. The handle itself belongs to the Qt connection and is
        // closed along with it.
        m_db = nullptr;
        m_database.close();
        m_database = QSqlDatabase();
        // The engine's own copy is dropped before removeDatabase, as Qt expects when a connection
        // is removed.
        QSqlDatabase::removeDatabase(m_connectionName);
    }

private:
    static SqliteStatement& statementOf(const BatchStatement& statement)
    {
        // dynamic_cast yields null for a statement prepared by an engine of another kind.
        auto* impl =
            statement.statement ? dynamic_cast<SqliteStatement*>(statement.statement->impl()) : nullptr;
        if (!impl)
            throw EDatabaseError(QStringLiteral("The statement is not prepared on this database"));
        return *impl;
    }

    // The outcome of a statement that failed with `error`. An error of the database rather than
    // of the statement (the file cannot be written or read, another connection holds it) and one
    // after which the transaction that stood before is gone end the apply: they are thrown.
    StatementOutcome failure(const EDatabaseError& error, bool transactionBefore) const
    {
        // Masking the extended code with 0xff gives the primary code; SQLITE_IOERR_WRITE becomes
        // SQLITE_IOERR.
        switch (error.errorCode() & 0xff) {
        case SQLITE_READONLY:
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_CANTOPEN:
            throw error;
        default:
            break;
        }
        // A constraint error inside a transaction that stays open becomes an outcome. An error
        // after which the connection is back in autocommit means SQLite ended that transaction, so
        // the error is thrown.
        if (transactionBefore && !inTransaction())
            throw error;
        // The outcome is Failed with the message and code and no rows.
        return {StatementOutcome::Failed, error.message(), error.errorCode(), {}};
    }

    std::shared_ptr<SqliteStatement> prepareSqlite(const QString& sql)
    {
        if (!m_db)
            throw EDatabaseError(QStringLiteral("The connection is closed"));
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        // Only the first statement in the text is compiled; anything after it is ignored.
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
            throwSqliteError(m_db);
        // Text that is blank or only comments prepares without error to a null statement.
        if (!stmt)
            throw EDatabaseError(QStringLiteral("The statement is empty"));
        return std::make_shared<SqliteStatement>(m_db, stmt);
    }

    void exec(const char* sql)
    {
        if (!m_db)
            throw EDatabaseError(QStringLiteral("The connection is closed"));
        // sqlite3_exec runs every statement in the text; it is used only for the fixed transaction
        // and savepoint commands.
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throwSqliteError(m_db);
    }

    // The column that aliases the rowid: a sole primary-key column declared exactly INTEGER.
    static QString rowidAlias(const RecordSet& tableInfo)
    {
        QString alias;
        int keyColumns = 0;
        for (int row = 0; row < tableInfo.rowCount(); ++row) {
            // pk is 0 for a column outside the primary key. "id INTEGER PRIMARY KEY" yields "id";
            // "id INT PRIMARY KEY" and PRIMARY KEY(a, b) yield none.
            if (tableInfo.value(row, 2) == FieldValue(0))
                continue;
            ++keyColumns;
            const FieldValue& type = tableInfo.value(row, 1);
            if (type.holds<QString>() && type.get<QString>().compare(u"INTEGER", Qt::CaseInsensitive) == 0)
                alias = tableInfo.value(row, 0).get<QString>();
        }
        return keyColumns == 1 ? alias : QString();
    }

    QString m_connectionName;
    QSqlDatabase m_database;
    sqlite3* m_db;
};

// Why a file cannot be an SQLite database, judged by its first bytes; empty when it may be one.
QString notADatabaseReason(const QString& shownName, const QString& path)
{
    QFile file(path);
    // A file that cannot be opened is left for SQLite's own open to report.
    if (!file.open(QIODevice::ReadOnly))
        return QString(); // SQLite will say what is wrong
    // 20 bytes cover the 16-byte SQLite header and the 15 bytes compared from offset 4.
    const QByteArray head = file.read(20);
    if (head.isEmpty() || head.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return QString(); // an empty file is an empty SQLite database
    if (head.mid(4, 15) == "Standard Jet DB")
        return QStringLiteral("%1 is an Access (Jet) database file, not an SQLite database").arg(shownName);
    if (head.mid(4, 15) == "Standard ACE DB")
        return QStringLiteral("%1 is an Access (ACE) database file, not an SQLite database").arg(shownName);
    return QStringLiteral("%1 is not an SQLite database").arg(shownName);
}

} // namespace

std::unique_ptr<SqlEngine> openSqliteEngine(const QString& connectionName, const QString& fileName,
                                            int waitMs)
{
    // A relative name resolves against the current directory.
    const QString path = QDir::current().absoluteFilePath(fileName);
    const QFileInfo info(path);
    if (!info.exists())
        throw EDatabaseError(
            QStringLiteral("Could not find the database file '%1'").arg(QDir::toNativeSeparators(path)));
    if (info.isDir())
        throw EDatabaseError(QStringLiteral("%1 is a folder, not a database file").arg(fileName));
    const QString reason = notADatabaseReason(fileName, path);
    if (!reason.isEmpty())
        throw EDatabaseError(reason);

    // The connection is registered under connectionName; discard removes it again on any failure,
    // so the name can be reused.
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // mode=rw: a file that vanished meanwhile is an error, never a new empty database.
    database.setDatabaseName(
        QStringLiteral("file:%1?mode=rw").arg(QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))));
    database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(waitMs));
    const auto discard = [&] {
        database.close();
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    };
    if (!database.open()) {
        // The database's own text is preferred when present.
        const QString message = database.lastError().driverText();
        const QString detail = database.lastError().databaseText();
        discard();
        throw EDatabaseError(QStringLiteral("%1: %2").arg(fileName, detail.isEmpty() ? message : detail));
    }

    const QVariant handle = database.driver()->handle();
    // The type name is checked before the cast, so a handle of another type is never read as
    // sqlite3*.
    sqlite3* db = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                      ? *static_cast<sqlite3* const*>(handle.constData())
                      : nullptr;
    if (!db) {
        discard();
        throw EDatabaseError(QStringLiteral("The SQLite driver gives no native handle"));
    }
    // The same wait is also set on the native handle that every later statement uses.
    sqlite3_busy_timeout(db, waitMs);
    // A damaged or encrypted file passes the header test; reading the schema finds it out.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Message and code are read before discard closes the connection.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        const int code = sqlite3_extended_errcode(db);
        discard();
        throw EDatabaseError(QStringLiteral("%1: %2").arg(fileName, message), code);
    }
    // The Qt connection moves into the engine, which removes it again on close.
    return std::make_unique<SqliteEngine>(connectionName, std::move(database), db);
}
