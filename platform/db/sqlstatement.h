#pragma once

#include "datapacket.h"

#include <QPointer>

#include <memory>

class SqlStatementImpl;
class TADOConnection;

// A statement prepared once on a connection and run many times with new parameters. It becomes
// unusable (throws) once its connection closes.
class SqlStatement
{
public:
    SqlStatement() = default;

    bool isValid() const { return bool(d); }
    const QString& sql() const { return m_sql; }

    // Runs the statement; returns the number of rows it affected. Throws EDatabaseError with the
    // database's message.
    int execute(const QList<FieldValue>& params = {});
    // Runs a query and returns its rows. columnTypes says how to read each column (a text in a
    // date-time column becomes a date-time); columns beyond it are read as they come.
    RecordSet query(const QList<FieldValue>& params = {}, const QList<TFieldType>& columnTypes = {});

private:
    friend class TADOConnection;
    SqlStatement(TADOConnection* connection, QString sql, std::shared_ptr<SqlStatementImpl> impl);

    QPointer<TADOConnection> m_connection;
    QString m_sql;
    std::shared_ptr<SqlStatementImpl> d;
};
