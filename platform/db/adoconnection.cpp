#include "adoconnection.h"

#include "connectionstring.h"
#include "exceptions.h"
#include "sqlengine.h"

namespace {

bool isEmbeddedProvider(const QString& provider)
{
    return provider.compare(u"Microsoft.Jet.OLEDB.4.0", Qt::CaseInsensitive) == 0 ||
           provider.compare(u"Microsoft.ACE.OLEDB.12.0", Qt::CaseInsensitive) == 0;
}

} // namespace

TADOConnection::TADOConnection(QObject* owner) : QObject(owner)
{
    static quint64 counter = 0;
    m_connectionName = QStringLiteral("TADOConnection-%1").arg(++counter);
}

TADOConnection::~TADOConnection()
{
    close();
}

void TADOConnection::open()
{
    if (connected())
        return;
    const ConnectionString settings = ConnectionString::parse(m_connectionString);
    const QString provider = settings.value(u"Provider");
    const QString dataSource = settings.value(u"Data Source");
    if (isEmbeddedProvider(provider)) {
        if (dataSource.isEmpty())
            throw EDatabaseError(QStringLiteral("The connection string names no Data Source"));
        m_engine = openSqliteEngine(m_connectionName, dataSource, m_busyTimeoutMs);
    } else if (provider.compare(u"PostgreSQL", Qt::CaseInsensitive) == 0) {
        if (dataSource.isEmpty())
            throw EDatabaseError(QStringLiteral("The connection string names no Data Source"));
        m_engine = openPostgresEngine(m_connectionName, dataSource, settings.value(u"User ID"),
                                      settings.value(u"Password"), m_busyTimeoutMs);
    } else if (provider.isEmpty()) {
        throw EDatabaseError(QStringLiteral("The connection string names no Provider"));
    } else {
        throw EDatabaseError(QStringLiteral("Provider '%1' is not supported").arg(provider));
    }
    emit connectedChanged(true);
}

void TADOConnection::close()
{
    if (!m_engine)
        return;
    for (const auto& statement : std::as_const(m_statements)) {
        if (auto alive = statement.lock())
            alive->release();
    }
    m_statements.clear();
    m_engine->close(); // an open transaction is rolled back
    m_engine.reset();
    emit connectedChanged(false);
}

SqlEngine& TADOConnection::engine()
{
    if (!m_engine)
        throw EDatabaseError(componentMessage(objectName(), QStringLiteral("Connection is not open")));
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
    notify(e.beginStatement(), {});
    e.begin();
}

void TADOConnection::commitTrans()
{
    SqlEngine& e = engine();
    notify(QStringLiteral("COMMIT"), {});
    e.commit();
}

void TADOConnection::rollbackTrans()
{
    SqlEngine& e = engine();
    notify(QStringLiteral("ROLLBACK"), {});
    e.rollback();
}

int TADOConnection::execute(const QString& sql, const QList<FieldValue>& params)
{
    return prepare(sql).execute(params);
}

RecordSet TADOConnection::query(const QString& sql, const QList<FieldValue>& params,
                                const QList<TFieldType>& columnTypes)
{
    return prepare(sql).query(params, columnTypes);
}

SqlStatement TADOConnection::prepare(const QString& sql)
{
    auto impl = engine().prepare(sql);
    // Forget statements that are gone, so the list does not grow with every one-off statement.
    m_statements.removeIf([](const std::weak_ptr<SqlStatementImpl>& s) { return s.expired(); });
    m_statements.append(impl);
    return SqlStatement(this, sql, std::move(impl));
}

// Tells the observer, if any, of each statement of a batch as the engine sends it.
std::function<void(qsizetype)> TADOConnection::notifier(const StatementBatch& batch) const
{
    if (!m_observer)
        return {};
    return [this, &batch](qsizetype index) {
        const BatchStatement& statement = batch.statements.at(index);
        const auto params = batch.paramsOf(statement);
        notify(statement.statement->sql(), QList<FieldValue>(params.begin(), params.end()));
    };
}

QList<StatementOutcome> TADOConnection::runChanges(const StatementBatch& batch, int failureLimit)
{
    return engine().runChanges(batch, failureLimit, notifier(batch));
}

QList<StatementOutcome> TADOConnection::runQueries(const StatementBatch& batch)
{
    return engine().runQueries(batch, notifier(batch));
}

quint64 TADOConnection::roundTrips() const
{
    return m_engine ? m_engine->roundTrips() : 0;
}

QList<FieldDef> TADOConnection::tableColumns(const QString& table)
{
    return engine().columns(table);
}

QList<QStringList> TADOConnection::uniqueKeys(const QString& table)
{
    return engine().uniqueKeys(table);
}

RecordSet TADOConnection::readTable(const QString& table, const QList<FieldDef>& columns,
                                    const QStringList& orderBy)
{
    return engine().readTable(table, columns, orderBy);
}
