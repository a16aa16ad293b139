#pragma once

#include "adotable.h"
#include "appserver.h"
#include "updatesqlbuilder.h"

#include <QObject>
#include <QPointer>

// Serves a table cursor's snapshot to a client cache and writes the cache's changes back to the
// table through the cursor's connection, one parameterised statement per change, in one
// transaction. The component name (objectName) is the provider name, e.g. "DataSetProvider1".
class TDataSetProvider : public QObject, public IAppServer
{
    Q_OBJECT
public:
    explicit TDataSetProvider(QObject* owner);

    TADOTable* dataSet() const { return m_dataSet; }
    void setDataSet(TADOTable* dataSet) { m_dataSet = dataSet; }
    TUpdateMode updateMode() const { return m_updateMode; }
    void setUpdateMode(TUpdateMode mode) { m_updateMode = mode; }
    // Kept as settings: the table's constraints are the database's, and changes always go to the
    // database by statements, never through the table cursor.
    bool constraints() const { return m_constraints; }
    void setConstraints(bool constraints) { m_constraints = constraints; }
    bool resolveToDataSet() const { return m_resolveToDataSet; }
    void setResolveToDataSet(bool resolve) { m_resolveToDataSet = resolve; }

    // The packet shares the table's snapshot rows. Throws when the table is closed.
    DataPacket AS_GetRecords() override;
    // Every change is tried. A change fails when its statement raises a database error or affects
    // no row ("Record not found or changed by another user") or more than one ("Update affected
    // more than 1 record."); a failed change reports the row's current values, re-read by the key.
    // The transaction (begun here unless one runs) is committed at the end, or rolled back when
    // more than maxErrors changes failed (-1: no limit). Throws, with nothing written, when the
    // transaction cannot begin or commit.
    ApplyResult AS_ApplyUpdates(const Delta& delta, int maxErrors) override;
    void reset() override;

private:
    TADOTable& table() const;

    QPointer<TADOTable> m_dataSet;
    TUpdateMode m_updateMode = upWhereAll;
    bool m_constraints = true;
    bool m_resolveToDataSet = false;
};
