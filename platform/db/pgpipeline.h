#pragma once

// Internal: the writes and re-reads of an apply on PostgreSQL, through libpq's pipeline mode on the
// connection that the Qt driver holds.

#include "sqlstatement.h"

#include <QByteArray>
#include <QHash>

#include <functional>

typedef struct pg_conn PGconn;

// The statements prepared on the server for the connection's life: the name of each text. A name
// is never handed out twice, even when its prepare was sent and its answer never read.
struct PreparedStatements
{
    QHash<QString, QByteArray> names; // by statement text
    quint64 named = 0;

    QByteArray newName() { return "reconcile_" + QByteArray::number(++named); }
};

// Sends every statement of a pass before it reads any answer, so that a pass costs one round trip
// however many statements it holds. Values travel as protocol parameters, never in the text.
//
// The writes of an apply run after one savepoint. A write that the server refuses aborts what
// follows it in the pass, and one that touches more than one row must be undone: either way the
// next pass rolls back to the savepoint, sends again the writes it undid, and goes on without the
// bad one. After a long replay the savepoint moves past it (a bounded number of times, since every
// released savepoint that wrote stays a subtransaction of the apply until it ends), and after an
// undo the passes send fewer new writes for a while, since what follows a bad write is sent again.
class PgPipeline
{
public:
    using Sending = std::function<void(qsizetype index)>;

    // `prepared` holds the connection's prepared statements; `roundTrips` counts the passes.
    PgPipeline(PGconn* connection, PreparedStatements& prepared, quint64& roundTrips);

    // As SqlEngine::runChanges; must run in a transaction.
    QList<StatementOutcome> runChanges(const StatementBatch& batch, int failureLimit, const Sending& sending);
    // As SqlEngine::runQueries.
    QList<StatementOutcome> runQueries(const StatementBatch& batch, const Sending& sending);

private:
    class Pass;

    PGconn* m_connection;
    PreparedStatements& m_prepared;
    quint64& m_roundTrips;
};

// Why PostgreSQL cannot take these values (a text holding the character NUL); empty when it can.
QString refusedValues(std::span<const FieldValue> values);
