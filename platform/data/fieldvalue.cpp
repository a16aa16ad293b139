/*
 * Converts FieldValue to and from text and QVariant, the form the database driver binds and
 * returns. toVariant and fromVariant pair up in two ways. A null is bound with the meta type of
 * its field type. A DateTime goes out as its own ISO text and comes back through
 * DateTime::fromIsoText with its spelling kept. toText and dateTimeDisplayText give the
 * locale-dependent text a user sees, and withoutTimeZone strips the zone from the locale's time
 * formats for them and for field parsing.
 */
#include "fieldvalue.h"

#include "exceptions.h"

#include <QDateTime>
#include <QLocale>

namespace {

[[noreturn]] void throwInvalidConversion()
{
    throw EVariantError(QStringLiteral("Invalid variant type conversion"));
}

// The meta type a null of this field type is bound as.
QMetaType metaTypeOf(TFieldType type)
{
    // Integers of every width share qlonglong, which matches the qint64 that fromVariant produces
    // for them.
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return QMetaType::fromType<qlonglong>();
    case ftBoolean:
        return QMetaType::fromType<bool>();
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return QMetaType::fromType<double>();
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
        return QMetaType::fromType<QByteArray>();
    // Date and time types fall here, together with text types and any type not listed.
    default:
        // Text, and date-times, which travel as their text form.
        return QMetaType::fromType<QString>();
    }
}

// A date-time the driver read; one outside the years a DateTime holds is an error rather than a
// value that silently became another.
FieldValue dateTimeValue(const DateTime& dateTime, const QVariant& read)
{
    // A date outside the years makes the DateTime invalid; that is caught here and reported with
    // the text of what the driver read.
    if (!dateTime.isValid())
        throw EVariantError(QStringLiteral("'%1' is outside the years %2 to %3")
                                .arg(read.toString())
                                .arg(DateTime::firstYear)
                                .arg(DateTime::lastYear));
    return FieldValue(dateTime);
}

} // namespace

QString FieldValue::toText() const
{
    // Doubles use the locale's shortest exact form, and booleans use "True" or "False", the words
    // valueFromText reads back. A DateTime gives its locale display text, not its ISO form.
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            // Unassigned and bytes have no text form, so both throw EVariantError.
            if constexpr (std::is_same_v<T, Unassigned> || std::is_same_v<T, QByteArray>)
                throwInvalidConversion();
            else if constexpr (std::is_same_v<T, Null>)
                return QString();
            else if constexpr (std::is_same_v<T, qint64>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, double>)
                return QLocale().toString(v, 'g', QLocale::FloatingPointShortest);
            else if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("True") : QStringLiteral("False");
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else
                return dateTimeDisplayText(v);
        },
        m_value);
}

QVariant FieldValue::toVariant(TFieldType type) const
{
    return std::visit(
        [type](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            // Unassigned throws, and a null becomes a QVariant of the field type's meta type that
            // holds no value.
            if constexpr (std::is_same_v<T, Unassigned>)
                throwInvalidConversion();
            else if constexpr (std::is_same_v<T, Null>)
                return QVariant(metaTypeOf(type));
            else if constexpr (std::is_same_v<T, qint64>)
                return QVariant(qlonglong(v));
            else if constexpr (std::is_same_v<T, DateTime>)
                return QVariant(v.toIsoText()); // the text it was read as, so it matches itself
            else
                return QVariant(v);
        },
        m_value);
}

FieldValue FieldValue::fromVariant(const QVariant& value, TFieldType type)
{
    // Checked first, so a typed null from the driver counts as null whatever its type.
    if (value.isNull())
        return FieldValue::null();
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return FieldValue(qint64(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldValue(value.toDouble());
    case QMetaType::Bool:
        return FieldValue(value.toBool());
    case QMetaType::QString: {
        QString text = value.toString();
        if (isDateTimeType(type)) {
            // A text that is not a date-time stays text, so that it still matches itself.
            if (auto dateTime = DateTime::fromIsoText(text))
                return FieldValue(*dateTime);
        }
        return FieldValue(std::move(text));
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        // Only the QDateTime's date and its time to the millisecond are taken.
        return dateTimeValue(DateTime(dateTime.date(), dateTime.time()), value);
    }
    case QMetaType::QDate:
        // A date alone becomes midnight of that day.
        return dateTimeValue(DateTime(value.toDate(), QTime(0, 0)), value);
    case QMetaType::QTime:
        // A time alone counts from the zero day of the date-time scale.
        return FieldValue(DateTime(QDate(1899, 12, 30), value.toTime()));
    case QMetaType::QByteArray:
        return FieldValue(value.toByteArray());
    default:
        // Any other type is kept as its text.
        return FieldValue(value.toString());
    }
}

QString dateTimeDisplayText(const DateTime& value)
{
    const QLocale locale;
    QString text = locale.toString(value.date(), QLocale::ShortFormat);
    // Midnight shows the date alone, since hasTimeOfDay is false for zero microseconds.
    if (value.hasTimeOfDay())
        text += u' ' + locale.toString(value.time(), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
    return text;
}

QString withoutTimeZone(const QString& timeFormat)
{
    QString result;
    result.reserve(timeFormat.size());
    bool quoted = false;
    for (QChar c : timeFormat) {
        if (c == u'\'')
            quoted = !quoted;
        // Unquoted 't' letters are the time-zone sections and are dropped; quote marks themselves
        // are kept.
        if (!quoted && c == u't')
            continue;
        result += c;
    }
    // simplified trims and collapses the blanks left around the removed zone, so "h:mm:ss AP t"
    // gives "h:mm:ss AP".
    return result.simplified();
}
