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
};

void TestConnectionString::parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Pairs>("pairs");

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
    QTest::newRow("empty") << "" << Pairs{};
    QTest::newRow("blanks and empty pairs")
        << " a = 1 ;; b=two words ; " << Pairs{{"a", "1"}, {"b", "two words"}};
    QTest::newRow("quoted separator") << "Extended Properties=\"Excel 8.0;HDR=Yes\";x=1"
                                      << Pairs{{"Extended Properties", "Excel 8.0;HDR=Yes"}, {"x", "1"}};
    QTest::newRow("single quotes") << "p='it''s; fine'" << Pairs{{"p", "it's; fine"}};
    QTest::newRow("doubled quote") << "p=\"say \"\"hi\"\"\"" << Pairs{{"p", "say \"hi\""}};
    QTest::newRow("quoted blanks kept") << "p=\"  x  \"" << Pairs{{"p", "  x  "}};
    QTest::newRow("equals in value") << "Password=a=b" << Pairs{{"Password", "a=b"}};
    QTest::newRow("empty unquoted") << "a=;b=2" << Pairs{{"a", ""}, {"b", "2"}};
}

void TestConnectionString::parses()
{
    QFETCH(QString, text);
    QFETCH(Pairs, pairs);
    const ConnectionString parsed = ConnectionString::parse(text);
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
    QCOMPARE(parsed.value(u"Jet OLEDB:Database Password"), QString());
    QVERIFY(!parsed.contains(u"Password"));
    QCOMPARE(ConnectionString::parse(u"a=1;A=2").value(u"a"), "2"); // the last one counts
}

void TestConnectionString::refuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("no equals") << "Provider=x;secret"
                               << "Invalid connection string: a part has no '='";
    QTest::newRow("no key") << "=x"
                            << "Invalid connection string: a value has no key";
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
        QFAIL("no error");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.message(), message);
        QVERIFY(!e.message().contains(u"secret")); // values never show
    }
}

QTEST_GUILESS_MAIN(TestConnectionString)
#include "tst_connectionstring.moc"
