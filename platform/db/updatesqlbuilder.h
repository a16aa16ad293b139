#pragma once

#include "datapacket.h"

#include <QStringList>
#include <QVarLengthArray>

// Which columns the search condition of a change or delete compares.
enum TUpdateMode {
    upWhereAll,     // every comparable column: the row must be as it was read
    upWhereChanged, // the key and the columns the change writes
    upWhereKeyOnly, // the key only
};

// A statement text with its parameters, in order.
struct SqlCommand
{
    QString sql;
    QList<FieldValue> params;
    bool isEmpty() const { return sql.isEmpty(); }
};

// Builds the parameterised statements that write one change of a delta to a table, and the query
// that re-reads the row of a failed change by its key. Table and column names come from the
// schema and go in as they are; every value is a parameter.
class UpdateSqlBuilder
{
public:
    UpdateSqlBuilder(QString tableName, QList<FieldDef> fields, QStringList keyFields,
                     TUpdateMode mode = upWhereAll);

    // UPDATE / INSERT / DELETE for the entry. Empty for a change that writes no column. An insert
    // returns the row as stored (every column, in field order).
    SqlCommand statementFor(const DeltaEntry& entry) const;
    // The parameters of statementFor(entry) without its text, for a statement prepared already.
    QList<FieldValue> paramsFor(const DeltaEntry& entry) const;
    void appendParams(const DeltaEntry& entry, QList<FieldValue>& params) const
    {
        build(entry, nullptr, params);
    }
    // Entries of one shape (kind, written fields, null and missing old values) share one statement
    // text. 0 when the table is too wide for a key; compare texts then.
    quint64 shapeOf(const DeltaEntry& entry) const;
    // Whether the statement of the entry can touch at most one row: an insert, or a search
    // condition that compares a non-null value for every column of the key.
    bool pins(const DeltaEntry& entry) const;
    // SELECT of every data column by the key's old values; empty without a key (or for an insert,
    // whose key the database gives).
    SqlCommand reReadFor(const DeltaEntry& entry) const;

    // Whether a field's values take part in search conditions and current values (blobs and byte
    // strings do not).
    static bool isComparable(TFieldType type);
    // Whether the entry writes the field: it has a new value and may be written.
    bool writes(const DeltaEntry& entry, int field) const;

private:
    // Fills params and, unless sql is null, the statement text.
    void build(const DeltaEntry& entry, QString* sql, QList<FieldValue>& params) const;
    using Columns = QVarLengthArray<int, 16>;
    void appendCondition(QString* sql, QList<FieldValue>& params, const DeltaEntry& entry,
                         const Columns& columns) const;

    QString m_tableName;
    QList<FieldDef> m_fields;
    QList<int> m_keyColumns;
    TUpdateMode m_mode;
    QString m_columnList; // every field, "a, b, c"
};
