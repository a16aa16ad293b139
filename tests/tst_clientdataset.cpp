/*
 * Tests the client cache alone against FakePane and FakeAppServer: opening and closing, the cursor
 * and its bof and eof marks, the change log that edit, insert, delete, post and cancel build,
 * applyUpdates through the provider, and refresh. Each test builds a fresh pane and opens its
 * cache, acts on it, and checks the cache's rows, delta, state and signals together with the fake
 * provider's counters (gets, resets, applyCalls) and its table. Data-driven tests keep their steps
 * in PaneScript lambdas, so one test body checks many scripts. Errors are compared by message text
 * through errorOf.
 */
#include "clientdataset.h"
#include "fakeappserver.h"

#include <QSignalSpy>
#include <QTest>

using PaneScript = std::function<void(FakePane&)>;
// Declared as a metatype so data functions can put PaneScript lambdas in columns and QFETCH can
// take them out.
Q_DECLARE_METATYPE(PaneScript)

namespace {

// Position and marks: "1", "0B", "2E", "-1BE".
QString marks(const TClientDataSet& cache)
{
    // Prints recNo, then "B" if bof and "E" if eof; an empty cache gives "-1BE", the last of three
    // records after last() gives "2E".
    return QString::number(cache.recNo()) + QLatin1String(cache.bof() ? "B" : "") +
           QLatin1String(cache.eof() ? "E" : "");
}

std::shared_ptr<FakeTable> rowsOf(int count)
{
    // Row i gets nome "n<i>" and date day(i); a count of 0 gives the empty table the navigation
    // cases need.
    auto table = std::make_shared<FakeTable>();
    for (int i = 1; i <= count; ++i)
        table->add(FieldValue(QStringLiteral("n%1").arg(i)), day(i));
    return table;
}

template <typename F> QString errorOf(F&& f)
{
    // Returns the message of the Exception thrown, or "(no error)" when nothing is thrown, so a
    // missing error fails the QCOMPARE with that text; exceptions of other types are not caught
    // here.
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// The three rows as the cache reads them from threeRows, compared whenever a test expects no
// visible change.
const QString original = QStringLiteral("1,uno,d1;2,due,d2;3,tre,null");

} // namespace

class TestClientDataSet : public QObject
{
    Q_OBJECT

private slots:
    void openBindsPersistentFields();
    void openMakesDefaultFields();
    void openFailureKeepsCacheClosed_data();
    void openFailureKeepsCacheClosed();
    void closeDropsEverythingAndResetsProvider();

    void navigationMarks_data();
    void navigationMarks();
    void moveFinishesEdit_data();
    void moveFinishesEdit();

    void changeLog_data();
    void changeLog();
    void deltaInOrderChangesWereFirstMade();
    void roleValuesOfPendingChange();
    void updateStatusFollowsLog();
    void writeRules();
    void structureSignals();

    void applyPostsRowBeingEdited();
    void postAsksControlsForTheirText();
    void applyWithNothingToDo_data();
    void applyWithNothingToDo();
    void applyOnClosedCache();
    void applyFailureKeepsLog();
    void applyAcceptsSuccessfulChanges();

    void refreshRaisesBeforeRefreshFirst();
    void refreshHandlerReopensCache();
    void refreshRefusesPendingChanges();
    void refreshRereadsKeepingPosition();
};

void TestClientDataSet::openBindsPersistentFields()
{
    // Opening reads the provider once and emits one recordsReset; the cursor is on record 0 with
    // bof set, and the persistent fields show that record.
    FakePane pane(threeRows());
    QSignalSpy resets(pane.cache, &TClientDataSet::recordsReset);
    pane.cache->open();
    QCOMPARE(pane.cache->state(), dsBrowse);
    QCOMPARE(pane.rows(), original);
    QCOMPARE(pane.cache->fields().size(), 3);
    QCOMPARE(marks(*pane.cache), QStringLiteral("0B"));
    QCOMPARE(pane.id->value(), FieldValue(1));
    QCOMPARE(pane.nome->value(), FieldValue("uno"));
    QCOMPARE(pane.provider->gets, 1);
    QCOMPARE(resets.count(), 1);
}

void TestClientDataSet::openMakesDefaultFields()
{
    QObject owner;
    // No fields are bound to this cache, so open makes them from the provider's columns: type,
    // size and read-only come from there, and each name is the cache's name followed by the field
    // name. Close drops them, and the next open makes them again.
    FakeAppServer provider(&owner, QStringLiteral("DataSetProvider1"), threeRows());
    TClientDataSet cache(&owner);
    cache.setObjectName(QStringLiteral("ClientDataSet1"));
    cache.setProviderName(QStringLiteral("DataSetProvider1"));
    cache.open();

    QCOMPARE(cache.fields().size(), 3);
    TField* data = cache.fieldByName(QStringLiteral("data"));
    QVERIFY(qobject_cast<TDateTimeField*>(data));
    QCOMPARE(data->objectName(), QStringLiteral("ClientDataSet1data"));
    QVERIFY(cache.fieldByName(QStringLiteral("id"))->readOnly());
    QCOMPARE(cache.fieldByName(QStringLiteral("nome"))->size(), 50);
    QCOMPARE(cache.fieldByName(QStringLiteral("nome"))->value(), FieldValue("uno"));

    cache.close();
    QVERIFY(cache.fields().isEmpty());
    cache.open();
    QCOMPARE(cache.fields().size(), 3);
    QCOMPARE(cache.recordCount(), 3);
}

void TestClientDataSet::openFailureKeepsCacheClosed_data()
{
    // Each script breaks one link of the open. The message names the object that failed: the cache
    // for a missing provider or column, the provider's table for a failed read.
    QTest::addColumn<PaneScript>("breakIt");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown provider name")
        << PaneScript([](FakePane& p) { p.cache->setProviderName(QStringLiteral("DataSetProvider9")); })
        << "ClientDataSet1: Missing data provider or data packet";
    QTest::newRow("named object is no provider") << PaneScript([](FakePane& p) {
        auto* other = new QObject(&p.owner);
        other->setObjectName(QStringLiteral("DataSource1"));
        p.cache->setProviderName(QStringLiteral("DataSource1"));
    }) << "ClientDataSet1: Missing data provider or data packet";
    QTest::newRow("persistent field without column") << PaneScript([](FakePane& p) {
        auto* field = new TWideStringField(&p.owner, QStringLiteral("cognome"));
        field->setDataSet(p.cache);
    }) << "ClientDataSet1: Field 'cognome' not found";
    QTest::newRow("provider cannot read")
        << PaneScript([](FakePane& p) { p.provider->failGet = true; }) << "ADOTable1: Cannot open the table";
}

void TestClientDataSet::openFailureKeepsCacheClosed()
{
    QFETCH(PaneScript, breakIt);
    QFETCH(QString, message);
    FakePane pane(threeRows());
    breakIt(pane);
    // The spy is made after breakIt, so it counts only the open's signals: a failed open must not
    // pass through another state.
    QSignalSpy states(pane.cache, &TDataSet::stateChanged);
    QCOMPARE(errorOf([&] { pane.cache->open(); }), message);
    QVERIFY(!pane.cache->active());
    QCOMPARE(pane.cache->recordCount(), 0);
    QCOMPARE(pane.cache->recNo(), -1);
    QCOMPARE(states.count(), 0);
}

void TestClientDataSet::closeDropsEverythingAndResetsProvider()
{
    // Close throws away a posted change and an edit still open, without applying either; the
    // provider is reset once, and a field shows an empty value on the closed cache. Reopening
    // reads the original rows with an empty log.
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(2, "X");
    pane.cache->edit();
    pane.nome->setValue("Y");
    pane.cache->close();
    QCOMPARE(pane.cache->state(), dsInactive);
    QCOMPARE(pane.cache->recordCount(), 0);
    QCOMPARE(pane.cache->changeCount(), 0);
    QCOMPARE(pane.provider->resets, 1);
    QCOMPARE(pane.nome->value(), FieldValue());

    pane.cache->open();
    QCOMPARE(pane.rows(), original);
    QCOMPARE(pane.cache->changeCount(), 0);
}

void TestClientDataSet::navigationMarks_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("moves");
    // Worked case: with three records, next from 2 stays on 2 and sets E ("2E"), and so does every
    // next after it. With one record, next moves nowhere but turns B into E ("0E"). moveTo never
    // sets a mark: "move9" is clamped to 2 without E, and only the following next sets it. On an
    // empty cache every move gives "-1BE".
    QTest::addColumn<QString>("expected"); // marks after opening and after each move

    QTest::newRow("forwards to the end and past it") << 3 << "next next next next"
                                                     << "0B 1 2 2E 2E";
    QTest::newRow("backwards to the beginning and past it") << 3 << "last prior prior prior prior"
                                                            << "0B 2E 1 0 0B 0B";
    QTest::newRow("first and last set their marks") << 3 << "last first next last"
                                                    << "0B 2E 0B 1 2E";
    QTest::newRow("one record: failed moves swap the marks") << 1 << "next prior last first"
                                                             << "0B 0E 0B 0E 0B";
    QTest::newRow("empty: both marks always") << 0 << "next prior first last"
                                              << "-1BE -1BE -1BE -1BE -1BE";
    QTest::newRow("moveTo another record clears the marks") << 3 << "move2 move2 move0 first"
                                                            << "0B 2 2 0 0B";
    QTest::newRow("moveTo is clamped") << 3 << "move9 next"
                                       << "0B 2 2E";
}

void TestClientDataSet::navigationMarks()
{
    QFETCH(int, records);
    QFETCH(QString, moves);
    QFETCH(QString, expected);
    FakePane pane(rowsOf(records));
    pane.cache->open();
    QStringList seen{marks(*pane.cache)};
    // Any move that is not next, prior, first or last is "move<N>", and mid(4) reads N.
    for (const QString& move : moves.split(u' ')) {
        if (move == u"next")
            pane.cache->next();
        else if (move == u"prior")
            pane.cache->prior();
        else if (move == u"first")
            pane.cache->first();
        else if (move == u"last")
            pane.cache->last();
        else
            pane.cache->moveTo(move.mid(4).toInt());
        seen << marks(*pane.cache);
    }
    QCOMPARE(seen.join(u' '), expected);
}

void TestClientDataSet::moveFinishesEdit_data()
{
    // Each script leaves an edit or insert open; moving must finish it. A written edit or insert
    // is posted and counted; an untouched one is cancelled, and an untouched insert removes its
    // record. Insert on record 0 puts the new record first with a null id, as in "null,N,null".
    QTest::addColumn<PaneScript>("start");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("changes");
    QTest::newRow("written edit is posted") << PaneScript([](FakePane& p) {
        p.cache->edit();
        p.nome->setValue("X");
    }) << "1,X,d1;2,due,d2;3,tre,null" << 1;
    QTest::newRow("untouched edit is cancelled")
        << PaneScript([](FakePane& p) { p.cache->edit(); }) << original << 0;
    QTest::newRow("written insert is posted") << PaneScript([](FakePane& p) {
        p.cache->insert();
        p.nome->setValue("N");
    }) << "null,N,null;1,uno,d1;2,due,d2;3,tre,null"
                                              << 1;
    QTest::newRow("untouched insert disappears")
        << PaneScript([](FakePane& p) { p.cache->insert(); }) << original << 0;
}

void TestClientDataSet::moveFinishesEdit()
{
    QFETCH(PaneScript, start);
    QFETCH(QString, rows);
    QFETCH(int, changes);
    // Each move runs on a fresh pane through a member pointer, so next, last and first must all
    // finish the edit the same way.
    for (const auto& move : {&TClientDataSet::next, &TClientDataSet::last, &TClientDataSet::first}) {
        FakePane pane(threeRows());
        pane.cache->open();
        start(pane);
        (pane.cache->*move)();
        QCOMPARE(pane.cache->state(), dsBrowse);
        QCOMPARE(pane.rows(), rows);
        QCOMPARE(pane.cache->changeCount(), changes);
    }
}

void TestClientDataSet::changeLog_data()
{
    QTest::addColumn<PaneScript>("script");
    QTest::addColumn<QString>("delta");
    QTest::addColumn<QString>("rows");

    QTest::newRow("edit") << PaneScript([](FakePane& p) { p.editNome(2, "X"); }) << "M 2,due,d2 > -,X,-"
                          << "1,uno,d1;2,X,d2;3,tre,null";
    QTest::newRow("edit twice, two fields") << PaneScript([](FakePane& p) {
        p.editNome(2, "X");
        p.cache->edit();
        p.data->setValue(day(9));
        p.cache->post();
    }) << "M 2,due,d2 > -,X,d9"
                                            << "1,uno,d1;2,X,d9;3,tre,null";
    QTest::newRow("edit one field twice") << PaneScript([](FakePane& p) {
        p.editNome(2, "X");
        p.editNome(2, "Y");
    }) << "M 2,due,d2 > -,Y,-"
                                          << "1,uno,d1;2,Y,d2;3,tre,null";
    QTest::newRow("edit back to the old value stays a change") << PaneScript([](FakePane& p) {
        p.editNome(2, "X");
        p.editNome(2, "due");
    }) << "M 2,due,d2 > -,due,-" << original;
    QTest::newRow("writing the same value counts")
        << PaneScript([](FakePane& p) { p.editNome(2, "due"); }) << "M 2,due,d2 > -,due,-" << original;
    QTest::newRow("posting an edit without writes logs nothing") << PaneScript([](FakePane& p) {
        p.goTo(2);
        p.cache->edit();
        p.cache->post();
    }) << "" << original;
    QTest::newRow("emptying a field")
        << PaneScript([](FakePane& p) { p.editNome(1, FieldValue::null()); }) << "M 1,uno,d1 > -,null,-"
        << "1,null,d1;2,due,d2;3,tre,null";
    QTest::newRow("insert before the current record") << PaneScript([](FakePane& p) {
        p.goTo(2);
        p.cache->insert();
        p.nome->setValue("N");
        p.cache->post();
    }) << "I -,-,- > -,N,-"
                                                      << "1,uno,d1;null,N,null;2,due,d2;3,tre,null";
    QTest::newRow("insert then edit stays an insert") << PaneScript([](FakePane& p) {
        p.cache->insert();
        p.nome->setValue("N");
        p.cache->post();
        p.cache->edit();
        p.nome->setValue("M");
        p.data->setValue(day(7));
        p.cache->post();
    }) << "I -,-,- > -,M,d7"
                                                      << "null,M,d7;1,uno,d1;2,due,d2;3,tre,null";
    QTest::newRow("insert then delete leaves nothing") << PaneScript([](FakePane& p) {
        p.cache->insert();
        p.nome->setValue("N");
        p.cache->post();
        p.cache->deleteRecord();
    }) << "" << original;
    QTest::newRow("edit then delete deletes what was first read") << PaneScript([](FakePane& p) {
        p.editNome(2, "X");
        p.cache->deleteRecord();
    }) << "D 2,due,d2 > -,-,-"
                                                                  << "1,uno,d1;3,tre,null";
    QTest::newRow("delete during an edit") << PaneScript([](FakePane& p) {
        p.goTo(3);
        p.cache->edit();
        p.nome->setValue("X");
        p.cache->deleteRecord();
    }) << "D 3,tre,null > -,-,-"
                                           << "1,uno,d1;2,due,d2";
    QTest::newRow("cancelled edit") << PaneScript([](FakePane& p) {
        p.goTo(2);
        p.cache->edit();
        p.nome->setValue("X");
        p.cache->cancel();
    }) << "" << original;
    QTest::newRow("cancel keeps the change already posted") << PaneScript([](FakePane& p) {
        p.editNome(2, "X");
        p.cache->edit();
        p.nome->setValue("Y");
        p.cache->cancel();
    }) << "M 2,due,d2 > -,X,-"
                                                            << "1,uno,d1;2,X,d2;3,tre,null";
    QTest::newRow("cancelled insert") << PaneScript([](FakePane& p) {
        p.goTo(3);
        p.cache->insert();
        p.nome->setValue("N");
        p.cache->cancel();
    }) << "" << original;
    QTest::newRow("posting an untouched insert") << PaneScript([](FakePane& p) {
        p.cache->insert();
        p.cache->post();
    }) << "I -,-,- > -,-,-"
                                                 << "null,null,null;1,uno,d1;2,due,d2;3,tre,null";
}

void TestClientDataSet::changeLog()
{
    QFETCH(PaneScript, script);
    QFETCH(QString, delta);
    QFETCH(QString, rows);
    FakePane pane(threeRows());
    pane.cache->open();
    script(pane);
    // Every script must end in browse state, and changeCount must equal the number of delta
    // entries, so the two never disagree.
    QCOMPARE(pane.cache->state(), dsBrowse);
    QCOMPARE(describe(pane.cache->delta()), delta);
    QCOMPARE(pane.cache->changeCount(), int(pane.cache->delta().entries.size()));
    QCOMPARE(pane.rows(), rows);
}

void TestClientDataSet::deltaInOrderChangesWereFirstMade()
{
    // The log keeps the order in which each row was first changed: row 3, then row 1, then the
    // insert. Editing row 3 again updates its entry in place to "cc", and deleting row 1 turns its
    // M into D at the same position, giving "M 3 / D 1 / I".
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(3, "c");
    pane.editNome(1, "a");
    pane.goTo(2);
    pane.cache->insert();
    pane.nome->setValue("n");
    pane.cache->post();
    pane.editNome(3, "cc");
    pane.goTo(1);
    pane.cache->deleteRecord();
    const Delta delta = pane.cache->delta();
    QCOMPARE(describe(delta), QStringLiteral("M 3,tre,null > -,cc,- / D 1,uno,d1 > -,-,- / I -,-,- > -,n,-"));
    QCOMPARE(delta.fields.size(), 3);
    QCOMPARE(delta.fields[0].name, QStringLiteral("id"));
}

void TestClientDataSet::roleValuesOfPendingChange()
{
    // After a post, value is the current value, oldValue the value first read and newValue only
    // what was written, so data's newValue is empty; curValue is empty outside a reconcile.
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(2, "X");
    QCOMPARE(pane.nome->value(), FieldValue("X"));
    QCOMPARE(pane.nome->oldValue(), FieldValue("due"));
    QCOMPARE(pane.nome->newValue(), FieldValue("X"));
    QCOMPARE(pane.data->newValue(), FieldValue());
    QCOMPARE(pane.data->oldValue(), day(2));
    QCOMPARE(pane.nome->curValue(), FieldValue());

    // The edit buffer is seen before the post.
    pane.cache->edit();
    pane.data->setValue(day(5));
    QVERIFY(pane.cache->modified());
    QCOMPARE(pane.data->value(), day(5));
    // recordValue reads the edit buffer for the record being edited (index 1) and the stored
    // values for the others.
    QCOMPARE(pane.cache->recordValue(1, 2), day(5));
    QCOMPARE(pane.cache->recordValue(0, 2), day(1));

    // A new record has no old values.
    pane.cache->insert();
    QVERIFY(!pane.cache->modified());
    QCOMPARE(pane.nome->oldValue(), FieldValue());
    QVERIFY(pane.nome->isNull());
}

void TestClientDataSet::updateStatusFollowsLog()
{
    // goTo(1) makes index 0 current, so the insert goes to index 0 and reports Inserted even
    // before the post; row 3 is then at index 3 and reports Modified.
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(3, "X");
    pane.goTo(1);
    pane.cache->insert();
    QCOMPARE(pane.cache->updateStatus(0), TUpdateStatus::Inserted); // being inserted
    pane.nome->setValue("N");
    pane.cache->post();
    const QList<TUpdateStatus> expected{TUpdateStatus::Inserted, TUpdateStatus::Unmodified,
                                        TUpdateStatus::Unmodified, TUpdateStatus::Modified};
    for (int r = 0; r < expected.size(); ++r)
        QCOMPARE(pane.cache->updateStatus(r), expected[r]);
}

void TestClientDataSet::writeRules()
{
    // Field writes and post outside edit or insert raise. The read-only id refuses a write in both
    // edit and insert, and a refused write leaves modified false. On a closed cache, edit and
    // navigation both raise the closed-dataset error.
    FakePane pane(threeRows());
    pane.cache->open();
    QCOMPARE(errorOf([&] { pane.nome->setValue("X"); }),
             QStringLiteral("ClientDataSet1: Dataset not in edit or insert mode"));
    QCOMPARE(errorOf([&] { pane.cache->post(); }),
             QStringLiteral("ClientDataSet1: Dataset not in edit or insert mode"));
    pane.cache->edit();
    QCOMPARE(errorOf([&] { pane.id->setValue(7); }), QStringLiteral("Field 'id' cannot be modified"));
    pane.cache->insert();
    QCOMPARE(errorOf([&] { pane.id->setValue(7); }), QStringLiteral("Field 'id' cannot be modified"));
    QVERIFY(!pane.cache->modified());
    pane.cache->cancel();
    QCOMPARE(pane.rows(), original);

    pane.cache->close();
    QCOMPARE(errorOf([&] { pane.cache->edit(); }),
             QStringLiteral("ClientDataSet1: Cannot perform this operation on a closed dataset"));
    QCOMPARE(errorOf([&] { pane.cache->next(); }),
             QStringLiteral("ClientDataSet1: Cannot perform this operation on a closed dataset"));
}

void TestClientDataSet::structureSignals()
{
    // Signals carry the record index. The insert at index 1 already has recNo 1 when stateChanged
    // fires. Cancel removes that record again and the cursor stays at index 1, now row "due".
    // Deleting the last record (index 2) moves the cursor to the new last, index 1.
    FakePane pane(threeRows());
    pane.cache->open();
    pane.goTo(2);
    QSignalSpy aboutToInsert(pane.cache, &TClientDataSet::recordAboutToBeInserted);
    QSignalSpy inserted(pane.cache, &TClientDataSet::recordInserted);
    QSignalSpy aboutToRemove(pane.cache, &TClientDataSet::recordAboutToBeRemoved);
    QSignalSpy removed(pane.cache, &TClientDataSet::recordRemoved);
    QSignalSpy changed(pane.cache, &TClientDataSet::recordChanged);
    QSignalSpy current(pane.cache, &TClientDataSet::currentChanged);

    // The count a model reads between the two signals must already be the new one at the second.
    int countAtInserted = -1;
    connect(pane.cache, &TClientDataSet::recordInserted, this,
            [&](int) { countAtInserted = pane.cache->recordCount(); });
    int recNoAtStateChange = -1;
    connect(pane.cache, &TDataSet::stateChanged, this, [&] { recNoAtStateChange = pane.cache->recNo(); });
    pane.cache->insert();
    QCOMPARE(recNoAtStateChange, 1);
    QCOMPARE(current.count(), 1);
    QCOMPARE(aboutToInsert.count(), 1);
    QCOMPARE(aboutToInsert.at(0).at(0).toInt(), 1);
    QCOMPARE(inserted.at(0).at(0).toInt(), 1);
    QCOMPARE(countAtInserted, 4);
    QCOMPARE(pane.cache->recNo(), 1);
    QCOMPARE(pane.cache->state(), dsInsert);
    QCOMPARE(current.last().at(0).toInt(), 1);

    pane.nome->setValue("N");
    QCOMPARE(changed.last().at(0).toInt(), 1);

    pane.cache->cancel();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), 1);
    QCOMPARE(pane.cache->recNo(), 1);
    QCOMPARE(pane.nome->value(), FieldValue("due"));

    pane.cache->last();
    pane.cache->deleteRecord();
    QCOMPARE(aboutToRemove.last().at(0).toInt(), 2);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(pane.cache->recNo(), 1);
    QCOMPARE(current.last().at(0).toInt(), 1);
}

void TestClientDataSet::applyPostsRowBeingEdited()
{
    // Apply posts the open edit first and then sends it; afterwards the stored value is the new
    // base, so oldValue reads "X".
    FakePane pane(threeRows());
    pane.cache->open();
    pane.goTo(2);
    pane.cache->edit();
    pane.nome->setValue("X");
    QCOMPARE(pane.cache->applyUpdates(-1), 0);
    QCOMPARE(pane.cache->state(), dsBrowse);
    QCOMPARE(pane.cache->changeCount(), 0);
    QCOMPARE(pane.provider->table->describe(), QStringLiteral("1,uno,d1;2,X,d2;3,tre,null"));
    QCOMPARE(pane.nome->oldValue(), FieldValue("X"));
}

void TestClientDataSet::postAsksControlsForTheirText()
{
    // Before a post the cache emits updateRecordRequested so a bound control can write its pending
    // text; the handler setting accepted to false makes post throw EAbort.
    FakePane pane(threeRows());
    pane.cache->open();
    // A bound control whose editor still holds text writes it when asked; then it refuses.
    bool refuse = false;
    connect(pane.cache, &TClientDataSet::updateRecordRequested, this, [&](bool& accepted) {
        if (refuse)
            accepted = false;
        else
            pane.nome->setValue("typed");
    });
    pane.cache->edit();
    // The edit has no writes of its own, so only the handler's "typed", written when the post asks
    // for it, makes it a change to store.
    QCOMPARE(pane.cache->applyUpdates(-1), 0);
    QCOMPARE(pane.provider->table->describe(), QStringLiteral("1,typed,d1;2,due,d2;3,tre,null"));

    refuse = true;
    pane.cache->edit();
    pane.nome->setValue("kept");
    QVERIFY_THROWS_EXCEPTION(EAbort, pane.cache->post());
    // A refused post leaves the record in edit and logs nothing.
    QCOMPARE(pane.cache->state(), dsEdit);
    QCOMPARE(pane.cache->changeCount(), 0);
}

void TestClientDataSet::applyWithNothingToDo_data()
{
    // In each case the log ends empty: an untouched edit or insert is dropped, and an insert
    // deleted again cancels out.
    QTest::addColumn<PaneScript>("script");
    QTest::newRow("empty log") << PaneScript([](FakePane&) {});
    QTest::newRow("untouched edit") << PaneScript([](FakePane& p) { p.cache->edit(); });
    QTest::newRow("untouched insert") << PaneScript([](FakePane& p) { p.cache->insert(); });
    QTest::newRow("insert deleted again") << PaneScript([](FakePane& p) {
        p.cache->insert();
        p.nome->setValue("N");
        p.cache->post();
        p.cache->deleteRecord();
    });
}

void TestClientDataSet::applyWithNothingToDo()
{
    QFETCH(PaneScript, script);
    FakePane pane(threeRows());
    pane.cache->open();
    script(pane);
    QCOMPARE(pane.cache->applyUpdates(-1), 0);
    // With an empty log the provider is never called.
    QCOMPARE(pane.provider->table->applyCalls, 0);
    QCOMPARE(pane.cache->state(), dsBrowse);
    QCOMPARE(pane.rows(), original);
}

void TestClientDataSet::applyOnClosedCache()
{
    FakePane pane(threeRows());
    // A closed cache raises before reaching the provider.
    QCOMPARE(errorOf([&] { pane.cache->applyUpdates(-1); }),
             QStringLiteral("ClientDataSet1: Cannot perform this operation on a closed dataset"));
    QCOMPARE(pane.provider->table->applyCalls, 0);
}

void TestClientDataSet::applyFailureKeepsLog()
{
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(2, "X");
    pane.goTo(3);
    pane.cache->deleteRecord();
    const QString before = describe(pane.cache->delta());
    // The fake provider fails the whole apply; the log and the rows must stay as they were, so the
    // next apply can send both changes.
    pane.provider->failApply = true;
    QCOMPARE(errorOf([&] { pane.cache->applyUpdates(-1); }),
             QStringLiteral("ADOConnection1: database is locked"));
    QCOMPARE(describe(pane.cache->delta()), before);
    QCOMPARE(pane.rows(), QStringLiteral("1,uno,d1;2,X,d2"));

    pane.provider->failApply = false;
    QCOMPARE(pane.cache->applyUpdates(-1), 0);
    QCOMPARE(pane.provider->table->describe(), QStringLiteral("1,uno,d1;2,X,d2"));
}

void TestClientDataSet::applyAcceptsSuccessfulChanges()
{
    // Changes: edit row 2, delete row 3, insert "N" at index 0 (goTo(1) made it current).
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(2, "X");
    pane.goTo(3);
    pane.cache->deleteRecord();
    pane.goTo(1);
    pane.cache->insert();
    pane.nome->setValue("N");
    pane.cache->post();
    QSignalSpy changed(pane.cache, &TClientDataSet::recordChanged);

    QCOMPARE(pane.cache->applyUpdates(-1), 0);
    QCOMPARE(pane.cache->changeCount(), 0);
    // The inserted record shows the row as the database stored it, with the id it gave.
    QCOMPARE(pane.rows(), QStringLiteral("4,N,null;1,uno,d1;2,X,d2"));
    QCOMPARE(pane.provider->table->describe(), QStringLiteral("1,uno,d1;2,X,d2;4,N,null"));
    QCOMPARE(pane.cache->updateStatus(0), TUpdateStatus::Unmodified);
    QCOMPARE(pane.cache->updateStatus(2), TUpdateStatus::Unmodified);
    // Two recordChanged signals, one for each record that is still shown; the deleted record sends
    // none.
    QCOMPARE(changed.count(), 2); // the inserted and the modified record
    pane.goTo(2);
    QCOMPARE(pane.nome->oldValue(), FieldValue("X"));

    // Accepted values are the base of the next change.
    pane.editNome(2, "Y");
    // The accepted "X" is now the old value of row 2's next change.
    QCOMPARE(describe(pane.cache->delta()), QStringLiteral("M 2,X,d2 > -,Y,-"));
    QCOMPARE(pane.cache->applyUpdates(-1), 0);
    QCOMPARE(pane.provider->table->describe(), QStringLiteral("1,uno,d1;2,Y,d2;4,N,null"));
}

void TestClientDataSet::refreshRaisesBeforeRefreshFirst()
{
    // beforeRefresh runs before refresh posts or reads anything: it sees the open edit, and
    // throwing EAbort stops the refresh with the edit still open, one change logged and no second
    // read.
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(1, "A");
    pane.goTo(2);
    pane.cache->edit();
    pane.nome->setValue("B");
    TDataSetState seenState = dsInactive;
    TDataSet* seenDataSet = nullptr;
    pane.cache->beforeRefresh = [&](TDataSet* dataSet) {
        seenDataSet = dataSet;
        seenState = dataSet->state();
        throw EAbort();
    };
    QVERIFY_THROWS_EXCEPTION(EAbort, pane.cache->refresh());
    QCOMPARE(seenDataSet, pane.cache);
    QCOMPARE(seenState, dsEdit); // nothing posted before the event
    QCOMPARE(pane.cache->state(), dsEdit);
    QCOMPARE(pane.cache->changeCount(), 1);
    QCOMPARE(pane.provider->gets, 1);
}

void TestClientDataSet::refreshHandlerReopensCache()
{
    // A handler that closes and reopens the cache throws away the pending change and reads the
    // table again; after its EAbort the reopened cache keeps the new rows, with the cursor on the
    // first record.
    FakePane pane(threeRows());
    pane.cache->open();
    pane.editNome(1, "A");
    pane.provider->table->set(2, FakeTable::Nome, FieldValue("altro"));
    pane.cache->beforeRefresh = [&](TDataSet*) {
        pane.cache->close();
        pane.cache->open();
        throw EAbort();
    };
    QVERIFY_THROWS_EXCEPTION(EAbort, pane.cache->refresh());
    QCOMPARE(pane.cache->changeCount(), 0);
    QCOMPARE(pane.rows(), QStringLiteral("1,uno,d1;2,altro,d2;3,tre,null"));
    QCOMPARE(marks(*pane.cache), QStringLiteral("0B"));
}

void TestClientDataSet::refreshRefusesPendingChanges()
{
    FakePane pane(threeRows());
    pane.cache->open();
    pane.goTo(2);
    pane.cache->edit();
    pane.nome->setValue("B");
    // Refresh first posts the open edit and then refuses because the log is not empty; the
    // provider is not read again.
    QCOMPARE(errorOf([&] { pane.cache->refresh(); }),
             QStringLiteral("ClientDataSet1: Must apply updates before refreshing data"));
    QCOMPARE(pane.cache->state(), dsBrowse); // the edit was posted first
    QCOMPARE(pane.cache->changeCount(), 1);
    QCOMPARE(pane.provider->gets, 1);
}

void TestClientDataSet::refreshRereadsKeepingPosition()
{
    FakePane pane(threeRows());
    pane.cache->open();
    // Refresh reads the table again, emits one recordsReset and keeps the cursor on index 2.
    pane.provider->table->set(2, FakeTable::Nome, FieldValue("altro"));
    pane.goTo(3);
    QSignalSpy resets(pane.cache, &TClientDataSet::recordsReset);
    pane.cache->refresh();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(pane.rows(), QStringLiteral("1,uno,d1;2,altro,d2;3,tre,null"));
    QCOMPARE(pane.cache->recNo(), 2);
}

QTEST_GUILESS_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
