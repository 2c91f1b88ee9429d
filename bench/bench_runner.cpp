// Long work through the runner against the same work done as before, on the
// window's thread with its events let through between rows, in one run on the
// same files: each job's total time, and how late a 10 ms timer on the
// window's thread came meanwhile (the longest stall and the 99th percentile).
// Also how soon "Отмена" stops the work.

#include "Backup.h"
#include "BookExchange.h"
#include "BookCatalogue.h"
#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "CsvExport.h"
#include "CsvImport.h"
#include "JetBooks.h"
#include "JetImport.h"
#include "PlaceSummary.h"
#include "ProgressWindow.h"
#include "Runner.h"
#include "SameBook.h"
#include "ShelfList.h"
#include "Smoke.h"
#include "Upgrade.h"
#include "data/ADO.h"

#include "../tests/support/LoopLateness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

using namespace benchsupport;

QDir scratch()
{
    static QTemporaryDir dir;
    return QDir(dir.path());
}

// A copy of the catalogue to write on, made untimed.
QString copyOf(const QString &catalogue)
{
    const QString path = scratch().filePath(QStringLiteral("work.mdb"));
    QFile::remove(path + QStringLiteral(".converted"));
    QFile::remove(path);
    QDir(backup::folderOf(path)).removeRecursively();
    QFile::copy(catalogue, path);
    return path;
}

// The file the import reads: 100,000 books.
QString importInput()
{
    static const QString csv = [] {
        const QString file = scratch().filePath(QStringLiteral("in.csv"));
        exchange::exportCsv(catalogueOf(books(100000)), file, ';');
        return file;
    }();
    return csv;
}

// The Jet file the conversion reads: the most books the benchmarks' Jet
// files hold (300,000).
QString jetInput()
{
    return jetFileOf(books(300000));
}

struct Job
{
    const char *name;
    bool writes;
    // The work on the catalogue at `path`, reporting to `progress`.
    std::function<void(const QString &path, const exchange::Progress &progress)> work;
};

const std::vector<Job> &jobs()
{
    static const std::vector<Job> list = {
        {"export", false,
         [](const QString &path, const exchange::Progress &progress) {
             exchange::exportCsv(path, scratch().filePath(QStringLiteral("out.csv")), ';', std::nullopt, progress);
         }},
        {"import", true,
         [](const QString &path, const exchange::Progress &progress) {
             const QString csv = importInput();
             exchange::ImportPlan plan = exchange::planImport(exchange::readCsv(csv),
                                                              exchange::guessMapping(exchange::readCsv(csv)));
             plan.addExisting = true;
             exchange::runImport(path, plan, progress);
         }},
        {"repeats", false,
         [](const QString &path, const exchange::Progress &) {
             const std::unique_ptr<TADOConnection> own(catalogue::newConnection(nullptr));
             own->setConnectionString(QStringLiteral("Data Source=") + path);
             benchmark::DoNotOptimize(samebook::repeats(*own));
         }},
        {"summary", false,
         [](const QString &path, const exchange::Progress &) {
             benchmark::DoNotOptimize(exchange::readPlaceSummary(path));
         }},
        {"shelf list read", false,
         [](const QString &path, const exchange::Progress &) {
             benchmark::DoNotOptimize(exchange::readShelfList(path));
         }},
        {"backup", false,
         [](const QString &path, const exchange::Progress &) { backup::makeBackup(path, backup::Kind::Manual); }},
        // The books read and the list saved as the window's "Сохранить в PDF" runs them.
        {"shelf list PDF", false,
         [](const QString &path, const exchange::Progress &progress) {
             exchange::saveShelfListPdf(exchange::readShelfList(path), scratch().filePath(QStringLiteral("list.pdf")),
                                        progress);
         }},
        // The catalogue restored from a copy of itself.
        {"restore", true,
         [](const QString &path, const exchange::Progress &) {
             const QString from = scratch().filePath(QStringLiteral("copy.mdb"));
             if (!QFile::exists(from))
                 QFile::copy(path, from);
             backup::restore(path, from);
         }},
        // A version-1 catalogue brought up to this version as the start-up does it.
        {"upgrade at start-up", true,
         [](const QString &path, const exchange::Progress &) {
             const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
             if (!catalogue::upgradeCatalogue(db.get(), path))
                 throw std::runtime_error("the catalogue was not upgraded");
         }},
        // The Jet file read and written as a new catalogue beside `path`.
        {"Jet conversion (300,000 books)", false,
         [](const QString &path, const exchange::Progress &progress) {
             const QString target = path + QStringLiteral(".converted");
             QFile::remove(target);
             jetimport::ReaderOptions options;
             options.progress = progress;
             jetimport::writeReadCatalogue(jetInput(), jetimport::readJetCatalogue(jetInput(), options), target,
                                           false);
         }},
    };
    return list;
}

// The window the jobs belong to; it lives as long as the application.
QWidget &window()
{
    static QWidget *shown = new QWidget(nullptr);
    if (!shown->isVisible())
        shown->show();
    return *shown;
}

void report(benchmark::State &state, const char *prefix, qint64 ms, const LoopLateness &late)
{
    state.counters[std::string(prefix) + "_ms"] = double(ms);
    state.counters[std::string(prefix) + "_stall_ms"] = double(late.longest());
    state.counters[std::string(prefix) + "_p99_ms"] = double(late.p99());
    // Of the longest stall, the time the window's thread ran (the rest it
    // waited for the loaded machine).
    state.counters[std::string(prefix) + "_running_ms"] = double(late.longestRunning());
}

// state.range(0): the job; state.range(1): the books in the catalogue.
void BM_Job(benchmark::State &state)
{
    const Job &job = jobs()[std::size_t(state.range(0))];
    state.SetLabel(job.name);
    const bool upgrade = std::string_view(job.name) == "upgrade at start-up";
    const QString catalogue = upgrade ? versionOneOf(int(state.range(1))) : catalogueOf(int(state.range(1)));
    importInput();
    jetInput();
    for (auto _ : state) {
        QString path = job.writes ? copyOf(catalogue) : catalogue;
        qint64 today = 0;
        {
            // As before: on the window's thread, events let through between rows.
            const LoopLateness late;
            QElapsedTimer clock;
            clock.start();
            ProgressWindow progress(&window(), QStringLiteral("Работа…"), 0, ProgressWindow::Shown::Always);
            job.work(path, progress.progress());
            today = clock.elapsed();
            // The tick held up by work that let no event through comes now.
            QApplication::processEvents();
            report(state, "today", today, late);
        }
        path = job.writes ? copyOf(catalogue) : catalogue;
        const LoopLateness late;
        QElapsedTimer clock;
        clock.start();
        runner::run<int>(&window(), runner::Job{QStringLiteral("Работа…"), 0, runner::Writes::Nothing},
                         [&](runner::Work &work) {
                             job.work(path, work.progress());
                             return 0;
                         });
        const qint64 ran = clock.elapsed();
        report(state, "runner", ran, late);
        state.counters["ratio"] = today > 0 ? double(ran) / double(today) : 0.0;
        state.SetIterationTime(double(ran) / 1000.0);
    }
}

// "Сохранить в PDF" as the main window runs it: the books read on the
// runner and handed to the window's thread, the list saved on the runner,
// then let go of (BookExchange::letGo). The longest stall and p99 of it all,
// until the list is gone.
void BM_ShelfListPdfAsTheWindow(benchmark::State &state)
{
    const QString catalogue = catalogueOf(int(state.range(0)));
    for (auto _ : state) {
        const LoopLateness late;
        QElapsedTimer clock;
        clock.start();
        {
            exchange::ShelfList list = runner::run<exchange::ShelfList>(
                &window(), runner::Job{QStringLiteral("Книги читаются для списка…")},
                [&](runner::Work &work) { return exchange::readShelfList(catalogue, false, work.keepGoing()); });
            const runner::Job job{QStringLiteral("Список книг сохраняется в PDF…"), list.total};
            runner::run<exchange::PrintResult>(&window(), job, [&](runner::Work &work) {
                return exchange::saveShelfListPdf(list, scratch().filePath(QStringLiteral("window.pdf")),
                                                  work.progress());
            });
            BookExchange::letGo(&window(), std::move(list));
        }
        while (runner::busy())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        QApplication::processEvents();
        const qint64 ran = clock.elapsed();
        report(state, "runner", ran, late);
        state.SetIterationTime(double(ran) / 1000.0);
    }
}

// "Отмена" pressed half a second into an export: how long until the runner
// is back on the window's thread with the work stopped.
void BM_CancelToStopped(benchmark::State &state)
{
    const QString catalogue = catalogueOf(int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 pressed = -1;
        QTimer::singleShot(500, &window(), [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("ProgressWindow") && top->isVisible())
                    if (auto *cancel = top->findChild<QPushButton *>(QStringLiteral("cancelButton"))) {
                        pressed = clock.elapsed();
                        cancel->click();
                    }
        });
        clock.start();
        const runner::Job job{QStringLiteral("Книги записываются в CSV…"), 0, runner::Writes::Nothing, {}, {}, 0};
        runner::run<int>(&window(), job, [&](runner::Work &work) {
            exchange::exportCsv(catalogue, scratch().filePath(QStringLiteral("stopped.csv")), ';', std::nullopt,
                                work.progress());
            return 0;
        });
        const qint64 back = clock.elapsed();
        if (pressed < 0) {
            // On a smoke run's thousand books the export is over at once.
            if (!smokeRun()) {
                state.SkipWithError("the export ended before \"Отмена\" was pressed");
                break;
            }
            state.SetIterationTime(double(back) / 1000.0);
            continue;
        }
        state.SetIterationTime(double(back - pressed) / 1000.0);
        state.counters["stop_ms"] = double(back - pressed);
    }
}

} // namespace

BENCHMARK(BM_Job)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {books(1000000)}})
    ->ArgNames({"job", "books"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShelfListPdfAsTheWindow)->Arg(books(1000000))->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelToStopped)->Arg(books(1000000))->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen<QApplication>(argc, argv);
}
