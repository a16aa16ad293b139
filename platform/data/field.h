#pragma once

#include "fieldvalue.h"

#include <QObject>

class TDataSet;

// Which of a field's values to read or write.
enum class ValueRole {
    Value,   // the current record's value as the data set shows it
    New,     // of a pending or failed change: what the change writes (unassigned = untouched)
    Old,     // of a pending or failed change: what was first read
    Current, // of a failed change: what the database holds now (unassigned = nothing reported)
};

// One column of a data set: its description, and access to the data set's values through it.
// The component name (objectName) is e.g. "ClientDataSet1nome"; the field name is the column.
class TField : public QObject
{
    Q_OBJECT
public:
    TField(QObject* owner, TFieldType dataType, const QString& fieldName);
    ~TField() override; // leaves its data set's field list

    TFieldType dataType() const { return m_dataType; }
    TFieldKind fieldKind() const { return m_fieldKind; }
    void setFieldKind(TFieldKind kind) { m_fieldKind = kind; }
    const QString& fieldName() const { return m_fieldName; }
    const QString& displayLabel() const { return m_displayLabel; }
    void setDisplayLabel(const QString& label) { m_displayLabel = label; }
    // The display label when one is set, else the field name.
    QString displayName() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    int displayWidth() const { return m_displayWidth > 0 ? m_displayWidth : defaultDisplayWidth(); }
    void setDisplayWidth(int characters) { m_displayWidth = characters; }
    int size() const { return m_size; }
    void setSize(int size) { m_size = size; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // The data set the field belongs to and its position there (-1 while unbound).
    TDataSet* dataSet() const { return m_dataSet; }
    int index() const;
    void setDataSet(TDataSet* dataSet); // also adds the field to the data set's field list

    // Values of the data set's current record.
    FieldValue value(ValueRole role = ValueRole::Value) const;
    FieldValue newValue() const { return value(ValueRole::New); }
    FieldValue oldValue() const { return value(ValueRole::Old); }
    FieldValue curValue() const { return value(ValueRole::Current); }
    void setValue(const FieldValue& v, ValueRole role = ValueRole::Value);
    void setNewValue(const FieldValue& v) { setValue(v, ValueRole::New); }
    bool isNull() const { return !value().hasValue(); }

    // The text of a value as a grid cell shows it; null gives "".
    virtual QString displayText(const FieldValue& v) const;
    QString displayText() const { return displayText(value()); }
    // Converts a text to this field's type; "" gives null. Throws EConvertError.
    virtual FieldValue valueFromText(const QString& text) const;
    void setAsText(const QString& text) { setValue(valueFromText(text)); }

protected:
    virtual int defaultDisplayWidth() const { return 10; }

private:
    friend class TDataSet;
    TDataSet* m_dataSet = nullptr;
    TFieldType m_dataType;
    TFieldKind m_fieldKind = fkData;
    QString m_fieldName;
    QString m_displayLabel;
    int m_displayWidth = 0;
    int m_size = 0;
    bool m_readOnly = false;
};

// Auto-increment integer key: numbered by the database.
class TAutoIncField : public TField
{
    Q_OBJECT
public:
    TAutoIncField(QObject* owner, const QString& fieldName) : TField(owner, ftAutoInc, fieldName) {}
    FieldValue valueFromText(const QString& text) const override;
};

// Unicode text of at most size() characters (code points, as the database counts them).
class TWideStringField : public TField
{
    Q_OBJECT
public:
    TWideStringField(QObject* owner, const QString& fieldName, int size = 20);
    // The text cut to size() characters, never inside one; an empty text gives null, as a
    // cleared cell of a desktop database is empty rather than a zero-length text.
    FieldValue valueFromText(const QString& text) const override;

protected:
    int defaultDisplayWidth() const override { return size(); }
};

// Date and time, shown and read in the locale's short date and long time formats.
class TDateTimeField : public TField
{
    Q_OBJECT
public:
    TDateTimeField(QObject* owner, const QString& fieldName) : TField(owner, ftDateTime, fieldName) {}
    QString displayText(const FieldValue& v) const override;
    FieldValue valueFromText(const QString& text) const override; // "'%s' is not a valid date and time"

protected:
    int defaultDisplayWidth() const override { return 18; }
};
