/*
 * Tests the value layer. DateTime is checked for reading and writing ISO text, for its year range
 * and for round trips. FieldValue is checked for its unassigned, null and value states, equality,
 * text and variant conversion. TDateTimeField display and typed input are run under Italian and
 * American locales, with TWideStringField trimming to its size. Last come field lookup and binding
 * on a small data set. Many tests change the default locale, and cleanup restores the C locale
 * after each one so no locale carries over to the next test.
 */
#include "dataset.h"
#include "datetime.h"
#include "exceptions.h"
#include "field.h"
#include "fieldvalue.h"

#include <QDateTime>
#include <QTest>

namespace {

// Day-first locale, with 24-hour times.
const QLocale italian(QLocale::Italian, QLocale::Italy);
// Month-first locale, with AM/PM times.
const QLocale american(QLocale::English, QLocale::UnitedStates);

// Builds a DateTime from calendar parts; parts not given are zero, so dt(2024, 1, 2) is midnight.
DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return DateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// A one-record data set, enough to drive fields.
class OneRecordDataSet : public TDataSet
{
public:
    using TDataSet::TDataSet;
    // Moves to the browse state, which checkActive requires.
    void open() { setState(dsBrowse); }
    FieldValue fieldValue(const TField& field, ValueRole) const override
    {
        // QList::value gives a default FieldValue, which is unassigned, for an index with no
        // stored slot.
        return m_values.value(field.index());
    }
    void setFieldValue(TField& field, ValueRole, const FieldValue& value) override
    {
        // Grows the list to the current field count before writing, so each bound field has a slot
        // at its index.
        m_values.resize(fields().size());
        m_values[field.index()] = value;
    }

private:
    // One value per field, indexed by the field's position in the data set.
    QList<FieldValue> m_values;
};

} // namespace

// These types travel through QTest data columns and so must be known to the meta-type system.
Q_DECLARE_METATYPE(DateTime)
Q_DECLARE_METATYPE(FieldValue)
Q_DECLARE_METATYPE(TFieldType)

class TestFieldValue : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and undoes the QLocale::setDefault calls made by the locale
    // rows.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void isoTextRoundTrips_data();
    void isoTextRoundTrips();
    void isoTextRejects_data();
    void isoTextRejects();
    void canonicalText_data();
    void canonicalText();
    void outsideTheYears_data();
    void outsideTheYears();

    void threeStates();
    void toText_data();
    void toText();
    void toTextRefuses_data();
    void toTextRefuses();

    void fromVariant_data();
    void fromVariant();

    void displayText_data();
    void displayText();
    void dateTimeFromText_data();
    void dateTimeFromText();
    void dateTimeFromTextRefuses_data();
    void dateTimeFromTextRefuses();
    void displayTextReadsBack_data();
    void displayTextReadsBack();

    void textKeepsItsSize_data();
    void textKeepsItsSize();
    void otherFieldsFromText();
    void dataSetFields();
};

void TestFieldValue::isoTextRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<DateTime>("value");
    QTest::addColumn<qint64>("usecOfDay");

    // 3 h 4 min 5 s is 11045 s, which is 11045000000 microseconds.
    QTest::newRow("seconds") << "2024-01-02 03:04:05" << dt(2024, 1, 2, 3, 4, 5) << qint64(11045000000);
    QTest::newRow("T and zero millis")
        << "2024-01-02T03:04:05.000" << dt(2024, 1, 2, 3, 4, 5) << qint64(11045000000);
    QTest::newRow("date only") << "2024-01-02" << dt(2024, 1, 2) << qint64(0);
    QTest::newRow("minutes") << "2024-01-02 03:04" << dt(2024, 1, 2, 3, 4) << qint64(11040000000);
    QTest::newRow("T minutes") << "2024-01-02T03:04" << dt(2024, 1, 2, 3, 4) << qint64(11040000000);
    // A single fraction digit is tenths: .1 is 100 ms, giving 11045100000 µs.
    QTest::newRow("one digit") << "2024-01-02 03:04:05.1" << dt(2024, 1, 2, 3, 4, 5, 100)
                               << qint64(11045100000);
    // 23:59:59.999 on a leap day is 86399 s plus 999 ms, which is 86399999000 µs, the last
    // millisecond of the day.
    QTest::newRow("millis") << "2024-02-29 23:59:59.999" << dt(2024, 2, 29, 23, 59, 59, 999)
                            << qint64(86399999000);
    // Six fraction digits keep microseconds, which dt cannot express.
    QTest::newRow("micros") << "2024-01-02 03:04:05.123456"
                            << DateTime::fromMicroseconds(QDate(2024, 1, 2), 11045123456)
                            << qint64(11045123456);
    QTest::newRow("micros zero") << "1999-12-31 00:00:00.000000" << dt(1999, 12, 31) << qint64(0);
}

void TestFieldValue::isoTextRoundTrips()
{
    QFETCH(QString, text);
    QFETCH(DateTime, value);
    QFETCH(qint64, usecOfDay);

    const auto parsed = DateTime::fromIsoText(text);
    QVERIFY(parsed);
    QCOMPARE(parsed->microsecondOfDay(), usecOfDay);
    QCOMPARE(parsed->date(), value.date());
    QVERIFY(*parsed == value);
    // A parsed value writes back exactly the text it was read from, in any of these forms. A value
    // built from parts writes the canonical form that canonicalText checks.
    QCOMPARE(parsed->toIsoText(), text);

    // Bytes as the database hands them out read the same.
    const QByteArray bytes = text.toLatin1();
    // Same parse through the Latin-1 view overload, as driver bytes arrive.
    const auto fromBytes = DateTime::fromIsoText(QLatin1StringView(bytes));
    QVERIFY(fromBytes);
    QCOMPARE(fromBytes->microsecondOfDay(), usecOfDay);
    QCOMPARE(fromBytes->toIsoText(), text);
}

void TestFieldValue::isoTextRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("month 13") << "2024-13-01";
    QTest::newRow("30 February") << "2024-02-30";
    QTest::newRow("hour 24") << "2024-01-02 24:00";
    // The fraction must have one to six digits; this row and the next check both limits.
    QTest::newRow("seven digits") << "2024-01-02 03:04:05.1234567";
    QTest::newRow("empty fraction") << "2024-01-02 03:04:05.";
    QTest::newRow("zone") << "2024-01-02 03:04:05Z";
    QTest::newRow("offset") << "2024-01-02 03:04:05+01:00";
    QTest::newRow("leading blank") << " 2024-01-02";
    // Every field must be zero-padded to its full width.
    QTest::newRow("unpadded") << "2024-1-2";
    QTest::newRow("one-digit second") << "2024-01-02 03:04:5";
    QTest::newRow("local form") << "02/01/2024";
    QTest::newRow("julian day") << "2460311.5";
    // Only ASCII digits count as digits.
    QTest::newRow("wide digit") << u"2024-01-0\u0662"_qs; // an Arabic-Indic two
}

void TestFieldValue::isoTextRejects()
{
    QFETCH(QString, text);
    QVERIFY(!DateTime::fromIsoText(text));
    // UTF-8 bytes seen as Latin-1 match the text for ASCII rows. The wide digit becomes two
    // non-digit characters and is refused as well.
    const QByteArray bytes = text.toUtf8();
    QVERIFY(!DateTime::fromIsoText(QLatin1StringView(bytes)));
}

void TestFieldValue::canonicalText_data()
{
    QTest::addColumn<DateTime>("value");
    QTest::addColumn<QString>("text");
    // Canonical form: a space separator, seconds always shown, and no fraction at a whole second.
    QTest::newRow("midnight") << dt(2024, 1, 2) << "2024-01-02 00:00:00";
    QTest::newRow("seconds") << dt(2024, 1, 2, 13, 4, 5) << "2024-01-02 13:04:05";
    // Whole milliseconds give exactly three fraction digits.
    QTest::newRow("millis") << dt(2024, 1, 2, 13, 4, 5, 7) << "2024-01-02 13:04:05.007";
    // One microsecond past midnight needs all six digits.
    QTest::newRow("micros") << DateTime::fromMicroseconds(QDate(2024, 1, 2), 1)
                            << "2024-01-02 00:00:00.000001";
    // The year is zero-padded to four digits.
    QTest::newRow("early year") << dt(812, 3, 4) << "0812-03-04 00:00:00";
}

void TestFieldValue::canonicalText()
{
    QFETCH(DateTime, value);
    QFETCH(QString, text);
    QCOMPARE(value.toIsoText(), text);
    const auto parsed = DateTime::fromIsoText(text);
    QVERIFY(parsed);
    QVERIFY(*parsed == value);
}

void TestFieldValue::outsideTheYears_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("held");
    // QDate has no year 0, so year -1 is 1 BC, the day before the first held date.
    QTest::newRow("1 BC") << QDate(-1, 12, 31) << false;
    QTest::newRow("7509 BC") << QDate(-7508, 3, 4) << false;
    QTest::newRow("year 10000") << QDate(10000, 1, 1) << false;
    QTest::newRow("first day") << QDate(1, 1, 1) << true;
    QTest::newRow("last day") << QDate(9999, 12, 31) << true;
}

void TestFieldValue::outsideTheYears()
{
    // A date-time outside the years 1 to 9999 never comes to be, is never written, and is never
    // read as another value.
    QFETCH(QDate, date);
    QFETCH(bool, held);
    // Building from an out-of-range date does not throw; it gives an invalid value.
    const DateTime value(date, QTime(12, 0));
    QCOMPARE(value.isValid(), held);
    QCOMPARE(DateTime::fromMicroseconds(date, 0).isValid(), held);
    // The driver's form of a date-time: a UTC QDateTime.
    const QVariant read(QDateTime(date, QTime(12, 0), Qt::UTC));
    if (held) {
        QCOMPARE(value.date(), date);
        QVERIFY(FieldValue::fromVariant(read, ftDateTime) == FieldValue(value));
        // Canonical text read back keeps the date, even at the ends of the range.
        QCOMPARE(DateTime::fromIsoText(value.toIsoText())->date(), date);
        return;
    }
    // Each route that would write or read an out-of-range value throws EVariantError instead.
    QVERIFY_THROWS_EXCEPTION(EVariantError, value.toIsoText());
    QVERIFY_THROWS_EXCEPTION(EVariantError, FieldValue(value).toVariant(ftDateTime));
    QVERIFY_THROWS_EXCEPTION(EVariantError, FieldValue::fromVariant(read, ftDateTime));
    // A plain QDate variant is refused too.
    QVERIFY_THROWS_EXCEPTION(EVariantError, FieldValue::fromVariant(QVariant(date), ftDateTime));
}

void TestFieldValue::threeStates()
{
    // A default FieldValue is unassigned, a state apart from database null.
    const FieldValue unassigned;
    const FieldValue null = FieldValue::null();
    QVERIFY(unassigned.isUnassigned() && !unassigned.isNull() && !unassigned.hasValue());
    QVERIFY(null.isNull() && !null.isUnassigned() && !null.hasValue());
    QVERIFY(FieldValue(0).hasValue());
    QVERIFY(FieldValue(QString()).hasValue()); // a text, even an empty one, is a value

    QVERIFY(unassigned != null);
    QVERIFY(null == FieldValue::null());
    QVERIFY(FieldValue(0) != null);
    QVERIFY(FieldValue("") != null);
    // Integer widths compare as one type.
    QVERIFY(FieldValue(1) == FieldValue(qint64(1)));
    QVERIFY(FieldValue(1) != FieldValue(1.0)); // different types never compare equal
    QVERIFY(FieldValue("a") != FieldValue("A"));
    // The same instant in another text form is the same value.
    QVERIFY(FieldValue(*DateTime::fromIsoText(u"2024-01-02T03:04:05.000")) ==
            FieldValue(dt(2024, 1, 2, 3, 4, 5)));
    QVERIFY(FieldValue(dt(2024, 1, 2, 3, 4, 5)) != FieldValue(dt(2024, 1, 2, 3, 4, 6)));
}

void TestFieldValue::toText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<QString>("text");
    // Integers get no group separators, even in a locale that has them.
    QTest::newRow("integer") << italian << FieldValue(-1234567) << "-1234567";
    QTest::newRow("text") << italian << FieldValue(u"Niccolò 😀"_qs) << u"Niccolò 😀"_qs;
    QTest::newRow("null") << italian << FieldValue::null() << "";
    // Booleans print True/False whatever the locale.
    QTest::newRow("true") << italian << FieldValue(true) << "True";
    QTest::newRow("false") << american << FieldValue(false) << "False";
    // Doubles use the locale's decimal separator.
    QTest::newRow("double it") << italian << FieldValue(1.5) << "1,5";
    QTest::newRow("double us") << american << FieldValue(0.1) << "0.1";
    // Date-times use the same short locale form as displayText.
    QTest::newRow("date-time it") << italian << FieldValue(dt(2024, 1, 2, 3, 4, 5)) << "02/01/24 03:04:05";
}

void TestFieldValue::toText()
{
    QFETCH(QLocale, locale);
    QFETCH(FieldValue, value);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    QCOMPARE(value.toText(), text);
}

void TestFieldValue::toTextRefuses_data()
{
    QTest::addColumn<FieldValue>("value");
    QTest::newRow("unassigned") << FieldValue();
    // Byte data has no text form and fails the same way as an unassigned value.
    QTest::newRow("bytes") << FieldValue(QByteArray("\x01\x02", 2));
}

void TestFieldValue::toTextRefuses()
{
    QFETCH(FieldValue, value);
    try {
        value.toText();
        QFAIL("no error");
    } catch (const EVariantError& e) {
        QCOMPARE(e.message(), "Invalid variant type conversion");
    }
}

void TestFieldValue::fromVariant_data()
{
    QTest::addColumn<QVariant>("variant");
    QTest::addColumn<TFieldType>("type");
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<QVariant>("boundAs"); // what toVariant gives back to the database

    // An integer from the driver stays an integer and binds back as qlonglong.
    QTest::newRow("integer") << QVariant(qlonglong(7)) << ftAutoInc << FieldValue(7)
                             << QVariant(qlonglong(7));
    // A typed null text reads as null and binds back as a null of the same QString type.
    QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>()) << ftWideString
                               << FieldValue::null() << QVariant(QMetaType::fromType<QString>());
    // A null date-time, even from an untyped QVariant, binds as a null QString, because date-times
    // are bound as text.
    QTest::newRow("null date-time") << QVariant() << ftDateTime << FieldValue::null()
                                    << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("empty text") << QVariant(u""_qs) << ftWideString << FieldValue(u""_qs) << QVariant(u""_qs);
    // ISO text in a date-time column becomes a DateTime, and binding gives back the exact text
    // read.
    QTest::newRow("date-time text") << QVariant(u"2024-01-02T03:04:05.000"_qs) << ftDateTime
                                    << FieldValue(dt(2024, 1, 2, 3, 4, 5))
                                    << QVariant(u"2024-01-02T03:04:05.000"_qs);
    QTest::newRow("date-only text") << QVariant(u"2024-01-02"_qs) << ftDateTime << FieldValue(dt(2024, 1, 2))
                                    << QVariant(u"2024-01-02"_qs);
    // Text that is not a date-time is kept as text, not refused.
    QTest::newRow("not a date-time") << QVariant(u"yesterday"_qs) << ftDateTime << FieldValue(u"yesterday"_qs)
                                     << QVariant(u"yesterday"_qs);
    QTest::newRow("date text in text column") << QVariant(u"2024-01-02"_qs) << ftWideString
                                              << FieldValue(u"2024-01-02"_qs) << QVariant(u"2024-01-02"_qs);
    // A number in a date-time column stays a double and is not read as a date.
    QTest::newRow("number in date-time column")
        << QVariant(2460311.5) << ftDateTime << FieldValue(2460311.5) << QVariant(2460311.5);
    // A driver QDateTime has no source text, so it binds as canonical text: 6 ms gives .006.
    QTest::newRow("driver date-time")
        << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)) << ftDateTime
        << FieldValue(dt(2024, 1, 2, 3, 4, 5, 6)) << QVariant(u"2024-01-02 03:04:05.006"_qs);
    QTest::newRow("bytes") << QVariant(QByteArray("ab")) << ftBlob << FieldValue(QByteArray("ab"))
                           << QVariant(QByteArray("ab"));
}

void TestFieldValue::fromVariant()
{
    QFETCH(QVariant, variant);
    QFETCH(TFieldType, type);
    QFETCH(FieldValue, value);
    QFETCH(QVariant, boundAs);

    const FieldValue read = FieldValue::fromVariant(variant, type);
    // Checks that both hold the same storage alternative, not only that they compare equal.
    QCOMPARE(read.storage().index(), value.storage().index());
    QVERIFY(read == value);
    const QVariant bound = read.toVariant(type);
    // Null state and meta type are checked on their own, so a null or value of the wrong type
    // fails the row.
    QCOMPARE(bound.isNull(), boundAs.isNull());
    QCOMPARE(bound.metaType(), boundAs.metaType());
    QCOMPARE(bound, boundAs);
}

void TestFieldValue::displayText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<DateTime>("value");
    QTest::addColumn<QString>("text");
    // Italian form is dd/MM/yy with a 24-hour time.
    QTest::newRow("it time") << italian << dt(2024, 1, 2, 13, 4, 5) << "02/01/24 13:04:05";
    // At exact midnight the time part is left out.
    QTest::newRow("it midnight") << italian << dt(2024, 1, 2) << "02/01/24";
    // Any time past midnight shows the time, but milliseconds are never shown.
    QTest::newRow("it one milli") << italian << dt(2024, 1, 2, 0, 0, 0, 1) << "02/01/24 00:00:00";
    // American form is M/d/yy with an AM/PM time.
    QTest::newRow("us time") << american << dt(2024, 1, 2, 13, 4, 5) << "1/2/24 1:04:05 PM";
    QTest::newRow("us midnight") << american << dt(2024, 12, 31) << "12/31/24";
}

void TestFieldValue::displayText()
{
    QFETCH(QLocale, locale);
    QFETCH(DateTime, value);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    QCOMPARE(dateTimeDisplayText(value), text);
    // A field with no owner and no data set can still format and parse values passed to it.
    TDateTimeField field(nullptr, "data");
    QCOMPARE(field.displayText(FieldValue(value)), text);
    // Null displays as an empty string.
    QCOMPARE(field.displayText(FieldValue::null()), QString());
}

void TestFieldValue::dateTimeFromText_data()
{
    // The window rows are built from the current year, so their expected years move with the
    // clock.
    const int thisYear = QDate::currentDate().year();
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<FieldValue>("value");
    QTest::newRow("it date") << italian << "02/01/24" << FieldValue(dt(2024, 1, 2));
    QTest::newRow("it unpadded") << italian << "2/1/24" << FieldValue(dt(2024, 1, 2));
    QTest::newRow("it four-digit year") << italian << "02/01/1960" << FieldValue(dt(1960, 1, 2));
    QTest::newRow("it long time") << italian << "02/01/24 13:04:05" << FieldValue(dt(2024, 1, 2, 13, 4, 5));
    QTest::newRow("it short time") << italian << "02/01/24 13:04" << FieldValue(dt(2024, 1, 2, 13, 4));
    // Leading, trailing and repeated blanks between date and time are accepted.
    QTest::newRow("it blanks") << italian << "  02/01/24   13:04 " << FieldValue(dt(2024, 1, 2, 13, 4));
    // ISO text is accepted whatever the locale.
    QTest::newRow("iso") << italian << "2024-01-02 03:04:05" << FieldValue(dt(2024, 1, 2, 3, 4, 5));
    // In the C locale, the first and last held seconds of the range still read.
    QTest::newRow("first day") << QLocale::c() << "1 Jan 0001" << FieldValue(dt(1, 1, 1));
    QTest::newRow("last second") << QLocale::c() << "31 Dec 9999 23:59:59"
                                 << FieldValue(dt(9999, 12, 31, 23, 59, 59));
    // Empty or all-blank input means null, not an error.
    QTest::newRow("empty") << italian << "" << FieldValue::null();
    QTest::newRow("blank") << american << "  " << FieldValue::null();
    QTest::newRow("us date") << american << "1/2/24" << FieldValue(dt(2024, 1, 2));
    QTest::newRow("us long time") << american << "1/2/24 1:04:05 PM" << FieldValue(dt(2024, 1, 2, 13, 4, 5));
    QTest::newRow("us short time") << american << "12/31/2023 9:15 AM" << FieldValue(dt(2023, 12, 31, 9, 15));
    // American input also takes a 24-hour time with no AM/PM.
    QTest::newRow("us 24-hour time") << american << "1/2/24 13:04" << FieldValue(dt(2024, 1, 2, 13, 4));
    // Two-digit years fall within 50 years of today.
    QTest::newRow("window past") << italian
                                 << QStringLiteral("01/01/%1").arg((thisYear - 49) % 100, 2, 10, QChar(u'0'))
                                 << FieldValue(dt(thisYear - 49, 1, 1));
    QTest::newRow("window future")
        << italian << QStringLiteral("01/01/%1").arg((thisYear + 49) % 100, 2, 10, QChar(u'0'))
        << FieldValue(dt(thisYear + 49, 1, 1));
}

void TestFieldValue::dateTimeFromText()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(FieldValue, value);
    QLocale::setDefault(locale);
    TDateTimeField field(nullptr, "data");
    const FieldValue read = field.valueFromText(text);
    // On failure, prints the canonical text of what was read, or "null".
    QVERIFY2(read == value, qPrintable(read.hasValue() ? read.get<DateTime>().toIsoText() : u"null"_qs));
    if (read.hasValue()) // values typed by a user take the canonical form
        QCOMPARE(read.get<DateTime>().toIsoText(), value.get<DateTime>().toIsoText());
}

void TestFieldValue::dateTimeFromTextRefuses_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("word") << italian << "ieri";
    QTest::newRow("31 February") << italian << "31/02/24";
    // Month 31 in day-first order is refused rather than swapped.
    QTest::newRow("us order in it") << italian << "12/31/24";
    QTest::newRow("hour 25") << italian << "02/01/24 25:00";
    QTest::newRow("time only") << italian << "13:04";
    // Trailing words are refused, not ignored.
    QTest::newRow("trailing text") << italian << "02/01/24 13:04 domani";
    QTest::newRow("bad meridiem") << american << "1/2/24 1:04:05 XM";
    // Day 31 in month-first order is refused.
    QTest::newRow("it order in us") << american << "31/12/24";
    // Dates the locale's formats read but no DateTime holds.
    QTest::newRow("year -7508") << QLocale::c() << "4 Mar -7508";
    QTest::newRow("year -7508 with time") << QLocale::c() << "4 Mar -7508 10:00:00";
}

void TestFieldValue::dateTimeFromTextRefuses()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    TDateTimeField field(nullptr, "data");
    try {
        field.valueFromText(text);
        QFAIL("no error");
    } catch (const EConvertError& e) {
        // The message quotes the typed text unchanged.
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid date and time").arg(text));
    }
}

void TestFieldValue::displayTextReadsBack_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<DateTime>("value");
    // Each case runs under both locales.
    for (const auto& [name, locale] : {std::pair{"it", italian}, std::pair{"us", american}}) {
        QTest::addRow("%s afternoon", name) << locale << dt(2024, 7, 15, 17, 45, 30);
        // Midnight displays as a date only and must still read back as midnight.
        QTest::addRow("%s midnight", name) << locale << dt(2001, 3, 4);
        // One second past midnight forces the time to show.
        QTest::addRow("%s one second", name) << locale << dt(2030, 12, 31, 0, 0, 1);
    }
}

void TestFieldValue::displayTextReadsBack()
{
    // What the grid shows can be typed back and gives the same value.
    QFETCH(QLocale, locale);
    QFETCH(DateTime, value);
    QLocale::setDefault(locale);
    TDateTimeField field(nullptr, "data");
    // Display then parse must give the same value; these values have no sub-second part, which
    // display would drop.
    QVERIFY(field.valueFromText(field.displayText(FieldValue(value))) == FieldValue(value));
}

void TestFieldValue::textKeepsItsSize_data()
{
    // The size counts characters (code points); a cut never splits a surrogate pair.
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    // Field size is 50, so 60 letters keep 50.
    QTest::newRow("sixty letters") << QString(60, u'x') << QString(50, u'x');
    QTest::newRow("fifty letters") << QString(50, u'x') << QString(50, u'x');
    // 49 letters plus one emoji is 50 code points but 51 UTF-16 units, and it is kept whole.
    QTest::newRow("49 letters and an emoji") << QString(49, u'x') + emoji << QString(49, u'x') + emoji;
    // The second emoji would be code point 51, so it is dropped as a whole pair.
    QTest::newRow("49 letters and two emoji")
        << QString(49, u'x') + emoji + emoji << QString(49, u'x') + emoji;
    QTest::newRow("sixty emoji") << emoji.repeated(60) << emoji.repeated(50);
    // "Niccolò " is 8 code points, so 8 + 42 = 50 and 3 emoji go.
    QTest::newRow("accents and emoji")
        << u"Niccolò "_qs + emoji.repeated(45) << u"Niccolò "_qs + emoji.repeated(42);
    // An unpaired high surrogate counts as one code point: 49 + 1 + 1 = 51, so the final y is cut.
    QTest::newRow("lone surrogate counts one")
        << QString(49, u'x') + QChar(0xD83D) + u'y' << QString(49, u'x') + QChar(0xD83D);
}

void TestFieldValue::textKeepsItsSize()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    TWideStringField nome(nullptr, "nome", 50);
    const FieldValue value = nome.valueFromText(text);
    QCOMPARE(value.get<QString>(), kept);
    // Code-point count is the smaller of the input's count and 50.
    QCOMPARE(value.get<QString>().toUcs4().size(), qMin<qsizetype>(text.toUcs4().size(), 50));
}

void TestFieldValue::otherFieldsFromText()
{
    TWideStringField nome(nullptr, "nome", 50);
    QCOMPARE(nome.size(), 50);
    // Only the empty string gives null; a single blank is kept as text, so text input is not
    // trimmed.
    QVERIFY(nome.valueFromText("") == FieldValue::null());
    QVERIFY(nome.valueFromText(" ") == FieldValue(" "));

    TAutoIncField id(nullptr, "id");
    QVERIFY(id.valueFromText("42") == FieldValue(42));
    QVERIFY(id.valueFromText("") == FieldValue::null());
    // Text that is not a whole integer throws EConvertError.
    QVERIFY_THROWS_EXCEPTION(EConvertError, id.valueFromText("4x2"));
}

void TestFieldValue::dataSetFields()
{
    QObject owner;
    // owner parents the data set and both fields; the test deletes some of them by hand below.
    auto* table = new OneRecordDataSet(&owner);
    table->setObjectName("ADOTable1");
    auto* id = new TAutoIncField(&owner, "id");
    auto* nome = new TWideStringField(&owner, "nome", 50);
    // Binding adds the field to the data set's list; index follows binding order, so nome is 1.
    id->setDataSet(table);
    nome->setDataSet(table);
    QCOMPARE(table->fields().size(), 2);
    QCOMPARE(nome->index(), 1);
    // Name lookup ignores case.
    QCOMPARE(table->fieldByName("NOME"), nome);
    // findField gives nullptr for an unknown name, while fieldByName throws.
    QCOMPARE(table->findField("data"), nullptr);

    try {
        table->fieldByName("data");
        QFAIL("no error");
    } catch (const EDatabaseError& e) {
        // Data-set errors are prefixed with the data set's object name.
        QCOMPARE(e.message(), "ADOTable1: Field 'data' not found");
    }
    try {
        // A data set that was never opened refuses until open() is called.
        table->checkActive();
        QFAIL("no error");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.message(), "ADOTable1: Cannot perform this operation on a closed dataset");
    }
    table->open();
    table->checkActive();

    // The value goes through setFieldValue into slot 1 of the data set's list.
    nome->setValue(FieldValue("Anna"));
    QVERIFY(nome->value() == FieldValue("Anna"));
    QCOMPARE(nome->displayText(), "Anna");

    delete id; // a freed field leaves its data set
    QCOMPARE(table->fields().size(), 1);
    // Removing id shifts the remaining field down to index 0.
    QCOMPARE(nome->index(), 0);
    delete table; // and a freed data set unbinds its fields
    QCOMPARE(nome->dataSet(), nullptr);
    // A field with no data set throws when its value is read.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, nome->value());
}

QTEST_GUILESS_MAIN(TestFieldValue)
#include "tst_fieldvalue.moc"
