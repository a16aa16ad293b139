/*
 * Implements ReconcileGrid on QTableWidget by mapping grid row 0 to the horizontal header and grid
 * rows 1 and up to table rows 0 and up, so every public accessor adds or subtracts one. A
 * replacement selection model sends every current-cell move through askSelectCell, which emits
 * selectCell and may refuse the move. An edit delegate forwards typed text through reportEditText
 * as setEditText. Items are made lazily by cellItem, and eagerly by ensureItems after each row or
 * column insertion, which is what gives column 0 its fixed, non-selectable look.
 */
#include "reconcilegrid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// The header row: exactly one grid row high, whatever the style would like.
class FixedRowHeader : public QHeaderView
{
public:
    FixedRowHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    // Kept equal to the row height by setDefaultRowHeight; 20 until that is first called.
    int rowHeight = 20;
    QSize sizeHint() const override { return {QHeaderView::sizeHint().width(), rowHeight}; }
};

// Set on a line editor at its first textEdited, so editors that were only opened and never typed
// in report nothing on commit or Esc.
const char* const userTypedProperty = "reconcileGridUserTyped";

} // namespace

// Asks the grid before the current cell moves, wherever the move comes from (mouse, keys, code).
class GridSelectionModel : public QItemSelectionModel
{
public:
    GridSelectionModel(QAbstractItemModel* model, ReconcileGrid* grid)
        : QItemSelectionModel(model, grid), m_grid(grid)
    {}

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        // An invalid index (clearing the current cell) and a re-set of the same index skip the
        // question; a refused move returns before the base call, so the current cell and the
        // selection stay as they were.
        if (index.isValid() && index != currentIndex() && !m_grid->askSelectCell(index))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    ReconcileGrid* m_grid;
};

// Reports the editor's text to the grid once the user has typed in it: on every change, when it
// is committed, and when Esc puts the cell's own text back.
class GridEditDelegate : public QStyledItemDelegate
{
public:
    explicit GridEditDelegate(ReconcileGrid* grid) : QStyledItemDelegate(grid), m_grid(grid)
    {
        // Esc closes the editor with RevertModelCache; the cell's model text is then its unedited
        // text, and it is reported so listeners that saw the typed texts learn that the old value
        // is back.
        connect(this, &QAbstractItemDelegate::closeEditor, grid, [this](QWidget* editor, EndEditHint hint) {
            if (hint == RevertModelCache && editor->property(userTypedProperty).toBool() &&
                m_editIndex.isValid())
                m_grid->reportEditText(m_editIndex, m_editIndex.data(Qt::EditRole).toString());
        });
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Kept because closeEditor hands over only the widget; mutable since createEditor is
        // const, and overwritten by each new editor.
        m_editIndex = index;
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // A persistent index turns invalid if the row goes away while the editor is open, and
            // the lambda then reports nothing.
            QPersistentModelIndex at(index);
            connect(line, &QLineEdit::textEdited, m_grid, [grid = m_grid, line, at](const QString& text) {
                line->setProperty(userTypedProperty, true);
                if (at.isValid())
                    grid->reportEditText(at, text);
            });
        }
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QStyledItemDelegate::setModelData(editor, model, index);
        // The base call writes the editor text into the model first, so the text reported is the
        // one actually stored.
        if (editor->property(userTypedProperty).toBool())
            m_grid->reportEditText(index, index.data(Qt::EditRole).toString());
    }

private:
    ReconcileGrid* m_grid;
    mutable QPersistentModelIndex m_editIndex;
};

ReconcileGrid::ReconcileGrid(QWidget* parent) : QTableWidget(parent)
{
    // The replacement header's sizeHint is one row high, so the header row matches the body rows.
    auto* header = new FixedRowHeader(this);
    setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(1);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    // QAbstractItemView::setSelectionModel does not delete the previous model, so it is deleted
    // here after the swap.
    QItemSelectionModel* initial = selectionModel();
    setSelectionModel(new GridSelectionModel(model(), this));
    delete initial;
    setItemDelegate(new GridEditDelegate(this));

    // Every cell has its item, whoever adds rows or columns, so that column 0 stays fixed.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &ReconcileGrid::ensureItems);
    connect(model(), &QAbstractItemModel::columnsInserted, this, &ReconcileGrid::ensureItems);
}

void ReconcileGrid::setGridRowCount(int count)
{
    // The count includes the header row, so setGridRowCount(4) gives 3 table rows (grid rows 1 to
    // 3); 0 or less gives no body rows.
    setRowCount(qMax(count, 1) - 1);
}

void ReconcileGrid::setGridColumnCount(int count)
{
    setColumnCount(count);
}

QString ReconcileGrid::cells(int col, int row) const
{
    // Reads without creating items; a cell that has no item reads as an empty string.
    const QTableWidgetItem* item = row == 0 ? horizontalHeaderItem(col) : this->item(row - 1, col);
    return item ? item->text() : QString();
}

void ReconcileGrid::setCells(int col, int row, const QString& text)
{
    // cellItem creates a missing item; out-of-range coordinates give null, and the write is
    // dropped.
    if (QTableWidgetItem* item = cellItem(col, row))
        item->setText(text);
}

int ReconcileGrid::col() const
{
    return currentColumn();
}

int ReconcileGrid::row() const
{
    // Table row 2 becomes grid row 3; -1 (no current cell) stays -1.
    return currentRow() < 0 ? -1 : currentRow() + 1;
}

void ReconcileGrid::setCol(int col)
{
    // Column 0 can never be current, and with no body rows there is no cell to move to; without a
    // current row the move goes to grid row 1.
    if (col == this->col() || col < 1 || col >= columnCount() || rowCount() == 0)
        return;
    setCurrentCell(qMax(currentRow(), 0), col);
}

void ReconcileGrid::setRow(int row)
{
    // Needs at least one column besides the fixed one; without a current column the move lands in
    // column 1. setCurrentCell passes through GridSelectionModel, so selectCell is still asked.
    if (row == this->row() || row < 1 || row > rowCount() || columnCount() < 2)
        return;
    setCurrentCell(row - 1, qMax(currentColumn(), 1));
}

void ReconcileGrid::setEditing(bool on)
{
    m_editing = on;
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

int ReconcileGrid::defaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void ReconcileGrid::setDefaultRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(height);
    // Each existing row is set as well as the default, so rows sized earlier follow the new
    // height.
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, height);
    if (auto* header = dynamic_cast<FixedRowHeader*>(horizontalHeader()))
        header->rowHeight = height;
    // The fixed height pins the header in place, while rowHeight also makes its sizeHint report
    // the same height to layouts.
    horizontalHeader()->setFixedHeight(height);
    updateGeometries();
}

int ReconcileGrid::clientWidth()
{
    // Scroll ranges follow the rows at once here; the scroll bars themselves show up later.
    updateGeometries();
    // contentsRect already leaves out the frame.
    int width = contentsRect().width();
    const QScrollBar* bar = verticalScrollBar();
    const Qt::ScrollBarPolicy policy = verticalScrollBarPolicy();
    // A non-empty scroll range means more rows than fit, so the bar's width is subtracted even
    // before the bar becomes visible.
    if (policy == Qt::ScrollBarAlwaysOn ||
        (policy == Qt::ScrollBarAsNeeded && bar->maximum() > bar->minimum()))
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    return width;
}

void ReconcileGrid::keyboardSearch(const QString& search)
{
    Q_UNUSED(search);
}

bool ReconcileGrid::askSelectCell(const QModelIndex& target)
{
    // Stays true when no slot is connected; a directly connected slot clears it through the
    // reference.
    bool canSelect = true;
    emit selectCell(target.column(), target.row() + 1, canSelect);
    return canSelect;
}

void ReconcileGrid::reportEditText(const QModelIndex& index, const QString& text)
{
    emit setEditText(index.column(), index.row() + 1, text);
}

void ReconcileGrid::ensureItems()
{
    // Columns without a header item would show their numbers.
    for (int r = 0; r < gridRowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            cellItem(c, r);
}

QTableWidgetItem* ReconcileGrid::cellItem(int col, int row)
{
    // The bounds are in grid coordinates: rows 0 to rowCount(), columns 0 to columnCount()-1.
    if (col < 0 || col >= columnCount() || row < 0 || row >= gridRowCount())
        return nullptr;
    if (row == 0) {
        QTableWidgetItem* header = horizontalHeaderItem(col);
        if (!header) {
            header = new QTableWidgetItem;
            setHorizontalHeaderItem(col, header);
        }
        return header;
    }
    QTableWidgetItem* cell = item(row - 1, col);
    if (!cell) {
        cell = new QTableWidgetItem;
        // With no flags the cell cannot be selected or made current; its colours are copied from
        // the palette when the item is created.
        if (col == 0) {
            // The fixed column: never current, never edited, drawn like the header.
            cell->setFlags(Qt::NoItemFlags);
            cell->setForeground(palette().brush(QPalette::ButtonText));
            cell->setBackground(palette().brush(QPalette::Button));
        } else {
            cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
        }
        setItem(row - 1, col, cell);
    }
    return cell;
}
