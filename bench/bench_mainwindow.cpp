// The main window on the real windows: the list rebuild (N9Click whole:
// reconnect, load, bind the readers, grid reset, column layout, the selected
// book found again) and a click that sorts the list by author, each against
// the bare SQLite loop over the same statement and file, in one run; and the
// time from process start to the main window on screen, through the start-up
// probe.
// Runs on the offscreen platform.

#include "BookCatalogue.h"
#include "RunningProgram.h"
#include "Startup.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMouseEvent>
#include <QProcess>
#include <QWindow>

#include "Smoke.h"
#include "ToolPeak.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <string>

namespace {

using namespace benchsupport;

// Wall and thread CPU time, in nanoseconds.
struct Clocks
{
    double wall = 0;
    double cpu = 0;

    static Clocks now()
    {
        timespec wall{}, cpu{};
        clock_gettime(CLOCK_MONOTONIC, &wall);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return {wall.tv_sec * 1e9 + double(wall.tv_nsec), cpu.tv_sec * 1e9 + double(cpu.tv_nsec)};
    }
    Clocks operator-(const Clocks &earlier) const { return {wall - earlier.wall, cpu - earlier.cpu}; }
    Clocks &operator+=(const Clocks &more)
    {
        wall += more.wall;
        cpu += more.cpu;
        return *this;
    }
};

// The peak resident memory from now on starts at the memory resident now.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The benchmark's time is `action` alone. Each run is followed (untimed) by
// one bare loop over the book list statement and file on a connection of its
// own, so that both see the same machine load: bare_ms and the ratios come
// from these pairs. Between two runs the window repaints, as between two
// presses of a key, and `between` runs on the bare loop's connection.
template <class Action, class Between = void (*)(sqlite3 *)>
void pairedWithBareLoop(benchmark::State &state, const QString &folder, Action action,
                        Between between = [](sqlite3 *) {})
{
    const QString statement = statementText(kBookList);
    if (Form1->ADOQuery1->SQL->Text() != statement) {
        state.SkipWithError("the main window's book list is not the statement the bare loop runs");
        return;
    }
    Handle raw = openRaw(QDir(folder).filePath(QStringLiteral("db.mdb")));
    const QByteArray text = statement.toUtf8();
    Clocks timed, bare;
    try {
        for (auto _ : state) {
            const Clocks start = Clocks::now();
            action();
            const Clocks done = Clocks::now();
            state.PauseTiming();
            bareLoop(raw.get(), text);
            const Clocks bareDone = Clocks::now();
            between(raw.get());
            QCoreApplication::processEvents();
            state.ResumeTiming();
            timed += done - start;
            bare += bareDone - done;
        }
    } catch (const Exception &failure) {
        state.SkipWithError(failure.Message().toStdString().c_str());
        return;
    }
    state.counters["rows"] = double(Form1->ADOQuery1->RecordCount());
    state.counters["grid_rows"] = double(Form1->DBGrid1->model()->rowCount());
    state.counters["bare_ms"] = benchmark::Counter(bare.wall / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["wall_ratio"] = timed.wall / bare.wall;
    state.counters["cpu_ratio"] = timed.cpu / bare.cpu;
}

// The book in the middle of the list as shown, selected as a user would.
void selectMiddleBook()
{
    TDBGrid *grid = Form1->DBGrid1;
    grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() / 2, 1));
}

// A click (press and release, no drag) on the title of `column`.
void clickTitle(int column)
{
    QHeaderView *titles = Form1->DBGrid1->horizontalHeader();
    const QPoint at(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                    titles->height() / 2);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, titles->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(titles->viewport(), &event);
    }
}

// Another copy of the program gives a book a title never seen before: the
// next rebuild brings back a list that is not the one shown, with a text
// whose place in the order is not known yet.
void changeOneTitle(sqlite3 *db)
{
    static int edits = 0;
    const QByteArray update =
        "UPDATE Books SET Name = 'Правка " + QByteArray::number(++edits) + "' WHERE IDKey = 7";
    if (sqlite3_exec(db, update.constData(), nullptr, nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_changes(db) != 1)
        throw Exception(QStringLiteral("the book to change is not there: ")
                        + QString::fromUtf8(sqlite3_errmsg(db)));
}

// The list rebuild as F5 does it, whole, keeping the selected book (one in the
// middle of the list, found again by its key). With sorted 1, the list is
// sorted by author first, so each rebuild sorts the new result too; with
// sorted 2, a book also changes in another connection before each rebuild.
void BM_N9Click(benchmark::State &state)
{
    const QString folder = catalogueFolderOf(int(state.range(0)));
    RunningProgram program(folder);
    if (!exposed(Form1)) {
        state.SkipWithError("the main window was not shown");
        return;
    }
    const bool sorted = state.range(1) != 0;
    if (sorted)
        Form1->DBGrid1->sortBy(QStringLiteral("Автор"));
    selectMiddleBook();
    const QString kept = Form1->DBEdit1->text();
    const auto rebuild = [] { Form1->N9Click(Form1); };
    if (state.range(1) == 2)
        pairedWithBareLoop(state, folder, rebuild, changeOneTitle);
    else
        pairedWithBareLoop(state, folder, rebuild);
    if (Form1->DBEdit1->text() != kept)
        state.SkipWithError("the rebuild lost the selected book");
}

// A click on the title "Автор": the books sorted by author (then title and
// key) in Russian order, the selected book kept selected and in view. Each
// click sorts the other way round.
void BM_SortByAuthor(benchmark::State &state)
{
    const QString folder = catalogueFolderOf(int(state.range(0)));
    RunningProgram program(folder);
    if (!exposed(Form1)) {
        state.SkipWithError("the main window was not shown");
        return;
    }
    selectMiddleBook();
    const QString kept = Form1->DBEdit1->text();
    resetPeak();
    const double before = statusMegabytes("VmRSS");
    pairedWithBareLoop(state, folder, [] { clickTitle(1); });
    // The sort's peak over the window before it (the bare loop beside it holds little).
    state.counters["peak_added_mb"] = statusMegabytes("VmHWM") - before;
    if (Form1->DBGrid1->SortField() != QStringLiteral("Автор"))
        state.SkipWithError("the click did not sort by author");
    if (Form1->DBEdit1->text() != kept)
        state.SkipWithError("the sort lost the selected book");
}

// What fitting the № column to the longest key adds to the rebuild: each
// iteration is one rebuild (timed), then the fitting alone once more
// (untimed), as the rebuild ran it. with_to_without = rebuild / (rebuild -
// fitting).
void BM_N9ClickKeyColumn(benchmark::State &state)
{
    const QString folder = catalogueFolderOf(int(state.range(0)));
    RunningProgram program(folder);
    if (!exposed(Form1)) {
        state.SkipWithError("the main window was not shown");
        return;
    }
    selectMiddleBook();
    Clocks rebuild, fitting;
    int width = 0;
    for (auto _ : state) {
        const Clocks start = Clocks::now();
        Form1->N9Click(Form1);
        const Clocks rebuilt = Clocks::now();
        state.PauseTiming();
        width = Form1->keyColumnWidth();
        fitting += Clocks::now() - rebuilt;
        rebuild += rebuilt - start;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(Form1->ADOQuery1->RecordCount());
    state.counters["key_column_px"] = width;
    state.counters["fit_ms"] = benchmark::Counter(fitting.wall / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["with_to_without"] = rebuild.wall / (rebuild.wall - fitting.wall);
    state.counters["cpu_with_to_without"] = rebuild.cpu / (rebuild.cpu - fitting.cpu);
}

void BM_BareLoop(benchmark::State &state)
{
    measureBareLoop(state, statementText(kBookList).toUtf8());
}

// Wall time of the whole probe process: start, start-up, the main window
// exposed and painted, quit and tear-down. shown_ms is the time until the
// probe reported the window shown.
void BM_StartupToShown(benchmark::State &state)
{
    const QString folder = catalogueFolderOf(int(state.range(0)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Built beside this benchmark; STELLANA_STARTUP_PROBE names another.
    const QString probeProgram = qEnvironmentVariable(
        "STELLANA_STARTUP_PROBE",
        QCoreApplication::applicationDirPath() + QStringLiteral("/stellana_startup_probe"));
    double shownMs = 0;
    for (auto _ : state) {
        QProcess probe;
        probe.setProgram(probeProgram);
        probe.setWorkingDirectory(folder);
        probe.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        probe.start();
        QByteArray output;
        qint64 shownAt = -1;
        while (shownAt < 0 && probe.waitForReadyRead(30000)) {
            output += probe.readAllStandardOutput();
            if (output.contains("shown\n") || output.contains("shown\r\n")) // a text stream's line end on Windows
                shownAt = clock.nsecsElapsed();
        }
        const bool finished = probe.waitForFinished(30000);
        const qint64 total = clock.nsecsElapsed();
        if (shownAt < 0 || !finished || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            probe.kill();
            probe.waitForFinished();
            const QByteArray why = "the probe did not report the main window shown: "
                                   + probe.readAllStandardError().left(400);
            state.SkipWithError(why.constData());
            return;
        }
        state.SetIterationTime(double(total) / 1e9);
        shownMs += double(shownAt) / 1e6;
    }
    state.counters["shown_ms"] = benchmark::Counter(shownMs, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_BareLoop)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_N9Click)
    ->ArgsProduct({{books(10000), books(100000)}, {0, 1, 2}})
    ->ArgNames({"books", "sorted"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_N9ClickKeyColumn)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByAuthor)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
// One click per fresh window: the first sort, which collates every text.
BENCHMARK(BM_SortByAuthor)->Arg(books(100000))->Arg(books(1000000))->Iterations(1)->Repetitions(repetitions(3))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToShown)->Arg(0)->Arg(books(100000))->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runOffscreen<QApplication>(argc, argv);
}
