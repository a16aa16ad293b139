#pragma once

#include "clientdataset.h"
#include "connectionset.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

// Links a client cache to its data-aware controls: relays the cache's signals and carries the
// automatic-edit setting.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;

    TClientDataSet* dataSet() const { return m_dataSet; }
    void setDataSet(TClientDataSet* dataSet);

    // A disabled source shows its controls no data set at all.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // Typing into a bound control puts the current record into edit state.
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

    // The data set the controls see: null while none is set or the source is disabled.
    TClientDataSet* linkedDataSet() const;
    // The linked data set's state; dsInactive when there is none.
    TDataSetState state() const;

    // Automatic edit, for a control about to change the current record: a browsing data set
    // enters edit state when autoEdit is on. True when the record can now be written.
    bool edit();

    // Before leaving the current record: posts it when it was written to, cancels an edit or
    // insert that was not.
    void checkBrowseMode();

    // Has every bound control write the text still open in its editor into the fields, as a
    // post or a move needs. False when a control refused its text (it has said why then).
    bool updateRecord();
    // Called by a bound control from updateData() when its text cannot be written.
    void refuseUpdate() { m_updateRefused = true; }

signals:
    // The linked data set was replaced, or the source was enabled or disabled.
    void dataSetChanged();
    // Relayed from the linked data set.
    void stateChanged();
    void recordsAboutToBeReset();
    void recordsReset();
    void recordAboutToBeInserted(int record);
    void recordInserted(int record);
    void recordAboutToBeRemoved(int record);
    void recordRemoved(int record);
    void recordChanged(int record);
    void currentChanged(int record);
    // Bound controls write their pending editor text now (see updateRecord()).
    void updateData();

private:
    void relink();

    QPointer<TClientDataSet> m_dataSet;
    ConnectionSet m_links;
    bool m_enabled = true;
    bool m_autoEdit = true;
    bool m_updateRefused = false;
};
