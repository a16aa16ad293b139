/*
 * Runs a batch of prepared statements on behalf of an engine, one by one and in order, reporting
 * one StatementOutcome per statement tried. runChanges classifies each write by the number of rows
 * it touched and wraps writes not pinned to one row in a savepoint, so a write touching several
 * rows or failing is undone. It stops once failures exceed the limit. runQueries keeps each
 * query's rows. Both route a caught EDatabaseError through failure, which either records it as the
 * statement's outcome or rethrows it to end the whole batch.
 */
#include "sqlengine.h"

#include "exceptions.h"

namespace {

SqlStatementImpl& implOf(const BatchStatement& statement)
{
    // A batch statement without a statement object, or whose statement has no engine
    // implementation, cannot run.
    if (!statement.statement || !statement.statement->impl())
        throw EDatabaseError(QStringLiteral("The statement is not prepared"));
    return *statement.statement->impl();
}

QList<FieldValue> paramsOf(const StatementBatch& batch, const BatchStatement& statement)
{
    const auto params = batch.paramsOf(statement);
    // The parameters are copied into a QList because the statement interface takes one.
    return QList<FieldValue>(params.begin(), params.end());
}

} // namespace

QList<StatementOutcome> SqlEngine::runChanges(const StatementBatch& batch, int failureLimit,
                                              const Sending& sending)
{
    QList<StatementOutcome> outcomes;
    outcomes.reserve(batch.statements.size());
    // Captured before any write, so failure can tell whether a write's error ended a transaction
    // that was already open.
    const bool transactionBefore = inTransaction();
    int failures = 0;
    for (qsizetype i = 0; i < batch.statements.size(); ++i) {
        const BatchStatement& write = batch.statements[i];
        SqlStatementImpl& statement = implOf(write);
        if (sending)
            sending(i);
        // Only a write that no key pins to one row may touch several, which must then be undone.
        const bool guarded = !write.pinned;
        // Each savepoint is released before the next write starts, so the one fixed name never
        // nests.
        if (guarded)
            execute(QStringLiteral("SAVEPOINT reconcile_change"));
        StatementOutcome outcome;
        try {
            int affected = 0;
            if (write.returnsRow) {
                outcome.rows = statement.query(paramsOf(batch, write), batch.columnTypes);
                affected = outcome.rows.rowCount();
            } else {
                affected = statement.execute(paramsOf(batch, write));
            }
            // For example, an update matching 3 rows becomes TooMany and one matching none becomes
            // NotFound; a returned row counts as a touched row.
            outcome.result = affected == 1   ? StatementOutcome::Done
                             : affected == 0 ? StatementOutcome::NotFound
                                             : StatementOutcome::TooMany;
        } catch (const EDatabaseError& e) {
            outcome = failure(e, transactionBefore);
        }
        if (guarded) {
            // NotFound changed nothing and Done is kept, so only these two are rolled back.
            if (outcome.result == StatementOutcome::TooMany || outcome.result == StatementOutcome::Failed)
                execute(QStringLiteral("ROLLBACK TO SAVEPOINT reconcile_change"));
            // Release runs on every path, so the savepoint never outlives its write; after a
            // rollback to it, release still removes it.
            execute(QStringLiteral("RELEASE SAVEPOINT reconcile_change"));
        }
        if (outcome.result != StatementOutcome::Done)
            ++failures;
        outcomes.append(std::move(outcome));
        // The failing outcome is appended before the check, so the caller sees it. A limit of 0
        // stops after the first failure, 2 after the third, and -1 never stops.
        if (failureLimit >= 0 && failures > failureLimit)
            break;
    }
    return outcomes;
}

QList<StatementOutcome> SqlEngine::runQueries(const StatementBatch& batch, const Sending& sending)
{
    QList<StatementOutcome> outcomes;
    outcomes.reserve(batch.statements.size());
    const bool transactionBefore = inTransaction();
    for (qsizetype i = 0; i < batch.statements.size(); ++i) {
        const BatchStatement& query = batch.statements[i];
        SqlStatementImpl& statement = implOf(query);
        if (sending)
            sending(i);
        StatementOutcome outcome;
        try {
            // Queries are neither guarded nor counted; each error becomes that query's outcome
            // unless failure throws.
            outcome.rows = statement.query(paramsOf(batch, query), batch.columnTypes);
        } catch (const EDatabaseError& e) {
            outcome = failure(e, transactionBefore);
        }
        outcomes.append(std::move(outcome));
    }
    return outcomes;
}

StatementOutcome SqlEngine::failure(const EDatabaseError& error, bool transactionBefore) const
{
    // The error is rethrown when the engine counts it as an error of the database, or when a
    // transaction open before the batch has ended. Otherwise it becomes a Failed outcome with the
    // message and code and no rows.
    if (isDatabaseError(error) || (transactionBefore && !inTransaction()))
        throw error;
    StatementOutcome outcome;
    outcome.result = StatementOutcome::Failed;
    outcome.message = error.message();
    outcome.errorCode = error.errorCode();
    return outcome;
}
