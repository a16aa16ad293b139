/*
 * Defines the two constant settings records declared in the header, one per workspace. Both
 * connection strings pass through connectionString, so a non-empty build-time
 * RECONCILE_CONNECTION_STRING gives both workspaces the same server, while otherwise each keeps
 * its own stored string.
 */
#include "workspacesettings.h"

#include "connectionoverride.h"

namespace {
// The stored connection string, unless the build names a server for both workspaces.
QString connectionString(const char* stored)
{
    // QStringLiteral accepts only a string literal, so the macro must expand to one.
    const QString server = QStringLiteral(RECONCILE_CONNECTION_STRING);
    return server.isEmpty() ? QString::fromUtf8(stored) : server;
}
} // namespace

// Aggregate initialisation follows the field order of WorkspaceSettings, so reordering the
// struct's fields silently shifts these values.
const WorkspaceSettings Workspace1Settings = {
    QStringLiteral("ADOConnection1"),
    connectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=db1.mdb;Persist Security Info=False"),
    QStringLiteral("ADOTable1"),
    QStringLiteral("DataSetProvider1"),
    QStringLiteral("ClientDataSet1"),
    QStringLiteral("DataSource1"),
    QStringLiteral("DBNavigator1"),
    QStringLiteral("DBGrid1"),
    QStringLiteral("Panel1"),
    QStringLiteral("SpeedButton1"),
    QStringLiteral("Applica tutti i cambiamenti effettuati dall'utente 1"),
};

// The adjacent literals concatenate into one stored connection string before the conversion.
const WorkspaceSettings Workspace2Settings = {
    QStringLiteral("ADOConnection2"),
    connectionString("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=db1.mdb;Mode=Share Deny None;"
                     "Extended Properties=\"\";Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\";"
                     "Jet OLEDB:Database Password=\"\";Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1"),
    QStringLiteral("ADOTable2"),
    QStringLiteral("DataSetProvider2"),
    QStringLiteral("ClientDataSet2"),
    QStringLiteral("DataSource2"),
    QStringLiteral("DBNavigator2"),
    QStringLiteral("DBGrid2"),
    QStringLiteral("Panel2"),
    QStringLiteral("SpeedButton2"),
    QStringLiteral("Applica tutti i cambiamenti effettuati dall'utente 2"),
};
