// Books out to CSV and back, and the shelf list's PDF, each beside the bare
// loop it is measured against, in one run on the same generated catalogues:
//  - export: the exporter against a bare SQLite loop reading the same rows
//    and writing them with fprintf (no quoting, no byte-order mark);
//  - import: the whole importer (read, detect, parse, check, write in one
//    transaction) against a bare SQLite loop inserting the same rows, already
//    in memory, in one transaction;
//  - the import's peak memory, measured on the command-line tool (a process
//    of its own) for files of about 52 MB, beside the tool doing nothing;
//  - the PDF of the shelf list (reading, ordering, two layout passes, painting).
// Wall-clock time: both sides wait on the disk.

#include "Backup.h"
#include "BookCatalogue.h"
#include "CatalogueFile.h"
#include "CsvEncoding.h"
#include "CsvExport.h"
#include "CsvImport.h"
#include "ShelfList.h"

#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "RowIdentity.h"

#include "Smoke.h"
#include "ToolPeak.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The exported file of `books` books, made once.
QString csvOf(int books)
{
    const QString path = scratch().filePath(QStringLiteral("books-%1.csv").arg(books));
    if (!QFile::exists(path))
        exchange::exportCsv(benchsupport::catalogueOf(books), path, ';');
    return path;
}

// A fresh empty catalogue for each import.
QString emptyCatalogue()
{
    const QString path = scratch().filePath(QStringLiteral("target.mdb"));
    QFile::remove(path);
    catalogue::createCatalogue(path, false);
    return path;
}

void BM_Export_Csv(benchmark::State &state)
{
    const QString source = benchsupport::catalogueOf(int(state.range(0)));
    const QString target = scratch().filePath(QStringLiteral("export.csv"));
    qint64 books = 0;
    for (auto _ : state)
        books = exchange::exportCsv(source, target, ';').books;
    state.counters["books"] = double(books);
    state.counters["bytes"] = double(QFile(target).size());
}

void BM_Export_BareFprintf(benchmark::State &state)
{
    const QString source = benchsupport::catalogueOf(int(state.range(0)));
    const QByteArray target = QFile::encodeName(scratch().filePath(QStringLiteral("bare.csv")));
    qint64 books = 0;
    for (auto _ : state) {
        benchsupport::Handle db = benchsupport::openRaw(source);
        const SqliteStatement rows = benchsupport::prepared(db.get(), exchange::allBooksStatement());
        sqlite3_stmt *statement = rows.get();
        std::FILE *out = std::fopen(target.constData(), "wb");
        books = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::fprintf(out, "%s;%s;%s;%s;%s\r\n", sqlite3_column_text(statement, 0),
                         sqlite3_column_text(statement, 1), sqlite3_column_text(statement, 2),
                         sqlite3_column_text(statement, 3), sqlite3_column_text(statement, 4));
            ++books;
        }
        std::fclose(out);
    }
    state.counters["books"] = double(books);
}

void BM_Import_Csv(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString csv = csvOf(count);
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = emptyCatalogue();
        state.ResumeTiming();
        // The generated books repeat one another: every row goes in, as before
        // books already there were skipped.
        const exchange::ImportReport report = exchange::importCsv(target, csv, {}, std::nullopt, true);
        if (report.booksAdded != count)
            state.SkipWithError("not every book was added");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

struct Row
{
    QByteArray author, title, place, placeFull, note;
};

// The rows of the catalogue, in memory, as the bare loop inserts them.
std::vector<Row> rowsOf(int books)
{
    benchsupport::Handle db = benchsupport::openRaw(benchsupport::catalogueOf(books));
    const SqliteStatement read = benchsupport::prepared(db.get(), exchange::allBooksStatement());
    sqlite3_stmt *statement = read.get();
    std::vector<Row> rows;
    const auto text = [statement](int c) {
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, c)),
                          sqlite3_column_bytes(statement, c));
    };
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows.push_back({text(0), text(1), text(2), text(3), text(4)});
    return rows;
}

void BM_Import_BareSqlite(benchmark::State &state)
{
    const std::vector<Row> rows = rowsOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = emptyCatalogue();
        state.ResumeTiming();
        benchsupport::Handle db = benchsupport::openRaw(target);
        sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
        const SqliteStatement placeInsert =
            benchsupport::prepared(db.get(), "INSERT INTO Place (Place, Des) VALUES (?, ?)");
        const SqliteStatement bookInsert =
            benchsupport::prepared(db.get(), "INSERT INTO Books (Avtor, Name, Place, Des) VALUES (?, ?, ?, ?)");
        sqlite3_stmt *place = placeInsert.get();
        sqlite3_stmt *book = bookInsert.get();
        QHash<QByteArray, sqlite3_int64> places;
        for (const Row &row : rows) {
            auto found = places.constFind(row.place);
            if (found == places.cend()) {
                sqlite3_bind_text(place, 1, row.place.constData(), int(row.place.size()), SQLITE_STATIC);
                sqlite3_bind_text(place, 2, row.placeFull.constData(), int(row.placeFull.size()), SQLITE_STATIC);
                sqlite3_step(place);
                sqlite3_reset(place);
                found = places.insert(row.place, sqlite3_last_insert_rowid(db.get()));
            }
            sqlite3_bind_text(book, 1, row.author.constData(), int(row.author.size()), SQLITE_STATIC);
            sqlite3_bind_text(book, 2, row.title.constData(), int(row.title.size()), SQLITE_STATIC);
            sqlite3_bind_int64(book, 3, *found);
            sqlite3_bind_text(book, 4, row.note.constData(), int(row.note.size()), SQLITE_STATIC);
            sqlite3_step(book);
            sqlite3_reset(book);
        }
        sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * qint64(rows.size()));
}

// The same file through the SQLite shell's own import (a process of its own)
// into a bare table of as many text columns, in one transaction: what a bare
// tool does with the file, reading and splitting included.
void BM_Import_SqliteShell(benchmark::State &state)
{
    const QString csv = csvOf(int(state.range(0)));
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    QFile file(csv);
    file.open(QIODevice::ReadOnly);
    const int columns = int(file.readLine().count(';')) + 1;
    QStringList names;
    for (int c = 1; c <= columns; ++c)
        names << QStringLiteral("c%1 TEXT").arg(c);
    const QString script = QStringLiteral("CREATE TABLE bare (%1);\n.mode csv\n.separator \";\"\n"
                                          ".import --skip 1 '%2' bare\n")
                               .arg(names.join(QStringLiteral(", ")), csv);
    const QString target = scratch().filePath(QStringLiteral("shell.db"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        QProcess process;
        process.start(shell, {QStringLiteral("-batch"), target});
        process.write(script.toUtf8());
        process.closeWriteChannel();
        if (!process.waitForFinished(600000) || process.exitCode() != 0 || !process.readAllStandardError().isEmpty())
            state.SkipWithError("the sqlite3 shell failed");
    }
    benchsupport::Handle db = benchsupport::openRaw(target);
    const SqliteStatement count = benchsupport::prepared(db.get(), "SELECT count(*) FROM bare");
    if (sqlite3_step(count.get()) != SQLITE_ROW || sqlite3_column_int64(count.get(), 0) != state.range(0))
        state.SkipWithError("the sqlite3 shell did not import every row");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Files for the import's peak memory, about 52 MB each: one line of ";" (the
// file that once took 1.36 GB), rows of 999 empty fields, and the export of
// 100,000 books repeated (a real catalogue's file).
// Also the other files a probe of the import tried: one line of Tabs, the
// books in UTF-16 (read through a UTF-8 copy), and the books with two stray
// quotes far apart (one field of most of the file).
enum class MemoryInput { OneLineOfSeparators, RowsOfEmptyFields, Books, OneLineOfTabs, BooksUtf16, StrayQuotes };

QString memoryInput(MemoryInput kind)
{
    const qint64 size = benchsupport::smokeRun() ? 520 * 1000 : 52 * 1000 * 1000;
    const QString path = scratch().filePath(QStringLiteral("memory-%1.csv").arg(int(kind)));
    if (QFile::exists(path))
        return path;
    QByteArray unit;
    switch (kind) {
    case MemoryInput::OneLineOfSeparators:
        unit = QByteArray(1000, ';');
        break;
    case MemoryInput::RowsOfEmptyFields:
        unit = QByteArray(999, ';') + "\n";
        break;
    case MemoryInput::OneLineOfTabs:
        unit = QByteArray(1000, '\t');
        break;
    case MemoryInput::Books:
    case MemoryInput::BooksUtf16:
    case MemoryInput::StrayQuotes: {
        QFile books(csvOf(benchsupport::books(100000)));
        books.open(QIODevice::ReadOnly);
        unit = books.readAll().mid(3); // without the byte-order mark
        break;
    }
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    if (kind == MemoryInput::BooksUtf16) {
        QByteArray utf8;
        for (qint64 written = 0; written < size / 2; written += unit.size())
            utf8 += unit.left(int(std::min<qint64>(unit.size(), size / 2 - written)));
        file.write("\xFF\xFE");
        const QString text = QString::fromUtf8(utf8);
        file.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        return path;
    }
    if (kind == MemoryInput::StrayQuotes) {
        file.write("\"");
        unit.replace('"', ' ');
    }
    for (qint64 written = 0; written < size; written += unit.size())
        file.write(unit.left(int(std::min<qint64>(unit.size(), size - written))));
    return path;
}

qint64 toolPeakMemory(const QStringList &arguments)
{
    return benchsupport::toolPeakMemory(QStringLiteral(STELLANA_CSV_PROGRAM), arguments);
}

// Peak memory of "stellana-csv import" beside the same tool doing nothing
// (--version): the growth, as a multiple of the file's size, is what the
// import itself takes. Refused files count too: they are read before they are refused.
void BM_Import_PeakMemory(benchmark::State &state)
{
    const QString input = memoryInput(MemoryInput(state.range(0)));
    const qint64 fileSize = QFileInfo(input).size();
    const qint64 idle = toolPeakMemory({QStringLiteral("--version")});
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = emptyCatalogue();
        state.ResumeTiming();
        peak = toolPeakMemory({QStringLiteral("import"), target, input});
    }
    state.counters["file_MB"] = double(fileSize) / 1e6;
    state.counters["idle_MB"] = double(idle) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["growth_per_file_byte"] = double(peak - idle) / double(fileSize);
}

// The preview's count of the books already there and the rows repeated, on
// the import's plan of a file of 200,000 rows, against the plan alone.
QString rowsFile(int rows)
{
    const QString path = scratch().filePath(QStringLiteral("rows-%1.csv").arg(rows));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("Автор;Название;Место;Примечание\r\n");
    for (int i = 0; i < rows; ++i)
        file.write(QStringLiteral("Автор %1;Книга %1;Место %2;Примечание %1\r\n").arg(i).arg(i % 40).toUtf8());
    return path;
}

// A few rows into a large catalogue whose rows are all recorded (as after a
// merge or an opening that brought the records up to date): what the import
// costs when the catalogue is much larger than the file. Arg 0: the rows,
// arg 1: the books there, arg 2: whether books already there are skipped
// (which reads every book of the catalogue for the check).
void BM_Import_FewIntoLarge(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const int books = int(state.range(1));
    const QString csv = rowsFile(rows); // books the catalogue does not have
    const QString recorded = scratch().filePath(QStringLiteral("recorded-%1.mdb").arg(books));
    if (!QFile::exists(recorded)) {
        QFile::copy(benchsupport::catalogueOf(books), recorded);
        const catalogue::Database db = catalogue::openCatalogue(recorded, catalogue::Access::Write);
        identity::refresh(db.get());
    }
    const QString target = scratch().filePath(QStringLiteral("large-target.mdb"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        QDir(backup::folderOf(target)).removeRecursively();
        QFile::copy(recorded, target);
        // Flushed before the timing resumes: otherwise the import's backup
        // pays for writing the whole copy.
        if (QFile file(target); file.open(QIODevice::ReadWrite))
            ::fsync(file.handle());
        state.ResumeTiming();
        const exchange::ImportReport report = exchange::importCsv(target, csv, {}, std::nullopt, state.range(2) == 0);
        if (report.booksAdded + report.alreadyThere != rows)
            state.SkipWithError("not every row was imported");
    }
    QDir(backup::folderOf(target)).removeRecursively();
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_Preview_Plan(benchmark::State &state)
{
    const exchange::CsvTable table = exchange::readCsv(rowsFile(int(state.range(0))));
    const exchange::Mapping mapping = exchange::guessMapping(table);
    for (auto _ : state)
        benchmark::DoNotOptimize(exchange::planImport(table, mapping).books.size());
}

void BM_Preview_CountRepeats(benchmark::State &state)
{
    const exchange::CsvTable table = exchange::readCsv(rowsFile(int(state.range(0))));
    const exchange::Mapping mapping = exchange::guessMapping(table);
    const QString target = benchsupport::catalogueOf(benchsupport::books(1000));
    for (auto _ : state)
        benchmark::DoNotOptimize(exchange::countRepeats(target, exchange::planImport(table, mapping)).inFile);
}

// The books' file of about 52 MB in Windows-1251, made from the UTF-8 one.
QString windows1251Books()
{
    const QString path = scratch().filePath(QStringLiteral("books-1251.csv"));
    if (QFile::exists(path))
        return path;
    QHash<char16_t, char> back;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        const char c = char(byte);
        back.insert(csv::fromWindows1251(QByteArrayView(&c, 1)).at(0).unicode(), c);
    }
    QFile utf8(memoryInput(MemoryInput::Books));
    utf8.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(utf8.readAll());
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes += c.unicode() < 0x80 ? char(c.unicode()) : back.value(c.unicode(), '?');
    const qint64 size = benchsupport::smokeRun() ? 520 * 1000 : 52 * 1000 * 1000;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (qint64 written = 0; written < size; written += bytes.size())
        file.write(bytes.left(int(std::min<qint64>(bytes.size(), size - written))));
    return path;
}

// What the encoding's guess costs on that file: the survey of its bytes (made
// before this work too), the look for a wide encoding and the ranking of the
// single-byte ones on the first 4 MB, as readCsv makes them.
void BM_Encoding_Detect(benchmark::State &state)
{
    QFile file(windows1251Books());
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        const csv::Survey survey = csv::survey(bytes);
        benchmark::DoNotOptimize(csv::wideEncodingOf(bytes));
        if (!survey.isUtf8())
            benchmark::DoNotOptimize(csv::rankSingleByte(bytes.first(std::min<qsizetype>(bytes.size(), 4 << 20))));
    }
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

// The survey alone, as before the guess was added.
void BM_Encoding_SurveyOnly(benchmark::State &state)
{
    QFile file(windows1251Books());
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::survey(bytes).isUtf8());
}

// The whole import of that file, against which the guess is measured.
void BM_Encoding_Import(benchmark::State &state)
{
    const QString input = windows1251Books();
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = emptyCatalogue();
        state.ResumeTiming();
        const exchange::ImportReport report = exchange::importCsv(target, input, {}, std::nullopt, true);
        if (report.booksAdded == 0)
            state.SkipWithError("nothing was added");
    }
    state.counters["file_MB"] = double(QFileInfo(input).size()) / 1e6;
}

void BM_ShelfListPdf(benchmark::State &state)
{
    const QString source = benchsupport::catalogueOf(int(state.range(0)));
    const QString target = scratch().filePath(QStringLiteral("list.pdf"));
    int pages = 0;
    for (auto _ : state)
        pages = exchange::saveShelfListPdf(exchange::readShelfList(source), target).pages;
    state.counters["pages"] = pages;
    state.counters["bytes"] = double(QFile(target).size());
    // A copy to compare the pages of two builds (pdftoppm).
    if (const QString keep = qEnvironmentVariable("STELLANA_BENCH_KEEP_PDF"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(target, keep);
    }
}

} // namespace

BENCHMARK(BM_Export_BareFprintf)->Arg(benchsupport::books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Export_Csv)->Arg(benchsupport::books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import_BareSqlite)->Arg(benchsupport::books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import_SqliteShell)->Arg(benchsupport::books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import_Csv)->Arg(benchsupport::books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import_FewIntoLarge)
    ->Args({benchsupport::books(1000), benchsupport::books(1000000), 0})
    ->Args({benchsupport::books(1000), benchsupport::books(1000000), 1})
    ->Iterations(benchsupport::iterations(5))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Import_PeakMemory)
    ->Arg(int(MemoryInput::OneLineOfSeparators))
    ->Arg(int(MemoryInput::RowsOfEmptyFields))
    ->Arg(int(MemoryInput::Books))
    ->Arg(int(MemoryInput::OneLineOfTabs))
    ->Arg(int(MemoryInput::BooksUtf16))
    ->Arg(int(MemoryInput::StrayQuotes))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Preview_Plan)->Arg(benchsupport::books(200000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Preview_CountRepeats)->Arg(benchsupport::books(200000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encoding_Detect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encoding_SurveyOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encoding_Import)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShelfListPdf)->Arg(benchsupport::books(10000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShelfListPdf)->Arg(benchsupport::books(100000))->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (const int probed = benchsupport::runPeakProbe(argc, argv); probed >= 0)
        return probed;
    return benchsupport::runOffscreen<QGuiApplication>(argc, argv);
}
