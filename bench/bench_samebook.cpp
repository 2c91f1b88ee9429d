// The "same book" rule at scale: the check on one save, the "Повторы" window
// against a bare SQLite loop over the books, moving 10,000 books found
// against a bare UPDATE of them, and a CSV import into a full catalogue with
// the check against the same import without it.

#include "BookCatalogue.h"
#include "BookMove.h"
#include "CsvExport.h"
#include "CsvImport.h"
#include "RepeatsWindow.h"
#include "SameBook.h"
#include "data/ADO.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "Smoke.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>

namespace {

using namespace benchsupport;

std::unique_ptr<TADOConnection> connectionTo(const QString &path)
{
    auto connection = std::make_unique<TADOConnection>();
    connection->setConnectionString(QStringLiteral("Data Source=") + path);
    connection->setConnected(true);
    return connection;
}

// The generated catalogue repeats its few authors and title words a lot; a
// real one holds mostly different books. Here every title is made its own,
// and then one book in a hundred repeats the one before it, written a little
// differently ("Пушкин А.С." for "Пушкин А. С.").
QString variedCatalogueOf(int books)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    auto &dir = made[books];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const QString path = dir->filePath(QStringLiteral("db.mdb"));
        QFile::copy(catalogueOf(books), path);
        Handle db = openRaw(path);
        sqlite3_exec(db.get(),
                     "BEGIN;"
                     "UPDATE Books SET Name = Name || ', книга ' || IDKey;"
                     "UPDATE Books SET Avtor = replace((SELECT b.Avtor FROM Books b WHERE b.IDKey = Books.IDKey - 1), "
                     "'. ', '.'), Name = upper((SELECT b.Name FROM Books b WHERE b.IDKey = Books.IDKey - 1)) "
                     "WHERE IDKey % 100 = 0;"
                     "COMMIT;",
                     nullptr, nullptr, nullptr);
    }
    return dir->filePath(QStringLiteral("db.mdb"));
}

// The question on saving: is the typed book there already? Asked for a book
// that is there, so the copies are read too.
void BM_SaveCheck_Rule(benchmark::State &state)
{
    const QString path = variedCatalogueOf(int(state.range(0)));
    auto connection = connectionTo(path);
    Handle raw = openRaw(path);
    const auto sample = prepared(raw.get(), "SELECT Avtor, Name FROM Books WHERE IDKey = 99");
    sqlite3_step(sample.get());
    const samebook::Identity typed{
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(sample.get(), 0))).toLower(),
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(sample.get(), 1))) + QStringLiteral("!")};
    std::size_t copies = 0;
    for (auto _ : state)
        copies = samebook::copiesOf(*connection, typed).size();
    state.counters["copies"] = double(copies);
}

// A bare loop of `sql` over the varied catalogue of state.range(0) books.
void bareLoopOverBooks(benchmark::State &state, const QByteArray &sql)
{
    Handle db = openRaw(variedCatalogueOf(int(state.range(0))));
    std::pair<std::int64_t, std::int64_t> result;
    for (auto _ : state)
        result = bareLoop(db.get(), sql);
    state.counters["rows"] = double(result.first);
}

// The baseline of the check: the columns it reads, every book.
void BM_SaveCheck_BareSqlite(benchmark::State &state)
{
    bareLoopOverBooks(state, "SELECT IDKey, Avtor, Name FROM Books");
}

// What the "Повторы" window reads: every group of the same books.
void BM_Repeats_Rule(benchmark::State &state)
{
    auto connection = connectionTo(variedCatalogueOf(int(state.range(0))));
    std::size_t groups = 0;
    for (auto _ : state)
        groups = samebook::repeats(*connection).size();
    state.counters["groups"] = double(groups);
}

// The baseline the window is held to: a bare loop over the books.
void BM_Repeats_BareSqlite(benchmark::State &state)
{
    bareLoopOverBooks(state, "SELECT IDKey, Avtor, Name, Place, Des FROM Books");
}

// The window itself: read, grouped and shown.
void BM_Repeats_Window(benchmark::State &state)
{
    auto connection = connectionTo(variedCatalogueOf(int(state.range(0))));
    int groups = 0;
    for (auto _ : state) {
        auto window = std::make_unique<RepeatsWindow>(connection.get());
        groups = window->findChild<QTreeWidget *>(QStringLiteral("repeatsTree"))->topLevelItemCount();
        state.PauseTiming(); // closing it is not opening it
        window.reset();
        state.ResumeTiming();
    }
    state.counters["groups"] = double(groups);
}

// A fresh copy of the varied catalogue for each run of a move.
QString scratchCopy(int books, QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("move.mdb"));
    QFile::remove(path);
    QFile::copy(variedCatalogueOf(books), path);
    return path;
}

// The books found as the list shows them: one in ten of the catalogue.
std::vector<catalogue::ShownBook> foundBooks(sqlite3 *db, int count)
{
    std::vector<catalogue::ShownBook> books;
    const auto rows = prepared(db, "SELECT IDKey, Avtor, Name, (SELECT Place FROM Place WHERE IDPlace = Books.Place), "
                                   "coalesce(Des, '') FROM Books WHERE IDKey % 10 = 0 LIMIT ?");
    sqlite3_bind_int(rows.get(), 1, count);
    const auto text = [&rows](int column) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(rows.get(), column)));
    };
    while (sqlite3_step(rows.get()) == SQLITE_ROW)
        books.push_back({sqlite3_column_int64(rows.get(), 0), text(1), text(2), text(3), text(4)});
    return books;
}

// Moving the books found: each checked against what the list showed.
void BM_MoveFound_Rule(benchmark::State &state)
{
    QTemporaryDir dir;
    const int count = int(state.range(0));
    int moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = scratchCopy(books(100000), dir);
        auto connection = connectionTo(path);
        Handle raw = openRaw(path);
        const std::vector<catalogue::ShownBook> books = foundBooks(raw.get(), count);
        raw.reset();
        state.ResumeTiming();
        moved = catalogue::moveBooks(*connection, books, QStringLiteral("Шкаф 8, полка 5")).moved;
    }
    state.counters["moved"] = double(moved);
}

// The baseline: a bare UPDATE of the same books by key, in one transaction.
void BM_MoveFound_BareUpdate(benchmark::State &state)
{
    QTemporaryDir dir;
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = scratchCopy(books(100000), dir);
        Handle db = openRaw(path);
        const std::vector<catalogue::ShownBook> books = foundBooks(db.get(), count);
        state.ResumeTiming();
        sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const auto update = prepared(db.get(), "UPDATE Books SET Place = 40 WHERE IDKey = ?");
        for (const catalogue::ShownBook &book : books) {
            sqlite3_bind_int64(update.get(), 1, book.key);
            sqlite3_step(update.get());
            sqlite3_reset(update.get());
        }
        sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    }
}

// 100,000 rows of books the catalogue does not have (one in a hundred repeats
// the row before it), imported into a catalogue of 100,000 books.
void importIntoFullCatalogue(benchmark::State &state, bool addExisting)
{
    static QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("books.csv"));
    if (!QFile::exists(csv))
        exchange::exportCsv(variedCatalogueOf(books(100000)), csv, ';');
    qint64 added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = dir.filePath(QStringLiteral("target.mdb"));
        QFile::remove(target);
        QFile::copy(catalogueOf(books(100000)), target);
        state.ResumeTiming();
        added = exchange::importCsv(target, csv, {}, std::nullopt, addExisting).booksAdded;
    }
    state.counters["added"] = double(added);
}

void BM_ImportIntoFull_Checked(benchmark::State &state)
{
    importIntoFullCatalogue(state, false);
}

void BM_ImportIntoFull_Unchecked(benchmark::State &state)
{
    importIntoFullCatalogue(state, true);
}

} // namespace

BENCHMARK(BM_SaveCheck_Rule)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCheck_BareSqlite)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repeats_Rule)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repeats_BareSqlite)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repeats_Window)->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveFound_Rule)->Arg(books(10000))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MoveFound_BareUpdate)->Arg(books(10000))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportIntoFull_Checked)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportIntoFull_Unchecked)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runOffscreen<QApplication>(argc, argv);
}
