#pragma once

#include <QString>

// The stored settings of one user workspace: the names of its components and the values that
// differ between the two workspaces. Everything else is the same for both (see workspace.cpp).
struct WorkspaceSettings {
    QString connectionName;
    QString connectionString;
    QString tableName;
    QString providerName;
    QString clientDataSetName;
    QString dataSourceName;
    QString navigatorName;
    QString gridName;
    QString panelName;
    QString applyButtonName;
    QString applyCaption;
};

extern const WorkspaceSettings Workspace1Settings;
extern const WorkspaceSettings Workspace2Settings;
