/*
 * Checks the main window's layout, its live splitter, its menus and its about box, plus how errors
 * thrown while handling an event or while starting up end as message boxes. Every test that builds
 * a TForm1 first creates a TempDatabase. ModalAnswerer is armed before each action that may open a
 * box; it records each box it answers, and the tests read those records back. The event tests post
 * a QEvent::User to ThrowingObject and expect the TApplication created in main to turn the thrown
 * exception into a box, or into nothing for EAbort. The splitter helpers send mouse events
 * straight to the splitter handle.
 */
#include "application.h"
#include "dbgrid.h"
#include "dbnavigator.h"
#include "exceptions.h"
#include "mainwindow.h"
#include "messageboxes.h"
#include "modalanswer.h"
#include "tempdatabase.h"
#include "workspace.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QtTest>

namespace {

// An object that throws from its event handler, as a failing handler would.
class ThrowingObject : public QObject
{
public:
    // Each test sets this before posting the event. It is called only for QEvent::User, and when
    // it throws, the base event() is never reached.
    std::function<void()> thrower;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            thrower();
        return QObject::event(e);
    }
};

QRect paneRect(QWidget* pane, QWidget* clientArea)
{
    // Maps the pane's top-left corner into the central widget's coordinates, so the rectangle
    // doesn't depend on the window frame or the menu bar.
    return QRect(pane->mapTo(clientArea, QPoint(0, 0)), pane->size());
}

void dragSplitterHandle(QSplitter* splitter, int dx)
{
    // In QSplitter, handle 0 sits before the first widget and is hidden. Handle 1 is the visible
    // handle between the two panes.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint start(handle->width() / 2, handle->height() / 2);
    // sendEvent delivers each event right away, so the splitter has moved by the time the call
    // returns, with no event loop needed.
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, handle->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The press is left active. The release is a separate helper so tests can check the sizes
    // while the button is still down.
    send(QEvent::MouseMove, start + QPoint(dx, 0), Qt::LeftButton);
}

void releaseSplitterHandle(QSplitter* splitter)
{
    QSplitterHandle* handle = splitter->handle(1);
    // A release with no buttons held ends the drag that was started on the same handle.
    QMouseEvent e(QEvent::MouseButtonRelease, QPoint(0, 0), handle->mapToGlobal(QPoint(0, 0)), Qt::LeftButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &e);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void frameGeometry();
    void splitterResizesLiveWithMinimum();
    void menuItemsInOrder();
    void esciClosesWindow();
    void aboutBox();
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxFromEventLoop();
    void silentAbortShowsNothing();
    void startupFailureExitsWithOne();
};

void TestMainWindow::frameGeometry()
{
    TempDatabase db;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* client = form.centralWidget();
    auto* pane1 = form.findChild<QGroupBox*>("GroupBox1");
    auto* pane2 = form.findChild<QGroupBox*>("GroupBox2");
    auto* status = form.findChild<QStatusBar*>("StatusBar1");
    QVERIFY(pane1 && pane2 && status);
    QCOMPARE(form.windowTitle(),
             QStringLiteral("Demo di riconciliazione delle modifiche su database per applicazioni Client/Server"));
    QCOMPARE(pane1->title(), QStringLiteral("Utente 1"));
    QCOMPARE(pane2->title(), QStringLiteral("Utente 2"));
    // Widths add up: 334 + 8 (handle) + 334 = 676, the status bar's width. The second pane starts
    // at x = 334 + 8 = 342.
    QCOMPARE(paneRect(pane1, client), QRect(0, 0, 334, 241));
    QCOMPARE(paneRect(pane2, client), QRect(342, 0, 334, 241));
    QCOMPARE(status->height(), 19);
    QCOMPARE(status->width(), 676);
    // A central widget of 241 plus a status bar of 19 gives 260.
    QCOMPARE(client->height() + status->height(), 260);
    // QRect::bottom() is top + height - 1, so the +1 makes the status bar start on the row right
    // below the central widget.
    QCOMPARE(status->geometry().top(), client->geometry().bottom() + 1);
    QCOMPARE(pane1->minimumWidth(), 250);
    QCOMPARE(pane2->minimumWidth(), 250);
}

void TestMainWindow::splitterResizesLiveWithMinimum()
{
    TempDatabase db;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* splitter = form.findChild<QSplitter*>("Splitter1");
    auto* pane1 = form.findChild<QGroupBox*>("GroupBox1");
    auto* pane2 = form.findChild<QGroupBox*>("GroupBox2");
    QCOMPARE(splitter->handleWidth(), 8);
    // With opaque resize the panes follow the mouse during the drag, which the width checks made
    // before the release depend on.
    QVERIFY(splitter->opaqueResize());

    auto* grid = form.workspace1()->grid();
    const QList<QWidget*> controls = {form.workspace1()->applyButton(), form.workspace1()->navigator(), grid};
    QList<int> controlWidths;
    for (QWidget* control : controls)
        controlWidths.append(control->width());
    QList<int> columnWidths;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        columnWidths.append(grid->columnWidth(column));

    // The boundary follows the mouse while the button is still down.
    dragSplitterHandle(splitter, 40);
    // Dragging by +40 gives 334 + 40 = 374 and 334 - 40 = 294. The total stays 676.
    QCOMPARE(pane1->width(), 374);
    QCOMPARE(pane2->width(), 294);
    QCOMPARE(pane1->width() + 8 + pane2->width(), 676);
    releaseSplitterHandle(splitter);

    // The pane's apply button, navigator and grid follow its width; the columns keep theirs.
    for (int i = 0; i < controls.size(); ++i)
        QCOMPARE(controls[i]->width(), controlWidths[i] + 40);
    for (int column = 0; column < columnWidths.size(); ++column)
        QCOMPARE(grid->columnWidth(column), columnWidths[column]);

    // A drag of -300 would leave 374 - 300 = 74, but the pane's 250 minimum stops it there, so the
    // second pane gets 676 - 8 - 250 = 418.
    dragSplitterHandle(splitter, -300);
    QCOMPARE(pane1->width(), 250);
    QCOMPARE(pane2->width(), 676 - 8 - 250);
    releaseSplitterHandle(splitter);
}

void TestMainWindow::menuItemsInOrder()
{
    TempDatabase db;
    TForm1 form;
    auto* menuBar = form.findChild<QMenuBar*>("MainMenu");
    QVERIFY(menuBar);
    const QList<QAction*> top = menuBar->actions();
    // Exactly two top-level menus, in this order.
    QCOMPARE(top.size(), 2);
    QCOMPARE(top[0]->menu()->objectName(), QStringLiteral("File1"));
    QCOMPARE(top[0]->text(), QStringLiteral("&File"));
    QCOMPARE(top[1]->menu()->objectName(), QStringLiteral("Info1"));
    QCOMPARE(top[1]->text(), QStringLiteral("&?"));

    const QList<QAction*> file = top[0]->menu()->actions();
    QCOMPARE(file.size(), 1);
    QCOMPARE(file[0]->objectName(), QStringLiteral("Esci1"));
    QCOMPARE(file[0]->text(), QStringLiteral("&Esci"));
    QCOMPARE(file[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    const QList<QAction*> info = top[1]->menu()->actions();
    QCOMPARE(info.size(), 1);
    QCOMPARE(info[0]->objectName(), QStringLiteral("About1"));
    QCOMPARE(info[0]->text(), QStringLiteral("&About"));
}

void TestMainWindow::esciClosesWindow()
{
    TempDatabase db;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QAction*>("Esci1")->trigger();
    QVERIFY(!form.isVisible());
}

void TestMainWindow::aboutBox()
{
    TempDatabase db;
    TForm1 form;
    form.show();
    ModalAnswerer answerer;
    // The action is triggered twice, with the answerer armed once per round, so each box is
    // closed. Both boxes are recorded, and the first one is checked below.
    for (int round = 0; round < 2; ++round) {
        answerer.answerNextBox(QMessageBox::Ok);
        form.findChild<QAction*>("About1")->trigger();
    }
    QCOMPARE(answerer.seenBoxes().size(), 2);
    const auto& box = answerer.seenBoxes().first();
    QCOMPARE(box.title, QStringLiteral("Information"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(box.text, TForm1::aboutText());

    // Lines end with CRLF. The pattern finds any LF that has no CR before it, and the test fails
    // if there is one.
    const QStringList lines = box.text.split(QStringLiteral("\r\n"));
    QVERIFY(!box.text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    // The text has 18 lines. Only some of them are compared below.
    QCOMPARE(lines.size(), 18);
    QCOMPARE(lines[0], QStringLiteral("Programma dimostrativo della riconciliazione dei valori modificati su database "
                                      "con applicazioni Client/Server mediante l'utilizzo del componente "
                                      "ClientDataset."));
    QCOMPARE(lines[1], QString());
    QCOMPARE(lines[4], QStringLiteral("1. Eseguire delle modifiche su uno o più record e valori, dalla griglia di "
                                      "visualizzazione dati, come utente1;"));
    QCOMPARE(lines[7], QStringLiteral("4. Eseguire delle modifiche su uno o più record e valori, dalla griglia di "
                                      "visualizzazione dati, come utente2;"));
    QCOMPARE(lines[8], QStringLiteral("5. Confermare localmente le modifice mediante il navigatore dell'utente2"));
    QCOMPARE(lines[9], QStringLiteral("   (non si hanno ancora problemi di riconciliazione poichè si sta lavorando "
                                      "ancora in \"locale\");"));
    QCOMPARE(lines[10], QStringLiteral("6. Applicare tutti i cambiamenti effettuati dall'utente 2."));
    QCOMPARE(lines[14], QStringLiteral("Buon lavoro,"));
}

void TestMainWindow::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // From these rows, a full stop is added unless the text ends with '.', '!' or ')'. So "x?"
    // becomes "x?." and an empty message stays empty.
    QTest::newRow("letter") << "abc" << "abc.";
    QTest::newRow("full stop") << "a." << "a.";
    QTest::newRow("exclamation") << "a!" << "a!";
    QTest::newRow("question") << "x?" << "x?.";
    QTest::newRow("digit") << "error 42" << "error 42.";
    QTest::newRow("closing parenthesis") << "(a)" << "(a)";
    QTest::newRow("accented letter") << QStringLiteral("città") << QStringLiteral("città.");
    QTest::newRow("empty") << "" << "";
}

void TestMainWindow::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(::errorBoxText(message), shown);
}

void TestMainWindow::errorBoxFromEventLoop()
{
    ThrowingObject target;
    target.thrower = [] { throw EDatabaseError(QStringLiteral("ADOConnection1: Database locked")); };
    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    // postEvent only queues the event. QTRY_COMPARE keeps processing events, up to its timeout,
    // until the box has been recorded.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QTRY_COMPARE(answerer.seenBoxes().size(), 1);
    const auto& box = answerer.seenBoxes().first();
    // No call in this suite sets an application title, and the box carries the title shown here.
    QCOMPARE(box.title, QStringLiteral("Demo di riconciliazione degli errori su database con clientDataset"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    // A full stop is added as in errorBoxText, because the message ends with a letter.
    QCOMPARE(box.text, QStringLiteral("ADOConnection1: Database locked."));
    QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
}

void TestMainWindow::silentAbortShowsNothing()
{
    ThrowingObject target;
    bool thrown = false;
    target.thrower = [&] {
        thrown = true;
        // EAbort is the silent case. Handling it must not open any box.
        throw EAbort();
    };
    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    // The event is handled, box or not, within the same event processing that sets the flag.
    QTRY_VERIFY(thrown);
    // The answerer was armed, but it recorded nothing.
    QVERIFY(answerer.seenBoxes().isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::startupFailureExitsWithOne()
{
    // qApp is the TApplication built in main, so this cast holds.
    auto* app = static_cast<TApplication*>(qApp);
    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    bool windowMade = false;
    // run gets a factory that throws after setting the flag. The flag proves the factory was
    // actually called before the failure.
    const int exitCode = app->run([&]() -> std::unique_ptr<QWidget> {
        windowMade = true;
        throw EDatabaseError(QStringLiteral("ClientDataSet1: cannot open"));
    });
    QVERIFY(windowMade);
    // On a startup failure, run returns 1 and shows a single Critical box titled "Application
    // Error", with the same full-stop rule applied to its text.
    QCOMPARE(exitCode, 1);
    QCOMPARE(answerer.seenBoxes().size(), 1);
    QCOMPARE(answerer.seenBoxes()[0].title, QStringLiteral("Application Error"));
    QCOMPARE(answerer.seenBoxes()[0].icon, QMessageBox::Critical);
    QCOMPARE(answerer.seenBoxes()[0].text, QStringLiteral("ClientDataSet1: cannot open."));
    // After the failure, either no top-level widget exists or none of them is visible.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                         [](QWidget* w) { return w->isVisible(); }));
}

int main(int argc, char* argv[])
{
    // The TApplication is built here, not with QTEST_MAIN, so the event and startup tests run
    // under its error handling.
    TApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
