#pragma once

#include "fieldtype.h"
#include "fieldvalue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class TDataSet;
class TField;

// The field model of the reconcile dialog: one row per data field of a failed change, the
// dialog's value columns, its action choices, and the rules that turn values into cell texts.
// Plain data, no widgets.

// One field row of the reconcile dialog.
struct TFieldData
{
    TField* SourceField = nullptr; // not owned
    QString NewText;               // stays empty for a Deleted change
    QString OldText;               // stays empty for an Inserted change
    QString CurText;
    QString EditText; // the user's last correction
    bool IsEdited = false;
};

// The rows of one failed change, in the data set's field order; the list owns them.
using TFieldRows = std::vector<std::unique_ptr<TFieldData>>;

// Which grid columns show the new, current and old values (0 = no such column, since column 0
// always holds the field names), with the column count and the header of each column.
struct TColumnPlan
{
    qint32 NewColumn = 0;
    qint32 ConflictColumn = 0;
    qint32 OldColumn = 0;
    int ColumnCount = 0;
    QStringList Headers; // one per column
};

// One entry of the dialog's action group.
struct TActionChoice
{
    QString Caption;
    TReconcileAction Action = TReconcileAction::Skip;

    friend bool operator==(const TActionChoice&, const TActionChoice&) = default;
};

// Captions by TUpdateKind and by TReconcileAction.
extern const std::array<QString, 3> UpdateKindCaptions;
extern const std::array<QString, 6> ActionCaptions;

QString UpdateKindCaption(TUpdateKind kind);
QString ActionCaption(TReconcileAction action);

// Field data types whose values are never shown as text.
inline constexpr std::array<TFieldType, 9> BinaryFieldTypes = {
    ftBytes, ftVarBytes, ftBlob, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor,
};
bool IsBinaryFieldType(TFieldType type);

// Texts that stand for values which are not shown.
inline const QString UnchangedText = QStringLiteral("<Unchanged>");
inline const QString BinaryText = QStringLiteral("(Binary)");
inline const QString AdtText = QStringLiteral("(ADT)");
inline const QString ArrayText = QStringLiteral("(Array)");
inline const QString NoRecordsText = QStringLiteral("<No Records>");

// The display text of one field value. Never fails: the message of a conversion error becomes
// the text.
QString FieldValueText(FieldValue Value, TFieldType DataType);

// Appends a row for each data field of the data set (positioned on the failed change) to
// `rows`, then plans the columns. A field value that cannot be read throws: the row being made
// is dropped, the rows made before it stay in `rows`, and no plan is made.
TColumnPlan CollectFieldRows(const TDataSet& DataSet, TUpdateKind UpdateKind, TFieldRows& rows);

// The value columns for a change of this kind, with a conflict column when at least one field
// has a current value.
TColumnPlan PlanColumns(TUpdateKind UpdateKind, bool AnyCurrentValue);

// Skip, Cancel, Correct, and Refresh and Merge when there is a conflict column. The first
// choice is the one selected.
QList<TActionChoice> FillActionChoices(const TColumnPlan& plan);

// Whether a row is listed under the two filters ("Show conflicting fields only", "Show changed
// fields only").
bool FieldRowVisible(const TFieldData& row, bool conflictsOnly, bool changedOnly);

// The texts of a listed row, one per column of the plan: the field's display name, then the
// value columns as the selected action shows them.
QStringList FieldRowCellTexts(const TFieldData& row, const TColumnPlan& plan, TReconcileAction action);

// Writes the correction of every edited row as its field's new value. The first field that
// refuses its text throws; the corrections written before it stay.
void ApplyCorrections(const TFieldRows& rows);
