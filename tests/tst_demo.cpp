// The whole demonstration through the main window: two users editing one table in their panes,
// applying, and answering the reconcile dialog.

#include "adoconnection.h"
#include "adotable.h"
#include "application.h"
#include "clientdataset.h"
#include "datasetmodel.h"
#include "datasource.h"
#include "dbgrid.h"
#include "dbnavigator.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "reconcilegrid.h"
#include "sampledatabase.h"
#include "testdatabase.h"
#include "workspace.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QtTest>

// Drives the main window end to end: each test builds a Demo, which opens a fresh TestDatabase and
// a TForm1 whose two workspaces connect with their own connection strings, then works the panes by
// user number, 1 or 2. Edits go through each grid's model and navigator buttons, and apply clicks
// the workspace's apply button. Every modal window is answered by a ModalAnswerer callback
// registered before the call that opens it; answerReconcile records a reconcile dialog into a
// SeenDialog and picks its action, and cutTexts measures whether a window's widgets clip their
// texts. Each test runs once per engine row and is skipped where that engine is unavailable.
Q_DECLARE_METATYPE(FieldValue)

namespace {

// The hour, minute and second default to zero, so at(1968, 1, 30) is midnight; the grid shows that
// value as "30/01/68", without the time it shows for 08:30.
FieldValue at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return FieldValue(DateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

QList<SampleRow> threeRows()
{
    // The id column is left as a default FieldValue; the first row then shows id "1". The third
    // row's nome is null, which the grid shows as an empty text.
    return {{FieldValue(), FieldValue("Mario Rossi"), at(1975, 3, 14, 8, 30)},
            {FieldValue(), FieldValue("Giulia Bianchi"), at(1982, 11, 2, 17, 45, 10)},
            {FieldValue(), FieldValue::null(), at(1968, 1, 30)}};
}

// What a reconcile dialog showed before it was answered.
struct SeenDialog {
    // Window title of the dialog as it first appeared.
    QString title;
    QString updateType;
    // Text of the "ErrorMsg" box, the reason the change failed.
    QString message;
    // Texts of the action radio buttons, in the order findChildren returns them.
    QStringList choices;
    // Row 0 of the "UpdateData" grid.
    QStringList headers;
    // Rows 1 and on of that grid, each one cell text per column.
    QList<QStringList> rows;
};


// Takes the settings by value, so Workspace1Settings and Workspace2Settings keep their own
// connection strings.
WorkspaceSettings withConnection(WorkspaceSettings settings, const QString& connectionString)
{
    settings.connectionString = connectionString;
    return settings;
}

// The main window over a fresh database, with the moves of the two users.
class Demo
{
public:
    // db is declared before form, so it is built first and its connection strings exist before
    // TForm1 is made. User 1 gets string 1 and user 2 gets string 2, so the panes work over
    // separate connections.
    explicit Demo(TestDatabase::Engine engine, const QList<SampleRow>& rows = threeRows())
        : db(engine, rows),
          form(std::make_unique<TForm1>(withConnection(Workspace1Settings, db.connectionString(1)),
                                        withConnection(Workspace2Settings, db.connectionString(2))))
    {
        form->show();
    }

    // A value of `nomi` as the database holds it now.
    FieldValue stored(int row, int column) { return db.rows().value(row).value(column); }

    // Any user number other than 1 means pane 2.
    Workspace* workspace(int user) const { return user == 1 ? form->workspace1() : form->workspace2(); }
    TClientDataSet* cache(int user) const { return workspace(user)->clientDataSet(); }
    TDBGrid* grid(int user) const { return workspace(user)->grid(); }

    // Finds a field's column by a linear scan of the cache's fields. It returns -1 when no field
    // has that name, which gives an invalid model index to callers.
    int column(int user, const QString& fieldName) const
    {
        const auto& fields = cache(user)->fields();
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i]->fieldName() == fieldName)
                return i;
        return -1;
    }
    QString cell(int user, int row, const QString& fieldName) const
    {
        QAbstractItemModel* model = grid(user)->model();
        // Reads the display text, so a null value comes back as an empty string.
        return model->data(model->index(row, column(user, fieldName))).toString();
    }
    // Types a text into a cell as the grid's editor would write it.
    void type(int user, int row, const QString& fieldName, const QString& text)
    {
        QAbstractItemModel* model = grid(user)->model();
        // The cell is made current before the value is written, as a click would do. Nothing is
        // posted here; edit() adds the post.
        grid(user)->setCurrentIndex(model->index(row, column(user, fieldName)));
        model->setData(model->index(row, column(user, fieldName)), text, Qt::EditRole);
    }
    // A mouse click on the button, as a user's.
    void navigate(int user, TDBNavigator::NavigateBtn button)
    {
        // A real click on the button, so a disabled button does nothing, as it would for a user.
        QTest::mouseClick(workspace(user)->navigator()->button(button), Qt::LeftButton);
    }
    void edit(int user, int row, const QString& fieldName, const QString& text)
    {
        // After this the pane holds one more pending change, and the database is not touched until
        // apply.
        type(user, row, fieldName, text);
        navigate(user, TDBNavigator::nbPost);
    }
    void apply(int user) { QTest::mouseClick(workspace(user)->applyButton(), Qt::LeftButton); }

    // The window as a user has it: active, with the keyboard focus in a grid.
    bool activate()
    {
        // The tests that need keyboard focus verify this result before going on.
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }
    // Clicks a cell, and clicks it again to open its editor.
    QLineEdit* clickToEdit(int user, int row, const QString& fieldName)
    {
        TDBGrid* g = grid(user);
        // The click point is the cell's visual centre, so the cell must be scrolled into view.
        const QPoint centre = g->visualRect(g->model()->index(row, column(user, fieldName))).center();
        // Events run between the clicks, as they do between a user's.
        for (int click = 0; click < 2; ++click) {
            QCoreApplication::processEvents();
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centre);
        }
        (void)QTest::qWaitFor([&] { return editor(user) != nullptr; });
        return editor(user);
    }
    QLineEdit* editor(int user) const
    {
        // Null when the current cell has no index widget or it is not a QLineEdit.
        return qobject_cast<QLineEdit*>(grid(user)->indexWidget(grid(user)->currentIndex()));
    }

    // Must stay declared before form.
    TestDatabase db;
    std::unique_ptr<TForm1> form;
};

// Answers the next reconcile dialog with an action (Abort: its Cancel button), after typing the
// corrections into the new-value cells of the rows named by their field, and records what it showed.
void answerReconcile(ModalAnswerer& answerer, TReconcileAction action, QList<SeenDialog>& seen,
                     const QMap<QString, QString>& corrections = {})
{
    // corrections is copied into the callback, but seen is held by reference, so the caller's list
    // must outlive the apply that opens the dialog.
    answerer.answerNext([action, &seen, corrections](QWidget* dialog) {
        SeenDialog shown;
        shown.title = dialog->windowTitle();
        // Each findChild looks a widget up by object name; the dialog must have a "UpdateType"
        // label, an "ErrorMsg" box and an "ActionGroup".
        shown.updateType = dialog->findChild<QLabel*>("UpdateType")->text();
        shown.message = dialog->findChild<QPlainTextEdit*>("ErrorMsg")->toPlainText();
        auto* group = dialog->findChild<QGroupBox*>("ActionGroup");
        QRadioButton* chosen = nullptr;
        // A radio button is chosen only when its text matches the action exactly. Abort has no
        // button, so chosen stays null for it, and that case returns before chosen is used.
        for (QRadioButton* b : group->findChildren<QRadioButton*>()) {
            shown.choices.append(b->text());
            if (b->text() == QStringLiteral("Skip") && action == TReconcileAction::Skip)
                chosen = b;
            if (b->text() == QStringLiteral("Cancel") && action == TReconcileAction::Cancel)
                chosen = b;
            if (b->text() == QStringLiteral("Correct") && action == TReconcileAction::Correct)
                chosen = b;
            if (b->text() == QStringLiteral("Refresh") && action == TReconcileAction::Refresh)
                chosen = b;
            if (b->text() == QStringLiteral("Merge") && action == TReconcileAction::Merge)
                chosen = b;
        }
        // Row 0 of this grid holds the headers and column 0 holds field names.
        auto* grid = dialog->findChild<ReconcileGrid*>("UpdateData");
        for (int col = 0; col < grid->columnCount(); ++col)
            shown.headers.append(grid->cells(col, 0));
        for (int row = 1; row < grid->gridRowCount(); ++row) {
            QStringList cells;
            for (int col = 0; col < grid->columnCount(); ++col)
                cells.append(grid->cells(col, row));
            shown.rows.append(cells);
        }
        // Recorded before any answer, so later corrections do not change what was seen.
        seen.append(shown);

        if (action == TReconcileAction::Abort) {
            // Abort means the dialog's Cancel button, not the "Cancel" action.
            dialog->findChild<QPushButton*>("CancelBtn")->click();
            return;
        }
        chosen->click();
        if (!corrections.isEmpty()) {
            // Show every field, then edit the new-value cells (column 1) of the named rows.
            dialog->findChild<QCheckBox*>("ConflictsOnly")->setChecked(false);
            for (int row = 1; row < grid->gridRowCount(); ++row) {
                // The field name in column 0 is matched against the correction keys.
                const QString field = grid->cells(0, row);
                if (!corrections.contains(field))
                    continue;
                // Column 1 is the new-value column.
                grid->setCol(1);
                // Moving the current row away and back makes setting it a change even when it was
                // already that row: row 1 goes via row 2, every other row via row 1.
                grid->setRow(row == 1 ? 2 : 1);
                grid->setRow(row);
                // F2 opens the cell's editor, which is then looked up among the viewport's
                // children.
                QTest::keyClick(grid, Qt::Key_F2);
                auto* editor = grid->viewport()->findChild<QLineEdit*>();
                // The dialog is cancelled before failing, so the modal does not stay open; QFAIL
                // returns from the callback.
                if (!editor) {
                    dialog->findChild<QPushButton*>("CancelBtn")->click();
                    QFAIL("no editor opened in the new-value cell");
                }
                // Selecting everything first makes the typed text replace the old value rather
                // than add to it.
                editor->selectAll();
                QTest::keyClicks(editor, corrections.value(field));
                QTest::keyClick(editor, Qt::Key_Return);
            }
        }
        // OK confirms the chosen action and any corrections.
        dialog->findChild<QPushButton*>("OKBtn")->click();
    });
}

// A text as drawn: mnemonic marks gone.
QString shownText(QString text)
{
    // A doubled ampersand is a literal "&", so it is set aside first; "Save && &Quit" becomes
    // "Save & Quit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    return text.replace(u'\x01', u'&');
}

// The texts of a window's labels, buttons, check boxes and group boxes that their widgets cut, as
// "name 'text': needs W x H, has W x H". `alsoShown` lists other texts a label shows at times.
QStringList cutTexts(const QWidget* window, const QMap<QString, QStringList>& alsoShown = {})
{
    // Each entry names the widget and gives the size its text needs against the size it has.
    QStringList cuts;
    const auto check = [&cuts](const QWidget* w, const QString& text, QSize needs, QSize has) {
        // Either dimension too small counts as a cut.
        if (needs.width() > has.width() || needs.height() > has.height())
            cuts << QStringLiteral("%1 '%2': needs %3 x %4, has %5 x %6")
                        .arg(w->objectName(), text)
                        .arg(needs.width())
                        .arg(needs.height())
                        .arg(has.width())
                        .arg(has.height());
    };
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // Widgets hidden within the window are skipped, since they draw no text.
        if (!w->isVisibleTo(window))
            continue;
        const QFontMetrics fm = w->fontMetrics();
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            // The label's current text is checked first, then any other texts it may show.
            QStringList texts = alsoShown.value(label->objectName());
            texts.prepend(label->text());
            for (const QString& text : std::as_const(texts)) {
                if (text.isEmpty())
                    continue;
                const QRect area = label->contentsRect();
                // A word-wrapped label is measured by height only, at its own width with a 10000
                // tall limit, so it never fails on width; any other label needs the full size of
                // its text with the mnemonic drawn.
                const QSize needs =
                    label->wordWrap()
                        ? QSize(0, fm.boundingRect(QRect(0, 0, area.width(), 10000), Qt::TextWordWrap, text)
                                       .height())
                        : fm.size(Qt::TextShowMnemonic, text);
                check(label, text, needs, area.size());
            }
        } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
            // The title's place comes from the style, so the check follows the running style.
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect title =
                box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            // The title must end inside the box: a title rect starting at x 8 and 100 wide has
            // right() 107 and needs 108.
            check(box, box->title(), QSize(title.right() + 1, title.height()), box->size());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            // Buttons with no text, such as icon-only ones, have nothing to clip.
            if (button->text().isEmpty())
                continue;
            // The room a button leaves its text, by the style (its own minimum width aside).
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // Check boxes and radio buttons leave their text a different area than push buttons.
            QStyle::SubElement contents = QStyle::SE_PushButtonContents;
            if (qobject_cast<const QCheckBox*>(button))
                contents = QStyle::SE_CheckBoxContents;
            else if (qobject_cast<const QRadioButton*>(button))
                contents = QStyle::SE_RadioButtonContents;
            QRect area = button->style()->subElementRect(contents, &option, button);
            if (qobject_cast<const QToolButton*>(button))
                area = button->rect().adjusted(3, 3, -3, -3);
            // The text is measured with its mnemonic marks but reported as drawn.
            check(button, shownText(button->text()), fm.size(Qt::TextShowMnemonic, button->text()),
                  area.size());
        }
    }
    return cuts;
}

} // namespace

class TestDemo : public QObject
{
    Q_OBJECT
private slots:
    // Adds one data row per engine, so each test runs once for each.
    void initTestCase_data() { TestDatabase::addEngines(); }
    void init()
    {
        // runningEngine() names the engine of the current row; an engine that cannot run skips
        // with its reason.
        if (const QString reason = TestDatabase::unavailableReason(TestDatabase::runningEngine()); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        // The date texts compared in these tests, such as "14/03/75 08:30:00", are written for
        // this default locale.
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    }

    void startupShowsTheSameRowsInBothPanes();
    void editingStaysInItsPane();
    void missingDatabaseEndsStartup();
    void conflictAnsweredWithEachAction_data();
    void conflictAnsweredWithEachAction();
    void correctWritesTheCorrections();
    void twoFailedChangesOpenTwoDialogs();
    void refreshDropsChangesOfOnePaneOnly();
    void refreshDropsTheRowBeingEdited_data();
    void refreshDropsTheRowBeingEdited();
    void refreshKeepsEverythingWhenTheTableCannotReopen();
    void applyOnClosedCacheShowsTheError();
    void insertsFromBothPanesAreStored();
    void applyPostsTheTextStillInTheEditor();
    void removingARowNeverWritesIntoTheNext_data();
    void removingARowNeverWritesIntoTheNext();
    void keysGoOnToThePaneAfterABox_data();
    void keysGoOnToThePaneAfterABox();
    void lockedDatabaseFailsTheWholeApply();
    void esciKeepsOnlyWhatWasApplied();
    void everyTextShowsWhole();
    void screenshots();
};

// Both panes open on the same three rows, on record 0, with no pending change.
void TestDemo::startupShowsTheSameRowsInBothPanes()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    for (int user : {1, 2}) {
        QCOMPARE(demo.cache(user)->recordCount(), 3);
        QCOMPARE(demo.cache(user)->recNo(), 0);
        QCOMPARE(demo.grid(user)->currentIndex().row(), 0);
        QCOMPARE(demo.cache(user)->changeCount(), 0);
        QCOMPARE(demo.grid(user)->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("nome"));
        QCOMPARE(demo.cell(user, 0, "id"), QStringLiteral("1"));
        QCOMPARE(demo.cell(user, 0, "nome"), QStringLiteral("Mario Rossi"));
        QCOMPARE(demo.cell(user, 0, "data"), QStringLiteral("14/03/75 08:30:00"));
        // The third row's null nome shows as empty, and its midnight date without a time.
        QCOMPARE(demo.cell(user, 2, "nome"), QString());
        QCOMPARE(demo.cell(user, 2, "data"), QStringLiteral("30/01/68"));
    }
}

// A posted edit stays in pane 1's cache: pane 2 and the database still hold the old name.
void TestDemo::editingStaysInItsPane()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    demo.edit(1, 0, "nome", "Mario Verdi");
    QCOMPARE(demo.cache(1)->changeCount(), 1);
    QCOMPARE(demo.cell(1, 0, "nome"), QStringLiteral("Mario Verdi"));
    QCOMPARE(demo.cache(2)->changeCount(), 0);
    QCOMPARE(demo.cell(2, 0, "nome"), QStringLiteral("Mario Rossi"));
    QCOMPARE(demo.stored(0, 1), FieldValue("Mario Rossi"));
}

// A database file only exists for SQLite.
void TestDemo::missingDatabaseEndsStartup()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    if (engine != TestDatabase::SQLite)
        QSKIP("a database file is SQLite's");
    // The file is made and then removed, so the program starts with no database file.
    TempDatabase db;
    db.closeHandle();
    QVERIFY(QFile::remove(db.filePath()));

    ModalAnswerer answerer;
    // Queues up to five Ok answers; the test then requires at least one box to have been shown.
    for (int box = 0; box < 5; ++box)
        answerer.answerNextBox(QMessageBox::Ok);
    auto* app = static_cast<TApplication*>(qApp);
    // run() builds the window from the factory and returns the exit code; startup must end with 1.
    const int exitCode = app->run([] { return std::make_unique<TForm1>(); });
    QCOMPARE(exitCode, 1);
    // Startup must not leave a new database file behind.
    QVERIFY(!QFile::exists(db.filePath()));
    const auto& boxes = answerer.seenBoxes();
    QVERIFY(!boxes.isEmpty());
    // Only the last box is "Application Error"; every earlier one carries the application title.
    QCOMPARE(boxes.last().title, QStringLiteral("Application Error"));
    for (const auto& box : boxes.mid(0, boxes.size() - 1))
        QCOMPARE(box.title, applicationTitleText());
}

// Each row is one action for the conflict. Cancel drops pane 2's change and shows the name it
// read, Mario Rossi; Refresh takes the stored row, Mario Verdi with the old date; Merge keeps pane
// 2's date over the stored name and stores both on the next apply.
void TestDemo::conflictAnsweredWithEachAction_data()
{
    QTest::addColumn<TReconcileAction>("action");
    QTest::addColumn<int>("pendingAfter");
    QTest::addColumn<QString>("nomeShown");
    QTest::addColumn<QString>("dataShown");
    // What pane 2 shows after answering, and what its next apply leaves in the database.
    QTest::addColumn<QString>("nomeStored");
    QTest::addColumn<FieldValue>("dataStored");

    // oldData is the first row's date as read; newData is what pane 2 types.
    const QString oldData = QStringLiteral("14/03/75 08:30:00");
    const QString newData = QStringLiteral("01/02/03 04:05:06");
    QTest::newRow("Skip") << TReconcileAction::Skip << 1 << "Mario Rossi" << newData << "Mario Verdi"
                          << at(1975, 3, 14, 8, 30);
    QTest::newRow("Abort") << TReconcileAction::Abort << 1 << "Mario Rossi" << newData << "Mario Verdi"
                           << at(1975, 3, 14, 8, 30);
    QTest::newRow("Cancel") << TReconcileAction::Cancel << 0 << "Mario Rossi" << oldData << "Mario Verdi"
                            << at(1975, 3, 14, 8, 30);
    QTest::newRow("Refresh") << TReconcileAction::Refresh << 0 << "Mario Verdi" << oldData << "Mario Verdi"
                             << at(1975, 3, 14, 8, 30);
    QTest::newRow("Merge") << TReconcileAction::Merge << 1 << "Mario Verdi" << newData << "Mario Verdi"
                           << at(2003, 2, 1, 4, 5, 6);
}

// User 1 applies a new name, then user 2 changes the date of the row it read before that apply, so
// pane 2's apply meets a changed row.
void TestDemo::conflictAnsweredWithEachAction()
{
    QFETCH(TReconcileAction, action);
    QFETCH(int, pendingAfter);
    QFETCH(QString, nomeShown);
    QFETCH(QString, dataShown);
    QFETCH(QString, nomeStored);
    QFETCH(FieldValue, dataStored);

    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    demo.edit(1, 0, "nome", "Mario Verdi");
    demo.apply(1);
    QCOMPARE(demo.cache(1)->changeCount(), 0);
    QCOMPARE(demo.stored(0, 1), FieldValue("Mario Verdi"));

    demo.edit(2, 0, "data", "01/02/03 04:05:06");
    ModalAnswerer answerer;
    QList<SeenDialog> seen;
    // The answer must be registered before the apply that opens the dialog.
    answerReconcile(answerer, action, seen);
    demo.apply(2);

    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].title, QStringLiteral("Update Error - "));
    QCOMPARE(seen[0].updateType, QStringLiteral("Modified"));
    QCOMPARE(seen[0].message, QStringLiteral("Record not found or changed by another user"));
    QCOMPARE(seen[0].choices, (QStringList{"Skip", "Cancel", "Correct", "Refresh", "Merge"}));
    QCOMPARE(seen[0].headers, (QStringList{"Field Name", "Modified Value", "Conflicting Value", "Original Value"}));
    // Only nome is listed; pane 2 did not change it, so its modified value shows "<Unchanged>"
    // beside the stored "Mario Verdi" and the original "Mario Rossi".
    QCOMPARE(seen[0].rows, (QList<QStringList>{{"nome", "<Unchanged>", "Mario Verdi", "Mario Rossi"}}));

    QCOMPARE(demo.cache(2)->changeCount(), pendingAfter);
    QCOMPARE(demo.cell(2, 0, "nome"), nomeShown);
    QCOMPARE(demo.cell(2, 0, "data"), dataShown);
    // Pane 1 is never touched by pane 2's answer.
    QCOMPARE(demo.cell(1, 0, "nome"), QStringLiteral("Mario Verdi"));

    // A later apply: Merge now succeeds; what stays pending otherwise fails again (answered Skip).
    QList<SeenDialog> later;
    // After Merge the next apply opens no dialog, so a second answer is registered only when a
    // change stays pending and the action was not Merge.
    if (pendingAfter && action != TReconcileAction::Merge)
        answerReconcile(answerer, TReconcileAction::Skip, later);
    demo.apply(2);
    QCOMPARE(later.size(), pendingAfter && action != TReconcileAction::Merge ? 1 : 0);
    QCOMPARE(demo.stored(0, 1), FieldValue(nomeStored));
    QCOMPARE(demo.stored(0, 2), dataStored);
}

void TestDemo::correctWritesTheCorrections()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    demo.edit(1, 0, "nome", "Mario Verdi");
    demo.apply(1);
    demo.edit(2, 0, "data", "01/02/03 04:05:06");

    ModalAnswerer answerer;
    QList<SeenDialog> seen;
    // Correct with a new nome typed into the dialog.
    answerReconcile(answerer, TReconcileAction::Correct, seen, {{"nome", "Mario Gialli"}});
    demo.apply(2);
    QCOMPARE(seen.size(), 1);
    // The change stays pending, now with the corrected name beside the typed date.
    QCOMPARE(demo.cache(2)->changeCount(), 1);
    QCOMPARE(demo.cell(2, 0, "nome"), QStringLiteral("Mario Gialli"));
    QCOMPARE(demo.cell(2, 0, "data"), QStringLiteral("01/02/03 04:05:06"));

    // The correction is written, but the row still differs from what user 2 read: it fails again.
    answerReconcile(answerer, TReconcileAction::Skip, seen);
    demo.apply(2);
    QCOMPARE(seen.size(), 2);
    // The second dialog shows the corrected name as the modified value, while the stored name
    // stays "Mario Verdi".
    QCOMPARE(seen[1].rows.value(0), (QStringList{"nome", "Mario Gialli", "Mario Verdi", "Mario Rossi"}));
    QCOMPARE(demo.stored(0, 1), FieldValue("Mario Verdi"));
}

void TestDemo::twoFailedChangesOpenTwoDialogs()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    demo.edit(1, 0, "nome", "Mario Verdi");
    demo.edit(1, 1, "nome", "Giulia Neri");
    demo.apply(1);

    // Pane 2 changes row 1 before row 0, the reverse of the row order.
    demo.edit(2, 1, "nome", "Giulia Gialli");
    demo.edit(2, 0, "nome", "Mario Blu");
    ModalAnswerer answerer;
    QList<SeenDialog> seen;
    answerReconcile(answerer, TReconcileAction::Skip, seen);
    // The second dialog is answered Cancel, the first Skip.
    answerReconcile(answerer, TReconcileAction::Cancel, seen);
    demo.apply(2);

    // One dialog per failed change, in the order the changes were made.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].rows.value(0), (QStringList{"nome", "Giulia Gialli", "Giulia Neri", "Giulia Bianchi"}));
    QCOMPARE(seen[1].rows.value(0), (QStringList{"nome", "Mario Blu", "Mario Verdi", "Mario Rossi"}));
    // The skipped Giulia change stays pending; the cancelled Mario change goes back to the name
    // pane 2 read.
    QCOMPARE(demo.cache(2)->changeCount(), 1);
    QCOMPARE(demo.cell(2, 1, "nome"), QStringLiteral("Giulia Gialli"));
    QCOMPARE(demo.cell(2, 0, "nome"), QStringLiteral("Mario Rossi"));
}

// Pane 1 has one applied and one pending change, pane 2 one pending change.
void TestDemo::refreshDropsChangesOfOnePaneOnly()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    demo.edit(1, 0, "nome", "Mario Verdi");
    demo.apply(1);
    demo.edit(1, 1, "nome", "Giulia Neri");
    demo.edit(2, 2, "nome", "Anna Neri");

    ModalAnswerer answerer;
    // An Ok answer is queued, yet the refresh must show no box at all.
    answerer.answerNextBox(QMessageBox::Ok);
    demo.navigate(1, TDBNavigator::nbRefresh);
    QVERIFY(answerer.seenBoxes().isEmpty());
    QCOMPARE(demo.cache(1)->changeCount(), 0);
    QCOMPARE(demo.cell(1, 1, "nome"), QStringLiteral("Giulia Bianchi"));
    // The refresh reloads the applied name from the database.
    QCOMPARE(demo.cell(1, 0, "nome"), QStringLiteral("Mario Verdi"));
    QCOMPARE(demo.cache(2)->changeCount(), 1);
    QCOMPARE(demo.cell(2, 2, "nome"), QStringLiteral("Anna Neri"));
    QCOMPARE(demo.cell(2, 0, "nome"), QStringLiteral("Mario Rossi"));
}

void TestDemo::refreshDropsTheRowBeingEdited_data()
{
    // Each row chooses how the refresh starts and whether the open editor is on an inserted row.
    QTest::addColumn<bool>("byNavigator"); // or by the cache's own refresh()
    QTest::addColumn<bool>("newRow");      // the editor is in a row being inserted
    QTest::newRow("navigator, row being edited") << true << false;
    QTest::newRow("navigator, row being inserted") << true << true;
    QTest::newRow("cache, row being edited") << false << false;
}

// A text that no field would take never stops a refresh, which drops it without a question.
void TestDemo::refreshDropsTheRowBeingEdited()
{
    QFETCH(bool, byNavigator);
    QFETCH(bool, newRow);
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    QVERIFY(demo.activate());
    demo.edit(1, 0, "nome", "Mario Verdi");
    // A change made outside the panes, which the refresh must bring in.
    demo.db.exec("UPDATE nomi SET nome = 'Anna Neri' WHERE id = 3");
    if (newRow)
        demo.navigate(1, TDBNavigator::nbInsert);
    // The editor opens on the current record, which is the new row after an insert.
    QLineEdit* editor = demo.clickToEdit(1, demo.cache(1)->recNo(), "data");
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "not a date");
    QCOMPARE(demo.cache(1)->state(), newRow ? dsInsert : dsEdit);

    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    if (byNavigator)
        demo.navigate(1, TDBNavigator::nbRefresh);
    else
        QVERIFY_THROWS_EXCEPTION(EAbort, demo.cache(1)->refresh()); // the workspace's silent abort
    QVERIFY(answerer.seenBoxes().isEmpty());
    QVERIFY(!demo.editor(1));
    QCOMPARE(demo.cache(1)->state(), dsBrowse);
    QCOMPARE(demo.cache(1)->changeCount(), 0);
    // Three rows: an inserted row is dropped with the rest.
    QCOMPARE(demo.grid(1)->model()->rowCount(), 3);
    // The posted but unapplied edit of row 0 is gone too.
    QCOMPARE(demo.cell(1, 0, "nome"), QStringLiteral("Mario Rossi"));
    QCOMPARE(demo.cell(1, 0, "data"), QStringLiteral("14/03/75 08:30:00"));
    // The outside change to the third row is now shown.
    QCOMPARE(demo.cell(1, 2, "nome"), QStringLiteral("Anna Neri"));
    // Keys go back to pane 1's grid once the editor closes.
    QCOMPARE(QApplication::focusWidget(), demo.grid(1));
}

void TestDemo::refreshKeepsEverythingWhenTheTableCannotReopen()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    demo.edit(1, 1, "nome", "Giulia Neri");
    // Renaming the table makes the refresh fail to reopen it.
    demo.db.exec("ALTER TABLE nomi RENAME TO nomi_altrove");

    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    demo.navigate(1, TDBNavigator::nbRefresh);
    // One box with the application title, its text naming the table.
    QCOMPARE(answerer.seenBoxes().size(), 1);
    QCOMPARE(answerer.seenBoxes()[0].title, applicationTitleText());
    QVERIFY2(answerer.seenBoxes()[0].text.contains("nomi"), qPrintable(answerer.seenBoxes()[0].text));
    QCOMPARE(demo.cache(1)->changeCount(), 1);
    QCOMPARE(demo.cell(1, 1, "nome"), QStringLiteral("Giulia Neri"));
    // The change is kept even though the table stayed closed.
    QVERIFY(!demo.workspace(1)->table()->active());

    // Once the table is back, a later refresh opens the cursor and drops the change.
    demo.db.exec("ALTER TABLE nomi_altrove RENAME TO nomi");
    // With the table back, the same refresh succeeds and shows no new box.
    demo.navigate(1, TDBNavigator::nbRefresh);
    QCOMPARE(answerer.seenBoxes().size(), 1);
    QCOMPARE(demo.cache(1)->changeCount(), 0);
    QCOMPARE(demo.cell(1, 1, "nome"), QStringLiteral("Giulia Bianchi"));
}

void TestDemo::applyOnClosedCacheShowsTheError()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    // With pane 2's cache closed, its refresh button is disabled.
    demo.cache(2)->close();
    QVERIFY(!demo.workspace(2)->navigator()->button(TDBNavigator::nbRefresh)->isEnabled());

    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    demo.apply(2);
    QCOMPARE(answerer.seenBoxes().size(), 1);
    // The apply's error names the closed dataset.
    QCOMPARE(answerer.seenBoxes()[0].text,
             QStringLiteral("ClientDataSet2: Cannot perform this operation on a closed dataset."));
    // Pane 1 still holds its three rows.
    QCOMPARE(demo.cache(1)->recordCount(), 3);
}

void TestDemo::insertsFromBothPanesAreStored()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    for (int user : {1, 2}) {
        demo.navigate(user, TDBNavigator::nbInsert);
        demo.type(user, demo.cache(user)->recNo(), "nome", QStringLiteral("Nuovo %1").arg(user));
        demo.navigate(user, TDBNavigator::nbPost);
        QCOMPARE(demo.cache(user)->changeCount(), 1);
    }
    // Pane 2 applies first, so its row is stored before pane 1's: rows 3 and 4 follow the order of
    // the applies, not of the inserts.
    demo.apply(2);
    demo.apply(1);
    const auto rows = demo.db.rows();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[3][1], FieldValue("Nuovo 2"));
    QCOMPARE(rows[4][1], FieldValue("Nuovo 1"));
    QCOMPARE(demo.cache(1)->changeCount(), 0);
    QCOMPARE(demo.cache(2)->changeCount(), 0);
}

void TestDemo::applyPostsTheTextStillInTheEditor()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    TDBGrid* grid = demo.grid(1);
    const QModelIndex cell = grid->model()->index(1, demo.column(1, "nome"));
    grid->setCurrentIndex(cell);
    // The editor is opened directly and left open; nothing is posted before the apply.
    grid->edit(cell);
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "Giulia Verdi");
    demo.apply(1);
    // The apply stores the text still in the editor and leaves no pending change.
    QCOMPARE(demo.stored(1, 1), FieldValue("Giulia Verdi"));
    QCOMPARE(demo.cache(1)->changeCount(), 0);
}

// The two ways a row leaves a pane in the test below.
enum class RowGoes { NavigatorDelete, ReconcileRefresh };
Q_DECLARE_METATYPE(RowGoes)

void TestDemo::removingARowNeverWritesIntoTheNext_data()
{
    QTest::addColumn<RowGoes>("how");
    QTest::newRow("navigator delete of a new row") << RowGoes::NavigatorDelete;
    QTest::newRow("reconcile refresh of a row deleted by the other user") << RowGoes::ReconcileRefresh;
}

// A cell editor is left open on a row that then goes; the next row must stay as it was.
void TestDemo::removingARowNeverWritesIntoTheNext()
{
    QFETCH(RowGoes, how);
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    QVERIFY(demo.activate());
    ModalAnswerer answerer;
    // The navigator case works in pane 1, the refresh case in pane 2.
    const int user = how == RowGoes::NavigatorDelete ? 1 : 2;
    TDBGrid* grid = demo.grid(user);

    if (how == RowGoes::NavigatorDelete) {
        // Select row 2, insert, type, post; open the new row's editor; delete the row.
        grid->setCurrentIndex(grid->model()->index(1, demo.column(1, "nome")));
        demo.navigate(1, TDBNavigator::nbInsert);
        // Typing on the grid opens the new row's editor with "R", so the row reads "Riga nuova"
        // after the rest.
        QTest::keyClicks(grid, "R");
        QVERIFY(demo.editor(1));
        QTest::keyClicks(demo.editor(1), "iga nuova");
        demo.navigate(1, TDBNavigator::nbPost);
        QCOMPARE(demo.cell(1, 1, "nome"), QStringLiteral("Riga nuova"));
        QVERIFY(demo.clickToEdit(1, 1, "nome"));
        // The delete asks for confirmation, answered Ok.
        answerer.answerNextBox(QMessageBox::Ok);
        demo.navigate(1, TDBNavigator::nbDelete);
        QCOMPARE(answerer.seenBoxes().size(), 1);
    } else {
        // User 1 deletes row 2 and applies; user 2 changes it and applies with its editor open,
        // and answers Refresh: the row goes from pane 2.
        demo.grid(1)->setCurrentIndex(demo.grid(1)->model()->index(1, 1));
        // Answers user 1's delete confirmation.
        answerer.answerNextBox(QMessageBox::Ok);
        demo.navigate(1, TDBNavigator::nbDelete);
        demo.apply(1);
        demo.edit(2, 1, "nome", "Giulia Verdi");
        // The editor is left open on the changed row when pane 2 applies.
        QVERIFY(demo.clickToEdit(2, 1, "nome"));
        QList<SeenDialog> seen;
        answerReconcile(answerer, TReconcileAction::Refresh, seen);
        demo.apply(2);
        QCOMPARE(seen.size(), 1);
    }

    // The editor may close only after events have run, so this retries.
    QTRY_VERIFY(!demo.editor(user));
    QCOMPARE(demo.cache(user)->state(), dsBrowse);
    QCOMPARE(demo.cache(user)->changeCount(), 0);
    // After the delete the new row is gone and three rows remain; after the refresh Giulia's row
    // is gone and two remain, the second being the row with a null nome.
    const QStringList nomes = how == RowGoes::NavigatorDelete
                                  ? QStringList{"Mario Rossi", "Giulia Bianchi", ""}
                                  : QStringList{"Mario Rossi", ""};
    QCOMPARE(grid->model()->rowCount(), nomes.size());
    for (int row = 0; row < nomes.size(); ++row)
        QCOMPARE(demo.cell(user, row, "nome"), nomes.at(row));
    demo.apply(user);
    // After the delete, stored row 1 is the untouched Giulia Bianchi; after the refresh, Giulia's
    // row was deleted by user 1, so stored row 1 is the third row with its null nome.
    QCOMPARE(demo.stored(1, 1),
             how == RowGoes::NavigatorDelete ? FieldValue("Giulia Bianchi") : FieldValue::null());
}

void TestDemo::keysGoOnToThePaneAfterABox_data()
{
    // Each row sets the open cell, the text typed, the button pressed, the answer to its box and
    // whether the editor should survive.
    QTest::addColumn<QString>("fieldName"); // of the cell whose editor is open
    QTest::addColumn<QString>("typed");
    QTest::addColumn<TDBNavigator::NavigateBtn>("button");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("editorStays");

    const QString nome = QStringLiteral("nome"), anna = QStringLiteral("Anna");
    QTest::newRow("Delete confirmed") << nome << anna << TDBNavigator::nbDelete << QMessageBox::Ok << false;
    QTest::newRow("Delete cancelled")
        << nome << anna << TDBNavigator::nbDelete << QMessageBox::Cancel << true;
    QTest::newRow("Post of a date refused") << QStringLiteral("data") << QStringLiteral("not a date")
                                            << TDBNavigator::nbPost << QMessageBox::Ok << true;
}

// User 2 works in an editor of pane 2 when a box comes up; once it is answered, the keys go on
// to pane 2, and the grid that does not take them shows its current cell as inactive.
void TestDemo::keysGoOnToThePaneAfterABox()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, typed);
    QFETCH(TDBNavigator::NavigateBtn, button);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, editorStays);

    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    QVERIFY(demo.activate());
    // The editor is opened with two clicks, as a user would.
    QLineEdit* editor = demo.clickToEdit(2, 0, fieldName);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, typed);

    ModalAnswerer answerer;
    // The box's answer is queued before the button that opens it.
    answerer.answerNextBox(answer);
    demo.navigate(2, button);
    QCOMPARE(answerer.seenBoxes().size(), 1);

    // The window gives the keys back to the widget that had them, or to its grid when it went.
    QWidget* keysTo = editorStays ? static_cast<QWidget*>(editor) : demo.grid(2);
    QCOMPARE(demo.editor(2), editorStays ? editor : nullptr);
    QTRY_COMPARE(QApplication::focusWidget(), keysTo);
    // Keys are sent to the window, so they reach whichever widget has the focus.
    QWindow* window = demo.form->windowHandle();
    if (editorStays) {
        // A key typed after the box lands in the same editor.
        QTest::keyClick(window, '!');
        QCOMPARE(editor->text(), typed + u'!');
        // Escape closes the editor and hands the keys back to pane 2's grid.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(QApplication::focusWidget(), demo.grid(2));
    }
    const int row1 = demo.cache(1)->recNo(), row2 = demo.cache(2)->recNo();
    // Down moves only pane 2's current record.
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(demo.cache(2)->recNo(), row2 + 1);
    QCOMPARE(demo.cache(1)->recNo(), row1);
    // A letter typed on pane 2's grid starts an edit there and leaves pane 1 browsing.
    QTest::keyClick(window, 'Z');
    QCOMPARE(demo.cache(1)->state(), dsBrowse);
    QCOMPARE(demo.cache(2)->state(), dsEdit);
}

void TestDemo::lockedDatabaseFailsTheWholeApply()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    // SQLite locks the whole database, so only it can fail a whole apply this way.
    if (engine != TestDatabase::SQLite)
        QSKIP("a lock on the whole database is SQLite's; a server locks rows");
    Demo demo(engine);
    // Pane 1's connection gets a busy timeout of 200 before the database is locked.
    demo.workspace(1)->connection()->setBusyTimeout(200);
    demo.edit(1, 0, "nome", "Mario Verdi");
    demo.edit(1, 1, "nome", "Giulia Neri");
    // The test connection takes the write lock and keeps it open with an uncommitted update.
    demo.db.exec("BEGIN IMMEDIATE");
    demo.db.exec("UPDATE nomi SET data = NULL WHERE id = 3");

    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    demo.apply(1);
    QCOMPARE(answerer.seenBoxes().size(), 1);
    QCOMPARE(answerer.seenBoxes()[0].title, applicationTitleText());
    QVERIFY2(answerer.seenBoxes()[0].text.contains("locked"), qPrintable(answerer.seenBoxes()[0].text));
    // Both changes stay pending: a locked database fails the whole apply, not one row.
    QCOMPARE(demo.cache(1)->changeCount(), 2);
    // Committing releases the lock, and the next apply stores both names.
    demo.db.exec("COMMIT");

    demo.apply(1);
    QCOMPARE(demo.cache(1)->changeCount(), 0);
    QCOMPARE(demo.stored(0, 1), FieldValue("Mario Verdi"));
    QCOMPARE(demo.stored(1, 1), FieldValue("Giulia Neri"));
}

void TestDemo::esciKeepsOnlyWhatWasApplied()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine);
    demo.edit(1, 0, "nome", "Mario Verdi");
    demo.apply(1);
    demo.edit(1, 1, "nome", "Giulia Neri");
    demo.edit(2, 2, "nome", "Anna Neri");
    // The "Esci1" action hides the window; destroying it afterwards leaves only applied changes in
    // the database.
    demo.form->findChild<QAction*>("Esci1")->trigger();
    QVERIFY(!demo.form->isVisible());
    demo.form.reset();

    const auto rows = demo.db.rows();
    QCOMPARE(rows[0][1], FieldValue("Mario Verdi"));
    // Pane 1's unapplied change is not stored, and neither is pane 2's, so the third row keeps its
    // null nome.
    QCOMPARE(rows[1][1], FieldValue("Giulia Bianchi"));
    QCOMPARE(rows[2][1], FieldValue::null());
}

// In the style and the fonts the program runs with, no window cuts a text.
void TestDemo::everyTextShowsWhole()
{
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    // The windows are the same on every engine, so SQLite alone runs this check.
    if (engine != TestDatabase::SQLite)
        QSKIP("the windows are the same on every engine");
    Demo demo(engine);
    QVERIFY(QTest::qWaitForWindowExposed(demo.form.get()));
    // The main window is measured first.
    QStringList cuts = cutTexts(demo.form.get());

    ModalAnswerer answerer;
    // The about box is measured inside its own callback, while it is shown, and then accepted.
    answerer.answerNext([&cuts](QWidget* about) {
        cuts << cutTexts(about);
        static_cast<QMessageBox*>(about)->accept();
    });
    demo.form->findChild<QAction*>("About1")->trigger();

    // The reconcile dialog of a conflict: both check boxes shown.
    demo.edit(1, 0, "nome", "Mario Verdi");
    demo.apply(1);
    demo.edit(2, 0, "data", "01/02/03 04:05:06");
    answerer.answerNext([&cuts](QWidget* dialog) {
        // The UpdateType label is also measured with each text it may show.
        cuts << cutTexts(dialog, {{"UpdateType", {"Modified", "Inserted", "Deleted"}}});
        dialog->findChild<QPushButton*>("CancelBtn")->click();
    });
    demo.apply(2);
    // No answer left pending means both the about box and the reconcile dialog appeared.
    QCOMPARE(answerer.pending(), 0);
    QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(u'\n')));
}

// Pictures of the demonstration for the README, written when SCREENSHOT_DIR is set
// (scripts/screenshots.sh).
void TestDemo::screenshots()
{
    const QString dir = qEnvironmentVariable("SCREENSHOT_DIR");
    // Pictures are written only when SCREENSHOT_DIR is set.
    if (dir.isEmpty())
        QSKIP("SCREENSHOT_DIR is not set");
    const TestDatabase::Engine engine = TestDatabase::runningEngine();
    Demo demo(engine, SampleDatabase::sampleRows());
    QVERIFY(QTest::qWaitForWindowExposed(demo.form.get()));
    QVERIFY(demo.form->grab().save(dir + "/main-window.png"));
    {
        // The about answerer lives only for this block.
        ModalAnswerer about;
        bool aboutSaved = false;
        about.answerNext([&](QWidget* box) {
            aboutSaved = box->grab().save(dir + "/about.png");
            static_cast<QMessageBox*>(box)->accept();
        });
        demo.form->findChild<QAction*>("About1")->trigger();
        QVERIFY(aboutSaved);
    }

    demo.edit(1, 0, "nome", "Mario Verdi");
    demo.apply(1);
    demo.edit(2, 0, "data", "01/02/03 04:05:06");
    // Pane 2 is set to its first row and leftmost column before the picture.
    demo.grid(2)->setCurrentIndex(demo.grid(2)->model()->index(1, 1));
    demo.grid(2)->scrollToTop();
    demo.grid(2)->horizontalScrollBar()->setValue(0);
    QVERIFY(demo.form->grab().save(dir + "/pending-change.png"));

    ModalAnswerer answerer;
    bool saved = false;
    answerer.answerNext([&](QWidget* dialog) {
        saved = dialog->grab().save(dir + "/conflict-dialog.png");
        // The dialog is saved, then cancelled so the apply can return.
        dialog->findChild<QPushButton*>("CancelBtn")->click();
    });
    demo.apply(2);
    QVERIFY(saved);
}

int main(int argc, char* argv[])
{
    // The TApplication is built before the tests, since missingDatabaseEndsStartup casts qApp to
    // TApplication.
    TApplication app(argc, argv);
    TestDemo test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_demo.moc"
