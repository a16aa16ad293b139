#include "clientdataset.h"
#include "fakeappserver.h"

#include <QPointer>
#include <QTest>

using PaneScript = std::function<void(FakePane&)>;
Q_DECLARE_METATYPE(PaneScript)
Q_DECLARE_METATYPE(TUpdateKind)
Q_DECLARE_METATYPE(TReconcileAction)

namespace {

QString valuesOf(const TDataSet* dataSet, ValueRole role)
{
    QList<FieldValue> values;
    for (const TField* field : dataSet->fields())
        values << field->value(role);
    return show(values);
}

// Follows the structural signals as a table model would and tells whether it ends where the cache is.
class RowCounter
{
public:
    explicit RowCounter(TClientDataSet* cache) : m_cache(cache), m_rows(cache->recordCount())
    {
        QObject::connect(cache, &TClientDataSet::recordInserted, &m_context, [this](int) { ++m_rows; });
        QObject::connect(cache, &TClientDataSet::recordRemoved, &m_context, [this](int) { --m_rows; });
        QObject::connect(cache, &TClientDataSet::recordsReset, &m_context,
                         [this] { m_rows = m_cache->recordCount(); });
    }
    int rows() const { return m_rows; }

private:
    QObject m_context;
    TClientDataSet* m_cache;
    int m_rows;
};

// Sends the hook's errors to a list instead of a message box, for one test.
class CapturedErrors
{
public:
    CapturedErrors()
    {
        setExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                messages << e.message();
            }
        });
    }
    ~CapturedErrors() { setExceptionHandler(nullptr); }
    QStringList messages;
};

// Pending changes that fail on the next apply, one per kind.
void makeFailure(FakePane& pane, TUpdateKind kind)
{
    FakeTable& table = *pane.provider->table;
    switch (kind) {
    case TUpdateKind::Modified: // both users change row 2
        pane.editNome(2, "mine");
        table.set(2, FakeTable::Data, day(9));
        break;
    case TUpdateKind::Deleted: // this user deletes row 2, which the other user changes
        pane.goTo(2);
        pane.cache->deleteRecord();
        table.set(2, FakeTable::Nome, FieldValue("altro"));
        break;
    case TUpdateKind::Inserted: // the database refuses the name
        pane.goTo(3);
        pane.cache->insert();
        pane.nome->setValue("bad");
        pane.data->setValue(day(5));
        pane.cache->post();
        break;
    }
}

void writeCorrection(TDataSet* view, const QString& fieldName, const QString& text)
{
    TField* field = view->fieldByName(fieldName);
    field->setNewValue(field->valueFromText(text));
}

} // namespace

class TestReconcilePass : public QObject
{
    Q_OBJECT

private slots:
    void settlesByAction_data();
    void settlesByAction();
    void refreshOfRowGoneFromDatabase_data();
    void refreshOfRowGoneFromDatabase();
    void refreshWithoutRereadKeepsRow();
    void mergeTakesDatabaseValuesTheChangeAlsoWrote();
    void correctAfterRefusedValue();
    void abortLeavesLaterFailuresPending();
    void hookErrorIsShownAndAborts();
    void hookCalledOncePerFailureInProviderOrder();
    void noHookSkipsEveryFailure();
    void viewShowsFailedChange_data();
    void viewShowsFailedChange();
    void correctionsCountOnlyUnderCorrect();
};

void TestReconcilePass::settlesByAction_data()
{
    QTest::addColumn<TUpdateKind>("kind");
    QTest::addColumn<TReconcileAction>("action");
    QTest::addColumn<QString>("pending"); // the delta after the pass
    QTest::addColumn<QString>("rows");    // the cache after the pass
    QTest::addColumn<int>("nextErrors");  // of the apply that follows
    QTest::addColumn<QString>("table");   // the database after that apply

    const auto M = TUpdateKind::Modified;
    const auto D = TUpdateKind::Deleted;
    const auto I = TUpdateKind::Inserted;
    using A = TReconcileAction;
    // Modified: this user wrote nome "mine", the other user had written data d9.
    const QString mTable = QStringLiteral("1,uno,d1;2,due,d9;3,tre,null");
    QTest::newRow("modified skip") << M << A::Skip << "M 2,due,d2 > -,mine,-"
                                   << "1,uno,d1;2,mine,d2;3,tre,null" << 1 << mTable;
    QTest::newRow("modified abort") << M << A::Abort << "M 2,due,d2 > -,mine,-"
                                    << "1,uno,d1;2,mine,d2;3,tre,null" << 1 << mTable;
    QTest::newRow("modified merge") << M << A::Merge << "M 2,due,d9 > -,mine,-"
                                    << "1,uno,d1;2,mine,d9;3,tre,null" << 0
                                    << "1,uno,d1;2,mine,d9;3,tre,null";
    // Correct keeps the values first read: the row, changed meanwhile, is still not found.
    QTest::newRow("modified correct") << M << A::Correct << "M 2,due,d2 > -,good,-"
                                      << "1,uno,d1;2,good,d2;3,tre,null" << 1 << mTable;
    QTest::newRow("modified cancel") << M << A::Cancel << ""
                                     << "1,uno,d1;2,due,d2;3,tre,null" << 0 << mTable;
    QTest::newRow("modified refresh") << M << A::Refresh << "" << mTable << 0 << mTable;

    // Deleted: this user deleted row 2, the other user had written nome "altro".
    const QString dTable = QStringLiteral("1,uno,d1;2,altro,d2;3,tre,null");
    QTest::newRow("deleted skip") << D << A::Skip << "D 2,due,d2 > -,-,-"
                                  << "1,uno,d1;3,tre,null" << 1 << dTable;
    QTest::newRow("deleted abort") << D << A::Abort << "D 2,due,d2 > -,-,-"
                                   << "1,uno,d1;3,tre,null" << 1 << dTable;
    QTest::newRow("deleted merge") << D << A::Merge << "D 2,altro,d2 > -,-,-"
                                   << "1,uno,d1;3,tre,null" << 0 << "1,uno,d1;3,tre,null";
    QTest::newRow("deleted correct") << D << A::Correct << "D 2,due,d2 > -,-,-"
                                     << "1,uno,d1;3,tre,null" << 1 << dTable;
    QTest::newRow("deleted cancel") << D << A::Cancel << ""
                                    << "1,uno,d1;2,due,d2;3,tre,null" << 0 << dTable;
    QTest::newRow("deleted refresh") << D << A::Refresh << "" << dTable << 0 << dTable;

    // Inserted: the database refuses the name "bad".
    const QString iTable = QStringLiteral("1,uno,d1;2,due,d2;3,tre,null");
    const QString iRows = QStringLiteral("1,uno,d1;2,due,d2;null,bad,d5;3,tre,null");
    QTest::newRow("inserted skip") << I << A::Skip << "I -,-,- > -,bad,d5" << iRows << 1 << iTable;
    QTest::newRow("inserted abort") << I << A::Abort << "I -,-,- > -,bad,d5" << iRows << 1 << iTable;
    QTest::newRow("inserted merge") << I << A::Merge << "I -,-,- > -,bad,d5" << iRows << 1 << iTable;
    QTest::newRow("inserted correct")
        << I << A::Correct << "I -,-,- > -,good,d5"
        << "1,uno,d1;2,due,d2;null,good,d5;3,tre,null" << 0 << "1,uno,d1;2,due,d2;3,tre,null;4,good,d5";
    QTest::newRow("inserted cancel") << I << A::Cancel << "" << iTable << 0 << iTable;
    QTest::newRow("inserted refresh") << I << A::Refresh << "" << iTable << 0 << iTable;
}

void TestReconcilePass::settlesByAction()
{
    QFETCH(TUpdateKind, kind);
    QFETCH(TReconcileAction, action);
    QFETCH(QString, pending);
    QFETCH(QString, rows);
    QFETCH(int, nextErrors);
    QFETCH(QString, table);

    FakePane pane(threeRows());
    pane.cache->open();
    makeFailure(pane, kind);
    pane.goTo(3);
    RowCounter counter(pane.cache);
    int calls = 0;
    pane.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        if (++calls > 1) {
            a = TReconcileAction::Skip;
            return;
        }
        if (action == TReconcileAction::Correct)
            writeCorrection(view, QStringLiteral("nome"), QStringLiteral("good"));
        a = action;
    };

    QCOMPARE(pane.cache->applyUpdates(-1), 1);
    QCOMPARE(calls, 1);
    QCOMPARE(describe(pane.cache->delta()), pending);
    QCOMPARE(pane.rows(), rows);
    QCOMPARE(counter.rows(), pane.cache->recordCount());
    QCOMPARE(pane.id->value(), FieldValue(3)); // the current record stays current
    QCOMPARE(pane.cache->state(), dsBrowse);

    QCOMPARE(pane.cache->applyUpdates(-1), nextErrors);
    QCOMPARE(pane.provider->table->describe(), table);
    QCOMPARE(pane.cache->changeCount(), nextErrors);
}

void TestReconcilePass::refreshOfRowGoneFromDatabase_data()
{
    QTest::addColumn<PaneScript>("change");
    QTest::addColumn<qint64>("goneId");
    QTest::addColumn<bool>("explicitReport");
    QTest::addColumn<QString>("rows");

    const PaneScript editNome = [](FakePane& p) { p.editNome(2, "mine"); };
    const PaneScript emptyNome = [](FakePane& p) { p.editNome(2, FieldValue::null()); };
    const PaneScript deleteIt = [](FakePane& p) {
        p.goTo(2);
        p.cache->deleteRecord();
    };
    const PaneScript editRowWithNull = [](FakePane& p) { p.editNome(3, "x"); };
    for (bool explicitReport : {false, true}) {
        const char* how = explicitReport ? "reported" : "inferred";
        QTest::addRow("modified, %s", how)
            << editNome << qint64(2) << explicitReport << "1,uno,d1;3,tre,null";
        QTest::addRow("modified to null, %s", how)
            << emptyNome << qint64(2) << explicitReport << "1,uno,d1;3,tre,null";
        QTest::addRow("deleted, %s", how) << deleteIt << qint64(2) << explicitReport << "1,uno,d1;3,tre,null";
        QTest::addRow("row holding a null, %s", how)
            << editRowWithNull << qint64(3) << explicitReport << "1,uno,d1;2,due,d2";
    }
}

void TestReconcilePass::refreshOfRowGoneFromDatabase()
{
    QFETCH(PaneScript, change);
    QFETCH(qint64, goneId);
    QFETCH(bool, explicitReport);
    QFETCH(QString, rows);

    FakePane pane(threeRows());
    pane.provider->table->reportReread = explicitReport;
    pane.cache->open();
    change(pane);
    pane.provider->table->remove(goneId);
    RowCounter counter(pane.cache);
    pane.cache->onReconcileError = [](TDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        a = TReconcileAction::Refresh;
    };
    QCOMPARE(pane.cache->applyUpdates(-1), 1);
    QCOMPARE(pane.cache->changeCount(), 0);
    QCOMPARE(pane.rows(), rows);
    QCOMPARE(counter.rows(), pane.cache->recordCount());
}

void TestReconcilePass::refreshWithoutRereadKeepsRow()
{
    // Without a key the provider cannot re-read the row: nothing says it is gone, so it stays.
    FakePane pane(threeRows());
    pane.provider->table->rereadByKey = false;
    pane.cache->open();
    makeFailure(pane, TUpdateKind::Modified);
    pane.cache->onReconcileError = [](TDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        a = TReconcileAction::Refresh;
    };
    QCOMPARE(pane.cache->applyUpdates(-1), 1);
    QCOMPARE(pane.cache->changeCount(), 0);
    QCOMPARE(pane.rows(), QStringLiteral("1,uno,d1;2,due,d2;3,tre,null"));
}

void TestReconcilePass::mergeTakesDatabaseValuesTheChangeAlsoWrote()
{
    // The other user wrote the same nome and another data: nome reports no current value, yet
    // the database's values let the merged change find its row.
    FakePane pane(threeRows());
    pane.provider->table->reportReread = true;
    pane.cache->open();
    pane.editNome(2, "same");
    pane.provider->table->set(2, FakeTable::Nome, FieldValue("same"));
    pane.provider->table->set(2, FakeTable::Data, day(9));
    pane.cache->onReconcileError = [](TDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        a = TReconcileAction::Merge;
    };
    QCOMPARE(pane.cache->applyUpdates(-1), 1);
    QCOMPARE(pane.rows(), QStringLiteral("1,uno,d1;2,same,d9;3,tre,null"));
    QCOMPARE(pane.cache->applyUpdates(-1), 0);
    QCOMPARE(pane.provider->table->applyCalls, 2);
}

void TestReconcilePass::correctAfterRefusedValue()
{
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(2, "bad");
    pane.cache->onReconcileError = [](TDataSet* view, EReconcileError& error, TUpdateKind,
                                      TReconcileAction& a) {
        QCOMPARE(error.message(), QStringLiteral("CHECK constraint failed: nome"));
        QCOMPARE(view->fieldByName(QStringLiteral("nome"))->curValue(), FieldValue()); // row unchanged
        writeCorrection(view, QStringLiteral("nome"), QStringLiteral("good"));
        writeCorrection(view, QStringLiteral("data"), QStringLiteral("2024-01-07 10:00:00"));
        a = TReconcileAction::Correct;
    };
    QCOMPARE(pane.cache->applyUpdates(-1), 1);
    QCOMPARE(describe(pane.cache->delta()), QStringLiteral("M 2,due,d2 > -,good,d7"));
    QCOMPARE(pane.rows(), QStringLiteral("1,uno,d1;2,good,d7;3,tre,null"));
    QCOMPARE(pane.cache->applyUpdates(-1), 0);
    QCOMPARE(pane.provider->table->describe(), QStringLiteral("1,uno,d1;2,good,d7;3,tre,null"));
}

void TestReconcilePass::abortLeavesLaterFailuresPending()
{
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(1, "a");
    pane.editNome(2, "b");
    pane.editNome(3, "c");
    pane.provider->table->set(1, FakeTable::Data, day(8));
    pane.provider->table->set(3, FakeTable::Nome, FieldValue("zz"));
    int calls = 0;
    pane.cache->onReconcileError = [&](TDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        ++calls;
        a = TReconcileAction::Abort;
    };
    QCOMPARE(pane.cache->applyUpdates(-1), 2);
    QCOMPARE(calls, 1);
    // The change that succeeded is accepted; both failures stay as they were.
    QCOMPARE(describe(pane.cache->delta()), QStringLiteral("M 1,uno,d1 > -,a,- / M 3,tre,null > -,c,-"));
    QCOMPARE(pane.provider->table->describe(), QStringLiteral("1,uno,d8;2,b,d2;3,zz,null"));
    pane.goTo(2);
    QCOMPARE(pane.nome->oldValue(), FieldValue("b"));
}

void TestReconcilePass::hookErrorIsShownAndAborts()
{
    CapturedErrors shown;
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(1, "a");
    pane.editNome(2, "b");
    pane.provider->table->set(1, FakeTable::Data, day(8));
    pane.provider->table->set(2, FakeTable::Data, day(8));
    int calls = 0;
    pane.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        ++calls;
        writeCorrection(view, QStringLiteral("nome"), QStringLiteral("fixed"));
        a = TReconcileAction::Correct;
        writeCorrection(view, QStringLiteral("data"), QStringLiteral("not a date"));
    };
    QCOMPARE(pane.cache->applyUpdates(-1), 2);
    QCOMPARE(calls, 1);
    QCOMPARE(shown.messages, QStringList{QStringLiteral("'not a date' is not a valid date and time")});
    QCOMPARE(describe(pane.cache->delta()), QStringLiteral("M 1,uno,d1 > -,a,- / M 2,due,d2 > -,b,-"));
}

void TestReconcilePass::hookCalledOncePerFailureInProviderOrder()
{
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(3, "c");
    pane.goTo(1);
    pane.cache->deleteRecord();
    pane.cache->insert();
    pane.nome->setValue("bad");
    pane.cache->post();
    pane.editNome(2, "b");
    for (qint64 id : {1, 3})
        pane.provider->table->set(id, FakeTable::Data, day(8));
    pane.provider->table->set(2, FakeTable::Data, day(8));

    QStringList seen;
    pane.cache->onReconcileError = [&](TDataSet* view, EReconcileError& error, TUpdateKind kind,
                                       TReconcileAction& a) {
        seen << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(kindName(kind), show(view->fieldByName(QStringLiteral("id"))->oldValue()),
                         QString::number(int(a)), QString::number(error.errorCode()), error.message());
        QVERIFY(error.context().isEmpty());
        a = TReconcileAction::Skip;
    };
    QCOMPARE(pane.cache->applyUpdates(-1), 4);
    QCOMPARE(seen, (QStringList{
                       "M 3 0 1 Record not found or changed by another user",
                       "D 1 0 1 Record not found or changed by another user",
                       "I - 0 1 CHECK constraint failed: nome",
                       "M 2 0 1 Record not found or changed by another user",
                   }));
    QCOMPARE(pane.cache->changeCount(), 4);
}

void TestReconcilePass::noHookSkipsEveryFailure()
{
    FakePane pane(threeRows());
    pane.cache->open();
    makeFailure(pane, TUpdateKind::Modified);
    QCOMPARE(pane.cache->applyUpdates(-1), 1);
    QCOMPARE(describe(pane.cache->delta()), QStringLiteral("M 2,due,d2 > -,mine,-"));
}

void TestReconcilePass::viewShowsFailedChange_data()
{
    QTest::addColumn<TUpdateKind>("kind");
    QTest::addColumn<QString>("newValues");
    QTest::addColumn<QString>("oldValues");
    QTest::addColumn<QString>("currentValues");
    QTest::addColumn<QString>("values");
    QTest::newRow("modified") << TUpdateKind::Modified << "-,mine,-"
                              << "2,due,d2"
                              << "-,-,d9"
                              << "2,mine,d2";
    QTest::newRow("deleted") << TUpdateKind::Deleted << "-,-,-"
                             << "2,due,d2"
                             << "-,altro,-"
                             << "2,due,d2";
    QTest::newRow("inserted") << TUpdateKind::Inserted << "-,bad,d5"
                              << "-,-,-"
                              << "-,-,-"
                              << "null,bad,d5";
}

void TestReconcilePass::viewShowsFailedChange()
{
    QFETCH(TUpdateKind, kind);
    QFETCH(QString, newValues);
    QFETCH(QString, oldValues);
    QFETCH(QString, currentValues);
    QFETCH(QString, values);

    FakePane pane(threeRows());
    pane.nome->setDisplayLabel(QStringLiteral("Nome"));
    pane.cache->open();
    makeFailure(pane, kind);
    QPointer<TDataSet> seenView;
    QStringList seen;
    pane.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind seenKind,
                                       TReconcileAction&) {
        seenView = view;
        QCOMPARE(seenKind, kind);
        QVERIFY(view != pane.cache);
        QVERIFY(view->objectName().isEmpty());
        QCOMPARE(view->parent(), pane.cache);
        QVERIFY(view->active());
        QCOMPARE(view->fields().size(), pane.cache->fields().size());
        for (int i = 0; i < view->fields().size(); ++i) {
            const TField* mine = view->fields()[i];
            const TField* source = pane.cache->fields()[i];
            QCOMPARE(mine->fieldName(), source->fieldName());
            QCOMPARE(mine->dataType(), source->dataType());
            QCOMPARE(mine->fieldKind(), source->fieldKind());
            QCOMPARE(mine->displayName(), source->displayName());
            QCOMPARE(mine->size(), source->size());
            QCOMPARE(mine->displayWidth(), source->displayWidth());
            QCOMPARE(mine->readOnly(), source->readOnly());
        }
        QCOMPARE(view->fieldByName(QStringLiteral("nome"))->displayName(), QStringLiteral("Nome"));
        seen << valuesOf(view, ValueRole::New) << valuesOf(view, ValueRole::Old)
             << valuesOf(view, ValueRole::Current) << valuesOf(view, ValueRole::Value);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, view->fieldByName(QStringLiteral("id"))->setNewValue(7));
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            view->fieldByName(QStringLiteral("nome"))->setValue(FieldValue("x"), ValueRole::Old));
    };
    QCOMPARE(pane.cache->applyUpdates(-1), 1);
    QCOMPARE(seen, (QStringList{newValues, oldValues, currentValues, values}));
    QVERIFY(seenView.isNull()); // freed when the pass ends
}

void TestReconcilePass::correctionsCountOnlyUnderCorrect()
{
    FakePane pane(threeRows());
    pane.cache->open();
    makeFailure(pane, TUpdateKind::Modified);
    pane.cache->onReconcileError = [](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        writeCorrection(view, QStringLiteral("nome"), QStringLiteral("good"));
        QCOMPARE(view->fieldByName(QStringLiteral("nome"))->newValue(), FieldValue("good"));
        a = TReconcileAction::Skip;
    };
    QCOMPARE(pane.cache->applyUpdates(-1), 1);
    QCOMPARE(describe(pane.cache->delta()), QStringLiteral("M 2,due,d2 > -,mine,-"));
}

QTEST_GUILESS_MAIN(TestReconcilePass)
#include "tst_reconcilepass.moc"
