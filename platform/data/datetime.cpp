/*
 * Builds DateTime values from a date and a time, from microseconds or from ISO-like text, and
 * writes them back as text. parseIso reads each part at a fixed position: year at 0, month at 5,
 * day at 8, separator at 10, hour at 11, minute at 14, second at 17 and fraction from 20. It
 * records the Form and separator it met, so writeIsoText can spell the value the same way. Values
 * not read from text stay Canonical, and their spelling is chosen from the microseconds. The
 * charAt overloads let the helpers work on both UTF-16 and Latin-1 views.
 */
#include "datetime.h"

#include "exceptions.h"

namespace {

constexpr qint64 usecPerSecond = 1000000;
constexpr qint64 usecPerDay = 86400 * usecPerSecond;

char16_t charAt(QStringView text, qsizetype pos)
{
    return text[pos].unicode();
}

char16_t charAt(QLatin1StringView text, qsizetype pos)
{
    // A Latin-1 byte above 127 maps to a code unit above 127, so it never matches a digit or a
    // separator.
    return char16_t(uchar(text[pos].toLatin1()));
}

// Reads exactly `count` decimal digits at `pos`; -1 when any is missing.
template <typename Text> int readDigits(Text text, qsizetype pos, int count)
{
    // The bounds check comes before any read, so a short text gives -1 instead of reading past its
    // end; parseIso relies on this when it reads parts before checking the length.
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = charAt(text, pos + i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Writes `value` as `count` zero-padded digits.
void putDigits(char*& out, qint64 value, int count)
{
    // Fills from the last position back, so year 5 with count 4 writes "0005"; digits beyond count
    // are dropped.
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    out += count;
}

qint64 powerOf10(int exponent)
{
    qint64 result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

} // namespace

// An invalid time counts as midnight; milliseconds are scaled by 1000, so the part below a
// millisecond is always 0 here.
DateTime::DateTime(QDate date, QTime time)
    : m_date(isInRange(date) ? date : QDate()),
      m_usecOfDay(time.isValid() ? qint64(time.msecsSinceStartOfDay()) * 1000 : 0)
{}

DateTime DateTime::fromMicroseconds(QDate date, qint64 microsecondOfDay)
{
    DateTime result;
    result.m_date = isInRange(date) ? date : QDate();
    // Clamped to one day: a negative count becomes 0, and 86400000000 or more becomes the day's
    // last microsecond.
    result.m_usecOfDay = qBound<qint64>(0, microsecondOfDay, usecPerDay - 1);
    return result;
}

DateTime DateTime::fromDate(QDate date)
{
    DateTime result = fromMicroseconds(date, 0);
    result.m_form = Form::DateOnly;
    return result;
}

template <typename Text> std::optional<DateTime> DateTime::parseIso(Text text)
{
    // yyyy-MM-dd
    const int year = readDigits(text, 0, 4);
    const int month = readDigits(text, 5, 2);
    const int day = readDigits(text, 8, 2);
    // The digit reads above are bounds-checked on their own; the size test then keeps charAt at 4
    // and 7 inside the text.
    if (year < 0 || month < 0 || day < 0 || text.size() < 10 || charAt(text, 4) != u'-' ||
        charAt(text, 7) != u'-')
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    DateTime result;
    result.m_date = date;
    if (text.size() == 10) {
        result.m_form = Form::DateOnly;
        return result;
    }

    // [ T]HH:mm
    if (charAt(text, 10) != u' ' && charAt(text, 10) != u'T')
        return std::nullopt;
    const int hour = readDigits(text, 11, 2);
    const int minute = readDigits(text, 14, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || text.size() < 16 || charAt(text, 13) != u':')
        return std::nullopt;
    result.m_isoT = charAt(text, 10) == u'T';
    // For example, "03:04" gives (3·3600 + 4·60)·1000000 = 11040000000 microseconds.
    result.m_usecOfDay = (hour * 3600 + minute * 60) * usecPerSecond;
    if (text.size() == 16) {
        result.m_form = Form::Minutes;
        return result;
    }

    // :ss
    const int second = readDigits(text, 17, 2);
    if (charAt(text, 16) != u':' || second < 0 || second > 59)
        return std::nullopt;
    result.m_usecOfDay += second * usecPerSecond;
    if (text.size() == 19) {
        result.m_form = Form::Seconds;
        return result;
    }

    // .f… with 1 to 6 digits; more would not survive a round trip at microsecond precision.
    const qsizetype digits = text.size() - 20;
    if (charAt(text, 19) != u'.' || digits < 1 || digits > 6)
        return std::nullopt;
    const int fraction = readDigits(text, 20, int(digits));
    if (fraction < 0)
        return std::nullopt;
    // The fraction is scaled by its digit count: ".12" reads 12 with 2 digits and adds 12·10^4 =
    // 120000 microseconds.
    result.m_usecOfDay += fraction * powerOf10(6 - int(digits));
    result.m_form = Form::Fraction;
    result.m_fractionDigits = quint8(digits);
    return result;
}

std::optional<DateTime> DateTime::fromIsoText(QStringView text)
{
    return parseIso(text);
}

std::optional<DateTime> DateTime::fromIsoText(QLatin1StringView text)
{
    return parseIso(text);
}

QTime DateTime::time() const
{
    return QTime::fromMSecsSinceStartOfDay(int(m_usecOfDay / 1000));
}

int DateTime::writeIsoText(char* buffer) const
{
    if (!isValid())
        throw EVariantError(QStringLiteral("A date and time outside the years %1 to %2 has no text form")
                                .arg(firstYear)
                                .arg(lastYear));

    Form form = m_form;
    int fractionDigits = m_fractionDigits;
    // Canonical picks the shortest exact spelling: no fraction for whole seconds, 3 digits for
    // whole milliseconds (123000 gives ".123"), else 6 (123456 gives ".123456").
    if (form == Form::Canonical) {
        const qint64 fraction = m_usecOfDay % usecPerSecond;
        if (fraction == 0) {
            form = Form::Seconds;
        } else {
            form = Form::Fraction;
            fractionDigits = fraction % 1000 == 0 ? 3 : 6;
        }
    }

    char* out = buffer;
    putDigits(out, m_date.year(), 4);
    *out++ = '-';
    putDigits(out, m_date.month(), 2);
    *out++ = '-';
    putDigits(out, m_date.day(), 2);
    if (form != Form::DateOnly) {
        const qint64 seconds = m_usecOfDay / usecPerSecond;
        *out++ = m_isoT ? 'T' : ' ';
        putDigits(out, seconds / 3600, 2);
        *out++ = ':';
        putDigits(out, seconds / 60 % 60, 2);
        if (form != Form::Minutes) {
            *out++ = ':';
            putDigits(out, seconds % 60, 2);
            if (form == Form::Fraction) {
                *out++ = '.';
                // The microseconds within the second are divided down to fractionDigits, so 120000
                // with 2 digits gives 12, written ".12".
                putDigits(out, m_usecOfDay % usecPerSecond / powerOf10(6 - fractionDigits), fractionDigits);
            }
        }
    }
    return int(out - buffer);
}

QString DateTime::toIsoText() const
{
    // The longest form, "yyyy-MM-dd HH:mm:ss.ffffff", is 26 characters, which fits in
    // isoTextCapacity.
    char buffer[isoTextCapacity];
    return QString::fromLatin1(buffer, writeIsoText(buffer));
}
