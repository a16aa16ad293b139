#pragma once

#include "datapacket.h"
#include "sampledatabase.h"

#include <QString>
#include <QTemporaryDir>

struct sqlite3;

// A fresh temporary folder holding db1.mdb with the table `nomi` and the given rows. The folder
// is the current directory while the fixture lives (the old one comes back afterwards), so the
// stored connection strings open it. handle() is a separate, direct connection for checking what
// is stored and for writing as a third party would.
class TempDatabase
{
public:
    explicit TempDatabase(const QList<SampleRow>& rows = SampleDatabase::sampleRows());
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    QString folder() const { return m_dir.path(); }
    QString filePath() const; // absolute path of db1.mdb

    // The two connection strings of the workspaces.
    static QString connectionString1();
    static QString connectionString2();

    // The direct connection (opened on first use, busy timeout 5 s).
    sqlite3* handle();
    // Runs a statement on the direct connection; returns the rows it changed. Throws EDatabaseError.
    int exec(const QString& sql, const QList<FieldValue>& params = {});
    // Rows of a query on the direct connection, values exactly as stored (texts stay texts).
    RecordSet query(const QString& sql, const QList<FieldValue>& params = {});
    // All of `nomi` by id, as stored.
    RecordSet rows() { return query(QStringLiteral("SELECT id, nome, data FROM nomi ORDER BY id")); }

    // Closes the direct connection (e.g. before deleting the file).
    void closeHandle();

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    sqlite3* m_db = nullptr;
};
