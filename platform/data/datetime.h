#pragma once

#include <QDate>
#include <QLatin1StringView>
#include <QString>
#include <QTime>

#include <optional>

// A naive date-time (no time zone) with microsecond precision, in the years 1 to 9999: the years
// that four-digit text forms, both databases and the locale's date formats have in common.
//
// It remembers the text form it was read in, so that a value read from the database is written
// back byte for byte in a search condition, whatever program stored it. Equality compares the
// instant only.
class DateTime
{
public:
    // How the value is spelt as text.
    enum class Form : quint8 {
        Canonical, // "yyyy-MM-dd HH:mm:ss" with ".zzz"/".zzzzzz" only when needed
        DateOnly,  // "yyyy-MM-dd"
        Minutes,   // "yyyy-MM-dd HH:mm"
        Seconds,   // "yyyy-MM-dd HH:mm:ss"
        Fraction,  // "yyyy-MM-dd HH:mm:ss.f…" with fractionDigits digits
    };

    static constexpr int firstYear = 1;
    static constexpr int lastYear = 9999;
    static bool isInRange(QDate date) { return date.year() >= firstYear && date.year() <= lastYear; }

    // A date outside the years gives an invalid value.
    DateTime() = default;
    DateTime(QDate date, QTime time); // time to the millisecond
    static DateTime fromMicroseconds(QDate date, qint64 microsecondOfDay);
    static DateTime fromDate(QDate date); // spelt as a date alone

    // Parses the ISO-like forms SQLite and PostgreSQL use ("2024-01-02", "2024-01-02 03:04",
    // "2024-01-02T03:04:05", "2024-01-02 03:04:05.123456"); nothing else.
    static std::optional<DateTime> fromIsoText(QStringView text);
    // The same for 8-bit text (as a database hands it out); non-ASCII bytes never parse.
    static std::optional<DateTime> fromIsoText(QLatin1StringView text);

    bool isValid() const { return m_date.isValid(); }
    QDate date() const { return m_date; }
    QTime time() const; // truncated to the millisecond
    qint64 microsecondOfDay() const { return m_usecOfDay; }
    bool hasTimeOfDay() const { return m_usecOfDay != 0; }

    // The text form it was read in (Canonical for values made here). An invalid value has none:
    // throws EVariantError, so that it never reaches a database.
    QString toIsoText() const;
    // The same text, ASCII, written to `buffer` (isoTextCapacity bytes, no terminator); returns
    // its length. For binding without a temporary string. Throws as toIsoText.
    static constexpr int isoTextCapacity = 40;
    int writeIsoText(char* buffer) const;

    friend bool operator==(const DateTime& a, const DateTime& b)
    {
        return a.m_date == b.m_date && a.m_usecOfDay == b.m_usecOfDay;
    }
    friend bool operator<(const DateTime& a, const DateTime& b)
    {
        return a.m_date < b.m_date || (a.m_date == b.m_date && a.m_usecOfDay < b.m_usecOfDay);
    }

private:
    template <typename Text> static std::optional<DateTime> parseIso(Text text);

    QDate m_date;
    qint64 m_usecOfDay = 0;
    Form m_form = Form::Canonical;
    quint8 m_fractionDigits = 0;
    bool m_isoT = false; // 'T' between date and time
};
