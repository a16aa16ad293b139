#pragma once

#include "datapacket.h"
#include "sqlstatement.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class SqlEngine;
class SqlStatementImpl;
class WaitBudget;

// How a connection shares the database with others; kept as a setting, the engines share always.
enum TConnectMode {
    cmUnknown,
    cmRead,
    cmWrite,
    cmReadWrite,
    cmShareDenyRead,
    cmShareDenyWrite,
    cmShareExclusive,
    cmShareDenyNone,
};

// A database connection opened from a "key=value;…" connection string.
//
// Provider=Microsoft.Jet.OLEDB.4.0 opens the SQLite database file named by Data Source (relative
// to the current directory; it must exist and is never created); keys with no meaning for SQLite
// are ignored. Provider=PostgreSQL opens Data Source "host[:port]/database" with User ID and
// Password (which no message ever shows). The component name (objectName) is e.g.
// "ADOConnection1"; the errors of opening, of the transaction and of an apply's batches begin
// with it ("ADOConnection1: …"). Statements take their values as parameters ('?') only.
class TADOConnection : public QObject
{
    Q_OBJECT
public:
    explicit TADOConnection(QObject* owner);
    ~TADOConnection() override;

    // Kept verbatim; read when the connection opens.
    const QString& connectionString() const { return m_connectionString; }
    void setConnectionString(const QString& text) { m_connectionString = text; }
    bool loginPrompt() const { return m_loginPrompt; } // no login dialog is ever shown
    void setLoginPrompt(bool prompt) { m_loginPrompt = prompt; }
    TConnectMode mode() const { return m_mode; }
    void setMode(TConnectMode mode) { m_mode = mode; }
    // How long a statement waits for another connection's lock before it fails, and opening for
    // the database (for a server's answer: in whole seconds, at least two).
    int busyTimeout() const { return m_busyTimeoutMs; }
    void setBusyTimeout(int milliseconds) { m_busyTimeoutMs = milliseconds; }
    // While a budget is set, every wait is also bounded by what is left of it, and the time each
    // opening, read or statement takes is taken off it; nullptr ends that. Not owned.
    void setWaitBudget(WaitBudget* budget) { m_waitBudget = budget; }
    WaitBudget* waitBudget() const { return m_waitBudget; }

    // Throws EDatabaseError with the database's message; the connection stays closed then.
    void open();
    void close();
    bool connected() const { return bool(m_engine); }
    void setConnected(bool connected) { connected ? open() : close(); }

    bool inTransaction() const;
    void beginTrans();
    void commitTrans();
    void rollbackTrans();

    // Runs a statement; returns the number of rows it affected.
    int execute(const QString& sql, const QList<FieldValue>& params = {});
    // Runs a query; columnTypes as for SqlStatement::query.
    RecordSet query(const QString& sql, const QList<FieldValue>& params = {},
                    const QList<TFieldType>& columnTypes = {});
    // Prepares a statement to run many times; it is unusable once the connection closes.
    SqlStatement prepare(const QString& sql);
    // Runs the writes of one apply in order, in the running transaction, until more than
    // failureLimit of them have failed (-1: no limit): one outcome per write tried. A write that
    // fails or touches more than one row leaves nothing behind. Throws EDatabaseError, and nothing
    // of the apply may stand then, for an error of the database rather than of one write and when
    // the database ended the transaction. The statements are this connection's.
    QList<StatementOutcome> runChanges(const StatementBatch& batch, int failureLimit = -1);
    // Runs queries of this connection in order; each reports its rows or its error.
    QList<StatementOutcome> runQueries(const StatementBatch& batch);
    // How many times the connection has waited for a server's answer since it opened (0 for an
    // embedded database).
    quint64 roundTrips() const;

    // The columns of a table, in table order.
    QList<FieldDef> tableColumns(const QString& table);
    // The unique keys of a table (each a list of columns), the primary key first.
    QList<QStringList> uniqueKeys(const QString& table);
    // Every row of a table, the given columns in that order, sorted by orderBy when given: the
    // fast path of a static cursor.
    RecordSet readTable(const QString& table, const QList<FieldDef>& columns,
                        const QStringList& orderBy = {});

    // Sees every statement the connection runs, with its parameters (transaction statements too,
    // with none), before it runs. For tests and tracing; never shown to users.
    using StatementObserver = std::function<void(const QString& sql, const QList<FieldValue>& params)>;
    void setStatementObserver(StatementObserver observer) { m_observer = std::move(observer); }

signals:
    void connectedChanged(bool connected);

private:
    friend class SqlStatement;
    std::unique_ptr<SqlEngine> openEngine(int waitMs) const;
    int lockWait() const;
    SqlEngine& engine();
    void notify(const QString& sql, const QList<FieldValue>& params) const;
    std::function<void(qsizetype)> notifier(const StatementBatch& batch) const;

    QString m_connectionString;
    bool m_loginPrompt = true;
    TConnectMode m_mode = cmUnknown;
    int m_busyTimeoutMs = 5000;
    WaitBudget* m_waitBudget = nullptr;
    int m_engineLockWait = 0; // the lock wait the engine has now
    QString m_connectionName; // unique per connection, so that two connections stay independent
    std::unique_ptr<SqlEngine> m_engine;
    QList<std::weak_ptr<SqlStatementImpl>> m_statements;
    StatementObserver m_observer;
};
