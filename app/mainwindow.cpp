/*
 * Builds the main window: two splitter panes, each holding a Workspace. The constructor wires the
 * menu actions and each workspace's apply button to slots, and hooks each workspace's client
 * dataset callbacks for refresh and reconcile errors to per-workspace handlers. Only then does it
 * open both workspaces. Apply sends that workspace's pending changes. A refresh is replaced by a
 * full reload of the table and cache, and EAbort then cancels the original refresh. Reconcile
 * errors let the user pick the action through AskReconcileAction.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "adotable.h"
#include "clientdataset.h"
#include "designfont.h"
#include "exceptions.h"
#include "messageboxes.h"
#include "reconcileerrorform.h"
#include "workspace.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace {
// Client area below the menu bar: the panes and the status bar.
constexpr int ClientWidth = 676;
// The height is measured below the menu bar. The constructor adds the menu's hinted height to it.
constexpr int ClientHeight = 260;
// This is the left pane's starting width. The right pane gets the rest of ClientWidth, minus the
// splitter handle.
constexpr int PaneWidth = 334;

// Puts a workspace into its pane, 2 pixels from the pane's edges.
Workspace* addWorkspace(QWidget* pane, const WorkspaceSettings& settings)
{
    // The layout and the workspace are parented to the pane, so the pane owns and destroys both.
    auto* layout = new QVBoxLayout(pane);
    // The left, right and bottom margins are 2, and the top margin is 0.
    layout->setContentsMargins(2, 0, 2, 2);
    auto* workspace = new Workspace(settings, pane);
    layout->addWidget(workspace);
    return workspace;
}
} // namespace

TForm1::TForm1(const WorkspaceSettings& settings1, const WorkspaceSettings& settings2, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    setFont(designFont());
    ui->StatusBar1->setSizeGripEnabled(false);
    // With stretch factors 0 and 1, any extra width from resizing goes to the second pane only.
    ui->Splitter1->setStretchFactor(0, 0);
    ui->Splitter1->setStretchFactor(1, 1);
    // For example, with a 5-pixel handle the sizes are 334 and 676 - 334 - 5 = 337.
    ui->Splitter1->setSizes({PaneWidth, ClientWidth - PaneWidth - ui->Splitter1->handleWidth()});
    move(189, 223);
    // The height is the menu's hinted height plus 260, so the area under the menu is exactly
    // ClientHeight tall.
    resize(ClientWidth, ui->MainMenu->sizeHint().height() + ClientHeight);

    m_workspace1 = addWorkspace(ui->GroupBox1, settings1);
    m_workspace2 = addWorkspace(ui->GroupBox2, settings2);

    connect(ui->Esci1, &QAction::triggered, this, handlerSlot(this, &TForm1::Esci1Click));
    connect(ui->About1, &QAction::triggered, this, handlerSlot(this, &TForm1::About1Click));
    connect(m_workspace1->applyButton(), &QAbstractButton::clicked, this,
            handlerSlot(this, &TForm1::Button1Click));
    connect(m_workspace2->applyButton(), &QAbstractButton::clicked, this,
            handlerSlot(this, &TForm1::Button2Click));
    // These lambdas capture this. The datasets belong to workspaces inside this window's panes, so
    // they cannot outlive the window.
    m_workspace1->clientDataSet()->beforeRefresh = [this](TDataSet* ds) { ClientDataSet1BeforeRefresh(ds); };
    m_workspace2->clientDataSet()->beforeRefresh = [this](TDataSet* ds) { ClientDataSet2BeforeRefresh(ds); };
    m_workspace1->clientDataSet()->onReconcileError = [this](TDataSet* ds, EReconcileError& e, TUpdateKind kind,
                                                             TReconcileAction& action) {
        ClientDataSet1ReconcileError(ds, e, kind, action);
    };
    m_workspace2->clientDataSet()->onReconcileError = [this](TDataSet* ds, EReconcileError& e, TUpdateKind kind,
                                                             TReconcileAction& action) {
        ClientDataSet2ReconcileError(ds, e, kind, action);
    };

    // Opening comes last, once every callback is set. An exception thrown here leaves the
    // constructor, and TApplication::run reports it as a start-up failure.
    Workspace::openAll({m_workspace1, m_workspace2});
}

TForm1::~TForm1() = default;

void TForm1::Esci1Click()
{
    close();
}

void TForm1::About1Click()
{
    showInformationBox(aboutText(), this);
}

void TForm1::Button1Click()
{
    // Applies every pending change in workspace 1's cache.
    m_workspace1->clientDataSet()->applyUpdates(-1);
}

void TForm1::Button2Click()
{
    m_workspace2->clientDataSet()->applyUpdates(-1);
}

void TForm1::ClientDataSet1BeforeRefresh(TDataSet*)
{
    // Never returns normally: reloadWorkspace ends by throwing EAbort, which cancels the refresh
    // that called this.
    reloadWorkspace(m_workspace1);
}

void TForm1::ClientDataSet2BeforeRefresh(TDataSet*)
{
    reloadWorkspace(m_workspace2);
}

// Re-reads the table into a fresh snapshot and the cache from it (dropping the pending changes),
// then cancels the refresh in progress, whose own steps would re-read the old snapshot.
void TForm1::reloadWorkspace(Workspace* workspace)
{
    // The table is reopened before the cache, so the cache's open reads the table's new snapshot.
    workspace->table()->close();
    workspace->table()->open();
    workspace->clientDataSet()->close();
    workspace->clientDataSet()->open();
    // EAbort is the silent abort, so leaving the refresh this way shows no error box.
    throw EAbort();
}

void TForm1::ClientDataSet1ReconcileError(TDataSet* dataSet, EReconcileError& e, TUpdateKind updateKind,
                                          TReconcileAction& action)
{
    // Both workspaces share the same prompt. Whatever the user picks is written back through the
    // action reference.
    action = AskReconcileAction(dataSet, updateKind, e);
}

void TForm1::ClientDataSet2ReconcileError(TDataSet* dataSet, EReconcileError& e, TUpdateKind updateKind,
                                          TReconcileAction& action)
{
    action = AskReconcileAction(dataSet, updateKind, e);
}

QString TForm1::aboutText()
{
    // The empty QString entries become blank lines after the join.
    const QStringList lines = {
        QStringLiteral("Programma dimostrativo della riconciliazione dei valori modificati su database con "
                       "applicazioni Client/Server mediante l'utilizzo del componente ClientDataset."),
        QString(),
        QStringLiteral("Per mettere in evidenza gli errori di riconciliazione dei dati, sarà sufficiente "
                       "eseguire, nell'ordine i punti sotto elencati:"),
        QString(),
        QStringLiteral("1. Eseguire delle modifiche su uno o più record e valori, dalla griglia di "
                       "visualizzazione dati, come utente1;"),
        QStringLiteral("2. Confermare localmente le modifice mediante il navigatore dell'utente1;"),
        QStringLiteral("3. Applicare tutti i cambiamenti effettuati dall'utente 1, senza effettuare il refresh "
                       "dei dati dell'utente2;"),
        QStringLiteral("4. Eseguire delle modifiche su uno o più record e valori, dalla griglia di "
                       "visualizzazione dati, come utente2;"),
        QStringLiteral("5. Confermare localmente le modifice mediante il navigatore dell'utente2"),
        QStringLiteral("   (non si hanno ancora problemi di riconciliazione poichè si sta lavorando ancora in "
                       "\"locale\");"),
        QStringLiteral("6. Applicare tutti i cambiamenti effettuati dall'utente 2."),
        QString(),
        QStringLiteral("Se nei punti 4-6 si sono effettuate delle modifiche, come utente2, in conflitto con le "
                       "precedenti modifiche ai punti 1-3 dell'utente1, sarà visualizzata la finestra di "
                       "riconciliazione degli errori tante volte quanti sono i record che presentano conflitti "
                       "di valori su campi uguali."),
        QString(),
        QStringLiteral("Buon lavoro,"),
        QStringLiteral("Il gruppo di sviluppo"),
        QStringLiteral("Demo di riconciliazione Client/Server"),
        QStringLiteral("Versione 1.0.0.1"),
    };
    // For example, {"A", "", "B"} joins to "A\r\n\r\nB", which is two line breaks around an empty
    // line.
    return lines.join(QStringLiteral("\r\n"));
}
