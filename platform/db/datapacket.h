#pragma once

#include "fieldtype.h"
#include "fieldvalue.h"

#include <QList>
#include <QString>

// What passes between a client cache and its provider.

// Description of one column of a packet.
struct FieldDef {
    QString name;
    TFieldType dataType = ftUnknown;
    int size = 0;
    bool readOnly = false;
};

// Rows of a table, row-major in one implicitly shared list, so that the table cursor's snapshot,
// the packet and the client cache share one copy until one of them writes.
class RecordSet
{
public:
    RecordSet() = default;
    explicit RecordSet(int columnCount) : m_columnCount(columnCount) {}

    int columnCount() const { return m_columnCount; }
    int rowCount() const { return m_columnCount ? int(m_values.size() / m_columnCount) : 0; }
    const FieldValue& value(int row, int column) const { return m_values.at(qsizetype(row) * m_columnCount + column); }
    void setValue(int row, int column, const FieldValue& v) { m_values[qsizetype(row) * m_columnCount + column] = v; }
    // Room for `rows` rows; a large table's room is backed by huge pages where the system offers them.
    void reserve(int rows);
    void appendValue(FieldValue v) { m_values.append(std::move(v)); } // fill row by row
    // Fills row by row, making the value in place (for readers of many rows).
    template <typename... Args> void emplaceValue(Args&&... args)
    {
        m_values.emplaceBack(std::forward<Args>(args)...);
    }
    QList<FieldValue> row(int row) const { return m_values.mid(qsizetype(row) * m_columnCount, m_columnCount); }
    void appendRow(const QList<FieldValue>& row) { m_values.append(row); }
    void insertRow(int row, const QList<FieldValue>& values);
    void removeRow(int row) { m_values.remove(qsizetype(row) * m_columnCount, m_columnCount); }

private:
    int m_columnCount = 0;
    QList<FieldValue> m_values;
};

// The records packet: column descriptions and every row.
struct DataPacket {
    QList<FieldDef> fields;
    RecordSet rows;
};

// One pending change of the delta. Values follow the packet's column order; a new value that the
// change leaves alone is unassigned. An insert has no old values, a delete no new values.
struct DeltaEntry {
    TUpdateKind kind = TUpdateKind::Modified;
    QList<FieldValue> oldValues;
    QList<FieldValue> newValues;
};

// The change log as the provider receives it, in the order the changes were first made.
struct Delta {
    QList<FieldDef> fields;
    QList<DeltaEntry> entries;
};

// One failed change in the result packet.
struct UpdateErrorEntry {
    int entryIndex = -1; // index into Delta::entries
    QString message;
    QString context;
    int errorCode = 0;
    QList<FieldValue> currentValues; // unassigned where nothing is reported
    // What the re-read of the row found: not re-read (an insert, no key, or the re-read failed),
    // the row, or no row.
    enum class Reread { None, Found, Gone };
    Reread reread = Reread::None;
    // The whole row as re-read when it was found (empty otherwise). Merge and Refresh settle from
    // it, since currentValues leaves out what equals this user's new value.
    QList<FieldValue> databaseValues;
};

// An applied change's row as the database stored it, every column in packet order.
struct StoredRow {
    int entryIndex = -1; // index into Delta::entries
    QList<FieldValue> values;
};

// What an apply returns: the error count and, when it is above 0, the result packet.
struct ApplyResult {
    int errorCount = 0;
    QList<UpdateErrorEntry> errors; // in the order the changes were tried
    // The rows of the applied inserts, with the key the database gave them; none when the apply
    // was rolled back.
    QList<StoredRow> storedRows;
};
