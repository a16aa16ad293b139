#pragma once

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

// What the engine's libpq code shares: the server's type oids, its errors, and statements in the
// form the server takes them.
namespace pg {

// Type oids of the server's built-in types; they never change.
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    NameOid = 19,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

// The message proper of a result's error; without a result (a lost connection), the first line
// of the connection's.
QString errorMessage(PGconn* connection, const PGresult* result);
// The SQLSTATE of a result's error as a number when it is one (e.g. 23505), else 0.
int errorCode(const PGresult* result);
// Throws EDatabaseError with the message and code above.
[[noreturn]] void throwError(PGconn* connection, const PGresult* result);

// The number of '?' placeholders outside quoted texts and names.
int placeholderCount(const QString& sql);
// "… WHERE a=? AND b=?" as the server takes it: "… WHERE a=$1 AND b=$2" ('?' in quoted texts
// and names stays).
QByteArray numberedPlaceholders(const QString& sql);

} // namespace pg
