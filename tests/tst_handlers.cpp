// Errors end at the handler that raised them: the main window's buttons, menu and navigators, driven
// as a user drives them. This suite runs under a plain QApplication, without the application
// object's last net, so an error that escaped into Qt's event code would reach the test and fail it.

#include "clientdataset.h"
#include "dbgrid.h"
#include "dbnavigator.h"
#include "mainwindow.h"
#include "messageboxes.h"
#include "modalanswer.h"
#include "testdatabase.h"
#include "workspace.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

namespace {

// Takes the settings by value, so the shared Workspace1Settings and Workspace2Settings stay as
// they are and only the copy gets the connection string.
WorkspaceSettings withConnection(WorkspaceSettings settings, const QString& connectionString)
{
    settings.connectionString = connectionString;
    return settings;
}

// Both panes open the same test database, through connections 1 and 2. The window is shown so that
// the later clicks and key presses reach visible widgets.
std::unique_ptr<TForm1> mainWindow(const TestDatabase& db)
{
    auto form = std::make_unique<TForm1>(withConnection(Workspace1Settings, db.connectionString(1)),
                                         withConnection(Workspace2Settings, db.connectionString(2)));
    form->show();
    return form;
}

void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void press(Workspace* workspace, TDBNavigator::NavigateBtn button)
{
    click(workspace->navigator()->button(button));
}

// Opens the editor of a cell with F2, types over its text and leaves the editor open.
void typeIntoCell(Workspace* workspace, int row, int column, const QString& text)
{
    TDBGrid* grid = workspace->grid();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, column));
    QTest::keyClick(grid, Qt::Key_F2);
    // F2 opens the editor as the index widget of the current cell. If no line edit is found,
    // QVERIFY records the failure and returns from this helper only, so the caller keeps running.
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
    QVERIFY(editor);
    // Selecting all first makes the typed keys replace the cell's text instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

// The user's whole round in pane 1: types a name into the first row, posts it, applies.
void renameFirstRowAndApply(TForm1& form, const QString& name)
{
    typeIntoCell(form.workspace1(), 0, 1, name);
    // Posting moves the edit into the pane's client cache as a pending change. The apply click
    // then sends it to the database.
    press(form.workspace1(), TDBNavigator::nbPost);
    click(form.workspace1()->applyButton());
}

// Picks the error that errorShowsTheBoxAndTheWindowGoesOn provokes. It is stored as an int in the
// data table.
enum Failure { ApplyOnClosedCache, RefreshWithoutTable };

} // namespace

class TestHandlers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationTitle(QStringLiteral("Demo")); }
    // These global data rows make every test run once for each engine.
    void initTestCase_data() { TestDatabase::addEngines(); }
    void init()
    {
        // A non-empty reason means the running engine can't be used, and the current test is
        // skipped with that reason.
        if (const QString reason = TestDatabase::unavailableReason(TestDatabase::runningEngine());
            !reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    void errorShowsTheBoxAndTheWindowGoesOn_data();
    void errorShowsTheBoxAndTheWindowGoesOn();
    void refreshPressedAHundredTimes();
    void closingWithTheCellEditorOpen();
};

void TestHandlers::errorShowsTheBoxAndTheWindowGoesOn_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("shown");
    // The second column is a piece of text the box must contain, not its whole text.
    QTest::newRow("apply on a closed cache")
        << int(ApplyOnClosedCache) << "ClientDataSet2: Cannot perform this operation on a closed dataset.";
    QTest::newRow("refresh while the table is gone") << int(RefreshWithoutTable) << "nomi";
}

void TestHandlers::errorShowsTheBoxAndTheWindowGoesOn()
{
    QFETCH(int, failure);
    QFETCH(QString, shown);
    TestDatabase db(TestDatabase::runningEngine());
    auto form = mainWindow(db);
    Workspace* pane2 = form->workspace2();

    // The answerer is armed before the failing action, so the box is closed with Ok instead of
    // blocking the test.
    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    switch (Failure(failure)) {
    case ApplyOnClosedCache:
        pane2->clientDataSet()->close();
        click(pane2->applyButton());
        break;
    case RefreshWithoutTable:
        // With the table renamed away, the refresh query fails. It is renamed back so that the
        // later steps in this test find it again.
        db.exec(QStringLiteral("ALTER TABLE nomi RENAME TO nomi_altrove"));
        press(pane2, TDBNavigator::nbRefresh);
        db.exec(QStringLiteral("ALTER TABLE nomi_altrove RENAME TO nomi"));
        break;
    }
    QCOMPARE(answerer.seenBoxes().size(), 1);
    const auto& box = answerer.seenBoxes().first();
    // The title is the one set with setApplicationTitle in initTestCase.
    QCOMPARE(box.title, QStringLiteral("Demo"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY2(box.text.contains(shown), qPrintable(box.text));
    QVERIFY(!QApplication::activeModalWidget());

    // Pane 1 must still do a full rename, post and apply after the error. A change count of 0 and
    // the new value in the database show the apply went through. The box count staying at 1 shows
    // it raised no new error.
    renameFirstRowAndApply(*form, QStringLiteral("Dopo l'errore"));
    QCOMPARE(form->workspace1()->clientDataSet()->changeCount(), 0);
    QCOMPARE(db.row(1).value(1), FieldValue("Dopo l'errore"));
    QCOMPARE(answerer.seenBoxes().size(), 1);
}

void TestHandlers::refreshPressedAHundredTimes()
{
    TestDatabase db(TestDatabase::runningEngine());
    auto form = mainWindow(db);
    Workspace* pane1 = form->workspace1();
    typeIntoCell(pane1, 1, 1, QStringLiteral("Mai applicato"));
    press(pane1, TDBNavigator::nbPost);
    // One posted but unapplied change sits in the cache before the refreshes.
    QCOMPARE(pane1->clientDataSet()->changeCount(), 1);

    // The refresh ends in the silent abort: no box. One would be answered and counted here.
    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    // The pending change is dropped and no box is counted. After the refreshes, the cache holds as
    // many records as the database, and the grid shows the database's value again instead of the
    // typed one.
    for (int i = 0; i < 100; ++i)
        press(pane1, TDBNavigator::nbRefresh);
    QVERIFY(answerer.seenBoxes().isEmpty());
    QCOMPARE(pane1->clientDataSet()->changeCount(), 0);
    QCOMPARE(pane1->clientDataSet()->recordCount(), db.rows().size());
    QCOMPARE(pane1->grid()->model()->index(1, 1).data().toString(), QStringLiteral("Giulia Bianchi"));

    renameFirstRowAndApply(*form, QStringLiteral("Dopo cento refresh"));
    QCOMPARE(db.row(1).value(1), FieldValue("Dopo cento refresh"));
}

void TestHandlers::closingWithTheCellEditorOpen()
{
    TestDatabase db(TestDatabase::runningEngine());
    auto form = mainWindow(db);
    // The window must be active for the cell editor to take focus, and the focus check below
    // relies on that.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    typeIntoCell(form->workspace2(), 0, 1, QStringLiteral("Non salvato"));
    QVERIFY(form->workspace2()->grid()->isAncestorOf(QApplication::focusWidget()));

    // The exit action is triggered while the editor still holds unposted text. The window hides,
    // then is destroyed. No focus widget may remain, and the database keeps its original value, so
    // the typed text was never written.
    form->findChild<QAction*>(QStringLiteral("Esci1"))->trigger();
    QVERIFY(!form->isVisible());
    form.reset();
    QVERIFY(!QApplication::focusWidget());
    QCOMPARE(db.row(1).value(1), FieldValue("Mario Rossi"));
}

QTEST_MAIN(TestHandlers)
#include "tst_handlers.moc"
