#include "dbgrid.h"

#include "characterlimit.h"
#include "clientdataset.h"
#include "datasetmodel.h"
#include "datasource.h"
#include "designfont.h"
#include "messageboxes.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace {

// Width of the row indicator column, in pixels.
constexpr int IndicatorWidth = 12;

// The row indicator: draws the marks for the current row, a row in edit and a row in insert.
class IndicatorHeader : public QHeaderView
{
public:
    explicit IndicatorHeader(TDBGrid* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {}

    using QHeaderView::updateSection; // repaints one section

protected:
    // Every section has the same fixed size: there are no contents to measure.
    QSize sectionSizeFromContents(int) const override { return {IndicatorWidth, defaultSectionSize()}; }

    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

        const TDBGrid::Indicator mark = m_grid->indicator(logicalIndex);
        if (mark == TDBGrid::NoIndicator)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::ButtonText);
        const QPointF c = QRectF(rect).center();
        switch (mark) {
        case TDBGrid::CurrentIndicator: {
            const QPointF triangle[] = {c + QPointF(-2, -4), c + QPointF(-2, 4), c + QPointF(2.5, 0)};
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            painter->drawPolygon(triangle, 3);
            break;
        }
        case TDBGrid::EditIndicator: {
            // An I-beam, the text cursor.
            painter->setPen(QPen(ink, 1.2));
            painter->drawLine(c + QPointF(0, -4.5), c + QPointF(0, 4.5));
            painter->drawLine(c + QPointF(-2, -4.5), c + QPointF(2, -4.5));
            painter->drawLine(c + QPointF(-2, 4.5), c + QPointF(2, 4.5));
            break;
        }
        case TDBGrid::InsertIndicator: {
            painter->setPen(QPen(ink, 1.2));
            for (int k = 0; k < 3; ++k) {
                const double a = M_PI / 2 + k * M_PI / 3;
                const QPointF d(3.5 * std::cos(a), 3.5 * std::sin(a));
                painter->drawLine(c - d, c + d);
            }
            break;
        }
        case TDBGrid::NoIndicator:
            break;
        }
        painter->restore();
    }

private:
    const TDBGrid* m_grid;
};

} // namespace

// Cell editor: a line edit that takes at most the field's size, puts the record into edit
// state on the first keystroke, and never loses typed text to a refresh of the row.
class DBGridDelegate : public QStyledItemDelegate
{
public:
    explicit DBGridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        editor->setAutoFillBackground(true); // it covers its cell: nothing behind it is painted
        if (const TField* f = m_grid->dataModel()->field(index.column())) {
            switch (f->dataType()) {
            case ftString:
            case ftWideString:
            case ftFixedChar:
                if (f->size() > 0)
                    new CharacterLimit(editor, f->size());
                break;
            default:
                break;
            }
        }
        QObject::connect(editor, &QLineEdit::textEdited, m_grid, &TDBGrid::startAutoEdit);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* lineEdit = qobject_cast<QLineEdit*>(editor);
        if (lineEdit && lineEdit->isModified())
            return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The record keys act on the record, as they do without an editor.
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
                m_grid->deleteCurrentRecord();
                return true;
            }
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                m_grid->cancelRecord();
                return true;
            }
        }
        // Another window taking the focus (an error box above all) leaves the editor as it is:
        // committing then would report the same refused text a second time.
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TDBGrid* m_grid;
};

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), m_model(new DataSetModel(this))
{
    setVerticalHeader(new IndicatorHeader(this));
    setModel(m_model);
    setItemDelegate(new DBGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false); // widening the grid keeps the column widths
    titles->setHighlightSections(false);
    titles->setSectionsClickable(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setFont(designFont());

    QHeaderView* indicator = verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setHighlightSections(false);
    indicator->setSectionsClickable(false);
    indicator->setFixedWidth(IndicatorWidth);
    applyRowHeight();
    applyInactiveSelection();

    // Records about to go take the text of their editor with them (rows going: rowsAboutToBeRemoved).
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &TDBGrid::dropEditor);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        syncCurrent();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TDBGrid::syncCurrent);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TDBGrid::syncCurrent);
    m_focusLink = {connect(qApp, &QApplication::focusChanged, this, &TDBGrid::focusMoved)};
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::setDataSource(TDataSource* dataSource)
{
    if (dataSource == m_dataSource)
        return;
    dropEditor();
    m_links.clear();
    m_dataSource = dataSource;
    if (dataSource) {
        m_links = {
            connect(dataSource, &TDataSource::stateChanged, this, &TDBGrid::dataSetStateChanged),
            connect(dataSource, &TDataSource::currentChanged, this, &TDBGrid::syncCurrent),
            connect(dataSource, &TDataSource::updateData, this,
                    [this] {
                        if (!commitEditor())
                            m_dataSource->refuseUpdate();
                    }),
        };
    }
    m_model->setDataSource(dataSource);
}

QFont TDBGrid::titleFont() const
{
    return horizontalHeader()->font();
}

void TDBGrid::setTitleFont(const QFont& font)
{
    horizontalHeader()->setFont(font);
    applyColumnWidths();
}

int TDBGrid::defaultColumnWidth(int column) const
{
    const TField* f = m_model->field(column);
    if (!f)
        return horizontalHeader()->defaultSectionSize();
    // Qt's fonts have no overhang: the width of "0" is the advance.
    const int overhang = 0;
    const int zero = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
    const int width = (zero - overhang) * f->displayWidth() + overhang + 4;
    const int titleWidth = QFontMetrics(titleFont()).horizontalAdvance(f->displayName()) + 4;
    return std::max(width, titleWidth);
}

void TDBGrid::applyColumnWidths()
{
    for (int column = 0; column < m_model->columnCount(); ++column)
        horizontalHeader()->resizeSection(column, defaultColumnWidth(column));
}

void TDBGrid::applyRowHeight()
{
    // Compact rows, as a classic data grid has them: the text and a few pixels.
    const int height = fontMetrics().height() + 4;
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
}

void TDBGrid::applyInactiveSelection()
{
    // Where the style paints a selection alike with and without the focus, the grid without it
    // marks its current cell in a button's grey, so that the user sees which grid takes the keys.
    QPalette colours = palette();
    if (colours.color(QPalette::Inactive, QPalette::Highlight) !=
        colours.color(QPalette::Active, QPalette::Highlight))
        return;
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Inactive, QPalette::Button).darker(112));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Inactive, QPalette::ButtonText));
    setPalette(colours);
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const QScopedValueRollback<bool> closing(m_closingEditor, true);
    QTableView::closeEditor(editor, hint);
}

// The focus going between the grid and its own cell editor, as it does twice in every edit, changes
// the look of the current cell only: the view's handlers would paint every cell again.
void TDBGrid::focusInEvent(QFocusEvent* event)
{
    if (!m_closingEditor) {
        QTableView::focusInEvent(event);
        return;
    }
    setAttribute(Qt::WA_InputMethodEnabled, bool(currentIndex().flags() & Qt::ItemIsEditable));
    update(currentIndex());
}

void TDBGrid::focusOutEvent(QFocusEvent* event)
{
    if (!ownsWidget(QApplication::focusWidget()))
        QTableView::focusOutEvent(event);
}

bool TDBGrid::viewportEvent(QEvent* event)
{
    // A cell editor shown or hidden asks the viewport's parent to lay out its children again. The
    // grid's layout never depends on its editors, and laying it out repaints its scroll bars and
    // everything behind them, twice in every edit.
    if (event->type() == QEvent::LayoutRequest)
        return true;
    return QTableView::viewportEvent(event);
}

void TDBGrid::initViewItemOption(QStyleOptionViewItem* option) const
{
    QTableView::initViewItemOption(option);
    // Cells are drawn active only while the keys come to this grid (or its cell editor).
    if (!ownsWidget(QApplication::focusWidget()))
        option->state &= ~QStyle::State_Active;
}

void TDBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
        applyColumnWidths();
    }
}

bool TDBGrid::commitEditor()
{
    if (state() != EditingState)
        return true;
    const QModelIndex index = currentIndex();
    auto* editor = qobject_cast<QLineEdit*>(indexWidget(index));
    if (!editor)
        return true;
    if (!m_model->setData(index, editor->text(), Qt::EditRole))
        return false;
    // The text is in the field now; later refreshes of the row may show it again.
    editor->setModified(false);
    return true;
}

void TDBGrid::startAutoEdit()
{
    if (m_dataSource)
        runHandler(this, [this] { m_dataSource->edit(); });
}

void TDBGrid::dropEditor()
{
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    // Under a message box the editor is still the window's focus widget, not the application's:
    // the grid takes that place, so that the keys go on coming here once the box closes.
    const bool hadFocus = window()->focusWidget() == editor;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (hadFocus)
        setFocus();
}

void TDBGrid::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The editor's text goes with its record. The base would first move the current cell to the
    // next row, writing the text into the record that takes the removed one's place.
    const int row = currentIndex().row();
    if (row >= start && row <= end)
        dropEditor();
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void TDBGrid::dataSetStateChanged()
{
    // After a post or cancel the editor's text is either in the record or thrown away.
    const TDataSetState state = m_dataSource ? m_dataSource->state() : dsInactive;
    if (state != dsEdit && state != dsInsert)
        dropEditor();
    syncCurrent();
}

TDBGrid::Indicator TDBGrid::indicator(int row) const
{
    const TClientDataSet* ds = m_dataSource ? m_dataSource->linkedDataSet() : nullptr;
    if (!ds || !ds->active() || row < 0 || row != ds->recNo())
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

void TDBGrid::updateIndicator()
{
    // Repaints the sections whose mark changed, and nothing else: announcing header data would
    // have the view lay itself out again.
    if (m_model->isChangingRows())
        return;
    const TClientDataSet* ds = m_dataSource ? m_dataSource->linkedDataSet() : nullptr;
    const int row = ds && ds->active() ? ds->recNo() : -1;
    const Indicator mark = indicator(row);
    if (row == m_markedRow && mark == m_mark)
        return;
    auto* header = static_cast<IndicatorHeader*>(verticalHeader());
    for (int section : {m_markedRow, row}) {
        if (section >= 0 && section < header->count())
            header->updateSection(section);
    }
    m_markedRow = row;
    m_mark = mark;
}

void TDBGrid::syncCurrent()
{
    updateIndicator();
    const TClientDataSet* ds = m_dataSource ? m_dataSource->linkedDataSet() : nullptr;
    if (!ds || !ds->active() || m_model->isChangingRows())
        return;
    const int row = ds->recNo();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int column = std::max(currentIndex().column(), 0);
    const QModelIndex target = m_model->index(row, std::min(column, m_model->columnCount() - 1));
    if (!target.isValid() || target == currentIndex())
        return;
    if (currentIndex().row() != row)
        dropEditor();
    m_syncing = true;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base commits and closes an editor left open on the previous cell.
    QTableView::currentChanged(current, previous);
    if (m_syncing || m_model->isChangingRows() || !current.isValid() || !m_dataSource)
        return;
    TClientDataSet* ds = m_dataSource->linkedDataSet();
    if (!ds || !ds->active() || current.row() == ds->recNo())
        return;
    const QPersistentModelIndex target(current);
    runHandler(this, [&] {
        // Leaving a row posts it, or cancels it when nothing was changed; a cancelled new row
        // disappears, and the persistent index follows the rows that move up.
        m_dataSource->checkBrowseMode();
        if (target.isValid() && target.row() != ds->recNo())
            ds->moveTo(target.row());
    });
    syncCurrent();
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    TClientDataSet* ds = m_dataSource ? m_dataSource->linkedDataSet() : nullptr;
    if (ds && ds->active()) {
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
            deleteCurrentRecord();
            return;
        }
        if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
            runHandler(this, [&] { ds->insert(); });
            return;
        }
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
            (ds->state() == dsEdit || ds->state() == dsInsert)) {
            cancelRecord();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::deleteCurrentRecord()
{
    TClientDataSet* ds = m_dataSource ? m_dataSource->linkedDataSet() : nullptr;
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    if (m_confirmDelete && !confirmBox(QStringLiteral("Delete record?"), this))
        return;
    runHandler(this, [&] { ds->deleteRecord(); });
}

void TDBGrid::cancelRecord()
{
    dropEditor();
    TClientDataSet* ds = m_dataSource ? m_dataSource->linkedDataSet() : nullptr;
    if (ds && ds->active())
        runHandler(this, [&] { ds->cancel(); });
}

bool TDBGrid::ownsWidget(const QWidget* widget) const
{
    return widget && (widget == this || isAncestorOf(widget));
}

void TDBGrid::focusMoved(QWidget* old, QWidget* now)
{
    // Leaving the grid for another control of the window cancels a new row nobody typed into.
    // Focus going to another window (a message box) is not leaving.
    if (!ownsWidget(old) || ownsWidget(now) || !now || now->window() != window())
        return;
    TClientDataSet* ds = m_dataSource ? m_dataSource->linkedDataSet() : nullptr;
    if (!ds || ds->state() != dsInsert)
        return;
    if (!commitEditor())
        return;
    if (!ds->modified())
        runHandler(this, [&] { ds->cancel(); });
}
