/*
 * Relays a client cache's signals to its bound controls and drives the cache's edit state for
 * them. setDataSet() and setEnabled() both end in relink(), which cuts the old connections,
 * reconnects to linkedDataSet() (null while disabled) and emits dataSetChanged(). edit() and
 * checkBrowseMode() move the cache into and out of edit. updateRecord() emits updateData() so
 * controls write their editor text, and a control calling refuseUpdate() during that emit makes it
 * return false.
 */
#include "datasource.h"

#include "clientdataset.h"

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource() = default;

void TDataSource::setDataSet(TClientDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    m_dataSet = dataSet;
    // relink() runs even for a null set, so the controls still hear dataSetChanged() and let go of
    // the old one.
    relink();
}

void TDataSource::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    relink();
}

TClientDataSet* TDataSource::linkedDataSet() const
{
    return m_enabled ? m_dataSet.data() : nullptr;
}

TDataSetState TDataSource::state() const
{
    const TClientDataSet* dataSet = linkedDataSet();
    return dataSet ? dataSet->state() : dsInactive;
}

bool TDataSource::edit()
{
    TClientDataSet* dataSet = linkedDataSet();
    if (!dataSet)
        return false;
    // Only a browsing set is put into edit; a set already in edit or insert still yields true,
    // even with autoEdit off.
    if (m_autoEdit && dataSet->state() == dsBrowse)
        dataSet->edit();
    return dataSet->state() == dsEdit || dataSet->state() == dsInsert;
}

void TDataSource::checkBrowseMode()
{
    TClientDataSet* dataSet = linkedDataSet();
    if (!dataSet || (dataSet->state() != dsEdit && dataSet->state() != dsInsert))
        return;
    if (dataSet->modified())
        dataSet->post();
    else
        dataSet->cancel();
}

bool TDataSource::updateRecord()
{
    if (!linkedDataSet())
        return true;
    // Cleared before the emit so an earlier refusal cannot count, and after it so none is left
    // over for the next call.
    m_updateRefused = false;
    emit updateData();
    const bool accepted = !m_updateRefused;
    m_updateRefused = false;
    return accepted;
}

void TDataSource::relink()
{
    // Cleared first so a disabled source or a null set keeps no link to the old set.
    m_links.clear();
    if (TClientDataSet* dataSet = linkedDataSet()) {
        // The updateRecordRequested handler ANDs its result into the flag, so a false already set
        // by another receiver stays false.
        m_links = {
            connect(dataSet, &TDataSet::stateChanged, this, &TDataSource::stateChanged),
            connect(dataSet, &TClientDataSet::recordsAboutToBeReset, this,
                    &TDataSource::recordsAboutToBeReset),
            connect(dataSet, &TClientDataSet::recordsReset, this, &TDataSource::recordsReset),
            connect(dataSet, &TClientDataSet::recordAboutToBeInserted, this,
                    &TDataSource::recordAboutToBeInserted),
            connect(dataSet, &TClientDataSet::recordInserted, this, &TDataSource::recordInserted),
            connect(dataSet, &TClientDataSet::recordAboutToBeRemoved, this,
                    &TDataSource::recordAboutToBeRemoved),
            connect(dataSet, &TClientDataSet::recordRemoved, this, &TDataSource::recordRemoved),
            connect(dataSet, &TClientDataSet::recordChanged, this, &TDataSource::recordChanged),
            connect(dataSet, &TClientDataSet::currentChanged, this, &TDataSource::currentChanged),
            connect(dataSet, &TClientDataSet::updateRecordRequested, this,
                    [this](bool& accepted) { accepted = updateRecord() && accepted; }),
            // A data set freed before its source leaves the controls with none.
            connect(dataSet, &QObject::destroyed, this, [this] { relink(); }),
        };
    }
    emit dataSetChanged();
}
