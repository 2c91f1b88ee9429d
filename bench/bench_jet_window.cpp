// Bringing an old Jet catalogue across in the program (start-up's "Перенести
// каталог": the reading with its progress window, the writing, the new file
// put in the old one's place) against stellana-import on the same file, in
// wall-clock time. Both run mdbtools' readers as child processes; the
// program's way adds the window and the renames, the tool's its own start.
//
// The file is the repository's largest Jet test file (10 books); a second
// pair runs 3,000 books through stand-in readers on PATH that print prepared
// mdb-json lines, so that the per-book costs show.

#include "BookCatalogue.h"
#include "JetConversion.h"

#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString jetTestFile()
{
    const QString folder = qEnvironmentVariable("STELLANA_JET_FIXTURES",
                                                QCoreApplication::applicationDirPath() + QStringLiteral("/jet"));
    return QDir(folder).filePath(QStringLiteral("books_jet4_cyrillic.mdb"));
}

// Stand-in mdbtools for `count` books, on PATH while it lives.
class StandInReaders
{
public:
    explicit StandInReaders(int count) : savedPath_(qgetenv("PATH"))
    {
        QByteArray places, books;
        for (int i = 1; i <= 24; ++i)
            places += QJsonDocument(QJsonObject{{"IDPlace", i}, {"Place", QStringLiteral("Шкаф %1").arg(i)}})
                          .toJson(QJsonDocument::Compact)
                      + '\n';
        for (int i = 1; i <= count; ++i)
            books += QJsonDocument(QJsonObject{{"IDKey", i},
                                               {"Avtor", QStringLiteral("Толстой-%1 Лев Николаевич").arg(i)},
                                               {"Name", QStringLiteral("Война и мир, том %1").arg(i % 4 + 1)},
                                               {"Place", 1 + i % 24},
                                               {"Des", QStringLiteral("Издание %1 года").arg(1950 + i % 70)}})
                         .toJson(QJsonDocument::Compact)
                     + '\n';
        benchsupport::writeStandInJetReaders(dir_.path(), places, books);
        qputenv("PATH", dir_.path().toLocal8Bit() + ':' + savedPath_);
    }
    ~StandInReaders() { qputenv("PATH", savedPath_); }

private:
    QTemporaryDir dir_;
    QByteArray savedPath_;
};

// A fresh copy of the Jet file as db.mdb, outside the timing.
QString freshCatalogue(const QTemporaryDir &folder)
{
    const QDir dir(folder.path());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    QFile::copy(jetTestFile(), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void convertThroughWindow(benchmark::State &state, int expected)
{
    QTemporaryDir folder;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshCatalogue(folder);
        state.ResumeTiming();
        const auto converted = jetconversion::convertInPlace(nullptr, path);
        if (!converted || converted->books != expected)
            state.SkipWithError("the catalogue was not converted whole");
    }
}

void convertWithTool(benchmark::State &state)
{
    QTemporaryDir folder;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshCatalogue(folder);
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
    convertThroughWindow(state, 10);
}
BENCHMARK(BM_ConvertThroughWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertWithTool(benchmark::State &state)
{
    convertWithTool(state);
}
BENCHMARK(BM_ConvertWithTool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertThroughWindowStandIn(benchmark::State &state)
{
    const StandInReaders readers(int(state.range(0)));
    convertThroughWindow(state, int(state.range(0)));
}
BENCHMARK(BM_ConvertThroughWindowStandIn)->Arg(benchsupport::books(3000))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertWithToolStandIn(benchmark::State &state)
{
    const StandInReaders readers(int(state.range(0)));
    convertWithTool(state);
}
BENCHMARK(BM_ConvertWithToolStandIn)->Arg(benchsupport::books(3000))->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The progress window needs a screen; none is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsupport::runBenchmarks(argc, argv);
}
