/*
 * Qt Test suite that drives the data-aware grid TDBGrid, and the dataset chain behind it, through
 * its model, keys, mouse clicks and painting. Each test builds a fresh WidgetChain from rows such
 * as threeRows(), whose nome texts are uno, due and tre. It then wires a grid, and usually a
 * navigator, to the chain's data source through GridWindow. The tests check the grid's model, the
 * cache's state and record number, and the chain's change log. initTestCase makes Italian the
 * default locale, so dates read dd/MM/yy, and cleanupTestCase restores the saved one.
 * Announcements records the model signals and paint regions that a single edit step produces.
 */
#include "datasetmodel.h"
#include "dbgrid.h"
#include "dbnavigator.h"
#include "messageboxes.h"
#include "modalanswer.h"
#include "widgetchain.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// A window with the grid, its navigator and one other control to leave the grid for.
class GridWindow : public QWidget
{
public:
    // Stacks the other line edit, the navigator and the grid top to bottom, and gives the grid and
    // the navigator the same data source. A move made through either one is then seen by the other
    // and by the cache. The three widgets already exist here because default member initializers
    // run before the constructor body.
    explicit GridWindow(TDataSource* source)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(other);
        layout->addWidget(navigator);
        layout->addWidget(grid);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        grid->setDataSource(source);
        navigator->setDataSource(source);
        resize(400, 300);
    }
    // Returns false when the window never becomes active; callers wrap it in QVERIFY because the
    // focus and highlight checks rely on the grid really holding focus.
    bool showActive()
    {
        show();
        activateWindow();
        grid->setFocus();
        return QTest::qWaitForWindowActive(this);
    }
    // The open cell editor, if any.
    QLineEdit* editor() const { return qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex())); }
    // Makes a cell current and opens its editor with F2.
    QLineEdit* openEditor(int row, int column)
    {
        // F2 opens an editor only where the grid allows it; editor() then returns null when no
        // QLineEdit sits at the current index.
        grid->setCurrentIndex(grid->model()->index(row, column));
        QTest::keyClick(grid, Qt::Key_F2);
        return editor();
    }
    void click(TDBNavigator::NavigateBtn button)
    {
        // Clicks the navigator's own button, so the action runs through the same path a user's
        // click takes.
        QTest::mouseClick(navigator->button(button), Qt::LeftButton);
    }
    // The texts of one column, top to bottom.
    QStringList column(int column) const
    {
        // Reads each row's display text through the grid's model, so a null field yields an empty
        // string and a date appears in its locale form.
        QStringList texts;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            texts << grid->model()->index(row, column).data().toString();
        return texts;
    }

    // Created with the window as parent and public so tests reach them directly;
    // destroyedWhileFocused deletes the grid early and sets the pointer to null.
    QLineEdit* other = new QLineEdit(this);
    TDBNavigator* navigator = new TDBNavigator(this);
    TDBGrid* grid = new TDBGrid(this);
};

// Each private slot is one test; a slot ending in _data supplies the rows that QFETCH reads in the
// test of the same name.
class TestDBGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void columnsTitlesAndWidths();
    void titleWiderThanDisplayWidth();
    void cellTexts_data();
    void cellTexts();
    void followsAndMovesCurrentRecord();
    void closeAndReopen();

    void typingStartsAutoEdit();
    void noAutoEditWhenSwitchedOff();
    void idIsReadOnly_data();
    void idIsReadOnly();
    void invalidDateKeepsValue();
    void nomeEditorTakesFiftyCharacters_data();
    void nomeEditorTakesFiftyCharacters();
    void nomeEditorKeepsALongerStoredText();
    void commitEditorBeforePost();
    void ctrlDeleteAsks_data();
    void ctrlDeleteAsks();
    void removingARecordEndsItsEditor_data();
    void removingARecordEndsItsEditor();
    void untouchedNewRowCancelledOnExit_data();
    void untouchedNewRowCancelledOnExit();
    void tabMovesBetweenColumns();
    void escapeCancelsRecord();

    void currentCellShowsWhetherKeysComeHere();

    void announcesAndPaintsOnlyWhatChanged_data();
    void announcesAndPaintsOnlyWhatChanged();

    void indicatorMarks_data();
    void indicatorMarks();
    void pendingTint();

    void destroyedWhileFocused_data();
    void destroyedWhileFocused();

private:
    // The default locale from before initTestCase, so the Italian default does not outlast this
    // suite.
    QLocale m_savedLocale;
};

void TestDBGrid::initTestCase()
{
    // Message boxes take this as their title, as invalidDateKeepsValue checks through
    // applicationTitle().
    setApplicationTitle(QStringLiteral("Demo"));
    // Saved before setDefault replaces it.
    m_savedLocale = QLocale();
    // Short date dd/MM/yy and long time HH:mm:ss.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
}

void TestDBGrid::cleanupTestCase()
{
    QLocale::setDefault(m_savedLocale);
}

void TestDBGrid::columnsTitlesAndWidths()
{
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    // Watches the grid's dataModel() for the whole test and fails the test through QtTest on any
    // inconsistent signal or data it sees.
    QAbstractItemModelTester tester(window.grid->dataModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QAbstractItemModel* model = window.grid->model();

    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->rowCount(), 3);
    const QStringList titles{QStringLiteral("id"), QStringLiteral("nome"), QStringLiteral("data")};
    // Display widths of id, nome and data in characters; a column is that many '0' advances plus 4
    // pixels, so with a 7-pixel '0' nome and data get 144 and id gets 74.
    const int displayWidths[] = {10, 20, 20};
    const int zero = QFontMetrics(window.grid->font()).horizontalAdvance(QLatin1Char('0'));
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), titles.at(column));
        QCOMPARE(window.grid->columnWidth(column), zero * displayWidths[column] + 4);
    }

    // Widening the grid keeps the column widths.
    const int nomeWidth = window.grid->columnWidth(1);
    // A window more than twice as wide gives the grid spare room; the columns must not stretch
    // into it.
    window.resize(900, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.grid->columnWidth(1), nomeWidth);
    QCOMPARE(window.grid->columnWidth(2), zero * 20 + 4);

    // A larger grid font gives wider columns, and the rows stay compact.
    QFont big = window.grid->font();
    // Doubling the grid font must widen each column in step with the new '0' advance while the
    // title font stays as it was.
    big.setPointSize(big.pointSize() * 2);
    window.grid->setFont(big);
    QCOMPARE(window.grid->columnWidth(1), QFontMetrics(big).horizontalAdvance(QLatin1Char('0')) * 20 + 4);
    // Rows stay under two text lines high at the larger font.
    QVERIFY(window.grid->rowHeight(0) < 2 * QFontMetrics(big).height());
    QCOMPARE(window.grid->titleFont().family(), QFont(QStringLiteral("MS Sans Serif")).family());
}

void TestDBGrid::titleWiderThanDisplayWidth()
{
    WidgetChain chain(threeRows());
    // A display width of 1 would give a column of one '0' plus 4 pixels, far narrower than this
    // label.
    chain.nome->setDisplayWidth(1);
    chain.nome->setDisplayLabel(QStringLiteral("A rather long title for a narrow column"));
    // The cache is closed and reopened after the field changes and before the grid is built on it.
    chain.cache->close();
    chain.cache->open();
    GridWindow window(chain.source);

    QCOMPARE(window.grid->model()->headerData(1, Qt::Horizontal).toString(), chain.nome->displayLabel());
    const int titleWidth =
        QFontMetrics(window.grid->titleFont()).horizontalAdvance(chain.nome->displayLabel());
    // The title decides the width here: its advance in the title font plus the same 4 pixels.
    QCOMPARE(window.grid->columnWidth(1), titleWidth + 4);
}

void TestDBGrid::cellTexts_data()
{
    QTest::addColumn<FieldValue>("nome");
    QTest::addColumn<FieldValue>("data");
    QTest::addColumn<QString>("nomeText");
    QTest::addColumn<QString>("dataText");

    // A date shows as dd/MM/yy HH:mm:ss, so 2 January 2024 at 03:04:05 reads 02/01/24 03:04:05; a
    // null field shows an empty text.
    QTest::newRow("null nome") << FieldValue::null() << at(2024, 1, 2, 3, 4, 5) << QString()
                               << "02/01/24 03:04:05";
    QTest::newRow("null data") << FieldValue("Mario") << FieldValue::null() << "Mario" << QString();
    // A time of exactly midnight is left out, while a single second past it brings the full time
    // back.
    QTest::newRow("midnight has no time") << FieldValue("Anna") << at(2023, 12, 31) << "Anna"
                                          << "31/12/23";
    QTest::newRow("one second past midnight") << FieldValue("Anna") << at(2023, 12, 31, 0, 0, 1) << "Anna"
                                              << "31/12/23 00:00:01";
}

void TestDBGrid::cellTexts()
{
    QFETCH(FieldValue, nome);
    QFETCH(FieldValue, data);
    QFETCH(QString, nomeText);
    QFETCH(QString, dataText);

    // A single row built from the two fetched values; its id column shows 1.
    WidgetChain chain({{nome, data}});
    TDBGrid grid;
    grid.setDataSource(chain.source);
    const QAbstractItemModel* model = grid.model();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(model->index(0, 1).data().toString(), nomeText);
    QCOMPARE(model->index(0, 2).data().toString(), dataText);
    // The editor starts from the text the cell shows.
    QCOMPARE(model->index(0, 2).data(Qt::EditRole).toString(), dataText);
}

// The grid's current row and the cache's record number follow each other both ways, with row n
// matching recNo n.
void TestDBGrid::followsAndMovesCurrentRecord()
{
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QAbstractItemModelTester tester(window.grid->dataModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    TDBGrid* grid = window.grid;

    QCOMPARE(grid->currentIndex().row(), 0);
    chain.cache->last();
    QCOMPARE(grid->currentIndex().row(), 2);
    chain.cache->first();
    QCOMPARE(grid->currentIndex().row(), 0);

    // Moving in the grid moves the cache, posting the record being edited first.
    chain.cache->edit();
    chain.nome->setAsText(QStringLiteral("UNO"));
    // Moving to row 1 while row 0 is in edit posts it first, so the log holds one entry, M:UNO,
    // and the cache returns to browse.
    grid->setCurrentIndex(grid->model()->index(1, 1));
    QCOMPARE(chain.cache->recNo(), 1);
    QCOMPARE(chain.cache->state(), dsBrowse);
    QCOMPARE(chain.changeLog(), QStringList{QStringLiteral("M:UNO")});

    // Leaving an untouched new row drops it; the grid lands on the row that was clicked.
    chain.cache->first();
    // insert() puts the new row at the current position, here row 0, so the rows read new, UNO,
    // due, tre.
    chain.cache->insert();
    QCOMPARE(grid->model()->rowCount(), 4);
    QCOMPARE(grid->currentIndex().row(), 0);
    // Row 3 is tre while the new row exists; leaving the untouched row drops it, and tre moves up
    // to row 2, which becomes the current row and recNo 2.
    grid->setCurrentIndex(grid->model()->index(3, 1));
    QCOMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(chain.cache->recNo(), 2);
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(chain.nome->displayText(), QStringLiteral("tre"));
    QCOMPARE(chain.changeLog(), QStringList{QStringLiteral("M:UNO")});
}

void TestDBGrid::closeAndReopen()
{
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QAbstractItemModelTester tester(window.grid->dataModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int nomeWidth = window.grid->columnWidth(1);

    // Closing the cache empties the rows but keeps the three columns, and the column widths
    // survive the reopen.
    chain.cache->close();
    QCOMPARE(window.grid->model()->rowCount(), 0);
    QCOMPARE(window.grid->model()->columnCount(), 3);
    // The table is closed and reopened before the cache is reopened.
    chain.table->close();
    chain.table->open();
    chain.cache->open();
    QCOMPARE(window.grid->model()->rowCount(), 3);
    QCOMPARE(window.grid->currentIndex().row(), 0);
    QCOMPARE(window.grid->columnWidth(1), nomeWidth);
    QCOMPARE(window.grid->model()->index(1, 1).data().toString(), QStringLiteral("due"));
}

// Typing into a cell puts the record into edit state; Return writes the editor's text to the field
// without posting it, and post() then logs it.
void TestDBGrid::typingStartsAutoEdit()
{
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QAbstractItemModelTester tester(window.grid->dataModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(1, 1));

    // The first key opens the editor and puts the record into edit state at once.
    QTest::keyClick(grid, Qt::Key_N);
    QLineEdit* editor = window.editor();
    QVERIFY(editor);
    // Edit state starts with the first key, but the field keeps due until the editor's text is
    // committed.
    QCOMPARE(chain.cache->state(), dsEdit);
    QCOMPARE(chain.nome->displayText(), QStringLiteral("due"));
    QTest::keyClicks(editor, QStringLiteral("uovo"));
    QTest::keyClick(editor, Qt::Key_Return);
    // QTRY_ because the commit may land only after the event loop runs; the record stays in edit
    // and the log stays empty until a post.
    QTRY_COMPARE(chain.nome->displayText(), QStringLiteral("nuovo"));
    QCOMPARE(grid->model()->index(1, 1).data().toString(), QStringLiteral("nuovo"));
    QCOMPARE(chain.cache->state(), dsEdit);
    QVERIFY(chain.changeLog().isEmpty());

    // A date typed in the locale's format.
    grid->setCurrentIndex(grid->model()->index(1, 2));
    grid->edit(grid->currentIndex());
    editor = window.editor();
    QVERIFY(editor);
    editor->selectAll();
    // Read in the Italian format, day first: 05/06/24 07:08:09 is 5 June 2024 at 07:08:09.
    QTest::keyClicks(editor, QStringLiteral("05/06/24 07:08:09"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(chain.data->value(), at(2024, 6, 5, 7, 8, 9));

    // An emptied cell stores null.
    grid->setCurrentIndex(grid->model()->index(1, 1));
    grid->edit(grid->currentIndex());
    editor = window.editor();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(chain.nome->isNull());

    chain.cache->post();
    // The single entry is M: followed by nothing, the nome having been emptied to null, and the
    // date keeps its time in the display.
    QCOMPARE(chain.changeLog(), QStringList{QStringLiteral("M:")});
    QCOMPARE(grid->model()->index(1, 2).data().toString(), QStringLiteral("05/06/24 07:08:09"));
}

void TestDBGrid::noAutoEditWhenSwitchedOff()
{
    WidgetChain chain(threeRows());
    // With auto edit off, a key in browse state neither opens an editor nor starts an edit, and
    // setData is refused.
    chain.source->setAutoEdit(false);
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(0, 1));

    QTest::keyClick(grid, Qt::Key_X);
    QVERIFY(!window.editor());
    QCOMPARE(chain.cache->state(), dsBrowse);
    QVERIFY(!grid->model()->setData(grid->model()->index(0, 1), QStringLiteral("X")));
    QCOMPARE(chain.nome->displayText(), QStringLiteral("uno"));

    // Once the record is in edit state the cells take input again.
    chain.cache->edit();
    // In edit state the same setData succeeds and reaches the field at once.
    QVERIFY(grid->model()->setData(grid->model()->index(0, 1), QStringLiteral("X")));
    QCOMPARE(chain.nome->displayText(), QStringLiteral("X"));
}

void TestDBGrid::idIsReadOnly_data()
{
    QTest::addColumn<bool>("newRow");
    QTest::newRow("existing row") << false;
    QTest::newRow("new row") << true;
}

// The id column refuses editing both on an existing row and on a freshly inserted one, while nome
// in the same row stays editable.
void TestDBGrid::idIsReadOnly()
{
    QFETCH(bool, newRow);
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    if (newRow)
        chain.cache->insert();
    const TDataSetState state = chain.cache->state();
    // Row and record number agree, so the current record's id cell is index(recNo, 0); the
    // inserted row takes the current position, row 0.
    const QModelIndex id = grid->model()->index(chain.cache->recNo(), 0);
    grid->setCurrentIndex(id);

    QVERIFY(!(id.flags() & Qt::ItemIsEditable));
    QVERIFY(grid->model()->index(chain.cache->recNo(), 1).flags() & Qt::ItemIsEditable);
    // A key on the id cell opens no editor and leaves the state as it was, in browse or insert.
    QTest::keyClick(grid, Qt::Key_7);
    QVERIFY(!window.editor());
    QVERIFY(!grid->model()->setData(id, QStringLiteral("7")));
    QCOMPARE(chain.cache->state(), state);
    // A new row has no id yet, so its text is empty.
    QCOMPARE(chain.id->displayText(), newRow ? QString() : QStringLiteral("1"));
}

void TestDBGrid::invalidDateKeepsValue()
{
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(0, 2));
    ModalAnswerer answerer;
    // The answer is queued before the box appears, since the box is modal and the test could not
    // otherwise go on.
    answerer.answerNextBox(QMessageBox::Ok);

    // X opens the editor, then yz completes xyz, which cannot be read as a date.
    QTest::keyClick(grid, Qt::Key_X);
    QLineEdit* editor = window.editor();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("yz"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(answerer.seenBoxes().size(), 1);

    const ModalAnswerer::SeenBox box = answerer.seenBoxes().first();
    QCOMPARE(box.text, QStringLiteral("'xyz' is not a valid date and time."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, applicationTitle());
    // The field keeps its old value, 2 January 2024 at midnight, shown without a time as 02/01/24.
    QCOMPARE(chain.data->value(), at(2024, 1, 2));
    QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("02/01/24"));
    // Moving on writes nothing: the refused text never reached the field.
    chain.cache->next();
    QVERIFY(chain.changeLog().isEmpty());
}

void TestDBGrid::nomeEditorTakesFiftyCharacters_data()
{
    // Fifty characters are fifty code points, whatever their UTF-16 length.
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    for (const bool paste : {false, true}) {
        const char* how = paste ? "pasted" : "typed";
        QTest::addRow("%s: sixty letters", how) << paste << QString(60, u'a') << QString(50, u'a');
        QTest::addRow("%s: 49 letters and an emoji", how)
            << paste << QString(49, u'a') + emoji << QString(49, u'a') + emoji;
        // 49 letters and two emoji are 51 code points in 53 UTF-16 units; the limit keeps 49
        // letters and one emoji, 50 code points in 51 units.
        QTest::addRow("%s: 49 letters and two emoji", how)
            << paste << QString(49, u'a') + emoji + emoji << QString(49, u'a') + emoji;
        // Sixty emoji cut down to fifty emoji, which is 100 UTF-16 units.
        QTest::addRow("%s: sixty emoji", how) << paste << emoji.repeated(60) << emoji.repeated(50);
    }
}

void TestDBGrid::nomeEditorTakesFiftyCharacters()
{
    QFETCH(bool, paste);
    QFETCH(QString, text);
    QFETCH(QString, kept);
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(0, 1));
    grid->edit(grid->currentIndex());
    QLineEdit* editor = window.editor();
    QVERIFY(editor);

    editor->selectAll();
    if (paste) {
        // Pasting puts the whole text in one call, replacing the selection.
        editor->insert(text);
    } else {
        // One key event per character, as a keyboard or an input method delivers them.
        for (qsizetype i = 0; i < text.size();) {
            // A high surrogate starts a pair, so two units form one character event; Key_unknown
            // leaves only the event's text to matter.
            const qsizetype units = text[i].isHighSurrogate() ? 2 : 1;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, units));
            QApplication::sendEvent(editor, &press);
            i += units;
        }
    }
    QCOMPARE(editor->text(), kept);
    // Full: a character typed at the start is refused.
    editor->setCursorPosition(0);
    // At the limit a character inserted at the front is refused as well, not just one added at the
    // end.
    QTest::keyClick(editor, Qt::Key_Z);
    QCOMPARE(editor->text(), kept);
    // commitEditor returns true and puts the kept text into the field unchanged.
    QVERIFY(grid->commitEditor());
    QCOMPARE(chain.nome->displayText(), editor->text());

    // The date editor has no such limit.
    grid->setCurrentIndex(grid->model()->index(0, 2));
    grid->edit(grid->currentIndex());
    QVERIFY(window.editor());
    // The date's own text may stay in front of the inserted one, so only the end is compared.
    window.editor()->insert(text);
    QVERIFY(window.editor()->text().endsWith(text));
}

void TestDBGrid::nomeEditorKeepsALongerStoredText()
{
    // Another program stored more than the field's size: the editor shows it whole, refuses what
    // is typed into it, and lets the user shorten it without growing it again.
    const QString stored = QString(55, u'b');
    WidgetChain chain({{FieldValue(stored), FieldValue::null()}});
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(0, 1));
    grid->edit(grid->currentIndex());
    QLineEdit* editor = window.editor();
    QVERIFY(editor);
    QCOMPARE(editor->text(), stored);

    // Typing in the middle of the over-long text changes nothing, and the cursor stays at 10.
    editor->setCursorPosition(10);
    QTest::keyClick(editor, Qt::Key_X);
    QCOMPARE(editor->text(), stored);
    QCOMPARE(editor->cursorPosition(), 10);
    QTest::keyClick(editor, Qt::Key_Backspace);
    // Backspace brings 55 characters to 54, still over 50, so the next X is refused too.
    QTest::keyClick(editor, Qt::Key_X);
    QCOMPARE(editor->text(), QString(54, u'b'));
}

void TestDBGrid::commitEditorBeforePost()
{
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(2, 1));
    // Q opens the editor on row 2, and uattro then completes quattro there.
    QTest::keyClick(grid, Qt::Key_Q);
    QLineEdit* editor = window.editor();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("uattro"));

    // What an apply does first: the text still being typed reaches the field.
    QCOMPARE(chain.nome->displayText(), QStringLiteral("tre"));
    // updateRecord writes the pending editor text into the field and returns true, yet leaves the
    // editor open.
    QVERIFY(chain.source->updateRecord());
    QCOMPARE(chain.nome->displayText(), QStringLiteral("quattro"));
    QCOMPARE(window.editor(), editor);
    chain.cache->post();
    QCOMPARE(chain.changeLog(), QStringList{QStringLiteral("M:quattro")});
    // Only the post closes the editor, and QTRY_ waits for that.
    QTRY_VERIFY(!window.editor()); // the post closed the editor

    // A text the field refuses stops the caller; the box says why.
    grid->setCurrentIndex(grid->model()->index(2, 2));
    QTest::keyClick(grid, Qt::Key_0);
    QVERIFY(window.editor());
    // 0 and 0/99 make 00/99, which the date field cannot read.
    QTest::keyClicks(window.editor(), QStringLiteral("0/99"));
    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    // A refused text makes updateRecord return false after one box; the field keeps the null it
    // held.
    QVERIFY(!chain.source->updateRecord());
    QCOMPARE(answerer.seenBoxes().size(), 1);
    QCOMPARE(answerer.seenBoxes().first().text, QStringLiteral("'00/99' is not a valid date and time."));
    QVERIFY(chain.data->isNull());
}

void TestDBGrid::ctrlDeleteAsks_data()
{
    QTest::addColumn<QString>("typed"); // into an open editor first; none when empty
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<QStringList>("changeLog");

    // OK removes due and logs D:due, leaving 2 rows; Cancel leaves all 3 rows and an empty log.
    QTest::newRow("OK deletes") << QString() << QMessageBox::Ok << 2 << QStringList{QStringLiteral("D:due")};
    QTest::newRow("Cancel keeps") << QString() << QMessageBox::Cancel << 3 << QStringList();
    QTest::newRow("editor open, OK deletes")
        << QStringLiteral("xyz") << QMessageBox::Ok << 2 << QStringList{QStringLiteral("D:due")};
    QTest::newRow("editor open, Cancel keeps the text")
        << QStringLiteral("xyz") << QMessageBox::Cancel << 3 << QStringList();
}

void TestDBGrid::ctrlDeleteAsks()
{
    QFETCH(QString, typed);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, rowsAfter);
    QFETCH(QStringList, changeLog);

    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QAbstractItemModelTester tester(window.grid->dataModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(window.showActive());
    window.grid->setCurrentIndex(window.grid->model()->index(1, 1));
    // With no typed text the keys go to the grid; otherwise to the open editor holding that text.
    QWidget* keysTo = window.grid;
    if (!typed.isEmpty()) {
        QLineEdit* editor = window.openEditor(1, 1);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        keysTo = editor;
    }
    ModalAnswerer answerer;
    answerer.answerNextBox(answer);

    // Ctrl+Delete asks first with a Confirm box that has two buttons, whether pressed on the grid
    // or in an editor.
    QTest::keyClick(keysTo, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(answerer.seenBoxes().size(), 1);
    const ModalAnswerer::SeenBox box = answerer.seenBoxes().first();
    QCOMPARE(box.title, QStringLiteral("Confirm"));
    QCOMPARE(box.text, QStringLiteral("Delete record?"));
    QCOMPARE(box.buttons.size(), 2);
    QCOMPARE(window.grid->model()->rowCount(), rowsAfter);
    QCOMPARE(chain.changeLog(), changeLog);
    // After either answer the grid's current row still matches the cache's record number.
    QCOMPARE(window.grid->currentIndex().row(), chain.cache->recNo());
    if (answer == QMessageBox::Cancel && !typed.isEmpty()) {
        // The editor stays as the user left it.
        QVERIFY(window.editor());
        QCOMPARE(window.editor()->text(), typed);
        QCOMPARE(chain.cache->state(), dsEdit);
    } else {
        QVERIFY(!window.editor());
        QCOMPARE(chain.cache->state(), dsBrowse);
    }
}

// The two ways a test removes the current record: the navigator's delete button or Ctrl+Delete in
// the editor.
enum class Removal { NavigatorDelete, CtrlDelete };
// Registers the enum so a QTest data column can hold it.
Q_DECLARE_METATYPE(Removal)

void TestDBGrid::removingARecordEndsItsEditor_data()
{
    QTest::addColumn<bool>("newRow");   // a new row 'Riga nuova' is posted before the second row first
    QTest::addColumn<QString>("typed"); // into the editor; empty: opened and left as it is
    QTest::addColumn<Removal>("removal");
    QTest::addColumn<QStringList>("nomeAfter");
    QTest::addColumn<QStringList>("changeLog");

    const QStringList all{"uno", "due", "tre"};
    // Deleting the posted new row takes its insert out of the log as well, so the three original
    // rows remain and the log ends empty.
    QTest::newRow("posted new row, editor untouched, navigator")
        << true << QString() << Removal::NavigatorDelete << all << QStringList();
    QTest::newRow("posted new row, text typed, Ctrl+Delete")
        << true << QStringLiteral("xyz") << Removal::CtrlDelete << all << QStringList();
    QTest::newRow("row, editor untouched, navigator") << false << QString() << Removal::NavigatorDelete
                                                      << QStringList{"uno", "tre"} << QStringList{"D:due"};
    QTest::newRow("row, text typed, navigator") << false << QStringLiteral("xyz") << Removal::NavigatorDelete
                                                << QStringList{"uno", "tre"} << QStringList{"D:due"};
}

void TestDBGrid::removingARecordEndsItsEditor()
{
    QFETCH(bool, newRow);
    QFETCH(QString, typed);
    QFETCH(Removal, removal);
    QFETCH(QStringList, nomeAfter);
    QFETCH(QStringList, changeLog);

    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QAbstractItemModelTester tester(window.grid->dataModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(1, 1));
    if (newRow) {
        // The navigator inserts at row 1; R opens the editor there and iga nuova completes Riga
        // nuova before the post.
        window.click(TDBNavigator::nbInsert);
        QTest::keyClick(grid, 'R');
        QVERIFY(window.editor());
        QTest::keyClicks(window.editor(), QStringLiteral("iga nuova"));
        window.click(TDBNavigator::nbPost);
        QCOMPARE(chain.changeLog(), QStringList{"I:Riga nuova"});
    }
    // Opens an editor on row 1, which holds the posted new row when newRow is set and due
    // otherwise.
    QLineEdit* editor = window.openEditor(1, 1);
    QVERIFY(editor);
    if (!typed.isEmpty()) {
        editor->selectAll();
        QTest::keyClicks(editor, typed);
    }

    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    if (removal == Removal::NavigatorDelete)
        window.click(TDBNavigator::nbDelete);
    else
        QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(answerer.seenBoxes().size(), 1);
    QCOMPARE(answerer.seenBoxes().first().text, QStringLiteral("Delete record?"));

    // The record that takes the removed one's place is as it was, and not in edit.
    QTRY_VERIFY(!window.editor());
    QCOMPARE(chain.cache->state(), dsBrowse);
    QCOMPARE(window.column(1), nomeAfter);
    QCOMPARE(chain.changeLog(), changeLog);
    QCOMPARE(grid->currentIndex().row(), chain.cache->recNo());
    // The record now under the cursor shows its own stored nome, not the text typed for the
    // removed one.
    QCOMPARE(chain.nome->displayText(), nomeAfter.at(chain.cache->recNo()));
    chain.cache->first();
    // Moving to the first record posts nothing, so no typed text was left pending on the record
    // that moved up.
    QCOMPARE(chain.changeLog(), changeLog);
}

void TestDBGrid::untouchedNewRowCancelledOnExit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<TDataSetState>("stateAfter");

    // An untouched new row is cancelled when the focus leaves the grid, leaving 3 rows and browse
    // state; a typed one keeps 4 rows and insert state.
    QTest::newRow("untouched") << QString() << 3 << dsBrowse;
    QTest::newRow("typed into") << QStringLiteral("cinque") << 4 << dsInsert;
}

void TestDBGrid::untouchedNewRowCancelledOnExit()
{
    QFETCH(QString, typed);
    QFETCH(int, rowsAfter);
    QFETCH(TDataSetState, stateAfter);

    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QAbstractItemModelTester tester(window.grid->dataModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(1, 1));
    // Insert adds a new row at the current position, row 1, making 4 rows.
    QTest::keyClick(grid, Qt::Key_Insert);
    QCOMPARE(chain.cache->state(), dsInsert);
    QCOMPARE(grid->model()->rowCount(), 4);
    if (!typed.isEmpty()) {
        // The first letter opens the editor through auto edit, and the rest is typed into it.
        QTest::keyClick(grid, typed.at(0).toLatin1());
        QVERIFY(window.editor());
        QTest::keyClicks(window.editor(), typed.mid(1));
    }

    window.other->setFocus();
    QTRY_VERIFY(window.other->hasFocus());
    QCOMPARE(chain.cache->state(), stateAfter);
    QCOMPARE(grid->model()->rowCount(), rowsAfter);
    // Without typing, the cancel brings back the record that was at row 1, due; with typing, the
    // typed text has reached the field while nothing is posted.
    QCOMPARE(chain.nome->displayText(), typed.isEmpty() ? QStringLiteral("due") : typed);
    QVERIFY(chain.changeLog().isEmpty());
}

void TestDBGrid::tabMovesBetweenColumns()
{
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(0, 0));

    // Tab moves along the row and keeps focus in the grid instead of passing it to the next
    // widget.
    QTest::keyClick(grid, Qt::Key_Tab);
    QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));
    QTest::keyClick(grid, Qt::Key_Tab);
    QCOMPARE(grid->currentIndex(), grid->model()->index(0, 2));
    QVERIFY(grid->hasFocus());

    // Tab out of an editor writes its text and goes on to the next cell.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QTest::keyClick(grid, Qt::Key_Z);
    QVERIFY(window.editor());
    // Tab in the editor commits its text, z because no Shift is held, and moves the current cell
    // to the next column.
    QTest::keyClick(window.editor(), Qt::Key_Tab);
    QTRY_COMPARE(grid->currentIndex(), grid->model()->index(0, 2));
    QCOMPARE(chain.nome->displayText(), QStringLiteral("z"));
}

void TestDBGrid::escapeCancelsRecord()
{
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QTest::keyClick(grid, Qt::Key_W);
    QVERIFY(window.editor());
    QTest::keyClick(window.editor(), Qt::Key_Return);
    QTRY_COMPARE(chain.nome->displayText(), QStringLiteral("w"));

    // Escape with no editor open cancels the record.
    QTest::keyClick(grid, Qt::Key_Escape);
    QCOMPARE(chain.cache->state(), dsBrowse);
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("uno"));
    QVERIFY(chain.changeLog().isEmpty());

    // So does Escape in an open editor: the typed text goes and the row leaves edit state.
    QTest::keyClick(grid, Qt::Key_W);
    QVERIFY(window.editor());
    QCOMPARE(chain.cache->state(), dsEdit);
    // In an open editor, Escape discards the typed text and also cancels the record, and focus
    // returns to the grid.
    QTest::keyClick(window.editor(), Qt::Key_Escape);
    QTRY_VERIFY(!window.editor());
    QCOMPARE(chain.cache->state(), dsBrowse);
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("uno"));
    QVERIFY(grid->hasFocus());
    // Moving on still writes nothing.
    chain.cache->next();
    QVERIFY(chain.changeLog().isEmpty());
}

void TestDBGrid::currentCellShowsWhetherKeysComeHere()
{
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(1, 1));
    const QPalette palette = grid->palette();
    const QColor active = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = palette.color(QPalette::Inactive, QPalette::Highlight);
    // The check is meaningless if the style paints both highlights alike, so that case fails with
    // its own message.
    QVERIFY2(active != inactive, "the style gives both selection colours alike");
    // Which of the two colours a pixel of the current cell's background, right of its text, is
    // nearer to (the style may shade the selection a little).
    const auto currentCellColour = [&] {
        const QRect cell = grid->visualRect(grid->currentIndex());
        // Sampled 3 pixels in from the cell's right and top edges, where no text is drawn.
        const QColor pixel = grid->viewport()->grab().toImage().pixelColor(cell.right() - 3, cell.top() + 3);
        // Sum of the absolute RGB differences; a pixel at (10, 20, 30) is 5 from (12, 17, 30) and
        // 40 from (0, 0, 20), so the first colour wins.
        const auto distance = [&pixel](const QColor& c) {
            return std::abs(c.red() - pixel.red()) + std::abs(c.green() - pixel.green()) +
                   std::abs(c.blue() - pixel.blue());
        };
        return distance(active) < distance(inactive) ? active : inactive;
    };

    // The current cell uses the active highlight only while the grid holds focus, and it turns
    // back when focus returns.
    QTRY_VERIFY(grid->hasFocus());
    QCOMPARE(currentCellColour(), active);
    window.other->setFocus();
    QTRY_VERIFY(window.other->hasFocus());
    QCOMPARE(currentCellColour(), inactive);
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    QCOMPARE(currentCellColour(), active);
}

// What the model announces to the view, and what the view paints, for one step of an edit.
struct Announcements : QObject
{
    // Counts every dataChanged range, header change, reset and layout change from the grid's
    // model, and filters paint events on the grid, its viewport, the row header's viewport and
    // both scroll bars.
    explicit Announcements(TDBGrid* grid) : grid(grid)
    {
        QAbstractItemModel* model = grid->model();
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    rows << QStringLiteral("%1-%2").arg(from.row()).arg(to.row());
                });
        connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { ++headers; });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { ++resets; });
        // A layout change counts as a reset, since either one makes the view lay out everything
        // again.
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { ++resets; });
        for (QWidget* part :
             {static_cast<QWidget*>(grid), grid->viewport(), grid->verticalHeader()->viewport(),
              static_cast<QWidget*>(grid->verticalScrollBar()),
              static_cast<QWidget*>(grid->horizontalScrollBar())})
            part->installEventFilter(this);
    }
    // Adds each painted region to the right total by widget; anything other than the two viewports
    // is recorded by class name.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const QRegion region = static_cast<QPaintEvent*>(event)->region();
            if (object == grid->viewport())
                painted += region;
            else if (object == grid->verticalHeader()->viewport())
                paintedMarks += region;
            else // the frame, a scroll bar
                paintedParts << object->metaObject()->className();
        }
        // Returns false so each widget still paints as usual.
        return false;
    }
    void clear()
    {
        // Pending paints from the setup are delivered first, so they do not count against the step
        // under test.
        QCoreApplication::processEvents();
        rows.clear();
        headers = resets = 0;
        painted = paintedMarks = QRegion();
        paintedParts.clear();
    }
    // The rows whose marks in the indicator column were painted again.
    QList<int> paintedMarkRows() const
    {
        QList<int> result;
        const QHeaderView* header = grid->verticalHeader();
        for (int row = 0; row < header->count(); ++row) {
            // A row's section in header viewport coordinates, shrunk by one pixel on each side so
            // a paint that only touches its border line is not counted; a section spanning y 20 to
            // 39 is tested over 21 to 38.
            const QRect section(0, header->sectionViewportPosition(row), header->width(),
                                header->sectionSize(row));
            if (paintedMarks.intersects(section.adjusted(1, 1, -1, -1)))
                result << row;
        }
        return result;
    }
    // The rows whose cells the painted region reaches into (beyond the grid lines around them).
    QList<int> paintedRows() const
    {
        QList<int> result;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            for (int column = 0; column < grid->model()->columnCount(); ++column) {
                const QRect cell = grid->visualRect(grid->model()->index(row, column));
                // One painted cell is enough to count the row, so the rest of the row is skipped.
                if (painted.intersects(cell.adjusted(1, 1, -1, -1))) {
                    result << row;
                    break;
                }
            }
        }
        return result;
    }

    TDBGrid* grid;
    // Each entry is one dataChanged signal, written as its first and last row, so 1-1 means row 1
    // alone.
    QStringList rows; // dataChanged, as "first-last" row
    int headers = 0;
    int resets = 0;
    QRegion painted;
    QRegion paintedMarks;
    QStringList paintedParts;
};

// The single grid action whose signals and repaints one test row measures.
enum class EditStep { Move, FirstKey, Post, PostByNext };
Q_DECLARE_METATYPE(EditStep)

void TestDBGrid::announcesAndPaintsOnlyWhatChanged_data()
{
    QTest::addColumn<EditStep>("step");
    QTest::addColumn<QStringList>("rowsAnnounced");
    QTest::addColumn<QList<int>>("rowsPainted");
    QTest::addColumn<QList<int>>("marksPainted");

    // A move announces no data change but repaints the old row 0 and the new row 1, and both of
    // their marks.
    QTest::newRow("move") << EditStep::Move << QStringList() << QList<int>{0, 1} << QList<int>{0, 1};
    // The editor covers its cell; the row's mark turns to the edit mark.
    QTest::newRow("first key") << EditStep::FirstKey << QStringList() << QList<int>() << QList<int>{1};
    // A post announces row 1 once and repaints that row and its mark.
    QTest::newRow("post") << EditStep::Post << QStringList{"1-1"} << QList<int>{1} << QList<int>{1};
    // The editor's text is posted once, then the current row moves on.
    QTest::newRow("post by moving on")
        << EditStep::PostByNext << QStringList{"1-1"} << QList<int>{1, 2} << QList<int>{1, 2};
}

void TestDBGrid::announcesAndPaintsOnlyWhatChanged()
{
    QFETCH(EditStep, step);
    QFETCH(QStringList, rowsAnnounced);
    QFETCH(QList<int>, rowsPainted);
    QFETCH(QList<int>, marksPainted);

    // More rows than the grid shows: its scroll bars are there too.
    QList<NomiRow> rows = threeRows();
    // 40 extra rows make 43 in all, more than the window shows, so scroll bars appear and any
    // needless repaint of them would be caught.
    for (int row = 0; row < 40; ++row)
        rows.append({FieldValue(QStringLiteral("riga %1").arg(row)), FieldValue::null()});
    WidgetChain chain(rows);
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    QVERIFY(grid->verticalScrollBar()->isVisible());
    Announcements seen(grid);
    const QModelIndex cell = grid->model()->index(1, 1);
    // Move starts one row above the target cell; every other step starts on the target itself.
    grid->setCurrentIndex(step == EditStep::Move ? grid->model()->index(0, 1) : cell);
    if (step == EditStep::Post || step == EditStep::PostByNext) {
        // For the post steps the editor opens before counting starts, so only the post itself is
        // measured.
        QTest::keyClick(grid, 'X');
        QVERIFY(window.editor());
    }
    seen.clear();

    switch (step) {
    case EditStep::Move:
        grid->setCurrentIndex(cell);
        QCOMPARE(chain.cache->recNo(), 1);
        break;
    case EditStep::FirstKey:
        QTest::keyClick(grid, 'X');
        QCOMPARE(chain.cache->state(), dsEdit);
        break;
    case EditStep::Post:
        window.click(TDBNavigator::nbPost);
        QCOMPARE(chain.changeLog(), QStringList{"M:X"});
        break;
    case EditStep::PostByNext:
        window.click(TDBNavigator::nbNext);
        QCOMPARE(chain.changeLog(), QStringList{"M:X"});
        QCOMPARE(chain.cache->recNo(), 2);
        break;
    }
    // Delivers the paints the step queued before the totals are compared.
    QCoreApplication::processEvents();
    QCOMPARE(seen.rows, rowsAnnounced);
    QCOMPARE(seen.headers, 0); // the row marks are the grid's own: no layout of the whole view
    QCOMPARE(seen.resets, 0);
    QCOMPARE(seen.paintedRows(), rowsPainted);
    QCOMPARE(seen.paintedMarkRows(), marksPainted);
    // Neither the frame nor a scroll bar may be repainted by any of these steps.
    QCOMPARE(seen.paintedParts, QStringList());
}

void TestDBGrid::indicatorMarks_data()
{
    QTest::addColumn<TDataSetState>("state");
    QTest::addColumn<TDBGrid::Indicator>("mark");

    // The current record's row carries a mark for its state: browse, edit or insert.
    QTest::newRow("browse") << dsBrowse << TDBGrid::CurrentIndicator;
    QTest::newRow("edit") << dsEdit << TDBGrid::EditIndicator;
    QTest::newRow("insert") << dsInsert << TDBGrid::InsertIndicator;
}

void TestDBGrid::indicatorMarks()
{
    QFETCH(TDataSetState, state);
    QFETCH(TDBGrid::Indicator, mark);

    WidgetChain chain(threeRows());
    TDBGrid grid;
    grid.setDataSource(chain.source);
    // next() makes record 1 current; insert() then puts the new row at that position, so in each
    // case the mark sits on row 1.
    chain.cache->next();
    if (state == dsEdit)
        chain.cache->edit();
    else if (state == dsInsert)
        chain.cache->insert();

    // Runs from -1 to rowCount, one past each end, so out-of-range rows must give no mark too.
    for (int row = -1; row <= grid.model()->rowCount(); ++row)
        QCOMPARE(grid.indicator(row), row == 1 ? mark : TDBGrid::NoIndicator);
    chain.cache->cancel();
    // Cancelling brings the row back to the browse mark.
    QCOMPARE(grid.indicator(1), TDBGrid::CurrentIndicator);
    chain.cache->close();
    // A closed cache marks no row.
    QCOMPARE(grid.indicator(chain.cache->recNo()), TDBGrid::NoIndicator);
}

void TestDBGrid::pendingTint()
{
    WidgetChain chain(threeRows());
    TDBGrid grid;
    grid.setDataSource(chain.source);
    QAbstractItemModelTester tester(grid.dataModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QAbstractItemModel* model = grid.model();
    // For each column of a row, whether its background equals the pending tint.
    const auto tinted = [model](int row) {
        QList<bool> cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << (model->index(row, column).data(Qt::BackgroundRole).value<QColor>() ==
                      DataSetModel::pendingTint());
        return cells;
    };
    const auto status = [model](int row) {
        // Update status is read through its own role on the nome column.
        return TUpdateStatus(model->index(row, 1).data(DataSetModel::UpdateStatusRole).toInt());
    };
    const QList<bool> all{true, true, true}, none{false, false, false};

    QCOMPARE(tinted(1), none);
    chain.cache->next();
    chain.cache->edit();
    chain.nome->setAsText(QStringLiteral("DUE"));
    // A posted edit tints every cell of its row and marks it Modified, while the untouched row 0
    // stays plain.
    chain.cache->post();
    QCOMPARE(tinted(1), all);
    QCOMPARE(status(1), TUpdateStatus::Modified);
    QCOMPARE(tinted(0), none);
    QCOMPARE(status(0), TUpdateStatus::Unmodified);

    chain.cache->last();
    // After last(), insert() puts the new row at row 2; once posted it is Inserted and tinted.
    chain.cache->insert();
    chain.nome->setAsText(QStringLiteral("nuovo"));
    chain.cache->post();
    QCOMPARE(status(2), TUpdateStatus::Inserted);
    QCOMPARE(tinted(2), all);

    // The tint is quiet: close to the base colour of the view.
    const QColor tint = DataSetModel::pendingTint();
    // Lightness runs 0 to 255, so anything over 200 is a pale colour.
    QVERIFY(tint.lightness() > 200);
}

void TestDBGrid::destroyedWhileFocused_data()
{
    QTest::addColumn<bool>("typing");
    QTest::newRow("grid focused") << false;
    QTest::newRow("cell editor open") << true;
}

void TestDBGrid::destroyedWhileFocused()
{
    // The focus leaves the grid (or its editor) while ~QWidget runs; the sanitized build shows
    // whether the grid still heard of it then, half destroyed.
    QFETCH(bool, typing);
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    if (typing) {
        window.grid->setCurrentIndex(window.grid->model()->index(0, 1));
        // In the second case W opens an editor, so the focus is inside the editor when the grid
        // goes.
        QTest::keyClick(window.grid, Qt::Key_W);
        QVERIFY(window.editor());
    }
    QVERIFY(window.grid->isAncestorOf(QApplication::focusWidget()));

    // The window's pointer is cleared so nothing later reaches the deleted grid.
    delete window.grid;
    window.grid = nullptr;
    // Nothing keeps focus once the grid is gone, and no change was posted while it was torn down.
    QVERIFY(!QApplication::focusWidget());
    QVERIFY(chain.changeLog().isEmpty());
    window.other->setFocus();
    // The rest of the window still takes typing after the grid is gone.
    QTest::keyClicks(window.other, QStringLiteral("ok"));
    QCOMPARE(window.other->text(), QStringLiteral("ok"));
}

// Runs the suite inside an application object, which the widgets need.
QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
