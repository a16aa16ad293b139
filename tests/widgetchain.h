/*
 * Builds, for the data-aware widget tests, one workspace's data chain on a temporary database
 * filled from the given rows, and opens it from the connection up to the client cache. The
 * components carry the same object names as the first workspace, so messages read alike and the
 * cache finds its provider by name. changeLog turns the cache's pending delta into short strings
 * that tests compare.
 */
#pragma once

// One workspace's chain on a temporary database, for the data-aware widget tests: connection,
// table cursor, provider, client cache with the persistent fields of `nomi`, and a data source.

#include "adoconnection.h"
#include "adotable.h"
#include "clientdataset.h"
#include "datasetprovider.h"
#include "datasource.h"
#include "field.h"
#include "sampledatabase.h"
#include "tempdatabase.h"

#include <QObject>
#include <QStringList>

#include <memory>

Q_DECLARE_METATYPE(FieldValue)
Q_DECLARE_METATYPE(TDataSetState)

struct NomiRow
{
    FieldValue nome;
    FieldValue data;
};

// A date-time value whose time defaults to midnight, e.g. at(2024, 3, 4, 10, 20, 30) is 4 March
// 2024 at 10:20:30.
inline FieldValue at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return FieldValue(DateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

class WidgetChain
{
public:
    // sampleRows is static, so it can build the database's rows in the initializer list before any
    // component exists.
    explicit WidgetChain(const QList<NomiRow>& rows) : database(sampleRows(rows))
    {
        connection = new TADOConnection(&owner);
        connection->setObjectName(QStringLiteral("ADOConnection1"));
        connection->setConnectionString(TempDatabase::connectionString1());
        connection->setLoginPrompt(false);
        table = new TADOTable(&owner);
        table->setObjectName(QStringLiteral("ADOTable1"));
        table->setConnection(connection);
        table->setTableName(QStringLiteral("nomi"));
        table->setCursorType(ctStatic);
        provider = new TDataSetProvider(&owner);
        provider->setObjectName(QStringLiteral("DataSetProvider1"));
        provider->setDataSet(table);

        cache = new TClientDataSet(&owner);
        cache->setObjectName(QStringLiteral("ClientDataSet1"));
        // Must equal the provider's objectName set above; the cache finds its provider by this
        // name when it opens.
        cache->setProviderName(QStringLiteral("DataSetProvider1"));
        id = new TAutoIncField(&owner, QStringLiteral("id"));
        id->setObjectName(QStringLiteral("ClientDataSet1id"));
        // Read-only because the database numbers the rows.
        id->setReadOnly(true);
        id->setDataSet(cache);
        nome = new TWideStringField(&owner, QStringLiteral("nome"), 50);
        nome->setObjectName(QStringLiteral("ClientDataSet1nome"));
        nome->setDisplayWidth(20);
        nome->setDataSet(cache);
        data = new TDateTimeField(&owner, QStringLiteral("data"));
        data->setObjectName(QStringLiteral("ClientDataSet1data"));
        data->setDisplayWidth(20);
        data->setDataSet(cache);

        source = new TDataSource(&owner);
        source->setObjectName(QStringLiteral("DataSource1"));
        source->setDataSet(cache);

        // The opening order follows the chain from the database up: the connection, then the table
        // on it, then the cache fed through the provider.
        connection->open();
        table->open();
        cache->open();
    }

    // The change log, one entry per change: kind, then `nome` of the change's new values (of the
    // old values for a delete), e.g. "M:nuovo", "I:", "D:uno".
    QStringList changeLog() const
    {
        QStringList entries;
        const Delta delta = cache->delta();
        // Index of `nome` among the delta's fields, or -1 when it is absent; values->value(-1)
        // then yields a default-constructed FieldValue instead of reading out of range.
        const int nomeColumn = [&] {
            for (int i = 0; i < delta.fields.size(); ++i) {
                if (delta.fields.at(i).name == QLatin1String("nome"))
                    return i;
            }
            return -1;
        }();
        for (const DeltaEntry& entry : delta.entries) {
            QString kind;
            // Modified and inserted entries report their new values; the Deleted case switches to
            // the old ones, so deleting the row "uno" gives "D:uno".
            const QList<FieldValue>* values = &entry.newValues;
            switch (entry.kind) {
            case TUpdateKind::Modified:
                kind = QStringLiteral("M");
                break;
            case TUpdateKind::Inserted:
                kind = QStringLiteral("I");
                break;
            case TUpdateKind::Deleted:
                kind = QStringLiteral("D");
                values = &entry.oldValues;
                break;
            }
            const FieldValue nomeValue = values->value(nomeColumn);
            // A null nome leaves the text after the colon empty, e.g. "I:" for an inserted row
            // whose nome was never set.
            entries << kind + u':' + (nomeValue.hasValue() ? nomeValue.toText() : QString());
        }
        return entries;
    }

    static QList<SampleRow> sampleRows(const QList<NomiRow>& rows)
    {
        QList<SampleRow> result;
        for (const NomiRow& row : rows)
            result.append({FieldValue(), row.nome, row.data});
        return result;
    }

    TempDatabase database;
    // Declared after `database`, so it is destroyed first and deletes every component while the
    // temporary database still exists.
    QObject owner;
    TADOConnection* connection = nullptr;
    TADOTable* table = nullptr;
    TDataSetProvider* provider = nullptr;
    TClientDataSet* cache = nullptr;
    TField* id = nullptr;
    TField* nome = nullptr;
    TField* data = nullptr;
    TDataSource* source = nullptr;
};

// Three rows, as most tests want them.
inline QList<NomiRow> threeRows()
{
    // The third row's data is null.
    return {{FieldValue("uno"), at(2024, 1, 2)},
            {FieldValue("due"), at(2024, 3, 4, 10, 20, 30)},
            {FieldValue("tre"), FieldValue::null()}};
}
