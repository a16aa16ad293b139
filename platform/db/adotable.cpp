/*
 * Reads one whole table into a RecordSet when it opens, then walks it row by row through its
 * fields and refuses every write. open() checks the connection and the table name, opens the
 * connection, makes default fields from the table's columns when none are bound, finds a key and
 * reads the table sorted by it. A field's snapshot column is its position among the data fields in
 * field order, the same order in which readSnapshot sends the columns. Default fields made during
 * opening are deleted at close, or straight away when reading fails.
 */
#include "adotable.h"

#include "exceptions.h"

#include <QScopeGuard>

namespace {

// Autoinc, wide-string and date-time columns get their own field classes; any other type becomes a
// plain TField carrying the type and size. Every field copies the column's read-only flag.
TField* makeField(QObject* owner, const FieldDef& def)
{
    TField* field = nullptr;
    switch (def.dataType) {
    case ftAutoInc:
        field = new TAutoIncField(owner, def.name);
        break;
    case ftWideString:
        field = new TWideStringField(owner, def.name, def.size);
        // A size of zero or less means unlimited text, which would give no useful width, so such
        // fields show 20 characters.
        if (def.size <= 0)
            field->setDisplayWidth(20); // unlimited text
        break;
    case ftDateTime:
        field = new TDateTimeField(owner, def.name);
        break;
    default:
        field = new TField(owner, def.dataType, def.name);
        field->setSize(def.size);
        break;
    }
    field->setReadOnly(def.readOnly);
    return field;
}

} // namespace

TADOTable::TADOTable(QObject* owner) : TDataSet(owner) {}

TADOTable::~TADOTable()
{
    close();
}

void TADOTable::open()
{
    if (active())
        return;
    if (!m_connection)
        throw EDatabaseError(
            componentMessage(objectName(), QStringLiteral("Missing Connection or ConnectionString")));
    if (m_tableName.isEmpty())
        throw EDatabaseError(componentMessage(objectName(), QStringLiteral("Missing TableName property")));
    m_connection->open(); // its errors carry its own name

    // If reading throws, the guard deletes only the fields createDefaultFields made, so a failed
    // open leaves no default fields behind and persistent fields are kept. It is dismissed once
    // the read succeeds.
    auto dropDefaults = qScopeGuard([this] {
        qDeleteAll(m_defaultFields);
        m_defaultFields.clear();
    });
    try {
        readSnapshot();
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(componentMessage(objectName(), e.message()), e.errorCode());
    }
    dropDefaults.dismiss();
    // An empty table gets -1, so eof() is true straight away.
    m_recNo = m_rows.rowCount() > 0 ? 0 : -1;
    setState(dsBrowse);
}

void TADOTable::readSnapshot()
{
    // Default fields are made only when no fields are bound at all.
    if (fields().isEmpty())
        createDefaultFields();
    QList<FieldDef> columns;
    for (TField* field : fields()) {
        // Only data fields become columns, in field order; fieldValue finds a field's column by
        // the same count.
        if (field->fieldKind() == fkData)
            columns.append(FieldDef{field->fieldName(), field->dataType(), field->size(), field->readOnly()});
    }
    // While the table opens it is not active, so keyFields asks the database. The answer is then
    // cached for as long as the table stays open.
    m_keyKnown = false;
    const QStringList key = keyFields();
    // An empty key means no orderBy, so the rows come back unsorted.
    m_rows = m_connection->readTable(m_tableName, columns, key);
}

void TADOTable::close()
{
    if (!active())
        return;
    // A fresh RecordSet drops this table's share of the snapshot.
    m_rows = RecordSet();
    m_recNo = -1;
    qDeleteAll(m_defaultFields);
    m_defaultFields.clear();
    setState(dsInactive);
}

QList<FieldDef> TADOTable::fieldDefs() const
{
    QList<FieldDef> defs;
    for (TField* field : fields()) {
        // Autoinc columns are reported read-only even when the field itself is not.
        if (field->fieldKind() == fkData)
            defs.append(FieldDef{field->fieldName(), field->dataType(), field->size(),
                                 field->readOnly() || field->dataType() == ftAutoInc});
    }
    return defs;
}

QStringList TADOTable::keyFields()
{
    // While the table is closed every call asks the database again; while it is open the cached
    // answer is reused.
    if (!m_keyKnown || !active()) {
        m_keyFields = findKey();
        m_keyKnown = true;
    }
    return m_keyFields;
}

QStringList TADOTable::findKey()
{
    // With no connection there is simply no key, not an error.
    if (!m_connection)
        return {};
    // Opens the connection if it is closed, so asking a closed table for its key can open the
    // connection.
    m_connection->open();
    const QList<QStringList> keys = m_connection->uniqueKeys(m_tableName);
    for (const QStringList& key : keys) {
        // A key qualifies only if findField finds a data field for each of its columns. With keys
        // [id] and [code] and no field for id, the result is the field spelling of code.
        const bool allFields = std::all_of(key.cbegin(), key.cend(), [this](const QString& column) {
            const TField* field = findField(column);
            return field && field->fieldKind() == fkData;
        });
        if (allFields) {
            // The fields' own spelling of the names.
            QStringList names;
            // Returns the names as the fields spell them, not as the database does.
            for (const QString& column : key)
                names.append(findField(column)->fieldName());
            return names;
        }
    }
    return {};
}

void TADOTable::first()
{
    checkActive();
    m_recNo = m_rows.rowCount() > 0 ? 0 : -1;
}

void TADOTable::next()
{
    checkActive();
    // next() stops once recNo reaches rowCount, which makes eof() true, and does nothing on an
    // empty table, where recNo is -1.
    if (m_recNo >= 0 && m_recNo < m_rows.rowCount())
        ++m_recNo;
}

FieldValue TADOTable::fieldValue(const TField& field, ValueRole role) const
{
    checkActive();
    // Only Value and Old give data, and both read the same snapshot row; any other role gives
    // unassigned.
    if (role != ValueRole::Value && role != ValueRole::Old)
        return FieldValue();
    // The snapshot holds the data fields only, in field order.
    int column = -1;
    // Counts data fields up to and including this one. For fields [calc, a, b], field b gets
    // column 1. A field that is not found runs the loop to its end; the dataSet check below
    // rejects it.
    for (const TField* f : fields()) {
        if (f->fieldKind() == fkData)
            ++column;
        if (f == &field)
            break;
    }
    // With no row, a foreign field or a non-data field the answer is null, not unassigned.
    if (eof() || field.dataSet() != this || field.fieldKind() != fkData || column >= m_rows.columnCount())
        return FieldValue::null();
    return m_rows.value(m_recNo, column);
}

void TADOTable::setFieldValue(TField&, ValueRole, const FieldValue&)
{
    // Every write throws, whatever the role.
    throw EDatabaseError(componentMessage(objectName(), QStringLiteral("Cannot modify a read-only dataset")));
}

void TADOTable::createDefaultFields()
{
    // One field per table column, each owned by the table and listed in m_defaultFields so that
    // close() frees it.
    for (const FieldDef& def : m_connection->tableColumns(m_tableName)) {
        TField* field = makeField(this, def);
        field->setDataSet(this);
        m_defaultFields.append(field);
    }
}
