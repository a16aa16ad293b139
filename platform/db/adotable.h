#pragma once

#include "adoconnection.h"
#include "dataset.h"

// Kind of cursor; a static cursor reads a snapshot of the whole table when it opens.
enum TCursorType { ctUnspecified = -1, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };

// A table cursor: a snapshot of one table, read whole when it opens, that does not change until it
// is closed and opened again, with a current row.
//
// Persistent fields are made by the owner and bound to the table before it opens, e.g.
//     auto id = new TAutoIncField(owner, "id");
//     id->setObjectName("ADOTable1id");
//     id->setDataSet(table);
// and the snapshot holds their columns in their order. Without persistent fields the table makes
// one field per column of the table when it opens, and frees them when it closes.
class TADOTable : public TDataSet
{
    Q_OBJECT
public:
    explicit TADOTable(QObject* owner);
    ~TADOTable() override;

    TADOConnection* connection() const { return m_connection; }
    void setConnection(TADOConnection* connection) { m_connection = connection; }
    const QString& tableName() const { return m_tableName; }
    void setTableName(const QString& name) { m_tableName = name; }
    TCursorType cursorType() const { return m_cursorType; }
    void setCursorType(TCursorType type) { m_cursorType = type; }

    // Opens the connection if it is closed, then reads the snapshot; stands on the first row.
    // Throws EDatabaseError with the database's message after the table's name, "ADOTable1: …"
    // (an error of opening the connection carries the connection's name); the table stays closed.
    void open();
    void close();
    void setActive(bool active) { active ? open() : close(); }

    // The snapshot, shared with whoever copies it (no rows are copied).
    const RecordSet& rows() const { return m_rows; }
    // Column descriptions of the snapshot, in field order.
    QList<FieldDef> fieldDefs() const;
    // The columns of the first unique key of the table whose columns are all fields of this table
    // (empty when there is none). Asks the database while the table is closed.
    QStringList keyFields();

    int recordCount() const { return m_rows.rowCount(); }
    int recNo() const { return m_recNo; } // -1 when there is no row
    bool eof() const { return m_recNo < 0 || m_recNo >= m_rows.rowCount(); }
    void first();
    void next();

    FieldValue fieldValue(const TField& field, ValueRole role) const override;
    void setFieldValue(TField& field, ValueRole role, const FieldValue& value) override; // read-only

private:
    void readSnapshot();
    void createDefaultFields();
    QStringList findKey();

    TADOConnection* m_connection = nullptr;
    QString m_tableName;
    TCursorType m_cursorType = ctUnspecified;
    RecordSet m_rows;
    int m_recNo = -1;
    QList<TField*> m_defaultFields;
    QStringList m_keyFields;
    bool m_keyKnown = false;
};
