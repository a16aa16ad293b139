#include "datasetmodel.h"

#include "clientdataset.h"
#include "datasource.h"
#include "messageboxes.h"

#include <QWidget>

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetModel::~DataSetModel() = default;

bool DataSetModel::isCell(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.row() < m_rows && index.column() < m_columns;
}

void DataSetModel::setDataSource(TDataSource* dataSource)
{
    if (dataSource == m_dataSource)
        return;
    m_links.clear();
    m_dataSource = dataSource;
    if (dataSource) {
        m_links = {
            connect(dataSource, &TDataSource::dataSetChanged, this, &DataSetModel::resetRows),
            connect(dataSource, &QObject::destroyed, this, &DataSetModel::resetRows),
            connect(dataSource, &TDataSource::recordsAboutToBeReset, this,
                    [this] {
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
                    [this](int record) {
                        ++m_rows;
                        if (m_indicatorRow >= record)
                            ++m_indicatorRow;
                        endChange(); // views may look at the new rows from rowsInserted on
                        endInsertRows();
                        flushPending();
                    }),
            connect(dataSource, &TDataSource::recordAboutToBeRemoved, this,
                    [this](int record) {
                        beginChange();
                        beginRemoveRows({}, record, record);
                    }),
            connect(dataSource, &TDataSource::recordRemoved, this,
                    [this](int record) {
                        --m_rows;
                        if (m_indicatorRow == record)
                            m_indicatorRow = -1;
                        else if (m_indicatorRow > record)
                            --m_indicatorRow;
                        endChange();
                        endRemoveRows();
                        flushPending();
                    }),
            connect(dataSource, &TDataSource::recordChanged, this, &DataSetModel::refreshRow),
            connect(dataSource, &TDataSource::currentChanged, this, &DataSetModel::refreshCurrent),
            connect(dataSource, &TDataSource::stateChanged, this, &DataSetModel::checkShape),
        };
    }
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

QString DataSetModel::indicatorText(Indicator indicator)
{
    switch (indicator) {
    case CurrentIndicator:
        return QStringLiteral("\u25B6");
    case EditIndicator:
        return QStringLiteral("\u270E");
    case InsertIndicator:
        return QStringLiteral("*");
    case NoIndicator:
        break;
    }
    return {};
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

DataSetModel::Indicator DataSetModel::indicator(int row) const
{
    const TClientDataSet* ds = dataSet();
    if (!ds || !ds->active() || row != ds->recNo())
        return NoIndicator;
    switch (ds->state()) {
    case dsEdit:
        return EditIndicator;
    case dsInsert:
        return InsertIndicator;
    default:
        return CurrentIndicator;
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const TField* f = field(section);
        if (f && section < m_columns && role == Qt::DisplayRole)
            return f->displayName();
        return {};
    }
    if (section < 0 || section >= m_rows)
        return {};
    if (role == Qt::DisplayRole)
        return indicatorText(indicator(section));
    if (role == IndicatorRole)
        return int(indicator(section));
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!isCell(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const TField* f = field(index.column());
    if (!f || f->readOnly())
        return result;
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
    try {
        if (index.row() != ds->recNo()) {
            // Leaving the current record may drop an untouched new one and shift the rows.
            const QPersistentModelIndex target(index);
            m_dataSource->checkBrowseMode();
            if (!target.isValid())
                return false;
            ds->moveTo(target.row());
        }
        // Committing a text that was not changed must not start an edit nor touch the value.
        if (text == f->displayText())
            return true;
        if (!m_dataSource->edit())
            return false;
        f->setAsText(text);
    } catch (...) {
        showException(std::current_exception(), qobject_cast<QWidget*>(QObject::parent()));
        return false;
    }
    refreshRow(index.row());
    return true;
}

void DataSetModel::resetCounts()
{
    const TClientDataSet* ds = dataSet();
    m_active = ds && ds->active();
    m_columns = ds ? int(ds->fields().size()) : 0;
    m_rows = m_active ? ds->recordCount() : 0;
    m_indicatorRow = m_active && ds->recNo() < m_rows ? ds->recNo() : -1;
}

void DataSetModel::resetRows()
{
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
    const TClientDataSet* ds = dataSet();
    const bool active = ds && ds->active();
    const int columns = ds ? int(ds->fields().size()) : 0;
    if (active != m_active || columns != m_columns)
        resetRows();
    else
        refreshCurrent();
}

void DataSetModel::refreshCurrent()
{
    if (m_changing > 0) {
        m_refreshPending = true;
        return;
    }
    const TClientDataSet* ds = dataSet();
    const int row = ds && ds->active() && ds->recNo() < m_rows ? ds->recNo() : -1;
    const int old = m_indicatorRow;
    m_indicatorRow = row;
    if (old >= 0 && old != row && old < m_rows)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0) {
        emit headerDataChanged(Qt::Vertical, row, row);
        refreshRow(row);
    }
}

void DataSetModel::refreshRow(int row)
{
    if (m_changing > 0) {
        m_refreshPending = true;
        return;
    }
    if (row >= 0 && row < m_rows && m_columns > 0)
        emit dataChanged(index(row, 0), index(row, m_columns - 1));
}

void DataSetModel::flushPending()
{
    if (m_changing > 0)
        return;
    if (m_resetPending) {
        m_resetPending = false;
        m_refreshPending = false;
        resetRows();
        return;
    }
    if (m_refreshPending) {
        m_refreshPending = false;
        if (m_rows > 0 && m_columns > 0) {
            emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
            emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
        }
        refreshCurrent();
    }
}
