#pragma once

// A data set that plays a failed change for the reconcile tests: each field has scripted new,
// old and current values, may refuse to be read, and records what was read and written.

#include "dataset.h"
#include "exceptions.h"
#include "field.h"

#include <QHash>
#include <QList>

class ScriptedDataSet : public TDataSet
{
public:
    struct Script
    {
        FieldValue newValue;
        FieldValue oldValue;
        FieldValue curValue;
        bool failOnRead = false;
    };
    struct Access
    {
        QString field;
        ValueRole role;
        FieldValue value; // what was written (writes only)
    };

    explicit ScriptedDataSet(const QString& name = QString()) : TDataSet(nullptr)
    {
        setObjectName(name);
        setState(dsBrowse);
    }

    // Adds a field (owned by the data set) with its values.
    template <typename Field, typename... Args> Field* add(Script script, Args&&... args)
    {
        auto* field = new Field(this, std::forward<Args>(args)...);
        field->setObjectName(objectName() + field->fieldName());
        field->setDataSet(this);
        m_scripts.insert(field, script);
        return field;
    }
    TField* addField(TFieldType type, const QString& name, Script script)
    {
        return add<TField>(script, type, name);
    }
    // A derived field: reading any of its values is a fault of the code under test.
    TField* addDerived(TFieldKind kind, const QString& name)
    {
        TField* field = add<TField>({FieldValue("derived"), {}, {}, true}, ftString, name);
        field->setFieldKind(kind);
        return field;
    }

    FieldValue fieldValue(const TField& field, ValueRole role) const override
    {
        reads.append({field.fieldName(), role, {}});
        const Script script = m_scripts.value(&field);
        if (script.failOnRead)
            throw EDatabaseError(QStringLiteral("Cannot read field '%1'").arg(field.fieldName()));
        switch (role) {
        case ValueRole::New:
            return script.newValue;
        case ValueRole::Old:
            return script.oldValue;
        case ValueRole::Current:
            return script.curValue;
        case ValueRole::Value:
            break;
        }
        return script.newValue.isUnassigned() ? script.oldValue : script.newValue;
    }

    void setFieldValue(TField& field, ValueRole role, const FieldValue& value) override
    {
        writes.append({field.fieldName(), role, value});
        Script& script = m_scripts[&field];
        if (role == ValueRole::New)
            script.newValue = value;
    }

    mutable QList<Access> reads;
    QList<Access> writes;

private:
    QHash<const TField*, Script> m_scripts;
};
