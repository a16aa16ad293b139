/*
 * Presents the records of a `TDataSource`'s data set as a flat table for Qt views. `setDataSource`
 * wires the source's signals into the model: each about-to signal opens a begin block with
 * `beginChange`, and the matching done signal closes it. Resets and row refreshes that arrive
 * while `m_changing` is above zero are only flagged, and `flushPending` replays them afterwards.
 * `m_rows` and `m_columns` are the model's own counts. They change only at these points, so views
 * never see them disagree with the changes announced. `data` and `setData` read and write through
 * the data set's fields.
 */
#include "datasetmodel.h"

#include "clientdataset.h"
#include "datasource.h"
#include "messageboxes.h"

#include <QWidget>

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetModel::~DataSetModel() = default;

bool DataSetModel::isCell(const QModelIndex& index) const
{
    // Checks the model's own counts, not the data set's, and rejects indexes from other models.
    // `data` also checks `recordCount`, because the two counts can differ during a change.
    return index.isValid() && index.model() == this && index.row() < m_rows && index.column() < m_columns;
}

void DataSetModel::setDataSource(TDataSource* dataSource)
{
    // The same source again would cost a full reset for nothing.
    if (dataSource == m_dataSource)
        return;
    // Old connections are cut before new ones are made, so the previous source's signals stop
    // reaching this model.
    m_links.clear();
    m_dataSource = dataSource;
    if (dataSource) {
        m_links = {
            connect(dataSource, &TDataSource::dataSetChanged, this, &DataSetModel::resetRows),
            connect(dataSource, &QObject::destroyed, this, &DataSetModel::resetRows),
            connect(dataSource, &TDataSource::recordsAboutToBeReset, this,
                    [this] {
                        // This opens a reset that `recordsReset` closes. Refreshes arriving in
                        // between are held back as pending.
                        beginChange();
                        beginResetModel();
                    }),
            connect(dataSource, &TDataSource::recordsReset, this,
                    [this] {
                        if (m_changing == 0) // a reset that was not announced
                            beginResetModel();
                        else
                            --m_changing;
                        resetCounts();
                        endResetModel();
                        // What arrived during the reset (the state of an open) is covered by it.
                        m_resetPending = false;
                        m_refreshPending = false;
                    }),
            connect(dataSource, &TDataSource::recordAboutToBeInserted, this,
                    [this](int record) {
                        beginChange();
                        beginInsertRows({}, record, record);
                    }),
            connect(dataSource, &TDataSource::recordInserted, this,
                    [this] {
                        // The row count grows only once the data set has the record, and before
                        // `endInsertRows`.
                        ++m_rows;
                        endChange(); // views may look at the new rows from rowsInserted on
                        endInsertRows();
                        // A reset or refresh held back during the insert runs now that the view
                        // has its new row.
                        flushPending();
                    }),
            connect(dataSource, &TDataSource::recordAboutToBeRemoved, this,
                    [this](int record) {
                        beginChange();
                        beginRemoveRows({}, record, record);
                    }),
            connect(dataSource, &TDataSource::recordRemoved, this,
                    [this] {
                        // The count drops before `endRemoveRows`, so views reacting to the removal
                        // see the smaller count.
                        --m_rows;
                        endChange();
                        endRemoveRows();
                        flushPending();
                    }),
            connect(dataSource, &TDataSource::recordChanged, this, &DataSetModel::refreshRow),
            connect(dataSource, &TDataSource::stateChanged, this, &DataSetModel::checkShape),
        };
    }
    // Resets even for a null source, so the model drops to zero rows and columns.
    resetRows();
}

TClientDataSet* DataSetModel::dataSet() const
{
    return m_dataSource ? m_dataSource->linkedDataSet() : nullptr;
}

TField* DataSetModel::field(int column) const
{
    const TClientDataSet* ds = dataSet();
    if (!ds || column < 0 || column >= ds->fields().size())
        return nullptr;
    return ds->fields().at(column);
}

QColor DataSetModel::pendingTint()
{
    return QColor(255, 246, 214);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    const TClientDataSet* ds = dataSet();
    // A row within `m_rows` can lie past `recordCount` while a change is in progress; such cells
    // read as empty.
    if (!ds || !isCell(index) || index.row() >= ds->recordCount())
        return {};
    const TField* f = field(index.column());
    if (!f)
        return {};
    try {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const FieldValue value = ds->recordValue(index.row(), index.column());
            // An unassigned value shows as empty text instead of going through the field's
            // display.
            return value.isUnassigned() ? QString() : f->displayText(value);
        }
        case Qt::TextAlignmentRole:
            switch (f->dataType()) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftFloat:
            case ftCurrency:
            case ftBCD:
            case ftAutoInc:
            case ftLargeint:
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            default:
                return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            }
        case Qt::BackgroundRole:
            // Any status other than Unmodified, such as inserted, changed or deleted, gets the
            // pending tint.
            if (ds->updateStatus(index.row()) != TUpdateStatus::Unmodified)
                return pendingTint();
            return {};
        case UpdateStatusRole:
            return int(ds->updateStatus(index.row()));
        default:
            return {};
        }
    } catch (...) {
        // A model is asked from deep inside the view's painting: nothing may escape from here.
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers are given, and only for columns the model has announced.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_columns)
        return {};
    const TField* f = field(section);
    return f ? f->displayName() : QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!isCell(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const TField* f = field(index.column());
    if (!f || f->readOnly())
        return result;
    // `m_dataSource` is non-null here, because `field` found a field, which needs a data set from
    // the source. Whether a cell is editable follows the source's state at the moment the view
    // asks.
    switch (m_dataSource->state()) {
    case dsEdit:
    case dsInsert:
        result |= Qt::ItemIsEditable;
        break;
    case dsBrowse:
        if (m_dataSource->autoEdit())
            result |= Qt::ItemIsEditable;
        break;
    case dsInactive:
        break;
    }
    return result;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TClientDataSet* ds = dataSet();
    if (role != Qt::EditRole || !ds || !isCell(index))
        return false;
    TField* f = field(index.column());
    if (!f || f->readOnly() || !ds->active())
        return false;
    const QString text = value.toString();
    bool taken = false;
    // `taken` is set only inside the handler, so any early return or failure there makes `setData`
    // return false.
    runHandler(qobject_cast<QWidget*>(QObject::parent()), [&] {
        if (index.row() != ds->recNo()) {
            // Leaving the current record may drop an untouched new one and shift the rows.
            const QPersistentModelIndex target(index);
            m_dataSource->checkBrowseMode();
            // The persistent index becomes invalid when `checkBrowseMode` removed that very row.
            // The edit is then dropped.
            if (!target.isValid())
                return;
            ds->moveTo(target.row());
        }
        // Committing a text that was not changed must not start an edit nor touch the value.
        if (text == f->displayText()) {
            taken = true;
            return;
        }
        // When the source cannot enter edit state, the text is not applied and false is returned.
        if (!m_dataSource->edit())
            return;
        f->setAsText(text); // the cache announces the changed record
        taken = true;
    });
    return taken;
}

void DataSetModel::resetCounts()
{
    const TClientDataSet* ds = dataSet();
    // Columns are counted even for an inactive data set, but rows only for an active one.
    m_active = ds && ds->active();
    m_columns = ds ? int(ds->fields().size()) : 0;
    m_rows = m_active ? ds->recordCount() : 0;
}

void DataSetModel::resetRows()
{
    // A reset inside an announced change would break the view's begin/end pairing, so it is only
    // flagged and `flushPending` runs it later.
    if (m_changing > 0) {
        m_resetPending = true;
        return;
    }
    beginResetModel();
    resetCounts();
    endResetModel();
}

void DataSetModel::checkShape()
{
    // A state change alone changes no record's content: only opening or closing is announced.
    const TClientDataSet* ds = dataSet();
    const bool active = ds && ds->active();
    const int columns = ds ? int(ds->fields().size()) : 0;
    // Compares against the model's own counts: only a change in being open, or in column count,
    // warrants a reset.
    if (active != m_active || columns != m_columns)
        resetRows();
}

void DataSetModel::refreshRow(int row)
{
    if (m_changing > 0) {
        m_refreshPending = true;
        return;
    }
    // Rows outside the model's count are ignored. The column check keeps `index(row, -1)` from
    // being formed on a table with no columns.
    if (row >= 0 && row < m_rows && m_columns > 0)
        emit dataChanged(index(row, 0), index(row, m_columns - 1));
}

void DataSetModel::flushPending()
{
    if (m_changing > 0)
        return;
    // A pending reset covers any pending refresh, so both flags clear before it runs.
    if (m_resetPending) {
        m_resetPending = false;
        m_refreshPending = false;
        resetRows();
        return;
    }
    if (m_refreshPending) {
        m_refreshPending = false;
        if (m_rows > 0 && m_columns > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
    }
}
