/*
 * Tests for ConnectionString::parse, which splits text into ordered key/value entries and throws
 * EDatabaseError on malformed input. The `parses` rows give a text and the pairs expected in
 * order, and the test compares them with `entries()`. `lookupIgnoresCase` checks that `value()`
 * and `contains()` match keys without regard to case. `refuses` checks the exact error message for
 * each malformed text. `unquotedPasswordNeverShows` places raw passwords inside a full connection
 * string and checks that any error names only keys, never the value's letters.
 */
#include "connectionstring.h"
#include "exceptions.h"
#include "tempdatabase.h"

#include <QTest>

using Pairs = QList<std::pair<QString, QString>>;

class TestConnectionString : public QObject
{
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void lookupIgnoresCase();
    void refuses_data();
    void refuses();
    void unquotedPasswordNeverShows_data();
    void unquotedPasswordNeverShows();
};

void TestConnectionString::parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Pairs>("pairs");

    // The two workspace strings keep every key in written order, and keys with an empty value
    // still appear as entries, with "" as the value.
    QTest::newRow("workspace 1") << TempDatabase::connectionString1()
                                 << Pairs{{"Provider", "Microsoft.Jet.OLEDB.4.0"},
                                          {"Data Source", "db1.mdb"},
                                          {"Persist Security Info", "False"}};
    QTest::newRow("workspace 2") << TempDatabase::connectionString2()
                                 << Pairs{{"Provider", "Microsoft.Jet.OLEDB.4.0"},
                                          {"User ID", "Admin"},
                                          {"Data Source", "db1.mdb"},
                                          {"Mode", "Share Deny None"},
                                          {"Extended Properties", ""},
                                          {"Jet OLEDB:System database", ""},
                                          {"Jet OLEDB:Registry Path", ""},
                                          {"Jet OLEDB:Database Password", ""},
                                          {"Jet OLEDB:Engine Type", "5"},
                                          {"Jet OLEDB:Database Locking Mode", "1"}};
    // Empty text is not an error; it yields no entries at all.
    QTest::newRow("empty") << "" << Pairs{};
    // Blanks around keys and values are trimmed, but the inner blank in "two words" stays. The
    // empty part between ";;" and the part after the final ';' are skipped, not refused.
    QTest::newRow("blanks and empty pairs")
        << " a = 1 ;; b=two words ; " << Pairs{{"a", "1"}, {"b", "two words"}};
    // A ';' inside a double-quoted value does not end the pair, and the quotes themselves are
    // removed from the value.
    QTest::newRow("quoted separator") << "Extended Properties=\"Excel 8.0;HDR=Yes\";x=1"
                                      << Pairs{{"Extended Properties", "Excel 8.0;HDR=Yes"}, {"x", "1"}};
    // Inside single quotes a doubled '' gives one quote character, and the ';' stays part of the
    // value.
    QTest::newRow("single quotes") << "p='it''s; fine'" << Pairs{{"p", "it's; fine"}};
    // Within double quotes, each doubled "" stands for one literal quote character.
    QTest::newRow("doubled quote") << "p=\"say \"\"hi\"\"\"" << Pairs{{"p", "say \"hi\""}};
    // Blanks inside quotes are kept even though unquoted values are trimmed.
    QTest::newRow("quoted blanks kept") << "p=\"  x  \"" << Pairs{{"p", "  x  "}};
    // Only the first '=' separates the key from the value, so "Password=a=b" gives the value
    // "a=b".
    QTest::newRow("equals in value") << "Password=a=b" << Pairs{{"Password", "a=b"}};
    // An unquoted empty value is allowed and does not swallow the next pair.
    QTest::newRow("empty unquoted") << "a=;b=2" << Pairs{{"a", ""}, {"b", "2"}};
}

void TestConnectionString::parses()
{
    QFETCH(QString, text);
    QFETCH(Pairs, pairs);
    const ConnectionString parsed = ConnectionString::parse(text);
    // The entries are rebuilt as plain pairs so that QCOMPARE checks their order and any
    // duplicates, not just which keys are present.
    Pairs got;
    for (const auto& entry : parsed.entries())
        got.append({entry.key, entry.value});
    QCOMPARE(got, pairs);
}

void TestConnectionString::lookupIgnoresCase()
{
    const ConnectionString parsed = ConnectionString::parse(TempDatabase::connectionString2());
    QCOMPARE(parsed.value(u"data source"), "db1.mdb");
    QCOMPARE(parsed.value(u"PROVIDER"), "Microsoft.Jet.OLEDB.4.0");
    QVERIFY(parsed.contains(u"jet oledb:database password"));
    // The key is present with an empty value, so value() equals an empty QString. The next line
    // shows that contains() is what tells a present key from an absent one.
    QCOMPARE(parsed.value(u"Jet OLEDB:Database Password"), QString());
    QVERIFY(!parsed.contains(u"Password"));
    // Keys that differ only in case count as the same key.
    QCOMPARE(ConnectionString::parse(u"a=1;A=2").value(u"a"), "2"); // the last one counts
}

void TestConnectionString::refuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The offending part here is "secret"; the message reports only that some part lacks '='.
    QTest::newRow("no equals") << "Provider=x;secret"
                               << "Invalid connection string: a part has no '='";
    QTest::newRow("no key") << "=x"
                            << "Invalid connection string: a value has no key";
    // The message names the key whose quoted value never closes, not the value itself.
    QTest::newRow("open quote") << "Password=\"secret;x=1"
                                << "Invalid connection string: the value of 'Password' has no closing quote";
    QTest::newRow("text after quote")
        << "Password=\"a\"secret"
        << "Invalid connection string: text after the quoted value of 'Password'";
}

void TestConnectionString::refuses()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        ConnectionString::parse(text);
        // This point is reached only if parse returns normally, which these rows must not do.
        QFAIL("no error");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.message(), message);
        // Every row puts "secret" in a value or a stray part, so this proves the message never
        // repeats parsed content.
        QVERIFY(!e.message().contains(u"secret")); // values never show
    }
}

void TestConnectionString::unquotedPasswordNeverShows_data()
{
    // Passwords written into a connection string without quotes: an unquoted ';' ends the value,
    // and what follows is parsed as more pairs. A parse error then names the password's key
    // only, so the message is the same whatever letters the password has.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // empty: parses
    // The piece after the unquoted ';' becomes a new key, so the message points to it by its
    // position after 'Password' and never quotes the password's letters.
    const QString openQuote =
        "Invalid connection string: the value of a key after 'Password' has no closing quote";
    const QString afterQuote =
        "Invalid connection string: text after the quoted value of a key after 'Password'";
    const QString noEquals = "Invalid connection string: a part has no '='";
    // "se;cr" ends Password at "se", and "cr" becomes a part with no '='.
    QTest::newRow("semicolon") << "se;cr" << noEquals;
    // "cr=et" parses as one more ordinary pair, so nothing is refused.
    QTest::newRow("semicolon, equals") << "se;cr=et" << QString();
    QTest::newRow("semicolon, equals, quote") << "se;cr=\"et" << openQuote;
    QTest::newRow("other letters") << "xy;zw=\"vu" << openQuote;
    QTest::newRow("single quote") << "se;cr='et" << openQuote;
    QTest::newRow("quoted piece") << "se;cr=\"e\"t" << afterQuote;
    // Backslashes are plain characters. The string ends Password at "\", then the part "\=" opens
    // a quote that nothing closes, so the openQuote message results.
    QTest::newRow("backslashes") << "\\;\\=\"\\" << openQuote;
    // A leading quote makes Password's own value quoted; with no closing quote the error names
    // 'Password' directly.
    QTest::newRow("starts with a quote")
        << "\"secret"
        << "Invalid connection string: the value of 'Password' has no closing quote";
    // The single-quoted "sec" closes properly, and the trailing "ret" is text after the quote.
    QTest::newRow("quoted then more")
        << "'sec'ret"
        << "Invalid connection string: text after the quoted value of 'Password'";
}

void TestConnectionString::unquotedPasswordNeverShows()
{
    QFETCH(QString, password);
    QFETCH(QString, message);
    // Pairs follow the password, so a ';' inside it splits off a part that is parsed together with
    // "Data Source".
    const QString text =
        "Provider=PostgreSQL;User ID=demo;Password=" + password + ";Data Source=db:5432/demo";
    QString error;
    try {
        ConnectionString::parse(text);
    } catch (const EDatabaseError& e) {
        error = e.message();
    }
    // `error` stays empty when parse succeeds, which matches the rows whose message is an empty
    // QString.
    QCOMPARE(error, message);
}

QTEST_GUILESS_MAIN(TestConnectionString)
#include "tst_connectionstring.moc"
