/*
 * Runs two users against one temporary database, each through its own connection, table, provider
 * and client cache, wired the way Workspace builds them. A user edits in its cache and
 * applyUpdates sends the change log through its provider. A change that meets a row the other user
 * already changed reaches onReconcileError, and the action the handler sets decides what the cache
 * shows and what the next apply sends. Workspace::rows and stored print the cache and the table in
 * the same "id,nome,data" text, so a test compares both against one expected string. Each test
 * builds its own database and workspaces, so nothing carries over between tests.
 */
#include "adoconnection.h"
#include "adotable.h"
#include "clientdataset.h"
#include "datasetprovider.h"
#include "fakeappserver.h"
#include "tempdatabase.h"

#include <QTest>

// QTest::addColumn<TReconcileAction> and QFETCH can store the enum in test data only once it is a
// declared metatype.
Q_DECLARE_METATYPE(TReconcileAction)

namespace {

// One user's chain from the database file to the client cache, as a workspace builds it.
struct Workspace
{
    // Builds the chain in order: connection, table on it, provider on the table, cache naming the
    // provider. The provider's object name is set before the cache copies it into setProviderName.
    // The persistent fields are bound before cache->open in the order id, nome, data, which are
    // the column indexes 0, 1 and 2 that goTo and rows read. Every object name ends in n, so user
    // 2's cache is "ClientDataSet2", the text insertsOfBothUsersAreStored stores.
    Workspace(int n, const QString& connectionString)
    {
        const QString num = QString::number(n);
        connection = new TADOConnection(&owner);
        connection->setObjectName(QStringLiteral("ADOConnection") + num);
        connection->setConnectionString(connectionString);
        connection->setLoginPrompt(false);
        connection->open();
        table = new TADOTable(&owner);
        table->setObjectName(QStringLiteral("ADOTable") + num);
        table->setConnection(connection);
        table->setTableName(QStringLiteral("nomi"));
        table->setCursorType(ctStatic);
        table->open();
        provider = new TDataSetProvider(&owner);
        provider->setObjectName(QStringLiteral("DataSetProvider") + num);
        provider->setDataSet(table);
        cache = new TClientDataSet(&owner);
        cache->setObjectName(QStringLiteral("ClientDataSet") + num);
        cache->setProviderName(provider->objectName());
        id = new TAutoIncField(&owner, QStringLiteral("id"));
        // The database gives the id, so the cache must not write it; a new record shows a null id
        // until reload.
        id->setReadOnly(true);
        nome = new TWideStringField(&owner, QStringLiteral("nome"), 50);
        data = new TDateTimeField(&owner, QStringLiteral("data"));
        for (TField* f : {id, nome, data}) {
            f->setObjectName(cache->objectName() + f->fieldName());
            f->setDataSet(cache);
        }
        cache->open();
    }

    // What the refresh handler does: a fresh snapshot, then the cache again.
    void reload()
    {
        // The table is reopened before the cache, so the cache's open reads the new snapshot and
        // not the table's old one.
        table->close();
        table->open();
        cache->close();
        cache->open();
    }
    void goTo(qint64 rowId)
    {
        // Searches by the id in column 0, not by position: after another record is inserted or
        // deleted, the same id can sit at another index.
        for (int r = 0; r < cache->recordCount(); ++r) {
            if (cache->recordValue(r, 0) == FieldValue(rowId))
                return cache->moveTo(r);
        }
        // QFAIL only returns from goTo; the test is marked failed, but the caller goes on with the
        // cursor where it was.
        QFAIL("no such record");
    }
    void write(qint64 rowId, TField* field, const FieldValue& value)
    {
        // One call is one complete edit and post, so each write adds to the change log before the
        // next starts.
        goTo(rowId);
        cache->edit();
        field->setValue(value);
        cache->post();
    }
    QString rows() const
    {
        // Formats each record with show and joins with ';', for example
        // "1,uno,d1;2,due,d2;3,tre,null".
        QStringList texts;
        for (int r = 0; r < cache->recordCount(); ++r)
            texts << show(QList<FieldValue>{cache->recordValue(r, 0), cache->recordValue(r, 1),
                                            cache->recordValue(r, 2)});
        return texts.join(u';');
    }

    QObject owner;
    TADOConnection* connection;
    TADOTable* table;
    TDataSetProvider* provider;
    TClientDataSet* cache;
    TField* id;
    TField* nome;
    TField* data;
};

QList<SampleRow> threeSampleRows()
{
    // Ids are left empty so the database numbers the rows 1, 2 and 3; the third row's date is null
    // and prints as "null".
    return {{{}, FieldValue("uno"), day(1)},
            {{}, FieldValue("due"), day(2)},
            {{}, FieldValue("tre"), FieldValue::null()}};
}

QString stored(TempDatabase& db)
{
    // Prints the table's rows in the same text as Workspace::rows, so one expected string can
    // check both.
    const RecordSet rows = db.rows();
    QStringList texts;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QList<FieldValue> values = rows.row(r);
        // Stored date-times come back as text; read them as the cache would.
        if (values[2].holds<QString>())
            values[2] = FieldValue(*DateTime::fromIsoText(values[2].get<QString>()));
        texts << show(values);
    }
    return texts.join(u';');
}

} // namespace

class TestCacheOnSqlite : public QObject
{
    Q_OBJECT

private slots:
    void conflictingEditsReconcile_data();
    void conflictingEditsReconcile();
    void editOfRowDeletedByOtherUser();
    void onlyTheFailedChangeIsReconciled();
    void insertsOfBothUsersAreStored();
};

// User 1 first stores nome "Uno dei due" on row 2; user 2, still holding "due,d2", changes data to
// d9 and conflicts. Merge keeps d9 over user 1's nome, and the next apply stores both. Refresh
// takes the stored row and drops d9. Cancel returns to what user 2 read, leaving nothing to send,
// so the table keeps user 1's row. Skip keeps the change pending on its old base, so the next
// apply conflicts again (1 error) and the table does not change.
void TestCacheOnSqlite::conflictingEditsReconcile_data()
{
    QTest::addColumn<TReconcileAction>("action");
    QTest::addColumn<QString>("rowsAfter");   // user 2's cache after the pass
    QTest::addColumn<int>("nextErrors");      // of user 2's next apply
    QTest::addColumn<QString>("storedAfter"); // the table after that apply

    QTest::newRow("merge") << TReconcileAction::Merge << "1,uno,d1;2,Uno dei due,d9;3,tre,null" << 0
                           << "1,uno,d1;2,Uno dei due,d9;3,tre,null";
    QTest::newRow("refresh") << TReconcileAction::Refresh << "1,uno,d1;2,Uno dei due,d2;3,tre,null" << 0
                             << "1,uno,d1;2,Uno dei due,d2;3,tre,null";
    QTest::newRow("cancel") << TReconcileAction::Cancel << "1,uno,d1;2,due,d2;3,tre,null" << 0
                            << "1,uno,d1;2,Uno dei due,d2;3,tre,null";
    QTest::newRow("skip") << TReconcileAction::Skip << "1,uno,d1;2,due,d9;3,tre,null" << 1
                          << "1,uno,d1;2,Uno dei due,d2;3,tre,null";
}

void TestCacheOnSqlite::conflictingEditsReconcile()
{
    QFETCH(TReconcileAction, action);
    QFETCH(QString, rowsAfter);
    QFETCH(int, nextErrors);
    QFETCH(QString, storedAfter);

    TempDatabase db(threeSampleRows());
    Workspace user1(1, TempDatabase::connectionString1());
    Workspace user2(2, TempDatabase::connectionString2());
    user1.write(2, user1.nome, FieldValue("Uno dei due"));
    QCOMPARE(user1.cache->applyUpdates(-1), 0);

    user2.write(2, user2.data, day(9));
    QStringList seen;
    user2.cache->onReconcileError = [&](TDataSet* view, EReconcileError& error, TUpdateKind kind,
                                        TReconcileAction& a) {
        QCOMPARE(kind, TUpdateKind::Modified);
        QCOMPARE(error.message(), QStringLiteral("Record not found or changed by another user"));
        // Each call adds the view's three current values, so seen holds more than three only from
        // the second call on.
        for (const TField* f : view->fields())
            seen << show(f->curValue());
        // A second conflict, possible only in the Skip row's next apply, is answered with Skip, so
        // it stays unresolved and is counted instead of repeating the row's action.
        a = seen.size() > 3 ? TReconcileAction::Skip : action;
    };
    QCOMPARE(user2.cache->applyUpdates(-1), 1);
    // Only nome, which user 1 changed, reports its current value.
    QCOMPARE(seen.mid(0, 3), (QStringList{"-", "Uno dei due", "-"}));
    QCOMPARE(user2.rows(), rowsAfter);

    QCOMPARE(user2.cache->applyUpdates(-1), nextErrors);
    QCOMPARE(stored(db), storedAfter);
}

// User 1's delete is stored first, so user 2's edit of row 2 finds no row: the view's current
// values are all null, and Refresh drops the record from the cache and its change from the log.
void TestCacheOnSqlite::editOfRowDeletedByOtherUser()
{
    TempDatabase db(threeSampleRows());
    Workspace user1(1, TempDatabase::connectionString1());
    Workspace user2(2, TempDatabase::connectionString2());
    user1.goTo(2);
    user1.cache->deleteRecord();
    QCOMPARE(user1.cache->applyUpdates(-1), 0);

    user2.write(2, user2.nome, FieldValue("mio"));
    QString current;
    user2.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        QList<FieldValue> values;
        for (const TField* f : view->fields())
            values << f->curValue();
        current = show(values);
        a = TReconcileAction::Refresh;
    };
    QCOMPARE(user2.cache->applyUpdates(-1), 1);
    QCOMPARE(current, QStringLiteral("null,null,null"));
    QCOMPARE(user2.rows(), QStringLiteral("1,uno,d1;3,tre,null"));
    QCOMPARE(user2.cache->changeCount(), 0);
}

// Only row 2 was changed by user 1, so of user 2's three edits only that one conflicts; rows 1 and
// 3 are stored in the same apply, and the skipped change is the one left in the log.
void TestCacheOnSqlite::onlyTheFailedChangeIsReconciled()
{
    TempDatabase db(threeSampleRows());
    Workspace user1(1, TempDatabase::connectionString1());
    Workspace user2(2, TempDatabase::connectionString2());
    user1.write(2, user1.data, day(8));
    QCOMPARE(user1.cache->applyUpdates(-1), 0);

    user2.write(1, user2.nome, FieldValue("a"));
    user2.write(2, user2.nome, FieldValue("b"));
    user2.write(3, user2.nome, FieldValue("c"));
    QList<FieldValue> failedIds;
    user2.cache->onReconcileError = [&](TDataSet* view, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        // The old id tells which row failed, since the new values of the failed change say nothing
        // about the row.
        failedIds << view->fields()[0]->oldValue();
        a = TReconcileAction::Skip;
    };
    QCOMPARE(user2.cache->applyUpdates(-1), 1);
    QCOMPARE(failedIds, QList<FieldValue>{FieldValue(2)});
    QCOMPARE(stored(db), QStringLiteral("1,a,d1;2,due,d8;3,c,null"));
    QCOMPARE(user2.cache->changeCount(), 1);
}

void TestCacheOnSqlite::insertsOfBothUsersAreStored()
{
    TempDatabase db(threeSampleRows());
    Workspace user1(1, TempDatabase::connectionString1());
    Workspace user2(2, TempDatabase::connectionString2());
    // Insert puts the new record before the current one, so after last() on three records it sits
    // at index 2, the index checked below; each user's apply is separate, and the database numbers
    // the rows 4 and 5 in that order.
    for (Workspace* user : {&user1, &user2}) {
        user->cache->last();
        user->cache->insert();
        user->nome->setValue(user->cache->objectName());
        user->cache->post();
        QCOMPARE(user->cache->applyUpdates(-1), 0);
        // The new record shows no id until the cache reads the table again.
        QCOMPARE(user->cache->recordValue(2, 0), FieldValue::null());
    }
    QCOMPARE(stored(db),
             QStringLiteral("1,uno,d1;2,due,d2;3,tre,null;4,ClientDataSet1,null;5,ClientDataSet2,null"));
    // Only user 1 reloads; its cache then also shows user 2's row 5, which it never wrote.
    user1.reload();
    QCOMPARE(user1.rows(),
             QStringLiteral("1,uno,d1;2,due,d2;3,tre,null;4,ClientDataSet1,null;5,ClientDataSet2,null"));
}

QTEST_GUILESS_MAIN(TestCacheOnSqlite)
#include "tst_cacheonsqlite.moc"
