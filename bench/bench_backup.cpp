// A backup of a catalogue (SQLite's backup API into a file beside its final
// name, synced and renamed) against a plain copy of the same file, in one run.

#include "Backup.h"
#include "BookCatalogue.h"
#include "CatalogueDoor.h"
#include "CatalogueShape.h"
#include "SystemFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Smoke.h"

#include <benchmark/benchmark.h>

namespace {

using namespace benchsupport;

void emptyBackups(const QString &catalogue)
{
    QDir(backup::folderOf(catalogue)).removeRecursively();
}

void BM_Backup(benchmark::State &state)
{
    const QString catalogue = catalogueOf(int(state.range(0)));
    emptyBackups(catalogue);
    for (auto _ : state) {
        const QString made = backup::makeBackup(catalogue, backup::Kind::Manual);
        state.PauseTiming();
        QFile::remove(made);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(QFile(catalogue).size()) / 1e6;
    emptyBackups(catalogue);
}

// The same backup as the window's job makes it: stoppable, its pages copied
// in batches with a question between them (never answered no here).
void BM_BackupStoppable(benchmark::State &state)
{
    const QString catalogue = catalogueOf(int(state.range(0)));
    emptyBackups(catalogue);
    qint64 asked = 0;
    for (auto _ : state) {
        const QString made = backup::makeBackup(catalogue, backup::Kind::Manual, [&asked] { return ++asked > 0; });
        state.PauseTiming();
        QFile::remove(made);
        state.ResumeTiming();
    }
    state.counters["asked"] = double(asked) / double(state.iterations());
    emptyBackups(catalogue);
}

// A restore of a backup of `books` books into a catalogue: every check
// (structure, rows, key counters, every text), the before-restore backup and
// the copy of the pages. The text scan is measured apart below: what the
// restore was before it is this minus that.
void BM_Restore(benchmark::State &state)
{
    const QString source = catalogueOf(int(state.range(0)));
    const QString folder = QFileInfo(source).absolutePath() + QStringLiteral("/restore");
    QDir().mkpath(folder);
    const QString from = folder + QStringLiteral("/copy.mdb");
    const QString target = folder + QStringLiteral("/db.mdb");
    QFile::remove(from);
    QFile::copy(source, from);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        QFile::copy(source, target);
        emptyBackups(target);
        state.ResumeTiming();
        backup::restore(target, from);
    }
    emptyBackups(target);
}

// The scan of every text of the backup the restore now makes.
void BM_RestoreTextScan(benchmark::State &state)
{
    const catalogue::Database db =
        catalogue::openCatalogue(catalogueOf(int(state.range(0))), catalogue::Access::Read);
    const int version = catalogue::versionOf(db.get()).version;
    for (auto _ : state)
        if (!catalogue::textFaults(db.get(), version).isEmpty())
            state.SkipWithError("the benchmark's catalogue has a faulty text");
}

// A plain copy of the file, synced to disk as a backup is or not.
void plainCopy(benchmark::State &state, bool synced)
{
    const QString catalogue = catalogueOf(int(state.range(0)));
    const QString copy = catalogue + QStringLiteral(".copy");
    QFile::remove(copy);
    for (auto _ : state) {
        if (!QFile::copy(catalogue, copy))
            state.SkipWithError("copy failed");
        if (synced)
            systemfile::flush(copy);
        state.PauseTiming();
        QFile::remove(copy);
        state.ResumeTiming();
    }
}

// cp: the bytes of the file, not synced.
void BM_PlainCopy(benchmark::State &state)
{
    plainCopy(state, false);
}

// The same copy made durable as a backup is.
void BM_PlainCopySynced(benchmark::State &state)
{
    plainCopy(state, true);
}

// The end of a run whose catalogue equals the newest backup: both are read
// and compared, nothing is written.
void BM_AutomaticSkipped(benchmark::State &state)
{
    const QString catalogue = catalogueOf(int(state.range(0)));
    emptyBackups(catalogue);
    backup::makeBackup(catalogue, backup::Kind::Automatic);
    for (auto _ : state) {
        if (!backup::makeBackup(catalogue, backup::Kind::Automatic).isEmpty())
            state.SkipWithError("a backup was written");
    }
    emptyBackups(catalogue);
}

} // namespace

BENCHMARK(BM_Backup)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackupStoppable)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopy)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopySynced)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutomaticSkipped)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_Restore)->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RestoreTextScan)->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
