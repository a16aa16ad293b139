/*
 * Holds one failed change of a client cache as a one-record data set. copyFields builds the fields
 * once, then each setChange swaps in the update kind and three value lists indexed by field
 * position. fieldValue and setFieldValue map a field to that position and read or write the
 * matching list. Only the new list can be written, so newValues afterwards carries the hook's
 * corrections. copyFields must run before setChange, which sizes its lists by the field count.
 */
#include "reconcileview.h"

#include "exceptions.h"
#include "fieldfactory.h"

TReconcileView::TReconcileView(QObject* owner) : TDataSet(owner) {}

void TReconcileView::copyFields(const QList<TField*>& fields)
{
    for (const TField* source : fields) {
        TField* field = createField(this, source->dataType(), source->fieldName(), source->size());
        field->setFieldKind(source->fieldKind());
        field->setDisplayLabel(source->displayLabel());
        field->setDisplayWidth(source->displayWidth());
        field->setSize(source->size());
        field->setReadOnly(source->readOnly());
        field->setDataSet(this);
    }
    const qsizetype count = this->fields().size();
    // All three lists start with one default value per field, so reads before any setChange stay
    // in range.
    m_old = m_new = m_cur = QList<FieldValue>(count);
    setState(dsBrowse);
}

void TReconcileView::setChange(TUpdateKind kind, QList<FieldValue> oldValues, QList<FieldValue> newValues,
                               QList<FieldValue> currentValues)
{
    const qsizetype count = fields().size();
    // resize pads short lists with default values and cuts long ones, so each list ends with
    // exactly one entry per field; with 4 fields and 2 old values, the old list gets 2 defaults at
    // its end.
    oldValues.resize(count);
    newValues.resize(count);
    currentValues.resize(count);
    m_kind = kind;
    m_old = std::move(oldValues);
    m_new = std::move(newValues);
    m_cur = std::move(currentValues);
}

int TReconcileView::indexOf(const TField& field) const
{
    // A field of another data set gets -1 here, so callers treat it as unknown instead of looking
    // up its position.
    if (field.dataSet() != this)
        return -1;
    return int(fields().indexOf(const_cast<TField*>(&field)));
}

FieldValue TReconcileView::fieldValue(const TField& field, ValueRole role) const
{
    const int i = indexOf(field);
    // Also covers a field added after the lists were sized.
    if (i < 0 || i >= m_new.size())
        return {};
    switch (role) {
    case ValueRole::New:
        return m_new.at(i);
    case ValueRole::Old:
        return m_old.at(i);
    case ValueRole::Current:
        return m_cur.at(i);
    case ValueRole::Value:
        break;
    }
    // For the Value role, an unassigned new value falls back to the old one, and both unassigned
    // gives null.
    if (!m_new.at(i).isUnassigned())
        return m_new.at(i);
    if (!m_old.at(i).isUnassigned())
        return m_old.at(i);
    return FieldValue::null();
}

void TReconcileView::setFieldValue(TField& field, ValueRole role, const FieldValue& value)
{
    const int i = indexOf(field);
    if (i < 0 || i >= m_new.size())
        return;
    // Old and Current are refused even on writable fields; Value and New both write the new list.
    if (field.readOnly() || role == ValueRole::Old || role == ValueRole::Current)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field.displayName()));
    m_new[i] = value;
}
