/*
 * Tests the table cursor against both SQLite and PostgreSQL: each case builds a fresh
 * TestDatabase, opens a `Cursor` on it, and checks what the snapshot read at open holds. The areas
 * covered are rows and types, field order and default fields, navigation, error messages,
 * isolation from later writes, date-time forms, and key detection. `Cursor` owns a connection, a
 * table and its fields through one QObject parent. Its `rows()` walks the snapshot through the
 * table's fields, so the field order set up before `open()` decides the column order seen by every
 * check.
 */
#include "adotable.h"
#include "exceptions.h"
#include "sqliteshell.h"
#include "testdatabase.h"

#include <QTest>

namespace {

// The engine of the running case (every case runs on SQLite and on PostgreSQL).
TestDatabase::Engine engine()
{
    return TestDatabase::runningEngine();
}

// Builds a DateTime from calendar parts, with the time defaulting to midnight; at(2000, 2, 29) is
// the start of that leap day.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A connection and a table cursor on `nomi` as a workspace has them, with persistent fields.
struct Cursor
{
    // Declared before the pointers so it exists when they are initialised as its children;
    // destroying it deletes the connection, the table and every field parented to it.
    QObject owner;
    TADOConnection* connection = new TADOConnection(&owner);
    TADOTable* table = new TADOTable(&owner);

    // The persistent fields are added in the order id, nome, data, and `row()` relies on id being
    // the first of them.
    explicit Cursor(TestDatabase& db, bool persistentFields = true)
    {
        connection->setObjectName("ADOConnection1");
        connection->setConnectionString(db.connectionString(1));
        connection->setLoginPrompt(false);
        connection->setMode(cmShareDenyNone);
        table->setObjectName("ADOTable1");
        table->setConnection(connection);
        table->setTableName("nomi");
        table->setCursorType(ctStatic);
        if (persistentFields) {
            // The returned field allows the read-only flag to be set in the same statement; the
            // auto-increment column is never written.
            addField(new TAutoIncField(&owner, "id"))->setReadOnly(true);
            addField(new TWideStringField(&owner, "nome", 50));
            addField(new TDateTimeField(&owner, "data"));
        }
    }
    // Names the field by appending its field name to the table's object name, so "ADOTable1" and
    // "nome" give "ADOTable1nome". The field is then attached to the table, and returned for
    // chaining.
    TField* addField(TField* field)
    {
        field->setObjectName(table->objectName() + field->fieldName());
        field->setDataSet(table);
        return field;
    }
    // The rows of the snapshot, read through the cursor's fields.
    QList<QList<FieldValue>> rows()
    {
        QList<QList<FieldValue>> result;
        // The table must be open, since `first()` on a closed table throws. After the walk the
        // cursor is moved back to the first record, so later reads through the fields see that
        // record rather than eof.
        for (table->first(); !table->eof(); table->next()) {
            QList<FieldValue> row;
            for (TField* field : table->fields())
                row.append(field->value());
            result.append(row);
        }
        table->first();
        return result;
    }
    // Matches on the first column only, so it finds rows only when id is the first field. It
    // returns an empty list when no row has that id, which the isolation test uses to see a
    // deleted row.
    QList<FieldValue> row(qint64 id)
    {
        for (const auto& r : rows()) {
            if (r.value(0) == FieldValue(id))
                return r;
        }
        return {};
    }
};

// Returns the message of an EDatabaseError thrown by the action, or an empty string when nothing
// is thrown. Other exception types pass through.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Each private slot is a test function; the engine rows added in `initTestCase_data` make every
// one of them run once per engine.
class TestADOTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void snapshotHoldsEveryRow();
    void fieldOrder();
    void defaultFields();
    void cursorMoves();
    void closedAndFailingOpen();
    void snapshotIsIsolated_data();
    void snapshotIsIsolated();
    void dateTimesOfOtherPrograms_data();
    void dateTimesOfOtherPrograms();
    void dateTimesOnTheServer_data();
    void dateTimesOnTheServer();
    void typesOnTheServer();
    void keyFields_data();
    void keyFields();
};

void TestADOTable::initTestCase_data()
{
    TestDatabase::addEngines();
}

// Runs before every test function and skips it when the engine of the running row cannot be
// reached.
void TestADOTable::init()
{
    if (const QString reason = TestDatabase::unavailableReason(engine()); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void TestADOTable::snapshotHoldsEveryRow()
{
    // 49 'x' plus one 'é' is exactly 50 characters, the declared size of nome, so the length check
    // below shows the boundary value is not cut.
    const QString fifty = QString(49, u'x') + u'é';
    // The empty id lets the database number the rows 1 to 4. The values cover a non-BMP emoji,
    // null, the empty string, a leap day and a year before 1970.
    TestDatabase db(engine(), {{{}, u"Niccolò 😀 «Ω»"_qs, FieldValue(at(2024, 1, 2, 3, 4, 5))},
                               {{}, FieldValue::null(), FieldValue(at(2000, 2, 29))},
                               {{}, fifty, FieldValue::null()},
                               {{}, u""_qs, FieldValue(at(1901, 12, 31, 23, 59, 59))}});
    Cursor cursor(db);
    cursor.table->open();
    QVERIFY(cursor.table->active());
    QCOMPARE(cursor.table->recordCount(), 4);
    const QList<QList<FieldValue>> expected{
        {FieldValue(1), FieldValue(u"Niccolò 😀 «Ω»"_qs), FieldValue(at(2024, 1, 2, 3, 4, 5))},
        {FieldValue(2), FieldValue::null(), FieldValue(at(2000, 2, 29))},
        {FieldValue(3), FieldValue(fifty), FieldValue::null()},
        {FieldValue(4), FieldValue(u""_qs), FieldValue(at(1901, 12, 31, 23, 59, 59))},
    };
    QVERIFY(cursor.rows() == expected);
    QCOMPARE(cursor.rows()[2][1].get<QString>().size(), 50);
}

// With only `data` and `id` declared, in that order, the snapshot holds just those two columns in
// that order. The field definitions follow the declared fields, not the table's column order.
void TestADOTable::fieldOrder()
{
    TestDatabase db(engine());
    Cursor cursor(db, false);
    cursor.addField(new TDateTimeField(&cursor.owner, "data"));
    cursor.addField(new TAutoIncField(&cursor.owner, "id"));
    cursor.table->open();
    QCOMPARE(cursor.table->rows().columnCount(), 2);
    QVERIFY(cursor.rows().first() == (QList<FieldValue>{FieldValue(at(1975, 3, 14, 8, 30)), FieldValue(1)}));
    const QList<FieldDef> defs = cursor.table->fieldDefs();
    QCOMPARE(defs.size(), 2);
    QCOMPARE(defs[0].name, "data");
    QCOMPARE(defs[1].dataType, ftAutoInc);
    QVERIFY(defs[1].readOnly); // an auto-increment column is never written
}

// Without persistent fields, opening creates one field per column in table order, typed from the
// column. The sample row at index 5 has a null nome.
void TestADOTable::defaultFields()
{
    TestDatabase db(engine());
    Cursor cursor(db, false);
    cursor.table->open();
    QStringList names;
    for (TField* field : cursor.table->fields())
        names.append(field->fieldName());
    QCOMPARE(names, (QStringList{"id", "nome", "data"}));
    QVERIFY(qobject_cast<TAutoIncField*>(cursor.table->fieldByName("id")));
    QVERIFY(cursor.table->fieldByName("id")->readOnly());
    QCOMPARE(cursor.table->fieldByName("nome")->size(), 50);
    QVERIFY(qobject_cast<TDateTimeField*>(cursor.table->fieldByName("data")));
    QVERIFY(cursor.rows()[5][1].isNull());
    // The default fields are created at open and removed again at close.
    cursor.table->close(); // default fields go with the snapshot
    QVERIFY(cursor.table->fields().isEmpty());
}

void TestADOTable::cursorMoves()
{
    TestDatabase db(engine());
    Cursor cursor(db);
    cursor.table->open();
    // Numbering starts at 0 for the first record.
    QCOMPARE(cursor.table->recNo(), 0);
    TField* nome = cursor.table->fieldByName("nome");
    QVERIFY(nome->value() == FieldValue("Mario Rossi"));
    cursor.table->next();
    QVERIFY(nome->value() == FieldValue("Giulia Bianchi"));
    // Nothing has been edited, so the old value equals the current one and the new value is
    // unassigned.
    QVERIFY(nome->oldValue() == FieldValue("Giulia Bianchi"));
    QVERIFY(nome->newValue().isUnassigned());
    // The cursor only reads, so assigning a field value throws.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, nome->setValue(FieldValue("x")));
    // The sample holds twelve rows, so twenty moves go past the last one. Moving past the end sets
    // eof instead of throwing.
    for (int i = 0; i < 20; ++i)
        cursor.table->next();
    QVERIFY(cursor.table->eof());
    cursor.table->first();
    QVERIFY(nome->value() == FieldValue("Mario Rossi"));

    // The open snapshot keeps its rows until it is reopened. An empty snapshot is at eof at once,
    // with -1 as its record number and a count of 0.
    db.exec("DELETE FROM nomi");
    cursor.table->close();
    cursor.table->open();
    QVERIFY(cursor.table->eof());
    QCOMPARE(cursor.table->recNo(), -1);
    QCOMPARE(cursor.table->recordCount(), 0);
}

void TestADOTable::closedAndFailingOpen()
{
    TestDatabase db(engine());
    Cursor cursor(db);
    // Errors are prefixed with the object name of the component that raises them.
    QCOMPARE(errorOf([&] { cursor.table->fieldByName("nome")->value(); }),
             "ADOTable1: Cannot perform this operation on a closed dataset");
    QCOMPARE(errorOf([&] { cursor.table->first(); }),
             "ADOTable1: Cannot perform this operation on a closed dataset");

    // Opening the table opens its connection.
    QVERIFY(!cursor.connection->connected());
    cursor.table->open();
    QVERIFY(cursor.connection->connected());
    cursor.table->close();

    // The database's errors come with the table's name, those of its connection with the
    // connection's.
    cursor.table->setTableName("nessuna");
    // The database's own message text differs per engine, so each has its expected form.
    QCOMPARE(errorOf([&] { cursor.table->open(); }), db.engine() == TestDatabase::SQLite
                                                         ? "ADOTable1: no such table: nessuna"
                                                         : "ADOTable1: relation \"nessuna\" does not exist");
    QVERIFY(!cursor.table->active());

    cursor.table->setTableName("nomi");
    // The persistent field `data` names a column that no longer exists, so the open fails and the
    // table stays inactive.
    db.exec("ALTER TABLE nomi DROP COLUMN data");
    QCOMPARE(errorOf([&] { cursor.table->open(); }), db.engine() == TestDatabase::SQLite
                                                         ? "ADOTable1: no such column: data"
                                                         : "ADOTable1: column \"data\" does not exist");
    QVERIFY(!cursor.table->active());

    // The connection is closed first, so the next open of the table has to reconnect with the
    // changed string and fails on its provider.
    cursor.connection->close();
    cursor.connection->setConnectionString("Provider=Nessuno;Data Source=db1.mdb");
    QCOMPARE(errorOf([&] { cursor.table->open(); }), "ADOConnection1: Provider 'Nessuno' is not supported");
    QVERIFY(!cursor.table->active());
}

void TestADOTable::snapshotIsIsolated_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("another connection") << "connection";
    QTest::newRow("the same connection") << "same";
    QTest::newRow("the sqlite3 program") << "shell";
}

// The open table keeps the rows read at open whoever writes afterwards; changes show only after
// close and reopen. The database ends with 12 rows: the sample's twelve, minus the one deleted,
// plus the one inserted, which takes id 13.
void TestADOTable::snapshotIsIsolated()
{
    QFETCH(QString, writer);
    TestDatabase db(engine());
    Cursor cursor(db);
    cursor.table->open();
    const QList<QList<FieldValue>> before = cursor.rows();

    const QString change = "UPDATE nomi SET nome='Cambiato' WHERE id=2; DELETE FROM nomi WHERE id=3; "
                           "INSERT INTO nomi (nome) VALUES ('Nuovo');";
    if (writer == "shell") {
        if (db.engine() != TestDatabase::SQLite)
            QSKIP("the sqlite3 program writes SQLite files only");
        SqliteShell shell("db1.mdb");
        if (!shell.isRunning())
            QSKIP("the sqlite3 program is not available");
        // An empty result from the shell means the statements ran without error.
        QCOMPARE(shell.run(change), QString());
    } else {
        TADOConnection other(nullptr);
        other.setConnectionString(db.connectionString(2));
        other.open();
        TADOConnection* connection = writer == "same" ? cursor.connection : &other;
        // Splitting on "; " gives three statements; the last one keeps its trailing semicolon.
        for (const QString& statement : change.split(QStringLiteral("; ")))
            connection->execute(statement);
    }
    QCOMPARE(db.rows().size(), 12);

    QVERIFY(cursor.rows() == before);
    cursor.table->close();
    cursor.table->open();
    QCOMPARE(cursor.table->recordCount(), 12);
    QVERIFY(cursor.row(2).value(1) == FieldValue("Cambiato"));
    QVERIFY(cursor.row(3).isEmpty());
    QVERIFY(cursor.row(13).value(1) == FieldValue("Nuovo"));
}

// 11045123456 microseconds is 3 h (10800 s) + 4 min (240 s) + 5.123456 s. A julian day arrives as
// a real and unix time as an integer, while free text and text with a zone offset stay strings.
void TestADOTable::dateTimesOfOtherPrograms_data()
{
    QTest::addColumn<QString>("expression"); // what the sqlite3 program stores in data
    QTest::addColumn<FieldValue>("value");   // what the cursor reads

    const FieldValue when(at(2024, 1, 2, 3, 4, 5));
    QTest::newRow("datetime()") << "datetime('2024-01-02 03:04:05')" << when;
    QTest::newRow("strftime with T and millis")
        << "strftime('%Y-%m-%dT%H:%M:%f', '2024-01-02 03:04:05')" << when;
    QTest::newRow("date()") << "date('2024-01-02')" << FieldValue(at(2024, 1, 2));
    QTest::newRow("minutes") << "'2024-01-02 03:04'" << FieldValue(at(2024, 1, 2, 3, 4));
    QTest::newRow("micros") << "'2024-01-02 03:04:05.123456'"
                            << FieldValue(DateTime::fromMicroseconds(QDate(2024, 1, 2), 11045123456));
    QTest::newRow("julian day") << "julianday('2024-01-02 00:00:00')" << FieldValue(2460311.5);
    QTest::newRow("unix time") << "unixepoch('2024-01-02 03:04:05')" << FieldValue(qint64(1704164645));
    QTest::newRow("free text") << "'domani'" << FieldValue("domani");
    QTest::newRow("text with zone") << "'2024-01-02 03:04:05+01:00'"
                                    << FieldValue("2024-01-02 03:04:05+01:00");
}

// Comparing the storage index first makes a value of the wrong kind fail even when it would
// compare equal.
void TestADOTable::dateTimesOfOtherPrograms()
{
    QFETCH(QString, expression);
    QFETCH(FieldValue, value);
    if (engine() != TestDatabase::SQLite)
        QSKIP("SQLite's forms of date-times written by the sqlite3 program");
    TestDatabase db(engine());
    SqliteShell shell("db1.mdb");
    if (!shell.isRunning())
        QSKIP("the sqlite3 program is not available");
    QCOMPARE(shell.run(QStringLiteral("UPDATE nomi SET data=%1 WHERE id=1;").arg(expression)), QString());

    Cursor cursor(db);
    cursor.table->open();
    const FieldValue read = cursor.row(1).value(2);
    QCOMPARE(read.storage().index(), value.storage().index());
    QVERIFY(read == value);
    // A DateTime read from text gives back the same text it was stored as.
    if (read.holds<DateTime>()) // it keeps the text it was stored as
        QVERIFY(FieldValue(read.get<DateTime>().toIsoText()) ==
                db.sqlite()->query("SELECT data FROM nomi WHERE id=1").value(0, 0));
}

// 86399999999 microseconds is one microsecond short of a full day. 29350000001 is 8 h 9 min 10 s
// plus one microsecond, and 11045500000 is 03:04:05.5.
void TestADOTable::dateTimesOnTheServer_data()
{
    QTest::addColumn<QString>("columnType");
    QTest::addColumn<QString>("stored");   // what a third party stores in data
    QTest::addColumn<FieldValue>("value"); // what the cursor reads; unassigned: the server's text

    QTest::newRow("micros") << "timestamp"
                            << "2024-01-02 03:04:05.123456"
                            << FieldValue(DateTime::fromMicroseconds(QDate(2024, 1, 2), 11045123456));
    QTest::newRow("tenths") << "timestamp"
                            << "2024-01-02 03:04:05.5"
                            << FieldValue(DateTime::fromMicroseconds(QDate(2024, 1, 2), 11045500000));
    QTest::newRow("first day") << "timestamp"
                               << "0001-01-01 00:00:00" << FieldValue(at(1, 1, 1));
    QTest::newRow("last microsecond")
        << "timestamp"
        << "9999-12-31 23:59:59.999999"
        << FieldValue(DateTime::fromMicroseconds(QDate(9999, 12, 31), 86399999999));
    QTest::newRow("before the epoch")
        << "timestamp"
        << "1960-06-07 08:09:10.000001"
        << FieldValue(DateTime::fromMicroseconds(QDate(1960, 6, 7), 29350000001));
    QTest::newRow("date") << "date"
                          << "2024-01-02" << FieldValue(at(2024, 1, 2));
    // Values no DateTime holds stay the server's own, and still find their row.
    QTest::newRow("year 10000") << "timestamp"
                                << "10000-01-01 00:00:00" << FieldValue();
    QTest::newRow("before Christ") << "timestamp"
                                   << "0044-03-15 12:00:00.25 BC" << FieldValue();
    QTest::newRow("infinity") << "timestamp"
                              << "infinity" << FieldValue();
    QTest::newRow("minus infinity") << "timestamp"
                                    << "-infinity" << FieldValue();
    QTest::newRow("date before Christ") << "date"
                                        << "0001-12-31 BC" << FieldValue();
    QTest::newRow("with a time zone") << "timestamptz"
                                      << "2024-01-02 03:04:05.123+01" << FieldValue();
}

// The column takes the row's type, and the stored text is passed as a parameter. Only row 1
// changes, so the search must return exactly that row.
void TestADOTable::dateTimesOnTheServer()
{
    // A value read must match itself when it is written back into a search condition.
    QFETCH(QString, columnType);
    QFETCH(QString, stored);
    QFETCH(FieldValue, value);
    if (engine() != TestDatabase::PostgreSQL)
        QSKIP("the server's date-time types");
    TestDatabase db(engine());
    db.exec(QStringLiteral("ALTER TABLE nomi ALTER COLUMN data TYPE %1").arg(columnType));
    db.exec("UPDATE nomi SET data = ? WHERE id = 1", {FieldValue(stored)});

    Cursor cursor(db);
    cursor.table->open();
    const FieldValue read = cursor.row(1).value(2);
    // An unassigned expected value means the cursor must hand back the server's text as a string.
    if (value.isUnassigned()) {
        QVERIFY(read.holds<QString>());
    } else {
        QVERIFY(read.holds<DateTime>());
        QVERIFY(read == value);
    }
    const RecordSet found =
        cursor.connection->query("SELECT id FROM nomi WHERE data = ?", {read}, {ftAutoInc});
    QCOMPARE(found.rowCount(), 1);
    QVERIFY(found.value(0, 0) == FieldValue(1));
}

// Builds its own table of eleven server types; the second row tests nulls, false, the empty string
// and an empty byte string.
void TestADOTable::typesOnTheServer()
{
    // Each of the server's types arrives as the field value it stands for.
    if (engine() != TestDatabase::PostgreSQL)
        QSKIP("the server's types");
    TestDatabase db(engine());
    db.exec("CREATE TABLE t (a SMALLINT, b BIGINT, c BOOLEAN, d REAL, e DOUBLE PRECISION, f NUMERIC(10, 3), "
            "g TEXT, h CHAR(5), i BYTEA, j INTERVAL, k UUID)");
    db.exec("INSERT INTO t VALUES (-7, 9000000000, true, 0.25, -1.5e300, 12.375, 'Niccolò 😀', 'ab', "
            "'\\x00ff10', '1 day 02:00', '6f1c2a3b-0000-4000-8000-000000000001')");
    db.exec("INSERT INTO t VALUES (NULL, NULL, false, NULL, NULL, NULL, '', NULL, '\\x', NULL, NULL)");
    Cursor cursor(db, false);
    cursor.table->setTableName("t");
    cursor.table->open();
    // CHAR(5) comes back padded to five characters, NUMERIC as a double, BYTEA as raw bytes, and
    // INTERVAL and UUID as the server's text.
    const QList<QList<FieldValue>> expected{
        {FieldValue(-7), FieldValue(qint64(9000000000)), FieldValue(true), FieldValue(0.25),
         FieldValue(-1.5e300), FieldValue(12.375), FieldValue(u"Niccolò 😀"_qs), FieldValue("ab   "),
         FieldValue(QByteArray("\x00\xff\x10", 3)), FieldValue("1 day 02:00:00"),
         FieldValue("6f1c2a3b-0000-4000-8000-000000000001")},
        {FieldValue::null(), FieldValue::null(), FieldValue(false), FieldValue::null(), FieldValue::null(),
         FieldValue::null(), FieldValue(u""_qs), FieldValue::null(), FieldValue(QByteArray("")),
         FieldValue::null(), FieldValue::null()},
    };
    const QList<QList<FieldValue>> rows = cursor.rows();
    QCOMPARE(rows.size(), expected.size());
    // Each cell is checked on its own, so a failure reports its row and column; `value(c)` returns
    // a default value when a row is short.
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < expected[r].size(); ++c)
            QVERIFY2(rows[r].value(c) == expected[r][c],
                     qPrintable(QStringLiteral("row %1, column %2").arg(r).arg(c)));
    }
}

// The key is the primary key when its columns are all among the fields. Otherwise it is a unique
// index whose columns all are, and otherwise it is empty. `by_both` also covers `data`, which is
// not declared, so no key is found.
void TestADOTable::keyFields_data()
{
    QTest::addColumn<QString>("schema"); // statements run on a database without `nomi`
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("key");
    QTest::newRow("nomi") << "" << QStringList{"id", "nome", "data"} << QStringList{"id"};
    QTest::newRow("key not among the fields") << "" << QStringList{"nome", "data"} << QStringList{};
    QTest::newRow("next unique index")
        << "CREATE UNIQUE INDEX by_nome ON nomi (nome)" << QStringList{"nome", "data"} << QStringList{"nome"};
    QTest::newRow("index partly outside")
        << "CREATE UNIQUE INDEX by_both ON nomi (nome, data)" << QStringList{"nome"} << QStringList{};
    // The key is reported in the declared field's spelling, "ID", not the column's.
    QTest::newRow("spelt as the field") << "" << QStringList{"ID", "nome"} << QStringList{"ID"};
}

void TestADOTable::keyFields()
{
    QFETCH(QString, schema);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, key);
    TestDatabase db(engine());
    if (!schema.isEmpty())
        db.exec(schema);
    Cursor cursor(db, false);
    for (const QString& name : fields)
        cursor.addField(new TField(&cursor.owner, ftUnknown, name));
    // The key must come out the same before and after the table is opened.
    QCOMPARE(cursor.table->keyFields(), key); // asked while closed
    cursor.table->open();
    QCOMPARE(cursor.table->keyFields(), key);
}

// Runs the test object without creating a GUI application.
QTEST_GUILESS_MAIN(TestADOTable)
#include "tst_adotable.moc"
