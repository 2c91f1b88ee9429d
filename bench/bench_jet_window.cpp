// Bringing an old Jet catalogue across in the program (start-up's "Перенести
// каталог": the reading with its progress window, the writing, the new file
// put in the old one's place) against stellana-import on the same file, in
// wall-clock time. Both read it with our own Jet reader; the program's way
// adds the window and the renames, the tool's its own start.
//
// The files: the repository's largest Jet test file (10 books) and a
// 3,000-book file made from it (benchsupport::jetCatalogueOf).

#include "BookCatalogue.h"
#include "JetBooks.h"
#include "Smoke.h"
#include "JetConversion.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using benchsupport::jetFileOf;
using benchsupport::jetTestFile;

// A fresh copy of the Jet file as db.mdb, outside the timing.
QString freshCatalogue(const QTemporaryDir &folder, int books)
{
    const QDir dir(folder.path());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    QFile::copy(jetFileOf(books), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void convertThroughWindow(benchmark::State &state, int expected)
{
    QTemporaryDir folder;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshCatalogue(folder, expected);
        state.ResumeTiming();
        const auto converted = jetconversion::convertInPlace(nullptr, path);
        if (!converted || converted->books != expected)
            state.SkipWithError("the catalogue was not converted whole");
    }
}

void convertWithTool(benchmark::State &state, int books)
{
    QTemporaryDir folder;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshCatalogue(folder, books);
        const QString target = QDir(folder.path()).filePath(QStringLiteral("db-new.mdb"));
        state.ResumeTiming();
        QProcess tool;
        tool.start(QStringLiteral(STELLANA_IMPORT_PROGRAM), {path, target});
        if (!tool.waitForFinished(300000) || tool.exitCode() != 0)
            state.SkipWithError("stellana-import failed");
    }
}

void BM_ConvertThroughWindow(benchmark::State &state)
{
    convertThroughWindow(state, int(state.range(0)));
}
BENCHMARK(BM_ConvertThroughWindow)->Arg(10)->Arg(benchsupport::books(3000))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertWithTool(benchmark::State &state)
{
    convertWithTool(state, int(state.range(0)));
}
BENCHMARK(BM_ConvertWithTool)->Arg(10)->Arg(benchsupport::books(3000))->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The progress window needs a screen; none is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsupport::runBenchmarks(argc, argv);
}
