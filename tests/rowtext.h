#pragma once

// Rows of `nomi` (id, nome, data) and deltas as short texts, for comparing in tests.

#include "clientdataset.h"
#include "datapacket.h"
#include "datetime.h"

#include <QStringList>

// 2024-01-d 10:00, shown as "dN".
inline FieldValue day(int d)
{
    return FieldValue(DateTime(QDate(2024, 1, d), QTime(10, 0)));
}

// "-" unassigned, "null", "dN" for the dates of day(), else the text.
inline QString show(const FieldValue& v)
{
    if (v.isUnassigned())
        return QStringLiteral("-");
    if (v.isNull())
        return QStringLiteral("null");
    if (v.holds<DateTime>())
        return QStringLiteral("d%1").arg(v.get<DateTime>().date().day());
    return v.toText();
}

inline QString show(const QList<FieldValue>& values)
{
    QStringList texts;
    for (const FieldValue& v : values)
        texts << show(v);
    return texts.join(u',');
}

inline QString kindName(TUpdateKind kind)
{
    switch (kind) {
    case TUpdateKind::Modified:
        return QStringLiteral("M");
    case TUpdateKind::Inserted:
        return QStringLiteral("I");
    case TUpdateKind::Deleted:
        return QStringLiteral("D");
    }
    return {};
}

// "M 2,due,d2 > -,X,-" per entry: kind, old values, new values.
inline QString describe(const Delta& delta)
{
    QStringList entries;
    for (const DeltaEntry& e : delta.entries)
        entries << QStringLiteral("%1 %2 > %3").arg(kindName(e.kind), show(e.oldValues), show(e.newValues));
    return entries.join(QStringLiteral(" / "));
}

// Every record as the cache shows it: "id,nome,dN;…".
inline QString shownRows(const TClientDataSet& cache)
{
    QStringList texts;
    for (int r = 0; r < cache.recordCount(); ++r)
        texts << show(
            QList<FieldValue>{cache.recordValue(r, 0), cache.recordValue(r, 1), cache.recordValue(r, 2)});
    return texts.join(u';');
}
