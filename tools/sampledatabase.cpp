/*
 * Writes the sample table `nomi` into a new SQLite file or onto a database server. Files are made
 * through withNewFile, which refuses an existing file and deletes a half-written one on failure.
 * Rows go through insert, which uses one prepared statement in one transaction, and bind stores
 * each FieldValue according to the kind it holds. Every failure surfaces as EDatabaseError
 * carrying SQLite's or the server's message.
 */
#include "sampledatabase.h"

#include "adoconnection.h"
#include "exceptions.h"

#include <QDateTime>
#include <QFileInfo>

#include <sqlite3.h>

#include <functional>

namespace {

[[noreturn]] void fail(sqlite3* db, const QString& what)
{
    // The message is the failing step followed by SQLite's latest error text for this handle.
    throw EDatabaseError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))));
}

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, QString::fromUtf8(sql));
}

void bind(sqlite3* db, sqlite3_stmt* stmt, int index, const FieldValue& value)
{
    int rc = SQLITE_OK;
    // Null, integer and floating values bind natively; everything else binds as UTF-8 text, with a
    // DateTime stored as its ISO text.
    if (!value.hasValue()) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (value.holds<qint64>()) {
        rc = sqlite3_bind_int64(stmt, index, value.get<qint64>());
    } else if (value.holds<double>()) {
        rc = sqlite3_bind_double(stmt, index, value.get<double>());
    } else {
        const QByteArray text =
            value.holds<DateTime>() ? value.get<DateTime>().toIsoText().toUtf8() : value.toText().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since `text` is destroyed at the end of
        // this block, before the statement runs.
        rc = sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
    if (rc != SQLITE_OK)
        fail(db, QStringLiteral("bind"));
}

// Opens a new database file; never an existing one.
sqlite3* createFile(const QString& fileName)
{
    // Checked first so the message names the existing file instead of reporting an open error.
    if (QFileInfo::exists(fileName))
        throw EDatabaseError(QStringLiteral("%1 exists already; it is not overwritten").arg(fileName));
    sqlite3* db = nullptr;
    const QByteArray name = fileName.toUtf8();
    if (sqlite3_open_v2(name.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                        nullptr) != SQLITE_OK) {
        // Read before closing because the message belongs to the handle, which sqlite3_open_v2 can
        // return even when opening fails and which still has to be closed.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw EDatabaseError(QStringLiteral("%1: %2").arg(fileName, message));
    }
    return db;
}

// Inserts rows produced by `rowAt` in one transaction with one prepared statement.
void insert(sqlite3* db, int count, const std::function<SampleRow(int)>& rowAt)
{
    sqlite3_stmt* stmt = nullptr;
    // The id is bound too: a null id lets the INTEGER PRIMARY KEY AUTOINCREMENT column assign it,
    // and a given id is stored as it is.
    if (sqlite3_prepare_v2(db, "INSERT INTO nomi (id, nome, data) VALUES (?, ?, ?)", -1, &stmt, nullptr) !=
        SQLITE_OK)
        fail(db, QStringLiteral("insert"));
    // All rows go in one transaction, so a failure partway leaves none of them.
    exec(db, "BEGIN");
    try {
        for (int i = 0; i < count; ++i) {
            const SampleRow row = rowAt(i);
            bind(db, stmt, 1, row.id);
            bind(db, stmt, 2, row.nome);
            bind(db, stmt, 3, row.data);
            if (sqlite3_step(stmt) != SQLITE_DONE)
                fail(db, QStringLiteral("insert"));
            // Reset lets the same statement run for the next row; all three parameters are bound
            // again each time.
            sqlite3_reset(stmt);
        }
        exec(db, "COMMIT");
    } catch (...) {
        // On any failure the statement is finalized and the transaction rolled back before the
        // error goes on to the caller.
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    sqlite3_finalize(stmt);
}

void withNewFile(const QString& fileName, const std::function<void(sqlite3*)>& fill)
{
    sqlite3* db = createFile(fileName);
    try {
        fill(db);
    } catch (...) {
        sqlite3_close(db);
        // Removing the half-built file lets a later run create it again, where createFile's
        // existence check would otherwise refuse it.
        QFile::remove(fileName);
        throw;
    }
    sqlite3_close(db);
}

FieldValue at(int y, int mo, int d, int h, int mi, int s)
{
    return FieldValue(DateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

} // namespace

QList<SampleRow> SampleDatabase::sampleRows()
{
    // Ids are left unassigned so the database numbers the rows.
    return {
        {{}, u"Mario Rossi"_qs, at(1975, 3, 14, 8, 30, 0)},
        {{}, u"Giulia Bianchi"_qs, at(1982, 11, 2, 17, 45, 10)},
        {{}, u"Luca Ferrari"_qs, at(1990, 6, 21, 12, 0, 0)},
        {{}, u"Francesca Romano"_qs, at(1968, 1, 30, 0, 0, 0)},
        {{}, u"Alessandro Colombo"_qs, at(2001, 9, 9, 23, 59, 59)},
        {{}, FieldValue::null(), at(1999, 12, 31, 10, 15, 0)},
        {{}, u"Chiara Ricci"_qs, FieldValue::null()},
        {{}, u"Marco Marino"_qs, at(1985, 4, 25, 9, 5, 30)},
        {{}, u"Sara Greco"_qs, at(1995, 7, 14, 14, 20, 0)},
        {{}, u"Davide Bruno"_qs, at(2010, 2, 28, 6, 40, 0)},
        {{}, u"Elena Gallo"_qs, at(1979, 10, 3, 19, 0, 0)},
        {{}, u"Niccolò Conti"_qs, at(2005, 5, 5, 5, 5, 5)},
    };
}

void SampleDatabase::createTable(sqlite3* db)
{
    exec(db, "CREATE TABLE nomi (id INTEGER PRIMARY KEY AUTOINCREMENT, nome VARCHAR(50), data DATETIME)");
}

void SampleDatabase::insertRows(sqlite3* db, const QList<SampleRow>& rows)
{
    // insert asks for each row by its index, so the rows are stored in list order.
    insert(db, int(rows.size()), [&rows](int i) { return rows[i]; });
}

void SampleDatabase::create(const QString& fileName, const QList<SampleRow>& rows)
{
    withNewFile(fileName, [&rows](sqlite3* db) {
        createTable(db);
        insertRows(db, rows);
    });
}

void SampleDatabase::createGenerated(const QString& fileName, int rowCount)
{
    static const char* const names[] = {"Mario", "Giulia", "Luca",   "Francesca", "Alessandro", "Chiara",
                                        "Marco", "Sara",   "Davide", "Elena",     "Niccolò",    "Anna"};
    static const char* const surnames[] = {"Rossi",  "Bianchi", "Ferrari", "Romano", "Colombo", "Ricci",
                                           "Marino", "Greco",   "Bruno",   "Gallo",  "Conti",   "Esposito"};
    const QDateTime start(QDate(1950, 1, 1), QTime(0, 0), Qt::UTC);
    withNewFile(fileName, [&](sqlite3* db) {
        createTable(db);
        insert(db, rowCount, [&](int i) {
            // Each row steps 7919 seconds further, wrapped at seventy 365-day years, e.g. row 1
            // falls at 1950-01-01 02:11:59; the qint64 cast keeps i * 7919 from overflowing int,
            // which would otherwise happen past about 271,000 rows.
            const QDateTime when = start.addSecs(qint64(i) * 7919 % (70LL * 365 * 86400));
            // Names cycle every row and surnames every twelve rows, and the index is appended so
            // each name is unique, e.g. i = 13 gives "Giulia Bianchi 13".
            return SampleRow{
                {},
                QStringLiteral("%1 %2 %3")
                    .arg(QString::fromUtf8(names[i % 12]), QString::fromUtf8(surnames[i / 12 % 12]))
                    .arg(i),
                FieldValue(DateTime(when.date(), when.time()))};
        });
    });
}

void SampleDatabase::createOnServer(const QString& connectionString, const QList<SampleRow>& rows)
{
    // This connection has no parent and is destroyed at the end of this call.
    TADOConnection connection(nullptr);
    connection.setConnectionString(connectionString);
    connection.setLoginPrompt(false);
    connection.open();
    // Creating the table and every insert share one transaction, which is rolled back if any step
    // throws, so nothing is committed unless all the rows went in.
    connection.beginTrans();
    try {
        connection.execute(QStringLiteral("CREATE TABLE nomi (id INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY "
                                          "KEY, nome VARCHAR(50), data TIMESTAMP)"));
        // The id is not listed, so the identity column numbers the rows and SampleRow::id is
        // ignored here.
        SqlStatement insertRow = connection.prepare(QStringLiteral("INSERT INTO nomi (nome, data) VALUES (?, ?)"));
        for (const SampleRow& row : rows)
            insertRow.execute({row.nome, row.data});
        connection.commitTrans();
    } catch (...) {
        connection.rollbackTrans();
        throw;
    }
}
