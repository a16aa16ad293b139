#include "pgpipeline.h"

#include "exceptions.h"
#include "pgsupport.h"

#include <QStringEncoder>
#include <QVarLengthArray>

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace {

// Errors of the server or of the connection rather than of one statement: connection exceptions,
// insufficient resources, operator intervention, system errors, internal errors.
bool isDatabaseError(PGconn* connection, const PGresult* result)
{
    if (PQstatus(connection) != CONNECTION_OK)
        return true;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state)
        return true; // an error that the server did not send
    const QByteArrayView errorClass = QByteArrayView(state).first(std::min<qsizetype>(2, qstrlen(state)));
    for (const char* databaseClass : {"08", "53", "57", "58", "XX"}) {
        if (errorClass == databaseClass)
            return true;
    }
    return false;
}

FieldValue valueOf(const PGresult* result, int row, int column)
{
    if (PQgetisnull(result, row, column))
        return FieldValue::null();
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
    case pg::BoolOid:
        return FieldValue(text[0] == 't');
    case pg::Int2Oid:
    case pg::Int4Oid:
    case pg::Int8Oid:
    case pg::OidOid:
        return FieldValue(QByteArrayView(text, length).toLongLong());
    case pg::Float4Oid:
    case pg::Float8Oid:
    case pg::NumericOid:
        return FieldValue(QByteArrayView(text, length).toDouble());
    case pg::ByteaOid: {
        const QByteArrayView hex = QByteArrayView(text, length);
        return FieldValue(hex.startsWith("\\x") ? QByteArray::fromHex(hex.sliced(2).toByteArray())
                                                : hex.toByteArray());
    }
    case pg::DateOid:
    case pg::TimeOid:
    case pg::TimestampOid:
    case pg::TimestampTzOid:
        // Read at the server's full precision; a form that does not read back stays text.
        if (const auto dateTime = DateTime::fromIsoText(QLatin1StringView(text, length)))
            return FieldValue(*dateTime);
        break;
    default:
        break;
    }
    return FieldValue(QString::fromUtf8(text, length));
}

RecordSet rowsOf(const PGresult* result)
{
    const int columns = PQnfields(result);
    const int rows = PQntuples(result);
    RecordSet set(columns);
    set.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            set.appendValue(valueOf(result, row, column));
    }
    return set;
}

} // namespace

QString refusedValues(std::span<const FieldValue> values)
{
    for (const FieldValue& value : values) {
        if (value.holds<QString>() && value.get<QString>().contains(QChar(0)))
            return QStringLiteral("A text holds the character NUL (U+0000), which the database cannot store");
    }
    return QString();
}

// The statements of one round trip, sent as they are added; run() sends the sync point and hands
// each statement's result, in order, to a handler.
class PgPipeline::Pass
{
public:
    struct Item
    {
        enum Kind { Command, Prepare, Statement } kind;
        qsizetype index = -1; // of the batch, for a statement
        QByteArray text;      // a command's text, a prepared statement's name
    };

    Pass(PgPipeline& pipeline) : m_pipeline(pipeline), m_connection(pipeline.m_connection)
    {
        // A query of the Qt driver may still hold the connection; nothing of it is wanted.
        if (PQtransactionStatus(m_connection) == PQTRANS_ACTIVE) {
            while (PGresult* pending = PQgetResult(m_connection))
                PQclear(pending);
        }
        if (!PQenterPipelineMode(m_connection))
            pg::throwError(m_connection, nullptr);
    }
    ~Pass()
    {
        // Whatever was not read is dropped, so that the connection is idle again for the driver.
        if (!m_synced)
            PQpipelineSync(m_connection);
        while (PQstatus(m_connection) == CONNECTION_OK && !PQexitPipelineMode(m_connection)) {
            PGresult* result = PQgetResult(m_connection);
            if (!result)
                continue;
            PQclear(result);
        }
    }

    void command(const char* sql)
    {
        checkSent(PQsendQueryParams(m_connection, sql, 0, nullptr, nullptr, nullptr, nullptr, 0));
        m_items.append({Item::Command, -1, QByteArray(sql)});
    }

    // Sends a statement of the batch.
    void statement(const StatementBatch& batch, qsizetype index)
    {
        const BatchStatement& statement = batch.statements[index];
        const QByteArray& name = nameOf(*statement.statement);

        // Every value's text in one scratch buffer, sized up front so that pointers into it hold;
        // the server reads texts up to their terminating zero.
        const auto params = batch.paramsOf(statement);
        qsizetype space = qsizetype(params.size());
        for (const FieldValue& value : params) {
            if (value.holds<QString>())
                space += m_encoder.requiredSpace(value.get<QString>().size());
            else if (value.holds<QByteArray>())
                space += value.get<QByteArray>().size();
            else
                space += std::max<qsizetype>(DateTime::isoTextCapacity, 32); // numbers, date-times
        }
        m_scratch.resize(space);
        char* out = m_scratch.data();
        const qsizetype count = qsizetype(params.size());
        QVarLengthArray<const char*, 16> values(count);
        QVarLengthArray<int, 16> lengths(count);
        QVarLengthArray<int, 16> formats(count);
        for (qsizetype i = 0; i < count; ++i) {
            const FieldValue& value = params[i];
            char* const start = out;
            formats[i] = 0;
            if (value.isUnassigned())
                throw EDatabaseError(QStringLiteral("A parameter has no value"));
            if (value.isNull()) {
                values[i] = nullptr;
                lengths[i] = 0;
                continue;
            }
            if (value.holds<QString>()) {
                out = m_encoder.appendToBuffer(out, value.get<QString>());
            } else if (value.holds<qint64>()) {
                out = std::to_chars(out, out + 32, value.get<qint64>()).ptr;
            } else if (value.holds<double>()) {
                out = std::to_chars(out, out + 32, value.get<double>()).ptr; // shortest exact form
            } else if (value.holds<bool>()) {
                *out++ = value.get<bool>() ? 't' : 'f';
            } else if (value.holds<DateTime>()) {
                out += value.get<DateTime>().writeIsoText(out); // the text it was read as
            } else {
                const QByteArray& bytes = value.get<QByteArray>();
                out = std::copy(bytes.cbegin(), bytes.cend(), out);
                formats[i] = 1; // bytes as they are
            }
            values[i] = start;
            lengths[i] = int(out - start);
            *out++ = '\0';
        }
        checkSent(PQsendQueryPrepared(m_connection, name.constData(), int(count), values.constData(),
                                      lengths.constData(), formats.constData(), 0));
        m_items.append({Item::Statement, index, {}});
    }

    // Sends the sync point and hands each statement's result to handle(item, result) in order;
    // throws, after reading the rest, when a command or a preparation fails.
    template <typename Handle> void run(Handle handle)
    {
        if (!PQpipelineSync(m_connection))
            pg::throwError(m_connection, nullptr);
        m_synced = true;
        ++m_pipeline.m_roundTrips;
        for (const Item& item : std::as_const(m_items)) {
            PGresult* result = PQgetResult(m_connection);
            if (!result)
                pg::throwError(m_connection, nullptr);
            const auto clear = qScopeGuard([&] { PQclear(result); });
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_FATAL_ERROR && isDatabaseError(m_connection, result))
                pg::throwError(m_connection, result);
            if (item.kind == Item::Statement) {
                handle(item, result);
            } else if (status == PGRES_COMMAND_OK) {
                if (item.kind == Item::Prepare)
                    m_pipeline.m_prepared.names.insert(m_preparing.key(item.text), item.text);
            } else if (status != PGRES_PIPELINE_ABORTED) {
                pg::throwError(m_connection, result);
            }
            // Each result ends with a null one.
            while (PGresult* extra = PQgetResult(m_connection))
                PQclear(extra);
        }
        PGresult* sync = PQgetResult(m_connection);
        const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
        if (!synced)
            pg::throwError(m_connection, nullptr);
        if (!PQexitPipelineMode(m_connection))
            pg::throwError(m_connection, nullptr);
    }

private:
    // The name the statement's text is prepared under on the server; prepares it in this pass when
    // it is new.
    const QByteArray& nameOf(const SqlStatement& statement)
    {
        if (&statement == m_lastStatement)
            return m_lastName;
        const QString& sql = statement.sql();
        QByteArray name = m_pipeline.m_prepared.names.value(sql);
        if (name.isEmpty())
            name = m_preparing.value(sql);
        if (name.isEmpty()) {
            name = m_pipeline.m_prepared.newName();
            checkSent(PQsendPrepare(m_connection, name.constData(), pg::numberedPlaceholders(sql).constData(),
                                    0, nullptr));
            m_items.append({Item::Prepare, -1, name});
            m_preparing.insert(sql, name);
        }
        m_lastStatement = &statement;
        m_lastName = name;
        return m_lastName;
    }

    void checkSent(int sent)
    {
        if (!sent)
            pg::throwError(m_connection, nullptr);
    }

    PgPipeline& m_pipeline;
    PGconn* m_connection;
    QList<Item> m_items;
    QHash<QString, QByteArray> m_preparing; // texts prepared in this pass
    bool m_synced = false;
    const SqlStatement* m_lastStatement = nullptr;
    QByteArray m_lastName;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QVarLengthArray<char, 512> m_scratch;
};

PgPipeline::PgPipeline(PGconn* connection, PreparedStatements& prepared, quint64& roundTrips)
    : m_connection(connection), m_prepared(prepared), m_roundTrips(roundTrips)
{
    if (!m_connection || PQstatus(m_connection) != CONNECTION_OK)
        pg::throwError(m_connection, nullptr);
}

namespace {

// What a write's result says, for a write that ran.
StatementOutcome outcomeOf(PGconn* connection, const PGresult* result, bool returnsRow)
{
    StatementOutcome outcome;
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        outcome.result = StatementOutcome::Failed;
        outcome.message = pg::errorMessage(connection, result);
        outcome.errorCode = pg::errorCode(result);
        return outcome;
    }
    const long long affected = std::strtoll(PQcmdTuples(const_cast<PGresult*>(result)), nullptr, 10);
    outcome.result = affected == 1   ? StatementOutcome::Done
                     : affected == 0 ? StatementOutcome::NotFound
                                     : StatementOutcome::TooMany;
    if (returnsRow)
        outcome.rows = rowsOf(result);
    return outcome;
}

} // namespace

QList<StatementOutcome> PgPipeline::runChanges(const StatementBatch& batch, int failureLimit,
                                               const Sending& sending)
{
    const qsizetype count = batch.statements.size();
    QList<StatementOutcome> outcomes(count);
    QList<bool> settled(count, false);
    int failures = 0;
    // The savepoint moves past a replay only when the replay is long, so that it moves at most
    // about 32 times: each released savepoint that wrote stays a subtransaction of the apply.
    const qsizetype shortestReplayToKeep = std::max<qsizetype>(128, count / 32);
    constexpr int movesOfTheSavepoint = 32;
    int moves = 0;
    // New writes per pass: all of them, until a write must be undone; then few, since what was
    // sent after it is sent again, and four times as many after each pass that went through.
    constexpr qsizetype windowAfterUndo = 256;
    qsizetype window = count;

    qsizetype next = 0;          // the first write never sent
    QList<qsizetype> done;       // writes done since the savepoint: a rollback to it undoes them
    QList<qsizetype> unfinished; // writes sent that did not get to run, or were undone
    bool savepoint = false;      // set on the server
    bool rollBack = false;       // the next pass starts with a rollback to it
    while (true) {
        // Past the limit no write is tried any more; what was done still stands.
        const bool crossed = failureLimit >= 0 && failures > failureLimit;
        if (crossed) {
            unfinished.clear();
            if (!rollBack)
                break;
        }
        // The writes of this pass: those undone, to redo, then those still to try (sent before but
        // not run, then new ones), no more than the window and than may still fail before the
        // limit.
        QList<qsizetype> replay = rollBack ? done : QList<qsizetype>();
        const qsizetype take = crossed            ? 0
                               : failureLimit < 0 ? window
                                                  : std::min<qsizetype>(window, failureLimit - failures + 1);
        QList<qsizetype> tried = unfinished.first(std::min(take, unfinished.size()));
        const QList<qsizetype> later = unfinished.sliced(tried.size());
        unfinished.clear();
        while (tried.size() < take && next < count)
            tried.append(next++);
        if (replay.isEmpty() && tried.isEmpty() && !rollBack)
            break;

        Pass pass(*this);
        if (!savepoint)
            pass.command("SAVEPOINT reconcile_apply");
        if (rollBack) {
            pass.command("ROLLBACK TO SAVEPOINT reconcile_apply");
            done.clear();
        }
        const auto send = [&](qsizetype index) {
            if (sending)
                sending(index);
            // Values the server cannot take fail here, without being sent.
            if (const QString refused = refusedValues(batch.paramsOf(batch.statements[index]));
                !refused.isEmpty()) {
                outcomes[index] = {StatementOutcome::Failed, refused, 0, {}};
                settled[index] = true;
                ++failures;
                return;
            }
            pass.statement(batch, index);
        };
        for (qsizetype index : std::as_const(replay))
            send(index);
        // Past a long replay of writes that no other row can make fail again, the savepoint
        // moves on.
        const bool move = replay.size() >= shortestReplayToKeep && moves < movesOfTheSavepoint &&
                          std::all_of(replay.cbegin(), replay.cend(),
                                      [&](qsizetype index) { return batch.statements[index].pinned; });
        if (move) {
            pass.command("RELEASE SAVEPOINT reconcile_apply");
            pass.command("SAVEPOINT reconcile_apply");
        }
        for (qsizetype index : std::as_const(tried))
            send(index);

        bool bad = false;         // the pass met a write that must be undone
        bool badInReplay = false; // before the savepoint could move
        QList<qsizetype> doneReplays;
        qsizetype position = 0;
        pass.run([&](const Pass::Item& item, const PGresult* result) {
            const qsizetype index = item.index;
            const bool replaying = position++ < replay.size();
            if (bad || PQresultStatus(result) == PGRES_PIPELINE_ABORTED) {
                unfinished.append(index);
                return;
            }
            StatementOutcome outcome = outcomeOf(m_connection, result, batch.statements[index].returnsRow);
            if (outcome.result == StatementOutcome::Done) {
                (replaying ? doneReplays : done).append(index);
            } else {
                settled[index] = true;
                ++failures;
                if (outcome.result != StatementOutcome::NotFound) {
                    bad = true;
                    badInReplay = replaying;
                }
            }
            outcomes[index] = std::move(outcome);
        });
        savepoint = true;
        if (move && !badInReplay)
            ++moves; // the replays stand for good
        else
            done = doneReplays + done;
        unfinished += later;
        rollBack = bad;
        window = bad ? windowAfterUndo : std::min(window * 4, count);
    }

    // Every write tried, up to the one that crossed the limit.
    qsizetype triedCount = next;
    if (failureLimit >= 0 && failures > failureLimit) {
        int seen = 0;
        for (triedCount = 0; triedCount < next; ++triedCount) {
            if (settled[triedCount] && ++seen > failureLimit) {
                ++triedCount;
                break;
            }
        }
    }
    outcomes.resize(triedCount);
    return outcomes;
}

QList<StatementOutcome> PgPipeline::runQueries(const StatementBatch& batch, const Sending& sending)
{
    const qsizetype count = batch.statements.size();
    QList<StatementOutcome> outcomes(count);
    if (count == 0)
        return outcomes;
    // In a transaction a failed query would spoil it: the queries run after a savepoint that a
    // failure rolls back to (reads write nothing, so it costs no subtransaction).
    const PGTransactionStatusType status = PQtransactionStatus(m_connection);
    const bool guarded = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    qsizetype first = 0;
    bool rollBack = false;
    // Also after the last query: a transaction left spoilt would roll back at its commit.
    while (first < count || rollBack) {
        Pass pass(*this);
        if (guarded)
            pass.command(rollBack ? "ROLLBACK TO SAVEPOINT reconcile_reads" : "SAVEPOINT reconcile_reads");
        for (qsizetype index = first; index < count; ++index) {
            if (sending)
                sending(index);
            if (const QString refused = refusedValues(batch.paramsOf(batch.statements[index]));
                !refused.isEmpty()) {
                outcomes[index] = {StatementOutcome::Failed, refused, 0, {}};
                continue;
            }
            pass.statement(batch, index);
        }
        qsizetype failed = count;
        pass.run([&](const Pass::Item& item, const PGresult* result) {
            const ExecStatusType resultStatus = PQresultStatus(result);
            if (item.index > failed || resultStatus == PGRES_PIPELINE_ABORTED)
                return;
            if (resultStatus == PGRES_TUPLES_OK || resultStatus == PGRES_COMMAND_OK) {
                outcomes[item.index].rows = rowsOf(result);
            } else {
                outcomes[item.index] = {StatementOutcome::Failed,
                                        pg::errorMessage(m_connection, result),
                                        pg::errorCode(result),
                                        {}};
                failed = item.index;
            }
        });
        first = failed + 1;
        rollBack = guarded && failed < count;
    }
    return outcomes;
}
