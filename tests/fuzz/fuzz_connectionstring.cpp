// Connection strings: whatever the text, parsing ends in entries or an EDatabaseError, entries
// survive being written back, and no message depends on the password.
//
// Input: three lines, the text before a Password pair, the password, and the text after it.

#include "connectionstring.h"
#include "exceptions.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

[[noreturn]] void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qUtf8Printable(detail));
    std::abort();
}

// What parsing gives: the entries, or the message of the error.
struct Outcome
{
    std::optional<ConnectionString> parsed;
    QString message;
};

Outcome parse(const QString& text)
{
    try {
        return {ConnectionString::parse(text), {}};
    } catch (const EDatabaseError& e) {
        return {std::nullopt, e.message()};
    }
}

QString quoted(const QString& value)
{
    QString text = value;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// The entries written back with every value quoted read as the same entries.
void checkRoundTrip(const ConnectionString& parsed)
{
    QString text;
    for (const auto& entry : parsed.entries())
        text += entry.key + u'=' + quoted(entry.value) + u';';
    const Outcome again = parse(text);
    if (!again.parsed)
        fail("entries written back do not parse", again.message);
    const auto& a = parsed.entries();
    const auto& b = again.parsed->entries();
    if (a.size() != b.size())
        fail("entries written back read as a different number of entries", text);
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].value != b[i].value)
            fail("an entry written back reads differently", text);
    }
}

// The password with every character that is not syntax (';', '=', quotes, blanks) replaced by
// another: the text keeps its structure, so nothing that parsing says may change.
QString lookalike(const QString& password)
{
    QString other = password;
    for (QChar& c : other) {
        if (c == u';' || c == u'=' || c == u'"' || c == u'\'' || c.isSpace())
            continue;
        c = c == u'a' ? u'b' : u'a';
    }
    return other;
}

// Two passwords of the same structure give the same outcome, message for message; a password
// followed by nothing or by ';' reads back as itself, unless a later pair sets it again.
void checkPasswordIndependence(const QString& before, const QString& password, const QString& after,
                               bool quote)
{
    const auto text = [&](const QString& p) {
        return before + QStringLiteral("Password=") + (quote ? quoted(p) : p) + after;
    };
    const Outcome one = parse(text(password));
    const Outcome two = parse(text(lookalike(password)));
    if (bool(one.parsed) != bool(two.parsed) || one.message != two.message)
        fail("the outcome depends on the password", one.message + QStringLiteral(" | ") + two.message);

    if (!one.parsed || !(after.isEmpty() || after.startsWith(u';')))
        return;
    const Outcome rest = parse(after.mid(1));
    if (rest.parsed && !rest.parsed->contains(u"Password") && one.parsed->value(u"Password") != password)
        fail("the password reads back as another text", one.parsed->value(u"Password"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = input.split(u'\n');
    const QString before = lines.value(0);
    const QString password = lines.value(1);
    const QString after = lines.mid(2).join(u' ');

    for (const QString& text : {input, before + after}) {
        const Outcome outcome = parse(text);
        if (outcome.parsed)
            checkRoundTrip(*outcome.parsed);
    }

    // Only a pair that starts where an entry starts is a password: after nothing, or after ';'
    // outside quotes, which is where a text that parses on its own ends.
    const bool entryStart =
        before.trimmed().isEmpty() || (before.trimmed().endsWith(u';') && parse(before).parsed.has_value());
    if (!entryStart)
        return 0;
    checkPasswordIndependence(before, password, after, true);
    // Unquoted, as users write it, when it stays one value: no ';', no quote at its start, no
    // blanks at its ends.
    const bool plain = !password.isEmpty() && !password.contains(u';') && password.trimmed() == password &&
                       !password.startsWith(u'"') && !password.startsWith(u'\'');
    if (plain)
        checkPasswordIndependence(before, password, after, false);
    return 0;
}
