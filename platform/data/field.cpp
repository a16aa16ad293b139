/*
 * Turns text typed into a grid cell into a field's value, turns values into display text, and
 * binds each TField to a TDataSet. Parsing runs from valueFromText to parseDateTime, then to
 * parseDate and parseTime. These try the ISO form first, then the locale's formats loosened by
 * relaxedFormat, with two-digit years moved into a window around today. A field points to its data
 * set while the data set's m_fields list holds the field; setDataSet and the destructor change
 * both sides together. value and setValue hand reads and writes to the data set's virtual
 * fieldValue and setFieldValue.
 */
#include "field.h"

#include "characters.h"
#include "dataset.h"
#include "exceptions.h"

#include <QLocale>

#include <optional>

namespace {

// Qt's one-letter numeric sections accept one or two digits, so typed dates and times need not
// be zero-padded: "dd" becomes "d", "HH" becomes "H" and so on, outside quoted literals.
QString relaxedFormat(const QString& format)
{
    QString result;
    result.reserve(format.size());
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A quote opens or closes a literal; the quote mark itself is copied, and letters between
        // quotes are kept as they are.
        if (c == u'\'')
            quoted = !quoted;
        result += c;
        if (quoted || !QStringView(u"dMhHms").contains(c))
            continue;
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        // Only a run of exactly two letters shrinks: "dd.MM.yyyy" becomes "d.M.yyyy", while a
        // single letter or a run such as "MMM" is copied whole.
        if (run == 2) {
            ++i; // drop the second letter
        } else {
            for (qsizetype k = 1; k < run; ++k)
                result += c;
            i += run - 1;
        }
    }
    return result;
}

// A two-digit year lies within 50 years of today, as desktop date input has it.
int windowedYear(int twoDigitYear)
{
    const int threshold = QDate::currentDate().year() - 50;
    // Rounds the threshold down to its century, adds the two digits, and moves on a century if the
    // result falls below: with a threshold of 1975, 30 gives 1930 and then 2030, while 80 gives
    // 1980.
    int year = threshold - threshold % 100 + twoDigitYear;
    if (year < threshold)
        year += 100;
    return year;
}

QDate parseAnyYear(const QString& text, const QLocale& locale)
{
    const QString format = relaxedFormat(locale.dateFormat(QLocale::ShortFormat));
    const bool twoDigitYear = format.contains(u"yy") && !format.contains(u"yyyy");
    if (twoDigitYear) {
        // A four-digit year typed into a two-digit-year format is taken as it is.
        QString fullYear = format;
        // Every "yy" becomes "yyyy", so the same format can read a year typed with four digits.
        fullYear.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
        const QDate date = locale.toDate(text, fullYear);
        if (date.isValid())
            return date;
    }
    const QDate date = locale.toDate(text, format);
    if (date.isValid() && twoDigitYear) {
        // Only the last two digits of the year as read are kept and windowed; a day missing from
        // the windowed year, such as 29 February, leaves the date as read.
        const QDate windowed(windowedYear(date.year() % 100), date.month(), date.day());
        if (windowed.isValid())
            return windowed;
    }
    return date;
}

// A date in the locale's short format, in the years a DateTime holds (the locale's formats
// would also read e.g. "4 Mar -7508").
std::optional<QDate> parseDate(const QString& text, const QLocale& locale)
{
    const QDate date = parseAnyYear(text, locale);
    if (!date.isValid() || !DateTime::isInRange(date))
        return std::nullopt;
    return date;
}

std::optional<QTime> parseTime(const QString& text, const QLocale& locale)
{
    // Tried in order, and the first valid result wins: the locale's long and short time formats
    // without their time-zone part, then 24-hour forms with and without seconds. Each is relaxed,
    // so hours and minutes may have one digit.
    const QString formats[] = {
        withoutTimeZone(locale.timeFormat(QLocale::LongFormat)),
        withoutTimeZone(locale.timeFormat(QLocale::ShortFormat)),
        QStringLiteral("H:mm:ss"),
        QStringLiteral("H:mm"),
    };
    for (const QString& format : formats) {
        const QTime time = locale.toTime(text, relaxedFormat(format));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

// A date in the locale's short format, optionally followed by a blank and a time in its long or
// short format; or the ISO form. Values made here take the canonical text form.
std::optional<DateTime> parseDateTime(const QString& text)
{
    // Rebuilding through fromMicroseconds drops the spelling the ISO text was read in.
    if (auto iso = DateTime::fromIsoText(text))
        return DateTime::fromMicroseconds(iso->date(), iso->microsecondOfDay());

    const QLocale locale;
    // A date alone gives midnight.
    if (auto date = parseDate(text, locale))
        return DateTime(*date, QTime(0, 0));
    // The date ends at one of the blanks; the time (which may hold blanks itself) follows.
    for (qsizetype i = text.indexOf(u' '); i > 0; i = text.indexOf(u' ', i + 1)) {
        // Each blank is tried from left to right as the end of the date. If the left part is a
        // date but the rest is not a time, the loop moves on to the next blank. A time with no
        // date in front never parses.
        const auto date = parseDate(text.left(i), locale);
        if (!date)
            continue;
        if (const auto time = parseTime(text.mid(i + 1).trimmed(), locale))
            return DateTime(*date, *time);
    }
    return std::nullopt;
}

bool isIntegerType(TFieldType type)
{
    // ftAutoInc is listed here, so a plain TField of that type parses integers the same way
    // TAutoIncField does.
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
           type == ftLargeint;
}

FieldValue integerFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return FieldValue::null();
    bool ok = false;
    // Plain digits with an optional sign are read first; the locale's reading comes second and
    // also accepts its group separators.
    qint64 value = trimmed.toLongLong(&ok);
    if (!ok)
        value = QLocale().toLongLong(trimmed, &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return FieldValue(value);
}

} // namespace

TField::TField(QObject* owner, TFieldType dataType, const QString& fieldName)
    : QObject(owner), m_dataType(dataType), m_fieldName(fieldName)
{}

TField::~TField()
{
    // Keeps the data set's list from holding a pointer to a destroyed field.
    if (m_dataSet)
        m_dataSet->m_fields.removeOne(this);
}

int TField::index() const
{
    // The position is looked up in the list on each call, so it reflects fields added or removed
    // before this one.
    return m_dataSet ? int(m_dataSet->m_fields.indexOf(this)) : -1;
}

void TField::setDataSet(TDataSet* dataSet)
{
    // Binding to the same data set again does nothing, so the field is never listed twice.
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->m_fields.removeOne(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->m_fields.append(this);
}

FieldValue TField::value(ValueRole role) const
{
    // An unbound field has no values; the error names the component by objectName, and the field.
    if (!m_dataSet)
        throw EDatabaseError(
            componentMessage(objectName(), QStringLiteral("Field '%1' has no dataset").arg(m_fieldName)));
    return m_dataSet->fieldValue(*this, role);
}

void TField::setValue(const FieldValue& v, ValueRole role)
{
    if (!m_dataSet)
        throw EDatabaseError(
            componentMessage(objectName(), QStringLiteral("Field '%1' has no dataset").arg(m_fieldName)));
    m_dataSet->setFieldValue(*this, role, v);
}

QString TField::displayText(const FieldValue& v) const
{
    if (!v.hasValue())
        return QString();
    // Bytes get a placeholder because toText throws for them.
    if (v.holds<QByteArray>())
        return QStringLiteral("(Bytes)");
    return v.toText();
}

FieldValue TField::valueFromText(const QString& text) const
{
    // Only a truly empty text is null here. Blanks go on to the type's parser: integer parsing
    // trims them to null, while float parsing rejects them.
    if (text.isEmpty())
        return FieldValue::null();
    if (isIntegerType(m_dataType))
        return integerFromText(text);
    switch (m_dataType) {
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        bool ok = false;
        const double value = QLocale().toDouble(text.trimmed(), &ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        return FieldValue(value);
    }
    case ftBoolean:
        // These are the words toText writes for booleans, matched in any case but not trimmed.
        if (text.compare(u"True", Qt::CaseInsensitive) == 0)
            return FieldValue(true);
        if (text.compare(u"False", Qt::CaseInsensitive) == 0)
            return FieldValue(false);
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    case ftDate:
    case ftTime:
    case ftDateTime:
        // All three types take a full DateTime, so a text holding only a time does not parse.
        if (const auto dateTime = parseDateTime(text.trimmed()))
            return FieldValue(*dateTime);
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    default:
        // Every other type, text included, takes the text unchanged.
        return FieldValue(text);
    }
}

FieldValue TAutoIncField::valueFromText(const QString& text) const
{
    // Skips the base's empty check and goes straight to integerFromText, which trims, so blank
    // text also gives null.
    return integerFromText(text);
}

TWideStringField::TWideStringField(QObject* owner, const QString& fieldName, int size)
    : TField(owner, ftWideString, fieldName)
{
    setSize(size);
}

FieldValue TWideStringField::valueFromText(const QString& text) const
{
    if (text.isEmpty())
        return FieldValue::null();
    // A size of 0 or less sets no limit. When nothing was cut, the text itself is stored;
    // otherwise the cut view becomes a new string.
    const QStringView kept = size() > 0 ? leftCharacters(text, size()) : QStringView(text);
    return FieldValue(kept.size() == text.size() ? text : kept.toString());
}

QString TDateTimeField::displayText(const FieldValue& v) const
{
    // Other alternatives, such as text that did not parse as a date-time, fall back to the base
    // display.
    if (v.holds<DateTime>())
        return dateTimeDisplayText(v.get<DateTime>());
    return TField::displayText(v);
}

FieldValue TDateTimeField::valueFromText(const QString& text) const
{
    // The text is trimmed first, so unlike in the base, a text of only blanks gives null.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return FieldValue::null();
    if (const auto dateTime = parseDateTime(trimmed))
        return FieldValue(*dateTime);
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}
