// A separate process for the crash test: applies a change to every row of `nomi` in the database
// file it is given, through the provider, and prints "midway" and waits (to be killed) halfway
// through the apply when asked to.

#include "adotable.h"
#include "datasetprovider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const bool stopMidway = args.at(2) == QLatin1String("stop-midway");
    QDir::setCurrent(QFileInfo(args.at(1)).absolutePath());

    QObject owner;
    auto* connection = new TADOConnection(&owner);
    connection->setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1")
                                        .arg(QFileInfo(args.at(1)).fileName()));
    auto* table = new TADOTable(&owner);
    table->setConnection(connection);
    table->setTableName(QStringLiteral("nomi"));
    auto* provider = new TDataSetProvider(&owner);
    provider->setDataSet(table);
    table->open();

    const DataPacket packet = provider->AS_GetRecords();
    Delta delta{packet.fields, {}};
    for (int row = 0; row < packet.rows.rowCount(); ++row) {
        QList<FieldValue> newValues(packet.fields.size());
        newValues[1] = FieldValue(QStringLiteral("applied"));
        delta.entries.append({TUpdateKind::Modified, packet.rows.row(row), newValues});
    }
    int statements = 0;
    connection->setStatementObserver([&](const QString& sql, const QList<FieldValue>&) {
        if (stopMidway && sql.startsWith(QLatin1String("UPDATE")) && ++statements == delta.entries.size() / 2) {
            std::puts("midway");
            std::fflush(stdout);
            pause();
        }
    });
    const ApplyResult result = provider->AS_ApplyUpdates(delta, -1);
    return result.errorCount == 0 ? 0 : 1;
}
