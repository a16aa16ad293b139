// Long applies with failures at several places, on both engines: which changes stand, what the
// change log holds afterwards, and (on a server) how many round trips the apply costs.

#include "cachechain.h"

#include <QTest>

namespace {

QList<SampleRow> manyRows(int rowCount)
{
    QList<SampleRow> rows;
    for (int i = 1; i <= rowCount; ++i)
        rows.append({{}, FieldValue(QStringLiteral("n%1").arg(i)), day(1 + i % 28)});
    return rows;
}

// The table refuses names that begin with "rifiutato": a check constraint on the server, a
// trigger on SQLite, which cannot add one to a table.
void refuseSomeNames(TestDatabase& db)
{
    if (db.engine() == TestDatabase::PostgreSQL)
        db.exec(QStringLiteral(
            "ALTER TABLE nomi ADD CONSTRAINT nome_accettato CHECK (nome NOT LIKE 'rifiutato%')"));
    else
        db.exec(QStringLiteral(
            "CREATE TRIGGER nome_accettato BEFORE UPDATE ON nomi WHEN NEW.nome LIKE 'rifiutato%' "
            "BEGIN SELECT RAISE(ABORT, 'nome rifiutato'); END"));
}

} // namespace

class TestApplyBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { TestDatabase::addEngines(); }
    void init();

    void failuresAmongManyChanges_data();
    void failuresAmongManyChanges();
    void failedQueriesLeaveTheTransactionStanding_data();
    void failedQueriesLeaveTheTransactionStanding();
};

void TestApplyBatch::init()
{
    if (const QString reason = TestDatabase::unavailableReason(TestDatabase::runningEngine());
        !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void TestApplyBatch::failuresAmongManyChanges_data()
{
    QTest::addColumn<int>("rowCount");         // each changed by this user
    QTest::addColumn<QList<int>>("conflicts"); // rows another user changed first
    QTest::addColumn<QList<int>>("refused");   // rows this user gives a name the table refuses
    QTest::addColumn<int>("maxErrors");

    QTest::newRow("none") << 60 << QList<int>{} << QList<int>{} << -1;
    QTest::newRow("a conflict in the middle") << 60 << QList<int>{30} << QList<int>{} << -1;
    QTest::newRow("a server error in the middle") << 60 << QList<int>{} << QList<int>{30} << -1;
    QTest::newRow("both") << 60 << QList<int>{20} << QList<int>{40} << -1;
    QTest::newRow("errors first and last") << 60 << QList<int>{} << QList<int>{1, 60} << -1;
    QTest::newRow("many of each") << 60 << QList<int>{5, 15, 35, 59} << QList<int>{2, 10, 11, 30, 44, 50}
                                  << -1;
    // Long enough for the savepoint to move past replays, and for passes to narrow after a refusal.
    QTest::newRow("refusals among many changes")
        << 1000 << QList<int>{200, 700} << QList<int>{100, 101, 350, 600, 601, 602, 603, 604, 605, 999} << -1;
    QTest::newRow("error limit crossed") << 60 << QList<int>{15} << QList<int>{10, 30} << 2;
    QTest::newRow("error limit reached") << 60 << QList<int>{15} << QList<int>{30} << 2;
}

void TestApplyBatch::failuresAmongManyChanges()
{
    QFETCH(int, rowCount);
    QFETCH(QList<int>, conflicts);
    QFETCH(QList<int>, refused);
    QFETCH(int, maxErrors);

    TestDatabase db(TestDatabase::runningEngine(), manyRows(rowCount));
    refuseSomeNames(db);
    CacheChain user(db, 1);
    for (int id = 1; id <= rowCount; ++id)
        user.write(
            id, user.nome,
            FieldValue((refused.contains(id) ? QStringLiteral("rifiutato %1") : QStringLiteral("nuovo %1"))
                           .arg(id)));
    for (int id : conflicts)
        db.exec(QStringLiteral("UPDATE nomi SET data=? WHERE id=?"), {day(28), FieldValue(id)});
    const QString pending = describe(user.cache->delta());
    const QString before = stored(db);

    QList<qint64> failed;
    user.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        failed << view->fieldByName(QStringLiteral("id"))->oldValue().get<qint64>();
        a = TReconcileAction::Skip;
    };
    const quint64 roundTripsBefore = user.connection->roundTrips();
    const int errors = conflicts.size() + refused.size();
    QCOMPARE(user.cache->applyUpdates(maxErrors),
             maxErrors >= 0 && errors > maxErrors ? maxErrors + 1 : errors);
    const quint64 roundTrips = user.connection->roundTrips() - roundTripsBefore;

    if (maxErrors >= 0 && errors > maxErrors) {
        // Rolled back: nothing stands, every change stays pending.
        QCOMPARE(stored(db), before);
        QCOMPARE(describe(user.cache->delta()), pending);
        return;
    }
    QList<qint64> expected;
    for (int id = 1; id <= rowCount; ++id) {
        if (conflicts.contains(id) || refused.contains(id))
            expected << id;
    }
    QCOMPARE(failed, expected);
    QCOMPARE(user.cache->changeCount(), errors);
    const auto rows = db.rows();
    QCOMPARE(rows.size(), rowCount);
    for (const QList<FieldValue>& row : rows) {
        const int id = int(row[0].get<qint64>());
        const bool changed = !conflicts.contains(id) && !refused.contains(id);
        QCOMPARE(row[1], FieldValue(QStringLiteral("%1%2")
                                        .arg(changed ? QStringLiteral("nuovo ") : QStringLiteral("n"))
                                        .arg(id)));
    }
    if (db.engine() == TestDatabase::PostgreSQL && maxErrors < 0 && rowCount < 100) {
        // Begin, one pass of writes and one more after each refused one, the re-reads, commit:
        // however many changes there are. (With a limit, no more writes go out at once than may
        // still fail; in a long apply, fewer go out at once for a while after a refused one.)
        const quint64 reReads = errors > 0 ? 1 : 0;
        QCOMPARE(roundTrips, quint64(1 + 1 + refused.size() + reReads + 1));
    }
}

void TestApplyBatch::failedQueriesLeaveTheTransactionStanding_data()
{
    QTest::addColumn<QList<bool>>("fails"); // per query
    QTest::newRow("in the middle") << QList<bool>{false, true, false};
    QTest::newRow("the last") << QList<bool>{false, false, true};
    QTest::newRow("all") << QList<bool>{true, true};
}

void TestApplyBatch::failedQueriesLeaveTheTransactionStanding()
{
    // A query that fails reports its error, the others their rows, and what the transaction wrote
    // before still commits.
    QFETCH(QList<bool>, fails);
    TestDatabase db(TestDatabase::runningEngine(), manyRows(3));
    TADOConnection connection(nullptr);
    connection.setConnectionString(db.connectionString(1));
    connection.open();
    const SqlStatement good = connection.prepare(QStringLiteral("SELECT nome FROM nomi WHERE id=?"));
    // An error of the query at run time: an integer overflow, a division by zero.
    const SqlStatement bad = connection.prepare(db.engine() == TestDatabase::SQLite
                                                    ? QStringLiteral("SELECT abs(-9223372036854775807 - ?)")
                                                    : QStringLiteral("SELECT 1 / (? - 1)"));
    StatementBatch queries;
    for (bool fail : fails)
        queries.add(fail ? &bad : &good, [](QList<FieldValue>& params) { params.append(FieldValue(1)); });

    connection.beginTrans();
    QCOMPARE(connection.execute(QStringLiteral("UPDATE nomi SET nome='scritto' WHERE id=2")), 1);
    const QList<StatementOutcome> outcomes = connection.runQueries(queries);
    QCOMPARE(outcomes.size(), fails.size());
    for (qsizetype i = 0; i < fails.size(); ++i) {
        QCOMPARE(outcomes[i].result, fails[i] ? StatementOutcome::Failed : StatementOutcome::Done);
        QCOMPARE(outcomes[i].message.isEmpty(), !fails[i]);
        if (!fails[i])
            QCOMPARE(outcomes[i].rows.value(0, 0), FieldValue("n1"));
    }
    QVERIFY(connection.inTransaction());
    connection.commitTrans();
    QCOMPARE(db.row(2).value(1), FieldValue("scritto"));
}

QTEST_GUILESS_MAIN(TestApplyBatch)
#include "tst_applybatch.moc"
