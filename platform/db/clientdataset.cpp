/*
 * Caches every row it gets from a provider, which it finds by name among its owner's children. It
 * lets the caller browse, edit, insert and delete locally, then sends the pending changes as one
 * delta. Rows are known by ids: packet rows by their packet index, inserted rows by later numbers.
 * visible gives the order the records show, while allRows also keeps rows with a pending delete so
 * they can be put back in place. A value is read from the first layer that has one: the open edit,
 * the row's pending change, overrides, then the packet. applyUpdates builds the delta in
 * change-log order, folds the accepted changes into overrides and passes each failed one to the
 * reconcile hook.
 */
#include "clientdataset.h"

#include "fieldfactory.h"
#include "reconcileview.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

namespace {

EDatabaseError fieldReadOnlyError(const TField& field)
{
    return EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field.displayName()));
}

} // namespace

struct TClientDataSet::Private
{
    // One pending change; values per packet column, unassigned where the change does not write.
    struct Change
    {
        // For a delete, newValues holds only unassigned values, one per column.
        int rowId = -1;
        TUpdateKind kind = TUpdateKind::Modified;
        QList<FieldValue> newValues;
    };

    explicit Private(TClientDataSet* q) : q(q) {}

    TClientDataSet* q;
    QString providerName;
    QPointer<QObject> providerObject;
    IAppServer* provider = nullptr;

    QList<FieldDef> defs;
    RecordSet base; // the packet's rows, shared and never written
    int baseCount = 0;
    int nextRowId = 0; // row ids below baseCount are packet rows; inserted rows get the next ones
    // Indexed by the position of the field in fields(), not by the field's name.
    QList<int> colOf;  // field index -> packet column (-1 for fields that are not data)
    QList<TField*> defaultFields;

    QList<int> visible; // row ids in record order
    QList<int> allRows; // the visible rows and those with a pending delete, in order
    // Values first read where they are not the packet's: accepted changes, merged or refreshed rows.
    QHash<int, QList<FieldValue>> overrides;

    // Ordered by sequence number, so delta entries come out in the order rows were first changed.
    // A later edit of the same row updates its existing change and does not move it.
    std::map<quint64, Change> changes; // keyed by the order in which changes were first made
    // Holds at most one change per row id.
    QHash<int, quint64> changeOfRow;
    quint64 nextSeq = 0;

    int cur = -1;
    bool bof = true;
    bool eof = true;
    QList<FieldValue> editNew; // per column: written since edit() or insert()
    bool posting = false;      // the controls' last texts are written: the post announces them

    int columns() const { return int(defs.size()); }
    bool editing() const { return q->state() == dsEdit || q->state() == dsInsert; }
    int currentRowId() const { return cur >= 0 && cur < visible.size() ? visible.at(cur) : -1; }

    const Change* changeFor(int rowId) const
    {
        const auto seq = changeOfRow.constFind(rowId);
        // Both overloads rely on changeOfRow and changes staying in step; addChange, dropChange,
        // accept and clearRows update both, so a sequence number found here has its entry.
        return seq == changeOfRow.cend() ? nullptr : &changes.at(*seq);
    }
    Change* changeFor(int rowId)
    {
        const auto seq = changeOfRow.constFind(rowId);
        return seq == changeOfRow.cend() ? nullptr : &changes.at(*seq);
    }
    bool pendingDelete(int rowId) const
    {
        const Change* change = changeFor(rowId);
        return change && change->kind == TUpdateKind::Deleted;
    }

    // The value first read; unassigned for a row that was inserted here and never applied.
    FieldValue origValue(int rowId, int col) const
    {
        // An override wins over the packet. value() gives unassigned for a column past the end of
        // a short override row.
        const auto row = overrides.constFind(rowId);
        if (row != overrides.cend())
            return row->value(col);
        // A row id at or past baseCount is an inserted row with no override, so it has no value
        // first read.
        if (rowId < baseCount && col < base.columnCount())
            return base.value(rowId, col);
        return {};
    }
    QList<FieldValue> origRow(int rowId) const
    {
        QList<FieldValue> values(columns());
        for (int col = 0; col < columns(); ++col)
            values[col] = origValue(rowId, col);
        return values;
    }
    // The value as the record shows it outside an edit.
    FieldValue shownValue(int rowId, int col) const
    {
        // A column the pending change wrote wins; an unwritten column falls through to the value
        // first read.
        if (const Change* change = changeFor(rowId)) {
            const FieldValue& v = change->newValues.at(col);
            if (!v.isUnassigned())
                return v;
        }
        FieldValue v = origValue(rowId, col);
        // An inserted row's unwritten column shows null, not unassigned.
        return v.isUnassigned() ? FieldValue::null() : v;
    }
    QList<FieldValue> shownRow(int rowId) const
    {
        QList<FieldValue> values(columns());
        for (int col = 0; col < columns(); ++col)
            values[col] = shownValue(rowId, col);
        return values;
    }

    int column(const TField& field) const
    {
        // Fields of another dataset, or of none, have no column.
        if (field.dataSet() != q)
            return -1;
        const int index = int(q->fields().indexOf(const_cast<TField*>(&field)));
        // A field added after opening lies past the end of colOf and gets -1.
        return index >= 0 && index < colOf.size() ? colOf.at(index) : -1;
    }

    IAppServer* findProvider()
    {
        // QPointer clears itself when the provider object is destroyed, so a destroyed provider is
        // looked up again instead of being reused.
        if (providerObject && provider)
            return provider;
        provider = nullptr;
        // Only direct children of this cache's parent are searched, by exact objectName. The first
        // one that implements IAppServer wins; a child with that name that does not implement it
        // is skipped.
        if (QObject* owner = q->parent(); owner && !providerName.isEmpty()) {
            for (QObject* child : owner->children()) {
                if (child->objectName() != providerName)
                    continue;
                if (auto* server = dynamic_cast<IAppServer*>(child)) {
                    providerObject = child;
                    provider = server;
                    return server;
                }
            }
        }
        // Reached with no owner, no provider name or no matching child.
        throw EDatabaseError(
            componentMessage(q->objectName(), QStringLiteral("Missing data provider or data packet")));
    }

    // Field index -> packet column, by field name; every data field must find its column.
    QList<int> bindFields(const QList<FieldDef>& packetFields) const
    {
        QList<int> map;
        for (const TField* field : q->fields()) {
            int found = -1;
            if (field->fieldKind() == fkData) {
                for (int col = 0; col < packetFields.size(); ++col) {
                    // Case-insensitive, and the first match wins: a field named "ID" binds to a
                    // column named "id".
                    if (packetFields.at(col).name.compare(field->fieldName(), Qt::CaseInsensitive) == 0) {
                        found = col;
                        break;
                    }
                }
                if (found < 0)
                    throw EDatabaseError(componentMessage(
                        q->objectName(), QStringLiteral("Field '%1' not found").arg(field->fieldName())));
            }
            // Fields that are not data fields get -1 and need no column.
            map.append(found);
        }
        return map;
    }

    void createDefaultFields(const QList<FieldDef>& packetFields)
    {
        for (const FieldDef& def : packetFields) {
            TField* field = createField(q, def.dataType, def.name, def.size);
            // The field's object name is the cache's name followed by the column name, for example
            // "ClientDataSet1" followed by "id".
            field->setObjectName(q->objectName() + def.name);
            field->setReadOnly(def.readOnly);
            field->setDataSet(q);
            defaultFields.append(field);
        }
    }

    void destroyDefaultFields()
    {
        for (TField* field : std::as_const(defaultFields)) {
            // Each field is unbound from the cache before it is deleted.
            field->setDataSet(nullptr);
            delete field;
        }
        defaultFields.clear();
    }

    void clearRows()
    {
        base = RecordSet();
        baseCount = nextRowId = 0;
        visible.clear();
        allRows.clear();
        overrides.clear();
        changes.clear();
        changeOfRow.clear();
        editNew.clear();
        cur = -1;
        bof = eof = true;
    }

    void install(DataPacket&& packet, QList<int>&& fieldColumns)
    {
        // Clearing also empties the change log and overrides, so a new packet starts with nothing
        // pending.
        clearRows();
        defs = std::move(packet.fields);
        base = std::move(packet.rows);
        baseCount = base.rowCount();
        // Inserted rows take ids from baseCount upward, so they never collide with packet rows.
        nextRowId = baseCount;
        colOf = std::move(fieldColumns);
        visible.resize(baseCount);
        // Three packet rows give visible = [0, 1, 2].
        std::iota(visible.begin(), visible.end(), 0);
        allRows = visible;
        // bof starts true even with rows; eof is true only when there are none.
        cur = visible.isEmpty() ? -1 : 0;
        bof = true;
        eof = visible.isEmpty();
    }

    quint64 addChange(int rowId, TUpdateKind kind, QList<FieldValue> newValues)
    {
        // Sequence numbers only grow; clearRows does not reset nextSeq.
        const quint64 seq = nextSeq++;
        changes.emplace(seq, Change{rowId, kind, std::move(newValues)});
        // Replaces any earlier mapping for the row. Callers that may already have a change for the
        // row check changeFor first, so each row keeps one change.
        changeOfRow.insert(rowId, seq);
        return seq;
    }
    void dropChange(int rowId)
    {
        const auto seq = changeOfRow.constFind(rowId);
        if (seq == changeOfRow.cend())
            return;
        changes.erase(*seq);
        changeOfRow.erase(seq);
    }

    // Asks the bound controls for the texts still open in their editors. The post announces what
    // they write; this does only when a control refuses its text after others wrote theirs.
    void takeControlTexts()
    {
        // While posting is set, setFieldValue does not emit recordChanged for each write, so the
        // post announces the record once.
        posting = true;
        try {
            q->updateRecord();
        } catch (...) {
            posting = false;
            emit q->recordChanged(cur);
            throw;
        }
        posting = false;
    }
    // Before a move: posts a record that was written to, cancels one that was not.
    void checkBrowseMode()
    {
        if (!editing())
            return;
        takeControlTexts();
        // An insert with no column written is cancelled here, which removes the new row instead of
        // logging an empty insert.
        if (q->modified())
            q->post();
        else
            q->cancel();
    }

    void setMarks(int newCur, bool newBof, bool newEof)
    {
        // currentChanged is emitted only when one of the three marks really changed.
        const bool moved = newCur != cur || newBof != bof || newEof != eof;
        cur = newCur;
        bof = newBof;
        eof = newEof;
        if (moved)
            emit q->currentChanged(cur);
    }

    // Structural changes of the visible records, with the signals a table model needs.
    void insertVisible(int index, int rowId, bool makeCurrent = false)
    {
        emit q->recordAboutToBeInserted(index);
        visible.insert(index, rowId);
        const int old = cur;
        // The current record moves to the new row when asked to, or when there was none. An insert
        // at or before the current index shifts it: with cur 2, an insert at 1 makes cur 3.
        if (makeCurrent || cur < 0)
            cur = index;
        else if (index <= cur)
            ++cur;
        // bof and eof clear only when the new row becomes current or the dataset was empty;
        // otherwise they stay as they were.
        if (makeCurrent || old < 0)
            bof = eof = false;
        emit q->recordInserted(index);
        // makeCurrent emits even when the index did not change, because a different row now stands
        // under it.
        if (cur != old || makeCurrent)
            emit q->currentChanged(cur);
    }
    void removeVisible(int index)
    {
        emit q->recordAboutToBeRemoved(index);
        visible.removeAt(index);
        const int old = cur;
        // A removal before cur shifts it up one. Removing the current row keeps its index, so the
        // next row becomes current, or the new last row at the end: with 3 rows and cur 2,
        // removing index 2 gives cur 1.
        if (visible.isEmpty()) {
            cur = -1;
            bof = eof = true;
        } else if (index < cur) {
            --cur;
        } else if (index == cur) {
            cur = std::min(cur, int(visible.size()) - 1);
        }
        emit q->recordRemoved(index);
        // index == old covers the current row being removed while cur keeps the same number.
        if (cur != old || index == old)
            emit q->currentChanged(cur);
    }
    // Forgets a row altogether.
    void removeRow(int rowId)
    {
        dropChange(rowId);
        overrides.remove(rowId);
        allRows.removeOne(rowId);
        const int index = int(visible.indexOf(rowId));
        if (index >= 0)
            removeVisible(index);
    }
    // Shows a row with a pending delete again, after the nearest earlier row that is shown.
    void restoreRow(int rowId)
    {
        // Walks allRows backward, skipping other pending deletes, and inserts after the first
        // earlier row still shown, or at the front if there is none. With allRows [0,1,2,3],
        // visible [0,3] and row 1 still deleted, restoring row 2 puts it at index 1, giving
        // [0,2,3].
        const int pos = int(allRows.indexOf(rowId));
        int at = 0;
        for (int k = pos - 1; k >= 0; --k) {
            const int earlier = allRows.at(k);
            if (pendingDelete(earlier))
                continue;
            const int index = int(visible.indexOf(earlier));
            if (index >= 0) {
                at = index + 1;
                break;
            }
        }
        insertVisible(at, rowId);
    }
    void rowChanged(int rowId)
    {
        const int index = int(visible.indexOf(rowId));
        if (index >= 0)
            emit q->recordChanged(index);
    }

    Delta buildDelta(QList<quint64>* seqs) const
    {
        Delta delta;
        delta.fields = defs;
        delta.entries.reserve(qsizetype(changes.size()));
        // Iterates in sequence order. seqs records the sequence of each entry index so that the
        // provider's results can be matched back to changes.
        for (const auto& [seq, change] : changes) {
            DeltaEntry entry;
            entry.kind = change.kind;
            // An insert sends all-unassigned old values and a delete all-unassigned new values. A
            // modification's old values are the values first read, including merged or refreshed
            // ones.
            entry.oldValues =
                change.kind == TUpdateKind::Inserted ? QList<FieldValue>(columns()) : origRow(change.rowId);
            entry.newValues =
                change.kind == TUpdateKind::Deleted ? QList<FieldValue>(columns()) : change.newValues;
            delta.entries.append(std::move(entry));
            if (seqs)
                seqs->append(seq);
        }
        return delta;
    }

    // Successful changes: their new values become the values first read, or the row as the
    // database stored it where the provider returned it (an insert's key and defaults).
    void accept(const QList<quint64>& seqs, const ApplyResult& result)
    {
        // Per delta entry: failed, or the row the database stored.
        std::vector<bool> failed(seqs.size());
        // Entry indexes out of range are ignored here and in the stored rows.
        for (const UpdateErrorEntry& error : result.errors) {
            if (error.entryIndex >= 0 && error.entryIndex < seqs.size())
                failed[error.entryIndex] = true;
        }
        std::vector<const QList<FieldValue>*> stored(seqs.size());
        for (const StoredRow& row : result.storedRows) {
            if (row.entryIndex >= 0 && row.entryIndex < seqs.size())
                stored[row.entryIndex] = &row.values;
        }
        // Per row id: whether its change was accepted, and whether that was a delete.
        std::vector<bool> changed(nextRowId);
        // Sized by nextRowId, which covers every row id handed out, inserted rows included.
        std::vector<bool> deleted(nextRowId);
        bool anyChanged = false;
        bool anyDeleted = false;
        overrides.reserve(overrides.size() + seqs.size());
        for (qsizetype i = 0; i < seqs.size(); ++i) {
            if (failed[i])
                continue;
            const auto it = changes.find(seqs.at(i));
            if (it == changes.end())
                continue;
            Change& change = it->second;
            const int rowId = change.rowId;
            // An accepted delete is already hidden: its override goes, and allRows is pruned after
            // the loop.
            if (change.kind == TUpdateKind::Deleted) {
                deleted[rowId] = anyDeleted = true;
                overrides.remove(rowId);
            } else {
                // The row the database returned wins; otherwise the change's new values are laid
                // over those first read. resize pads with unassigned or trims to the packet's
                // columns.
                QList<FieldValue> values = stored[i] ? *stored[i] : takeAcceptedRow(change);
                values.resize(columns());
                overrides.insert(rowId, std::move(values));
                changed[rowId] = anyChanged = true;
            }
            // The change leaves the log, so it is no longer pending and is not sent again.
            changeOfRow.remove(rowId);
            changes.erase(it);
        }
        // Pruned in a single pass once all deletes are known.
        if (anyDeleted)
            allRows.removeIf([&](int rowId) { return deleted[rowId]; });
        if (anyChanged) {
            // One recordChanged for each visible row whose change was accepted.
            for (int i = 0; i < visible.size(); ++i) {
                if (changed[visible.at(i)])
                    emit q->recordChanged(i);
            }
        }
    }
    // The row a change leaves once the database took it: its new values (taken out of the change)
    // over those first read.
    QList<FieldValue> takeAcceptedRow(Change& change) const
    {
        // Moves the values out of the change. That is sound because accept erases the change right
        // after calling this. An unwritten column takes the value first read, or null for an
        // insert.
        QList<FieldValue> values = std::move(change.newValues);
        for (int col = 0; col < values.size(); ++col) {
            if (values[col].isUnassigned()) {
                values[col] = origValue(change.rowId, col);
                if (values[col].isUnassigned())
                    values[col] = FieldValue::null();
            }
        }
        return values;
    }

    // The row of a failed change as the database holds it now; empty when the row was not re-read
    // (an insert, a table without a key) or is gone.
    QList<FieldValue> databaseRow(const UpdateErrorEntry& error) const
    {
        // Only a row that was found yields values; Gone or not re-read gives an empty list.
        if (error.reread != UpdateErrorEntry::Reread::Found)
            return {};
        QList<FieldValue> values = error.databaseValues;
        values.resize(columns());
        return values;
    }

    void settle(quint64 seq, TReconcileAction action, const UpdateErrorEntry& error,
                const QList<FieldValue>& viewNewValues)
    {
        const auto it = changes.find(seq);
        if (it == changes.end())
            return;
        Change& change = it->second;
        const int rowId = change.rowId;
        const TUpdateKind kind = change.kind;
        switch (action) {
        // Skip and Abort leave the change pending, so the next apply sends it again.
        case TReconcileAction::Skip:
        case TReconcileAction::Abort:
            return;
        case TReconcileAction::Merge: {
            // The database's row becomes the values first read, so the next apply finds it. With
            // nothing re-read there is nothing to merge with: the change stays as it is.
            QList<FieldValue> db = databaseRow(error);
            if (db.isEmpty())
                return;
            // The change's new values stay as they are; only the values first read, and so the
            // next delta's old values, become the database's.
            overrides.insert(rowId, std::move(db));
            rowChanged(rowId);
            return;
        }
        // Correct takes the view's new values, which are indexed by field, and maps them to
        // columns through colOf. A delete has no new values to correct.
        case TReconcileAction::Correct:
            if (kind == TUpdateKind::Deleted)
                return;
            for (int i = 0; i < colOf.size() && i < viewNewValues.size(); ++i) {
                if (colOf.at(i) >= 0)
                    change.newValues[colOf.at(i)] = viewNewValues.at(i);
            }
            rowChanged(rowId);
            return;
        case TReconcileAction::Cancel:
            // Cancel removes a failed insert entirely, drops a modification so that the values
            // first read show again, and shows a deleted row again in its old place.
            if (kind == TUpdateKind::Inserted) {
                removeRow(rowId);
                return;
            }
            dropChange(rowId);
            if (kind == TUpdateKind::Deleted)
                restoreRow(rowId);
            else
                rowChanged(rowId);
            return;
        // Unlike Cancel, a deleted row that Refresh puts back takes the database's values when the
        // row was found.
        case TReconcileAction::Refresh: {
            // The row as the database holds it; a row that is not there (gone, or an insert that
            // failed) leaves the cache. Without a re-read the row goes back to its values first read.
            if (kind == TUpdateKind::Inserted || error.reread == UpdateErrorEntry::Reread::Gone) {
                removeRow(rowId);
                return;
            }
            dropChange(rowId);
            // With no re-read, the values first read stay as they are.
            if (QList<FieldValue> db = databaseRow(error); !db.isEmpty())
                overrides.insert(rowId, std::move(db));
            if (kind == TUpdateKind::Deleted)
                restoreRow(rowId);
            else
                rowChanged(rowId);
            return;
        }
        }
    }

    void reconcile(const QList<UpdateErrorEntry>& errors, const QList<quint64>& seqs)
    {
        // Owned by the cache for the pass; freed when it ends.
        std::unique_ptr<TReconcileView> view(new TReconcileView(q));
        // The view gets copies of this cache's fields, so the hook reads the failed change through
        // fields named like the cache's own.
        view->copyFields(q->fields());
        for (const UpdateErrorEntry& failed : errors) {
            // Errors whose entry index is out of range, or whose change is already gone, are
            // skipped.
            if (failed.entryIndex < 0 || failed.entryIndex >= seqs.size())
                continue;
            const quint64 seq = seqs.at(failed.entryIndex);
            const auto it = changes.find(seq);
            if (it == changes.end())
                continue;
            const Change& change = it->second;
            // The view is indexed by field, while the change is indexed by column; non-data fields
            // stay unassigned in all three lists.
            const int fieldCount = int(colOf.size());
            QList<FieldValue> oldValues(fieldCount), newValues(fieldCount), currentValues(fieldCount);
            for (int i = 0; i < fieldCount; ++i) {
                const int col = colOf.at(i);
                if (col < 0)
                    continue;
                // An insert has no old values and a delete no new values.
                if (change.kind != TUpdateKind::Inserted)
                    oldValues[i] = origValue(change.rowId, col);
                if (change.kind != TUpdateKind::Deleted)
                    newValues[i] = change.newValues.at(col);
                // The current values come from the error, by column; value() gives unassigned past
                // the end of its list.
                currentValues[i] = failed.currentValues.value(col);
            }
            const TUpdateKind kind = change.kind;
            view->setChange(kind, std::move(oldValues), std::move(newValues), std::move(currentValues));

            EReconcileError error(failed.message, failed.context, failed.errorCode);
            // With no hook the action is Skip, so the change stays pending.
            TReconcileAction action = TReconcileAction::Skip;
            if (q->onReconcileError) {
                try {
                    q->onReconcileError(view.get(), error, kind, action);
                } catch (...) {
                    handleException(std::current_exception());
                    action = TReconcileAction::Abort;
                }
            }
            if (!q->active()) // closed by the hook: nothing left to settle
                return;
            // Settling happens before the Abort check, but settle leaves the change untouched for
            // Abort, and the failures after it keep theirs too.
            settle(seq, action, failed, view->newValues());
            if (action == TReconcileAction::Abort)
                return;
        }
    }
};

TClientDataSet::TClientDataSet(QObject* owner) : TDataSet(owner), d(std::make_unique<Private>(this)) {}

TClientDataSet::~TClientDataSet() = default;

QString TClientDataSet::providerName() const
{
    return d->providerName;
}

void TClientDataSet::setProviderName(const QString& name)
{
    // Setting the same name keeps the cached provider; a new name drops it, so the next search
    // uses the new name.
    if (name == d->providerName)
        return;
    d->providerName = name;
    d->providerObject.clear();
    d->provider = nullptr;
}

void TClientDataSet::open()
{
    if (active())
        return;
    // Open always searches for the provider again.
    d->providerObject.clear();
    IAppServer* server = d->findProvider();
    DataPacket packet = server->AS_GetRecords();
    // Persistent fields are bound before any signal, so a missing column throws while the cache is
    // still closed and nothing has been reset.
    const bool persistent = !fields().isEmpty();
    QList<int> columns;
    if (persistent)
        columns = d->bindFields(packet.fields);

    // Default fields are made inside the reset so that models see them with the new records.
    emit recordsAboutToBeReset();
    if (!persistent) {
        d->createDefaultFields(packet.fields);
        // Default fields map one to one: field i reads column i.
        columns.resize(packet.fields.size());
        std::iota(columns.begin(), columns.end(), 0);
    }
    d->install(std::move(packet), std::move(columns));
    setState(dsBrowse);
    emit recordsReset();
    emit currentChanged(d->cur);
}

void TClientDataSet::close()
{
    if (!active())
        return;
    emit recordsAboutToBeReset();
    d->clearRows();
    d->defs.clear();
    d->colOf.clear();
    d->destroyDefaultFields();
    setState(dsInactive);
    emit recordsReset();
    emit currentChanged(-1);
    // The provider is reset only when the cached object is still alive.
    if (d->providerObject && d->provider)
        d->provider->reset();
}

int TClientDataSet::recordCount() const
{
    return int(d->visible.size());
}

int TClientDataSet::recNo() const
{
    return d->cur;
}

bool TClientDataSet::bof() const
{
    return d->bof;
}

bool TClientDataSet::eof() const
{
    return d->eof;
}

void TClientDataSet::first()
{
    checkActive();
    d->checkBrowseMode();
    const bool empty = d->visible.isEmpty();
    // On an empty dataset cur is -1 and bof and eof are both true.
    d->setMarks(empty ? -1 : 0, true, empty);
}

void TClientDataSet::last()
{
    checkActive();
    d->checkBrowseMode();
    const bool empty = d->visible.isEmpty();
    // With rows, last() clears bof and sets eof while standing on the last record; on an empty
    // dataset cur becomes -1.
    d->setMarks(int(d->visible.size()) - 1, empty, true);
}

void TClientDataSet::next()
{
    checkActive();
    d->checkBrowseMode();
    // At eof next() does nothing. From the last row it stays put and only sets eof.
    if (d->eof)
        return;
    if (d->cur + 1 < d->visible.size())
        d->setMarks(d->cur + 1, false, false);
    else
        d->setMarks(d->cur, false, true);
}

void TClientDataSet::prior()
{
    checkActive();
    d->checkBrowseMode();
    if (d->bof)
        return;
    if (d->cur > 0)
        d->setMarks(d->cur - 1, false, false);
    else
        d->setMarks(d->cur, true, false);
}

void TClientDataSet::moveTo(int record)
{
    checkActive();
    d->checkBrowseMode();
    if (d->visible.isEmpty())
        return;
    // Out-of-range targets are clamped: moveTo(10) with 4 records goes to 3. bof and eof are
    // cleared only when the record changes.
    record = std::clamp(record, 0, int(d->visible.size()) - 1);
    if (record != d->cur)
        d->setMarks(record, false, false);
}

FieldValue TClientDataSet::recordValue(int record, int column) const
{
    // column is a field index here, mapped through colOf; anything out of range gives unassigned.
    if (record < 0 || record >= d->visible.size() || column < 0 || column >= d->colOf.size())
        return {};
    const int col = d->colOf.at(column);
    if (col < 0)
        return {};
    // The record under edit shows the values written so far.
    if (record == d->cur && d->editing() && !d->editNew.value(col).isUnassigned())
        return d->editNew.at(col);
    return d->shownValue(d->visible.at(record), col);
}

TUpdateStatus TClientDataSet::updateStatus(int record) const
{
    if (record < 0 || record >= d->visible.size())
        return TUpdateStatus::Unmodified;
    // The row being inserted is not logged until post, so while the state is dsInsert it is
    // reported here as Inserted.
    if (record == d->cur && state() == dsInsert)
        return TUpdateStatus::Inserted;
    const Private::Change* change = d->changeFor(d->visible.at(record));
    if (!change)
        return TUpdateStatus::Unmodified;
    // Rows with a pending delete are not visible, so only Inserted or Modified remain.
    return change->kind == TUpdateKind::Inserted ? TUpdateStatus::Inserted : TUpdateStatus::Modified;
}

void TClientDataSet::insert()
{
    checkActive();
    d->checkBrowseMode();
    // The new row goes in at the current index, before the current row, or at index 0 when there
    // is none.
    const int at = std::max(d->cur, 0);
    const int rowId = d->nextRowId++;
    // The new row is placed just before the current row in allRows too, so restoreRow later finds
    // the same neighbours. With no current row it goes at the end.
    const int before = at < d->visible.size() ? int(d->allRows.indexOf(d->visible.at(at))) : -1;
    if (before >= 0)
        d->allRows.insert(before, rowId);
    else
        d->allRows.append(rowId);
    // All columns start unassigned, meaning nothing has been written yet.
    d->editNew = QList<FieldValue>(d->columns());
    d->insertVisible(at, rowId, true);
    setState(dsInsert);
}

void TClientDataSet::edit()
{
    checkActive();
    if (d->editing())
        return;
    // Editing an empty dataset starts an insert instead.
    if (d->visible.isEmpty()) {
        insert();
        return;
    }
    d->editNew = QList<FieldValue>(d->columns());
    setState(dsEdit); // the record shows what it showed
}

void TClientDataSet::updateRecord()
{
    if (!d->editing())
        return;
    // A receiver refuses by setting accepted to false, which throws EAbort and leaves the edit
    // open.
    bool accepted = true;
    emit updateRecordRequested(accepted);
    if (!accepted)
        throw EAbort();
}

void TClientDataSet::post()
{
    checkActive();
    if (!d->editing())
        throw EDatabaseError(
            componentMessage(objectName(), QStringLiteral("Dataset not in edit or insert mode")));
    // This may throw, which leaves the record in edit or insert mode with editNew kept.
    d->takeControlTexts();
    const int rowId = d->currentRowId();
    QList<FieldValue> written = std::exchange(d->editNew, {});
    // An insert is logged even when no column was written; its unwritten columns go to the
    // database as unassigned.
    if (state() == dsInsert) {
        d->addChange(rowId, TUpdateKind::Inserted, std::move(written));
    } else if (std::any_of(written.cbegin(), written.cend(),
                           [](const FieldValue& v) { return !v.isUnassigned(); })) {
        // An edit that wrote nothing logs nothing. A row that already has a change, an insert or a
        // modification, keeps its kind and its place in the log, and only the written columns are
        // overlaid.
        if (Private::Change* change = d->changeFor(rowId)) {
            for (int col = 0; col < written.size(); ++col) {
                if (!written.at(col).isUnassigned())
                    change->newValues[col] = written.at(col);
            }
        } else {
            d->addChange(rowId, TUpdateKind::Modified, std::move(written));
        }
    }
    setState(dsBrowse);
    emit recordChanged(d->cur);
}

void TClientDataSet::cancel()
{
    // Browse is set before the row is removed, so handlers of the removal signals see the dataset
    // out of insert mode.
    if (state() == dsInsert) {
        const int rowId = d->currentRowId();
        d->editNew.clear();
        setState(dsBrowse);
        d->removeRow(rowId);
    } else if (state() == dsEdit) {
        d->editNew.clear();
        setState(dsBrowse);
        emit recordChanged(d->cur);
    }
}

void TClientDataSet::deleteRecord()
{
    checkActive();
    if (state() == dsInsert) {
        cancel();
        return;
    }
    // An open edit is cancelled first, so its unposted values are not kept.
    cancel();
    if (d->visible.isEmpty())
        throw EDatabaseError(componentMessage(
            objectName(), QStringLiteral("Cannot perform this operation on an empty dataset")));
    const int rowId = d->currentRowId();
    Private::Change* change = d->changeFor(rowId);
    if (change && change->kind == TUpdateKind::Inserted) {
        d->removeRow(rowId); // an insert then a delete leaves nothing
        return;
    }
    if (change) {
        change->kind = TUpdateKind::Deleted; // keeps its place in the log and the values first read
        change->newValues = QList<FieldValue>(d->columns());
    } else {
        d->addChange(rowId, TUpdateKind::Deleted, QList<FieldValue>(d->columns()));
    }
    // The row leaves visible but stays in allRows, so Cancel or Refresh during reconcile can put
    // it back.
    d->removeVisible(d->cur);
}

bool TClientDataSet::modified() const
{
    return d->editing() && std::any_of(d->editNew.cbegin(), d->editNew.cend(),
                                       [](const FieldValue& v) { return !v.isUnassigned(); });
}

int TClientDataSet::changeCount() const
{
    // At most one change per row, whether insert, modification or delete.
    return int(d->changes.size());
}

Delta TClientDataSet::delta() const
{
    return d->buildDelta(nullptr);
}

int TClientDataSet::applyUpdates(int maxErrors)
{
    checkActive();
    // An open edit is posted or cancelled first, so a posted edit is part of this delta.
    d->checkBrowseMode();
    if (d->changes.empty())
        return 0;
    IAppServer* server = d->findProvider();
    QList<quint64> seqs;
    // A failure of the whole apply leaves the change log as it was. The delta goes before the
    // changes are accepted, so that their values move into the rows without a copy.
    const ApplyResult result = server->AS_ApplyUpdates(d->buildDelta(&seqs), maxErrors);

    // Past the error limit the provider rolls the whole apply back: nothing succeeded.
    const bool rolledBack = maxErrors >= 0 && result.errorCount > maxErrors;
    // With maxErrors 0, a single error means a rollback, so nothing is accepted. With -1 the apply
    // is never treated as rolled back.
    if (!rolledBack)
        d->accept(seqs, result);
    // Reconcile runs even after a rollback; every change is still pending then, so the hook sees
    // each failure against an intact log.
    if (!result.errors.isEmpty())
        d->reconcile(result.errors, seqs);
    // Returns the provider's error count, which can differ from the number of error entries it
    // returned.
    return result.errorCount;
}

void TClientDataSet::refresh()
{
    // The hook runs before any check, even on a closed dataset.
    if (beforeRefresh)
        beforeRefresh(this);
    checkActive();
    d->checkBrowseMode();
    if (!d->changes.empty())
        throw EDatabaseError(
            componentMessage(objectName(), QStringLiteral("Must apply updates before refreshing data")));
    IAppServer* server = d->findProvider();
    DataPacket packet = server->AS_GetRecords();
    // Binds against the current fields, default ones included; a column that has gone missing
    // throws before anything is reset.
    QList<int> columns = d->bindFields(packet.fields);
    const int keep = d->cur;
    emit recordsAboutToBeReset();
    d->install(std::move(packet), std::move(columns));
    // Keeps the record index, not the row id, clamped to the new row count; a kept index of 0 or
    // less leaves the first row current with bof set.
    if (!d->visible.isEmpty() && keep > 0) {
        d->cur = std::min(keep, int(d->visible.size()) - 1);
        d->bof = false;
    }
    emit recordsReset();
    emit currentChanged(d->cur);
}

FieldValue TClientDataSet::fieldValue(const TField& field, ValueRole role) const
{
    const int col = d->column(field);
    const int rowId = d->currentRowId();
    if (col < 0 || rowId < 0)
        return {};
    const bool written = d->editing() && !d->editNew.value(col).isUnassigned();
    switch (role) {
    case ValueRole::Value:
        return written ? d->editNew.at(col) : d->shownValue(rowId, col);
    case ValueRole::New:
        if (written)
            return d->editNew.at(col);
        // New gives the written value, then the pending change's value; a column the change did
        // not write stays unassigned.
        if (const Private::Change* change = d->changeFor(rowId))
            return change->newValues.at(col);
        return {};
    case ValueRole::Old:
        return d->origValue(rowId, col);
    // The cache holds no current database values, so Current is always unassigned.
    case ValueRole::Current:
        return {};
    }
    return {};
}

void TClientDataSet::setFieldValue(TField& field, ValueRole role, const FieldValue& value)
{
    const int col = d->column(field);
    // A field the cache does not bind is ignored without an error.
    if (col < 0)
        return;
    // The checks run in order: a read-only role, then edit or insert mode, then the field's
    // read-only flag.
    if (role == ValueRole::Old || role == ValueRole::Current)
        throw fieldReadOnlyError(field);
    if (!d->editing())
        throw EDatabaseError(
            componentMessage(objectName(), QStringLiteral("Dataset not in edit or insert mode")));
    if (field.readOnly())
        throw fieldReadOnlyError(field);
    d->editNew[col] = value;
    if (!d->posting)
        emit recordChanged(d->cur);
}
