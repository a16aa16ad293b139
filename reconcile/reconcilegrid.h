#pragma once

#include <QTableWidget>

// A text grid whose row 0 (the header) and column 0 are fixed, addressed as (column, row) with
// row 0 being the header row: the reconcile dialog's field grid. Before the current cell moves
// it asks selectCell(); text the user types into a cell is reported through setEditText().
class ReconcileGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit ReconcileGrid(QWidget* parent = nullptr);

    // Rows including the fixed header row (so never less than 1).
    int gridRowCount() const { return rowCount() + 1; }
    void setGridRowCount(int count);
    void setGridColumnCount(int count);

    QString cells(int col, int row) const;
    void setCells(int col, int row, const QString& text);

    // The current cell in grid coordinates; -1 when there is none.
    int col() const;
    int row() const;
    // Moves the current cell (asking selectCell() first) unless it is there already.
    void setCol(int col);
    void setRow(int row);

    // Whether the current cell can be edited (by typing, F2 or a click on it).
    bool editing() const { return m_editing; }
    void setEditing(bool on);

    // Height of every row, the header row included.
    int defaultRowHeight() const;
    void setDefaultRowHeight(int height);

    // Width inside the border, less a vertical scroll bar when one is shown.
    int clientWidth();

    // Typing never moves the current cell; a text grid has no type-ahead search.
    void keyboardSearch(const QString& search) override;

signals:
    // Asked before the current cell moves to (col, row); clearing canSelect keeps it where it is.
    void selectCell(int col, int row, bool& canSelect);
    // The text of cell (col, row) as the user edits it.
    void setEditText(int col, int row, const QString& value);

private:
    friend class GridSelectionModel;
    friend class GridEditDelegate;

    bool askSelectCell(const QModelIndex& target);
    void reportEditText(const QModelIndex& index, const QString& text);
    void ensureItems();
    QTableWidgetItem* cellItem(int col, int row);

    bool m_editing = false;
};
