#pragma once

#include "workspacesettings.h"

#include <QMainWindow>

#include <memory>

class EReconcileError;
class TDataSet;
class Workspace;
enum class TReconcileAction;
enum class TUpdateKind;

namespace Ui {
class TForm1;
}

// The main window: two user panes side by side, each holding one user's workspace, the splitter
// between them, the status bar and the menu with "Esci" and "About". Creating it opens both
// workspaces' data; an error that stops that ends the creation.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // The stored settings, or others (e.g. a server's connection strings for its tests).
    explicit TForm1(const WorkspaceSettings& settings1 = Workspace1Settings,
                    const WorkspaceSettings& settings2 = Workspace2Settings, QWidget* parent = nullptr);
    ~TForm1() override;

    // The Italian text of the About box, with CR LF line breaks.
    static QString aboutText();

    Workspace* workspace1() const { return m_workspace1; }
    Workspace* workspace2() const { return m_workspace2; }

public slots:
    void Esci1Click();
    void About1Click();
    void Button1Click();
    void Button2Click();

public:
    void ClientDataSet1BeforeRefresh(TDataSet* dataSet);
    void ClientDataSet2BeforeRefresh(TDataSet* dataSet);
    void ClientDataSet1ReconcileError(TDataSet* dataSet, EReconcileError& e, TUpdateKind updateKind,
                                      TReconcileAction& action);
    void ClientDataSet2ReconcileError(TDataSet* dataSet, EReconcileError& e, TUpdateKind updateKind,
                                      TReconcileAction& action);

private:
    [[noreturn]] static void reloadWorkspace(Workspace* workspace);

    std::unique_ptr<Ui::TForm1> ui;
    Workspace* m_workspace1;
    Workspace* m_workspace2;
};
