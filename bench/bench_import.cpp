// Bringing an older Jet catalogue across: how long the importer takes, in
// wall-clock time (it waits on child processes and on the disk).
//
// mdbtools cannot write Jet files and no 3,000-book Jet file exists here, so
// three things are measured:
//  - the real importer on the real Jet test file (10 books): the fixed cost of
//    running mdbtools' readers five times (the tables, then the count and the
//    rows of each), plus parsing and writing;
//  - 3,000 books through the whole importer with stand-in readers that print
//    mdb-json's lines from a prepared file: everything but mdbtools' own
//    decoding of the Jet pages (child processes, pipes, parsing, repairs,
//    writing the catalogue in one transaction, the rename);
//  - the same 3,000 lines parsed and written in-process, without any child.

#include "BookCatalogue.h"
#include "JetImport.h"

#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <vector>

namespace {

const int placeCount = 24;

QString jetTestFile()
{
    // STELLANA_JET_FIXTURES names another folder of Jet test files.
    const QString folder = qEnvironmentVariable("STELLANA_JET_FIXTURES",
                                                QCoreApplication::applicationDirPath() + QStringLiteral("/jet"));
    return QDir(folder).filePath(QStringLiteral("books_jet4_cyrillic.mdb"));
}

// Lines as mdb-json prints them: null columns left out, Cyrillic texts, one
// book in a hundred without a place (so the repairs run too).
std::vector<QByteArray> bookLines(int count)
{
    std::vector<QByteArray> lines;
    lines.reserve(count);
    for (int i = 1; i <= count; ++i) {
        QJsonObject row{{QStringLiteral("IDKey"), i},
                        {QStringLiteral("Avtor"), QStringLiteral("Толстой-%1 Лев Николаевич").arg(i)},
                        {QStringLiteral("Name"), QStringLiteral("Война и мир, том %1: «Бородино»").arg(i % 4 + 1)}};
        if (i % 100 != 0)
            row.insert(QStringLiteral("Place"), 1 + i % placeCount);
        if (i % 3 != 0)
            row.insert(QStringLiteral("Des"), QStringLiteral("Издание %1 года; твёрдый переплёт,\r\nзакладка на стр. %2")
                                                  .arg(1950 + i % 70)
                                                  .arg(i % 500));
        lines.push_back(QJsonDocument(row).toJson(QJsonDocument::Compact));
    }
    return lines;
}

std::vector<QByteArray> placeLines()
{
    std::vector<QByteArray> lines;
    for (int i = 1; i <= placeCount; ++i)
        lines.push_back(QJsonDocument(QJsonObject{{QStringLiteral("IDPlace"), i},
                                                  {QStringLiteral("Place"), QStringLiteral("Шкаф %1").arg(i)},
                                                  {QStringLiteral("Des"), QStringLiteral("Комната %1, у окна").arg(i % 5)}})
                            .toJson(QJsonDocument::Compact));
    return lines;
}

QByteArray joined(const std::vector<QByteArray> &lines)
{
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + '\n';
    return text;
}

void BM_ImportRealJetFile(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("db.mdb"));
    int books = 0;
    for (auto _ : state) {
        books = jetimport::importJetCatalogue(jetTestFile(), target).booksWritten;
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.counters["books"] = books;
}
BENCHMARK(BM_ImportRealJetFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportThroughStandInReaders(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir folder;
    QTemporaryDir readers;
    benchsupport::writeStandInJetReaders(readers.path(), joined(placeLines()), joined(bookLines(count)));
    jetimport::ReaderOptions options;
    options.toolDirectory = readers.path();

    const QString target = folder.filePath(QStringLiteral("db.mdb"));
    for (auto _ : state) {
        const auto report = jetimport::importJetCatalogue(jetTestFile(), target, options);
        if (report.booksWritten != count)
            state.SkipWithError("not every book was written");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ImportThroughStandInReaders)->Arg(benchsupport::books(3000))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseAndWrite(benchmark::State &state)
{
    const int count = int(state.range(0));
    const std::vector<QByteArray> places = placeLines();
    const std::vector<QByteArray> books = bookLines(count);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("db.mdb"));
    for (auto _ : state) {
        jetimport::OldCatalogue old;
        for (const QByteArray &line : places)
            old.addPlaceRow(line);
        for (const QByteArray &line : books)
            old.addBookRow(line);
        jetimport::writeCatalogue(old, target);
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ParseAndWrite)->Arg(benchsupport::books(3000))->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return benchsupport::runBenchmarks(argc, argv);
}
