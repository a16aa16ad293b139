/*
 * Splits a connection string into key/value entries in text order, keeping duplicate keys, and
 * looks them up by key ignoring case. parse walks the text once, each pass taking one segment up
 * to the next ';' or one quoted value, so a quoted value may hold ';' and '='. contains scans from
 * the front, while value scans from the back.
 */
#include "connectionstring.h"

#include "exceptions.h"

namespace {

// A key is secret when it contains "password" anywhere or equals "pwd", both ignoring case:
// "DbPassword" matches, "pwdx" does not.
bool isSecretKey(QStringView key)
{
    return key.contains(u"password", Qt::CaseInsensitive) || key.compare(u"pwd", Qt::CaseInsensitive) == 0;
}

} // namespace

ConnectionString ConnectionString::parse(QStringView text)
{
    ConnectionString result;
    // After an unquoted password an unquoted ';' may have cut the password short, and what
    // follows may be a piece of it: errors then name the password's key, never the text.
    QString secretKey;
    const auto keyName = [&secretKey](const QString& key) {
        return secretKey.isEmpty() ? QStringLiteral("'%1'").arg(key)
                                   : QStringLiteral("a key after '%1'").arg(secretKey);
    };
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        const qsizetype equals = text.indexOf(u'=', pos);
        const qsizetype semicolon = text.indexOf(u';', pos);
        // When a ';' comes before the next '=', or no '=' is left, this segment has no key. For
        // "a=1;;b=2" the middle segment is empty and is skipped.
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            // A segment without '=': only blanks (an empty pair) are allowed.
            const qsizetype end = semicolon < 0 ? size : semicolon;
            // The segment itself is not shown: it could be a value.
            if (!text.mid(pos, end - pos).trimmed().isEmpty())
                throw EDatabaseError(QStringLiteral("Invalid connection string: a part has no '='"));
            pos = end + 1;
            continue;
        }

        Entry entry;
        entry.key = text.mid(pos, equals - pos).trimmed().toString();
        if (entry.key.isEmpty())
            throw EDatabaseError(QStringLiteral("Invalid connection string: a value has no key"));
        pos = equals + 1;
        while (pos < size && text[pos].isSpace())
            ++pos;

        // Only the quote character that opened the value closes it, so the other kind is ordinary
        // text. A doubled quote adds one quote character: 'it''s' gives it's.
        if (pos < size && (text[pos] == u'"' || text[pos] == u'\'')) {
            const QChar quote = text[pos++];
            bool closed = false;
            while (pos < size) {
                if (text[pos] == quote) {
                    if (pos + 1 < size && text[pos + 1] == quote) {
                        entry.value += quote;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    closed = true;
                    break;
                }
                entry.value += text[pos++];
            }
            if (!closed)
                throw EDatabaseError(
                    QStringLiteral("Invalid connection string: the value of %1 has no closing quote")
                        .arg(keyName(entry.key)));
            while (pos < size && text[pos].isSpace())
                ++pos;
            // After the closing quote only blanks may follow before ';' or the end. The ++pos
            // below steps over that ';', or past size at the end, which ends the loop.
            if (pos < size && text[pos] != u';')
                throw EDatabaseError(
                    QStringLiteral("Invalid connection string: text after the quoted value of %1")
                        .arg(keyName(entry.key)));
            ++pos;
        } else {
            const qsizetype end = semicolon < 0 ? size : semicolon;
            entry.value = text.mid(pos, end - pos).trimmed().toString();
            pos = end + 1;
            // Only an unquoted value can be cut short by ';', so only that case sets secretKey.
            // The first secret key found is the one kept for later messages.
            if (secretKey.isEmpty() && isSecretKey(entry.key))
                secretKey = entry.key;
        }
        result.m_entries.append(std::move(entry));
    }
    return result;
}

bool ConnectionString::contains(QStringView key) const
{
    for (const Entry& entry : m_entries) {
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ConnectionString::value(QStringView key) const
{
    // Searching from the back makes the last duplicate win: for "a=1;A=2", value("a") gives "2".
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (it->key.compare(key, Qt::CaseInsensitive) == 0)
            return it->value;
    }
    return QString();
}
