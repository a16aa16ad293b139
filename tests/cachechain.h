#pragma once

// One user's chain from a test database to the client cache, as a workspace builds it: connection,
// table cursor, provider and cache with the persistent fields id (read-only), nome and data, all
// named as workspace `n` names them, and opened.

#include "adoconnection.h"
#include "adotable.h"
#include "clientdataset.h"
#include "datasetprovider.h"
#include "rowtext.h"
#include "testdatabase.h"

#include <QObject>
#include <QTest>

struct CacheChain
{
    CacheChain(TestDatabase& db, int n, const QString& tableName = QStringLiteral("nomi"))
    {
        const QString num = QString::number(n);
        connection = new TADOConnection(&owner);
        connection->setObjectName(QStringLiteral("ADOConnection") + num);
        connection->setConnectionString(db.connectionString(n));
        connection->setLoginPrompt(false);
        connection->open();
        table = new TADOTable(&owner);
        table->setObjectName(QStringLiteral("ADOTable") + num);
        table->setConnection(connection);
        table->setTableName(tableName);
        table->setCursorType(ctStatic);
        table->open();
        provider = new TDataSetProvider(&owner);
        provider->setObjectName(QStringLiteral("DataSetProvider") + num);
        provider->setDataSet(table);
        cache = new TClientDataSet(&owner);
        cache->setObjectName(QStringLiteral("ClientDataSet") + num);
        cache->setProviderName(provider->objectName());
        id = new TAutoIncField(&owner, QStringLiteral("id"));
        id->setReadOnly(true);
        nome = new TWideStringField(&owner, QStringLiteral("nome"), 50);
        data = new TDateTimeField(&owner, QStringLiteral("data"));
        for (TField* f : {id, nome, data}) {
            f->setObjectName(cache->objectName() + f->fieldName());
            f->setDataSet(cache);
        }
        cache->open();
    }

    // What the refresh handler does: a fresh snapshot, then the cache again.
    void reload()
    {
        table->close();
        table->open();
        cache->close();
        cache->open();
    }
    // Makes the record with this id current; false when there is none.
    bool goTo(qint64 rowId)
    {
        for (int r = 0; r < cache->recordCount(); ++r) {
            if (cache->recordValue(r, 0) == FieldValue(rowId)) {
                cache->moveTo(r);
                return true;
            }
        }
        return false;
    }
    void write(qint64 rowId, TField* field, const FieldValue& value)
    {
        QVERIFY(goTo(rowId));
        cache->edit();
        field->setValue(value);
        cache->post();
    }
    void remove(qint64 rowId)
    {
        QVERIFY(goTo(rowId));
        cache->deleteRecord();
    }
    void insert(const FieldValue& nomeValue, const FieldValue& dataValue)
    {
        cache->insert();
        nome->setValue(nomeValue);
        data->setValue(dataValue);
        cache->post();
    }
    // Every record as the cache shows it: "id,nome,dN;…".
    QString rows() const { return shownRows(*cache); }

    QObject owner;
    TADOConnection* connection;
    TADOTable* table;
    TDataSetProvider* provider;
    TClientDataSet* cache;
    TField* id;
    TField* nome;
    TField* data;
};

// What a test database holds, as CacheChain::rows() shows a cache.
inline QString stored(TestDatabase& db)
{
    QStringList texts;
    for (const QList<FieldValue>& row : db.rows())
        texts << show(row);
    return texts.join(u';');
}

// The three rows the cache tests start from: 1,uno,d1;2,due,d2;3,tre,null.
inline QList<SampleRow> threeSampleRows()
{
    return {{{}, FieldValue("uno"), day(1)},
            {{}, FieldValue("due"), day(2)},
            {{}, FieldValue("tre"), FieldValue::null()}};
}
