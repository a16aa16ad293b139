#pragma once

#include "fieldvalue.h"

#include <QList>
#include <QString>

struct sqlite3;

// One row of `nomi` to store; an unassigned id lets the database number the row.
struct SampleRow
{
    FieldValue id;
    FieldValue nome;
    FieldValue data;
};

// Makes SQLite files holding the table `nomi` (id, nome, data) for the program, its tests and its
// benchmarks.
class SampleDatabase
{
public:
    // A dozen rows: Italian names, varied dates, one null nome, one null data, one date at midnight.
    static QList<SampleRow> sampleRows();

    // Creates the file with `nomi` and the rows. Throws EDatabaseError when the file exists
    // already (it is never overwritten) or cannot be written.
    static void create(const QString& fileName, const QList<SampleRow>& rows);
    // Creates `nomi` with the rows on the database server that a connection string names (e.g.
    // "Provider=PostgreSQL;Data Source=host:5432/demo;User ID=demo"). Throws EDatabaseError with
    // the server's message, also when the table exists already.
    static void createOnServer(const QString& connectionString, const QList<SampleRow>& rows);
    // Creates the file with `nomi` and `rowCount` generated rows (for benchmarks).
    static void createGenerated(const QString& fileName, int rowCount);

    // On an open database: the table, and rows appended to it in one transaction.
    static void createTable(sqlite3* db);
    static void insertRows(sqlite3* db, const QList<SampleRow>& rows);
};
