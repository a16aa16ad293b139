#pragma once

#include "appserver.h"
#include "dataset.h"
#include "exceptions.h"

#include <functional>
#include <memory>

// Pending state of a record as the grid marks it.
enum class TUpdateStatus { Unmodified, Modified, Inserted };

// The in-memory client cache: every row fetched through a provider, a current position, the
// edit state and a change log with at most one pending change per row.
//
// The fetched rows stay shared with the provider's packet; edits live in the change log. A field
// counts as written by a change once the user has set it, even to the value it already had, and
// stays written: a row edited back to its old values remains a Modified change.
class TClientDataSet : public TDataSet
{
    Q_OBJECT
public:
    using BeforeRefreshEvent = std::function<void(TDataSet* dataSet)>;
    using ReconcileErrorEvent = std::function<void(TDataSet* dataSet, EReconcileError& error,
                                                   TUpdateKind updateKind, TReconcileAction& action)>;

    explicit TClientDataSet(QObject* owner);
    ~TClientDataSet() override;

    QString providerName() const;
    void setProviderName(const QString& name);

    // Finds the provider named providerName() among the owner's children and fetches all rows.
    void open();
    // Drops rows, change log and edit; tells the provider to reset.
    void close();

    // Records, as the user sees them (deleted rows are gone, a row being inserted is there).
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const; // current record, 0-based; -1 when there is none
    bool bof() const;
    bool eof() const;
    // Moves post a record being edited or inserted first (or cancel it when nothing was written).
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int record); // clamped to the records there are
    // Value of field number `column` (index in fields()) of a record as shown; for the current
    // record under edit or insert, the edit buffer. Unassigned out of range.
    FieldValue recordValue(int record, int column) const;
    // Status from the change log; the record being inserted counts as Inserted.
    TUpdateStatus updateStatus(int record) const;

    // Editing of the current record.
    void insert(); // a new empty record at the current position
    void edit();   // on an empty cache: insert()
    // Has the bound controls write the text still open in their editors into the fields (posting
    // does this first). Throws EAbort when a control refused its text, having told the user why.
    void updateRecord();
    void post();   // an edit in which nothing was written leaves the change log alone
    void cancel(); // an inserted record disappears
    void deleteRecord();
    bool modified() const; // a field was written since edit() or insert()

    // The change log.
    int changeCount() const;
    Delta delta() const; // in the order the changes were first made
    // Posts a pending edit, hands the delta to the provider, accepts what succeeded and runs the
    // reconcile pass over what failed. Returns the error count.
    int applyUpdates(int maxErrors);

    // Raises beforeRefresh first; then re-reads through the provider.
    void refresh();

    BeforeRefreshEvent beforeRefresh;
    ReconcileErrorEvent onReconcileError;

    FieldValue fieldValue(const TField& field, ValueRole role) const override;
    void setFieldValue(TField& field, ValueRole role, const FieldValue& value) override;

signals:
    // Structure: a record appears or goes, or all records are replaced.
    void recordsAboutToBeReset();
    void recordsReset();
    void recordAboutToBeInserted(int record);
    void recordInserted(int record);
    void recordAboutToBeRemoved(int record);
    void recordRemoved(int record);
    // Content and position. currentChanged also follows changes of the bof/eof marks.
    void recordChanged(int record);
    void currentChanged(int record);
    // Asked by updateRecord(): bound controls write their pending editor text into the fields and
    // clear `accepted` when a field refused it.
    void updateRecordRequested(bool& accepted);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
