// A backup of a catalogue (SQLite's backup API into a file beside its final
// name, synced and renamed) against a plain copy of the same file, in one run.

#include "Backup.h"
#include "BookCatalogue.h"

#include <QDir>
#include <QFile>

#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace benchsupport;

void emptyBackups(const QString &catalogue)
{
    QDir(backup::folderOf(catalogue)).removeRecursively();
}

void sync(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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
            sync(copy);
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
BENCHMARK(BM_PlainCopy)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopySynced)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutomaticSkipped)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
