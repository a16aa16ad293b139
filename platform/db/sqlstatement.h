#pragma once

#include "datapacket.h"

#include <QPointer>

#include <memory>
#include <span>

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

    // The engine's statement (for the engines; null when not prepared).
    SqlStatementImpl* impl() const { return d.get(); }

private:
    friend class TADOConnection;
    SqlStatement(TADOConnection* connection, QString sql, std::shared_ptr<SqlStatementImpl> impl);

    QPointer<TADOConnection> m_connection;
    QString m_sql;
    std::shared_ptr<SqlStatementImpl> d;
};

// One statement of a batch: a prepared statement and where its parameters lie in the batch.
struct BatchStatement
{
    const SqlStatement* statement = nullptr;
    qsizetype firstParam = 0;
    qsizetype paramCount = 0;
    // A write whose search condition compares a non-null value for every column of a unique key:
    // it cannot touch more than one row.
    bool pinned = false;
    // A write that returns the row it wrote (read with the batch's column types).
    bool returnsRow = false;
};

// Statements that run one after the other, e.g. the writes of one apply, with their parameters in
// one list.
struct StatementBatch
{
    QList<BatchStatement> statements;
    QList<FieldValue> params;
    QList<TFieldType> columnTypes; // how to read the rows that statements return

    // Adds a statement whose parameters `appendParams(params)` appends.
    template <typename AppendParams>
    void add(const SqlStatement* statement, AppendParams appendParams, bool pinned = false,
             bool returnsRow = false)
    {
        const qsizetype first = params.size();
        appendParams(params);
        statements.append({statement, first, params.size() - first, pinned, returnsRow});
    }
    std::span<const FieldValue> paramsOf(const BatchStatement& statement) const
    {
        return {params.constData() + statement.firstParam, size_t(statement.paramCount)};
    }
};

// What one statement of a batch did.
struct StatementOutcome
{
    enum Result {
        Done,     // a write that touched one row, or a query that ran
        NotFound, // a write that touched no row
        TooMany,  // a write that touched more than one row
        Failed,   // the database refused the statement: message and errorCode say why
    };
    Result result = Done;
    QString message;
    int errorCode = 0;
    RecordSet rows; // a query's rows; the row a write returned

    static QString tooManyMessage() { return QStringLiteral("Update affected more than 1 record."); }
};
