#pragma once

#include "field.h"

#include <QList>
#include <QObject>

// A named set of records seen through its fields; the base of the table cursor, the client
// cache and the reconcile view. Subclasses say where a field's values come from.
class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject* owner);
    ~TDataSet() override; // unbinds its fields

    const QList<TField*>& fields() const { return m_fields; }
    TField* findField(const QString& fieldName) const;
    TField* fieldByName(const QString& fieldName) const; // throws "%s: Field '%s' not found"

    TDataSetState state() const { return m_state; }
    bool active() const { return m_state != dsInactive; }

    // Value access for TField; role says which of a change's values is meant.
    virtual FieldValue fieldValue(const TField& field, ValueRole role) const = 0;
    virtual void setFieldValue(TField& field, ValueRole role, const FieldValue& value) = 0;

    // Throws "<name>: Cannot perform this operation on a closed dataset" when inactive.
    void checkActive() const;

signals:
    void stateChanged();

protected:
    void setState(TDataSetState state);

private:
    friend class TField;
    QList<TField*> m_fields;
    TDataSetState m_state = dsInactive;
};
