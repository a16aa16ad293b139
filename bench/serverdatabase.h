#pragma once

#include "adoconnection.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace bench {

// A database of its own on the PostgreSQL server named by RECONCILE_PG_CONNECTION (reached on a
// loopback address only) holding a copy of a benchmark file's `nomi`; dropped when destroyed.
class ServerDatabase
{
public:
    // Why no server database can be made here; empty when one can.
    static QString unavailableReason();

    // Creates the database and copies `nomi` of the SQLite file into it. Throws EDatabaseError.
    explicit ServerDatabase(const QString& sourceFile);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    // The connection string of a TADOConnection to this database.
    const QString& connectionString() const { return m_connectionString; }
    // A plain QPSQL connection to this database under `name`, opened; the caller removes it.
    QSqlDatabase openQSqlDatabase(const QString& name) const;
    // Puts every row of `nomi` back as it was copied, and clears away the old row versions.
    void restore();

private:
    void fill(const QString& sourceFile);
    void drop();

    std::unique_ptr<TADOConnection> m_maintenance; // to the configured database, for CREATE/DROP
    std::unique_ptr<TADOConnection> m_connection;  // to this database
    QString m_name;
    QString m_connectionString;
};

} // namespace bench
