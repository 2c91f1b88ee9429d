// Bringing an older Jet catalogue across: the importer with our own Jet
// reader against the import as it was, through mdbtools' readers as child
// processes, on the same files, in wall-clock time; and the memory the
// reading holds against the file's size.
//
// The files: the repository's largest Jet test file (10 books, 168 KB) and a
// 3,000-book file made from it (benchsupport::jetCatalogueOf).

#include "BookCatalogue.h"
#include "JetBooks.h"
#include "Smoke.h"
#include "JetImport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using benchsupport::jetFileOf;
using benchsupport::jetTestFile;

template<typename Import>
void measureImport(benchmark::State &state, const Import &import)
{
    const int books = int(state.range(0));
    const QString source = jetFileOf(books);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("db.mdb"));
    for (auto _ : state) {
        if (import(source, target) != books)
            state.SkipWithError("not every book was written");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * books);
    state.counters["file_kb"] = double(QFileInfo(source).size()) / 1024.0;
}

void BM_ImportOurReader(benchmark::State &state)
{
    measureImport(state, [](const QString &source, const QString &target) {
        return jetimport::importJetCatalogue(source, target).booksWritten;
    });
}
BENCHMARK(BM_ImportOurReader)->Arg(10)->Arg(benchsupport::books(3000))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportThroughMdbtools(benchmark::State &state)
{
    if (!benchsupport::haveMdbtools()) {
        state.SkipWithError("mdbtools is not installed");
        return;
    }
    measureImport(state, benchsupport::importThroughMdbtools);
}
BENCHMARK(BM_ImportThroughMdbtools)->Arg(10)->Arg(benchsupport::books(3000))->Unit(benchmark::kMillisecond)->UseRealTime();

// The reading alone, and the heap it holds at its end (the rows of both
// tables, each row converted as it is read; the file itself is mapped, not
// copied) against the file's size.
void BM_ReadOnly(benchmark::State &state)
{
    const QString source = jetFileOf(int(state.range(0)));
    double held = 0;
    for (auto _ : state) {
#if defined(__GLIBC__)
        const std::size_t before = mallinfo2().uordblks;
#endif
        const jetimport::OldCatalogue old = jetimport::readJetCatalogue(source);
#if defined(__GLIBC__)
        held = double(mallinfo2().uordblks - before);
#endif
        benchmark::DoNotOptimize(old.books.size());
    }
    state.counters["held_per_file_byte"] = held / double(QFileInfo(source).size());
}
BENCHMARK(BM_ReadOnly)->Arg(10)->Arg(benchsupport::books(3000))->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return benchsupport::runBenchmarks(argc, argv);
}
