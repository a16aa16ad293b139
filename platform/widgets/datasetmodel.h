#pragma once

#include "connectionset.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>

class TClientDataSet;
class TDataSource;
class TField;

// A table model over the client cache bound to a data source: one row per record, one column
// per field. The cache stays ignorant of item views; this model only translates. It announces
// what records hold; the current record and its state are the views' to show.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        // TUpdateStatus of the record's pending change, as an int.
        UpdateStatusRole = Qt::UserRole + 1,
    };

    explicit DataSetModel(QObject* parent = nullptr);
    ~DataSetModel() override;

    TDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TDataSource* dataSource);

    // The field of a column, or null.
    TField* field(int column) const;
    // The background of a row that holds a pending change.
    static QColor pendingTint();

    // True while a change of rows is being announced; views must not move the cache then.
    bool isChangingRows() const { return m_changing > 0; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes the text into the field through automatic edit. A text the field cannot take is
    // shown in the standard error box (parented on the model's parent widget) and refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    TClientDataSet* dataSet() const;
    bool isCell(const QModelIndex& index) const;
    void resetCounts();
    void resetRows();
    void checkShape();
    void refreshRow(int row);
    void beginChange() { ++m_changing; }
    void endChange() { --m_changing; }
    void flushPending();

    QPointer<TDataSource> m_dataSource;
    ConnectionSet m_links;
    int m_rows = 0;
    int m_columns = 0;
    bool m_active = false;
    int m_changing = 0;
    // Notifications that arrived while rows were being changed, sent once the change is done.
    bool m_refreshPending = false;
    bool m_resetPending = false;
};
