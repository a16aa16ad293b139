/*
 * Runs the shared provider cases against FakeAppServer. FakeProvider sends record reads and
 * applied deltas through a server built over a FakeTable from threeRows(), and sends outside
 * writes straight to that same table, so the cases see the server react to changes it did not make
 * itself.
 */
#include "fakeappserver.h"
#include "providercases.h"

namespace {

class FakeProvider : public ProviderUnderTest
{
public:
    DataPacket records() override { return server.AS_GetRecords(); }
    void write(const OtherWrite& write) override
    {
        // A negative column means the whole row is removed; any other column sets that one cell.
        if (write.column < 0)
            data->remove(write.id);
        else
            data->set(write.id, write.column, write.value);
    }
    ApplyResult apply(const Delta& delta, int maxErrors) override
    {
        return server.AS_ApplyUpdates(delta, maxErrors);
    }
    QString table() override { return data->describe(); }

private:
    // Declared before server, so the table exists when server is built from it.
    std::shared_ptr<FakeTable> data = threeRows();
    QObject owner;
    FakeAppServer server{&owner, QStringLiteral("DataSetProvider1"), data};
};

} // namespace

// The stand-in provider reports as the real provider does.
class TestFakeAppServer : public QObject
{
    Q_OBJECT

private slots:
    void reportsAsTheProvider_data() { providercases::addCases(); }
    void reportsAsTheProvider()
    {
        FakeProvider provider;
        providercases::run(provider);
    }
};

QTEST_GUILESS_MAIN(TestFakeAppServer)
#include "tst_fakeappserver.moc"
