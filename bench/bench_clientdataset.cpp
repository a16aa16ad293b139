// The client cache over 100,000 rows: opening shares the provider's rows (compared with copying
// them, which a cache holding its own rows would pay), and edits, deltas and accepting an apply
// cost in proportion to the changes, not to the table.

#include "appserver.h"
#include "clientdataset.h"
#include "datetime.h"

#include <QObject>

#include <benchmark/benchmark.h>

namespace {

// Chain builds one owner object holding a BenchProvider and a TClientDataSet, and the cache finds
// its provider by the provider's object name, so each benchmark opens the cache over the same
// generated packet. editRows spreads posted edits evenly over the rows, and BM_EditAndApply times
// them together with applyUpdates, which the provider answers with an empty result every time.
constexpr int rowCount = 100'000;

// Values are appended one at a time in field order, so row i gets id i+1, a name carrying i, and a
// date that repeats every 9000 days.
DataPacket makePacket()
{
    DataPacket packet;
    packet.fields = {{QStringLiteral("id"), ftAutoInc, 0, true},
                     {QStringLiteral("nome"), ftWideString, 50, false},
                     {QStringLiteral("data"), ftDateTime, 0, false}};
    packet.rows = RecordSet(3);
    packet.rows.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        packet.rows.appendValue(FieldValue(qint64(i + 1)));
        packet.rows.appendValue(FieldValue(QStringLiteral("Nome %1").arg(i)));
        packet.rows.appendValue(FieldValue(DateTime(QDate(2000, 1, 1).addDays(i % 9000), QTime(12, 0))));
    }
    return packet;
}

// Hands out one packet (shared) and accepts every change.
class BenchProvider : public QObject, public IAppServer
{
public:
    BenchProvider(QObject* owner, DataPacket packet) : QObject(owner), m_packet(std::move(packet))
    {
        setObjectName(QStringLiteral("DataSetProvider1"));
    }
    DataPacket AS_GetRecords() override { return m_packet; }
    ApplyResult AS_ApplyUpdates(const Delta&, int) override { return {}; }
    void reset() override {}

private:
    DataPacket m_packet;
};

struct Chain
{
    // owner is declared first, so it is built before the provider and the cache that take it as
    // parent, and destroyed after them; the cache is linked to the provider by the name
    // "DataSetProvider1".
    Chain() : provider(&owner, makePacket()), cache(&owner)
    {
        cache.setObjectName(QStringLiteral("ClientDataSet1"));
        cache.setProviderName(provider.objectName());
    }
    QObject owner;
    BenchProvider provider;
    TClientDataSet cache;
};

void editRows(TClientDataSet& cache, int edits)
{
    TField* nome = cache.fieldByName(QStringLiteral("nome"));
    for (int i = 0; i < edits; ++i) {
        // The stride spreads the edits over the whole table: with 100 edits it is 1000 (rows 0,
        // 1000, …, 99000), and with 10,000 edits it is 10.
        cache.moveTo(i * (rowCount / edits));
        cache.edit();
        nome->setValue(FieldValue(QStringLiteral("Cambiato %1").arg(i)));
        cache.post();
    }
}

void BM_OpenSharingRows(benchmark::State& state)
{
    Chain chain;
    for (auto _ : state) {
        chain.cache.open();
        benchmark::DoNotOptimize(chain.cache.recordCount());
        // Closing is left out of the timing, so each iteration times only the open.
        state.PauseTiming();
        chain.cache.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSharingRows)->Unit(benchmark::kMillisecond);

// Baseline: what copying every row costs.
void BM_BaselineCopyRows(benchmark::State& state)
{
    const DataPacket packet = makePacket();
    for (auto _ : state) {
        RecordSet copy(3);
        copy.reserve(rowCount);
        for (int r = 0; r < rowCount; ++r)
            copy.appendRow(packet.rows.row(r));
        benchmark::DoNotOptimize(copy.rowCount());
    }
}
BENCHMARK(BM_BaselineCopyRows)->Unit(benchmark::kMillisecond);

void BM_EditAndApply(benchmark::State& state)
{
    const int edits = int(state.range(0));
    Chain chain;
    chain.cache.open();
    for (auto _ : state) {
        editRows(chain.cache, edits);
        // The apply is timed with the edits, so each iteration counts both the edits and their
        // acceptance; SetItemsProcessed then reports a rate per edit.
        benchmark::DoNotOptimize(chain.cache.applyUpdates(-1));
    }
    state.SetItemsProcessed(state.iterations() * edits);
}
BENCHMARK(BM_EditAndApply)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
