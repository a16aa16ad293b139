/*
 * TempDatabase has SampleDatabase::create build db1.mdb in a temporary folder, then makes that
 * folder the working directory until destruction, so the relative "Data Source=db1.mdb" of both
 * connection strings finds the file. handle opens one SQLite connection on first use and keeps it
 * until closeHandle. exec and query both bind parameters through prepared, step the statement and
 * release it through finish, which turns any failure into an EDatabaseError.
 */
#include "tempdatabase.h"

#include "exceptions.h"

#include <QDir>

#include <sqlite3.h>

namespace {

[[noreturn]] void fail(sqlite3* db)
{
    // The extended code tells failures apart more finely than the primary one, for example
    // SQLITE_CONSTRAINT_UNIQUE rather than SQLITE_CONSTRAINT.
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_extended_errcode(db));
}

sqlite3_stmt* prepared(sqlite3* db, const QString& sql, const QList<FieldValue>& params)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        fail(db);
    // SQLite numbers parameters from 1, so params[0] fills the first '?'.
    for (int i = 0; i < params.size(); ++i) {
        const FieldValue& v = params[i];
        // Any value for which hasValue() is false binds as SQL NULL.
        if (!v.hasValue()) {
            sqlite3_bind_null(stmt, i + 1);
        } else if (v.holds<qint64>()) {
            sqlite3_bind_int64(stmt, i + 1, v.get<qint64>());
        } else if (v.holds<double>()) {
            sqlite3_bind_double(stmt, i + 1, v.get<double>());
        } else {
            // Dates are bound as their ISO text. SQLITE_TRANSIENT makes SQLite copy the bytes,
            // because utf8 is destroyed at the end of this block.
            const QByteArray utf8 =
                v.holds<DateTime>() ? v.get<DateTime>().toIsoText().toUtf8() : v.toText().toUtf8();
            sqlite3_bind_text64(stmt, i + 1, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                SQLITE_UTF8);
        }
    }
    return stmt;
}

// Any result other than SQLITE_DONE counts as a failure. The error is built first, then the
// statement is finalized, so it is released before the throw.
void finish(sqlite3* db, sqlite3_stmt* stmt, int rc)
{
    if (rc == SQLITE_DONE) {
        sqlite3_finalize(stmt);
        return;
    }
    const EDatabaseError error(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_extended_errcode(db));
    sqlite3_finalize(stmt);
    throw error;
}

} // namespace

TempDatabase::TempDatabase(const QList<SampleRow>& rows) : m_previousDir(QDir::currentPath())
{
    if (!m_dir.isValid())
        throw EDatabaseError(QStringLiteral("No temporary folder: %1").arg(m_dir.errorString()));
    SampleDatabase::create(filePath(), rows);
    // The folder becomes the working directory only after the file exists.
    QDir::setCurrent(m_dir.path());
}

TempDatabase::~TempDatabase()
{
    closeHandle();
    QDir::setCurrent(m_previousDir);
}

QString TempDatabase::filePath() const
{
    return m_dir.filePath(QStringLiteral("db1.mdb"));
}

QString TempDatabase::connectionString1()
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=db1.mdb;Persist Security Info=False");
}

QString TempDatabase::connectionString2()
{
    return QStringLiteral(
        "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=db1.mdb;Mode=Share Deny None;"
        "Extended Properties=\"\";Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\";"
        "Jet OLEDB:Database Password=\"\";Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1");
}

sqlite3* TempDatabase::handle()
{
    if (!m_db) {
        const QByteArray name = filePath().toUtf8();
        // Without SQLITE_OPEN_CREATE, a missing file fails instead of opening as an empty
        // database. SQLite may still allocate a handle on failure, so the message is read before
        // that handle is closed.
        if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw EDatabaseError(message);
        }
        // Waits up to 5 s on locks held by another connection, such as a SqliteShell, instead of
        // failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 5000);
    }
    return m_db;
}

int TempDatabase::exec(const QString& sql, const QList<FieldValue>& params)
{
    sqlite3* db = handle();
    sqlite3_stmt* stmt = prepared(db, sql, params);
    int rc;
    // Any rows the statement yields are stepped over and discarded.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    finish(db, stmt, rc);
    // The count of rows changed by the last INSERT, UPDATE or DELETE, for example 2 for an UPDATE
    // that matched two rows.
    return sqlite3_changes(db);
}

RecordSet TempDatabase::query(const QString& sql, const QList<FieldValue>& params)
{
    sqlite3* db = handle();
    sqlite3_stmt* stmt = prepared(db, sql, params);
    const int columns = sqlite3_column_count(stmt);
    RecordSet rows(columns);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // Dates come back as text, because they were stored as text. SQLITE_NULL falls to the
            // default branch.
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                rows.appendValue(FieldValue(qint64(sqlite3_column_int64(stmt, c))));
                break;
            case SQLITE_FLOAT:
                rows.appendValue(FieldValue(sqlite3_column_double(stmt, c)));
                break;
            case SQLITE_TEXT:
                rows.appendValue(
                    FieldValue(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                                 sqlite3_column_bytes(stmt, c))));
                break;
            case SQLITE_BLOB:
                rows.appendValue(FieldValue(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                                       sqlite3_column_bytes(stmt, c))));
                break;
            default:
                rows.appendValue(FieldValue::null());
            }
        }
    }
    finish(db, stmt, rc);
    return rows;
}

void TempDatabase::closeHandle()
{
    // A later handle() call reopens the file.
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}
