// Applying 10,000 changed rows of a 100,000-row `nomi`: through the client cache and its provider
// (one where-all UPDATE per change, prepared once, in one transaction), against a raw baseline
// doing the same updates with one prepared SQLite statement in one transaction, and against
// QSqlTableModel (OnManualSubmit, submitAll) given the same edits. Also an apply in which every
// change fails and its row is re-read by the key. Only the apply itself is timed.
// With RECONCILE_PG_CONNECTION set (scripts/with-postgres.sh), the same apply through the cache on
// a PostgreSQL server, against the same updates with one prepared QPSQL statement in one
// transaction and against the same updates pipelined by hand with libpq (no savepoints); an apply
// in which every change fails against the same updates and re-reads by hand with QPSQL; and
// applies in which the server refuses some changes. The table is put back before each run, and
// the cache's runs report the round trips of an apply.

#include "benchsupport.h"
#include "exceptions.h"
#include "serverdatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <QSqlDriver>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <array>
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

// The workspace with the edits in its cache, not yet applied.
std::unique_ptr<bench::Workspace> edited(std::unique_ptr<bench::Workspace> workspace)
{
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

// A fresh copy of the table and a workspace on it whose cache holds the edits, not yet applied.
std::unique_ptr<bench::Workspace> editedWorkspace()
{
    return edited(std::make_unique<bench::Workspace>(1, bench::freshCopy(pristine(), "apply.db")));
}

// One change of the raw baselines: the row as read and its new name.
struct Change
{
    long long id;
    std::string nome;
    std::string data;
    std::string newNome;
};

// The rows the cache edits, picked from the table read in id order: `next` fills the next row's
// id, nome and data and returns false after the last.
template <typename Next> std::vector<Change> changesFrom(Next next)
{
    std::vector<Change> edits;
    edits.reserve(changes);
    Change change;
    for (int row = 0; next(change); ++row) {
        if (row % step != 0)
            continue;
        change.newNome = newName(row / step).toStdString();
        edits.push_back(change);
    }
    return edits;
}

void BM_ApplyRaw(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString fileName = bench::freshCopy(pristine(), "raw.db");
        sqlite3* db = nullptr;
        sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, nome, data FROM nomi ORDER BY id", -1, &read, nullptr);
        const std::vector<Change> edits = changesFrom([read](Change& row) {
            if (sqlite3_step(read) != SQLITE_ROW)
                return false;
            row.id = sqlite3_column_int64(read, 0);
            row.nome = reinterpret_cast<const char*>(sqlite3_column_text(read, 1));
            row.data = reinterpret_cast<const char*>(sqlite3_column_text(read, 2));
            return true;
        });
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

// Another user changed every row that the edits change.
void changeEveryEditedRow(TADOConnection& connection)
{
    connection.execute(QStringLiteral("UPDATE nomi SET data='2000-01-01 00:00:00' WHERE (id - 1) % ? = 0"),
                       {FieldValue(step)});
}

void BM_ApplyAllFailing(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto workspace = editedWorkspace();
        const Delta delta = workspace->cache->delta();
        changeEveryEditedRow(*workspace->connection);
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

// The server database for one PostgreSQL benchmark, made before its runs; null (and the benchmark
// skipped with the reason) when there is no server or it cannot be made.
std::unique_ptr<bench::ServerDatabase> serverDatabase(benchmark::State& state)
{
    const QString reason = bench::ServerDatabase::unavailableReason();
    if (!reason.isEmpty()) {
        state.SkipWithError(reason.toStdString().c_str());
        return nullptr;
    }
    try {
        return std::make_unique<bench::ServerDatabase>(pristine());
    } catch (const EDatabaseError& e) {
        state.SkipWithError(("PostgreSQL: " + e.message()).toStdString().c_str());
        return nullptr;
    }
}

// The rows the cache edits, read from the server in id order.
std::vector<Change> serverChanges(QSqlDatabase& db)
{
    QSqlQuery read(db);
    read.setForwardOnly(true);
    read.exec(QStringLiteral("SELECT id, nome, data::text FROM nomi ORDER BY id"));
    return changesFrom([&read](Change& row) {
        if (!read.next())
            return false;
        row.id = read.value(0).toLongLong();
        row.nome = read.value(1).toString().toStdString();
        row.data = read.value(2).toString().toStdString();
        return true;
    });
}

PGconn* connectionOf(QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    return handle.isValid() && qstrcmp(handle.typeName(), "pg_conn*") == 0
               ? *static_cast<PGconn* const*>(handle.constData())
               : nullptr;
}

// Runs `body(db)` on a plain QPSQL connection to the benchmark's server database, once per
// iteration after `prepare` outside the timing; body returns false when the work went wrong.
template <typename Prepare, typename Body>
void onServerConnection(benchmark::State& state, Prepare prepare, Body body)
{
    const auto server = serverDatabase(state);
    if (!server)
        return;
    const QString connectionName = QStringLiteral("raw-postgres");
    {
        QSqlDatabase db;
        try {
            db = server->openQSqlDatabase(connectionName);
        } catch (const EDatabaseError& e) {
            state.SkipWithError(("PostgreSQL: " + e.message()).toStdString().c_str());
        }
        for (auto _ : state) {
            if (!db.isOpen())
                break;
            state.PauseTiming();
            server->restore();
            auto work = prepare(db);
            state.ResumeTiming();
            const bool worked = body(db, work);
            state.PauseTiming();
            if (!worked)
                state.SkipWithError("the work by hand failed");
            state.ResumeTiming();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    state.SetItemsProcessed(state.iterations() * changes);
}

// Today's baseline: one prepared QPSQL statement per change, in one transaction.
void BM_ApplyRawPostgres(benchmark::State& state)
{
    onServerConnection(
        state,
        [](QSqlDatabase& db) {
            // The values bound as the driver takes them, made beforehand.
            std::vector<std::array<QVariant, 4>> bound;
            for (const Change& change : serverChanges(db))
                bound.push_back({QString::fromStdString(change.newNome), change.id,
                                 QString::fromStdString(change.nome), QString::fromStdString(change.data)});
            return bound;
        },
        [](QSqlDatabase& db, const std::vector<std::array<QVariant, 4>>& bound) {
            db.transaction();
            int updated = 0;
            {
                QSqlQuery update(db);
                update.prepare(QStringLiteral("UPDATE nomi SET nome=? WHERE id=? AND nome=? AND data=?"));
                for (const auto& values : bound) {
                    for (int i = 0; i < 4; ++i)
                        update.bindValue(i, values[i]);
                    if (update.exec() && update.numRowsAffected() == 1)
                        ++updated;
                }
            }
            return db.commit() && updated == changes;
        });
}

void BM_ApplyPipelinedPostgres(benchmark::State& state)
{
    int run = 0;
    onServerConnection(
        state, [](QSqlDatabase& db) { return serverChanges(db); },
        [&run](QSqlDatabase& db, const std::vector<Change>& edits) {
            PGconn* conn = connectionOf(db);
            if (!conn || edits.size() != size_t(changes))
                return false;
            const std::string name = "update_" + std::to_string(++run);
            PQclear(PQexec(conn, "BEGIN"));
            PQenterPipelineMode(conn);
            PQsendPrepare(conn, name.c_str(), "UPDATE nomi SET nome=$1 WHERE id=$2 AND nome=$3 AND data=$4",
                          4, nullptr);
            std::vector<std::string> ids;
            ids.reserve(edits.size());
            for (const Change& change : edits) {
                ids.push_back(std::to_string(change.id));
                const char* values[] = {change.newNome.c_str(), ids.back().c_str(), change.nome.c_str(),
                                        change.data.c_str()};
                PQsendQueryPrepared(conn, name.c_str(), 4, values, nullptr, nullptr, 0);
            }
            PQpipelineSync(conn);
            int updated = 0;
            for (size_t i = 0; i <= edits.size(); ++i) { // the preparation, then each update
                PGresult* result = PQgetResult(conn);
                if (i > 0 && PQresultStatus(result) == PGRES_COMMAND_OK &&
                    std::string(PQcmdTuples(result)) == "1")
                    ++updated;
                PQclear(result);
                PQclear(PQgetResult(conn)); // the null that ends each result
            }
            PGresult* sync = PQgetResult(conn);
            const bool synced = PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
            PQclear(sync);
            PQexitPipelineMode(conn);
            PGresult* commit = PQexec(conn, "COMMIT");
            const bool committed = PQresultStatus(commit) == PGRES_COMMAND_OK;
            PQclear(commit);
            PQclear(PQexec(conn, ("DEALLOCATE " + name).c_str()));
            return synced && committed && updated == changes;
        });
}

// A workspace on the server database whose cache holds the edits, not yet applied.
std::unique_ptr<bench::Workspace> editedOnServer(bench::ServerDatabase& server)
{
    return edited(std::make_unique<bench::Workspace>(1, server.connectionString(),
                                                     bench::Workspace::ByConnectionString{}));
}

void BM_ApplyCachePostgres(benchmark::State& state)
{
    const auto server = serverDatabase(state);
    if (!server)
        return;
    quint64 roundTrips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server->restore();
        auto workspace = editedOnServer(*server);
        const quint64 before = workspace->connection->roundTrips();
        state.ResumeTiming();
        const int errors = workspace->cache->applyUpdates(-1);
        state.PauseTiming();
        roundTrips = workspace->connection->roundTrips() - before;
        if (errors != 0 || workspace->cache->changeCount() != 0)
            state.SkipWithError("the apply failed");
        workspace.reset();
        state.ResumeTiming();
    }
    state.counters["round_trips"] = double(roundTrips);
    state.SetItemsProcessed(state.iterations() * changes);
}

void BM_ApplyAllFailingPostgres(benchmark::State& state)
{
    const auto server = serverDatabase(state);
    if (!server)
        return;
    quint64 roundTrips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server->restore();
        auto workspace = editedOnServer(*server);
        const Delta delta = workspace->cache->delta();
        changeEveryEditedRow(*workspace->connection);
        const quint64 before = workspace->connection->roundTrips();
        state.ResumeTiming();
        const ApplyResult result = workspace->provider->AS_ApplyUpdates(delta, -1);
        state.PauseTiming();
        roundTrips = workspace->connection->roundTrips() - before;
        if (result.errorCount != changes || result.errors.back().currentValues[2].isUnassigned())
            state.SkipWithError("not every change failed with its current values");
        workspace.reset();
        state.ResumeTiming();
    }
    state.counters["round_trips"] = double(roundTrips);
    state.SetItemsProcessed(state.iterations() * changes);
}

// The same loop by hand: each update, which finds no row, then the re-read of its row by the key.
void BM_ApplyAllFailingRawPostgres(benchmark::State& state)
{
    onServerConnection(
        state,
        [](QSqlDatabase& db) {
            const std::vector<Change> edits = serverChanges(db);
            QSqlQuery(db).exec(
                QStringLiteral("UPDATE nomi SET data='2000-01-01 00:00:00' WHERE (id - 1) % %1 = 0")
                    .arg(step));
            std::vector<std::array<QVariant, 4>> bound;
            for (const Change& change : edits)
                bound.push_back({QString::fromStdString(change.newNome), change.id,
                                 QString::fromStdString(change.nome), QString::fromStdString(change.data)});
            return bound;
        },
        [](QSqlDatabase& db, const std::vector<std::array<QVariant, 4>>& bound) {
            db.transaction();
            int failed = 0;
            int reread = 0;
            {
                QSqlQuery update(db);
                update.prepare(QStringLiteral("UPDATE nomi SET nome=? WHERE id=? AND nome=? AND data=?"));
                QSqlQuery select(db);
                select.setForwardOnly(true);
                select.prepare(QStringLiteral("SELECT id, nome, data::text FROM nomi WHERE id=?"));
                for (const auto& values : bound) {
                    for (int i = 0; i < 4; ++i)
                        update.bindValue(i, values[i]);
                    if (update.exec() && update.numRowsAffected() == 0)
                        ++failed;
                    select.bindValue(0, values[1]);
                    if (select.exec() && select.next() && !select.value(2).toString().isEmpty())
                        ++reread;
                }
            }
            const bool committed = db.commit();
            return committed && bound.size() == size_t(changes) && failed == changes && reread == changes;
        });
}

// Applies in which the server refuses some of the changes (a check constraint): what the replays
// after each refusal cost.
void BM_ApplyWithRefusalsPostgres(benchmark::State& state)
{
    const auto server = serverDatabase(state);
    if (!server)
        return;
    const int refusals = int(state.range(0));
    quint64 roundTrips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server->restore();
        auto workspace = std::make_unique<bench::Workspace>(1, server->connectionString(),
                                                            bench::Workspace::ByConnectionString{});
        workspace->connection->execute(
            QStringLiteral("ALTER TABLE nomi DROP CONSTRAINT IF EXISTS nome_accettato, ADD CONSTRAINT "
                           "nome_accettato CHECK (nome NOT LIKE 'rifiutato%')"));
        TClientDataSet* cache = workspace->cache;
        TField* nome = cache->fieldByName(QStringLiteral("nome"));
        for (int i = 0; i < changes; ++i) {
            cache->moveTo(i * step);
            cache->edit();
            const bool refused = i % (changes / refusals) == changes / refusals / 2;
            nome->setValue(FieldValue(refused ? QStringLiteral("rifiutato %1").arg(i) : newName(i)));
            cache->post();
        }
        const Delta delta = cache->delta();
        const quint64 before = workspace->connection->roundTrips();
        state.ResumeTiming();
        const ApplyResult result = workspace->provider->AS_ApplyUpdates(delta, -1);
        state.PauseTiming();
        roundTrips = workspace->connection->roundTrips() - before;
        if (result.errorCount != refusals)
            state.SkipWithError("not the refused changes alone failed");
        workspace.reset();
        state.ResumeTiming();
    }
    state.counters["round_trips"] = double(roundTrips);
    state.SetItemsProcessed(state.iterations() * changes);
}

BENCHMARK(BM_ApplyRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyProvider)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyAllFailing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyQSqlTableModel)->Unit(benchmark::kMillisecond)->Iterations(2);
// Each of these makes its own server database once, so the runs are counted beforehand.
BENCHMARK(BM_ApplyRawPostgres)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyPipelinedPostgres)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyCachePostgres)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyAllFailingRawPostgres)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyAllFailingPostgres)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyWithRefusalsPostgres)->Unit(benchmark::kMillisecond)->Arg(10)->Arg(100)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(
        argc, argv,
        {
            {"BM_ApplyCache", "BM_ApplyRaw", "time", 1.3},
            {"BM_ApplyProvider", "BM_ApplyRaw", "time", 1.3},
            {"BM_ApplyAllFailing", "BM_ApplyRaw", "time", 0},
            {"BM_ApplyCache", "BM_ApplyQSqlTableModel/iterations:2", "time", 1.0},
            {"BM_ApplyCachePostgres/iterations:5", "BM_ApplyRawPostgres/iterations:5", "time", 0.25},
            {"BM_ApplyCachePostgres/iterations:5", "BM_ApplyPipelinedPostgres/iterations:5", "time", 1.5},
            {"BM_ApplyAllFailingPostgres/iterations:5", "BM_ApplyAllFailingRawPostgres/iterations:5", "time",
             0.25},
            {"BM_ApplyWithRefusalsPostgres/10/iterations:3", "BM_ApplyCachePostgres/iterations:5", "time", 0},
            {"BM_ApplyWithRefusalsPostgres/100/iterations:3", "BM_ApplyCachePostgres/iterations:5", "time",
             0},
        });
}
