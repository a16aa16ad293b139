/*
 * Runs a prepared statement through its engine object `d`, after passing the text and parameters
 * to the connection's `notify`. Both paths throw when no engine object was given.
 */
#include "sqlstatement.h"

#include "adoconnection.h"
#include "exceptions.h"
#include "sqlengine.h"

SqlStatement::SqlStatement(TADOConnection* connection, QString sql, std::shared_ptr<SqlStatementImpl> impl)
    : m_connection(connection), m_sql(std::move(sql)), d(std::move(impl))
{}

int SqlStatement::execute(const QList<FieldValue>& params)
{
    if (!d)
        throw EDatabaseError(QStringLiteral("The statement is not prepared"));
    // `m_connection` is a `QPointer`, so once the connection is destroyed it reads null and
    // `notify` is skipped.
    if (m_connection)
        m_connection->notify(m_sql, params);
    return d->execute(params);
}

RecordSet SqlStatement::query(const QList<FieldValue>& params, const QList<TFieldType>& columnTypes)
{
    if (!d)
        throw EDatabaseError(QStringLiteral("The statement is not prepared"));
    if (m_connection)
        m_connection->notify(m_sql, params);
    return d->query(params, columnTypes);
}
