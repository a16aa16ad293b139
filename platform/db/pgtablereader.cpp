#include "pgtablereader.h"

#include "exceptions.h"
#include "pgsupport.h"

#include <QtEndian>

#include <libpq-fe.h>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace {

// How a column's binary value becomes a field value.
enum class Reading { Integer, Boolean, Float, Text, DateTimeText, Bytes, Timestamp, Date };

std::optional<Reading> binaryReading(Oid type)
{
    switch (type) {
    case pg::Int2Oid:
    case pg::Int4Oid:
    case pg::Int8Oid:
        return Reading::Integer;
    case pg::BoolOid:
        return Reading::Boolean;
    case pg::Float4Oid:
    case pg::Float8Oid:
        return Reading::Float;
    case pg::TextOid:
    case pg::VarcharOid:
    case pg::BpcharOid:
    case pg::NameOid:
        return Reading::Text;
    case pg::ByteaOid:
        return Reading::Bytes;
    case pg::TimestampOid:
        return Reading::Timestamp;
    case pg::DateOid:
        return Reading::Date;
    default:
        return std::nullopt;
    }
}

// The type a column is read as: its own when its binary form is read here, otherwise what the
// driver made of it, a float for a number and the text for anything else.
Oid readAs(Oid type)
{
    if (binaryReading(type))
        return type;
    return type == pg::NumericOid ? pg::Float8Oid : pg::TextOid;
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Result checked(PGconn* connection, PGresult* raw, ExecStatusType expected)
{
    Result result(raw, &PQclear);
    if (!result || PQresultStatus(result.get()) != expected)
        pg::throwError(connection, result.get());
    return result;
}

template <typename T> T bigEndian(const char* data)
{
    return qFromBigEndian<T>(data);
}

double floatValue(const char* data, int length)
{
    if (length == 4) {
        const quint32 bits = bigEndian<quint32>(data);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    const quint64 bits = bigEndian<quint64>(data);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The server counts days and microseconds from 2000-01-01.
constexpr qint64 epochJulianDay = 2451545;
constexpr qint64 usecPerDay = Q_INT64_C(86400000000);

// The server's own spelling of a date outside the years 1 to 9999 ("0044-03-15 BC",
// "10000-01-01"), which it reads back as the same date.
QString serverDateText(QDate date)
{
    const int year = date.year(); // Qt counts 1 BC as -1
    return QStringLiteral("%1-%2-%3")
        .arg(qAbs(year), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString bcSuffix(QDate date)
{
    return date.year() < 0 ? QStringLiteral(" BC") : QString();
}

void appendDate(RecordSet& rows, qint32 days)
{
    if (days == std::numeric_limits<qint32>::max() || days == std::numeric_limits<qint32>::min()) {
        rows.emplaceValue(QString::fromLatin1(days > 0 ? "infinity" : "-infinity"));
        return;
    }
    const QDate date = QDate::fromJulianDay(epochJulianDay + days);
    if (DateTime::isInRange(date))
        rows.emplaceValue(DateTime::fromDate(date));
    else
        rows.emplaceValue(serverDateText(date) + bcSuffix(date));
}

void appendTimestamp(RecordSet& rows, qint64 usec)
{
    if (usec == std::numeric_limits<qint64>::max() || usec == std::numeric_limits<qint64>::min()) {
        rows.emplaceValue(QString::fromLatin1(usec > 0 ? "infinity" : "-infinity"));
        return;
    }
    qint64 days = usec / usecPerDay;
    qint64 usecOfDay = usec % usecPerDay;
    if (usecOfDay < 0) {
        usecOfDay += usecPerDay;
        --days;
    }
    const QDate date = QDate::fromJulianDay(epochJulianDay + days);
    if (DateTime::isInRange(date)) {
        rows.emplaceValue(DateTime::fromMicroseconds(date, usecOfDay));
        return;
    }
    const qint64 seconds = usecOfDay / 1000000;
    QString text = serverDateText(date) + QStringLiteral(" %1:%2:%3.%4")
                                              .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                              .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                              .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                                              .arg(usecOfDay % 1000000, 6, 10, QLatin1Char('0'));
    rows.emplaceValue(text + bcSuffix(date));
}

// Whether a binary value of this length is one of the reading's type.
bool fits(Reading reading, int length)
{
    switch (reading) {
    case Reading::Integer:
        return length == 2 || length == 4 || length == 8;
    case Reading::Boolean:
        return length == 1;
    case Reading::Float:
        return length == 4 || length == 8;
    case Reading::Timestamp:
        return length == 8;
    case Reading::Date:
        return length == 4;
    case Reading::DateTimeText:
    case Reading::Text:
    case Reading::Bytes:
        return true;
    }
    return false;
}

void appendValue(RecordSet& rows, Reading reading, const char* data, int length)
{
    switch (reading) {
    case Reading::Integer:
        if (length == 2)
            rows.emplaceValue(qint64(bigEndian<qint16>(data)));
        else if (length == 4)
            rows.emplaceValue(qint64(bigEndian<qint32>(data)));
        else
            rows.emplaceValue(bigEndian<qint64>(data));
        return;
    case Reading::Boolean:
        rows.emplaceValue(data[0] != 0);
        return;
    case Reading::Float:
        rows.emplaceValue(floatValue(data, length));
        return;
    case Reading::DateTimeText:
        // Kept as text when it is no date-time we can write back unchanged.
        if (const auto dateTime = DateTime::fromIsoText(QLatin1StringView(data, length))) {
            rows.emplaceValue(*dateTime);
            return;
        }
        [[fallthrough]];
    case Reading::Text:
        rows.emplaceValue(QString::fromUtf8(data, length));
        return;
    case Reading::Bytes:
        rows.emplaceValue(QByteArray(data, length));
        return;
    case Reading::Timestamp:
        appendTimestamp(rows, bigEndian<qint64>(data));
        return;
    case Reading::Date:
        appendDate(rows, bigEndian<qint32>(data));
        return;
    }
}

// The SELECT of the whole table, with each column cast to what it is read as (readAs), and how to
// read each column. The server describes the plain SELECT first: the table's own types decide.
struct Plan
{
    QByteArray sql;
    QList<Reading> readings;
};

Plan plan(PGconn* connection, const QString& table, const QList<FieldDef>& columns,
          const QStringList& orderBy)
{
    const auto select = [&](const QStringList& items) {
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(items.join(QStringLiteral(", ")), table);
        if (!orderBy.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", "));
        return sql.toUtf8();
    };
    QStringList names;
    for (const FieldDef& column : columns)
        names.append(column.name);
    const QByteArray plain = select(names);
    checked(connection, PQprepare(connection, "", plain.constData(), 0, nullptr), PGRES_COMMAND_OK);
    const Result description = checked(connection, PQdescribePrepared(connection, ""), PGRES_COMMAND_OK);

    Plan result;
    QStringList items;
    for (int c = 0; c < columns.size(); ++c) {
        const Oid type = PQftype(description.get(), c);
        const Oid read = readAs(type);
        items.append(read == type ? names[c] : names[c] + (read == pg::TextOid ? "::text" : "::float8"));
        const Reading reading = *binaryReading(read);
        result.readings.append(reading == Reading::Text && isDateTimeType(columns[c].dataType)
                                   ? Reading::DateTimeText
                                   : reading);
    }
    result.sql = select(items);
    return result;
}

// One message of COPY's binary stream: the header (first), then a row, a 16-bit field count and per
// field a 32-bit length (-1 for null) and the value; a negative count is the trailer. Returns why
// the message cannot be read, or nothing.
QString appendCopyMessage(RecordSet& rows, const Plan& plan, const char* at, const char* const last,
                          bool& header)
{
    const auto malformed = [] { return QStringLiteral("The server sent a malformed row"); };
    if (header) {
        // Signature (11 bytes), flags (4), extension length (4) and extension.
        if (last - at < 19)
            return malformed();
        const quint32 extension = bigEndian<quint32>(at + 15);
        if (extension > quint32(last - at - 19))
            return malformed();
        at += 19 + extension;
        header = false;
    }
    if (last - at < 2)
        return {};
    const int fields = bigEndian<qint16>(at);
    at += 2;
    if (fields < 0)
        return {}; // the trailer
    const int columnCount = int(plan.readings.size());
    if (fields != columnCount)
        return QStringLiteral("The server sent rows of %1 columns, not %2").arg(fields).arg(columnCount);
    for (int c = 0; c < fields; ++c) {
        if (last - at < 4)
            return malformed();
        const qint32 size = bigEndian<qint32>(at);
        at += 4;
        if (size < 0) {
            rows.emplaceValue(FieldValue::Null{});
            continue;
        }
        if (size > last - at || !fits(plan.readings[c], size))
            return malformed();
        appendValue(rows, plan.readings[c], at, size);
        at += size;
    }
    return {};
}

RecordSet readCopy(PGconn* connection, const Plan& plan)
{
    const QByteArray copy = "COPY (" + plan.sql + ") TO STDOUT (FORMAT binary)";
    checked(connection, PQexec(connection, copy.constData()), PGRES_COPY_OUT);
    RecordSet rows(int(plan.readings.size()));
    bool header = true;
    QString refused; // once set, the rest of the stream is only drained
    char* buffer = nullptr;
    int length;
    while ((length = PQgetCopyData(connection, &buffer, 0)) > 0) {
        std::unique_ptr<char, decltype(&PQfreemem)> owned(buffer, &PQfreemem);
        if (refused.isEmpty())
            refused = appendCopyMessage(rows, plan, buffer, buffer + length, header);
    }
    // The outcome, and nothing left behind for the connection's next statement.
    Result outcome(PQgetResult(connection), &PQclear);
    while (PGresult* more = PQgetResult(connection))
        PQclear(more);
    if (length == -2)
        pg::throwError(connection, outcome.get());
    checked(connection, outcome.release(), PGRES_COMMAND_OK);
    if (!refused.isEmpty())
        throw EDatabaseError(refused);
    return rows;
}

} // namespace

RecordSet readPostgresTable(PGconn* connection, const QString& table, const QList<FieldDef>& columns,
                            const QStringList& orderBy)
{
    return readCopy(connection, plan(connection, table, columns, orderBy));
}
