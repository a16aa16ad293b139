/*
 * FakeTable keeps rows as id, nome and data value lists and applies deltas in memory, rolling back
 * when too many entries fail. FakeAppServer exposes a shared FakeTable through IAppServer,
 * counting calls and throwing on request, so several FakePanes over one table see each other's
 * changes. FakePane builds the cache and its persistent fields over such a server, and threeRows
 * seeds the table. Tests may change the table directly with add, set and remove between cache
 * operations.
 */
#pragma once

// A small in-memory stand-in for a provider and its table `nomi` (id, nome, data), with the same
// rules as the real one: changes find their row by every old value, failed changes report the
// current values that differ and the row as re-read, and the table refuses one name. It reports
// nothing the real provider would not: both pass the cases of providercases.h. Lets the editing
// side of the cache be tested without a database.

#include "appserver.h"
#include "exceptions.h"
#include "rowtext.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

struct FakeTable
{
    // Indexes into each row, in the order of defs.
    enum Column { Id, Nome, Data };

    // The last flag is the readOnly that apply checks; only id has it set.
    QList<FieldDef> defs{{QStringLiteral("id"), ftAutoInc, 0, true},
                         {QStringLiteral("nome"), ftWideString, 50, false},
                         {QStringLiteral("data"), ftDateTime, 0, false}};
    QList<QList<FieldValue>> rows;
    // Only ever grows, so ids start at 1 and are not reused after a removal; apply restores it on
    // rollback.
    qint64 lastId = 0;
    QString refusedName = QStringLiteral("vietato"); // refused as TestDatabase::refuseName does
    // Both are updated by FakeAppServer before any failApply throw, so attempted applies are
    // recorded too.
    int applyCalls = 0;
    QList<Delta> deltas;

    void add(const FieldValue& nome, const FieldValue& data)
    {
        // Seeding three rows on a fresh table gives ids 1, 2 and 3.
        rows.append({FieldValue(++lastId), nome, data});
    }
    int find(qint64 id) const
    {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i][Id] == FieldValue(id))
                return i;
        }
        return -1;
    }
    // Change the table directly, bypassing apply and its counters.
    void set(qint64 id, int column, const FieldValue& v) { rows[find(id)][column] = v; }
    void remove(qint64 id) { rows.removeAt(find(id)); }
    QString describe() const
    {
        QStringList texts;
        for (const auto& row : rows)
            texts << show(row);
        return texts.join(u';');
    }

    DataPacket packet() const
    {
        DataPacket p;
        p.fields = defs;
        p.rows = RecordSet(int(defs.size()));
        for (const auto& row : rows)
            p.rows.appendRow(row);
        return p;
    }

    // Whole rows are compared, so any column changed since the read gives no match, and identical
    // rows give several.
    QList<int> matches(const QList<FieldValue>& old) const
    {
        QList<int> found;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i] == old)
                found << i;
        }
        return found;
    }

    // In one transaction: past maxErrors failures (-1: no limit) it stops and nothing is written.
    ApplyResult apply(const Delta& delta, int maxErrors)
    {
        ApplyResult result;
        // Snapshot used for the rollback below.
        const QList<QList<FieldValue>> before = rows;
        const qint64 lastIdBefore = lastId;
        for (int i = 0; i < delta.entries.size(); ++i) {
            const DeltaEntry& e = delta.entries[i];
            QString error;
            // value() yields a default FieldValue past the end, so entries with short newValues
            // still compare; the refused name is checked before the kind, failing inserts and
            // modifications alike.
            const FieldValue& nome = e.newValues.value(Nome);
            if (e.kind != TUpdateKind::Deleted && nome == FieldValue(refusedName)) {
                error = QStringLiteral("nome vietato");
            } else if (e.kind == TUpdateKind::Inserted) {
                // With lastId 3 the new row gets id 4; unassigned new values leave null, and
                // storedRows returns the row with its generated id.
                QList<FieldValue> row{FieldValue(++lastId), FieldValue::null(), FieldValue::null()};
                for (int c = 1; c < defs.size(); ++c) {
                    if (!e.newValues[c].isUnassigned())
                        row[c] = e.newValues[c];
                }
                rows.append(row);
                result.storedRows.append({i, row});
            } else {
                const QList<int> found = matches(e.oldValues);
                // A row changed elsewhere gives no match; two identical rows give the "more than
                // 1" message.
                if (found.size() != 1) {
                    error = found.isEmpty() ? QStringLiteral("Record not found or changed by another user")
                                            : QStringLiteral("Update affected more than 1 record.");
                } else if (e.kind == TUpdateKind::Deleted) {
                    rows.removeAt(found[0]);
                } else {
                    for (int c = 0; c < defs.size(); ++c) {
                        // Unassigned and read-only columns are skipped, so id is never rewritten.
                        if (!e.newValues[c].isUnassigned() && !defs[c].readOnly)
                            rows[found[0]][c] = e.newValues[c];
                    }
                }
            }
            if (!error.isEmpty()) {
                result.errors.append(failure(i, e, error));
                ++result.errorCount;
                // With maxErrors 1 the second failure rolls everything back; the errors so far are
                // still returned and later entries are not tried.
                if (maxErrors >= 0 && result.errorCount > maxErrors) {
                    rows = before;
                    lastId = lastIdBefore;
                    result.storedRows.clear();
                    break;
                }
            }
        }
        return result;
    }

    UpdateErrorEntry failure(int index, const DeltaEntry& e, const QString& message) const
    {
        UpdateErrorEntry entry;
        entry.entryIndex = index;
        entry.message = message;
        // One default value per column; an insert returns it untouched, with no reread and no
        // database values.
        entry.currentValues = QList<FieldValue>(defs.size());
        if (e.kind == TUpdateKind::Inserted)
            return entry;
        const int at = find(e.oldValues[Id].get<qint64>());
        for (int c = 0; c < defs.size(); ++c) {
            const FieldValue now = at >= 0 ? rows[at][c] : FieldValue::null();
            const FieldValue& oldValue = e.oldValues[c];
            const FieldValue& newValue = e.newValues[c];
            // A column is reported when it differs from the old value unless the new value already
            // equals it: old "due", now "DUE", new "x" reports "DUE"; new "DUE" reports nothing. A
            // vanished row reads as null in every column.
            if (now != oldValue && (newValue.isUnassigned() || now != newValue))
                entry.currentValues[c] = now;
        }
        entry.reread = at >= 0 ? UpdateErrorEntry::Reread::Found : UpdateErrorEntry::Reread::Gone;
        if (at >= 0)
            entry.databaseValues = rows[at];
        return entry;
    }
};

// The provider side of the fake: a named child of the cache's owner.
class FakeAppServer : public QObject, public IAppServer
{
public:
    FakeAppServer(QObject* owner, const QString& name, std::shared_ptr<FakeTable> table)
        : QObject(owner), table(std::move(table))
    {
        setObjectName(name);
    }

    // Counted before the failGet throw.
    DataPacket AS_GetRecords() override
    {
        ++gets;
        if (failGet)
            throw EDatabaseError(QStringLiteral("ADOTable1: Cannot open the table"));
        return table->packet();
    }
    ApplyResult AS_ApplyUpdates(const Delta& delta, int maxErrors) override
    {
        ++table->applyCalls;
        table->deltas.append(delta);
        if (failApply)
            throw EDatabaseError(QStringLiteral("ADOConnection1: database is locked"));
        return table->apply(delta, maxErrors);
    }
    // Only counted; the table is not touched.
    void reset() override { ++resets; }

    std::shared_ptr<FakeTable> table;
    int gets = 0;
    int resets = 0;
    bool failGet = false;
    bool failApply = false;
};

#include "clientdataset.h"

// One user's chain over a fake table: owner, provider "DataSetProviderN", cache "ClientDataSetN"
// with the persistent fields id (read-only), nome and data.
struct FakePane
{
    explicit FakePane(std::shared_ptr<FakeTable> table, int n = 1)
    {
        provider = new FakeAppServer(&owner, QStringLiteral("DataSetProvider%1").arg(n), std::move(table));
        cache = new TClientDataSet(&owner);
        cache->setObjectName(QStringLiteral("ClientDataSet%1").arg(n));
        // The provider's objectName is what the cache is given, so the two names always agree; the
        // cache is left closed.
        cache->setProviderName(provider->objectName());
        id = new TAutoIncField(&owner, QStringLiteral("id"));
        id->setReadOnly(true);
        nome = new TWideStringField(&owner, QStringLiteral("nome"), 50);
        nome->setDisplayWidth(20);
        data = new TDateTimeField(&owner, QStringLiteral("data"));
        data->setDisplayWidth(20);
        for (TField* f : {id, nome, data}) {
            f->setObjectName(cache->objectName() + f->fieldName());
            f->setDataSet(cache);
        }
    }

    // Every record as the cache shows it: "id,nome,dN;…".
    QString rows() const { return shownRows(*cache); }
    void goTo(qint64 rowId)
    {
        for (int r = 0; r < cache->recordCount(); ++r) {
            if (cache->recordValue(r, 0) == FieldValue(rowId)) {
                cache->moveTo(r);
                return;
            }
        }
        // Throwing instead of returning false makes a missing record end any caller, editNome
        // included.
        throw Exception(QStringLiteral("no record %1").arg(rowId));
    }
    void editNome(qint64 rowId, const FieldValue& value)
    {
        goTo(rowId);
        cache->edit();
        nome->setValue(value);
        cache->post();
    }

    QObject owner;
    FakeAppServer* provider;
    TClientDataSet* cache;
    TField* id;
    TField* nome;
    TField* data;
};

// The three rows every test starts from.
inline std::shared_ptr<FakeTable> threeRows()
{
    // Gives ids 1, 2 and 3, with row 3 holding a null data.
    auto table = std::make_shared<FakeTable>();
    table->add(FieldValue(QStringLiteral("uno")), day(1));
    table->add(FieldValue(QStringLiteral("due")), day(2));
    table->add(FieldValue(QStringLiteral("tre")), FieldValue::null());
    return table;
}
