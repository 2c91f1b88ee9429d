// A book's details at scale: 100,000 books of which half have details, a
// third stand in 2,000 series, 5,000 labels in use. Side by side in one run:
// the list rebuild with no detail shown on that file and on the same books
// without details; with three detail columns against the bare SQLite loop
// over the same statement; the search over the wider fields against the
// search over author, title and note; the editor's open and save of one
// book; and "Серии и собрания" read against a bare loop over its rows.
// Runs on the offscreen platform.

#include "Book.h"
#include "BookCatalogue.h"
#include "BookViews.h"
#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "CatalogueStatements.h"
#include "RunningProgram.h"
#include "SeriesList.h"
#include "Smoke.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

using namespace benchsupport;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(why);
    }
}

// The details of the run's catalogue, written by statements (the owner's
// checks are not what is measured here).
void addDetails(const QString &path, int books)
{
    Handle db = openRaw(path);
    exec(db.get(), "BEGIN");
    exec(db.get(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                   "INSERT INTO Series (IDSeries, Name, FoldedName, Volumes) "
                   "SELECT i, 'Серия ' || i, 'серия ' || i, CASE WHEN i % 4 = 0 THEN 60 END FROM n");
    exec(db.get(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                   "INSERT INTO Labels (IDLabel, Name, FoldedName) SELECT i, 'метка ' || i, 'метка ' || i FROM n");
    const QByteArray perBook = QStringLiteral(
        "INSERT INTO BookSeries (Book, Series, Number) SELECT IDKey, (IDKey / 3) % 2000 + 1, "
        "CAST(IDKey / 6000 + 1 AS TEXT) || CASE WHEN IDKey % 7 = 0 THEN 'а' ELSE '' END FROM Books WHERE IDKey % 3 = 0;"
        "INSERT INTO BookLabels (Book, Label) SELECT IDKey, IDKey % 5000 + 1 FROM Books WHERE IDKey % 2 = 0;"
        "INSERT OR IGNORE INTO BookLabels (Book, Label) SELECT IDKey, (IDKey * 7) % 5000 + 1 FROM Books "
        "WHERE IDKey % 4 = 0;"
        "INSERT INTO BookPeople (Book, Position, Role, Name) SELECT IDKey, 1, 'переводчик', "
        "'Переводчик ' || (IDKey % 900) FROM Books WHERE IDKey % 2 = 0;"
        "INSERT INTO BookImprint (Book, City, Publisher, Year, Pages) SELECT IDKey, 'М.', "
        "'Издательство ' || (IDKey % 300), 1950 + IDKey % 70, 100 + IDKey % 500 FROM Books WHERE IDKey % 2 = 0;"
        "INSERT INTO BookStatus (Book, Reading, Wanted) SELECT IDKey, IDKey % 3, CASE WHEN IDKey % 20 = 0 THEN 1 "
        "ELSE 0 END FROM Books WHERE IDKey % 2 = 0;")
                                  .toUtf8();
    exec(db.get(), perBook.constData());
    exec(db.get(), "COMMIT");
    Q_UNUSED(books);
}

// Two folders with the same books: one with details, one bare.
QString folderOf(int books, bool details)
{
    static QTemporaryDir dir;
    static std::map<std::pair<int, bool>, QString> made;
    if (auto it = made.find({books, details}); it != made.end())
        return it->second;
    const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(books).arg(details ? "details" : "bare"));
    QDir().mkpath(folder);
    QFile::copy(catalogueOf(books), QDir(folder).filePath(QStringLiteral("db.mdb")));
    if (details)
        addDetails(QDir(folder).filePath(QStringLiteral("db.mdb")), books);
    made[{books, details}] = folder;
    return folder;
}

const std::vector<catalogue::BookField> threeColumns{catalogue::BookField::Series, catalogue::BookField::Volume,
                                                     catalogue::BookField::Year};

QByteArray listText(const std::vector<catalogue::BookField> &columns)
{
    QStringList items;
    for (const catalogue::BookField field : columns)
        items << catalogue::listedAs(field);
    return statementText(catalogue::bookListStatement(items)).toUtf8();
}

// The rebuild (F5) on the real window; each run is followed, untimed, by the
// bare loop over the statement the list ran, on a connection of its own.
// range(1): 0 the bare file, 1 the details file, 2 the details file with three columns.
void BM_N9Click(benchmark::State &state)
{
    const int kind = int(state.range(1));
    const QString folder = folderOf(int(state.range(0)), kind > 0);
    RunningProgram program(folder);
    if (kind == 2) {
        Form1->findChild<BookViews *>()->showColumns(threeColumns);
        Form1->N9Click(Form1);
    } else {
        Form1->findChild<BookViews *>()->showColumns({});
        Form1->N9Click(Form1);
    }
    Handle raw = openRaw(QDir(folder).filePath(QStringLiteral("db.mdb")));
    const QByteArray text = listText(kind == 2 ? threeColumns : std::vector<catalogue::BookField>{});
    if (Form1->ADOQuery1->SQL->Text().toUtf8() != text) {
        state.SkipWithError("the list's statement is not the one the bare loop runs");
        return;
    }
    double timed = 0, bare = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        Form1->N9Click(Form1);
        timed += msSince(start);
        state.PauseTiming();
        const auto bareStart = Clock::now();
        bareLoop(raw.get(), text);
        bare += msSince(bareStart);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(Form1->ADOQuery1->RecordCount());
    state.counters["bare_ms"] = benchmark::Counter(bare, benchmark::Counter::kAvgIterations);
    state.counters["to_bare"] = timed / bare;
    Form1->findChild<BookViews *>()->showColumns({});
}

// The search statement through the data layer (the program's connection,
// with its folding like), as the search opens it: range(1) 0 over author,
// title and note, 1 over the details too.
void BM_Search(benchmark::State &state)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folderOf(int(state.range(0)), true));
    const bool details = state.range(1) != 0;
    TADOConnection *connection = catalogue::newConnection(nullptr);
    TADOQuery query;
    query.setConnection(connection);
    const QString pattern = QStringLiteral("%ереводчик 12%");
    std::int64_t rows = 0;
    try {
        for (auto _ : state) {
            query.Close();
            query.SQL->Clear();
            for (const QString &line : catalogue::bookListStatement())
                query.SQL->Add(line);
            query.SQL->Add(catalogue::searchCondition());
            if (details) {
                query.SQL->Add(QStringLiteral("union"));
                for (const QString &line : catalogue::bookListStatement())
                    query.SQL->Add(line);
                query.SQL->Add(catalogue::detailSearchCondition());
            }
            for (int i = 0; i < 3 + (details ? catalogue::detailSearchPatterns : 0); ++i)
                query.Parameters.Add(pattern);
            query.Open();
            rows = query.RecordCount();
        }
    } catch (const Exception &failure) {
        state.SkipWithError(failure.Message().toStdString().c_str());
    }
    state.counters["rows"] = double(rows);
    query.Close();
    delete connection;
    QDir::setCurrent(previous);
}

// The editor's own work for one book of the details file, as "Изменить
// книгу" does it before the window shows (range(1) 0), and as "Сохранить"
// does it (range(1) 1: the row, its two-copies check and its details; the
// rebuild its close runs is the list's, not timed).
void BM_Editor(benchmark::State &state)
{
    const QString folder = folderOf(int(state.range(0)), true);
    RunningProgram program(folder);
    const bool save = state.range(1) != 0;
    const catalogue::Database db =
        catalogue::openCatalogue(QDir(folder).filePath(QStringLiteral("db.mdb")), catalogue::Access::Read);
    const std::optional<catalogue::Book> book = catalogue::readBook(db.get(), 600);
    if (!book) {
        state.SkipWithError("no book 600");
        return;
    }
    const auto open = [&book] {
        Form2->setCaption(TForm2::changeCaption());
        Form2->Edit5->setText(QStringLiteral("600"));
        Form2->Edit1->setText(book->author);
        Form2->Edit2->setText(book->title);
        Form2->ComboBox1->clear();
        Form2->ComboBox1->addItem(book->placeName);
        Form2->ComboBox1->setCurrentIndex(0);
        Form2->Edit3->setText(book->note);
        Form2->setOpenedBook(QStringLiteral("600"), BookValues{book->author, book->title, book->placeName, book->note});
        Form1->unbindReaders();
    };
    for (auto _ : state) {
        auto start = Clock::now();
        open();
        if (save) {
            start = Clock::now();
            Form2->Button1Click(Form2);
        }
        state.SetIterationTime(msSince(start) / 1000);
        QCoreApplication::processEvents();
    }
    if (save && catalogue::readFacts(db.get(), 600) != book->facts)
        state.SkipWithError("the save changed the book's details");
}

// "Серии и собрания" read whole against the bare loop over its statement.
void BM_SeriesList(benchmark::State &state)
{
    const QString path = QDir(folderOf(int(state.range(0)), true)).filePath(QStringLiteral("db.mdb"));
    Handle raw = openRaw(path);
    const QByteArray text = "SELECT Series.IDSeries, Series.Name, coalesce(Series.FullTitle, ''), "
                            "coalesce(Series.Volumes, 0), Books.IDKey, Books.Avtor, Books.Name, "
                            "coalesce(BookSeries.Number, '') FROM Series "
                            "LEFT JOIN BookSeries ON BookSeries.Series = Series.IDSeries "
                            "LEFT JOIN Books ON Books.IDKey = BookSeries.Book ORDER BY Series.IDSeries";
    double timed = 0, bare = 0;
    std::size_t series = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        series = exchange::readSeriesList(path).series.size();
        timed += msSince(start);
        state.PauseTiming();
        const auto bareStart = Clock::now();
        bareLoop(raw.get(), text);
        bare += msSince(bareStart);
        state.ResumeTiming();
    }
    state.counters["series"] = double(series);
    state.counters["bare_ms"] = benchmark::Counter(bare, benchmark::Counter::kAvgIterations);
    state.counters["to_bare"] = timed / bare;
}

} // namespace

BENCHMARK(BM_N9Click)->ArgsProduct({{books(100000)}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->MinTime(minTime(2));
BENCHMARK(BM_Search)->ArgsProduct({{books(100000)}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(minTime(2));
BENCHMARK(BM_Editor)->ArgsProduct({{books(100000)}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(minTime(1));
BENCHMARK(BM_SeriesList)->Arg(books(100000))->Unit(benchmark::kMillisecond)->MinTime(minTime(2));

int main(int argc, char **argv)
{
    return runOffscreen<QApplication>(argc, argv);
}
