#pragma once

// Internal: what a database engine does below TADOConnection. Every engine difference (how to open,
// begin a transaction, discover keys, read a table fast) lives behind this interface.

#include "datapacket.h"
#include "sqlstatement.h"

#include <QStringList>

#include <functional>
#include <memory>

// One prepared statement of an engine.
class SqlStatementImpl
{
public:
    virtual ~SqlStatementImpl() = default;
    virtual int execute(const QList<FieldValue>& params) = 0;
    virtual RecordSet query(const QList<FieldValue>& params, const QList<TFieldType>& columnTypes) = 0;
    // Frees the engine's resources; later calls throw. Called when the connection closes.
    virtual void release() = 0;
};

// An open database.
class SqlEngine
{
public:
    virtual ~SqlEngine() = default;

    virtual std::shared_ptr<SqlStatementImpl> prepare(const QString& sql) = 0;

    // How long a statement waits for a lock another connection holds before it fails.
    virtual void setLockWait(int milliseconds) = 0;
    // Told the index of each statement of a batch as it is sent.
    using Sending = std::function<void(qsizetype index)>;
    // Runs the writes of one apply in order, in the running transaction; every write is tried
    // until more than failureLimit have failed (-1: no limit), so there is an outcome per write
    // tried. A write that fails or touches more than one row leaves nothing behind. Throws
    // EDatabaseError for an error of the database rather than of one write, and when the
    // database ended the transaction: nothing of the apply may stand then.
    virtual QList<StatementOutcome> runChanges(const StatementBatch& batch, int failureLimit,
                                               const Sending& sending) = 0;
    // Runs queries in order; each reports its rows or its error. Throws as runChanges does.
    virtual QList<StatementOutcome> runQueries(const StatementBatch& batch, const Sending& sending) = 0;
    // How many times the engine has waited for a server's answer (0 for an embedded engine).
    virtual quint64 roundTrips() const { return 0; }

    virtual bool inTransaction() const = 0;
    // The statement texts the engine sends for a transaction (shown to statement observers).
    virtual QString beginStatement() const = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // The columns of a table in table order, with types mapped to field types.
    virtual QList<FieldDef> columns(const QString& table) = 0;
    // The table's unique keys, the primary key first; each is a list of column names.
    virtual QList<QStringList> uniqueKeys(const QString& table) = 0;
    // Every row of `table`, the given columns in that order, sorted by `orderBy` when given, read
    // as fast as the engine allows.
    virtual RecordSet readTable(const QString& table, const QList<FieldDef>& columns,
                                const QStringList& orderBy) = 0;

    virtual void close() = 0;
};

// SQLite through QSQLITE; the file must exist and be an SQLite database. Throws EDatabaseError.
// waitMs bounds the wait for a lock, while opening and afterwards.
std::unique_ptr<SqlEngine> openSqliteEngine(const QString& connectionName, const QString& fileName,
                                            int waitMs);

// PostgreSQL through QPSQL; dataSource is "host[:port]/database". waitMs bounds the wait for the
// server's answer (in whole seconds, at least two: libpq's own bounds; with no time at all the
// server is not asked) and then the wait for a lock. Messages never hold the password.
std::unique_ptr<SqlEngine> openPostgresEngine(const QString& connectionName, const QString& dataSource,
                                              const QString& user, const QString& password, int waitMs);
