#include "datasetmodel.h"
#include "dbgrid.h"
#include "messageboxes.h"
#include "modalanswer.h"
#include "widgetchain.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

// A window with the grid and one other control to leave the grid for.
class GridWindow : public QWidget
{
public:
    explicit GridWindow(TDataSource* source)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(other);
        layout->addWidget(grid);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        grid->setDataSource(source);
        resize(400, 300);
    }
    bool showActive()
    {
        show();
        activateWindow();
        grid->setFocus();
        return QTest::qWaitForWindowActive(this);
    }
    // The open cell editor, if any.
    QLineEdit* editor() const { return qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex())); }

    QLineEdit* other = new QLineEdit(this);
    TDBGrid* grid = new TDBGrid(this);
};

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
    void nomeEditorTakesFiftyCharacters();
    void commitEditorBeforePost();
    void ctrlDeleteAsks_data();
    void ctrlDeleteAsks();
    void untouchedNewRowCancelledOnExit_data();
    void untouchedNewRowCancelledOnExit();
    void tabMovesBetweenColumns();
    void escapeCancelsRecord();

    void indicatorMarks_data();
    void indicatorMarks();
    void pendingTint();

    void destroyedWhileFocused_data();
    void destroyedWhileFocused();

private:
    QLocale m_savedLocale;
};

void TestDBGrid::initTestCase()
{
    setApplicationTitle(QStringLiteral("Demo"));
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
    QAbstractItemModelTester tester(window.grid->dataModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QAbstractItemModel* model = window.grid->model();

    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->rowCount(), 3);
    const QStringList titles{QStringLiteral("id"), QStringLiteral("nome"), QStringLiteral("data")};
    const int displayWidths[] = {10, 20, 20};
    const int zero = QFontMetrics(window.grid->font()).horizontalAdvance(QLatin1Char('0'));
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), titles.at(column));
        QCOMPARE(window.grid->columnWidth(column), zero * displayWidths[column] + 4);
    }

    // Widening the grid keeps the column widths.
    const int nomeWidth = window.grid->columnWidth(1);
    window.resize(900, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.grid->columnWidth(1), nomeWidth);
    QCOMPARE(window.grid->columnWidth(2), zero * 20 + 4);

    // A larger grid font gives wider columns, and the rows stay compact.
    QFont big = window.grid->font();
    big.setPointSize(big.pointSize() * 2);
    window.grid->setFont(big);
    QCOMPARE(window.grid->columnWidth(1), QFontMetrics(big).horizontalAdvance(QLatin1Char('0')) * 20 + 4);
    QVERIFY(window.grid->rowHeight(0) < 2 * QFontMetrics(big).height());
    QCOMPARE(window.grid->titleFont().family(), QFont(QStringLiteral("MS Sans Serif")).family());
}

void TestDBGrid::titleWiderThanDisplayWidth()
{
    WidgetChain chain(threeRows());
    chain.nome->setDisplayWidth(1);
    chain.nome->setDisplayLabel(QStringLiteral("A rather long title for a narrow column"));
    chain.cache->close();
    chain.cache->open();
    GridWindow window(chain.source);

    QCOMPARE(window.grid->model()->headerData(1, Qt::Horizontal).toString(), chain.nome->displayLabel());
    const int titleWidth =
        QFontMetrics(window.grid->titleFont()).horizontalAdvance(chain.nome->displayLabel());
    QCOMPARE(window.grid->columnWidth(1), titleWidth + 4);
}

void TestDBGrid::cellTexts_data()
{
    QTest::addColumn<FieldValue>("nome");
    QTest::addColumn<FieldValue>("data");
    QTest::addColumn<QString>("nomeText");
    QTest::addColumn<QString>("dataText");

    QTest::newRow("null nome") << FieldValue::null() << at(2024, 1, 2, 3, 4, 5) << QString()
                               << "02/01/24 03:04:05";
    QTest::newRow("null data") << FieldValue("Mario") << FieldValue::null() << "Mario" << QString();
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
    grid->setCurrentIndex(grid->model()->index(1, 1));
    QCOMPARE(chain.cache->recNo(), 1);
    QCOMPARE(chain.cache->state(), dsBrowse);
    QCOMPARE(chain.changeLog(), QStringList{QStringLiteral("M:UNO")});

    // Leaving an untouched new row drops it; the grid lands on the row that was clicked.
    chain.cache->first();
    chain.cache->insert();
    QCOMPARE(grid->model()->rowCount(), 4);
    QCOMPARE(grid->currentIndex().row(), 0);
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

    chain.cache->close();
    QCOMPARE(window.grid->model()->rowCount(), 0);
    QCOMPARE(window.grid->model()->columnCount(), 3);
    chain.table->close();
    chain.table->open();
    chain.cache->open();
    QCOMPARE(window.grid->model()->rowCount(), 3);
    QCOMPARE(window.grid->currentIndex().row(), 0);
    QCOMPARE(window.grid->columnWidth(1), nomeWidth);
    QCOMPARE(window.grid->model()->index(1, 1).data().toString(), QStringLiteral("due"));
}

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
    QCOMPARE(chain.cache->state(), dsEdit);
    QCOMPARE(chain.nome->displayText(), QStringLiteral("due"));
    QTest::keyClicks(editor, QStringLiteral("uovo"));
    QTest::keyClick(editor, Qt::Key_Return);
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
    QCOMPARE(chain.changeLog(), QStringList{QStringLiteral("M:")});
    QCOMPARE(grid->model()->index(1, 2).data().toString(), QStringLiteral("05/06/24 07:08:09"));
}

void TestDBGrid::noAutoEditWhenSwitchedOff()
{
    WidgetChain chain(threeRows());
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
    QVERIFY(grid->model()->setData(grid->model()->index(0, 1), QStringLiteral("X")));
    QCOMPARE(chain.nome->displayText(), QStringLiteral("X"));
}

void TestDBGrid::idIsReadOnly_data()
{
    QTest::addColumn<bool>("newRow");
    QTest::newRow("existing row") << false;
    QTest::newRow("new row") << true;
}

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
    const QModelIndex id = grid->model()->index(chain.cache->recNo(), 0);
    grid->setCurrentIndex(id);

    QVERIFY(!(id.flags() & Qt::ItemIsEditable));
    QVERIFY(grid->model()->index(chain.cache->recNo(), 1).flags() & Qt::ItemIsEditable);
    QTest::keyClick(grid, Qt::Key_7);
    QVERIFY(!window.editor());
    QVERIFY(!grid->model()->setData(id, QStringLiteral("7")));
    QCOMPARE(chain.cache->state(), state);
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
    answerer.answerNextBox(QMessageBox::Ok);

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
    QCOMPARE(chain.data->value(), at(2024, 1, 2));
    QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("02/01/24"));
    chain.cache->next();
    QVERIFY(chain.changeLog().isEmpty());
}

void TestDBGrid::nomeEditorTakesFiftyCharacters()
{
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(0, 1));
    grid->edit(grid->currentIndex());
    QLineEdit* editor = window.editor();
    QVERIFY(editor);
    QCOMPARE(editor->maxLength(), 50);

    editor->selectAll();
    QTest::keyClicks(editor, QString(60, u'a'));
    QVERIFY(grid->commitEditor());
    QCOMPARE(chain.nome->displayText(), QString(50, u'a'));

    // The date editor has no such limit beyond the line edit's own.
    grid->setCurrentIndex(grid->model()->index(0, 2));
    grid->edit(grid->currentIndex());
    QVERIFY(window.editor());
    QVERIFY(window.editor()->maxLength() > 50);
}

void TestDBGrid::commitEditorBeforePost()
{
    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QVERIFY(window.showActive());
    TDBGrid* grid = window.grid;
    grid->setCurrentIndex(grid->model()->index(2, 1));
    QTest::keyClick(grid, Qt::Key_Q);
    QLineEdit* editor = window.editor();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("uattro"));

    // What an apply does first: the text still being typed reaches the field.
    QCOMPARE(chain.nome->displayText(), QStringLiteral("tre"));
    QVERIFY(chain.source->updateRecord());
    QCOMPARE(chain.nome->displayText(), QStringLiteral("quattro"));
    QCOMPARE(window.editor(), editor);
    chain.cache->post();
    QCOMPARE(chain.changeLog(), QStringList{QStringLiteral("M:quattro")});
    QTRY_VERIFY(!window.editor()); // the post closed the editor

    // A text the field refuses stops the caller; the box says why.
    grid->setCurrentIndex(grid->model()->index(2, 2));
    QTest::keyClick(grid, Qt::Key_0);
    QVERIFY(window.editor());
    QTest::keyClicks(window.editor(), QStringLiteral("0/99"));
    ModalAnswerer answerer;
    answerer.answerNextBox(QMessageBox::Ok);
    QVERIFY(!chain.source->updateRecord());
    QCOMPARE(answerer.seenBoxes().size(), 1);
    QCOMPARE(answerer.seenBoxes().first().text, QStringLiteral("'00/99' is not a valid date and time."));
    QVERIFY(chain.data->isNull());
}

void TestDBGrid::ctrlDeleteAsks_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<QStringList>("changeLog");

    QTest::newRow("OK deletes") << QMessageBox::Ok << 2 << QStringList{QStringLiteral("D:due")};
    QTest::newRow("Cancel keeps") << QMessageBox::Cancel << 3 << QStringList();
}

void TestDBGrid::ctrlDeleteAsks()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, rowsAfter);
    QFETCH(QStringList, changeLog);

    WidgetChain chain(threeRows());
    GridWindow window(chain.source);
    QAbstractItemModelTester tester(window.grid->dataModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(window.showActive());
    window.grid->setCurrentIndex(window.grid->model()->index(1, 1));
    ModalAnswerer answerer;
    answerer.answerNextBox(answer);

    QTest::keyClick(window.grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(answerer.seenBoxes().size(), 1);
    const ModalAnswerer::SeenBox box = answerer.seenBoxes().first();
    QCOMPARE(box.title, QStringLiteral("Confirm"));
    QCOMPARE(box.text, QStringLiteral("Delete record?"));
    QCOMPARE(box.buttons.size(), 2);
    QCOMPARE(window.grid->model()->rowCount(), rowsAfter);
    QCOMPARE(chain.changeLog(), changeLog);
    QCOMPARE(window.grid->currentIndex().row(), chain.cache->recNo());
}

void TestDBGrid::untouchedNewRowCancelledOnExit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<TDataSetState>("stateAfter");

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
    QTest::keyClick(grid, Qt::Key_Insert);
    QCOMPARE(chain.cache->state(), dsInsert);
    QCOMPARE(grid->model()->rowCount(), 4);
    if (!typed.isEmpty()) {
        QTest::keyClick(grid, typed.at(0).toLatin1());
        QVERIFY(window.editor());
        QTest::keyClicks(window.editor(), typed.mid(1));
    }

    window.other->setFocus();
    QTRY_VERIFY(window.other->hasFocus());
    QCOMPARE(chain.cache->state(), stateAfter);
    QCOMPARE(grid->model()->rowCount(), rowsAfter);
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

    QTest::keyClick(grid, Qt::Key_Tab);
    QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));
    QTest::keyClick(grid, Qt::Key_Tab);
    QCOMPARE(grid->currentIndex(), grid->model()->index(0, 2));
    QVERIFY(grid->hasFocus());

    // Tab out of an editor writes its text and goes on to the next cell.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QTest::keyClick(grid, Qt::Key_Z);
    QVERIFY(window.editor());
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
}

void TestDBGrid::indicatorMarks_data()
{
    QTest::addColumn<TDataSetState>("state");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<int>("indicator");

    QTest::newRow("browse") << dsBrowse << QStringLiteral("\u25B6") << int(DataSetModel::CurrentIndicator);
    QTest::newRow("edit") << dsEdit << QStringLiteral("\u270E") << int(DataSetModel::EditIndicator);
    QTest::newRow("insert") << dsInsert << QStringLiteral("*") << int(DataSetModel::InsertIndicator);
}

void TestDBGrid::indicatorMarks()
{
    QFETCH(TDataSetState, state);
    QFETCH(QString, mark);
    QFETCH(int, indicator);

    WidgetChain chain(threeRows());
    TDBGrid grid;
    grid.setDataSource(chain.source);
    QAbstractItemModelTester tester(grid.dataModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    chain.cache->next();
    if (state == dsEdit)
        chain.cache->edit();
    else if (state == dsInsert)
        chain.cache->insert();

    const QAbstractItemModel* model = grid.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const bool current = row == 1;
        QCOMPARE(model->headerData(row, Qt::Vertical).toString(), current ? mark : QString());
        QCOMPARE(model->headerData(row, Qt::Vertical, DataSetModel::IndicatorRole).toInt(),
                 current ? indicator : int(DataSetModel::NoIndicator));
    }
    chain.cache->cancel();
    QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
}

void TestDBGrid::pendingTint()
{
    WidgetChain chain(threeRows());
    TDBGrid grid;
    grid.setDataSource(chain.source);
    QAbstractItemModelTester tester(grid.dataModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QAbstractItemModel* model = grid.model();
    const auto tinted = [model](int row) {
        QList<bool> cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << (model->index(row, column).data(Qt::BackgroundRole).value<QColor>() ==
                      DataSetModel::pendingTint());
        return cells;
    };
    const auto status = [model](int row) {
        return TUpdateStatus(model->index(row, 1).data(DataSetModel::UpdateStatusRole).toInt());
    };
    const QList<bool> all{true, true, true}, none{false, false, false};

    QCOMPARE(tinted(1), none);
    chain.cache->next();
    chain.cache->edit();
    chain.nome->setAsText(QStringLiteral("DUE"));
    chain.cache->post();
    QCOMPARE(tinted(1), all);
    QCOMPARE(status(1), TUpdateStatus::Modified);
    QCOMPARE(tinted(0), none);
    QCOMPARE(status(0), TUpdateStatus::Unmodified);

    chain.cache->last();
    chain.cache->insert();
    chain.nome->setAsText(QStringLiteral("nuovo"));
    chain.cache->post();
    QCOMPARE(status(2), TUpdateStatus::Inserted);
    QCOMPARE(tinted(2), all);

    // The tint is quiet: close to the base colour of the view.
    const QColor tint = DataSetModel::pendingTint();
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
        QTest::keyClick(window.grid, Qt::Key_W);
        QVERIFY(window.editor());
    }
    QVERIFY(window.grid->isAncestorOf(QApplication::focusWidget()));

    delete window.grid;
    window.grid = nullptr;
    QVERIFY(!QApplication::focusWidget());
    QVERIFY(chain.changeLog().isEmpty());
    window.other->setFocus();
    QTest::keyClicks(window.other, QStringLiteral("ok"));
    QCOMPARE(window.other->text(), QStringLiteral("ok"));
}

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
