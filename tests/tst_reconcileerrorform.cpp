/*
 * Checks the reconcile error dialog and the modal AskReconcileAction call that wraps it, against a
 * scripted data set whose new, old and current values are set per test. makeDataSet picks the
 * values for each kind of failed change, and the helpers read the dialog back through object
 * names. Grid rows come back as "|"-joined cells, radio captions come back with a leading "*" on
 * the checked one, and the current cell comes back as "col,row". Tests that call
 * AskReconcileAction register a ModalAnswerer callback first, because the call does not return
 * until that callback has acted on the dialog and closed it. Results are then checked through the
 * returned action and the data set's writes list.
 */
#include "modalanswer.h"
#include "reconcileerrorform.h"
#include "reconcilefixture.h"
#include "reconcilegrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

using Script = ScriptedDataSet::Script;

// Hour and minute default to zero, so dt(2024, 3, 7) is midnight, which is what a date typed
// without a time is compared against.
DateTime dt(int y, int mo, int d, int h = 0, int mi = 0)
{
    return DateTime(QDate(y, mo, d), QTime(h, mi));
}

// The failed changes the dialog is opened for.
enum class Change {
    Conflict, // user 2 changed data; user 1 had meanwhile changed nome from "Mario" to "Maria"
    Plain,    // a modified row with no current values reported
    Deleted,  // a deleted row whose nome was changed meanwhile
    Inserted, // an inserted row, no current values
    Broken,   // a modified row whose second field cannot be read
};

// Each Script lists a field's new, old and current value in that order, as the grid's nome row
// shows: for Conflict, "<Unchanged>|Maria|Mario" comes from new none, current "Maria" and old
// "Mario". An empty FieldValue means the role has no value.
std::unique_ptr<ScriptedDataSet> makeDataSet(Change change, const QString& name = QString())
{
    auto dataSet = std::make_unique<ScriptedDataSet>(name);
    const FieldValue none;
    // An inserted row has no old values, so every old value stays empty; the other kinds share id
    // 7, "Mario" and 1 Mar 2024 09:30.
    const bool inserted = change == Change::Inserted;
    const FieldValue oldId = inserted ? none : FieldValue(qint64(7));
    const FieldValue oldName = inserted ? none : FieldValue("Mario");
    const FieldValue oldDate = inserted ? none : FieldValue(dt(2024, 3, 1, 9, 30));
    FieldValue newName = none;
    FieldValue newDate = none;
    FieldValue curName = none;
    // Only Conflict and Deleted give nome a current value, and only those two open with the
    // conflict filter enabled and the five actions.
    switch (change) {
    case Change::Conflict:
        newDate = dt(2024, 3, 6, 10, 0);
        curName = "Maria";
        break;
    case Change::Plain:
    case Change::Broken:
        newName = "Mara";
        break;
    case Change::Deleted:
        curName = "Maria";
        break;
    case Change::Inserted:
        newName = "Luca";
        newDate = dt(2024, 3, 6, 10, 0);
        break;
    }
    // The id never gets a new or current value, so its row shows "<Unchanged>" in the value
    // columns and 7 as the original.
    dataSet->add<TAutoIncField>(Script{none, oldId, none}, QStringLiteral("id"));
    // The fourth element is true only for Broken; with it, reading nome fails with "Cannot read
    // field 'nome'", as createErrorIsShownAndDialogStillOpens expects.
    dataSet->add<TWideStringField>(Script{newName, oldName, curName, change == Change::Broken},
                                   QStringLiteral("nome"), 50);
    // The calculated field eta has no script and never appears as a grid row: the rows list only
    // id, nome and Data.
    dataSet->addDerived(fkCalculated, QStringLiteral("eta"));
    TField* date = dataSet->add<TDateTimeField>(Script{newDate, oldDate, none}, QStringLiteral("data"));
    // The display label, not the field name, fills the first column, so rows read "Data|..." while
    // id and nome show their field names.
    date->setDisplayLabel(QStringLiteral("Data"));
    return dataSet;
}

// Conflict, Plain and Broken are all modified rows, so every kind not listed maps to Modified.
TUpdateKind kindOf(Change change)
{
    switch (change) {
    case Change::Deleted:
        return TUpdateKind::Deleted;
    case Change::Inserted:
        return TUpdateKind::Inserted;
    default:
        return TUpdateKind::Modified;
    }
}

// Used as the message of every EReconcileError here, so it is also the first line of the dialog's
// ErrorMsg text.
const QString recordChanged = QStringLiteral("Record not found or changed by another user");

ReconcileGrid* gridOf(QWidget* dialog)
{
    return dialog->findChild<ReconcileGrid*>(QStringLiteral("UpdateData"));
}

template <typename T> T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

// Row 0 is the header row, so from = 1 lists data rows only. Empty cells leave adjacent bars: an
// empty four-column row reads "|||".
QStringList gridRows(ReconcileGrid* grid, int from = 1)
{
    QStringList rows;
    for (int row = from; row < grid->gridRowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < grid->columnCount(); ++col)
            cells.append(grid->cells(col, row));
        rows.append(cells.join(u'|'));
    }
    return rows;
}

// Reads row 0 only; value(0) yields an empty string when the grid has no rows at all.
QStringList headers(ReconcileGrid* grid)
{
    return gridRows(grid, 0).value(0).split(u'|');
}

QList<QRadioButton*> choiceButtons(QWidget* dialog)
{
    // The buttons come back in the group's child order, which the expected caption lists rely on:
    // Skip, Cancel, Correct, then Refresh and Merge when present.
    return child<QGroupBox>(dialog, "ActionGroup")->findChildren<QRadioButton*>();
}

QStringList choices(QWidget* dialog)
{
    QStringList captions;
    for (QRadioButton* button : choiceButtons(dialog))
        captions.append(button->isChecked() ? QLatin1Char('*') + button->text() : button->text());
    return captions;
}

void choose(QWidget* dialog, const QString& caption)
{
    // A caption that matches no button clicks nothing, so the current choice stays.
    for (QRadioButton* button : choiceButtons(dialog)) {
        if (button->text() == caption)
            button->click();
    }
}

QLineEdit* openEditor(ReconcileGrid* grid)
{
    // The grid's in-place editor is looked for among the viewport's line edits, and only a visible
    // one counts as open.
    for (QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>()) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

// Types into the grid's current cell as a user does and ends with `end`; false when the cell
// cannot be edited.
bool typeIntoCurrentCell(ReconcileGrid* grid, const QString& text, Qt::Key end = Qt::Key_Return)
{
    // The first character goes to the grid itself, which opens the editor as a keypress would; the
    // text must therefore be non-empty.
    QTest::keyClick(grid, text.at(0).toLatin1());
    QLineEdit* editor = openEditor(grid);
    // No visible editor after that key means the current cell does not accept editing.
    if (!editor)
        return false;
    // The rest of the text goes into the open editor, and the end key, Return by default, finishes
    // the edit.
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, end);
    return true;
}

QString currentCell(ReconcileGrid* grid)
{
    // Column, then row; "1,1" is the first value column of the first data row.
    return QStringLiteral("%1,%2").arg(grid->col()).arg(grid->row());
}

} // namespace

class TestReconcileErrorForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void openingState_data();
    void openingState();
    void keyboardOrder();
    void switchingActionsAndFilters_data();
    void switchingActionsAndFilters();
    void noRecordsRowFeedsNoField();
    void editingFollowsTheCurrentCell();
    void deletedRowIsNeverEditable();
    void okAnswersTheSelectedAction_data();
    void okAnswersTheSelectedAction();
    void okWithCorrectWritesCorrections();
    void refusedCorrectionPropagatesAfterFreeing();
    void closingAnswersAbort_data();
    void closingAnswersAbort();
    void createErrorIsShownAndDialogStillOpens();
    void screenshot();
};

void TestReconcileErrorForm::initTestCase()
{
    // Fixes the locale, so that dates show as "1 Mar 2024 09:30:00" and typed text such as "7 Mar
    // 2024" parses the same on every machine.
    QLocale::setDefault(QLocale::c());
    QApplication::setApplicationDisplayName(QStringLiteral("Reconcile test"));
}

void TestReconcileErrorForm::openingState_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("kindCaption");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("filters"); // conflicts enabled/checked, changed enabled/checked: "EC" "e-" …
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("valueWidth");

    // Three actions are offered when no field has a conflicting value and five when one does, with
    // Skip checked at first either way.
    const QStringList three{"*Skip", "Cancel", "Correct"};
    const QStringList five{"*Skip", "Cancel", "Correct", "Refresh", "Merge"};
    const QString u = QStringLiteral("<Unchanged>");

    // Conflict opens with the conflict filter enabled and checked, so only nome, the one field
    // with a current value, is listed.
    QTest::newRow("modified with conflict")
        << int(Change::Conflict) << QString() << QString() << "Update Error - "
        << "Modified" << recordChanged << "ECE-" << five
        << QStringList{"Field Name", "Modified Value", "Conflicting Value", "Original Value"}
        << QStringList{"nome|<Unchanged>|Maria|Mario"} << 126;
    // A data set name is appended to the title after " - ", and a non-empty context is appended to
    // the message on a new line.
    QTest::newRow("modified without conflict")
        << int(Change::Plain) << "ClientDataSet2"
        << "line 2"
        << "Update Error - ClientDataSet2"
        << "Modified" << recordChanged + "\nline 2"
        << "e-E-" << three << QStringList{"Field Name", "Modified Value", "Original Value"}
        << QStringList{"id|<Unchanged>|7", "nome|Mara|Mario", "Data|<Unchanged>|1 Mar 2024 09:30:00"} << 189;
    // For a deleted row the original values come before the conflicting ones, and there is no
    // column for new values.
    QTest::newRow("deleted") << int(Change::Deleted) << QString() << QString() << "Update Error - "
                             << "Deleted" << recordChanged << "ECe-" << five
                             << QStringList{"Field Name", "Original Value", "Conflicting Value"}
                             << QStringList{"nome|Mario|Maria"} << 189;
    // An inserted row shows only its inserted values; the id has none and reads "<Unchanged>".
    QTest::newRow("inserted") << int(Change::Inserted) << QString() << QString() << "Update Error - "
                              << "Inserted" << recordChanged << "e-E-" << three
                              << QStringList{"Field Name", "Inserted Value"}
                              << QStringList{"id|" + u, "nome|Luca", "Data|6 Mar 2024 10:00:00"} << 380;
}

void TestReconcileErrorForm::openingState()
{
    QFETCH(int, change);
    QFETCH(QString, name);
    QFETCH(QString, context);
    QFETCH(QString, title);
    QFETCH(QString, kindCaption);
    QFETCH(QString, message);
    QFETCH(QString, filters);
    QFETCH(QStringList, choices);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, rows);
    QFETCH(int, valueWidth);

    const auto dataSet = makeDataSet(Change(change), name);
    // Message, context and error code, in that order; the context is empty in every test except
    // "modified without conflict".
    const EReconcileError error(recordChanged, context, 1);
    TReconcileErrorForm form(dataSet.get(), kindOf(Change(change)), error);
    QCOMPARE(form.objectName(), QStringLiteral("ReconcileErrorForm"));
    // Nothing is shown before the dialog is: one empty row.
    QCOMPARE(gridRows(gridOf(&form)), QStringList{QString(headers.size() - 1, u'|')});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // A fixed dialog frame, centred on the screen.
    QCOMPARE(form.size(), QSize(527, 311));
    // Equal minimum and maximum sizes keep the frame from being resized.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // The offset is taken against the screen's available area, and up to 2 pixels in x and y
    // together are allowed.
    const QPoint offCentre = form.frameGeometry().center() - form.screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

    QCOMPARE(form.windowTitle(), title);
    QCOMPARE(child<QLabel>(&form, "UpdateType")->text(), kindCaption);
    QCOMPARE(child<QPlainTextEdit>(&form, "ErrorMsg")->toPlainText(), message);
    // "E" or "e" for enabled or disabled, then "C" or "-" for checked or not; both boxes together
    // give strings like "ECE-".
    auto state = [](QCheckBox* box) {
        return QString(box->isEnabled() ? u'E' : u'e') + (box->isChecked() ? u'C' : u'-');
    };
    QCOMPARE(state(child<QCheckBox>(&form, "ConflictsOnly")) + state(child<QCheckBox>(&form, "ChangedOnly")),
             filters);
    // The global qualifier is needed because the fetched local variable choices hides the helper
    // of the same name; the same holds for ::headers below.
    QCOMPARE(::choices(&form), choices);

    ReconcileGrid* grid = gridOf(&form);
    QCOMPARE(::headers(grid), headers);
    QCOMPARE(gridRows(grid), rows);
    // The fixed first column never becomes current, so the dialog opens on column 1 of the first
    // data row.
    QCOMPARE(currentCell(grid), QStringLiteral("1,1"));
    QVERIFY(!grid->editing());

    QCOMPARE(grid->clientWidth(), 500);
    QCOMPARE(grid->columnWidth(0), 119);
    for (int col = 1; col < grid->columnCount(); ++col)
        QCOMPARE(grid->columnWidth(col), valueWidth);
    // The expected row height is the grid font's height for a sample text plus 7 pixels, and the
    // header row must match it.
    const int rowHeight = QFontMetrics(grid->font()).size(0, QStringLiteral("SWgjp")).height() + 7;
    QCOMPARE(grid->defaultRowHeight(), rowHeight);
    QCOMPARE(grid->horizontalHeader()->height(), rowHeight);
}

void TestReconcileErrorForm::keyboardOrder()
{
    const auto dataSet = makeDataSet(Change::Conflict);
    const EReconcileError error(recordChanged, QString(), 1);
    TReconcileErrorForm form(dataSet.get(), TUpdateKind::Modified, error);
    form.show();
    // The form has to be the active window before focusWidget reports a widget and Tab moves focus
    // within it.
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Radio buttons are identified by their caption and every other widget by its object name,
    // with "(none)" when nothing has focus.
    auto focused = [] {
        QWidget* widget = QApplication::focusWidget();
        if (auto* button = qobject_cast<QRadioButton*>(widget))
            return button->text();
        return widget ? widget->objectName() : QStringLiteral("(none)");
    };
    QStringList order{focused()};
    // Six Tabs pass through every stop once and wrap from CancelBtn back to the checked radio
    // button.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(focused());
    }
    QCOMPARE(order, (QStringList{"Skip", "UpdateData", "ConflictsOnly", "ChangedOnly", "OKBtn", "CancelBtn",
                                 "Skip"}));
    // Because OK is the default button, Return answers OK, which okAnswersTheSelectedAction relies
    // on.
    QVERIFY(child<QPushButton>(&form, "OKBtn")->isDefault());
}

void TestReconcileErrorForm::switchingActionsAndFilters_data()
{
    QTest::addColumn<bool>("conflictsOnly");
    QTest::addColumn<bool>("changedOnly");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("rows");

    // With the conflict filter off, Skip lists all three fields: id has no value to compare, nome
    // has a conflicting value and data has a new one.
    const QString id = QStringLiteral("id|<Unchanged>|<Unchanged>|7");
    const QString nome = QStringLiteral("nome|<Unchanged>|Maria|Mario");
    const QString data = QStringLiteral("Data|6 Mar 2024 10:00:00|<Unchanged>|1 Mar 2024 09:30:00");
    QTest::newRow("all, skip") << false << false << "Skip" << QStringList{id, nome, data};
    // Only data has a new value, so the changed filter keeps just that row.
    QTest::newRow("changed only") << false << true << "Skip" << QStringList{data};
    // Under Merge the original column of nome shows the conflicting "Maria" instead of "Mario".
    QTest::newRow("conflicts only, merge")
        << true << false << "Merge" << QStringList{"nome|<Unchanged>|Maria|Maria"};
    // Refresh drops the new data value to "<Unchanged>" and shows nome's original as the
    // database's "Maria".
    QTest::newRow("all, refresh") << false << false << "Refresh"
                                  << QStringList{id, "nome|<Unchanged>|Maria|Maria",
                                                 "Data|<Unchanged>|<Unchanged>|1 Mar 2024 09:30:00"};
    QTest::newRow("changed only, cancel")
        << false << true << "Cancel" << QStringList{"Data|<Unchanged>|<Unchanged>|1 Mar 2024 09:30:00"};
    // No field has both a new and a conflicting value, so the grid shows only the placeholder row.
    QTest::newRow("both") << true << true << "Skip" << QStringList{"<No Records>|||"};
}

void TestReconcileErrorForm::switchingActionsAndFilters()
{
    QFETCH(bool, conflictsOnly);
    QFETCH(bool, changedOnly);
    QFETCH(QString, action);
    QFETCH(QStringList, rows);

    const auto dataSet = makeDataSet(Change::Conflict);
    const EReconcileError error(recordChanged, QString(), 1);
    TReconcileErrorForm form(dataSet.get(), TUpdateKind::Modified, error);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ReconcileGrid* grid = gridOf(&form);

    // Go through a filled grid first, so that rows left over from it would show.
    child<QCheckBox>(&form, "ConflictsOnly")->click();
    // Unchecking the conflict filter gives three data rows plus the header row, so four grid rows
    // in all.
    QCOMPARE(grid->gridRowCount(), 4);
    choose(&form, action);
    // The click above unchecked the box, so it is clicked again only when the row wants conflicts
    // shown.
    if (child<QCheckBox>(&form, "ConflictsOnly")->isChecked() != conflictsOnly)
        child<QCheckBox>(&form, "ConflictsOnly")->click();
    if (changedOnly)
        child<QCheckBox>(&form, "ChangedOnly")->click();
    QCOMPARE(gridRows(grid), rows);
    // Whatever the refill, the current cell goes back to 1,1.
    QCOMPARE(currentCell(grid), QStringLiteral("1,1"));
}

void TestReconcileErrorForm::noRecordsRowFeedsNoField()
{
    const auto dataSet = makeDataSet(Change::Conflict);
    const EReconcileError error(recordChanged, QString(), 1);
    ModalAnswerer answerer;
    QStringList shown;
    bool typed = false;
    answerer.answerNext([&](QWidget* dialog) {
        // The conflict filter is already checked for Conflict, so adding the changed filter
        // empties the grid.
        child<QCheckBox>(dialog, "ChangedOnly")->click();
        ReconcileGrid* grid = gridOf(dialog);
        shown = gridRows(grid);
        choose(dialog, QStringLiteral("Correct"));
        // Moving right and back makes 1,1 current again under Correct, which is what makes it
        // editable, as editingFollowsTheCurrentCell shows.
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Left);
        typed = typeIntoCurrentCell(grid, QStringLiteral("Luigi"));
        child<QPushButton>(dialog, "OKBtn")->click();
    });
    // This call returns only after the callback has clicked OK.
    QCOMPARE(AskReconcileAction(dataSet.get(), TUpdateKind::Modified, error), TReconcileAction::Correct);
    QCOMPARE(shown, QStringList{"<No Records>|||"});
    QVERIFY(typed);
    // Typing into the placeholder row succeeds but must reach no field, so nothing is written.
    QVERIFY(dataSet->writes.isEmpty());
}

void TestReconcileErrorForm::editingFollowsTheCurrentCell()
{
    const auto dataSet = makeDataSet(Change::Conflict);
    const EReconcileError error(recordChanged, QString(), 1);
    TReconcileErrorForm form(dataSet.get(), TUpdateKind::Modified, error);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ReconcileGrid* grid = gridOf(&form);
    child<QCheckBox>(&form, "ConflictsOnly")->click();

    choose(&form, QStringLiteral("Correct"));
    QCOMPARE(currentCell(grid), QStringLiteral("1,1"));
    // Correct was chosen while the cell stood still, so 1,1 is not editable yet.
    QVERIFY(!typeIntoCurrentCell(grid, QStringLiteral("6")));
    QCOMPARE(grid->cells(1, 1), QStringLiteral("<Unchanged>"));
    QCOMPARE(currentCell(grid), QStringLiteral("1,1")); // typing does not search either

    // Moving down under Correct opens the nome row for editing.
    QTest::keyClick(grid, Qt::Key_Down);
    QVERIFY(grid->editing());
    QTest::keyClick(grid, Qt::Key_Right);
    // The conflicting value column is never editable, even under Correct.
    QCOMPARE(currentCell(grid), QStringLiteral("2,2"));
    QVERIFY(!typeIntoCurrentCell(grid, QStringLiteral("X")));
    QTest::keyClick(grid, Qt::Key_Left);
    QTest::keyClick(grid, Qt::Key_Up);
    // Back on the id row after moving, under Correct the cell is editable.
    QCOMPARE(currentCell(grid), QStringLiteral("1,1"));
    QVERIFY(grid->editing());

    // Another action leaves the cell editable until the current cell moves.
    choose(&form, QStringLiteral("Skip"));
    QVERIFY(grid->editing());
    QVERIFY(typeIntoCurrentCell(grid, QStringLiteral("Y"), Qt::Key_Escape));
    QTest::keyClick(grid, Qt::Key_Down);
    QVERIFY(!grid->editing());
    QTest::keyClick(grid, Qt::Key_Up);
    // After moving down and up under Skip, the cell is no longer editable.
    QVERIFY(!typeIntoCurrentCell(grid, QStringLiteral("X")));

    // The fixed column never becomes current.
    QTest::keyClick(grid, Qt::Key_Left);
    QCOMPARE(currentCell(grid), QStringLiteral("1,1"));

    // The mouse moves the current cell the same way.
    choose(&form, QStringLiteral("Correct"));
    QVERIFY(!grid->editing());
    // Grid rows count the header as row 0, while the table's items start at 0 with the first data
    // row, hence row - 1.
    auto cellCentre = [grid](int col, int row) {
        return grid->visualItemRect(grid->item(row - 1, col)).center();
    };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(1, 3));
    QCOMPARE(currentCell(grid), QStringLiteral("1,3"));
    QVERIFY(grid->editing());
    // A click on the fixed column leaves the current cell where it is.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(0, 2));
    QCOMPARE(currentCell(grid), QStringLiteral("1,3"));
    // The original value column becomes current but is not editable.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(3, 2));
    QCOMPARE(currentCell(grid), QStringLiteral("3,2"));
    QVERIFY(!grid->editing());
}

void TestReconcileErrorForm::deletedRowIsNeverEditable()
{
    const auto dataSet = makeDataSet(Change::Deleted);
    const EReconcileError error(recordChanged, QString(), 1);
    TReconcileErrorForm form(dataSet.get(), TUpdateKind::Deleted, error);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ReconcileGrid* grid = gridOf(&form);
    choose(&form, QStringLiteral("Correct"));
    child<QCheckBox>(&form, "ConflictsOnly")->click();
    // Each key moves the current cell, which under Correct would make an editable cell editable,
    // yet no cell of a deleted row accepts typing.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down}) {
        QTest::keyClick(grid, key);
        QVERIFY2(!typeIntoCurrentCell(grid, QStringLiteral("X")), qPrintable(currentCell(grid)));
    }
}

void TestReconcileErrorForm::okAnswersTheSelectedAction_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("action");
    QTest::newRow("skip") << "Skip" << int(TReconcileAction::Skip);
    QTest::newRow("cancel") << "Cancel" << int(TReconcileAction::Cancel);
    QTest::newRow("correct") << "Correct" << int(TReconcileAction::Correct);
    QTest::newRow("refresh") << "Refresh" << int(TReconcileAction::Refresh);
    QTest::newRow("merge") << "Merge" << int(TReconcileAction::Merge);
}

void TestReconcileErrorForm::okAnswersTheSelectedAction()
{
    QFETCH(QString, caption);
    QFETCH(int, action);

    const auto dataSet = makeDataSet(Change::Conflict);
    const EReconcileError error(recordChanged, QString(), 1);
    ModalAnswerer answerer;
    QPointer<QWidget> seen;
    answerer.answerNext([&](QWidget* dialog) {
        seen = dialog;
        choose(dialog, caption);
        // Return presses the default OK button, which answers whichever action is checked.
        QTest::keyClick(dialog, Qt::Key_Return); // the default button
    });
    QCOMPARE(AskReconcileAction(dataSet.get(), TUpdateKind::Modified, error), TReconcileAction(action));
    // No correction was typed, so no action writes anything here.
    QVERIFY(dataSet->writes.isEmpty());
    // A pending count of zero shows that the callback ran, and a null pointer shows that the
    // dialog was freed before the call returned.
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(seen.isNull());
}

void TestReconcileErrorForm::okWithCorrectWritesCorrections()
{
    const auto dataSet = makeDataSet(Change::Conflict);
    const EReconcileError error(recordChanged, QString(), 1);
    ModalAnswerer answerer;
    QPointer<QWidget> seen;
    answerer.answerNext([&](QWidget* dialog) {
        seen = dialog;
        // This unchecks the conflict filter, so all three fields are listed and two Down presses
        // reach the Data row.
        child<QCheckBox>(dialog, "ConflictsOnly")->click();
        choose(dialog, QStringLiteral("Correct"));
        ReconcileGrid* grid = gridOf(dialog);
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Down);
        // Under the C locale this text parses as midnight on 7 Mar 2024, the value checked below.
        typeIntoCurrentCell(grid, QStringLiteral("7 Mar 2024"));
        QTest::keyClick(grid, Qt::Key_Up);
        typeIntoCurrentCell(grid, QStringLiteral("Luigi"));
        // A correction survives a look at another action.
        choose(dialog, QStringLiteral("Merge"));
        choose(dialog, QStringLiteral("Correct"));
        child<QPushButton>(dialog, "OKBtn")->click();
    });
    QCOMPARE(AskReconcileAction(dataSet.get(), TUpdateKind::Modified, error), TReconcileAction::Correct);
    QVERIFY(seen.isNull());
    // Data was typed before nome, yet nome is written first: writes follow the field order, not
    // the typing order.
    QCOMPARE(dataSet->writes.size(), 2);
    QCOMPARE(dataSet->writes.at(0).field, QStringLiteral("nome"));
    QCOMPARE(dataSet->writes.at(0).role, ValueRole::New);
    QCOMPARE(dataSet->writes.at(0).value, FieldValue("Luigi"));
    QCOMPARE(dataSet->writes.at(1).field, QStringLiteral("data"));
    QCOMPARE(dataSet->writes.at(1).value, FieldValue(dt(2024, 3, 7)));
}

void TestReconcileErrorForm::refusedCorrectionPropagatesAfterFreeing()
{
    const auto dataSet = makeDataSet(Change::Conflict);
    const EReconcileError error(recordChanged, QString(), 1);
    ModalAnswerer answerer;
    QPointer<QWidget> seen;
    answerer.answerNext([&](QWidget* dialog) {
        seen = dialog;
        child<QCheckBox>(dialog, "ConflictsOnly")->click();
        choose(dialog, QStringLiteral("Correct"));
        ReconcileGrid* grid = gridOf(dialog);
        QTest::keyClick(grid, Qt::Key_Down);
        typeIntoCurrentCell(grid, QStringLiteral("Luigi"));
        QTest::keyClick(grid, Qt::Key_Down);
        // The text cannot convert to a date, so finishing the dialog with OK fails on this field.
        typeIntoCurrentCell(grid, QStringLiteral("no date"));
        child<QPushButton>(dialog, "OKBtn")->click();
    });
    // The conversion error escapes AskReconcileAction only after the dialog has been freed, as the
    // null pointer below shows.
    QVERIFY_THROWS_EXCEPTION(EConvertError, AskReconcileAction(dataSet.get(), TUpdateKind::Modified, error));
    QVERIFY(seen.isNull());
    // The correction before the refused one stays written.
    QCOMPARE(dataSet->writes.size(), 1);
    QCOMPARE(dataSet->writes.at(0).value, FieldValue("Luigi"));
}

void TestReconcileErrorForm::closingAnswersAbort_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << "cancel";
    QTest::newRow("escape key") << "escape";
    QTest::newRow("close button") << "close";
}

void TestReconcileErrorForm::closingAnswersAbort()
{
    QFETCH(QString, how);

    const auto dataSet = makeDataSet(Change::Conflict);
    const EReconcileError error(recordChanged, QString(), 1);
    ModalAnswerer answerer;
    QPointer<QWidget> seen;
    answerer.answerNext([&](QWidget* dialog) {
        seen = dialog;
        choose(dialog, QStringLiteral("Correct"));
        ReconcileGrid* grid = gridOf(dialog);
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Left);
        typeIntoCurrentCell(grid, QStringLiteral("Luigi"));
        // Every way of closing the dialog answers Abort and writes nothing, even with Correct
        // chosen and a value typed.
        if (how == QStringLiteral("cancel"))
            child<QPushButton>(dialog, "CancelBtn")->click();
        else if (how == QStringLiteral("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    });
    QCOMPARE(AskReconcileAction(dataSet.get(), TUpdateKind::Modified, error), TReconcileAction::Abort);
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(seen.isNull());
    QVERIFY(dataSet->writes.isEmpty());
}

void TestReconcileErrorForm::createErrorIsShownAndDialogStillOpens()
{
    const auto dataSet = makeDataSet(Change::Broken);
    const EReconcileError error(recordChanged, QString(), 1);
    ModalAnswerer answerer;
    // The queued answer closes the error box that the failed read of nome shows, before the dialog
    // itself opens.
    answerer.answerNextBox(QMessageBox::Ok);
    QString title;
    QStringList actions;
    answerer.answerNext([&](QWidget* dialog) {
        title = dialog->windowTitle();
        actions = choices(dialog);
        child<QPushButton>(dialog, "OKBtn")->click();
    });
    // With no action offered, OK still answers Abort.
    QCOMPARE(AskReconcileAction(dataSet.get(), TUpdateKind::Modified, error), TReconcileAction::Abort);
    QCOMPARE(answerer.seenBoxes().size(), 1);
    QCOMPARE(answerer.seenBoxes().first().text, QStringLiteral("Cannot read field 'nome'"));
    QCOMPARE(answerer.seenBoxes().first().icon, QMessageBox::Critical);
    // The steps after the failing read did not run.
    QCOMPARE(title, QStringLiteral("Update Error"));
    QVERIFY(actions.isEmpty());
}

void TestReconcileErrorForm::screenshot()
{
    // The test writes the dialog image only when this variable names a directory and is skipped
    // otherwise.
    const QString dir = qEnvironmentVariable("SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("SCREENSHOT_DIR is not set");
    const auto dataSet = makeDataSet(Change::Conflict);
    const EReconcileError error(recordChanged, QString(), 1);
    TReconcileErrorForm form(dataSet.get(), TUpdateKind::Modified, error);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString path = QDir(dir).filePath(QStringLiteral("reconcile-dialog.png"));
    QVERIFY(form.grab().save(path));
}

// Needs a full QApplication, because the tests create and drive widgets.
QTEST_MAIN(TestReconcileErrorForm)
#include "tst_reconcileerrorform.moc"
