#pragma once

#include "dataset.h"

// The unnamed data set a client cache hands to its reconcile hook: one field per cache field, and
// one record, the failed change, read through the fields' new, old and current values.
class TReconcileView : public TDataSet
{
    Q_OBJECT
public:
    explicit TReconcileView(QObject* owner);

    // Gives the view a field like each of `fields` (name, type, kind, label, size, width, read-only).
    void copyFields(const QList<TField*>& fields);

    // Shows one failed change; each list has one value per field, in field order.
    void setChange(TUpdateKind kind, QList<FieldValue> oldValues, QList<FieldValue> newValues,
                   QList<FieldValue> currentValues);
    TUpdateKind updateKind() const { return m_kind; }
    // The new values as the hook left them (corrections included).
    const QList<FieldValue>& newValues() const { return m_new; }

    // Value: the new value when the change writes one, else the old one (null for neither).
    FieldValue fieldValue(const TField& field, ValueRole role) const override;
    // Only new values can be written (Value means New); read-only fields refuse.
    void setFieldValue(TField& field, ValueRole role, const FieldValue& value) override;

private:
    int indexOf(const TField& field) const;

    TUpdateKind m_kind = TUpdateKind::Modified;
    QList<FieldValue> m_old;
    QList<FieldValue> m_new;
    QList<FieldValue> m_cur;
};
