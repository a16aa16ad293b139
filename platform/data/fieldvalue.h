#pragma once

#include "datetime.h"
#include "fieldtype.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <variant>

// The value of one field: unassigned, null, or a value.
//
// Unassigned means "no value given" (a field a change leaves alone, a current value nobody
// reported); null is the database's empty value.
class FieldValue
{
public:
    struct Unassigned
    {
        bool operator==(const Unassigned&) const = default;
    };
    struct Null
    {
        bool operator==(const Null&) const = default;
    };
    using Storage = std::variant<Unassigned, Null, qint64, double, bool, QString, DateTime, QByteArray>;

    FieldValue() = default;
    static FieldValue null() { return FieldValue(Null{}); }
    FieldValue(Null n) : m_value(n) {}
    FieldValue(int v) : m_value(qint64(v)) {}
    FieldValue(qint64 v) : m_value(v) {}
    FieldValue(double v) : m_value(v) {}
    FieldValue(bool v) : m_value(v) {}
    FieldValue(QString v) : m_value(std::move(v)) {}
    FieldValue(const char* v) : m_value(QString::fromUtf8(v)) {}
    FieldValue(DateTime v) : m_value(v) {}
    FieldValue(QByteArray v) : m_value(std::move(v)) {}

    bool isUnassigned() const { return std::holds_alternative<Unassigned>(m_value); }
    bool isNull() const { return std::holds_alternative<Null>(m_value); }
    bool hasValue() const { return m_value.index() > 1; }

    template <typename T> bool holds() const { return std::holds_alternative<T>(m_value); }
    template <typename T> const T& get() const { return std::get<T>(m_value); }
    const Storage& storage() const { return m_value; }

    // The general value-to-text conversion: integers in decimal, text as it is, floats and
    // date-times in the current locale (QLocale()). Null gives "". Throws EVariantError for
    // unassigned values and bytes, which have no text form.
    QString toText() const;

    // Database boundary. Unassigned has no QVariant form and throws EVariantError; null gives a
    // null QVariant of the field type's meta type.
    QVariant toVariant(TFieldType type) const;
    static FieldValue fromVariant(const QVariant& value, TFieldType type);

    friend bool operator==(const FieldValue&, const FieldValue&) = default;

private:
    Storage m_value;
};

// The variant holds only types that Qt may move with memcpy, so lists of values grow cheaply.
Q_DECLARE_TYPEINFO(FieldValue, Q_RELOCATABLE_TYPE);

// Display text of a date-time: the locale's short date, then, when the time of day is not
// midnight, a blank and the long time (without a time zone).
QString dateTimeDisplayText(const DateTime& value);

// A locale's time format without its time-zone part ('t'): date-times here have no zone.
QString withoutTimeZone(const QString& timeFormat);
