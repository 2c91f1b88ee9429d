// Other programs' files, each beside what it is measured against, in one run
// on the same generated books:
//  - a Tellico file of 10,000 books, 2,000 of them with a cover (written by
//    our export), read and imported with its covers, against the same books
//    imported from our own CSV plus the decoding of the same covers as kept;
//  - a Goodreads export of 100,000 rows (each book on the "read" shelf)
//    against our own CSV import of the same rows, with and without their
//    reading state (the file says it; a CSV of the bare books does not);
//    and the preview's reading of it alone;
//  - the peak memory of `stellana-csv import` on each of those files and on
//    our own CSV, beside the same tool doing nothing.
// Wall-clock time: both sides wait on the disk.

#include "BookCatalogue.h"
#include "Catalogue.h"
#include "CoverPicture.h"
#include "CoverStore.h"
#include "Csv.h"
#include "CsvDetails.h"
#include "CsvExport.h"
#include "CsvImport.h"
#include "ForeignImport.h"
#include "Smoke.h"
#include "TellicoExport.h"
#include "ToolPeak.h"
#include "Upgrade.h"
#include "WriteTransaction.h"
#include "data/SqliteHandles.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <vector>

#include <sqlite3.h>

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

int tellicoBooks()
{
    return benchsupport::books(10000);
}

int coveredBooks()
{
    return tellicoBooks() / 5;
}

// A catalogue of the generated books, every fifth with a cover of its own.
QString coveredCatalogue()
{
    const QString path = scratch().filePath(QStringLiteral("covered.mdb"));
    if (QFile::exists(path))
        return path;
    QFile::copy(benchsupport::catalogueOf(tellicoBooks()), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    catalogue::upgradeCatalogue(path);
    benchsupport::Handle db = benchsupport::openRaw(path);
    catalogue::WriteTransaction transaction(db.get(), QStringLiteral("bench"));
    for (int i = 0; i < coveredBooks(); ++i) {
        QImage picture(400, 600, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i % 360, 128 + i % 128, 64 + (i / 360) % 192));
        const QString name = covers::keep(covers::folderOf(path), picture::coverFromImage(picture));
        catalogue::writeCover(db.get(), qint64(i) * 5 + 1, name);
    }
    transaction.commit();
    return path;
}

QString tellicoFile()
{
    const QString path = scratch().filePath(QStringLiteral("books.tc"));
    if (!QFile::exists(path))
        exchange::exportTellico(coveredCatalogue(), path);
    return path;
}

QString ownCsv(int books)
{
    const QString path = scratch().filePath(QStringLiteral("own-%1.csv").arg(books));
    if (!QFile::exists(path))
        exchange::exportCsv(benchsupport::catalogueOf(books), path, ';');
    return path;
}

// Our own CSV of the books of the Goodreads export below, with what that
// export says of them too: each book read.
QString ownCsvRead(int books)
{
    const QString path = scratch().filePath(QStringLiteral("own-read-%1.csv").arg(books));
    if (QFile::exists(path))
        return path;
    const exchange::CsvTable own = exchange::readCsv(ownCsv(books));
    const int reading = int(own.record(0).indexOf(exchange::fieldCaption(exchange::Reading)));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    csv::Writer out(file, csv::semicolon, path);
    own.forEachRecord([&](int row, const QStringList &fields) {
        QStringList cells = fields;
        if (row > 1 && reading >= 0)
            cells[reading] = catalogue::readingWord(catalogue::Reading::Read);
        out.record(cells);
        return true;
    });
    out.flush();
    return path;
}

// The same rows as a Goodreads export writes them.
QString goodreadsCsv(int books)
{
    const QString path = scratch().filePath(QStringLiteral("goodreads-%1.csv").arg(books));
    if (QFile::exists(path))
        return path;
    const exchange::CsvTable own = exchange::readCsv(ownCsv(books));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QTextStream out(&file);
    out << "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,"
           "Binding,Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,"
           "Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies\n";
    const auto quoted = [](QString text) { return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    own.forEachRecord([&](int row, const QStringList &fields) {
        if (row > 1)
            out << row << ',' << quoted(fields.value(1)) << ',' << quoted(fields.value(0)) << ",,,=\"\",=\"\",0,4.0,,,,,"
                << ",,2020/01/01,,," << "read,," << ',' << quoted(fields.value(4)) << ",1,1\n";
        return true;
    });
    return path;
}

QString emptyCatalogue()
{
    const QString path = scratch().filePath(QStringLiteral("target.mdb"));
    QFile::remove(path);
    QDir(covers::folderOf(path)).removeRecursively();
    catalogue::createCatalogue(path, false);
    catalogue::upgradeCatalogue(path);
    return path;
}

exchange::ForeignChoices everyRow()
{
    return {.place = exchange::noPlaceName, .placesFromColumn = false, .toReadAsWanted = true,
            .restToNote = false, .addExisting = true};
}

void BM_Tellico_Import(benchmark::State &state)
{
    const QString tc = tellicoFile();
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = emptyCatalogue();
        state.ResumeTiming();
        const exchange::ForeignReport report = exchange::importForeign(target, exchange::readForeign(tc), everyRow());
        if (report.books.booksAdded != tellicoBooks() || report.coversAdded != coveredBooks())
            state.SkipWithError("not every book or cover was added");
    }
    state.counters["bytes"] = double(QFile(tc).size());
}

// The covers' bytes as the Tellico file holds them: those the catalogue keeps.
std::vector<QByteArray> keptCovers()
{
    const QString path = coveredCatalogue();
    benchsupport::Handle db = benchsupport::openRaw(path);
    std::vector<QByteArray> pictures;
    for (const QString &name : covers::namedBy(db.get()))
        pictures.push_back(covers::read(covers::folderOf(path), name));
    return pictures;
}

// Baseline: the same books from our CSV, and the same covers decoded and kept.
void BM_Tellico_BaselineCsvAndCovers(benchmark::State &state)
{
    const QString csv = ownCsv(tellicoBooks());
    tellicoFile();
    const std::vector<QByteArray> pictures = keptCovers();
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = emptyCatalogue();
        state.ResumeTiming();
        exchange::importCsv(target, csv, {}, std::nullopt, true);
        for (const QByteArray &bytes : pictures)
            covers::keep(covers::folderOf(target), picture::coverFromBytes(bytes));
    }
    state.counters["covers"] = double(pictures.size());
}

void BM_Goodreads_Import(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString path = goodreadsCsv(count);
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = emptyCatalogue();
        state.ResumeTiming();
        const exchange::ForeignReport report =
            exchange::importForeign(target, exchange::readForeign(path), everyRow());
        if (report.books.booksAdded != count)
            state.SkipWithError("not every book was added");
    }
    state.counters["bytes"] = double(QFile(path).size());
}

void BM_Goodreads_BaselineOwnCsv(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString csv = state.range(1) ? ownCsvRead(count) : ownCsv(count);
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = emptyCatalogue();
        state.ResumeTiming();
        exchange::importCsv(target, csv, {}, std::nullopt, true);
    }
}

// The preview's reading of the Goodreads export: every row made a book and let go.
void BM_Goodreads_Preview(benchmark::State &state)
{
    const QString path = goodreadsCsv(int(state.range(0)));
    for (auto _ : state)
        if (exchange::readForeign(path).bookCount != state.range(0))
            state.SkipWithError("not every book was read");
}

enum class PeakInput { Tellico, Goodreads, OwnCsv };

// Peak memory of "stellana-csv import" of the file into an empty catalogue,
// beside the same tool printing its version: the growth, as a multiple of the
// file's size, is what the import itself takes.
void BM_Import_PeakMemory(benchmark::State &state)
{
    const int count = benchsupport::books(100000);
    const PeakInput kind = PeakInput(state.range(0));
    const QString input = kind == PeakInput::Tellico     ? tellicoFile()
                        : kind == PeakInput::Goodreads ? goodreadsCsv(count)
                                                       : ownCsv(count);
    const QString tool = QStringLiteral(STELLANA_CSV_PROGRAM);
    const qint64 fileSize = QFileInfo(input).size();
    const qint64 idle = benchsupport::toolPeakMemory(tool, {QStringLiteral("--version")});
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = emptyCatalogue();
        state.ResumeTiming();
        peak = benchsupport::toolPeakMemory(tool, {QStringLiteral("import"), QStringLiteral("--add-existing"), target, input});
    }
    if (peak <= 0)
        state.SkipWithError("the tool's peak memory was not measured");
    state.counters["file_MB"] = double(fileSize) / 1e6;
    state.counters["idle_MB"] = double(idle) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["growth_per_file_byte"] = double(peak - idle) / double(fileSize);
}

} // namespace

BENCHMARK(BM_Tellico_BaselineCsvAndCovers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchsupport::iterations(3));
BENCHMARK(BM_Tellico_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchsupport::iterations(3));
BENCHMARK(BM_Goodreads_BaselineOwnCsv)->Args({benchsupport::books(100000), 0})->Args({benchsupport::books(100000), 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchsupport::iterations(3));
BENCHMARK(BM_Goodreads_Import)->Arg(benchsupport::books(100000))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchsupport::iterations(3));

BENCHMARK(BM_Goodreads_Preview)->Arg(benchsupport::books(100000))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchsupport::iterations(3));
BENCHMARK(BM_Import_PeakMemory)
    ->Arg(int(PeakInput::Tellico))
    ->Arg(int(PeakInput::Goodreads))
    ->Arg(int(PeakInput::OwnCsv))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv)
{
    if (const int probed = benchsupport::runPeakProbe(argc, argv); probed >= 0)
        return probed;
    return benchsupport::runOffscreen<QGuiApplication>(argc, argv);
}
