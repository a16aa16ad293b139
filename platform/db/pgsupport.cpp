/*
 * Turns libpq errors into EDatabaseError with the server's message and numeric SQLSTATE, and
 * rewrites '?' placeholders into the server's numbered $n form. Both placeholder functions share
 * one scan that ignores characters inside single or double quotes, so the count and the numbering
 * always agree.
 */
#include "pgsupport.h"

#include "exceptions.h"

namespace pg {

QString errorMessage(PGconn* connection, const PGresult* result)
{
    if (result) {
        if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
            return QString::fromUtf8(primary);
    }
    // libpq's own texts (a lost connection) may run over several lines.
    return QString::fromUtf8(PQerrorMessage(connection)).section(u'\n', 0, 0).trimmed();
}

int errorCode(const PGresult* result)
{
    // A missing result or field gives 0, and so does an SQLSTATE with letters, such as 42P01,
    // which fails toInt.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    bool numeric = false;
    const int code = state ? QByteArray(state).toInt(&numeric) : 0;
    return numeric ? code : 0;
}

void throwError(PGconn* connection, const PGresult* result)
{
    throw EDatabaseError(errorMessage(connection, result), errorCode(result));
}

namespace {

// Visits each character of a statement, telling whether it is a '?' placeholder: one outside
// quoted texts and names.
template <typename Visit> void visitPlaceholders(const QString& sql, Visit visit)
{
    // Null while outside quotes; otherwise the opening quote, until the same character closes it.
    // A doubled quote, as in 'it''s', closes and at once reopens, so the scan stays inside the
    // text.
    QChar quote;
    for (QChar c : sql) {
        bool placeholder = false;
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else {
            placeholder = c == u'?';
        }
        visit(c, placeholder);
    }
}

} // namespace

int placeholderCount(const QString& sql)
{
    int count = 0;
    visitPlaceholders(sql, [&](QChar, bool placeholder) { count += placeholder; });
    return count;
}

QByteArray numberedPlaceholders(const QString& sql)
{
    QString text;
    text.reserve(sql.size() + 16);
    int number = 0;
    visitPlaceholders(sql, [&](QChar c, bool placeholder) {
        // For example "a=? AND b='?'" becomes "a=$1 AND b='?'".
        if (placeholder)
            text += u'$' + QString::number(++number);
        else
            text += c;
    });
    return text.toUtf8();
}

} // namespace pg
