// Opening two workspaces over one table `nomi` (connection, static table cursor, provider, client
// cache each) against a raw baseline that reads the same table twice with the SQLite C API into
// plain structs. Time and peak memory (resident-set growth, measured in a child process).
// Timing covers the opening only; freeing the rows is left out on both sides, and each opening
// starts with the freed memory given back, as a program's start-up does.
// With RECONCILE_PG_CONNECTION set (scripts/with-postgres.sh), the same opening on a PostgreSQL
// server against two raw libpq connections each reading the table once, in binary, into the
// same plain structs.

#include "benchsupport.h"
#include "connectionstring.h"
#include "serverdatabase.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QtEndian>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A row as a program of its own would hold it: the text in a string, the date and time packed
// into one integer (yyyyMMddHHmmss), read from its text without a library call.
struct RawRow
{
    long long id = 0;
    std::string nome;
    long long data = 0;
    bool nomeNull = false;
    bool dataNull = false;
};

long long packedDateTime(const unsigned char* text, int bytes)
{
    long long packed = 0;
    for (int i = 0; i < bytes; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            packed = packed * 10 + (text[i] - '0');
    }
    return packed;
}

std::vector<RawRow> readRaw(const QString& fileName)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::vector<RawRow> rows;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM nomi", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW)
        rows.reserve(size_t(sqlite3_column_int64(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "SELECT id, nome, data FROM nomi ORDER BY id", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        RawRow& row = rows.emplace_back();
        row.id = sqlite3_column_int64(stmt, 0);
        row.nomeNull = sqlite3_column_type(stmt, 1) == SQLITE_NULL;
        if (!row.nomeNull)
            row.nome.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                            sqlite3_column_bytes(stmt, 1));
        row.dataNull = sqlite3_column_type(stmt, 2) == SQLITE_NULL;
        if (!row.dataNull)
            row.data = packedDateTime(sqlite3_column_text(stmt, 2), sqlite3_column_bytes(stmt, 2));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

struct RawPair
{
    std::vector<RawRow> first;
    std::vector<RawRow> second;
};

struct WorkspacePair
{
    explicit WorkspacePair(const QString& fileName) : first(1, fileName), second(2, fileName) {}
    bench::Workspace first;
    bench::Workspace second;
};

void BM_OpenRaw(benchmark::State& state)
{
    const QString fileName = bench::databaseWithRows(int(state.range(0)));
    for (auto _ : state) {
        auto pair = std::make_unique<RawPair>(RawPair{readRaw(fileName), readRaw(fileName)});
        benchmark::DoNotOptimize(pair->second.size());
        state.PauseTiming();
        pair.reset();
        malloc_trim(0); // each opening starts on fresh memory, as at start-up
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}

void BM_OpenWorkspaces(benchmark::State& state)
{
    const QString fileName = bench::databaseWithRows(int(state.range(0)));
    for (auto _ : state) {
        auto pair = std::make_unique<WorkspacePair>(fileName);
        if (pair->second.cache->recordCount() != state.range(0))
            state.SkipWithError("the cache does not hold every row");
        state.PauseTiming();
        pair.reset();
        malloc_trim(0); // each opening starts on fresh memory, as at start-up
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}

// A copy of the 100,000-row table on the server, made once and dropped as the application ends;
// null (the run skipped) without one.
bench::ServerDatabase* serverDatabase(benchmark::State& state)
{
    static std::unique_ptr<bench::ServerDatabase> database;
    if (!database) {
        if (const QString reason = bench::ServerDatabase::unavailableReason(); !reason.isEmpty()) {
            state.SkipWithError(reason.toUtf8().constData());
            return nullptr;
        }
        database = std::make_unique<bench::ServerDatabase>(bench::databaseWithRows(100'000));
        qAddPostRoutine([] { database.reset(); });
    }
    return database.get();
}

// A program of its own on the server: connects with libpq and reads the table in binary, the
// date and time as the server's microsecond count.
std::vector<RawRow> readServerRaw(const QString& connectionString)
{
    const ConnectionString settings = ConnectionString::parse(connectionString);
    const QString source = settings.value(u"Data Source");
    const QString hostPort = source.left(source.lastIndexOf(u'/'));
    const QByteArray host = hostPort.left(hostPort.lastIndexOf(u':')).toUtf8();
    const QByteArray port = hostPort.mid(hostPort.lastIndexOf(u':') + 1).toUtf8();
    const QByteArray database = source.mid(source.lastIndexOf(u'/') + 1).toUtf8();
    const QByteArray user = settings.value(u"User ID").toUtf8();
    const QByteArray password = settings.value(u"Password").toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {host.constData(), port.constData(),     database.constData(),
                            user.constData(), password.constData(), nullptr};
    PGconn* connection = PQconnectdbParams(keys, values, 0);
    std::vector<RawRow> rows;
    PGresult* result = PQexecParams(connection, "SELECT id, nome, data FROM nomi ORDER BY id", 0, nullptr,
                                    nullptr, nullptr, nullptr, 1);
    const int count = PQntuples(result);
    rows.reserve(size_t(count));
    for (int r = 0; r < count; ++r) {
        RawRow& row = rows.emplace_back();
        row.id = qFromBigEndian<qint32>(PQgetvalue(result, r, 0));
        row.nomeNull = PQgetisnull(result, r, 1);
        if (!row.nomeNull)
            row.nome.assign(PQgetvalue(result, r, 1), size_t(PQgetlength(result, r, 1)));
        row.dataNull = PQgetisnull(result, r, 2);
        if (!row.dataNull)
            row.data = qFromBigEndian<qint64>(PQgetvalue(result, r, 2));
    }
    PQclear(result);
    PQfinish(connection);
    return rows;
}

void BM_OpenServerRaw(benchmark::State& state)
{
    bench::ServerDatabase* server = serverDatabase(state);
    if (!server)
        return;
    for (auto _ : state) {
        auto pair = std::make_unique<RawPair>(
            RawPair{readServerRaw(server->connectionString()), readServerRaw(server->connectionString())});
        if (pair->second.size() != 100'000)
            state.SkipWithError("the raw read does not hold every row");
        state.PauseTiming();
        pair.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["rows"] = 100'000;
}

void BM_OpenServerWorkspaces(benchmark::State& state)
{
    bench::ServerDatabase* server = serverDatabase(state);
    if (!server)
        return;
    using ByString = bench::Workspace::ByConnectionString;
    for (auto _ : state) {
        auto first = std::make_unique<bench::Workspace>(1, server->connectionString(), ByString{});
        auto second = std::make_unique<bench::Workspace>(2, server->connectionString(), ByString{});
        if (second->cache->recordCount() != 100'000)
            state.SkipWithError("the cache does not hold every row");
        state.PauseTiming();
        first.reset();
        second.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["rows"] = 100'000;
}

void reportPeak(benchmark::State& state, const std::function<void()>& work)
{
    long long growth = -1;
    for (auto _ : state)
        growth = bench::peakGrowthBytes(work);
    if (growth < 0)
        state.SkipWithError("no memory figure");
    state.counters["peak_bytes"] = double(growth);
    state.counters["bytes_per_row"] = double(growth) / double(state.range(0));
}

void BM_MemoryRaw(benchmark::State& state)
{
    const QString fileName = bench::databaseWithRows(int(state.range(0)));
    reportPeak(state, [&] {
        const RawPair pair{readRaw(fileName), readRaw(fileName)};
        benchmark::DoNotOptimize(pair.second.size());
    });
}

void BM_MemoryWorkspaces(benchmark::State& state)
{
    const QString fileName = bench::databaseWithRows(int(state.range(0)));
    { // the SQL driver plugin is loaded once, before any measurement
        bench::Workspace warmUp(1, bench::databaseWithRows(10));
    }
    reportPeak(state, [&] {
        const WorkspacePair pair(fileName);
        benchmark::DoNotOptimize(pair.second.cache->recordCount());
    });
}

BENCHMARK(BM_OpenRaw)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWorkspaces)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryRaw)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryWorkspaces)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenServerRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenServerWorkspaces)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(
        argc, argv,
        {
            {"BM_OpenWorkspaces/100000", "BM_OpenRaw/100000", "time", 1.5},
            {"BM_OpenWorkspaces/1000000", "BM_OpenRaw/1000000", "time", 1.5},
            {"BM_MemoryWorkspaces/100000/iterations:1", "BM_MemoryRaw/100000/iterations:1", "peak_bytes",
             2.0},
            {"BM_MemoryWorkspaces/1000000/iterations:1", "BM_MemoryRaw/1000000/iterations:1", "peak_bytes",
             2.0},
            {"BM_OpenServerWorkspaces/real_time", "BM_OpenServerRaw/real_time", "time", 1.3},
        });
}
