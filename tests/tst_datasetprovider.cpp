/*
 * Tests TDataSetProvider end to end, running each case on both SQLite and PostgreSQL through the
 * global data rows that TestDatabase::addEngines adds. `init` skips a case when its engine is
 * unavailable. Chain wires a connection, a table and a provider for one workspace and records
 * every statement the connection runs. It then takes the packet that stands for what that user
 * read. Tests build DeltaEntry lists from that packet and send them through AS_ApplyUpdates. They
 * then check the ApplyResult, the exact statement log, and the rows that TestDatabase reads back.
 * UpdateSqlBuilder's statement text is also checked on its own, without a database.
 */
#include "datasetprovider.h"
#include "exceptions.h"
#include "providercases.h"
#include "sqliteshell.h"
#include "testdatabase.h"

#include <QTest>

#include <sqlite3.h>

// Registers TUpdateKind with the meta-type system so it can serve as a QTest data column in
// moreThanOneRecord_data.
Q_DECLARE_METATYPE(TUpdateKind)

namespace {

using Values = QList<FieldValue>;

// The time parts default to zero, so at(2025, 6, 7) gives 2025-06-07 00:00:00.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A default FieldValue marks a field as unassigned. In new values, statementText shows such a
// field is left out of SET and INSERT. In an error's currentValues, an unassigned field means
// there is nothing to report for it.
const FieldValue unassigned;
// SQL NULL, which differs from unassigned. As a new value it is written as a parameter; as an old
// value statementText shows it becomes "IS NULL".
const FieldValue null = FieldValue::null();

// The engine of the running case (every case runs on SQLite and on PostgreSQL).
TestDatabase::Engine engine()
{
    return TestDatabase::runningEngine();
}

// One workspace's chain from the database to the provider, named as workspace `n` names it.
struct Chain
{
    // Declared before the three pointers so that it exists when their initializers pass &owner as
    // the parent. Qt then deletes the connection, the table, the provider and the fields along
    // with the Chain.
    QObject owner;
    TADOConnection* connection = new TADOConnection(&owner);
    TADOTable* table = new TADOTable(&owner);
    TDataSetProvider* provider = new TDataSetProvider(&owner);
    // Cleared by apply(), so after an apply it holds only that apply's statements.
    QStringList statements; // every statement the connection ran, with its parameters

    explicit Chain(TestDatabase& db, int n = 1, const QString& tableName = "nomi",
                   bool persistentFields = true)
    {
        // The workspace number n goes into every object name, so error messages read, for example,
        // "ADOConnection1: ..." or "ADOTable1: ...".
        connection->setObjectName(QStringLiteral("ADOConnection%1").arg(n));
        connection->setConnectionString(db.connectionString(n));
        connection->setLoginPrompt(false);
        connection->setMode(cmShareDenyNone);
        // Each parameter is rendered as NULL, as ISO text for a DateTime, as x'hex' for bytes, or
        // as its text otherwise. The parameters are joined with " | " inside brackets after the
        // SQL, for example "DELETE FROM nomi WHERE id=? AND nome=? AND data IS NULL [7 | Chiara
        // Ricci]".
        connection->setStatementObserver([this](const QString& sql, const Values& params) {
            QStringList texts;
            for (const FieldValue& p : params)
                texts.append(p.isNull()            ? QStringLiteral("NULL")
                             : p.holds<DateTime>() ? p.get<DateTime>().toIsoText()
                             : p.holds<QByteArray>()
                                 ? QStringLiteral("x'%1'").arg(p.get<QByteArray>().toHex())
                                 : p.toText());
            statements.append(params.isEmpty() ? sql : sql + " [" + texts.join(" | ") + "]");
        });
        table->setObjectName(QStringLiteral("ADOTable%1").arg(n));
        table->setConnection(connection);
        table->setTableName(tableName);
        table->setCursorType(ctStatic);
        // When this flag is true, Chain declares id (read-only auto-increment), nome (width 50)
        // and data, named after the table, such as "ADOTable1nome". The gemelli, sigle and tipi
        // cases pass false and declare no fields here.
        if (persistentFields) {
            auto id = new TAutoIncField(&owner, "id");
            id->setReadOnly(true);
            auto nome = new TWideStringField(&owner, "nome", 50);
            auto data = new TDateTimeField(&owner, "data");
            for (TField* field : QList<TField*>{id, nome, data}) {
                field->setObjectName(table->objectName() + field->fieldName());
                field->setDataSet(table);
            }
        }
        provider->setObjectName(QStringLiteral("DataSetProvider%1").arg(n));
        provider->setDataSet(table);
        provider->setUpdateMode(upWhereAll);
        provider->setConstraints(true);
        provider->setResolveToDataSet(false);
        // The connection opens first, then the table, and only then is the packet taken, so it
        // reflects the table as it stood at construction.
        connection->open();
        table->open();
        packet = provider->AS_GetRecords();
    }

    // The rows as this user read them. row(), modified() and deleted() take old values from here,
    // so any later write to the database makes those old values stale, which is how conflicts are
    // produced.
    DataPacket packet;

    // The row of the packet with this id (the values this user read).
    Values row(qint64 id) const
    {
        for (int r = 0; r < packet.rows.rowCount(); ++r) {
            if (packet.rows.value(r, 0) == FieldValue(id))
                return packet.rows.row(r);
        }
        return {};
    }
    // The old values are the row as read; newValues holds one entry per field, with unassigned for
    // fields left alone.
    DeltaEntry modified(qint64 id, const Values& newValues) const
    {
        return DeltaEntry{TUpdateKind::Modified, row(id), newValues};
    }
    DeltaEntry deleted(qint64 id) const { return DeltaEntry{TUpdateKind::Deleted, row(id), {}}; }
    // An insert has no old values; it is static because it needs nothing from the packet.
    static DeltaEntry inserted(const Values& newValues)
    {
        return DeltaEntry{TUpdateKind::Inserted, {}, newValues};
    }

    // maxErrors is passed through unchanged. The rows show that -1 lets every change be tried and
    // commits, while 0 makes the first failure roll the apply back.
    ApplyResult apply(const QList<DeltaEntry>& entries, int maxErrors = -1)
    {
        statements.clear();
        return provider->AS_ApplyUpdates(Delta{packet.fields, entries}, maxErrors);
    }
};

// The real provider of workspace 1 over a database holding the rows of the provider cases.
class RealProvider : public ProviderUnderTest
{
public:
    // The database refuses the nome "vietato", which gives the shared cases a way to trigger a
    // database error.
    RealProvider() { db.refuseName("vietato"); }
    DataPacket records() override { return chain.packet; }
    // Plays the other user by writing straight through db, not through the chain. A negative
    // column deletes the row; any other column updates the field with that index in the packet.
    void write(const OtherWrite& write) override
    {
        if (write.column < 0)
            db.exec("DELETE FROM nomi WHERE id=?", {FieldValue(write.id)});
        else
            db.exec(
                QStringLiteral("UPDATE nomi SET %1=? WHERE id=?").arg(chain.packet.fields[write.column].name),
                {write.value, FieldValue(write.id)});
    }
    // Forwards the delta without clearing the statement log, unlike Chain::apply.
    ApplyResult apply(const Delta& delta, int maxErrors) override
    {
        return chain.provider->AS_ApplyUpdates(delta, maxErrors);
    }
    // Renders every stored row with show() and joins them with ';', so a shared case can compare
    // the whole table as one string.
    QString table() override
    {
        QStringList rows;
        for (const Values& row : db.rows())
            rows << show(row);
        return rows.join(u';');
    }

private:
    // Declared before `chain` so the database and its three rows exist before Chain's constructor
    // opens the table and reads it. The ids are left unassigned so the database assigns them, and
    // the third row has a null date.
    TestDatabase db{
        TestDatabase::runningEngine(),
        {{{}, FieldValue("uno"), day(1)}, {{}, FieldValue("due"), day(2)}, {{}, FieldValue("tre"), null}}};
    Chain chain{db};
};

// Matches the fields Chain declares: id is read-only, and nome has size 50. Builder tests use it
// with no database at all.
QList<FieldDef> nomiFields()
{
    return {{"id", ftAutoInc, 0, true}, {"nome", ftWideString, 50, false}, {"data", ftDateTime, 0, false}};
}

} // namespace

class TestDataSetProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void packetSharesTheSnapshot();
    void packetOfClosedTable();
    void statementText_data();
    void statementText();
    void reReadText_data();
    void reReadText();
    void applySendsOneStatementPerChange();
    void emptyDeltaTouchesNothing();
    void sharedCases_data() { providercases::addCases(); }
    void sharedCases();
    void conflicts_data();
    void conflicts();
    void secondOfThreeFails();
    void databaseErrorIsTheChangesError();
    void moreThanOneRecord_data();
    void moreThanOneRecord();
    void keyMatchingSeveralRows();
    void triggerFailingItsStatement();
    void errorLimitRollsBack();
    void runningTransactionIsLeftOpen();
    void textIsStoredLiterally_data();
    void textIsStoredLiterally();
    void valuesOfEveryTypeFindTheirRow();
    void textWithNul();
    void foreignDateTimesMatchThemselves_data();
    void foreignDateTimesMatchThemselves();
    void preciseDateTimesMatchThemselves_data();
    void preciseDateTimesMatchThemselves();
    void lockedDatabaseFailsAsAWhole_data();
    void lockedDatabaseFailsAsAWhole();
};

void TestDataSetProvider::initTestCase_data()
{
    // Adds one global data row per engine, so every test function runs once for each engine.
    TestDatabase::addEngines();
}

void TestDataSetProvider::init()
{
    if (const QString reason = TestDatabase::unavailableReason(engine()); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

// The fixture's table holds 12 rows. Row index r has id r+1, so the null nome at index 5 is id 6
// and the null data at index 6 is id 7.
void TestDataSetProvider::packetSharesTheSnapshot()
{
    TestDatabase db(engine());
    Chain chain(db);
    const DataPacket& packet = chain.packet;
    QCOMPARE(packet.fields.size(), 3);
    QCOMPARE(packet.fields[0].name, "id");
    QCOMPARE(packet.fields[0].dataType, ftAutoInc);
    QVERIFY(packet.fields[0].readOnly);
    QCOMPARE(packet.fields[1].dataType, ftWideString);
    QCOMPARE(packet.fields[1].size, 50);
    QVERIFY(!packet.fields[1].readOnly);
    QCOMPARE(packet.fields[2].dataType, ftDateTime);
    QCOMPARE(packet.rows.rowCount(), 12);
    QVERIFY(packet.rows.value(5, 1).isNull()); // the null nome
    QVERIFY(packet.rows.value(6, 2).isNull()); // the null data
    QVERIFY(packet.rows.value(11, 1) == FieldValue(u"Niccolò Conti"_qs));
    // The very same values, not a copy of them.
    QCOMPARE(&packet.rows.value(0, 0), &chain.table->rows().value(0, 0));

    // The table stands on its first row afterwards, and again after a reset.
    chain.table->next();
    chain.table->next();
    // AS_GetRecords moves the table back to its first row after it was moved on by two rows, and
    // the next lines show that reset() does the same.
    chain.provider->AS_GetRecords();
    QCOMPARE(chain.table->recNo(), 0);
    chain.table->next();
    chain.provider->reset();
    QCOMPARE(chain.table->recNo(), 0);
}

void TestDataSetProvider::packetOfClosedTable()
{
    TestDatabase db(engine());
    Chain chain(db);
    chain.table->close();
    try {
        // On a closed table the provider throws, and the message carries the table's object name
        // set by Chain.
        chain.provider->AS_GetRecords();
        QFAIL("no error");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.message(), "ADOTable1: Cannot perform this operation on a closed dataset");
    }
    chain.provider->reset(); // nothing to put back: no error
}

void TestDataSetProvider::statementText_data()
{
    // Each row gives an entry, an update mode, and the exact SQL and parameter list expected from
    // the builder.
    QTest::addColumn<DeltaEntry>("entry");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Values>("params");

    const FieldValue when(at(2024, 1, 2, 3, 4, 5));
    const FieldValue later(at(2025, 6, 7));
    const Values old{FieldValue(7), FieldValue("Anna"), when};

    // In upWhereAll, SET lists only the assigned fields, and WHERE compares every old value. The
    // parameters are the SET values first, then the WHERE values in field order.
    QTest::newRow("change one field")
        << DeltaEntry{TUpdateKind::Modified, old, {unassigned, FieldValue("Bea"), unassigned}}
        << int(upWhereAll) << "UPDATE nomi SET nome=? WHERE id=? AND nome=? AND data=?"
        << Values{FieldValue("Bea"), FieldValue(7), FieldValue("Anna"), when};
    // The null old data becomes "data IS NULL" with no parameter, so there are four parameters,
    // not five.
    QTest::newRow("change both, null old data")
        << DeltaEntry{TUpdateKind::Modified,
                      {FieldValue(7), FieldValue("Anna"), null},
                      {unassigned, FieldValue("Bea"), later}}
        << int(upWhereAll) << "UPDATE nomi SET nome=?, data=? WHERE id=? AND nome=? AND data IS NULL"
        << Values{FieldValue("Bea"), later, FieldValue(7), FieldValue("Anna")};
    // A null new value is assigned, so it is written as a NULL parameter. A null old value would
    // instead become IS NULL.
    QTest::newRow("set to null") << DeltaEntry{TUpdateKind::Modified, old, {unassigned, unassigned, null}}
                                 << int(upWhereAll)
                                 << "UPDATE nomi SET data=? WHERE id=? AND nome=? AND data=?"
                                 << Values{null, FieldValue(7), FieldValue("Anna"), when};
    // id is read-only, so its new value 99 is dropped from SET and only nome is written.
    QTest::newRow("id is never written")
        << DeltaEntry{TUpdateKind::Modified, old, {FieldValue(99), FieldValue("Bea"), unassigned}}
        << int(upWhereAll) << "UPDATE nomi SET nome=? WHERE id=? AND nome=? AND data=?"
        << Values{FieldValue("Bea"), FieldValue(7), FieldValue("Anna"), when};
    // The only assigned field is read-only, so the builder returns empty SQL and no parameters.
    QTest::newRow("nothing written") << DeltaEntry{TUpdateKind::Modified,
                                                   old,
                                                   {FieldValue(99), unassigned, unassigned}}
                                     << int(upWhereAll) << "" << Values{};
    // The INSERT lists only the assigned fields, and RETURNING brings back every field, including
    // the id the database generates.
    QTest::newRow("insert") << DeltaEntry{TUpdateKind::Inserted, {}, {unassigned, FieldValue("Bea"), later}}
                            << int(upWhereAll)
                            << "INSERT INTO nomi (nome, data) VALUES (?, ?) RETURNING id, nome, data"
                            << Values{FieldValue("Bea"), later};
    QTest::newRow("insert one field")
        << DeltaEntry{TUpdateKind::Inserted, {}, {FieldValue(5), unassigned, later}} << int(upWhereAll)
        << "INSERT INTO nomi (data) VALUES (?) RETURNING id, nome, data" << Values{later};
    // With nothing assigned, the builder falls back to DEFAULT VALUES.
    QTest::newRow("insert of nothing")
        << DeltaEntry{TUpdateKind::Inserted, {}, {unassigned, unassigned, unassigned}} << int(upWhereAll)
        << "INSERT INTO nomi DEFAULT VALUES RETURNING id, nome, data" << Values{};
    QTest::newRow("delete") << DeltaEntry{TUpdateKind::Deleted, old, {}} << int(upWhereAll)
                            << "DELETE FROM nomi WHERE id=? AND nome=? AND data=?" << old;
    // Each null old value becomes IS NULL, so only the id remains as a parameter.
    QTest::newRow("delete with nulls")
        << DeltaEntry{TUpdateKind::Deleted, {FieldValue(7), null, null}, {}} << int(upWhereAll)
        << "DELETE FROM nomi WHERE id=? AND nome IS NULL AND data IS NULL" << Values{FieldValue(7)};
    // In upWhereKeyOnly, WHERE compares only the key field "id".
    QTest::newRow("key only") << DeltaEntry{TUpdateKind::Modified,
                                            old,
                                            {unassigned, FieldValue("Bea"), unassigned}}
                              << int(upWhereKeyOnly) << "UPDATE nomi SET nome=? WHERE id=?"
                              << Values{FieldValue("Bea"), FieldValue(7)};
    // In upWhereChanged, WHERE holds the key plus the old value of each field being written, here
    // data = `when`.
    QTest::newRow("changed only") << DeltaEntry{TUpdateKind::Modified, old, {unassigned, unassigned, later}}
                                  << int(upWhereChanged) << "UPDATE nomi SET data=? WHERE id=? AND data=?"
                                  << Values{later, FieldValue(7), when};
}

void TestDataSetProvider::statementText()
{
    // The builder runs no statement, so running it once is enough; the PostgreSQL pass is skipped.
    if (engine() != TestDatabase::SQLite)
        QSKIP("needs no database: runs once");
    QFETCH(DeltaEntry, entry);
    QFETCH(int, mode);
    QFETCH(QString, sql);
    QFETCH(Values, params);
    // The arguments are the table, its field definitions, the key field names, and the update
    // mode.
    const UpdateSqlBuilder builder("nomi", nomiFields(), {"id"}, TUpdateMode(mode));
    const SqlCommand command = builder.statementFor(entry);
    QCOMPARE(command.sql, sql);
    QVERIFY(command.params == params);
}

void TestDataSetProvider::reReadText_data()
{
    QTest::addColumn<QList<FieldDef>>("fields");
    QTest::addColumn<QStringList>("key");
    QTest::addColumn<DeltaEntry>("entry");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Values>("params");

    const Values old{FieldValue(7), FieldValue("Anna"), null};
    // The re-read selects every field and filters on the key's old values only.
    QTest::newRow("by id") << nomiFields() << QStringList{"id"} << DeltaEntry{TUpdateKind::Modified, old, {}}
                           << "SELECT id, nome, data FROM nomi WHERE id=?" << Values{FieldValue(7)};
    // With a composite key, a null key value becomes IS NULL and takes no parameter.
    QTest::newRow("composite key with a null")
        << nomiFields() << QStringList{"nome", "data"} << DeltaEntry{TUpdateKind::Deleted, old, {}}
        << "SELECT id, nome, data FROM nomi WHERE nome=? AND data IS NULL" << Values{FieldValue("Anna")};
    // Without a key the builder returns an empty command, with no SQL and no parameters.
    QTest::newRow("no key") << nomiFields() << QStringList{} << DeltaEntry{TUpdateKind::Modified, old, {}}
                            << "" << Values{};
    // A key named outside the field list also yields an empty command.
    QTest::newRow("key outside the delta") << nomiFields() << QStringList{"codice"}
                                           << DeltaEntry{TUpdateKind::Modified, old, {}} << "" << Values{};
    // An insert has no old values to look for, so it gets no re-read.
    QTest::newRow("insert") << nomiFields() << QStringList{"id"}
                            << DeltaEntry{TUpdateKind::Inserted, {}, {unassigned, FieldValue("x"), null}}
                            << "" << Values{};
    QList<FieldDef> withBlob = nomiFields();
    withBlob.append({"foto", ftBlob, 0, false});
    // foto joins the SELECT list, but with the key "id" the WHERE still holds only id=?.
    QTest::newRow("blob selected, never compared")
        << withBlob << QStringList{"id"}
        << DeltaEntry{TUpdateKind::Modified, old + Values{FieldValue(QByteArray("b"))}, {}}
        << "SELECT id, nome, data, foto FROM nomi WHERE id=?" << Values{FieldValue(7)};
}

void TestDataSetProvider::reReadText()
{
    if (engine() != TestDatabase::SQLite)
        QSKIP("needs no database: runs once");
    QFETCH(QList<FieldDef>, fields);
    QFETCH(QStringList, key);
    QFETCH(DeltaEntry, entry);
    QFETCH(QString, sql);
    QFETCH(Values, params);
    const SqlCommand command = UpdateSqlBuilder("nomi", fields, key).reReadFor(entry);
    QCOMPARE(command.sql, sql);
    QVERIFY(command.params == params);
}

void TestDataSetProvider::applySendsOneStatementPerChange()
{
    TestDatabase db(engine());
    Chain chain(db);
    // There is one transaction: the engine's begin statement, one statement per change in delta
    // order, then COMMIT. Row 7 has null data, so the delete uses IS NULL. Row 6 has a null nome,
    // and its change writes a NULL parameter.
    const ApplyResult result = chain.apply({
        chain.modified(1, {unassigned, FieldValue("Maria Rossi"), unassigned}),
        Chain::inserted({unassigned, FieldValue("Nuovo"), FieldValue(at(2024, 2, 3, 4, 5, 6))}),
        chain.deleted(7), // data is null
        chain.modified(6, {unassigned, FieldValue("Senza nome"), null}),
    });
    QCOMPARE(result.errorCount, 0);
    QVERIFY(result.errors.isEmpty());
    QCOMPARE(chain.statements,
             (QStringList{
                 db.beginStatement(),
                 "UPDATE nomi SET nome=? WHERE id=? AND nome=? AND data=? [Maria Rossi | 1 | Mario Rossi | "
                 "1975-03-14 08:30:00]",
                 "INSERT INTO nomi (nome, data) VALUES (?, ?) RETURNING id, nome, data [Nuovo | 2024-02-03 "
                 "04:05:06]",
                 "DELETE FROM nomi WHERE id=? AND nome=? AND data IS NULL [7 | Chiara Ricci]",
                 "UPDATE nomi SET nome=?, data=? WHERE id=? AND nome IS NULL AND data=? [Senza nome | NULL | "
                 "6 | 1999-12-31 10:15:00]",
                 "COMMIT",
             }));
    QVERIFY(!chain.connection->inTransaction());
    // Stored values are checked through db, independently of the provider.
    QVERIFY(db.row(1) ==
            (Values{FieldValue(1), FieldValue("Maria Rossi"), FieldValue(at(1975, 3, 14, 8, 30))}));
    // The insert gets id 13, the first id after the 12 fixture rows.
    QVERIFY(db.row(13) == (Values{FieldValue(13), FieldValue("Nuovo"), FieldValue(at(2024, 2, 3, 4, 5, 6))}));
    QVERIFY(db.row(7).isEmpty());
    QVERIFY(db.row(6) == (Values{FieldValue(6), FieldValue("Senza nome"), null}));
    // The snapshot did not move.
    QVERIFY(chain.table->rows().value(0, 1) == FieldValue("Mario Rossi"));
}

void TestDataSetProvider::emptyDeltaTouchesNothing()
{
    TestDatabase db(engine());
    Chain chain(db);
    // An empty delta sends nothing, not even a begin or a COMMIT.
    const ApplyResult result = chain.apply({});
    QCOMPARE(result.errorCount, 0);
    QVERIFY(chain.statements.isEmpty());
}

void TestDataSetProvider::sharedCases()
{
    RealProvider provider;
    providercases::run(provider);
}

// What another user applied first, then this user's change, and what the failure reports.
void TestDataSetProvider::conflicts_data()
{
    QTest::addColumn<QString>("otherUser"); // statement of the other user
    QTest::addColumn<DeltaEntry>("change"); // this user's change, made from the row as first read
    // The values the error should report: unassigned where there is nothing to report, otherwise
    // the stored value, and null for every field of a deleted row.
    QTest::addColumn<Values>("current");

    const Values row2{FieldValue(2), FieldValue("Giulia Bianchi"), FieldValue(at(1982, 11, 2, 17, 45, 10))};
    const FieldValue when(at(2020, 1, 1, 12, 0, 0));
    // The other user's change to nome makes the WHERE fail. data is unassigned because this user's
    // write to it never happened, so stored data still equals what was read.
    QTest::newRow("change vs change of another field")
        << "UPDATE nomi SET nome='Giulia Verdi' WHERE id=2"
        << DeltaEntry{TUpdateKind::Modified, row2, {unassigned, unassigned, when}}
        << Values{unassigned, FieldValue("Giulia Verdi"), unassigned};
    QTest::newRow("change vs change of the same field")
        << "UPDATE nomi SET nome='Giulia Verdi' WHERE id=2"
        << DeltaEntry{TUpdateKind::Modified, row2, {unassigned, FieldValue("Giulia Neri"), unassigned}}
        << Values{unassigned, FieldValue("Giulia Verdi"), unassigned};
    // The WHERE still fails, because nome no longer equals "Giulia Bianchi". Nothing is reported,
    // since the stored nome already equals the new value this user wanted.
    QTest::newRow("same value applied twice")
        << "UPDATE nomi SET nome='Giulia Verdi' WHERE id=2"
        << DeltaEntry{TUpdateKind::Modified, row2, {unassigned, FieldValue("Giulia Verdi"), unassigned}}
        << Values{unassigned, unassigned, unassigned};
    QTest::newRow("change vs delete")
        << "DELETE FROM nomi WHERE id=2"
        << DeltaEntry{TUpdateKind::Modified, row2, {unassigned, FieldValue("Giulia Neri"), unassigned}}
        << Values{null, null, null};
    // The row is gone, so every field is null. nome stays unassigned because null is exactly the
    // value this user set.
    QTest::newRow("change to null vs delete")
        << "DELETE FROM nomi WHERE id=2"
        << DeltaEntry{TUpdateKind::Modified, row2, {unassigned, null, unassigned}}
        << Values{null, unassigned, null};
    // A delete compares every old value, so the other user's new data fails it, and data is the
    // field reported.
    QTest::newRow("delete vs change") << "UPDATE nomi SET data='2021-05-06 07:08:09' WHERE id=2"
                                      << DeltaEntry{TUpdateKind::Deleted, row2, {}}
                                      << Values{unassigned, unassigned, FieldValue(at(2021, 5, 6, 7, 8, 9))};
    QTest::newRow("delete vs delete")
        << "DELETE FROM nomi WHERE id=2" << DeltaEntry{TUpdateKind::Deleted, row2, {}}
        << Values{null, null, null};
    const Values row6{FieldValue(6), null, FieldValue(at(1999, 12, 31, 10, 15))};
    QTest::newRow("null old value vs delete")
        << "DELETE FROM nomi WHERE id=6"
        << DeltaEntry{TUpdateKind::Modified, row6, {unassigned, FieldValue("x"), unassigned}}
        << Values{null, unassigned, null};
    // A null old nome that someone else later filled in fails the IS NULL test.
    QTest::newRow("null filled in by the other")
        << "UPDATE nomi SET nome='Ora ha un nome' WHERE id=6"
        << DeltaEntry{TUpdateKind::Modified, row6, {unassigned, unassigned, when}}
        << Values{unassigned, FieldValue("Ora ha un nome"), unassigned};
}

void TestDataSetProvider::conflicts()
{
    QFETCH(QString, otherUser);
    QFETCH(DeltaEntry, change);
    QFETCH(Values, current);
    TestDatabase db(engine());
    Chain user1(db, 1);
    Chain user2(db, 2);
    // The other user writes through their own connection, as their apply would.
    user1.connection->execute(otherUser);
    // Taken after the other user's write, so the final check proves user2's failed change left the
    // row exactly as it found it.
    const Values storedBefore = db.row(change.oldValues[0].get<qint64>());

    const ApplyResult result = user2.apply({change});
    QCOMPARE(result.errorCount, 1);
    QCOMPARE(result.errors.size(), 1);
    const UpdateErrorEntry& error = result.errors[0];
    QCOMPARE(error.entryIndex, 0);
    QCOMPARE(error.message, "Record not found or changed by another user");
    // The message is fixed and the context is empty.
    QCOMPARE(error.context, QString());
    QCOMPARE(error.currentValues.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(error.currentValues[i] == current[i], qPrintable(QString::number(i)));
    // One failing change does not roll back the apply when maxErrors is left at -1; the apply
    // still ends with COMMIT.
    QCOMPARE(user2.statements.last(), "COMMIT");
    // The current values come from a SELECT on the key, made with the id as read.
    QVERIFY(user2.statements.contains("SELECT id, nome, data FROM nomi WHERE id=? [" +
                                      change.oldValues[0].toText() + "]"));
    QVERIFY(db.row(change.oldValues[0].get<qint64>()) == storedBefore);
}

void TestDataSetProvider::secondOfThreeFails()
{
    TestDatabase db(engine());
    Chain chain(db);
    // Made after the packet was read, so only the change to row 3 (entry index 1) meets a changed
    // row.
    db.exec("UPDATE nomi SET nome='Altro' WHERE id=3");
    const ApplyResult result = chain.apply({
        chain.modified(2, {unassigned, FieldValue("Uno"), unassigned}),
        chain.modified(3, {unassigned, FieldValue("Due"), unassigned}),
        chain.deleted(4),
    });
    QCOMPARE(result.errorCount, 1);
    QCOMPARE(result.errors.size(), 1);
    QCOMPARE(result.errors[0].entryIndex, 1);
    QCOMPARE(chain.statements.last(), "COMMIT");
    QVERIFY(db.row(2).value(1) == FieldValue("Uno"));
    QVERIFY(db.row(3).value(1) == FieldValue("Altro"));
    // The changes before and after the failing one were both committed.
    QVERIFY(db.row(4).isEmpty());
}

void TestDataSetProvider::databaseErrorIsTheChangesError()
{
    TestDatabase db(engine());
    db.refuseName("vietato");
    Chain chain(db);
    const ApplyResult result = chain.apply({
        chain.modified(1, {unassigned, FieldValue("vietato"), unassigned}),
        Chain::inserted({unassigned, FieldValue("permesso"), null}),
    });
    QCOMPARE(result.errorCount, 1);
    // The change's error carries the database's own message.
    QCOMPARE(result.errors[0].message, "nome vietato");
    // SQLite keeps the primary result code in the low byte of an extended code, so masking with
    // 0xff compares it with SQLITE_CONSTRAINT.
    if (db.engine() == TestDatabase::SQLite)
        QCOMPARE(result.errors[0].errorCode & 0xff, SQLITE_CONSTRAINT);
    // The row is as read: nothing differs, nothing is reported.
    QVERIFY(result.errors[0].currentValues == (Values{unassigned, unassigned, unassigned}));
    // 13 rows means the insert after the refused change went through.
    QCOMPARE(db.rows().size(), 13);
}

void TestDataSetProvider::moreThanOneRecord_data()
{
    QTest::addColumn<TUpdateKind>("kind");
    QTest::newRow("update") << TUpdateKind::Modified;
    QTest::newRow("delete") << TUpdateKind::Deleted;
}

void TestDataSetProvider::moreThanOneRecord()
{
    // Without a key a change finds every row equal to the one read: it is undone, and the apply
    // goes on with the next change.
    QFETCH(TUpdateKind, kind);
    TestDatabase db(engine());
    // The table has no primary key and no unique index, so no key is found, as the next check
    // confirms.
    db.exec("CREATE TABLE gemelli (nome VARCHAR(20), data " + db.dateTimeType() + ")");
    db.exec(
        "INSERT INTO gemelli VALUES ('Castore', '2000-01-01 00:00:00'), ('Castore', '2000-01-01 00:00:00'), "
        "('Polluce', '2000-01-01 00:00:00')");
    Chain chain(db, 1, "gemelli", false);
    QVERIFY(chain.table->keyFields().isEmpty());
    const Values castore = chain.packet.rows.row(0);
    const Values polluce = chain.packet.rows.row(2);
    // The first entry matches both identical Castore rows. It fails, while the second entry, for
    // the single Polluce row, is written.
    const ApplyResult result =
        chain.apply({DeltaEntry{kind, castore, {FieldValue("Elena"), unassigned}},
                     DeltaEntry{TUpdateKind::Modified, polluce, {FieldValue("Elena"), unassigned}}});
    QCOMPARE(result.errorCount, 1);
    QCOMPARE(result.errors[0].entryIndex, 0);
    QCOMPARE(result.errors[0].message, "Update affected more than 1 record.");
    QVERIFY(result.errors[0].currentValues == (Values{unassigned, unassigned})); // no key: no re-read
    QVERIFY(!chain.statements.join('\n').contains("SELECT"));

    // A second workspace reads the stored rows. They are sorted so the comparison does not depend
    // on the order the rows come back in.
    const RecordSet stored = Chain(db, 2, "gemelli", false).packet.rows;
    QStringList texts;
    for (int r = 0; r < stored.rowCount(); ++r)
        texts << show(stored.row(r));
    texts.sort();
    QCOMPARE(texts,
             (QStringList{show(castore), show(castore), show(Values{FieldValue("Elena"), polluce[1]})}));
}

void TestDataSetProvider::keyMatchingSeveralRows()
{
    // The unique index compares codes exactly, the column without case: the key of one row finds
    // two. The write cannot be undone alone, so the whole apply fails and nothing stays.
    if (engine() != TestDatabase::SQLite)
        QSKIP("a column collation other than its index's is SQLite's");
    TestDatabase db(engine());
    // codice compares without case, while the unique index compares it exactly, so 'ab' and 'AB'
    // can both be stored.
    db.exec("CREATE TABLE sigle (codice TEXT COLLATE NOCASE NOT NULL, nome TEXT)");
    db.exec("CREATE UNIQUE INDEX sigle_codice ON sigle (codice COLLATE BINARY)");
    db.exec("INSERT INTO sigle VALUES ('ab', 'uguale'), ('AB', 'uguale'), ('cd', 'altro')");
    Chain chain(db, 1, "sigle", false);
    QCOMPARE(chain.table->keyFields(), QStringList{"codice"});
    // Row 2 is 'cd'; its change succeeds on its own.
    const Values other = chain.packet.rows.row(2);
    try {
        // The second entry's key 'ab' matches both 'ab' and 'AB' under NOCASE. The apply throws
        // with the connection's name, and even the change to 'cd' is undone, as the stored rows
        // below show.
        chain.apply(
            {DeltaEntry{TUpdateKind::Modified, other, {unassigned, FieldValue("cambiato")}},
             DeltaEntry{TUpdateKind::Modified, chain.packet.rows.row(0), {unassigned, FieldValue("x")}}});
        QFAIL("no error");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.message(), "ADOConnection1: Update affected more than 1 record.");
    }
    QVERIFY(!chain.connection->inTransaction());
    const RecordSet stored = Chain(db, 2, "sigle", false).packet.rows;
    QStringList texts;
    for (int r = 0; r < stored.rowCount(); ++r)
        texts << show(stored.row(r));
    texts.sort();
    QCOMPARE(texts, (QStringList{"AB,uguale", "ab,uguale", "cd,altro"}));
}

void TestDataSetProvider::triggerFailingItsStatement()
{
    // A trigger that writes and then fails its statement with FAIL, which keeps what it wrote: the
    // change fails alone and leaves nothing behind, the next one is written.
    if (engine() != TestDatabase::SQLite)
        QSKIP("RAISE(FAIL) is SQLite's");
    TestDatabase db(engine());
    db.exec("CREATE TABLE registro (nome TEXT)");
    // The trigger fires only for the nome 'BAD': it first logs the name into registro, then fails
    // the statement.
    db.exec("CREATE TRIGGER registra BEFORE UPDATE ON nomi WHEN NEW.nome = 'BAD' BEGIN "
            "INSERT INTO registro VALUES (NEW.nome); SELECT RAISE(FAIL, 'nome BAD rifiutato'); END");
    Chain chain(db);
    const ApplyResult result = chain.apply({chain.modified(2, {unassigned, FieldValue("BAD"), unassigned}),
                                            chain.modified(3, {unassigned, FieldValue("Tre"), unassigned})});
    QCOMPARE(result.errorCount, 1);
    QCOMPARE(result.errors[0].entryIndex, 0);
    QCOMPARE(result.errors[0].message, "nome BAD rifiutato");
    // exec returns the number of rows deleted. 0 means the trigger's insert into registro did not
    // survive once the change failed.
    QCOMPARE(db.exec("DELETE FROM registro"), 0);
    QCOMPARE(db.row(2).value(1), FieldValue("Giulia Bianchi"));
    QCOMPARE(db.row(3).value(1), FieldValue("Tre"));
}

void TestDataSetProvider::errorLimitRollsBack()
{
    TestDatabase db(engine());
    Chain chain(db);
    // Row 3 disappears after the packet was read, so the second change cannot find its row.
    db.exec("DELETE FROM nomi WHERE id=3");
    const ApplyResult result = chain.apply(
        {
            chain.modified(2, {unassigned, FieldValue("Uno"), unassigned}),
            chain.modified(3, {unassigned, FieldValue("Due"), unassigned}),
            chain.modified(4, {unassigned, FieldValue("Tre"), unassigned}),
        },
        0);
    QCOMPARE(result.errorCount, 1);
    QCOMPARE(chain.statements.last(), "ROLLBACK");
    QVERIFY(!chain.statements.join('\n').contains("Tre")); // stopped at the failure
    QVERIFY(db.row(2).value(1) == FieldValue("Giulia Bianchi"));
}

void TestDataSetProvider::runningTransactionIsLeftOpen()
{
    TestDatabase db(engine());
    Chain chain(db);
    // The caller's own transaction is open before the apply starts.
    chain.connection->beginTrans();
    const ApplyResult result = chain.apply({chain.deleted(1)});
    QCOMPARE(result.errorCount, 0);
    // The apply neither commits nor closes the caller's transaction; the rollback on the next
    // lines then undoes the delete, leaving all 12 rows.
    QVERIFY(chain.connection->inTransaction());
    QVERIFY(!chain.statements.contains("COMMIT"));
    chain.connection->rollbackTrans();
    QCOMPARE(db.rows().size(), 12);
}

void TestDataSetProvider::textIsStoredLiterally_data()
{
    // Each text must reach the database as a parameter value and come back byte for byte, whatever
    // SQL syntax or placeholder characters it contains.
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << "O'Brien \"il\" `matto`";
    QTest::newRow("statement") << "x'); DROP TABLE nomi; --";
    QTest::newRow("keywords") << "SELECT * FROM nomi WHERE 1=1 OR nome IS NULL";
    QTest::newRow("placeholders") << "? ?1 :nome @x $y %";
    QTest::newRow("emoji and accents") << u"Zoë 😀👍🏽 àèìòù ß 漢字"_qs;
    QTest::newRow("blanks") << "  ";
    // Exactly fills nome's declared size of 50.
    QTest::newRow("fifty") << QString(50, u'w');
}

void TestDataSetProvider::textIsStoredLiterally()
{
    QFETCH(QString, text);
    TestDatabase db(engine());
    Chain chain(db);
    ApplyResult result = chain.apply({chain.modified(1, {unassigned, FieldValue(text), unassigned}),
                                      Chain::inserted({unassigned, FieldValue(text), null})});
    QCOMPARE(result.errorCount, 0);
    QVERIFY(db.row(1).value(1) == FieldValue(text));
    QVERIFY(db.row(13).value(1) == FieldValue(text));

    // Read back, the text finds its row again.
    Chain again(db, 2);
    // Sets data to null on row 1 and deletes the inserted row 13; both must find their row,
    // leaving 12.
    result = again.apply({again.modified(1, {unassigned, unassigned, null}), again.deleted(13)});
    QCOMPARE(result.errorCount, 0);
    QCOMPARE(db.rows().size(), 12);
}

void TestDataSetProvider::valuesOfEveryTypeFindTheirRow()
{
    // Each type goes to the database as a parameter and comes back as the same value, so that a
    // change that compares it finds its row.
    TestDatabase db(engine());
    const bool sqlite = engine() == TestDatabase::SQLite;
    // The key and column types differ by engine; b is BOOLEAN on both.
    db.exec(QStringLiteral("CREATE TABLE tipi (id %1, n %2, b BOOLEAN, x %3, t TEXT)")
                .arg(sqlite ? "INTEGER PRIMARY KEY" : "SERIAL PRIMARY KEY",
                     sqlite ? "REAL" : "DOUBLE PRECISION", sqlite ? "BLOB" : "BYTEA"));
    // Each engine has its own syntax for a two-byte binary literal.
    db.exec(QStringLiteral("INSERT INTO tipi (n, b, x, t) VALUES (0.1, TRUE, %1, 'testo')")
                .arg(sqlite ? "x'00ff'" : "'\\x00ff'::bytea"));
    Chain chain(db, 1, "tipi", false);
    const Values read = chain.packet.rows.row(0);
    // The read must give back a double, a boolean, raw bytes and text, each exactly as stored.
    QVERIFY(read == (Values{FieldValue(1), FieldValue(0.1), FieldValue(true),
                            FieldValue(QByteArray("\0\xff", 2)), FieldValue("testo")}));

    // The tiny double checks that a value near the edge of the double range goes through a
    // parameter without losing precision.
    const Values changed{FieldValue(1), FieldValue(-2.5e-300), FieldValue(false),
                         FieldValue(QByteArray("\1\0\2", 3)), FieldValue(u"àé"_qs)};
    // id stays unassigned, and the WHERE compares every old value of every type.
    ApplyResult result = chain.apply({DeltaEntry{
        TUpdateKind::Modified, read, {unassigned, changed[1], changed[2], changed[3], changed[4]}}});
    QCOMPARE(result.errorCount, 0);
    Chain again(db, 2, "tipi", false);
    // A fresh read from another workspace must return exactly the written values.
    QVERIFY(again.packet.rows.row(0) == changed);
    // The delete compares every one of the written values, so it only finds its row if each type
    // compares equal.
    result = again.apply({DeltaEntry{TUpdateKind::Deleted, changed, {}}});
    QCOMPARE(result.errorCount, 0);
    QCOMPARE(Chain(db, 1, "tipi", false).packet.rows.rowCount(), 0);
}

void TestDataSetProvider::textWithNul()
{
    // SQLite stores the character; the server cannot, and the change fails without the text
    // going anywhere near a statement. The other changes stand either way.
    const QString text = QStringLiteral("prima") + QChar(0) + QStringLiteral("dopo'); DROP TABLE nomi; --");
    TestDatabase db(engine());
    Chain chain(db);
    const ApplyResult result =
        chain.apply({chain.modified(1, {unassigned, FieldValue(text), unassigned}),
                     Chain::inserted({unassigned, FieldValue(text), null}),
                     chain.modified(2, {unassigned, FieldValue("Giulia"), unassigned})});
    // The plain change to row 2 succeeds on both engines.
    QVERIFY(db.row(2).value(1) == FieldValue("Giulia"));
    if (engine() == TestDatabase::SQLite) {
        QCOMPARE(result.errorCount, 0);
        QVERIFY(db.row(1).value(1) == FieldValue(text));
        QVERIFY(db.row(13).value(1) == FieldValue(text));
        return;
    }
    // On PostgreSQL both the update and the insert fail with the same message. Row 1 keeps its old
    // nome and no row 13 exists.
    QCOMPARE(result.errorCount, 2);
    for (const UpdateErrorEntry& error : result.errors)
        QCOMPARE(error.message, "A text holds the character NUL (U+0000), which the database cannot store");
    QVERIFY(db.row(1).value(1) == FieldValue("Mario Rossi"));
    QCOMPARE(db.rows().size(), 12);
}

void TestDataSetProvider::foreignDateTimesMatchThemselves_data()
{
    // Each expression is run by the sqlite3 program, so the stored value takes whatever form that
    // expression produces, which need not be one this code writes.
    QTest::addColumn<QString>("expression"); // what another program stores in data
    QTest::newRow("datetime()") << "datetime('2024-01-02 03:04:05')";
    QTest::newRow("T and millis") << "strftime('%Y-%m-%dT%H:%M:%f', '2024-01-02 03:04:05')";
    QTest::newRow("date only") << "date('2024-01-02')";
    QTest::newRow("minutes") << "'2024-01-02T03:04'";
    QTest::newRow("micros") << "'2024-01-02 03:04:05.123456'";
    QTest::newRow("one digit") << "'2024-01-02 03:04:05.5'";
    QTest::newRow("julian day") << "julianday('2024-01-02 03:04:05')";
    QTest::newRow("unix time") << "unixepoch('2024-01-02 03:04:05')";
    QTest::newRow("free text") << "'il 2 gennaio'";
    QTest::newRow("zone") << "'2024-01-02 03:04:05Z'";
    QTest::newRow("empty text") << "''";
    QTest::newRow("blob") << "x'0102'";
}

void TestDataSetProvider::foreignDateTimesMatchThemselves()
{
    if (engine() != TestDatabase::SQLite)
        QSKIP("SQLite's text forms of date-times; see preciseDateTimesMatchThemselves");
    QFETCH(QString, expression);
    TestDatabase db(engine());
    // The shell works on db1.mdb, the workspace database file the TestDatabase fixture uses.
    SqliteShell shell("db1.mdb");
    if (!shell.isRunning())
        QSKIP("the sqlite3 program is not available");
    // run() returns the program's output, which is empty when the update succeeds.
    QCOMPARE(shell.run(QStringLiteral("UPDATE nomi SET data=%1 WHERE id IN (1, 2);").arg(expression)),
             QString());
    // quote(data) shows the exact stored form, including its type, for the byte-for-byte check
    // later.
    const QString storedText = shell.run("SELECT quote(data) FROM nomi WHERE id=1;");

    Chain chain(db);
    // Both changes compare data as read: the update through WHERE, the delete too. Each must still
    // find its row.
    const ApplyResult result =
        chain.apply({chain.modified(1, {unassigned, FieldValue("Cambiato"), unassigned}), chain.deleted(2)});
    QCOMPARE(result.errorCount, 0);
    QCOMPARE(shell.run("SELECT nome FROM nomi WHERE id=1;"), "Cambiato");
    QCOMPARE(shell.run("SELECT quote(data) FROM nomi WHERE id=1;"), storedText); // untouched, byte for byte
    QCOMPARE(shell.run("SELECT count(*) FROM nomi WHERE id=2;"), "0");
}

void TestDataSetProvider::preciseDateTimesMatchThemselves_data()
{
    QTest::addColumn<QString>("text"); // stored by another user
    // Microseconds since midnight. For 03:04:05.123456: 3·3600 + 4·60 + 5 = 11045 s, giving
    // 11045123456; .5 s gives 11045500000.
    QTest::addColumn<qint64>("usecOfDay");
    QTest::newRow("micros") << "2024-01-02 03:04:05.123456" << qint64(11045123456);
    QTest::newRow("one micro") << "2024-01-02 00:00:00.000001" << qint64(1);
    QTest::newRow("half second") << "2024-01-02 03:04:05.5" << qint64(11045500000);
    QTest::newRow("millis") << "2024-01-02 03:04:05.120" << qint64(11045120000);
    QTest::newRow("midnight") << "2024-01-02 00:00:00" << qint64(0);
}

void TestDataSetProvider::preciseDateTimesMatchThemselves()
{
    // A date-time is read, compared and written back at the database's full precision.
    QFETCH(QString, text);
    QFETCH(qint64, usecOfDay);
    TestDatabase db(engine());
    // The date-time is stored as a text parameter, as another user might write it.
    db.exec("UPDATE nomi SET data=? WHERE id IN (1, 2)", {FieldValue(text)});
    Chain chain(db);
    const FieldValue read = chain.row(1).value(2);
    QVERIFY(read.holds<DateTime>());
    QCOMPARE(read.get<DateTime>().microsecondOfDay(), usecOfDay);

    const ApplyResult result =
        chain.apply({chain.modified(1, {unassigned, FieldValue("Cambiato"), unassigned}), chain.deleted(2)});
    QCOMPARE(result.errorCount, 0);
    QVERIFY(db.row(1).value(1) == FieldValue("Cambiato"));
    // The update compared the precise data and left it exactly as read.
    QVERIFY(db.row(1).value(2) == read);
    QVERIFY(db.row(2).isEmpty());
}

void TestDataSetProvider::lockedDatabaseFailsAsAWhole_data()
{
    QTest::addColumn<bool>("byProgram");
    QTest::newRow("another connection") << false;
    QTest::newRow("the sqlite3 program") << true;
}

void TestDataSetProvider::lockedDatabaseFailsAsAWhole()
{
    if (engine() != TestDatabase::SQLite)
        QSKIP("PostgreSQL locks rows, not the database");
    QFETCH(bool, byProgram);
    TestDatabase db(engine());
    Chain chain(db);
    // The busy timeout bounds how long the connection waits for a lock before it fails.
    chain.connection->setBusyTimeout(200);
    chain.connection->close(); // the timeout is taken when the connection opens
    chain.connection->open();

    // Kept alive until the ROLLBACK below, because the program's open transaction is what holds
    // the lock.
    std::unique_ptr<SqliteShell> shell;
    if (byProgram) {
        shell = std::make_unique<SqliteShell>("db1.mdb");
        if (!shell->isRunning())
            QSKIP("the sqlite3 program is not available");
        // BEGIN IMMEDIATE takes the write lock, and the uncommitted update keeps it held.
        QCOMPARE(shell->run("BEGIN IMMEDIATE; UPDATE nomi SET nome='Bloccato' WHERE id=5;"), QString());
    } else {
        // TestDatabase's own connection holds the write lock here.
        db.exec("BEGIN IMMEDIATE");
        db.exec("UPDATE nomi SET nome='Bloccato' WHERE id=5");
    }

    try {
        // A locked database does not give per-change errors: the whole apply throws.
        chain.apply({chain.modified(1, {unassigned, FieldValue("Uno"), unassigned}), chain.deleted(2),
                     Chain::inserted({unassigned, FieldValue("Nuovo"), null})});
        QFAIL("no error");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.message(), "ADOConnection1: database is locked");
    }
    QVERIFY(!chain.connection->inTransaction());
    // The begin statement is the only statement logged, so none of the three changes was ever
    // sent.
    QCOMPARE(chain.statements, QStringList{"BEGIN IMMEDIATE"});

    // Releases the lock and discards the blocking update, so row 5 keeps its original nome.
    if (byProgram)
        shell->run("ROLLBACK;");
    else
        db.exec("ROLLBACK");
    QCOMPARE(db.rows().size(), 12);
    QVERIFY(db.row(1).value(1) == FieldValue("Mario Rossi"));
    QVERIFY(db.row(5).value(1) == FieldValue("Alessandro Colombo"));

    // With the lock gone the same apply goes through.
    QCOMPARE(chain.apply({chain.modified(1, {unassigned, FieldValue("Uno"), unassigned})}).errorCount, 0);
}

QTEST_GUILESS_MAIN(TestDataSetProvider)
#include "tst_datasetprovider.moc"
