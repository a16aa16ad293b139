/*
 * Runs the dialog that shows one failed change of a data set and asks how to reconcile it. The
 * constructor wires the form from its generated UI, and FormCreate builds the field rows, the
 * column headers and one radio button per offered action. Each later show, filter toggle or action
 * change goes to DisplayFieldValues, which rebuilds the grid from those rows. m_newValueCells maps
 * each grid row to the field row it shows, so text typed into the new-value column lands in that
 * row's EditText. AskReconcileAction runs the dialog modally and applies the corrections when
 * Correct was chosen.
 */
#include "reconcileerrorform.h"

#include "dataset.h"
#include "designfont.h"
#include "exceptions.h"
#include "messageboxes.h"
#include "reconcilegrid.h"
#include "ui_reconcileerrorform.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>

namespace {

// The dialog's warning sign, 32 x 32: a yellow triangle with a rounded black outline and an
// exclamation mark, over a grey shadow offset below and to the right.
QPixmap warningIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath triangle;
    triangle.moveTo(15.5, 2.5);
    triangle.lineTo(28.5, 27.5);
    triangle.lineTo(2.5, 27.5);
    triangle.closeSubpath();

    QPen outline(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPen shadowPen(QColor(128, 128, 128), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    painter.setPen(shadowPen);
    painter.setBrush(QColor(128, 128, 128));
    // The shadow is drawn first, so the yellow triangle, 2 units up and left of it, covers all but
    // its lower-right edge.
    painter.drawPath(triangle.translated(2.0, 2.0));

    painter.setPen(outline);
    painter.setBrush(QColor(255, 255, 0));
    painter.drawPath(triangle);

    // The mark: a bar narrowing downwards and a round dot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    QPainterPath bar;
    bar.moveTo(13.6, 9.5);
    bar.lineTo(17.4, 9.5);
    bar.lineTo(16.4, 19.5);
    bar.lineTo(14.6, 19.5);
    bar.closeSubpath();
    painter.drawPath(bar);
    painter.drawEllipse(QPointF(15.5, 23.2), 1.8, 1.8);
    return pixmap;
}

} // namespace

TReconcileErrorForm::TReconcileErrorForm(TDataSet* dataSet, TUpdateKind updateKind,
                                         const EReconcileError& reconcileError, QWidget* parent)
    : QDialog(parent), SourceDataSet(dataSet), FailureError(&reconcileError), FailedKind(updateKind)
{
    Ui::ReconcileErrorForm ui;
    ui.setupUi(this);
    // The widget pointers are copied out of the local Ui object, which ends with the constructor,
    // while the widgets stay children of the dialog.
    UpdateType = ui.UpdateType;
    UpdateData = ui.UpdateData;
    ActionGroup = ui.ActionGroup;
    CancelBtn = ui.CancelBtn;
    OKBtn = ui.OKBtn;
    ConflictsOnly = ui.ConflictsOnly;
    IconImage = ui.IconImage;
    ErrorMsg = ui.ErrorMsg;
    ChangedOnly = ui.ChangedOnly;

    // A fixed dialog frame: no resizing, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(designFont());
    // Labels take the size of their captions.
    ui.Label1->adjustSize();
    ui.Label3->adjustSize();
    UpdateType->adjustSize();
    IconImage->setPixmap(warningIcon());
    QPalette memoPalette = ErrorMsg->palette();
    // The message area takes the button colour as its background instead of an input field's
    // colour.
    memoPalette.setBrush(QPalette::Base, memoPalette.brush(QPalette::Button));
    ErrorMsg->setPalette(memoPalette);
    m_actionButtons = new QButtonGroup(this);

    // Like any text grid, it starts on its first cell that is not fixed.
    UpdateData->setCurrentCell(0, 1);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TReconcileErrorForm::reject);
    connect(UpdateData, &ReconcileGrid::selectCell, this, &TReconcileErrorForm::UpdateDataSelectCell);
    connect(UpdateData, &ReconcileGrid::setEditText, this, &TReconcileErrorForm::UpdateDataSetEditText);
    // These signals also fire while FormCreate checks the first action and the conflicts filter.
    // DisplayFieldValues returns early then, because the dialog is not yet visible.
    connect(m_actionButtons, &QButtonGroup::buttonToggled, this, &TReconcileErrorForm::ActionGroupClick);
    connect(ConflictsOnly, &QCheckBox::toggled, this, &TReconcileErrorForm::DisplayFieldValues);
    connect(ChangedOnly, &QCheckBox::toggled, this, &TReconcileErrorForm::DisplayFieldValues);

    // An error here is shown, and the dialog is made all the same.
    runHandler(nullptr, [this] { FormCreate(); });

    centreOnScreen();
}

TReconcileErrorForm::~TReconcileErrorForm()
{
    // runHandler keeps an error from FormDestroy inside the destructor, which must not throw.
    runHandler(nullptr, [this] { FormDestroy(); });
}

void TReconcileErrorForm::reject()
{
    // Escape, the close button and Cancel all end with mrCancel, which AskReconcileAction answers
    // with Abort.
    done(mrCancel);
}

void TReconcileErrorForm::FormCreate()
{
    // Without a data set nothing is filled: FieldRows stays unset, no action button exists, and
    // selectedAction gives no value.
    if (!SourceDataSet)
        return;
    FieldRows = std::make_unique<TFieldRows>();
    // If this throws, FieldRows keeps the rows made so far and nothing below runs, so the dialog
    // gets no action buttons.
    const TColumnPlan plan = CollectFieldRows(*SourceDataSet, FailedKind, *FieldRows);
    // Four columns, the most any plan has, make room for every header cell before the grid is cut
    // back to the plan's count.
    UpdateData->setGridColumnCount(4);
    for (int col = 0; col < plan.Headers.size(); ++col)
        UpdateData->setCells(col, 0, plan.Headers.at(col));
    UpdateData->setGridColumnCount(plan.ColumnCount);
    m_plan = plan;
    ConflictColumn = plan.ConflictColumn;
    NewColumn = plan.NewColumn;
    OldColumn = plan.OldColumn;

    setWindowTitle(QStringLiteral("Update Error - %1").arg(SourceDataSet->objectName()));
    UpdateType->setText(UpdateKindCaption(FailedKind));
    UpdateType->adjustSize();
    QString message = FailureError->message();
    if (!FailureError->context().isEmpty())
        message += QLatin1Char('\n') + FailureError->context();
    ErrorMsg->setPlainText(message);

    ConflictsOnly->setEnabled(ConflictColumn > 0);
    // The conflicts filter starts checked whenever there is a conflict column to filter on.
    // ChangedOnly is offered only when a new-value column exists, which a Deleted change lacks.
    ConflictsOnly->setChecked(ConflictsOnly->isEnabled());
    ChangedOnly->setEnabled(NewColumn > 0);

    QList<QRadioButton*> buttons;
    for (const TActionChoice& choice : FillActionChoices(plan)) {
        auto* button = new QRadioButton(choice.Caption, ActionGroup);
        ActionGroup->layout()->addWidget(button);
        // The button id is the action's value, so selectedAction can turn checkedId back into the
        // action.
        m_actionButtons->addButton(button, int(choice.Action));
        buttons.append(button);
    }
    if (!buttons.isEmpty()) {
        buttons.first()->setChecked(true);
        // Keyboard order: the actions, the grid, the two filters, OK, Cancel.
        for (int i = 1; i < buttons.size(); ++i)
            setTabOrder(buttons.at(i - 1), buttons.at(i));
        setTabOrder(buttons.last(), UpdateData);
        setTabOrder(UpdateData, ConflictsOnly);
        setTabOrder(ConflictsOnly, ChangedOnly);
        setTabOrder(ChangedOnly, OKBtn);
        setTabOrder(OKBtn, CancelBtn);
        buttons.first()->setFocus();
    }

    UpdateData->setDefaultRowHeight(
        QFontMetrics(UpdateData->font()).size(0, QStringLiteral("SWgjp")).height() + 7);
}

void TReconcileErrorForm::FormDestroy()
{
    // The cell map holds raw pointers into FieldRows, so it is emptied before the rows are freed.
    m_newValueCells.clear();
    FieldRows.reset();
}

void TReconcileErrorForm::UpdateDataSetEditText(int ACol, int ARow, const QString& Value)
{
    // Typing in other columns, or in a grid row with no entry in the map, is ignored; rows bound
    // to no field row hold null and are skipped below.
    if (ACol != NewColumn || NewColumn <= 0 || ARow < 0 || ARow >= int(m_newValueCells.size()))
        return;
    if (TFieldData* row = m_newValueCells.at(ARow)) {
        row->EditText = Value;
        row->IsEdited = true;
    }
}

void TReconcileErrorForm::DisplayFieldValues()
{
    if (!isVisible())
        return;
    // With no action checked, as after a failed FormCreate, the rows are shown as for Skip.
    const TReconcileAction action = selectedAction().value_or(TReconcileAction::Skip);
    UpdateData->setCol(1);
    UpdateData->setRow(1);

    // Row 1 stands for "nothing to show" until a field row takes it.
    UpdateData->setGridRowCount(2);
    UpdateData->setCells(0, 1, NoRecordsText);
    for (int col = 1; col < UpdateData->columnCount(); ++col)
        UpdateData->setCells(col, 1, QString());
    // Entries 0 and 1 start null, and bindNewValueCell fills row 1 and upward as field rows are
    // listed.
    m_newValueCells.assign(2, nullptr);

    int gridRow = 1;
    if (FieldRows) {
        for (const auto& fieldRow : *FieldRows) {
            // Rows hidden by the filters take no grid row, so grid rows and field rows drift apart
            // and only m_newValueCells relates them.
            if (!FieldRowVisible(*fieldRow, ConflictsOnly->isChecked(), ChangedOnly->isChecked()))
                continue;
            UpdateData->setGridRowCount(gridRow + 1);
            const QStringList texts = FieldRowCellTexts(*fieldRow, m_plan, action);
            for (int col = 0; col < texts.size(); ++col)
                UpdateData->setCells(col, gridRow, texts.at(col));
            // Only a plan with a new-value column binds cells, so for a Deleted change every entry
            // stays null.
            if (NewColumn > 0)
                bindNewValueCell(gridRow, fieldRow.get());
            ++gridRow;
        }
    }
    FitColumnWidths();
}

void TReconcileErrorForm::UpdateDataSelectCell(int ACol, int ARow, bool& CanSelect)
{
    Q_UNUSED(ARow);
    Q_UNUSED(CanSelect);
    // Editing is switched on only for the new-value column while Correct is selected. CanSelect is
    // left alone, so every cell can still be selected.
    UpdateData->setEditing(NewColumn > 0 && ACol == NewColumn &&
                           selectedAction() == TReconcileAction::Correct);
}

void TReconcileErrorForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Now that the frame is known, centre the whole window.
    if (!event->spontaneous())
        centreOnScreen();
    // Every show rebuilds the grid, since DisplayFieldValues does nothing while the dialog is
    // hidden.
    DisplayFieldValues();
}

void TReconcileErrorForm::centreOnScreen()
{
    if (const QScreen* screen = this->screen()) {
        const QRect frame = frameGeometry();
        // For an available area centred on (959, 519) and a 400 by 300 frame, the offset is (199,
        // 149) and the frame moves to (760, 370).
        move(screen->availableGeometry().center() -
             QPoint((frame.width() - 1) / 2, (frame.height() - 1) / 2));
    }
}

void TReconcileErrorForm::ActionGroupClick(QAbstractButton* button, bool checked)
{
    Q_UNUSED(button);
    // Only the newly selected choice counts; the one losing its check says nothing.
    if (checked)
        DisplayFieldValues();
}

void TReconcileErrorForm::FitColumnWidths()
{
    const int valueColumns = UpdateData->columnCount() - 1;
    if (valueColumns < 1)
        return;
    // The value columns share what column 0 leaves of the client width, each one pixel short. With
    // 500 pixels, a 120-pixel name column and 3 value columns, share is 126 and each column is 125
    // wide.
    const int share = (UpdateData->clientWidth() - UpdateData->columnWidth(0)) / valueColumns;
    for (int col = 1; col <= valueColumns; ++col)
        UpdateData->setColumnWidth(col, share - 1);
}

std::optional<TReconcileAction> TReconcileErrorForm::selectedAction() const
{
    const int id = m_actionButtons->checkedId();
    // checkedId is -1 while no button of the group is checked.
    if (id < 0)
        return std::nullopt;
    return TReconcileAction(id);
}

void TReconcileErrorForm::bindNewValueCell(int row, TFieldData* fieldRow)
{
    if (int(m_newValueCells.size()) <= row)
        m_newValueCells.resize(row + 1, nullptr);
    m_newValueCells[row] = fieldRow;
}

TReconcileAction AskReconcileAction(TDataSet* dataSet, TUpdateKind updateKind,
                                    const EReconcileError& reconcileError)
{
    // The form, and the field rows it owns, live until this function returns, so ApplyCorrections
    // below can still reach them.
    const auto form = std::make_unique<TReconcileErrorForm>(dataSet, updateKind, reconcileError);
    if (form->exec() != TReconcileErrorForm::mrOk)
        return TReconcileAction::Abort;
    // Without choices (its create step failed) the dialog has nothing to answer with.
    const std::optional<TReconcileAction> action = form->selectedAction();
    if (!action)
        return TReconcileAction::Abort;
    // Corrections are written only for Correct. An error from ApplyCorrections leaves this
    // function, and the unique_ptr still frees the form.
    if (*action == TReconcileAction::Correct && form->FieldRows)
        ApplyCorrections(*form->FieldRows);
    return *action;
}
