/*
 * Turns one delta entry into a parameterised INSERT, UPDATE or DELETE, or into a SELECT that
 * re-reads the row by its key. The constructor resolves key names to field indices and builds the
 * column list once. `build` alone decides which columns are written and compared. It runs with
 * text for `statementFor`, or with parameters only for `paramsFor` and `appendParams`, so a
 * statement prepared from one entry can be rerun with another entry of the same `shapeOf`.
 * `appendCondition` adds the WHERE clause.
 */
#include "updatesqlbuilder.h"

#include <algorithm>

namespace {

// Value lists may be shorter than the field list. An index past the end reads as one shared
// unassigned value instead of going out of range.
const FieldValue& valueAt(const QList<FieldValue>& values, int index)
{
    static const FieldValue unassigned;
    return index < values.size() ? values[index] : unassigned;
}

} // namespace

UpdateSqlBuilder::UpdateSqlBuilder(QString tableName, QList<FieldDef> fields, QStringList keyFields,
                                   TUpdateMode mode)
    : m_tableName(std::move(tableName)), m_fields(std::move(fields)), m_mode(mode)
{
    // Key names match field names ignoring case, and the first matching field is taken. A key name
    // with no field adds nothing, which the size check below catches.
    for (const QString& key : keyFields) {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].name.compare(key, Qt::CaseInsensitive) == 0) {
                m_keyColumns.append(i);
                break;
            }
        }
    }
    if (m_keyColumns.size() != keyFields.size())
        m_keyColumns.clear(); // a key column the delta does not carry: no usable key
    QStringList names;
    for (const FieldDef& def : m_fields)
        names.append(def.name);
    // For fields id and name this gives "id, name", used by RETURNING and by the re-read SELECT.
    m_columnList = names.join(QStringLiteral(", "));
}

bool UpdateSqlBuilder::isComparable(TFieldType type)
{
    switch (type) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftUnknown:
        return false;
    default:
        return true;
    }
}

bool UpdateSqlBuilder::writes(const DeltaEntry& entry, int field) const
{
    const FieldDef& def = m_fields[field];
    // Read-only and auto-increment fields are never written, nor is a field whose new value is
    // unassigned. So a field the change left alone stays out of SET and INSERT.
    return !def.readOnly && def.dataType != ftAutoInc && !valueAt(entry.newValues, field).isUnassigned();
}

void UpdateSqlBuilder::appendCondition(QString* sql, QList<FieldValue>& params, const DeltaEntry& entry,
                                       const Columns& columns) const
{
    QStringList tests;
    // The parameters must follow the order of the tests. With `sql` null only `params` is filled,
    // so the skips below must act the same in both modes.
    for (int i : columns) {
        const FieldValue& old = valueAt(entry.oldValues, i);
        if (old.isUnassigned())
            continue; // nothing known to compare with
        // A null old value becomes IS NULL with no parameter, since =? never matches null. For
        // example, old values (5, null) over id and name give "WHERE id=? AND name IS NULL" with
        // the single parameter 5.
        if (old.isNull()) {
            if (sql)
                tests.append(m_fields[i].name + QStringLiteral(" IS NULL"));
        } else {
            if (sql)
                tests.append(m_fields[i].name + QStringLiteral("=?"));
            params.append(old);
        }
    }
    // With nothing to compare, the statement must find no row rather than every row.
    if (sql)
        *sql += QStringLiteral(" WHERE ") +
                (tests.isEmpty() ? QStringLiteral("1=0") : tests.join(QStringLiteral(" AND ")));
}

SqlCommand UpdateSqlBuilder::statementFor(const DeltaEntry& entry) const
{
    SqlCommand command;
    build(entry, &command.sql, command.params);
    return command;
}

QList<FieldValue> UpdateSqlBuilder::paramsFor(const DeltaEntry& entry) const
{
    QList<FieldValue> params;
    build(entry, nullptr, params);
    return params;
}

quint64 UpdateSqlBuilder::shapeOf(const DeltaEntry& entry) const
{
    // Two bits for the kind, then three per field: written, old value null, old value missing.
    if (m_fields.size() > 20)
        return 0;
    // Field i takes bits 2+3i to 4+3i, so with 20 fields the last uses bits 59 to 61 and
    // everything fits in 64 bits.
    quint64 shape = 1 + quint64(entry.kind);
    for (int i = 0; i < m_fields.size(); ++i) {
        const FieldValue& old = valueAt(entry.oldValues, i);
        // A delete counts no written field, as `build` does. A mismatch between the two would let
        // entries with different texts share one prepared statement.
        const quint64 bits = (entry.kind != TUpdateKind::Deleted && writes(entry, i) ? 1 : 0) |
                             (old.isNull() ? 2 : 0) | (old.isUnassigned() ? 4 : 0);
        shape |= bits << (2 + 3 * i);
    }
    return shape;
}

void UpdateSqlBuilder::build(const DeltaEntry& entry, QString* sql, QList<FieldValue>& params) const
{
    params.reserve(2 * m_fields.size());
    Columns written;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (entry.kind != TUpdateKind::Deleted && writes(entry, i))
            written.append(i);
    }

    // An insert takes the new values of written columns, in field order, and has no search
    // condition. `paramsFor` stops here before any text is built.
    if (entry.kind == TUpdateKind::Inserted) {
        for (int i : written)
            params.append(entry.newValues[i]);
        if (!sql)
            return;
        if (written.isEmpty()) {
            *sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_tableName);
        } else {
            QStringList names;
            QStringList marks;
            for (int i : written) {
                names.append(m_fields[i].name);
                marks.append(QStringLiteral("?"));
            }
            *sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(m_tableName, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
        // The row as stored: the key the database gave it and any defaults it filled in.
        *sql += QStringLiteral(" RETURNING ") + m_columnList;
        return;
    }

    // A change that writes nothing leaves both the text and the parameters empty, so the
    // `SqlCommand` reports `isEmpty`.
    if (entry.kind == TUpdateKind::Modified && written.isEmpty())
        return; // writes nothing: no statement

    // The columns of the search condition.
    Columns compared;
    // Incomparable types are never compared, even as key columns. In `upWhereChanged` a written
    // column joins the key: key id with written name gives "WHERE id=? AND name=?", using name's
    // old value.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!isComparable(m_fields[i].dataType))
            continue;
        const bool key = m_keyColumns.contains(i);
        if (m_mode == upWhereAll || key || (m_mode == upWhereChanged && written.contains(i)))
            compared.append(i);
    }

    if (entry.kind == TUpdateKind::Deleted) {
        if (sql)
            *sql = QStringLiteral("DELETE FROM %1").arg(m_tableName);
    } else {
        if (sql)
            *sql = QStringLiteral("UPDATE %1 SET ").arg(m_tableName);
        // SET parameters come before the condition's parameters, matching the order of the ? marks
        // in the text.
        for (qsizetype n = 0; n < written.size(); ++n) {
            if (sql) {
                if (n > 0)
                    *sql += QStringLiteral(", ");
                *sql += m_fields[written[n]].name + QStringLiteral("=?");
            }
            params.append(entry.newValues[written[n]]);
        }
    }
    appendCondition(sql, params, entry, compared);
}

bool UpdateSqlBuilder::pins(const DeltaEntry& entry) const
{
    // An insert is always pinned. Otherwise every key column must be comparable and have an old
    // value for which `hasValue` holds; an empty key list gives false.
    if (entry.kind == TUpdateKind::Inserted)
        return true;
    if (m_keyColumns.isEmpty())
        return false;
    return std::all_of(m_keyColumns.cbegin(), m_keyColumns.cend(), [&](int i) {
        return isComparable(m_fields[i].dataType) && valueAt(entry.oldValues, i).hasValue();
    });
}

SqlCommand UpdateSqlBuilder::reReadFor(const DeltaEntry& entry) const
{
    SqlCommand command;
    // The command also stays empty when any key column's old value is unassigned, because
    // `appendCondition` would skip that column and match more rows.
    if (m_keyColumns.isEmpty() || entry.kind == TUpdateKind::Inserted)
        return command;
    for (int i : m_keyColumns) {
        if (valueAt(entry.oldValues, i).isUnassigned())
            return command;
    }
    command.sql = QStringLiteral("SELECT %1 FROM %2").arg(m_columnList, m_tableName);
    // The condition uses only the key columns, whatever the mode.
    appendCondition(&command.sql, command.params, entry, Columns(m_keyColumns.cbegin(), m_keyColumns.cend()));
    return command;
}
