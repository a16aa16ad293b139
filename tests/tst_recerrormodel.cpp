/*
 * Tests the logic behind the reconcile-error dialog: how a field value turns into text, how
 * per-field rows and a column plan are collected from a dataset, which actions are offered, which
 * rows the filters show, what each cell shows for a chosen action, and how edited corrections are
 * written back. ScriptedDataSet gives each field scripted new, old and current values and records
 * every read and write with its role, so the tests check both results and the order of access.
 * CollectFieldRows builds TFieldData rows and returns a TColumnPlan. PlanColumns,
 * FillActionChoices, FieldRowVisible and FieldRowCellTexts work from a plan and rows, and
 * ApplyCorrections writes the edited rows back.
 */
#include "recerrormodel.h"
#include "reconcilefixture.h"

#include <QLocale>
#include <QTest>

namespace {

// Time defaults to midnight. A date-time at midnight is shown without its time part, as the "date
// at midnight" row checks.
DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTime(QDate(y, mo, d), QTime(h, mi, s));
}

using Script = ScriptedDataSet::Script;

// One field row with the given texts, for the display rules.
TFieldData fieldRow(TField* field, const QString& newText, const QString& curText, const QString& oldText,
                    const QString& editText = QString(), bool edited = false)
{
    TFieldData row;
    row.SourceField = field;
    row.NewText = newText;
    row.CurText = curText;
    row.OldText = oldText;
    row.EditText = editText;
    row.IsEdited = edited;
    return row;
}

// Each choice becomes Caption=int(Action), joined by commas, so one string compares both the
// captions and their order.
QString describe(const QList<TActionChoice>& choices)
{
    QStringList parts;
    for (const TActionChoice& choice : choices)
        parts.append(QStringLiteral("%1=%2").arg(choice.Caption).arg(int(choice.Action)));
    return parts.join(u',');
}

} // namespace

class TestRecErrorModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fieldValueText_data();
    void fieldValueText();

    void collectFieldRows_data();
    void collectFieldRows();
    void collectFieldRowsSkipsDerivedFields();
    void collectFieldRowsStopsAtUnreadableField();

    void planColumns_data();
    void planColumns();

    void fillActionChoices_data();
    void fillActionChoices();

    void fieldRowVisible_data();
    void fieldRowVisible();

    void fieldRowCellTexts_data();
    void fieldRowCellTexts();
    void cellTextsWithoutNewColumn();

    void applyCorrections_data();
    void applyCorrections();
};

void TestRecErrorModel::initTestCase()
{
    // Dates and numbers in one known form, whatever the machine's locale.
    QLocale::setDefault(QLocale::c());
}

void TestRecErrorModel::fieldValueText_data()
{
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QString>("text");

    // Two raw bytes. They only check that binary-like types show a label instead of content.
    const QByteArray bytes("\x01\x02", 2);
    // An unassigned value shows the marker for any type, even blob or ADT. A null value shows
    // empty text for plain types, but a type label for blob, ADT and array.
    QTest::newRow("unassigned text") << FieldValue() << int(ftWideString) << "<Unchanged>";
    QTest::newRow("unassigned blob") << FieldValue() << int(ftBlob) << "<Unchanged>";
    QTest::newRow("unassigned ADT") << FieldValue() << int(ftADT) << "<Unchanged>";
    QTest::newRow("null text") << FieldValue::null() << int(ftWideString) << "";
    QTest::newRow("null integer") << FieldValue::null() << int(ftInteger) << "";
    QTest::newRow("null date-time") << FieldValue::null() << int(ftDateTime) << "";
    QTest::newRow("null memo") << FieldValue::null() << int(ftMemo) << "";
    QTest::newRow("null blob") << FieldValue::null() << int(ftBlob) << "(Binary)";
    QTest::newRow("null ADT") << FieldValue::null() << int(ftADT) << "(ADT)";
    QTest::newRow("bytes") << FieldValue(bytes) << int(ftBytes) << "(Binary)";
    QTest::newRow("var bytes") << FieldValue(bytes) << int(ftVarBytes) << "(Binary)";
    QTest::newRow("blob") << FieldValue(bytes) << int(ftBlob) << "(Binary)";
    QTest::newRow("graphic") << FieldValue(bytes) << int(ftGraphic) << "(Binary)";
    QTest::newRow("formatted memo") << FieldValue("{\\rtf1 x}") << int(ftFmtMemo) << "(Binary)";
    QTest::newRow("paradox ole") << FieldValue(bytes) << int(ftParadoxOle) << "(Binary)";
    QTest::newRow("dbase ole") << FieldValue(bytes) << int(ftDBaseOle) << "(Binary)";
    QTest::newRow("typed binary") << FieldValue(bytes) << int(ftTypedBinary) << "(Binary)";
    QTest::newRow("cursor") << FieldValue(qint64(3)) << int(ftCursor) << "(Binary)";
    QTest::newRow("ADT") << FieldValue("a;b") << int(ftADT) << "(ADT)";
    QTest::newRow("array") << FieldValue("1,2") << int(ftArray) << "(Array)";
    QTest::newRow("null array") << FieldValue::null() << int(ftArray) << "(Array)";
    QTest::newRow("memo") << FieldValue("first line\nsecond") << int(ftMemo) << "first line\nsecond";
    QTest::newRow("integer") << FieldValue(qint64(-42)) << int(ftInteger) << "-42";
    QTest::newRow("auto-increment") << FieldValue(qint64(7)) << int(ftAutoInc) << "7";
    QTest::newRow("text") << FieldValue("Mario") << int(ftWideString) << "Mario";
    // A real value equal to the marker text shows the same as an unassigned one.
    QTest::newRow("text like the marker") << FieldValue("<Unchanged>") << int(ftWideString) << "<Unchanged>";
    QTest::newRow("float") << FieldValue(2.5) << int(ftFloat) << "2.5";
    QTest::newRow("date-time") << FieldValue(dt(2024, 3, 5, 14, 30, 15)) << int(ftDateTime)
                               << "5 Mar 2024 14:30:15";
    QTest::newRow("date at midnight") << FieldValue(dt(2024, 3, 5)) << int(ftDateTime) << "5 Mar 2024";
    // A value that can't convert gives the conversion error's message as its text instead of
    // throwing.
    QTest::newRow("bytes in a text field")
        << FieldValue(bytes) << int(ftWideString) << "Invalid variant type conversion";
}

void TestRecErrorModel::fieldValueText()
{
    QFETCH(FieldValue, value);
    QFETCH(int, dataType);
    QFETCH(QString, text);
    QCOMPARE(FieldValueText(value, TFieldType(dataType)), text);
}

void TestRecErrorModel::collectFieldRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("texts"); // per row: "new|cur|old"
    QTest::addColumn<QStringList>("reads"); // roles read, in order, as letters
    QTest::addColumn<QStringList>("headers");

    QTest::newRow("modified") << int(TUpdateKind::Modified)
                              << QStringList{"<Unchanged>|<Unchanged>|1", "<Unchanged>|Maria|Mario",
                                             "6 Mar 2024|<Unchanged>|1 Mar 2024"}
                              << QStringList{"id:NCO", "nome:NCO", "data:NCO"}
                              << QStringList{"Field Name", "Modified Value", "Conflicting Value",
                                             "Original Value"};
    QTest::newRow("inserted") << int(TUpdateKind::Inserted)
                              << QStringList{"<Unchanged>|<Unchanged>|", "<Unchanged>|Maria|",
                                             "6 Mar 2024|<Unchanged>|"}
                              << QStringList{"id:NC", "nome:NC", "data:NC"}
                              << QStringList{"Field Name", "Inserted Value", "Conflicting Value"};
    QTest::newRow("deleted") << int(TUpdateKind::Deleted)
                             << QStringList{"|<Unchanged>|1", "|Maria|Mario", "|<Unchanged>|1 Mar 2024"}
                             << QStringList{"id:CO", "nome:CO", "data:CO"}
                             << QStringList{"Field Name", "Original Value", "Conflicting Value"};
}

void TestRecErrorModel::collectFieldRows()
{
    QFETCH(int, kind);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, reads);
    QFETCH(QStringList, headers);

    // Sets the same C locale again before building the date texts the expected rows use.
    QLocale::setDefault(QLocale::c());
    ScriptedDataSet dataSet;
    // Script values come in the order new, old, current. So nome's {{}, old, current} gives an
    // unchanged new text, the current text, then the old text.
    dataSet.add<TAutoIncField>(Script{{}, qint64(1), {}}, QStringLiteral("id"));
    dataSet.add<TWideStringField>(Script{{}, "Mario", "Maria"}, QStringLiteral("nome"), 50);
    dataSet.add<TDateTimeField>(Script{dt(2024, 3, 6), dt(2024, 3, 1), {}}, QStringLiteral("data"));

    TFieldRows rows;
    const TColumnPlan plan = CollectFieldRows(dataSet, TUpdateKind(kind), rows);

    QStringList seen;
    // Collection fills only the three value texts. The edit text stays empty and the row starts
    // not edited.
    for (const auto& row : rows) {
        QCOMPARE(row->EditText, QString());
        QVERIFY(!row->IsEdited);
        seen.append(row->NewText + u'|' + row->CurText + u'|' + row->OldText);
    }
    QCOMPARE(seen, texts);
    // Each row keeps the dataset's own field pointer.
    QCOMPARE(rows.at(1)->SourceField, dataSet.fields().at(1));

    QStringList readRoles;
    // Consecutive reads of one field are grouped as "field:letters". For example, nome read as
    // new, current, old gives "nome:NCO". A deleted record never reads the new value, and an
    // inserted one never reads the old value.
    for (const auto& access : dataSet.reads) {
        const QString letter = access.role == ValueRole::New       ? QStringLiteral("N")
                               : access.role == ValueRole::Current ? QStringLiteral("C")
                               : access.role == ValueRole::Old     ? QStringLiteral("O")
                                                                   : QStringLiteral("V");
        if (readRoles.isEmpty() || !readRoles.last().startsWith(access.field + u':'))
            readRoles.append(access.field + u':');
        readRoles.last() += letter;
    }
    QCOMPARE(readRoles, reads);
    QCOMPARE(plan.Headers, headers);
}

void TestRecErrorModel::collectFieldRowsSkipsDerivedFields()
{
    ScriptedDataSet dataSet;
    dataSet.addDerived(fkCalculated, QStringLiteral("calc"));
    dataSet.addField(ftWideString, QStringLiteral("b"), {"new b", "old b", {}});
    dataSet.addDerived(fkLookup, QStringLiteral("lookup"));
    dataSet.addDerived(fkInternalCalc, QStringLiteral("internal"));
    dataSet.addField(ftInteger, QStringLiteral("a"), {{}, qint64(1), qint64(2)});
    dataSet.addDerived(fkAggregate, QStringLiteral("total"));

    TFieldRows rows;
    const TColumnPlan plan = CollectFieldRows(dataSet, TUpdateKind::Modified, rows);
    // The four derived fields (calculated, lookup, internal calc, aggregate) give no rows. The two
    // data fields keep the dataset's order, b before a.
    QCOMPARE(rows.size(), std::size_t(2));
    QCOMPARE(rows.at(0)->SourceField->fieldName(), QStringLiteral("b"));
    QCOMPARE(rows.at(1)->SourceField->fieldName(), QStringLiteral("a"));
    // Field a's script {{}, 1, 2} puts 2 in third place, so its current text is "2".
    QCOMPARE(rows.at(1)->CurText, QStringLiteral("2"));
    // A current value on any row brings the conflict column.
    QCOMPARE(plan.ConflictColumn, 2);
}

void TestRecErrorModel::collectFieldRowsStopsAtUnreadableField()
{
    ScriptedDataSet dataSet;
    TField* first = dataSet.addField(ftWideString, QStringLiteral("first"), {"x", "y", {}});
    dataSet.addField(ftWideString, QStringLiteral("broken"), {"x", "y", {}, true});
    dataSet.addField(ftWideString, QStringLiteral("last"), {"x", "y", {}});

    TFieldRows rows;
    // The third script value's extra flag makes the broken field's read throw EDatabaseError,
    // which escapes CollectFieldRows.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, CollectFieldRows(dataSet, TUpdateKind::Modified, rows));
    // The rows made before the failure stay; the failing one and those after it are not there.
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows.front()->SourceField, first);
    // No read ever touches the last field, so collection stops at the throw instead of skipping
    // the broken field.
    for (const auto& access : dataSet.reads)
        QVERIFY(access.field != QStringLiteral("last"));
}

void TestRecErrorModel::planColumns_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("anyCurrentValue");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("newColumn");
    QTest::addColumn<int>("conflictColumn");
    QTest::addColumn<int>("oldColumn");

    const QString name = QStringLiteral("Field Name");
    const QString conflicting = QStringLiteral("Conflicting Value");
    const QString original = QStringLiteral("Original Value");
    // Column 0 is always the field name, so an index of 0 means that column is absent. Modified
    // without a conflict gives new at 1, old at 2 and no conflict column.
    QTest::newRow("modified") << int(TUpdateKind::Modified) << false
                              << QStringList{name, "Modified Value", original} << 1 << 0 << 2;
    QTest::newRow("modified, conflict")
        << int(TUpdateKind::Modified) << true << QStringList{name, "Modified Value", conflicting, original}
        << 1 << 2 << 3;
    QTest::newRow("inserted") << int(TUpdateKind::Inserted) << false << QStringList{name, "Inserted Value"}
                              << 1 << 0 << 0;
    QTest::newRow("inserted, conflict") << int(TUpdateKind::Inserted) << true
                                        << QStringList{name, "Inserted Value", conflicting} << 1 << 2 << 0;
    QTest::newRow("deleted") << int(TUpdateKind::Deleted) << false << QStringList{name, original} << 0 << 0
                             << 1;
    // For deletions there is no new column, and the original column comes before the conflict
    // column: original at 1, conflicting at 2.
    QTest::newRow("deleted, conflict")
        << int(TUpdateKind::Deleted) << true << QStringList{name, original, conflicting} << 0 << 2 << 1;
}

void TestRecErrorModel::planColumns()
{
    QFETCH(int, kind);
    QFETCH(bool, anyCurrentValue);
    QFETCH(QStringList, headers);
    QFETCH(int, newColumn);
    QFETCH(int, conflictColumn);
    QFETCH(int, oldColumn);

    const TColumnPlan plan = PlanColumns(TUpdateKind(kind), anyCurrentValue);
    QCOMPARE(plan.Headers, headers);
    // The column count always equals the number of headers.
    QCOMPARE(plan.ColumnCount, int(headers.size()));
    QCOMPARE(plan.NewColumn, newColumn);
    QCOMPARE(plan.ConflictColumn, conflictColumn);
    QCOMPARE(plan.OldColumn, oldColumn);
}

void TestRecErrorModel::fillActionChoices_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("anyCurrentValue");
    QTest::addColumn<QString>("choices");

    // Skip, Cancel and Correct are always offered. Refresh and Merge are added only when a current
    // value exists.
    const QString three = QStringLiteral("Skip=0,Cancel=4,Correct=3");
    const QString five = QStringLiteral("Skip=0,Cancel=4,Correct=3,Refresh=5,Merge=2");
    QTest::newRow("modified") << int(TUpdateKind::Modified) << false << three;
    QTest::newRow("modified, conflict") << int(TUpdateKind::Modified) << true << five;
    QTest::newRow("inserted, conflict") << int(TUpdateKind::Inserted) << true << five;
    QTest::newRow("deleted") << int(TUpdateKind::Deleted) << false << three;
    QTest::newRow("deleted, conflict") << int(TUpdateKind::Deleted) << true << five;
}

void TestRecErrorModel::fillActionChoices()
{
    QFETCH(int, kind);
    QFETCH(bool, anyCurrentValue);
    QFETCH(QString, choices);
    QCOMPARE(describe(FillActionChoices(PlanColumns(TUpdateKind(kind), anyCurrentValue))), choices);
}

void TestRecErrorModel::fieldRowVisible_data()
{
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("curText");
    QTest::addColumn<bool>("conflictsOnly");
    QTest::addColumn<bool>("changedOnly");
    QTest::addColumn<bool>("visible");

    // Conflicts-only needs a current text other than the marker. Changed-only needs a new text
    // other than the marker. With both, both are needed. The match is case-sensitive, so
    // "<unchanged>" and an empty text both count as real values.
    const QString u = QStringLiteral("<Unchanged>");
    QTest::newRow("no filter, nothing") << u << u << false << false << true;
    QTest::newRow("conflicts: has current") << u << "Maria" << true << false << true;
    QTest::newRow("conflicts: no current") << "Mara" << u << true << false << false;
    QTest::newRow("conflicts: empty current") << u << "" << true << false << true;
    QTest::newRow("conflicts: marker in other case") << u << "<unchanged>" << true << false << true;
    QTest::newRow("changed: new value") << "Mara" << u << false << true << true;
    QTest::newRow("changed: unchanged") << u << "Maria" << false << true << false;
    QTest::newRow("changed: emptied") << "" << u << false << true << true;
    QTest::newRow("both: new and current") << "Mara"
                                           << "Maria" << true << true << true;
    QTest::newRow("both: only current") << u << "Maria" << true << true << false;
    QTest::newRow("both: only new") << "Mara" << u << true << true << false;
}

void TestRecErrorModel::fieldRowVisible()
{
    QFETCH(QString, newText);
    QFETCH(QString, curText);
    QFETCH(bool, conflictsOnly);
    QFETCH(bool, changedOnly);
    QFETCH(bool, visible);
    // The row has no source field, and its old text takes no part in the checks.
    QCOMPARE(FieldRowVisible(fieldRow(nullptr, newText, curText, QStringLiteral("old")), conflictsOnly,
                             changedOnly),
             visible);
}

void TestRecErrorModel::fieldRowCellTexts_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("curText");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QStringList>("texts");

    const QString u = QStringLiteral("<Unchanged>");
    // Plan Modified with a conflict: field label, new, current, old.
    const QString label = QStringLiteral("Nome");
    // New "Mara", current as given, old "Mario", correction "Marta".
    QTest::newRow("skip") << int(TReconcileAction::Skip) << "Maria" << false
                          << QStringList{label, "Mara", "Maria", "Mario"};
    QTest::newRow("cancel") << int(TReconcileAction::Cancel) << "Maria" << true
                            << QStringList{label, u, "Maria", "Mario"};
    QTest::newRow("correct, not edited")
        << int(TReconcileAction::Correct) << "Maria" << false << QStringList{label, "Mara", "Maria", "Mario"};
    QTest::newRow("correct, edited") << int(TReconcileAction::Correct) << "Maria" << true
                                     << QStringList{label, "Marta", "Maria", "Mario"};
    QTest::newRow("skip keeps the correction aside")
        << int(TReconcileAction::Skip) << "Maria" << true << QStringList{label, "Mara", "Maria", "Mario"};
    // Refresh puts the marker in the new column and copies a present current text into the old
    // column, even an empty one. When current is the marker, the old text stays.
    QTest::newRow("refresh") << int(TReconcileAction::Refresh) << "Maria" << false
                             << QStringList{label, u, "Maria", "Maria"};
    QTest::newRow("refresh, no current")
        << int(TReconcileAction::Refresh) << u << false << QStringList{label, u, u, "Mario"};
    QTest::newRow("refresh, emptied current")
        << int(TReconcileAction::Refresh) << "" << false << QStringList{label, u, "", ""};
    // Merge keeps the new text and copies a present current text into the old column, whether or
    // not the row is edited.
    QTest::newRow("merge") << int(TReconcileAction::Merge) << "Maria" << true
                           << QStringList{label, "Mara", "Maria", "Maria"};
    QTest::newRow("merge, no current")
        << int(TReconcileAction::Merge) << u << false << QStringList{label, "Mara", u, "Mario"};
}

void TestRecErrorModel::fieldRowCellTexts()
{
    QFETCH(int, action);
    QFETCH(QString, curText);
    QFETCH(bool, edited);
    QFETCH(QStringList, texts);

    ScriptedDataSet dataSet;
    TField* field = dataSet.add<TWideStringField>(Script{}, QStringLiteral("nome"), 50);
    // The display label becomes the first cell.
    field->setDisplayLabel(QStringLiteral("Nome"));
    const TFieldData row = fieldRow(field, QStringLiteral("Mara"), curText, QStringLiteral("Mario"),
                                    QStringLiteral("Marta"), edited);
    QCOMPARE(FieldRowCellTexts(row, PlanColumns(TUpdateKind::Modified, true), TReconcileAction(action)),
             texts);
}

void TestRecErrorModel::cellTextsWithoutNewColumn()
{
    ScriptedDataSet dataSet;
    TField* field = dataSet.addField(ftInteger, QStringLiteral("id"), {});
    const TFieldData row = fieldRow(field, QString(), QStringLiteral("<Unchanged>"), QStringLiteral("1"));
    // A deleted row: the original value first, then the conflict column; Refresh shows the old value.
    QCOMPARE(FieldRowCellTexts(row, PlanColumns(TUpdateKind::Deleted, true), TReconcileAction::Refresh),
             (QStringList{"id", "1", "<Unchanged>"}));
    // Inserted with no conflict has only the label and new columns, and Cancel puts the marker in
    // the new one.
    QCOMPARE(FieldRowCellTexts(row, PlanColumns(TUpdateKind::Inserted, false), TReconcileAction::Cancel),
             (QStringList{"id", "<Unchanged>"}));
}

void TestRecErrorModel::applyCorrections_data()
{
    QTest::addColumn<QStringList>("corrections"); // per row: the correction, or "-" when not edited
    QTest::addColumn<QStringList>("written");     // field=value, in order
    QTest::addColumn<bool>("refused");

    QTest::newRow("none") << QStringList{"-", "-", "-"} << QStringList{} << false;
    QTest::newRow("some") << QStringList{"12", "-", "Marta"} << QStringList{"n=12", "t=Marta"} << false;
    // An empty correction writes null. The marker typed as a correction is written as plain text.
    QTest::newRow("emptied and marker")
        << QStringList{"", "-", "<Unchanged>"} << QStringList{"n=null", "t=<Unchanged>"} << false;
    // "no date" can't convert for the date-time field d. ApplyCorrections throws EConvertError
    // after writing n and before reaching t, so rows are applied in order up to the first failure.
    QTest::newRow("refused") << QStringList{"12", "no date", "Marta"} << QStringList{"n=12"} << true;
}

void TestRecErrorModel::applyCorrections()
{
    QFETCH(QStringList, corrections);
    QFETCH(QStringList, written);
    QFETCH(bool, refused);

    ScriptedDataSet dataSet;
    dataSet.addField(ftInteger, QStringLiteral("n"), {qint64(1), qint64(0), {}});
    dataSet.add<TDateTimeField>(Script{{}, dt(2024, 1, 1), {}}, QStringLiteral("d"));
    dataSet.add<TWideStringField>(Script{"x", "y", {}}, QStringLiteral("t"), 50);

    TFieldRows rows;
    // Collection only reads values; those reads are not in the writes the checks below look at.
    CollectFieldRows(dataSet, TUpdateKind::Modified, rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (corrections.at(int(i)) != QStringLiteral("-")) {
            rows[i]->EditText = corrections.at(int(i));
            rows[i]->IsEdited = true;
        }
    }

    if (refused)
        QVERIFY_THROWS_EXCEPTION(EConvertError, ApplyCorrections(rows));
    else
        ApplyCorrections(rows);

    QStringList seen;
    for (const auto& write : dataSet.writes) {
        // Every correction is written to the new value.
        QCOMPARE(write.role, ValueRole::New);
        seen.append(write.field + u'=' +
                    (write.value.isNull() ? QStringLiteral("null") : write.value.toText()));
    }
    QCOMPARE(seen, written);
    // The correction "12" for the integer field n is stored as a qint64, not as text.
    if (!written.isEmpty() && written.first() == QStringLiteral("n=12"))
        QVERIFY(dataSet.writes.first().value.holds<qint64>());
}

QTEST_GUILESS_MAIN(TestRecErrorModel)
#include "tst_recerrormodel.moc"
