#pragma once

// Cases of what a provider reports for an apply, which the real provider (on both engines) and the
// stand-in of fakeappserver.h must both pass, so that the stand-in reports nothing the provider
// would not. Each case: what another user wrote first, this user's changes (made from the rows as
// first read), the error limit, what the apply reports and what the table holds afterwards.

#include "appserver.h"
#include "rowtext.h"

#include <QTest>

// A write of another user, made before this user's apply: a column's new value, or (column -1)
// the row's deletion.
struct OtherWrite
{
    qint64 id;
    int column;
    FieldValue value;
};

// One change of this user; id 0 for an insert.
struct PlannedChange
{
    TUpdateKind kind;
    qint64 id;
    QList<FieldValue> newValues;
};

Q_DECLARE_METATYPE(QList<OtherWrite>)
Q_DECLARE_METATYPE(QList<PlannedChange>)

// A provider over `nomi` holding 1,uno,d1;2,due,d2;3,tre,null, whose table refuses the name
// "vietato".
class ProviderUnderTest
{
public:
    virtual ~ProviderUnderTest() = default;
    virtual DataPacket records() = 0;
    virtual void write(const OtherWrite& write) = 0;
    virtual ApplyResult apply(const Delta& delta, int maxErrors) = 0;
    // Every row by id: "id,nome,dN;…".
    virtual QString table() = 0;
};

namespace providercases {

// Columns of `nomi` that another user writes.
enum Column { Nome = 1, Data = 2 };

// "errors / #i message cur=… found=…|gone|not re-read / #i stored=…"
inline QString describe(const ApplyResult& result)
{
    QStringList parts{QString::number(result.errorCount)};
    for (const UpdateErrorEntry& e : result.errors) {
        QString reread = QStringLiteral("not re-read");
        if (e.reread == UpdateErrorEntry::Reread::Found)
            reread = QStringLiteral("found=") + show(e.databaseValues);
        else if (e.reread == UpdateErrorEntry::Reread::Gone)
            reread = QStringLiteral("gone");
        parts << QStringLiteral("#%1 %2 cur=%3 %4")
                     .arg(e.entryIndex)
                     .arg(e.message, show(e.currentValues), reread);
    }
    for (const StoredRow& row : result.storedRows)
        parts << QStringLiteral("#%1 stored=%2").arg(row.entryIndex).arg(show(row.values));
    return parts.join(QStringLiteral(" / "));
}

inline Delta deltaOf(const DataPacket& packet, const QList<PlannedChange>& changes)
{
    Delta delta{packet.fields, {}};
    const auto rowOf = [&](qint64 id) {
        for (int r = 0; r < packet.rows.rowCount(); ++r) {
            if (packet.rows.value(r, 0) == FieldValue(id))
                return packet.rows.row(r);
        }
        return QList<FieldValue>(packet.fields.size());
    };
    const QList<FieldValue> none(packet.fields.size());
    for (const PlannedChange& change : changes) {
        switch (change.kind) {
        case TUpdateKind::Modified:
            delta.entries.append({change.kind, rowOf(change.id), change.newValues});
            break;
        case TUpdateKind::Deleted:
            delta.entries.append({change.kind, rowOf(change.id), none});
            break;
        case TUpdateKind::Inserted:
            delta.entries.append({change.kind, none, change.newValues});
            break;
        }
    }
    return delta;
}

inline void addColumns()
{
    QTest::addColumn<QList<OtherWrite>>("others");
    QTest::addColumn<QList<PlannedChange>>("changes");
    QTest::addColumn<int>("maxErrors");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("table");
}

inline void addCases()
{
    addColumns();
    const auto M = TUpdateKind::Modified;
    const auto D = TUpdateKind::Deleted;
    const auto I = TUpdateKind::Inserted;
    const FieldValue _;
    const FieldValue null = FieldValue::null();
    const QString notFound = QStringLiteral("Record not found or changed by another user");
    const auto conflict = [&](int index, const QString& rest) {
        return QStringLiteral("#%1 %2 %3").arg(index).arg(notFound, rest);
    };

    QTest::newRow("change vs change of another field")
        << QList<OtherWrite>{{2, Data, day(9)}} << QList<PlannedChange>{{M, 2, {_, "mine", _}}} << -1
        << "1 / " + conflict(0, "cur=-,-,d9 found=2,due,d9") << "1,uno,d1;2,due,d9;3,tre,null";
    // The value both wrote is not reported, yet the re-read row holds it.
    QTest::newRow("same value written by both")
        << QList<OtherWrite>{{2, Nome, "Same"}, {2, Data, day(9)}}
        << QList<PlannedChange>{{M, 2, {_, "Same", _}}} << -1
        << "1 / " + conflict(0, "cur=-,-,d9 found=2,Same,d9") << "1,uno,d1;2,Same,d9;3,tre,null";
    QTest::newRow("change vs delete")
        << QList<OtherWrite>{{2, -1, _}} << QList<PlannedChange>{{M, 2, {_, "mine", _}}} << -1
        << "1 / " + conflict(0, "cur=null,null,null gone") << "1,uno,d1;3,tre,null";
    QTest::newRow("change of a row holding a null vs delete")
        << QList<OtherWrite>{{3, -1, _}} << QList<PlannedChange>{{M, 3, {_, "x", _}}} << -1
        << "1 / " + conflict(0, "cur=null,null,- gone") << "1,uno,d1;2,due,d2";
    QTest::newRow("delete vs change")
        << QList<OtherWrite>{{2, Nome, "altro"}} << QList<PlannedChange>{{D, 2, {}}} << -1
        << "1 / " + conflict(0, "cur=-,altro,- found=2,altro,d2") << "1,uno,d1;2,altro,d2;3,tre,null";
    QTest::newRow("refused change") << QList<OtherWrite>{} << QList<PlannedChange>{{M, 2, {_, "vietato", _}}}
                                    << -1 << "1 / #0 nome vietato cur=-,-,- found=2,due,d2"
                                    << "1,uno,d1;2,due,d2;3,tre,null";
    QTest::newRow("refused insert") << QList<OtherWrite>{}
                                    << QList<PlannedChange>{{I, 0, {_, "vietato", day(5)}}} << -1
                                    << "1 / #0 nome vietato cur=-,-,- not re-read"
                                    << "1,uno,d1;2,due,d2;3,tre,null";
    // An insert comes back with the key the database gave it.
    QTest::newRow("inserts") << QList<OtherWrite>{}
                             << QList<PlannedChange>{{I, 0, {_, "nuovo", day(5)}}, {I, 0, {_, _, _}}} << -1
                             << "0 / #0 stored=4,nuovo,d5 / #1 stored=5,null,null"
                             << "1,uno,d1;2,due,d2;3,tre,null;4,nuovo,d5;5,null,null";
    QTest::newRow("second of three fails")
        << QList<OtherWrite>{{2, Data, day(9)}}
        << QList<PlannedChange>{{M, 1, {_, "a", _}}, {M, 2, {_, "b", null}}, {D, 3, {}}} << -1
        << "1 / " + conflict(1, "cur=-,-,d9 found=2,due,d9") << "1,a,d1;2,due,d9";
    QTest::newRow("error limit crossed")
        << QList<OtherWrite>{{2, Data, day(9)}}
        << QList<PlannedChange>{{I, 0, {_, "nuovo", _}}, {M, 2, {_, "b", _}}, {M, 3, {_, "c", _}}} << 0
        << "1 / " + conflict(1, "cur=-,-,d9 found=2,due,d9") << "1,uno,d1;2,due,d9;3,tre,null";
}

// Runs the current case of addCases() on a provider.
inline void run(ProviderUnderTest& provider)
{
    QFETCH(QList<OtherWrite>, others);
    QFETCH(QList<PlannedChange>, changes);
    QFETCH(int, maxErrors);
    QFETCH(QString, result);
    QFETCH(QString, table);

    const DataPacket packet = provider.records();
    for (const OtherWrite& write : others)
        provider.write(write);
    QCOMPARE(describe(provider.apply(deltaOf(packet, changes), maxErrors)), result);
    QCOMPARE(provider.table(), table);
}

} // namespace providercases
