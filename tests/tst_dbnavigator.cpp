/*
 * Qt Test suite for TDBNavigator. It checks the bar's buttons (names, hints, icons, order, focus,
 * flat mode, how the width is shared), which buttons are enabled in each cache state, and what
 * clicks do to the cache. Most tests build a WidgetChain, attach the navigator through its data
 * source, drive the cache or click buttons, then compare the enabled button names, the cache state
 * or the change log. ModalAnswerer answers the delete confirmation box, and one test pairs the
 * navigator with a TDBGrid to check what happens to text still being typed in a cell.
 */
#include "dbgrid.h"
#include "dbnavigator.h"
#include "modalanswer.h"
#include "widgetchain.h"

#include <QLineEdit>
#include <QMetaEnum>
#include <QTest>
#include <QToolButton>

using Nav = TDBNavigator;

namespace {

// Names of the enabled buttons, in bar order.
QStringList enabledNames(const TDBNavigator& navigator)
{
    QStringList names;
    // Casts each index to NavigateBtn, so this relies on enum values 0..ButtonCount-1 matching bar
    // order; the expected lists in the tests must be written in that same order, because QCOMPARE
    // on QStringList is order-sensitive.
    for (int i = 0; i < TDBNavigator::ButtonCount; ++i) {
        const QToolButton* button = navigator.button(TDBNavigator::NavigateBtn(i));
        if (button->isEnabled())
            names << button->objectName();
    }
    return names;
}

// Sends a real mouse click through the button, unlike the direct btnClick calls used in other
// tests.
void click(const TDBNavigator& navigator, TDBNavigator::NavigateBtn which)
{
    QTest::mouseClick(navigator.button(which), Qt::LeftButton);
}

} // namespace

// Each private slot is run as a test, and a slot ending in _data supplies the rows for the slot of
// the same name.
class TestDBNavigator : public QObject
{
    Q_OBJECT

private slots:
    void buttonsNamesAndHints();
    void buttonsSpreadOverWidth_data();
    void buttonsSpreadOverWidth();
    void flat();

    void enabledButtons_data();
    void enabledButtons();
    void nothingWhileClosed();

    void editInsertPostCancel();
    void deleteAsks_data();
    void deleteAsks();
    void postTakesTextBeingTyped_data();
    void postTakesTextBeingTyped();
    void refreshLeavesErrorsToCaller();
};

void TestDBNavigator::buttonsNamesAndHints()
{
    TDBNavigator navigator;
    navigator.resize(330, 25);
    // Showing the bar lays the buttons out, so their x positions can be compared.
    navigator.show();
    const QStringList names{"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                            "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
    const QStringList hints{"First record",  "Prior record", "Next record", "Last record", "Insert record",
                            "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};
    // Starts below zero so the first button, at x 0, passes the strict left-to-right check.
    int left = -1;
    for (int i = 0; i < names.size(); ++i) {
        auto* button = navigator.findChild<QToolButton*>(names.at(i));
        QVERIFY2(button, qPrintable(names.at(i)));
        // The i-th name must be the button returned for enum value i.
        QCOMPARE(button, navigator.button(Nav::NavigateBtn(i)));
        QCOMPARE(button->toolTip(), hints.at(i));
        QVERIFY(!button->icon().isNull());
        QVERIFY(button->x() > left); // left to right in this order
        left = button->x();
        // The buttons must not take focus, so clicking one leaves focus on a grid editor;
        // postTakesTextBeingTyped relies on this.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
}

void TestDBNavigator::buttonsSpreadOverWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("330, as designed") << 330;
    QTest::newRow("333") << 333;
    QTest::newRow("339") << 339;
    QTest::newRow("narrow") << 57;
}

void TestDBNavigator::buttonsSpreadOverWidth()
{
    QFETCH(int, width);
    TDBNavigator navigator;
    navigator.resize(width, 25);
    navigator.show();

    // For 333: base 33, remainder 3, so exactly three buttons are 34 wide and seven are 33.
    const int base = width / 10, remainder = width % 10;
    int x = 0, extra = 0;
    for (int i = 0; i < Nav::ButtonCount; ++i) {
        const QRect g = navigator.button(Nav::NavigateBtn(i))->geometry();
        QCOMPARE(g.x(), x);
        QCOMPARE(g.height(), 25);
        QVERIFY2(g.width() == base || g.width() == base + 1, qPrintable(QString::number(g.width())));
        x += g.width();
        extra += g.width() - base;
        // The extra pixels are spread along the bar, not piled up at one end.
        const int k = i + 1;
        // After k buttons the extra pixels must be floor(k*r/10) or ceil(k*r/10). For r 3 and k 4
        // that is 1 or 2; at k 10 it is exactly r.
        QVERIFY(extra >= k * remainder / 10 && extra <= (k * remainder + 9) / 10);
    }
    // The widths add up to the full bar with no gap at the right.
    QCOMPARE(x, width);
}

void TestDBNavigator::flat()
{
    TDBNavigator navigator;
    // Flat mode is checked through autoRaise on every button; after switching it off, only one
    // button is checked.
    navigator.setFlat(true);
    for (int i = 0; i < Nav::ButtonCount; ++i)
        QVERIFY(navigator.button(Nav::NavigateBtn(i))->autoRaise());
    navigator.setFlat(false);
    QVERIFY(!navigator.button(Nav::nbPost)->autoRaise());
}

enum class Setup { EmptyTable, FirstRow, MiddleRow, LastRow, Editing, Inserting, Closed, SourceDisabled };
// Registering the enum lets it be used as a QTest data column.
Q_DECLARE_METATYPE(Setup)

void TestDBNavigator::enabledButtons_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("enabled");

    const QStringList moves{"nbFirst", "nbPrior", "nbNext", "nbLast"};
    // With no rows, only Insert, Edit and Refresh stay enabled.
    QTest::newRow("empty table") << Setup::EmptyTable << QStringList{"nbInsert", "nbEdit", "nbRefresh"};
    QTest::newRow("first row") << Setup::FirstRow << QStringList{"nbNext",   "nbLast", "nbInsert",
                                                                 "nbDelete", "nbEdit", "nbRefresh"};
    QTest::newRow("middle row") << Setup::MiddleRow
                                << moves + QStringList{"nbInsert", "nbDelete", "nbEdit", "nbRefresh"};
    QTest::newRow("last row") << Setup::LastRow << QStringList{"nbFirst",  "nbPrior", "nbInsert",
                                                               "nbDelete", "nbEdit",  "nbRefresh"};
    // While editing, Edit turns off and Post and Cancel turn on; the moves stay enabled.
    QTest::newRow("editing the middle row")
        << Setup::Editing << moves + QStringList{"nbInsert", "nbDelete", "nbPost", "nbCancel", "nbRefresh"};
    QTest::newRow("inserting") << Setup::Inserting
                               << moves +
                                      QStringList{"nbInsert", "nbDelete", "nbPost", "nbCancel", "nbRefresh"};
    QTest::newRow("closed cache") << Setup::Closed << QStringList();
    QTest::newRow("disabled data source") << Setup::SourceDisabled << QStringList();
}

void TestDBNavigator::enabledButtons()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, enabled);

    // The empty-table case gets no rows; the others get three, and the cache starts on the first
    // row, which is why FirstRow needs no step.
    WidgetChain chain(setup == Setup::EmptyTable ? QList<NomiRow>() : threeRows());
    TDBNavigator navigator;
    navigator.setDataSource(chain.source);
    // The state changes after setDataSource, so the navigator must follow later cache changes, not
    // only the state it saw when attached.
    switch (setup) {
    case Setup::EmptyTable:
    case Setup::FirstRow:
        break;
    case Setup::MiddleRow:
        chain.cache->next();
        break;
    case Setup::LastRow:
        chain.cache->last();
        break;
    case Setup::Editing:
        chain.cache->next();
        chain.cache->edit();
        break;
    case Setup::Inserting:
        chain.cache->next();
        chain.cache->insert();
        break;
    case Setup::Closed:
        chain.cache->close();
        break;
    case Setup::SourceDisabled:
        chain.source->setEnabled(false);
        break;
    }
    QCOMPARE(enabledNames(navigator), enabled);
}

void TestDBNavigator::nothingWhileClosed()
{
    WidgetChain chain(threeRows());
    TDBNavigator navigator;
    navigator.setDataSource(chain.source);
    chain.cache->close();
    // Calling every button while closed must show no box and throw nothing.
    for (int i = 0; i < Nav::ButtonCount; ++i)
        navigator.btnClick(Nav::NavigateBtn(i)); // no box, no error
    QVERIFY(!chain.cache->active());

    // Reopening re-enables the first-row set; detaching the source then disables every button.
    chain.cache->open();
    QCOMPARE(enabledNames(navigator),
             (QStringList{"nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbRefresh"}));
    navigator.setDataSource(nullptr);
    QVERIFY(enabledNames(navigator).isEmpty());
}

void TestDBNavigator::editInsertPostCancel()
{
    WidgetChain chain(threeRows());
    TDBNavigator navigator;
    navigator.setDataSource(chain.source);

    click(navigator, Nav::nbEdit);
    QCOMPARE(chain.cache->state(), dsEdit);
    chain.nome->setAsText(QStringLiteral("UNO"));
    click(navigator, Nav::nbPost);
    QCOMPARE(chain.cache->state(), dsBrowse);
    // A posted edit adds one "M:" entry holding the new value.
    QCOMPARE(chain.changeLog(), QStringList{"M:UNO"});

    click(navigator, Nav::nbNext);
    // recNo is zero-based: one Next from the first row gives 1.
    QCOMPARE(chain.cache->recNo(), 1);
    click(navigator, Nav::nbInsert);
    QCOMPARE(chain.cache->state(), dsInsert);
    // Insert adds the blank record at once, so the count is already 4 before Post.
    QCOMPARE(chain.cache->recordCount(), 4);
    chain.nome->setAsText(QStringLiteral("nuovo"));
    click(navigator, Nav::nbPost);
    QCOMPARE(chain.changeLog(), (QStringList{"M:UNO", "I:nuovo"}));

    click(navigator, Nav::nbLast);
    click(navigator, Nav::nbEdit);
    chain.nome->setAsText(QStringLiteral("TRE"));
    click(navigator, Nav::nbCancel);
    QCOMPARE(chain.cache->state(), dsBrowse);
    // Cancel drops the typed value and shows the row's stored text again, with no log entry.
    QCOMPARE(chain.nome->displayText(), QStringLiteral("tre"));
    QCOMPARE(chain.changeLog(), (QStringList{"M:UNO", "I:nuovo"}));

    click(navigator, Nav::nbInsert);
    click(navigator, Nav::nbCancel);
    // Cancelling a new insert removes only that blank record; the posted one stays, so the count
    // is still 4.
    QCOMPARE(chain.cache->recordCount(), 4);
    QCOMPARE(chain.changeLog(), (QStringList{"M:UNO", "I:nuovo"}));

    click(navigator, Nav::nbFirst);
    QCOMPARE(chain.cache->recNo(), 0);
    QVERIFY(chain.cache->bof());
    click(navigator, Nav::nbNext);
    // Next then Prior comes back to record 0.
    click(navigator, Nav::nbPrior);
    QCOMPARE(chain.cache->recNo(), 0);
}

void TestDBNavigator::deleteAsks_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QStringList>("changeLog");

    // The delete acts on the second row, so a confirmed or unasked delete logs "D:due".
    QTest::newRow("OK") << true << QMessageBox::Ok << QStringList{"D:due"};
    QTest::newRow("Cancel") << true << QMessageBox::Cancel << QStringList();
    QTest::newRow("box closed") << true << QMessageBox::Close << QStringList();
    QTest::newRow("not asked") << false << QMessageBox::NoButton << QStringList{"D:due"};
}

void TestDBNavigator::deleteAsks()
{
    QFETCH(bool, confirm);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QStringList, changeLog);

    WidgetChain chain(threeRows());
    TDBNavigator navigator;
    navigator.setDataSource(chain.source);
    navigator.setConfirmDelete(confirm);
    chain.cache->next();
    ModalAnswerer answerer;
    if (confirm)
        answerer.answerNextBox(answer); // a button the box lacks closes it

    click(navigator, Nav::nbDelete);
    // A box appears only when confirmation is on.
    QCOMPARE(answerer.seenBoxes().size(), confirm ? 1 : 0);
    if (confirm) {
        const ModalAnswerer::SeenBox box = answerer.seenBoxes().first();
        QCOMPARE(box.title, QStringLiteral("Confirm"));
        QCOMPARE(box.text, QStringLiteral("Delete record?"));
        QCOMPARE(box.buttons.size(), 2);
    }
    QCOMPARE(chain.changeLog(), changeLog);
    // The record count drops by one for each delete in the log.
    QCOMPARE(chain.cache->recordCount(), 3 - int(changeLog.size()));
}

void TestDBNavigator::postTakesTextBeingTyped_data()
{
    QTest::addColumn<Nav::NavigateBtn>("button");
    QTest::addColumn<QStringList>("changeLog");

    // A pending cell edit is committed by Post, Next and Insert, and discarded by Cancel.
    QTest::newRow("post") << Nav::nbPost << QStringList{"M:unox"};
    QTest::newRow("next") << Nav::nbNext << QStringList{"M:unox"};
    QTest::newRow("insert") << Nav::nbInsert << QStringList{"M:unox"};
    QTest::newRow("cancel") << Nav::nbCancel << QStringList();
}

void TestDBNavigator::postTakesTextBeingTyped()
{
    QFETCH(Nav::NavigateBtn, button);
    QFETCH(QStringList, changeLog);

    WidgetChain chain(threeRows());
    QWidget window;
    auto* navigator = new TDBNavigator(&window);
    navigator->setDataSource(chain.source);
    navigator->setGeometry(0, 0, 330, 25);
    auto* grid = new TDBGrid(&window);
    grid->setDataSource(chain.source);
    grid->setGeometry(0, 25, 330, 170);
    window.show();
    window.activateWindow();
    grid->setFocus();
    // Waits until the window is active, so focus and key clicks reach the grid.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    grid->setCurrentIndex(grid->model()->index(0, 1));
    grid->edit(grid->currentIndex());
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    // Puts the cursor after the existing "uno", so the X key makes "unox".
    editor->end(false);
    QTest::keyClick(editor, Qt::Key_X);
    // The keystroke alone already puts the cache into edit mode and enables Post.
    QCOMPARE(chain.cache->state(), dsEdit);
    QVERIFY(navigator->button(Nav::nbPost)->isEnabled());

    click(*navigator, button);
    QCOMPARE(chain.changeLog(), changeLog);
    // The editor may disappear only after the event loop runs, so QTRY keeps checking.
    QTRY_VERIFY(!grid->viewport()->findChild<QLineEdit*>());
    QVERIFY(grid->hasFocus()); // the buttons take no focus
}

void TestDBNavigator::refreshLeavesErrorsToCaller()
{
    WidgetChain chain(threeRows());
    TDBNavigator navigator;
    navigator.setDataSource(chain.source);
    int calls = 0;
    // The hook reopens the cache, which resets it to row 0, and then aborts the refresh.
    chain.cache->beforeRefresh = [&calls](TDataSet* dataSet) {
        ++calls;
        auto* cache = qobject_cast<TClientDataSet*>(dataSet);
        cache->close();
        cache->open();
        throw EAbort();
    };
    chain.cache->next();
    // The navigator must let EAbort reach the caller instead of catching it.
    QVERIFY_THROWS_EXCEPTION(EAbort, navigator.btnClick(Nav::nbRefresh));
    QCOMPARE(calls, 1);
    // The cache stays reopened at row 0, and the enabled buttons show the first-row set even
    // though the refresh was aborted.
    QCOMPARE(chain.cache->recNo(), 0);
    QCOMPARE(enabledNames(navigator),
             (QStringList{"nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbRefresh"}));
}

// Creates the application and runs every test slot; the moc include below is needed because a
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestDBNavigator)
#include "tst_dbnavigator.moc"
