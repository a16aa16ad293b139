// The reconcile pass of the client cache over the real provider, on both engines: what each action
// does with each kind of failed change, in the cache, in its change log, in the database and in the
// apply that follows.

#include "cachechain.h"

#include <QPointer>
#include <QTest>

using ChainScript = std::function<void(CacheChain&)>;
// These declarations let data tables carry script lambdas and the enums, which QFETCH reads back.
Q_DECLARE_METATYPE(ChainScript)
Q_DECLARE_METATYPE(TUpdateKind)
Q_DECLARE_METATYPE(TReconcileAction)

namespace {

// One value per field in field order, e.g. "-,Uno dei due,-" when only nome has a value in that
// role.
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
    // The count starts at the cache's record count, goes up and down with single inserts and
    // removals, and is re-read on a reset; if a signal were missed it would drift from
    // recordCount().
    explicit RowCounter(TClientDataSet* cache) : m_cache(cache), m_rows(cache->recordCount())
    {
        // m_context is the receiver's context object, so all three connections end when the
        // counter is destroyed, while the lambdas still capture this.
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
        // The handler rethrows the pointer so it can catch an Exception and keep its message for
        // the test to compare.
        setExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                messages << e.message();
            }
        });
    }
    // A null handler is installed on destruction, so the lambda, which captures this, is not
    // called after the object is gone.
    ~CapturedErrors() { setExceptionHandler(nullptr); }
    QStringList messages;
};

// One user over a fresh database holding threeSampleRows(), which refuses the name "vietato".
struct Setup
{
    Setup() { db.refuseName(QStringLiteral("vietato")); }
    // db is declared before user, so it is built first, as CacheChain needs it; the constructor
    // body refuses the name after both exist.
    TestDatabase db{TestDatabase::runningEngine(), threeSampleRows()};
    CacheChain user{db, 1};
};

// Pending changes that fail on the next apply, one per kind.
void makeFailure(Setup& s, TUpdateKind kind)
{
    switch (kind) {
    // The other user's change to data makes this user's update of row 2 fail.
    case TUpdateKind::Modified: // both users change row 2
        s.user.write(2, s.user.nome, FieldValue("mine"));
        s.db.exec(QStringLiteral("UPDATE nomi SET data=? WHERE id=2"), {day(9)});
        break;
    case TUpdateKind::Deleted: // this user deletes row 2, which the other user changes
        s.user.remove(2);
        s.db.exec(QStringLiteral("UPDATE nomi SET nome='altro' WHERE id=2"));
        break;
    case TUpdateKind::Inserted: // the database refuses the name
        // Standing on row 3 puts the insert before it in the cache, which is why the expected rows
        // list "null,vietato,d5" before "3,tre,null".
        QVERIFY(s.user.goTo(3));
        s.user.insert(FieldValue("vietato"), day(5));
        break;
    }
}

void writeCorrection(TDataSet* view, const QString& fieldName, const QString& text)
{
    TField* field = view->fieldByName(fieldName);
    // The text goes through the field's own conversion, so a text that does not convert throws,
    // e.g. "'not a date' is not a valid date and time".
    field->setNewValue(field->valueFromText(text));
}

// The id the database gives the next inserted row after a refused insert: a PostgreSQL sequence
// does not give back the number the refused insert drew.
QString idAfterRefusedInsert()
{
    return TestDatabase::runningEngine() == TestDatabase::PostgreSQL ? QStringLiteral("5")
                                                                     : QStringLiteral("4");
}

} // namespace

class TestReconcilePass : public QObject
{
    Q_OBJECT

private slots:
    // Every test runs once per database engine listed by addEngines.
    void initTestCase_data() { TestDatabase::addEngines(); }
    void init();

    void settlesByAction_data();
    void settlesByAction();
    void bothWroteTheSameValue_data();
    void bothWroteTheSameValue();
    void conflictWithTheOtherUser_data();
    void conflictWithTheOtherUser();
    void refreshOfRowGoneFromDatabase_data();
    void refreshOfRowGoneFromDatabase();
    void tableWithoutKey_data();
    void tableWithoutKey();
    void changeOfOneOfTwinRows_data();
    void changeOfOneOfTwinRows();
    void correctAfterRefusedValue();
    void onlyTheFailedChangeIsReconciled();
    void abortLeavesLaterFailuresPending();
    void hookErrorIsShownAndAborts();
    void hookCalledOncePerFailureInProviderOrder();
    void noHookSkipsEveryFailure();
    void viewShowsFailedChange_data();
    void viewShowsFailedChange();
    void correctionsCountOnlyUnderCorrect();
    void insertsOfBothUsersAreStored();
    void insertedRowChangesAgain_data();
    void insertedRowChangesAgain();
};

void TestReconcilePass::init()
{
    // An engine that cannot be reached skips each test with the reason given.
    if (const QString reason = TestDatabase::unavailableReason(TestDatabase::runningEngine());
        !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void TestReconcilePass::settlesByAction_data()
{
    QTest::addColumn<TUpdateKind>("kind");
    QTest::addColumn<TReconcileAction>("action");
    QTest::addColumn<QString>("pending"); // the delta after the pass
    QTest::addColumn<QString>("rows");    // the cache after the pass
    QTest::addColumn<int>("nextErrors");  // of the apply that follows
    QTest::addColumn<QString>("table");   // the database after that apply (NEW: the inserted id)

    // In the pending strings, the kind letter comes first, then the old values, then after ">" the
    // new values, with "-" for a field that has none.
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
    // Merge takes the database's d9 as the old value, so the retry finds the row and stores "mine"
    // with d9.
    QTest::newRow("modified merge") << M << A::Merge << "M 2,due,d9 > -,mine,-"
                                    << "1,uno,d1;2,mine,d9;3,tre,null" << 0
                                    << "1,uno,d1;2,mine,d9;3,tre,null";
    // Correct keeps the values first read: the row, changed meanwhile, is still not found.
    QTest::newRow("modified correct") << M << A::Correct << "M 2,due,d2 > -,good,-"
                                      << "1,uno,d1;2,good,d2;3,tre,null" << 1 << mTable;
    // Cancel drops the change and puts the cache back to the values first read, while the database
    // keeps d9.
    QTest::newRow("modified cancel") << M << A::Cancel << ""
                                     << "1,uno,d1;2,due,d2;3,tre,null" << 0 << mTable;
    QTest::newRow("modified refresh") << M << A::Refresh << "" << mTable << 0 << mTable;

    // Deleted: this user deleted row 2, the other user had written nome "altro".
    const QString dTable = QStringLiteral("1,uno,d1;2,altro,d2;3,tre,null");
    QTest::newRow("deleted skip") << D << A::Skip << "D 2,due,d2 > -,-,-"
                                  << "1,uno,d1;3,tre,null" << 1 << dTable;
    QTest::newRow("deleted abort") << D << A::Abort << "D 2,due,d2 > -,-,-"
                                   << "1,uno,d1;3,tre,null" << 1 << dTable;
    // Merge takes "altro" as the old nome, so the next apply finds the row and deletes it.
    QTest::newRow("deleted merge") << D << A::Merge << "D 2,altro,d2 > -,-,-"
                                   << "1,uno,d1;3,tre,null" << 0 << "1,uno,d1;3,tre,null";
    QTest::newRow("deleted correct") << D << A::Correct << "D 2,due,d2 > -,-,-"
                                     << "1,uno,d1;3,tre,null" << 1 << dTable;
    QTest::newRow("deleted cancel") << D << A::Cancel << ""
                                    << "1,uno,d1;2,due,d2;3,tre,null" << 0 << dTable;
    QTest::newRow("deleted refresh") << D << A::Refresh << "" << dTable << 0 << dTable;

    // Inserted: the database refuses the name "vietato".
    const QString iTable = QStringLiteral("1,uno,d1;2,due,d2;3,tre,null");
    const QString iRows = QStringLiteral("1,uno,d1;2,due,d2;null,vietato,d5;3,tre,null");
    QTest::newRow("inserted skip") << I << A::Skip << "I -,-,- > -,vietato,d5" << iRows << 1 << iTable;
    QTest::newRow("inserted abort") << I << A::Abort << "I -,-,- > -,vietato,d5" << iRows << 1 << iTable;
    // An insert has no current values to merge with, so Merge leaves it pending as Skip does.
    QTest::newRow("inserted merge") << I << A::Merge << "I -,-,- > -,vietato,d5" << iRows << 1 << iTable;
    QTest::newRow("inserted correct")
        << I << A::Correct << "I -,-,- > -,good,d5"
        << "1,uno,d1;2,due,d2;null,good,d5;3,tre,null" << 0 << "1,uno,d1;2,due,d2;3,tre,null;NEW,good,d5";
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
    // The inserted id differs by engine, so it is filled in only here.
    table.replace(QStringLiteral("NEW"), idAfterRefusedInsert());

    Setup s;
    makeFailure(s, kind);
    QVERIFY(s.user.goTo(3));
    RowCounter counter(s.user.cache);
    int calls = 0;
    // Any call after the first answers Skip; calls must end at 1, as checked below.
    s.user.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        if (++calls > 1) {
            a = TReconcileAction::Skip;
            return;
        }
        if (action == TReconcileAction::Correct)
            writeCorrection(view, QStringLiteral("nome"), QStringLiteral("good"));
        a = action;
    };

    // Each case makes exactly one change fail, so the pass reports 1 error.
    QCOMPARE(s.user.cache->applyUpdates(-1), 1);
    QCOMPARE(calls, 1);
    QCOMPARE(describe(s.user.cache->delta()), pending);
    QCOMPARE(s.user.rows(), rows);
    QCOMPARE(counter.rows(), s.user.cache->recordCount());
    // Whatever the action, the cursor stays on id 3 and the cache ends in browse state.
    QCOMPARE(s.user.id->value(), FieldValue(3)); // the current record stays current
    QCOMPARE(s.user.cache->state(), dsBrowse);

    QCOMPARE(s.user.cache->applyUpdates(-1), nextErrors);
    QCOMPARE(stored(s.db), table);
    // The changes still pending after the second apply are exactly the ones that failed again.
    QCOMPARE(s.user.cache->changeCount(), nextErrors);
}

void TestReconcilePass::bothWroteTheSameValue_data()
{
    QTest::addColumn<TReconcileAction>("action");
    QTest::addColumn<QString>("rows"); // user 2's cache after the pass
    QTest::newRow("merge") << TReconcileAction::Merge << "1,uno,d1;2,Same,d9;3,tre,null";
    QTest::newRow("refresh") << TReconcileAction::Refresh << "1,uno,d1;2,Same,d9;3,tre,null";
}

void TestReconcilePass::bothWroteTheSameValue()
{
    // User 1 applies nome 'Same' and a new data; user 2 then applies nome 'Same'. The dialog does
    // not report nome (the database holds what user 2 wants), yet Merge and Refresh take it.
    QFETCH(TReconcileAction, action);
    QFETCH(QString, rows);
    TestDatabase db(TestDatabase::runningEngine(), threeSampleRows());
    CacheChain user1(db, 1);
    CacheChain user2(db, 2);
    user1.write(2, user1.nome, FieldValue("Same"));
    user1.write(2, user1.data, day(9));
    QCOMPARE(user1.cache->applyUpdates(-1), 0);

    user2.write(2, user2.nome, FieldValue("Same"));
    QString current;
    user2.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        current = valuesOf(view, ValueRole::Current);
        a = action;
    };
    QCOMPARE(user2.cache->applyUpdates(-1), 1);
    // Only data is reported: nome is left out because the database already holds "Same".
    QCOMPARE(current, QStringLiteral("-,-,d9"));
    QCOMPARE(user2.rows(), rows);

    // Merge leaves the change pending, and with no hook the retry applies cleanly; Refresh has
    // already dropped it.
    if (action == TReconcileAction::Merge) {
        QCOMPARE(user2.cache->changeCount(), 1);
        user2.cache->onReconcileError = nullptr;
        QCOMPARE(user2.cache->applyUpdates(-1), 0);
    } else {
        QCOMPARE(user2.cache->changeCount(), 0);
    }
    // Either way the row is the database's now, and another edit of it applies.
    user2.write(2, user2.data, day(7));
    QCOMPARE(user2.cache->applyUpdates(-1), 0);
    QCOMPARE(stored(db), QStringLiteral("1,uno,d1;2,Same,d7;3,tre,null"));
    QCOMPARE(user2.rows(), stored(db));
}

void TestReconcilePass::conflictWithTheOtherUser_data()
{
    QTest::addColumn<TReconcileAction>("action");
    QTest::addColumn<QString>("rowsAfter");   // user 2's cache after the pass
    QTest::addColumn<int>("nextErrors");      // of user 2's next apply
    QTest::addColumn<QString>("storedAfter"); // the table after that apply

    // Merge keeps user 2's d9 and takes user 1's nome, and the next apply stores both.
    QTest::newRow("merge") << TReconcileAction::Merge << "1,uno,d1;2,Uno dei due,d9;3,tre,null" << 0
                           << "1,uno,d1;2,Uno dei due,d9;3,tre,null";
    // Refresh replaces the cache row with the database's, so user 2's d9 is lost.
    QTest::newRow("refresh") << TReconcileAction::Refresh << "1,uno,d1;2,Uno dei due,d2;3,tre,null" << 0
                             << "1,uno,d1;2,Uno dei due,d2;3,tre,null";
    // Cancel puts user 2's cache back to the values first read, which no longer match the
    // database's nome.
    QTest::newRow("cancel") << TReconcileAction::Cancel << "1,uno,d1;2,due,d2;3,tre,null" << 0
                            << "1,uno,d1;2,Uno dei due,d2;3,tre,null";
    // Skip leaves the change pending, so the next apply fails once more and the table is
    // unchanged.
    QTest::newRow("skip") << TReconcileAction::Skip << "1,uno,d1;2,due,d9;3,tre,null" << 1
                          << "1,uno,d1;2,Uno dei due,d2;3,tre,null";
}

void TestReconcilePass::conflictWithTheOtherUser()
{
    QFETCH(TReconcileAction, action);
    QFETCH(QString, rowsAfter);
    QFETCH(int, nextErrors);
    QFETCH(QString, storedAfter);

    TestDatabase db(TestDatabase::runningEngine(), threeSampleRows());
    CacheChain user1(db, 1);
    CacheChain user2(db, 2);
    user1.write(2, user1.nome, FieldValue("Uno dei due"));
    QCOMPARE(user1.cache->applyUpdates(-1), 0);

    user2.write(2, user2.data, day(9));
    QStringList seen;
    user2.cache->onReconcileError = [&](TDataSet* view, EReconcileError& error, TUpdateKind kind,
                                        TReconcileAction& a) {
        QCOMPARE(kind, TUpdateKind::Modified);
        QCOMPARE(error.message(), QStringLiteral("Record not found or changed by another user"));
        seen << valuesOf(view, ValueRole::Current);
        // Only the first call takes the action under test; any later one answers Skip.
        a = seen.size() > 1 ? TReconcileAction::Skip : action;
    };
    QCOMPARE(user2.cache->applyUpdates(-1), 1);
    // Only nome, which user 1 changed, reports its current value.
    QCOMPARE(seen.value(0), QStringLiteral("-,Uno dei due,-"));
    QCOMPARE(user2.rows(), rowsAfter);

    QCOMPARE(user2.cache->applyUpdates(-1), nextErrors);
    QCOMPARE(stored(db), storedAfter);
}

void TestReconcilePass::refreshOfRowGoneFromDatabase_data()
{
    QTest::addColumn<ChainScript>("change");
    QTest::addColumn<qint64>("goneId");
    QTest::addColumn<QString>("current"); // what the dialog is told the database holds
    QTest::addColumn<QString>("rows");

    // After the row is deleted from the database, every field is reported with a null current
    // value.
    QTest::newRow("modified") << ChainScript([](CacheChain& c) { c.write(2, c.nome, FieldValue("mine")); })
                              << qint64(2) << "null,null,null"
                              << "1,uno,d1;3,tre,null";
    // nome is left out here because the database's null matches the new value the user wrote.
    QTest::newRow("modified to null")
        << ChainScript([](CacheChain& c) { c.write(2, c.nome, FieldValue::null()); }) << qint64(2)
        << "null,-,null"
        << "1,uno,d1;3,tre,null";
    QTest::newRow("deleted") << ChainScript([](CacheChain& c) { c.remove(2); }) << qint64(2)
                             << "null,null,null"
                             << "1,uno,d1;3,tre,null";
    // data is left out because row 3's data was null already.
    QTest::newRow("row holding a null")
        << ChainScript([](CacheChain& c) { c.write(3, c.nome, FieldValue("x")); }) << qint64(3)
        << "null,null,-"
        << "1,uno,d1;2,due,d2";
}

void TestReconcilePass::refreshOfRowGoneFromDatabase()
{
    QFETCH(ChainScript, change);
    QFETCH(qint64, goneId);
    QFETCH(QString, current);
    QFETCH(QString, rows);

    Setup s;
    change(s.user);
    // Deleting the row behind the cache's back makes the apply fail; Refresh must then remove the
    // row from the cache.
    s.db.exec(QStringLiteral("DELETE FROM nomi WHERE id=?"), {FieldValue(goneId)});
    RowCounter counter(s.user.cache);
    QString seen;
    s.user.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        seen = valuesOf(view, ValueRole::Current);
        a = TReconcileAction::Refresh;
    };
    QCOMPARE(s.user.cache->applyUpdates(-1), 1);
    QCOMPARE(seen, current);
    QCOMPARE(s.user.cache->changeCount(), 0);
    QCOMPARE(s.user.rows(), rows);
    // The counter follows the row's removal through the cache's signals and must land on its
    // record count.
    QCOMPARE(counter.rows(), s.user.cache->recordCount());
}

void TestReconcilePass::tableWithoutKey_data()
{
    QTest::addColumn<TReconcileAction>("action");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("rows");
    // Nothing re-read: Merge has nothing to merge with, Refresh goes back to the values first read.
    QTest::newRow("merge") << TReconcileAction::Merge << "M 2,due,d2 > -,mine,-"
                           << "1,uno,d1;2,mine,d2;3,tre,null";
    QTest::newRow("refresh") << TReconcileAction::Refresh << ""
                             << "1,uno,d1;2,due,d2;3,tre,null";
}

void TestReconcilePass::tableWithoutKey()
{
    QFETCH(TReconcileAction, action);
    QFETCH(QString, pending);
    QFETCH(QString, rows);
    TestDatabase db(TestDatabase::runningEngine(), threeSampleRows());
    db.exec(QStringLiteral("CREATE TABLE senza_chiave (id INTEGER, nome VARCHAR(50), data %1)")
                .arg(db.dateTimeType()));
    db.exec(QStringLiteral("INSERT INTO senza_chiave SELECT id, nome, data FROM nomi"));
    CacheChain user(db, 1, QStringLiteral("senza_chiave"));
    // The copy has no key, so the failure cannot be followed by a re-read of the row.
    QVERIFY(user.table->keyFields().isEmpty());
    user.write(2, user.nome, FieldValue("mine"));
    db.exec(QStringLiteral("UPDATE senza_chiave SET data=? WHERE id=2"), {day(9)});
    QString current;
    user.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        current = valuesOf(view, ValueRole::Current);
        a = action;
    };
    QCOMPARE(user.cache->applyUpdates(-1), 1);
    // Nothing is reported as current, because without a key no current row is fetched.
    QCOMPARE(current, QStringLiteral("-,-,-"));
    QCOMPARE(describe(user.cache->delta()), pending);
    QCOMPARE(user.rows(), rows);
}

void TestReconcilePass::changeOfOneOfTwinRows_data()
{
    QTest::addColumn<ChainScript>("change");
    QTest::addColumn<QString>("rows"); // the cache after the pass
    QTest::newRow("update") << ChainScript([](CacheChain& c) { c.write(1, c.nome, FieldValue("Elena")); })
                            << "1,Elena,d1;1,Castore,d1;2,Polluce,d7";
    QTest::newRow("delete") << ChainScript([](CacheChain& c) { c.remove(1); }) << "1,Castore,d1;2,Polluce,d7";
}

void TestReconcilePass::changeOfOneOfTwinRows()
{
    // Two rows alike in a table without a key: a change of one of them would change both. It is
    // undone and stays pending, and the other changes of the apply stand.
    QFETCH(ChainScript, change);
    QFETCH(QString, rows);
    TestDatabase db(TestDatabase::runningEngine(), {});
    db.exec(QStringLiteral("CREATE TABLE gemelli (id INTEGER, nome VARCHAR(50), data %1)")
                .arg(db.dateTimeType()));
    db.exec(
        QStringLiteral("INSERT INTO gemelli VALUES (1, 'Castore', ?), (1, 'Castore', ?), (2, 'Polluce', ?)"),
        {day(1), day(1), day(2)});
    CacheChain user(db, 1, QStringLiteral("gemelli"));
    change(user);
    // Written after the twin change, so the apply holds two changes, and this second one succeeds.
    user.write(2, user.data, day(7));
    QString message;
    user.cache->onReconcileError = [&](TDataSet*, EReconcileError& error, TUpdateKind, TReconcileAction& a) {
        message = error.message();
        a = TReconcileAction::Skip;
    };
    // The first entry of the delta before the pass is the twin change, which is all that should
    // stay pending.
    const QString pending = describe(user.cache->delta()).section(QStringLiteral(" / "), 0, 0);
    QCOMPARE(user.cache->applyUpdates(-1), 1);
    QCOMPARE(message, QStringLiteral("Update affected more than 1 record."));
    QCOMPARE(describe(user.cache->delta()), pending);
    QCOMPARE(user.rows(), rows);
    user.reload();
    // Reloading shows the database untouched for both twins and d7 stored for the other row.
    QCOMPARE(user.rows(), QStringLiteral("1,Castore,d1;1,Castore,d1;2,Polluce,d7"));
}

void TestReconcilePass::correctAfterRefusedValue()
{
    Setup s;
    // The database refuses the value, so the row itself is unchanged and nome has no current value
    // to report.
    s.user.write(2, s.user.nome, FieldValue("vietato"));
    s.user.cache->onReconcileError = [](TDataSet* view, EReconcileError& error, TUpdateKind,
                                        TReconcileAction& a) {
        QCOMPARE(error.message(), QStringLiteral("nome vietato"));
        QCOMPARE(view->fieldByName(QStringLiteral("nome"))->curValue(), FieldValue()); // row unchanged
        writeCorrection(view, QStringLiteral("nome"), QStringLiteral("good"));
        writeCorrection(view, QStringLiteral("data"), QStringLiteral("2024-01-07 10:00:00"));
        a = TReconcileAction::Correct;
    };
    QCOMPARE(s.user.cache->applyUpdates(-1), 1);
    // The correction replaces the new values of the pending change, and the next apply stores
    // them.
    QCOMPARE(describe(s.user.cache->delta()), QStringLiteral("M 2,due,d2 > -,good,d7"));
    QCOMPARE(s.user.rows(), QStringLiteral("1,uno,d1;2,good,d7;3,tre,null"));
    QCOMPARE(s.user.cache->applyUpdates(-1), 0);
    QCOMPARE(stored(s.db), QStringLiteral("1,uno,d1;2,good,d7;3,tre,null"));
}

void TestReconcilePass::onlyTheFailedChangeIsReconciled()
{
    TestDatabase db(TestDatabase::runningEngine(), threeSampleRows());
    CacheChain user1(db, 1);
    CacheChain user2(db, 2);
    // Only row 2 changed in the database, so only user 2's change to row 2 fails.
    user1.write(2, user1.data, day(8));
    QCOMPARE(user1.cache->applyUpdates(-1), 0);

    user2.write(1, user2.nome, FieldValue("a"));
    user2.write(2, user2.nome, FieldValue("b"));
    user2.write(3, user2.nome, FieldValue("c"));
    QList<FieldValue> failedIds;
    user2.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        // The first field is id, so its old value names the failed row.
        failedIds << view->fields()[0]->oldValue();
        a = TReconcileAction::Skip;
    };
    QCOMPARE(user2.cache->applyUpdates(-1), 1);
    QCOMPARE(failedIds, QList<FieldValue>{FieldValue(2)});
    // Rows 1 and 3 are stored, while row 2 keeps user 1's d8 and its old nome.
    QCOMPARE(stored(db), QStringLiteral("1,a,d1;2,due,d8;3,c,null"));
    QCOMPARE(user2.cache->changeCount(), 1);
}

void TestReconcilePass::abortLeavesLaterFailuresPending()
{
    Setup s;
    s.user.write(1, s.user.nome, FieldValue("a"));
    s.user.write(2, s.user.nome, FieldValue("b"));
    s.user.write(3, s.user.nome, FieldValue("c"));
    // Rows 1 and 3 change in the database, so their updates fail while the update of row 2
    // succeeds.
    s.db.exec(QStringLiteral("UPDATE nomi SET data=? WHERE id=1"), {day(8)});
    s.db.exec(QStringLiteral("UPDATE nomi SET nome='zz' WHERE id=3"));
    int calls = 0;
    s.user.cache->onReconcileError = [&](TDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        ++calls;
        a = TReconcileAction::Abort;
    };
    // Abort on the first failure stops the asking: the hook runs once, yet both failures count.
    QCOMPARE(s.user.cache->applyUpdates(-1), 2);
    QCOMPARE(calls, 1);
    // The change that succeeded is accepted; both failures stay as they were.
    QCOMPARE(describe(s.user.cache->delta()), QStringLiteral("M 1,uno,d1 > -,a,- / M 3,tre,null > -,c,-"));
    QCOMPARE(stored(s.db), QStringLiteral("1,uno,d8;2,b,d2;3,zz,null"));
    QVERIFY(s.user.goTo(2));
    // The accepted change of row 2 now has "b" as its old value.
    QCOMPARE(s.user.nome->oldValue(), FieldValue("b"));
}

void TestReconcilePass::hookErrorIsShownAndAborts()
{
    CapturedErrors shown;
    Setup s;
    s.user.write(1, s.user.nome, FieldValue("a"));
    s.user.write(2, s.user.nome, FieldValue("b"));
    s.db.exec(QStringLiteral("UPDATE nomi SET data=? WHERE id IN (1, 2)"), {day(8)});
    int calls = 0;
    s.user.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        ++calls;
        writeCorrection(view, QStringLiteral("nome"), QStringLiteral("fixed"));
        a = TReconcileAction::Correct;
        // This conversion throws after Correct was set, so the hook never returns normally.
        writeCorrection(view, QStringLiteral("data"), QStringLiteral("not a date"));
    };
    QCOMPARE(s.user.cache->applyUpdates(-1), 2);
    QCOMPARE(calls, 1);
    // The thrown error reaches the exception handler, and the pass then acts as on Abort.
    QCOMPARE(shown.messages, QStringList{QStringLiteral("'not a date' is not a valid date and time")});
    // Both changes stay as they were, including the "fixed" correction, which is not kept.
    QCOMPARE(describe(s.user.cache->delta()), QStringLiteral("M 1,uno,d1 > -,a,- / M 2,due,d2 > -,b,-"));
}

void TestReconcilePass::hookCalledOncePerFailureInProviderOrder()
{
    Setup s;
    s.user.write(3, s.user.nome, FieldValue("c"));
    s.user.remove(1);
    s.user.insert(FieldValue("vietato"), FieldValue::null());
    s.user.write(2, s.user.nome, FieldValue("b"));
    // Changing data in every row makes each update and the delete fail, and the inserted name is
    // refused.
    s.db.exec(QStringLiteral("UPDATE nomi SET data=?"), {day(8)});

    QStringList seen;
    s.user.cache->onReconcileError = [&](TDataSet* view, EReconcileError& error, TUpdateKind kind,
                                         TReconcileAction& a) {
        // int(a) records the action the hook is handed, which is 0 in every call.
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(kindName(kind), show(view->fieldByName(QStringLiteral("id"))->oldValue()),
                         QString::number(int(a)), error.message());
        QVERIFY(error.context().isEmpty());
        if (kind != TUpdateKind::Inserted)
            QCOMPARE(error.errorCode(), 0);
        a = TReconcileAction::Skip;
    };
    QCOMPARE(s.user.cache->applyUpdates(-1), 4);
    // Failures come in the order the changes were made: modify 3, delete 1, insert, modify 2.
    QCOMPARE(seen, (QStringList{
                       "M 3 0 Record not found or changed by another user",
                       "D 1 0 Record not found or changed by another user",
                       "I - 0 nome vietato",
                       "M 2 0 Record not found or changed by another user",
                   }));
    // Every answer was Skip, so all four changes stay pending.
    QCOMPARE(s.user.cache->changeCount(), 4);
}

void TestReconcilePass::noHookSkipsEveryFailure()
{
    Setup s;
    makeFailure(s, TUpdateKind::Modified);
    // Without a hook, the failure stays pending just as it would under Skip.
    QCOMPARE(s.user.cache->applyUpdates(-1), 1);
    QCOMPARE(describe(s.user.cache->delta()), QStringLiteral("M 2,due,d2 > -,mine,-"));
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
    // For a deleted row, the value role shows the old values.
    QTest::newRow("deleted") << TUpdateKind::Deleted << "-,-,-"
                             << "2,due,d2"
                             << "-,altro,-"
                             << "2,due,d2";
    // An inserted row has no old or current values, and its id reads null in the value role.
    QTest::newRow("inserted") << TUpdateKind::Inserted << "-,vietato,d5"
                              << "-,-,-"
                              << "-,-,-"
                              << "null,vietato,d5";
}

void TestReconcilePass::viewShowsFailedChange()
{
    QFETCH(TUpdateKind, kind);
    QFETCH(QString, newValues);
    QFETCH(QString, oldValues);
    QFETCH(QString, currentValues);
    QFETCH(QString, values);

    Setup s;
    // The label and width set on the cache must be carried over to the view's fields.
    s.user.nome->setDisplayLabel(QStringLiteral("Nome"));
    s.user.nome->setDisplayWidth(20);
    makeFailure(s, kind);
    TClientDataSet* cache = s.user.cache;
    QPointer<TDataSet> seenView;
    QStringList seen;
    cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind seenKind, TReconcileAction&) {
        seenView = view;
        QCOMPARE(seenKind, kind);
        // The view is a separate data set, parented to the cache, with no name and already open.
        QVERIFY(view != cache);
        QVERIFY(view->objectName().isEmpty());
        QCOMPARE(view->parent(), cache);
        QVERIFY(view->active());
        QCOMPARE(view->fields().size(), cache->fields().size());
        for (int i = 0; i < view->fields().size(); ++i) {
            const TField* mine = view->fields()[i];
            const TField* source = cache->fields()[i];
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
        // The view refuses writing a new id and any write to an old value, in both cases with
        // EDatabaseError.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, view->fieldByName(QStringLiteral("id"))->setNewValue(7));
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            view->fieldByName(QStringLiteral("nome"))->setValue(FieldValue("x"), ValueRole::Old));
    };
    QCOMPARE(cache->applyUpdates(-1), 1);
    QCOMPARE(seen, (QStringList{newValues, oldValues, currentValues, values}));
    // The guarded pointer goes null because the view is freed when the pass ends.
    QVERIFY(seenView.isNull()); // freed when the pass ends
}

void TestReconcilePass::correctionsCountOnlyUnderCorrect()
{
    Setup s;
    makeFailure(s, TUpdateKind::Modified);
    s.user.cache->onReconcileError = [](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        writeCorrection(view, QStringLiteral("nome"), QStringLiteral("good"));
        // The correction shows in the view, but under Skip it does not reach the delta.
        QCOMPARE(view->fieldByName(QStringLiteral("nome"))->newValue(), FieldValue("good"));
        a = TReconcileAction::Skip;
    };
    QCOMPARE(s.user.cache->applyUpdates(-1), 1);
    QCOMPARE(describe(s.user.cache->delta()), QStringLiteral("M 2,due,d2 > -,mine,-"));
}

void TestReconcilePass::insertsOfBothUsersAreStored()
{
    TestDatabase db(TestDatabase::runningEngine(), threeSampleRows());
    CacheChain user1(db, 1);
    CacheChain user2(db, 2);
    for (CacheChain* user : {&user1, &user2}) {
        // Inserting from the last record places the new row before it, as in
        // "4,ClientDataSet1,null;3,tre,null".
        user->cache->last();
        user->insert(FieldValue(user->cache->objectName()), FieldValue::null());
        QCOMPARE(user->cache->applyUpdates(-1), 0);
    }
    // Each shows its new record with the id the database gave it, at once.
    QCOMPARE(user1.rows(), QStringLiteral("1,uno,d1;2,due,d2;4,ClientDataSet1,null;3,tre,null"));
    QCOMPARE(user2.rows(), QStringLiteral("1,uno,d1;2,due,d2;5,ClientDataSet2,null;3,tre,null"));
    QCOMPARE(stored(db),
             QStringLiteral("1,uno,d1;2,due,d2;3,tre,null;4,ClientDataSet1,null;5,ClientDataSet2,null"));
    user1.reload();
    // After a reload the cache lists the rows in the database's order.
    QCOMPARE(user1.rows(), stored(db));
}

void TestReconcilePass::insertedRowChangesAgain_data()
{
    QTest::addColumn<QString>("dataColumn"); // how the table declares data
    QTest::addColumn<QString>("rowAfterInsert");
    QTest::newRow("plain") << ""
                           << "1,nuovo,null";
    // The database fills in data: the cache must hold what it stored, not what it was given.
    QTest::newRow("with a default") << " DEFAULT '2024-01-06 10:00:00'"
                                    << "1,nuovo,d6";
}

void TestReconcilePass::insertedRowChangesAgain()
{
    QFETCH(QString, dataColumn);
    QFETCH(QString, rowAfterInsert);
    TestDatabase db(TestDatabase::runningEngine(), {});
    // The auto-numbered key is declared differently for each engine.
    const QString key = db.engine() == TestDatabase::SQLite ? QStringLiteral("INTEGER PRIMARY KEY")
                                                            : QStringLiteral("SERIAL PRIMARY KEY");
    db.exec(QStringLiteral("CREATE TABLE nuovi (id %1, nome VARCHAR(50), data %2%3)")
                .arg(key, db.dateTimeType(), dataColumn));
    CacheChain user(db, 1, QStringLiteral("nuovi"));
    user.cache->insert();
    user.nome->setValue(FieldValue("nuovo"));
    user.cache->post();
    QCOMPARE(user.cache->applyUpdates(-1), 0);
    // With a default, the cache shows d6 from the database, not the null it sent.
    QCOMPARE(user.rows(), rowAfterInsert);

    int failures = 0;
    user.cache->onReconcileError = [&](TDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&) {
        ++failures;
    };
    user.write(1, user.nome, FieldValue("cambiato"));
    // The update and the delete find the row only if the cache's old values match what the
    // database stored.
    QCOMPARE(user.cache->applyUpdates(-1), 0);
    user.remove(1);
    QCOMPARE(user.cache->applyUpdates(-1), 0);
    QCOMPARE(failures, 0);
    // The delete affects no row, so the earlier delete did remove the inserted row.
    QCOMPARE(db.exec(QStringLiteral("DELETE FROM nuovi")), 0); // nothing left
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestReconcilePass)
#include "tst_reconcilepass.moc"
