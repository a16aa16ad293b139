/*
 * Shared helpers for the benchmarks: database files generated into one temporary folder that lasts
 * for the process, the workspace chain wired and opened as the program does it, peak memory
 * measured in a forked child that reads /proc, and a reporter that keeps every run by name and
 * prints the ratios at the end. runBenchmarks installs that reporter for the Google Benchmark run.
 */
#include "benchsupport.h"

#include "sampledatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace bench {

namespace {

// A function-local static is created on the first call and removed at exit; every file lives in
// it, so databaseWithRows finds the files that earlier calls made.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Returns the number after the first line of /proc/self/status that begins with key, in the kB
// units the kernel writes: for "VmRSS:    12345 kB", atoll skips the spaces and stops at " kB",
// giving 12345. Returns -1 if the file cannot be opened or the key is absent.
long long statusKiB(const char* key)
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return -1;
    char line[256];
    long long value = -1;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, key, keyLength) == 0) {
            value = std::atoll(line + keyLength);
            break;
        }
    }
    std::fclose(file);
    return value;
}

} // namespace

QString databaseWithRows(int rows)
{
    // The row count is part of the name, so a second call with the same count reuses the file
    // instead of generating it again.
    const QString fileName = folder().filePath(QStringLiteral("nomi-%1.db").arg(rows));
    if (!QFile::exists(fileName))
        SampleDatabase::createGenerated(fileName, rows);
    return fileName;
}

QString freshCopy(const QString& source, const QString& name)
{
    const QString fileName = folder().filePath(name);
    // The old file is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(fileName);
    QFile::copy(source, fileName);
    return fileName;
}

Workspace::Workspace(int n, const QString& fileName)
    : Workspace(n, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\"").arg(fileName),
                ByConnectionString{})
{}

// Every component takes owner as its parent, so destroying the Workspace frees all of them. The
// connection, the table and then the cache are opened last, after the fields, the provider and the
// provider name are all set.
Workspace::Workspace(int n, const QString& connectionString, ByConnectionString)
    : connection(new TADOConnection(&owner)), table(new TADOTable(&owner)),
      provider(new TDataSetProvider(&owner)), cache(new TClientDataSet(&owner))
{
    connection->setObjectName(QStringLiteral("ADOConnection%1").arg(n));
    connection->setConnectionString(connectionString);
    connection->setLoginPrompt(false);
    connection->setMode(cmShareDenyNone);
    table->setObjectName(QStringLiteral("ADOTable%1").arg(n));
    table->setConnection(connection);
    table->setTableName(QStringLiteral("nomi"));
    table->setCursorType(ctStatic);
    auto id = new TAutoIncField(&owner, QStringLiteral("id"));
    id->setReadOnly(true);
    auto nome = new TWideStringField(&owner, QStringLiteral("nome"), 50);
    auto data = new TDateTimeField(&owner, QStringLiteral("data"));
    // Each field is attached to the table and named after it, e.g. "ADOTable1" plus "nome" gives
    // "ADOTable1nome".
    for (TField* field : {static_cast<TField*>(id), static_cast<TField*>(nome), static_cast<TField*>(data)}) {
        field->setObjectName(table->objectName() + field->fieldName());
        field->setDataSet(table);
    }
    provider->setObjectName(QStringLiteral("DataSetProvider%1").arg(n));
    provider->setDataSet(table);
    cache->setObjectName(QStringLiteral("ClientDataSet%1").arg(n));
    cache->setProviderName(provider->objectName());

    connection->open();
    table->open();
    cache->open();
}

long long peakGrowthBytes(const std::function<void()>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    // The work runs in the child, so its allocations stay out of the parent's heap and high-water
    // mark; the result returns through the pipe as the raw bytes of one long long.
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        malloc_trim(0); // memory freed earlier must not hide new use
        // The peak is inherited from the parent: start it afresh at the present size.
        if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
            // On Linux, writing 5 to clear_refs resets VmHWM to the current resident size.
            std::fputs("5", refs);
            std::fclose(refs);
        }
        const long long before = statusKiB("VmRSS:");
        work();
        // Both values are in KiB, hence the factor 1024: going from 10,000 KiB resident to a peak
        // of 30,000 KiB gives 20,480,000 bytes.
        const long long growth = (statusKiB("VmHWM:") - before) * 1024;
        [[maybe_unused]] const auto written = write(channel[1], &growth, sizeof growth);
        // _exit skips the atexit handlers and static destructors, so the child does not delete the
        // temporary folder the parent still uses.
        _exit(0);
    }
    close(channel[1]);
    long long growth = -1;
    // A short read, as when the child dies before writing, leaves -1.
    if (read(channel[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return growth;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
        m_runs[run.benchmark_name()] = run;
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::printf("\nRatios to the baselines\n");
    for (const Pair& pair : m_pairs) {
        // With repetitions, the medians are compared.
        const auto find = [this](const std::string& name) {
            const auto median = m_runs.find(name + "_median");
            return median != m_runs.end() ? median : m_runs.find(name);
        };
        const auto measured = find(pair.measured);
        const auto baseline = find(pair.baseline);
        if (measured == m_runs.end() || baseline == m_runs.end())
            continue;
        if (measured->second.error_occurred || baseline->second.error_occurred)
            continue; // skipped, e.g. for want of a server
        double a = 0;
        double b = 0;
        // "time" compares adjusted real time; any other value of what is looked up as a counter,
        // and the pair is skipped if either run lacks that counter.
        if (pair.what == "time") {
            a = measured->second.GetAdjustedRealTime();
            b = baseline->second.GetAdjustedRealTime();
        } else {
            const auto ca = measured->second.counters.find(pair.what);
            const auto cb = baseline->second.counters.find(pair.what);
            if (ca == measured->second.counters.end() || cb == baseline->second.counters.end())
                continue;
            a = ca->second.value;
            b = cb->second.value;
        }
        // For example, 3 ms measured against a 2 ms baseline gives 1.50x, which is reported as met
        // against a target of 1.5 because the test is <=.
        const double ratio = b > 0 ? a / b : 0;
        std::printf("  %-48s %-8s %8.2fx of %s", pair.measured.c_str(), pair.what.c_str(), ratio,
                    pair.baseline.c_str());
        if (pair.target > 0)
            std::printf("  (target <= %.2fx: %s)", pair.target, ratio <= pair.target ? "met" : "NOT met");
        std::printf("\n");
    }
}

int runBenchmarks(int argc, char** argv, std::vector<RatioReporter::Pair> pairs)
{
    // A benchmark of widgets has made its own application object.
    std::optional<QCoreApplication> app;
    // A widget benchmark has already made its own application object, so the optional is filled
    // only when no instance exists.
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
