/*
 * Builds the reconcile dialog's data: one row of texts per data field of the failed record, a plan
 * of which grid columns hold the new, conflicting and original values, and the action choices that
 * plan allows. CollectFieldRows reads the field values into rows and then calls PlanColumns.
 * FieldRowVisible and FieldRowCellTexts turn each row into the texts of one grid line under the
 * chosen action, and ApplyCorrections writes the user's edited texts back into the fields.
 */
#include "recerrormodel.h"

#include "dataset.h"
#include "exceptions.h"
#include "field.h"

#include <algorithm>

const std::array<QString, 3> UpdateKindCaptions = {
    QStringLiteral("Modified"),
    QStringLiteral("Inserted"),
    QStringLiteral("Deleted"),
};

const std::array<QString, 6> ActionCaptions = {
    QStringLiteral("Skip"),    QStringLiteral("Abort"),  QStringLiteral("Merge"),
    QStringLiteral("Correct"), QStringLiteral("Cancel"), QStringLiteral("Refresh"),
};

QString UpdateKindCaption(TUpdateKind kind)
{
    // The enum value is the array index, so the captions must follow the enum's order; at() throws
    // std::out_of_range for a value past the end.
    return UpdateKindCaptions.at(std::size_t(kind));
}

QString ActionCaption(TReconcileAction action)
{
    return ActionCaptions.at(std::size_t(action));
}

bool IsBinaryFieldType(TFieldType type)
{
    return std::find(BinaryFieldTypes.begin(), BinaryFieldTypes.end(), type) != BinaryFieldTypes.end();
}

QString FieldValueText(FieldValue Value, TFieldType DataType)
{
    // Unassigned comes first for every type, so an untouched blob still reads "<Unchanged>". The
    // binary, ADT and array placeholders come before the null test, so a null blob shows
    // "(Binary)" rather than an empty text.
    if (Value.isUnassigned())
        return UnchangedText;
    if (IsBinaryFieldType(DataType))
        return BinaryText;
    if (DataType == ftADT)
        return AdtText;
    if (DataType == ftArray)
        return ArrayText;
    if (Value.isNull())
        return QString();
    // A value without a text form must not keep the dialog from opening: its error is the text.
    try {
        return Value.toText();
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

TColumnPlan CollectFieldRows(const TDataSet& DataSet, TUpdateKind UpdateKind, TFieldRows& rows)
{
    bool anyCurrentValue = false;
    for (TField* field : DataSet.fields()) {
        if (field->fieldKind() != fkData)
            continue;
        // Owned here until appended, so a failing read frees it on the way out.
        auto row = std::make_unique<TFieldData>();
        row->SourceField = field;
        const TFieldType type = field->dataType();
        if (UpdateKind != TUpdateKind::Deleted)
            row->NewText = FieldValueText(field->newValue(), type);
        const FieldValue current = field->curValue();
        // A single assigned current value is enough for PlanColumns to add the conflict column.
        if (!current.isUnassigned())
            anyCurrentValue = true;
        row->CurText = FieldValueText(current, type);
        if (UpdateKind != TUpdateKind::Inserted)
            row->OldText = FieldValueText(field->oldValue(), type);
        rows.push_back(std::move(row));
    }
    return PlanColumns(UpdateKind, anyCurrentValue);
}

TColumnPlan PlanColumns(TUpdateKind UpdateKind, bool AnyCurrentValue)
{
    TColumnPlan plan;
    plan.Headers = {QStringLiteral("Field Name")};
    int nextColumn = 1;
    // The first value column is always 1: Original Value for a delete, otherwise the kind's own
    // value. A Modified change with a conflict gets Field Name, Modified Value, Conflicting Value
    // and Original Value, a ColumnCount of 4; a Deleted change without one gets 2 columns.
    if (UpdateKind == TUpdateKind::Deleted) {
        plan.OldColumn = nextColumn;
        plan.Headers.append(QStringLiteral("Original Value"));
    } else {
        plan.NewColumn = nextColumn;
        plan.Headers.append(UpdateKindCaption(UpdateKind) + QStringLiteral(" Value"));
    }
    ++nextColumn;
    if (AnyCurrentValue) {
        plan.ConflictColumn = nextColumn++;
        plan.Headers.append(QStringLiteral("Conflicting Value"));
    }
    if (UpdateKind == TUpdateKind::Modified) {
        plan.OldColumn = nextColumn++;
        plan.Headers.append(QStringLiteral("Original Value"));
    }
    plan.ColumnCount = nextColumn;
    return plan;
}

QList<TActionChoice> FillActionChoices(const TColumnPlan& plan)
{
    QList<TActionChoice> choices;
    auto add = [&choices](TReconcileAction action) { choices.append({ActionCaption(action), action}); };
    add(TReconcileAction::Skip);
    add(TReconcileAction::Cancel);
    add(TReconcileAction::Correct);
    // Refresh and Merge preview the database's current values, so they are offered only when a
    // conflict column exists; Abort is never offered.
    if (plan.ConflictColumn > 0) {
        add(TReconcileAction::Refresh);
        add(TReconcileAction::Merge);
    }
    return choices;
}

bool FieldRowVisible(const TFieldData& row, bool conflictsOnly, bool changedOnly)
{
    if (conflictsOnly && row.CurText == UnchangedText)
        return false;
    // NewText stays empty for a Deleted change rather than "<Unchanged>", so this filter hides
    // none of its rows.
    if (changedOnly && row.NewText == UnchangedText)
        return false;
    return true;
}

QStringList FieldRowCellTexts(const TFieldData& row, const TColumnPlan& plan, TReconcileAction action)
{
    // qMax keeps column 0 for the field name even for a plan with no columns.
    QStringList texts(qMax(plan.ColumnCount, 1));
    if (row.SourceField)
        texts[0] = row.SourceField->displayName();

    // The database's value where it reported one, else the one this user read.
    const QString currentOrOld = row.CurText == UnchangedText ? row.OldText : row.CurText;
    QString newText = row.NewText;
    QString oldText = row.OldText;
    // Cancel and Refresh reset the new value to "<Unchanged>", and Correct shows the user's edit.
    // Refresh and Merge show the current value as the original, or the old one where no current
    // value was reported.
    switch (action) {
    case TReconcileAction::Cancel:
        newText = UnchangedText;
        break;
    case TReconcileAction::Correct:
        if (row.IsEdited)
            newText = row.EditText;
        break;
    case TReconcileAction::Refresh:
        newText = UnchangedText;
        oldText = currentOrOld;
        break;
    case TReconcileAction::Merge:
        oldText = currentOrOld;
        break;
    case TReconcileAction::Skip:
    case TReconcileAction::Abort:
        break;
    }

    auto put = [&texts](int column, const QString& text) {
        // A column of 0 means the plan has no such column. The test also keeps a value from
        // overwriting the field name or landing past the end.
        if (column > 0 && column < texts.size())
            texts[column] = text;
    };
    put(plan.NewColumn, newText);
    put(plan.ConflictColumn, row.CurText);
    put(plan.OldColumn, oldText);
    return texts;
}

void ApplyCorrections(const TFieldRows& rows)
{
    for (const auto& row : rows) {
        // Only rows the user typed into are written, so an untouched row leaves its field's new
        // value as it was.
        if (!row->IsEdited)
            continue;
        TField* field = row->SourceField;
        field->setNewValue(field->valueFromText(row->EditText));
    }
}
