#pragma once

#include "workspacesettings.h"

#include <QWidget>

#include <memory>

class QAbstractButton;
class TADOConnection;
class TADOTable;
class TClientDataSet;
class TDataSetProvider;
class TDataSource;
class TDBGrid;
class TDBNavigator;

namespace Ui {
class Workspace;
}

// One user's workspace in a pane: the chain from the database connection through the table
// cursor, the provider and the client cache to the data source, the navigator and the grid, with
// the pane's apply button. The workspace owns every component of its chain.
class Workspace : public QWidget
{
    Q_OBJECT
public:
    explicit Workspace(const WorkspaceSettings& settings, QWidget* parent = nullptr);
    ~Workspace() override;

    TADOConnection* connection() const { return m_connection; }
    TADOTable* table() const { return m_table; }
    TDataSetProvider* provider() const { return m_provider; }
    TClientDataSet* clientDataSet() const { return m_clientDataSet; }
    TDataSource* dataSource() const { return m_dataSource; }
    TDBNavigator* navigator() const;
    TDBGrid* grid() const;
    QAbstractButton* applyButton() const;

    // Opens the workspaces' data in the stored order: every connection, then every table cursor
    // (a failure of either is shown and start-up goes on), then every client cache (a failure
    // ends start-up: the error goes to the caller). All of it waits for a locked database or a
    // silent server StartupWaitMs in all (a server's answer: two seconds more at most).
    static void openAll(const QList<Workspace*>& workspaces);
    static constexpr int StartupWaitMs = 3000;

private:
    std::unique_ptr<Ui::Workspace> ui;
    TADOConnection* m_connection;
    TADOTable* m_table;
    TDataSetProvider* m_provider;
    TClientDataSet* m_clientDataSet;
    TDataSource* m_dataSource;
};
