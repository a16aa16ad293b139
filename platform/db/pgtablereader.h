#pragma once

#include "datapacket.h"

#include <QStringList>

typedef struct pg_conn PGconn;

// Reads every row of a table through an open libpq connection, as a binary
// COPY stream (no text to parse per value, rows made as they arrive), into rows as the other
// reads make them:
// integers, floats, booleans, texts and bytes as such, timestamps and dates as DateTime at the
// server's full precision. A value no DateTime holds (a year outside 1 to 9999, infinity) and a
// value of a type without a binary reading here (a timestamp with a time zone, an interval, …)
// arrive as the server's text, which matches itself when written back. Throws EDatabaseError
// with the server's message.
RecordSet readPostgresTable(PGconn* connection, const QString& table, const QList<FieldDef>& columns,
                            const QStringList& orderBy);
