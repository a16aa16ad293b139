// Applying 10,000 changed rows of a 100,000-row `nomi`: through the client cache and its provider
// (one where-all UPDATE per change, prepared once, in one transaction), against a raw baseline
// doing the same updates with one prepared SQLite statement in one transaction, and against
// QSqlTableModel (OnManualSubmit, submitAll) given the same edits. Also an apply in which every
// change fails and its row is re-read by the key. Only the apply itself is timed.

#include "benchsupport.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int tableRows = 100'000;
constexpr int changes = 10'000;
constexpr int step = tableRows / changes; // every tenth row changes

QString newName(int i)
{
    return QStringLiteral("Cambiato %1").arg(i);
}

QString pristine()
{
    return bench::databaseWithRows(tableRows);
}

// A fresh copy of the table and a workspace on it whose cache holds the edits, not yet applied.
std::unique_ptr<bench::Workspace> editedWorkspace()
{
    auto workspace = std::make_unique<bench::Workspace>(1, bench::freshCopy(pristine(), "apply.db"));
    TClientDataSet* cache = workspace->cache;
    TField* nome = cache->fieldByName(QStringLiteral("nome"));
    for (int i = 0; i < changes; ++i) {
        cache->moveTo(i * step);
        cache->edit();
        nome->setValue(FieldValue(newName(i)));
        cache->post();
    }
    return workspace;
}

void BM_ApplyRaw(benchmark::State& state)
{
    struct Change
    {
        long long id;
        std::string nome;
        std::string data;
        std::string newNome;
    };
    for (auto _ : state) {
        state.PauseTiming();
        const QString fileName = bench::freshCopy(pristine(), "raw.db");
        sqlite3* db = nullptr;
        sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        std::vector<Change> edits;
        edits.reserve(changes);
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, nome, data FROM nomi ORDER BY id", -1, &read, nullptr);
        for (int row = 0; sqlite3_step(read) == SQLITE_ROW; ++row) {
            if (row % step != 0)
                continue;
            edits.push_back({sqlite3_column_int64(read, 0),
                             reinterpret_cast<const char*>(sqlite3_column_text(read, 1)),
                             reinterpret_cast<const char*>(sqlite3_column_text(read, 2)),
                             newName(row / step).toStdString()});
        }
        sqlite3_finalize(read);
        state.ResumeTiming();

        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE nomi SET nome=? WHERE id=? AND nome=? AND data=?", -1, &update,
                           nullptr);
        int failed = 0;
        for (const Change& change : edits) {
            sqlite3_bind_text(update, 1, change.newNome.data(), int(change.newNome.size()), SQLITE_STATIC);
            sqlite3_bind_int64(update, 2, change.id);
            sqlite3_bind_text(update, 3, change.nome.data(), int(change.nome.size()), SQLITE_STATIC);
            sqlite3_bind_text(update, 4, change.data.data(), int(change.data.size()), SQLITE_STATIC);
            if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(db) != 1)
                ++failed;
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        if (failed)
            state.SkipWithError("raw updates failed");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * changes);
}

void BM_ApplyCache(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto workspace = editedWorkspace();
        state.ResumeTiming();
        const int errors = workspace->cache->applyUpdates(-1);
        state.PauseTiming();
        if (errors != 0 || workspace->cache->changeCount() != 0)
            state.SkipWithError("the apply failed");
        workspace.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * changes);
}

void BM_ApplyProvider(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto workspace = editedWorkspace();
        const Delta delta = workspace->cache->delta();
        state.ResumeTiming();
        const ApplyResult result = workspace->provider->AS_ApplyUpdates(delta, -1);
        state.PauseTiming();
        if (result.errorCount != 0)
            state.SkipWithError("the apply failed");
        workspace.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * changes);
}

void BM_ApplyAllFailing(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto workspace = editedWorkspace();
        const Delta delta = workspace->cache->delta();
        // Another user changed every one of those rows meanwhile.
        workspace->connection->execute(
            QStringLiteral("UPDATE nomi SET data='2000-01-01 00:00:00' WHERE (id - 1) % ? = 0"),
            {FieldValue(step)});
        state.ResumeTiming();
        const ApplyResult result = workspace->provider->AS_ApplyUpdates(delta, -1);
        state.PauseTiming();
        if (result.errorCount != changes || result.errors.back().currentValues[2].isUnassigned())
            state.SkipWithError("not every change failed with its current values");
        workspace.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * changes);
}

void BM_ApplyQSqlTableModel(benchmark::State& state)
{
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString connectionName = QStringLiteral("model-%1").arg(++run);
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            database.setDatabaseName(bench::freshCopy(pristine(), "model.db"));
            database.open();
            QSqlTableModel model(nullptr, database);
            model.setTable(QStringLiteral("nomi"));
            model.setEditStrategy(QSqlTableModel::OnManualSubmit);
            model.setSort(0, Qt::AscendingOrder);
            model.select();
            while (model.canFetchMore())
                model.fetchMore();
            for (int i = 0; i < changes; ++i)
                model.setData(model.index(i * step, 1), newName(i));
            state.ResumeTiming();
            const bool submitted = model.submitAll();
            state.PauseTiming();
            if (!submitted)
                state.SkipWithError("submitAll failed");
        }
        QSqlDatabase::removeDatabase(connectionName);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * changes);
}

BENCHMARK(BM_ApplyRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyProvider)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyAllFailing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyQSqlTableModel)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv,
                                {
                                    {"BM_ApplyCache", "BM_ApplyRaw", "time", 1.3},
                                    {"BM_ApplyProvider", "BM_ApplyRaw", "time", 1.3},
                                    {"BM_ApplyAllFailing", "BM_ApplyRaw", "time", 0},
                                    {"BM_ApplyCache", "BM_ApplyQSqlTableModel/iterations:2", "time", 1.0},
                                });
}
