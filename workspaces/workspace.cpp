/*
 * Builds a pane's data chain from the database connection to the grid, naming every component from
 * the workspace settings. It also opens several workspaces together at start-up under one shared
 * wait budget. Persistent fields are created on both the table and the client cache, and the
 * workspace owns them all.
 */
#include "workspace.h"
#include "ui_workspace.h"

#include "adoconnection.h"
#include "adotable.h"
#include "clientdataset.h"
#include "datasetprovider.h"
#include "datasource.h"
#include "dbgrid.h"
#include "dbnavigator.h"
#include "exceptions.h"
#include "waitbudget.h"

#include <QScopeGuard>

namespace {

// The persistent fields of `nomi` on a data set, named after the data set and the column.
struct NomiFields {
    TField* id;
    TField* nome;
    TField* data;
};

// Creates id, nome and data on the data set, owned by `owner`, and names each one after the data
// set, e.g. "ClientDataSet1" plus "id" gives "ClientDataSet1id"; id is made read-only because the
// database numbers it.
NomiFields addNomiFields(QObject* owner, TDataSet* dataSet)
{
    const QString prefix = dataSet->objectName();
    NomiFields fields{new TAutoIncField(owner, QStringLiteral("id")),
                      new TWideStringField(owner, QStringLiteral("nome"), 50),
                      new TDateTimeField(owner, QStringLiteral("data"))};
    for (TField* field : {fields.id, fields.nome, fields.data}) {
        field->setObjectName(prefix + field->fieldName());
        field->setDataSet(dataSet);
    }
    fields.id->setReadOnly(true);
    return fields;
}

} // namespace

Workspace::Workspace(const WorkspaceSettings& settings, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::Workspace>()), m_connection(new TADOConnection(this)),
      m_table(new TADOTable(this)), m_provider(new TDataSetProvider(this)), m_clientDataSet(new TClientDataSet(this)),
      m_dataSource(new TDataSource(this))
{
    ui->setupUi(this);

    m_connection->setObjectName(settings.connectionName);
    m_connection->setConnectionString(settings.connectionString);
    m_connection->setLoginPrompt(false);
    m_connection->setMode(cmShareDenyNone);

    m_table->setObjectName(settings.tableName);
    m_table->setConnection(m_connection);
    m_table->setTableName(QStringLiteral("nomi"));
    m_table->setCursorType(ctStatic);
    addNomiFields(this, m_table);

    m_provider->setObjectName(settings.providerName);
    m_provider->setDataSet(m_table);
    m_provider->setConstraints(true);
    m_provider->setUpdateMode(upWhereAll);
    m_provider->setResolveToDataSet(false);

    m_clientDataSet->setObjectName(settings.clientDataSetName);
    // Uses the same name given to the provider above; the cache finds its provider by this name.
    m_clientDataSet->setProviderName(settings.providerName);
    const NomiFields cacheFields = addNomiFields(this, m_clientDataSet);
    cacheFields.nome->setDisplayWidth(20);
    cacheFields.data->setDisplayWidth(20);

    m_dataSource->setObjectName(settings.dataSourceName);
    m_dataSource->setDataSet(m_clientDataSet);
    m_dataSource->setEnabled(true);
    m_dataSource->setAutoEdit(true);

    ui->Panel->setObjectName(settings.panelName);
    ui->SpeedButton->setObjectName(settings.applyButtonName);
    ui->SpeedButton->setText(settings.applyCaption);
    ui->DBNavigator->setObjectName(settings.navigatorName);
    ui->DBNavigator->setDataSource(m_dataSource);
    ui->DBNavigator->setConfirmDelete(true);
    ui->DBNavigator->setFlat(true);
    ui->DBGrid->setObjectName(settings.gridName);
    ui->DBGrid->setDataSource(m_dataSource);
}

// The explicit deletes run before QWidget's destructor deletes the remaining children, the data
// components among them.
Workspace::~Workspace()
{
    // Controls go before the chain they show.
    delete ui->DBGrid;
    delete ui->DBNavigator;
}

TDBNavigator* Workspace::navigator() const
{
    return ui->DBNavigator;
}

TDBGrid* Workspace::grid() const
{
    return ui->DBGrid;
}

QAbstractButton* Workspace::applyButton() const
{
    return ui->SpeedButton;
}

void Workspace::openAll(const QList<Workspace*>& workspaces)
{
    // One wait for the whole start-up: a locked database or a server that does not answer holds
    // it up a few seconds in all, not a few seconds for each component that opens.
    WaitBudget budget(StartupWaitMs);
    for (Workspace* w : workspaces)
        w->m_connection->setWaitBudget(&budget);
    const auto endBudget = qScopeGuard([&] {
        for (Workspace* w : workspaces)
            w->m_connection->setWaitBudget(nullptr);
    });

    // A connection or table failure goes to the installed exception handler and the loop moves on
    // to the next workspace, so one locked database can raise a box for each component.
    for (Workspace* w : workspaces) {
        try {
            w->m_connection->open();
        } catch (const Exception&) {
            handleException(std::current_exception());
        }
    }
    for (Workspace* w : workspaces) {
        try {
            w->m_table->open();
        } catch (const Exception&) {
            handleException(std::current_exception());
        }
    }
    // Not caught here: the first cache that cannot open ends start-up with its error, and the
    // guard detaches the budget while that error unwinds.
    for (Workspace* w : workspaces)
        w->m_clientDataSet->open();
}
