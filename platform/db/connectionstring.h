#pragma once

#include <QList>
#include <QString>

// The "key=value;…" pairs of a connection string. Keys compare case-insensitively; a value may be
// quoted with double or single quotes (to hold ';' or blanks at its ends, or to be empty: ""), a
// quote inside a quoted value is written twice.
class ConnectionString
{
public:
    struct Entry
    {
        QString key;
        QString value;
    };

    ConnectionString() = default;
    // Throws EDatabaseError for a pair without '=' or an unterminated quote. The message names
    // the key at fault, never a value (values may be passwords); after an unquoted password value
    // it names that key instead, as the text that follows may be a piece of the password.
    static ConnectionString parse(QStringView text);

    const QList<Entry>& entries() const { return m_entries; }
    bool contains(QStringView key) const;
    // The value of the last pair with this key; empty when there is none.
    QString value(QStringView key) const;

private:
    QList<Entry> m_entries;
};
