// Edits through the real main window, offscreen, as a user walks down the table: in the left grid
// a key typed into the current nome cell, the navigator's Post, the navigator's Next, each followed
// by what a turn of the event loop does (painting what changed, freeing the closed editor). Beside
// them, the same edits through the client cache alone.

#include "application.h"
#include "benchsupport.h"
#include "dbgrid.h"
#include "dbnavigator.h"
#include "field.h"
#include "mainwindow.h"
#include "workspace.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QToolButton>

namespace {

constexpr int rowCount = 10'000;
constexpr int editCount = 10'000;

QString connectionString(const QString& fileName)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\"").arg(fileName);
}

WorkspaceSettings onFile(WorkspaceSettings settings, const QString& fileName)
{
    settings.connectionString = connectionString(fileName);
    return settings;
}

// Counts the paintings of a widget (the grid's cells: how often an edit has them painted).
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_EditsInTheWindow(benchmark::State& state)
{
    const QString file = bench::freshCopy(bench::databaseWithRows(rowCount), QStringLiteral("window.db"));
    TForm1 form(onFile(Workspace1Settings, file), onFile(Workspace2Settings, file));
    form.show();
    form.activateWindow();
    TDBGrid* grid = form.workspace1()->grid();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    const TDBNavigator* navigator = form.workspace1()->navigator();
    QAbstractButton* post = navigator->button(TDBNavigator::nbPost);
    QAbstractButton* next = navigator->button(TDBNavigator::nbNext);
    // What the event loop does between two of the user's actions: deliver what was posted, free
    // the closed editor, and deliver what freeing it posted.
    const auto turnOfTheEventLoop = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    PaintCounter counter;
    grid->viewport()->installEventFilter(&counter);
    turnOfTheEventLoop();
    counter.paints = 0;

    for (auto _ : state) {
        for (int i = 0; i < editCount; ++i) {
            const char letter = char('a' + i % 26);
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(QLatin1Char(letter)));
            QCoreApplication::sendEvent(grid, &key);
            turnOfTheEventLoop();
            post->click();
            turnOfTheEventLoop();
            next->click();
            turnOfTheEventLoop();
        }
    }
    if (form.workspace1()->clientDataSet()->changeCount() != std::min(editCount, rowCount))
        state.SkipWithError("the edits did not all reach the change log");
    state.counters["edit"] = benchmark::Counter(editCount, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
    state.counters["paints_per_edit"] =
        benchmark::Counter(double(counter.paints) / editCount / double(state.iterations()));
}

void BM_EditsInTheCache(benchmark::State& state)
{
    const QString file = bench::freshCopy(bench::databaseWithRows(rowCount), QStringLiteral("cache.db"));
    bench::Workspace workspace(1, file);
    TClientDataSet* cache = workspace.cache;
    TField* nome = cache->fieldByName(QStringLiteral("nome"));
    cache->first();
    for (auto _ : state) {
        for (int i = 0; i < editCount; ++i) {
            cache->edit();
            nome->setAsText(QString(QLatin1Char(char('a' + i % 26))));
            cache->post();
            cache->next();
        }
    }
    if (cache->changeCount() != std::min(editCount, rowCount))
        state.SkipWithError("the edits did not all reach the change log");
    state.counters["edit"] = benchmark::Counter(editCount, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_EditsInTheWindow)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EditsInTheCache)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // Offscreen unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    // Per edit, in processor time: the machine the benchmarks run on is shared.
    return bench::runBenchmarks(
        argc, argv, {{"BM_EditsInTheWindow/iterations:1", "BM_EditsInTheCache/iterations:1", "edit", 0}});
}
