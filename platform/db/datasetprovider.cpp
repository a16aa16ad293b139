#include "datasetprovider.h"

#include "exceptions.h"

#include <unordered_map>

namespace {

// The current values of a failed change: a field reports the value the database holds only when
// it differs from the old value and, where the change writes one, from the new value. A row that
// is gone holds null everywhere.
QList<FieldValue> currentValues(const QList<FieldDef>& fields, const DeltaEntry& entry,
                                const RecordSet& found)
{
    QList<FieldValue> current(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        if (!UpdateSqlBuilder::isComparable(fields[i].dataType))
            continue;
        const FieldValue now = found.rowCount() > 0 ? found.value(0, i) : FieldValue::null();
        const FieldValue old = i < entry.oldValues.size() ? entry.oldValues[i] : FieldValue();
        const FieldValue wanted = i < entry.newValues.size() ? entry.newValues[i] : FieldValue();
        if (now != old && (wanted.isUnassigned() || now != wanted))
            current[i] = now;
    }
    return current;
}

// A failed change in the result packet, before its row is re-read.
UpdateErrorEntry failureOf(int entryIndex, const StatementOutcome& outcome, qsizetype fieldCount)
{
    UpdateErrorEntry error;
    error.entryIndex = entryIndex;
    error.errorCode = outcome.errorCode;
    switch (outcome.result) {
    case StatementOutcome::NotFound:
        error.message = QStringLiteral("Record not found or changed by another user");
        break;
    case StatementOutcome::TooMany:
        error.message = StatementOutcome::tooManyMessage();
        break;
    default:
        error.message = outcome.message;
        break;
    }
    error.currentValues = QList<FieldValue>(fieldCount);
    return error;
}

// What the re-read of a failed change's row found.
void addReread(UpdateErrorEntry& error, const Delta& delta, const RecordSet& found)
{
    error.currentValues = currentValues(delta.fields, delta.entries[error.entryIndex], found);
    if (found.rowCount() > 0) {
        error.reread = UpdateErrorEntry::Reread::Found;
        error.databaseValues = found.row(0);
    } else {
        error.reread = UpdateErrorEntry::Reread::Gone;
    }
}

} // namespace

TDataSetProvider::TDataSetProvider(QObject* owner) : QObject(owner) {}

TADOTable& TDataSetProvider::table() const
{
    if (!m_dataSet)
        throw EDatabaseError(
            componentMessage(objectName(), QStringLiteral("Missing data provider or data packet")));
    return *m_dataSet;
}

DataPacket TDataSetProvider::AS_GetRecords()
{
    TADOTable& t = table();
    t.checkActive();
    DataPacket packet;
    packet.fields = t.fieldDefs();
    packet.rows = t.rows(); // shared, not copied
    t.first();
    return packet;
}

void TDataSetProvider::reset()
{
    if (m_dataSet && m_dataSet->active())
        m_dataSet->first();
}

ApplyResult TDataSetProvider::AS_ApplyUpdates(const Delta& delta, int maxErrors)
{
    ApplyResult result;
    if (delta.entries.isEmpty())
        return result;

    TADOTable& t = table();
    TADOConnection* connection = t.connection();
    if (!connection)
        throw EDatabaseError(
            componentMessage(t.objectName(), QStringLiteral("Missing Connection or ConnectionString")));
    connection->open();

    QList<TFieldType> types;
    for (const FieldDef& def : delta.fields)
        types.append(def.dataType);
    const UpdateSqlBuilder builder(t.tableName(), delta.fields, t.keyFields(), m_updateMode);

    const bool ownTransaction = !connection->inTransaction();
    if (ownTransaction)
        connection->beginTrans(); // throws, with nothing written, when the lock cannot be had

    // Statements prepared once per text for the whole apply. Changes of one shape share a text,
    // built once.
    std::unordered_map<QString, SqlStatement> statements;
    const auto prepared = [&](const QString& sql) -> const SqlStatement* {
        auto it = statements.find(sql);
        if (it == statements.end())
            it = statements.emplace(sql, connection->prepare(sql)).first;
        return &it->second;
    };
    std::unordered_map<quint64, const SqlStatement*> byShape; // null: the change writes nothing
    const auto statementFor = [&](const DeltaEntry& entry) -> const SqlStatement* {
        const quint64 shape = builder.shapeOf(entry);
        if (shape != 0) {
            const auto known = byShape.find(shape);
            if (known != byShape.end())
                return known->second;
        }
        const SqlCommand command = builder.statementFor(entry);
        const SqlStatement* statement = command.isEmpty() ? nullptr : prepared(command.sql);
        if (shape != 0)
            byShape.emplace(shape, statement);
        return statement;
    };

    try {
        // Every change that writes something, in delta order.
        StatementBatch writes;
        writes.columnTypes = types;
        writes.statements.reserve(delta.entries.size());
        writes.params.reserve(delta.entries.size() * delta.fields.size() * 2);
        QList<int> entryOfWrite;
        entryOfWrite.reserve(delta.entries.size());
        for (int index = 0; index < delta.entries.size(); ++index) {
            const DeltaEntry& entry = delta.entries[index];
            const SqlStatement* statement = statementFor(entry);
            if (!statement)
                continue;
            writes.add(
                statement, [&](QList<FieldValue>& params) { builder.appendParams(entry, params); },
                builder.pins(entry), entry.kind == TUpdateKind::Inserted);
            entryOfWrite.append(index);
        }
        const QList<StatementOutcome> outcomes = connection->runChanges(writes, maxErrors);

        // The failed changes, and the re-reads of their rows by the key.
        StatementBatch reReads;
        reReads.columnTypes = types;
        QList<qsizetype> errorOfReRead;
        for (qsizetype k = 0; k < outcomes.size(); ++k) {
            const StatementOutcome& outcome = outcomes[k];
            const int index = entryOfWrite[k];
            if (outcome.result == StatementOutcome::Done) {
                if (writes.statements[k].returnsRow && outcome.rows.rowCount() == 1)
                    result.storedRows.append({index, outcome.rows.row(0)});
                continue;
            }
            const SqlCommand reRead = builder.reReadFor(delta.entries[index]);
            if (!reRead.isEmpty()) {
                reReads.add(prepared(reRead.sql),
                            [&](QList<FieldValue>& params) { params += reRead.params; });
                errorOfReRead.append(result.errors.size());
            }
            result.errors.append(failureOf(index, outcome, delta.fields.size()));
            ++result.errorCount;
        }
        const QList<StatementOutcome> found = connection->runQueries(reReads);
        for (qsizetype k = 0; k < found.size(); ++k) {
            // The change failed already; a row that cannot be read reports nothing.
            if (found[k].result == StatementOutcome::Done)
                addReread(result.errors[errorOfReRead[k]], delta, found[k].rows);
        }

        if (ownTransaction) {
            if (maxErrors >= 0 && result.errorCount > maxErrors) {
                connection->rollbackTrans();
                result.storedRows.clear();
            } else {
                connection->commitTrans();
            }
        }
    } catch (...) {
        if (ownTransaction && connection->inTransaction()) {
            try {
                connection->rollbackTrans();
            } catch (const EDatabaseError&) {
                // The first error is the one worth reporting.
            }
        }
        throw;
    }
    return result;
}
