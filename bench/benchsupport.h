#pragma once

// Shared pieces of the benchmarks: database files made once per run, a workspace chain as the
// program builds it, peak-memory measurement in a child process, and a reporter that prints the
// ratios of measured runs to their baselines.

#include "adoconnection.h"
#include "adotable.h"
#include "clientdataset.h"
#include "datasetprovider.h"

#include <QObject>
#include <QString>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <vector>

namespace bench {

// A file in this run's temporary folder holding `nomi` with `rows` generated rows, made on first use.
QString databaseWithRows(int rows);
// A fresh copy of that file under another name (for runs that change it).
QString freshCopy(const QString& source, const QString& name);

// Connection, table cursor, provider and client cache of workspace `n`, opened.
struct Workspace
{
    Workspace(int n, const QString& fileName);
    // On the database that a connection string names (e.g. on a PostgreSQL server).
    struct ByConnectionString
    {};
    Workspace(int n, const QString& connectionString, ByConnectionString);
    QObject owner;
    TADOConnection* connection;
    TADOTable* table;
    TDataSetProvider* provider;
    TClientDataSet* cache;
};

// Runs `work` in a child process and returns by how many bytes its resident set grew at its peak.
long long peakGrowthBytes(const std::function<void()>& work);

// Console output plus, at the end, "name: value (ratio to baseline)" lines.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Pair
    {
        std::string measured;
        std::string baseline;
        std::string what; // "time" or a counter name
        double target;    // the ratio aimed at (<=), 0 for none
    };
    explicit RatioReporter(std::vector<Pair> pairs) : m_pairs(std::move(pairs)) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::vector<Pair> m_pairs;
    std::map<std::string, Run> m_runs;
};

// Runs the registered benchmarks with a QCoreApplication (the SQL driver plugins need one), unless
// the caller has made an application object already, and the ratio reporter.
int runBenchmarks(int argc, char** argv, std::vector<RatioReporter::Pair> pairs);

} // namespace bench
