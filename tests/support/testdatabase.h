#pragma once

#include "tempdatabase.h"

#include <QSqlDatabase>

#include <memory>

// A fresh database holding `nomi` with the given rows, on SQLite (a TempDatabase: db1.mdb in a
// temporary current folder) or on the PostgreSQL server named by the environment variable
// RECONCILE_PG_CONNECTION (a new database of its own, dropped afterwards), and a third party's
// connection to it for writing and checking. The same test cases run on either.
class TestDatabase
{
public:
    enum Engine { SQLite, PostgreSQL };

    // Why PostgreSQL cases cannot run here; empty when a server is configured.
    static QString postgresUnavailableReason();

    // Suites whose every case runs on both engines: initTestCase_data() calls addEngines(), init()
    // skips with unavailableReason(runningEngine()), and the cases build on runningEngine().
    static void addEngines();
    static Engine runningEngine();
    static QString unavailableReason(Engine engine)
    {
        return engine == PostgreSQL ? postgresUnavailableReason() : QString();
    }

    explicit TestDatabase(Engine engine, const QList<SampleRow>& rows = SampleDatabase::sampleRows());
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    Engine engine() const { return m_engine; }
    // The connection string of workspace 1 or 2 (on SQLite the two stored strings).
    QString connectionString(int workspace) const;
    // What a transaction of the connection begins with.
    QString beginStatement() const;

    // Third party: runs a statement ('?' parameters); returns the rows it changed.
    int exec(const QString& sql, const QList<FieldValue>& params = {});
    // Every row of `nomi` by id as (id, nome, data), date-times as values at full precision.
    QList<QList<FieldValue>> rows();
    // The row with this id; empty when there is none.
    QList<FieldValue> row(qint64 id);
    // Makes the database itself refuse to insert or update `nome` = name, with the message
    // "nome vietato".
    void refuseName(const QString& name);
    // The column type of a date and time in CREATE TABLE.
    QString dateTimeType() const
    {
        return m_engine == SQLite ? QStringLiteral("DATETIME") : QStringLiteral("TIMESTAMP");
    }

    // The SQLite fixture (null on PostgreSQL).
    TempDatabase* sqlite() const { return m_sqlite.get(); }

private:
    Engine m_engine;
    std::unique_ptr<TempDatabase> m_sqlite;
    QString m_connectionString; // PostgreSQL: the workspaces' string
    QString m_maintenanceName;  // PostgreSQL: connection names in QSqlDatabase's registry
    QString m_thirdPartyName;
    QString m_databaseName;
};
