/*
 * Opens a database engine from a parsed connection string and passes every statement, transaction
 * step, batch and catalogue read through it, telling an observer, when one is set, before the
 * statement runs. open() parses the settings and picks the embedded engine for the two embedded
 * provider names, or the server engine for PostgreSQL. engine() is the gate for the calls that
 * follow: it throws while the connection is closed and hands the engine a new lock wait when the
 * budget has shrunk, unless a transaction is running. Prepared statements are tracked by weak
 * reference, so close() can release those still alive before the engine shuts.
 */
#include "adoconnection.h"

#include "connectionstring.h"
#include "exceptions.h"
#include "sqlengine.h"
#include "waitbudget.h"

namespace {

// Compares case-insensitively, so "microsoft.jet.oledb.4.0" counts too; either name selects the
// embedded engine rather than the server one.
bool isEmbeddedProvider(const QString& provider)
{
    return provider.compare(u"Microsoft.Jet.OLEDB.4.0", Qt::CaseInsensitive) == 0 ||
           provider.compare(u"Microsoft.ACE.OLEDB.12.0", Qt::CaseInsensitive) == 0;
}

// Runs work of the connection `name`; a database error comes out as the connection's own
// ("ADOConnection1: …").
template <typename Work> auto onBehalfOf(const QString& name, Work&& work)
{
    // The work's result passes through unchanged. Only EDatabaseError is caught; it is thrown
    // again with the connection's name in front and the same error code. Any other exception
    // passes through untouched.
    try {
        return work();
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(componentMessage(name, e.message()), e.errorCode());
    }
}

} // namespace

TADOConnection::TADOConnection(QObject* owner) : QObject(owner)
{
    // One counter for every connection in the process, so each engine gets a distinct name even
    // when two connections have the same connection string.
    static quint64 counter = 0;
    m_connectionName = QStringLiteral("TADOConnection-%1").arg(++counter);
}

TADOConnection::~TADOConnection()
{
    close();
}

void TADOConnection::open()
{
    // Opening an open connection does nothing and emits no signal.
    if (connected())
        return;
    // The clock lives until open() returns, so the whole opening is charged to the budget.
    const WaitBudget::Clock clock(m_waitBudget);
    // Worked out once: the engine opens with this wait and m_engineLockWait records it, so
    // engine() can later tell whether the budget has changed it.
    const int wait = lockWait();
    // If opening throws, m_engine stays empty and the signal is not sent, so the connection stays
    // closed.
    m_engine = onBehalfOf(objectName(), [&] { return openEngine(wait); });
    m_engineLockWait = wait;
    emit connectedChanged(true);
}

std::unique_ptr<SqlEngine> TADOConnection::openEngine(int waitMs) const
{
    // The checks run in this order: no Provider, then an unsupported Provider, then no Data
    // Source. For example "Provider=PostgreSQL" with no Data Source fails on the third check.
    const ConnectionString settings = ConnectionString::parse(m_connectionString);
    const QString provider = settings.value(u"Provider");
    const QString dataSource = settings.value(u"Data Source");
    if (provider.isEmpty())
        throw EDatabaseError(QStringLiteral("The connection string names no Provider"));
    const bool embedded = isEmbeddedProvider(provider);
    if (!embedded && provider.compare(u"PostgreSQL", Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("Provider '%1' is not supported").arg(provider));
    if (dataSource.isEmpty())
        throw EDatabaseError(QStringLiteral("The connection string names no Data Source"));
    // The embedded engine gets only the file and the wait; User ID and Password go only to the
    // server engine.
    if (embedded)
        return openSqliteEngine(m_connectionName, dataSource, waitMs);
    return openPostgresEngine(m_connectionName, dataSource, settings.value(u"User ID"),
                              settings.value(u"Password"), waitMs);
}

void TADOConnection::close()
{
    // Closing a closed connection, which the destructor may do, is a no-op.
    if (!m_engine)
        return;
    // Live statements are released before the engine closes, so none of them keeps using it.
    // lock() skips statements already destroyed.
    for (const auto& statement : std::as_const(m_statements)) {
        if (auto alive = statement.lock())
            alive->release();
    }
    m_statements.clear();
    m_engine->close(); // an open transaction is rolled back
    m_engine.reset();
    emit connectedChanged(false);
}

int TADOConnection::lockWait() const
{
    // With a budget the smaller value wins: a busy timeout of 5000 ms with 1200 ms left gives
    // 1200.
    return m_waitBudget ? qMin(m_busyTimeoutMs, m_waitBudget->remaining()) : m_busyTimeoutMs;
}

SqlEngine& TADOConnection::engine()
{
    if (!m_engine)
        throw EDatabaseError(componentMessage(objectName(), QStringLiteral("Connection is not open")));
    // The wait follows the budget; a transaction keeps the wait it began with.
    const int wait = lockWait();
    // setLockWait and m_engineLockWait change together, so the field keeps matching what the
    // engine has.
    if (wait != m_engineLockWait && !m_engine->inTransaction()) {
        m_engine->setLockWait(wait);
        m_engineLockWait = wait;
    }
    return *m_engine;
}

void TADOConnection::notify(const QString& sql, const QList<FieldValue>& params) const
{
    if (m_observer)
        m_observer(sql, params);
}

bool TADOConnection::inTransaction() const
{
    return m_engine && m_engine->inTransaction();
}

void TADOConnection::beginTrans()
{
    SqlEngine& e = engine();
    // The observer is told before the engine acts, so it sees the statement even when that
    // statement then fails. The begin text is the engine's own.
    notify(e.beginStatement(), {});
    onBehalfOf(objectName(), [&] { e.begin(); });
}

void TADOConnection::commitTrans()
{
    SqlEngine& e = engine();
    // Commit and rollback are reported as the literal words COMMIT and ROLLBACK.
    notify(QStringLiteral("COMMIT"), {});
    onBehalfOf(objectName(), [&] { e.commit(); });
}

void TADOConnection::rollbackTrans()
{
    SqlEngine& e = engine();
    notify(QStringLiteral("ROLLBACK"), {});
    onBehalfOf(objectName(), [&] { e.rollback(); });
}

int TADOConnection::execute(const QString& sql, const QList<FieldValue>& params)
{
    const WaitBudget::Clock clock(m_waitBudget);
    // The returned SqlStatement is a temporary, so its implementation expires soon after and is
    // pruned at the next prepare.
    return prepare(sql).execute(params);
}

RecordSet TADOConnection::query(const QString& sql, const QList<FieldValue>& params,
                                const QList<TFieldType>& columnTypes)
{
    const WaitBudget::Clock clock(m_waitBudget);
    return prepare(sql).query(params, columnTypes);
}

SqlStatement TADOConnection::prepare(const QString& sql)
{
    // engine() runs first, so preparing on a closed connection throws before the statement list
    // changes.
    auto impl = engine().prepare(sql);
    // Forget statements that are gone, so the list does not grow with every one-off statement.
    m_statements.removeIf([](const std::weak_ptr<SqlStatementImpl>& s) { return s.expired(); });
    // Weak references only: the list keeps no statement alive, and close() uses it to release the
    // statements that still are.
    m_statements.append(impl);
    return SqlStatement(this, sql, std::move(impl));
}

// Tells the observer, if any, of each statement of a batch as the engine sends it.
std::function<void(qsizetype)> TADOConnection::notifier(const StatementBatch& batch) const
{
    // With no observer an empty function comes back, and no per-statement lookup is set up.
    if (!m_observer)
        return {};
    // Captures batch by reference. That is sound only because runChanges and runQueries use the
    // notifier during the same call that holds the batch.
    return [this, &batch](qsizetype index) {
        const BatchStatement& statement = batch.statements.at(index);
        // paramsOf gives a range; it is copied into a QList because notify takes one.
        const auto params = batch.paramsOf(statement);
        notify(statement.statement->sql(), QList<FieldValue>(params.begin(), params.end()));
    };
}

QList<StatementOutcome> TADOConnection::runChanges(const StatementBatch& batch, int failureLimit)
{
    SqlEngine& e = engine();
    return onBehalfOf(objectName(), [&] { return e.runChanges(batch, failureLimit, notifier(batch)); });
}

QList<StatementOutcome> TADOConnection::runQueries(const StatementBatch& batch)
{
    SqlEngine& e = engine();
    return onBehalfOf(objectName(), [&] { return e.runQueries(batch, notifier(batch)); });
}

quint64 TADOConnection::roundTrips() const
{
    // 0 while closed.
    return m_engine ? m_engine->roundTrips() : 0;
}

QList<FieldDef> TADOConnection::tableColumns(const QString& table)
{
    // Catalogue reads also pass through engine(), so they throw while the connection is closed and
    // take the budgeted wait. They are not wrapped in onBehalfOf, so their errors keep the
    // database's message without the connection's name.
    const WaitBudget::Clock clock(m_waitBudget);
    return engine().columns(table);
}

QList<QStringList> TADOConnection::uniqueKeys(const QString& table)
{
    const WaitBudget::Clock clock(m_waitBudget);
    return engine().uniqueKeys(table);
}

RecordSet TADOConnection::readTable(const QString& table, const QList<FieldDef>& columns,
                                    const QStringList& orderBy)
{
    const WaitBudget::Clock clock(m_waitBudget);
    return engine().readTable(table, columns, orderBy);
}
