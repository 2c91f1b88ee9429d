// The ISBN at 100,000 books: the search for a scanned number (the text
// comparisons and the books with that ISBN) against the search of the same
// text without the ISBN part, and adding 500 scanned books with their ISBNs
// in one transaction against a bare insert of the same books.

#include "BookCatalogue.h"
#include "BookIsbn.h"
#include "CatalogueDoor.h"
#include "CatalogueStatements.h"
#include "data/ADO.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Smoke.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

using namespace benchsupport;

// The number of book 42.
const QString kScanned = QStringLiteral("9780000000426");

// The catalogue of `books` books, every one with an ISBN (978, its key in
// nine digits, 6): a shelf that was all scanned.
QString catalogueWithIsbns(int books)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("isbn-%1.mdb").arg(books));
    if (!QFile::exists(path)) {
        QFile::copy(catalogueOf(books), path);
        Handle db = openRaw(path);
        sqlite3_exec(db.get(),
                     "INSERT INTO BookIsbn (Book, Typed, Isbn13) "
                     "SELECT IDKey, '978' || printf('%09d', IDKey) || '6', '978' || printf('%09d', IDKey) || '6' "
                     "FROM Books",
                     nullptr, nullptr, nullptr);
    }
    return path;
}

void search(benchmark::State &state, bool byIsbn)
{
    TADOConnection connection;
    connection.setConnectionString(QStringLiteral("Data Source=") + catalogueWithIsbns(int(state.range(0))));
    connection.setConnected(true);
    TADOQuery query;
    query.setConnection(&connection);
    const QString pattern = QLatin1Char('%') + kScanned + QLatin1Char('%');
    for (auto _ : state) {
        state.PauseTiming();
        query.SQL->Clear();
        for (const QString &line : kBookList)
            query.SQL->Add(line);
        query.SQL->Add(byIsbn ? catalogue::isbnSearchCondition() : catalogue::searchCondition());
        for (int i = 0; i < 3; ++i)
            query.Parameters.Add(pattern);
        if (byIsbn)
            query.Parameters.Add(kScanned);
        state.ResumeTiming();
        query.Open();
        benchmark::DoNotOptimize(query.RecordCount());
    }
    state.counters["rows"] = double(query.RecordCount());
}

void BM_Search_SameText(benchmark::State &state)
{
    search(state, false);
}

void BM_Search_ByIsbn(benchmark::State &state)
{
    search(state, true);
}

QList<catalogue::NewBook> scannedBooks()
{
    QList<catalogue::NewBook> books;
    for (int i = 0; i < 500; ++i) {
        const QString number = QStringLiteral("978%1").arg(500000000 + i, 9, 10, QLatin1Char('0'));
        books.append({QStringLiteral("Булгаков М. А."), QStringLiteral("Мастер и Маргарита, том %1").arg(i),
                      QStringLiteral("АСТ, 2015"), {number + QLatin1Char('6'), number + QLatin1Char('6'), false}, {}});
    }
    return books;
}

// Times `add` on a fresh copy of the catalogue of state.range(0) books each
// run; the copy is removed afterwards, untimed.
void measureAdd(benchmark::State &state, void (*add)(sqlite3 *, const QList<catalogue::NewBook> &))
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("add.mdb"));
    const QList<catalogue::NewBook> books = scannedBooks();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::copy(catalogueWithIsbns(int(state.range(0))), path);
        {
            const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
            state.ResumeTiming();
            add(db.get(), books);
            state.PauseTiming();
        }
        QFile::remove(path);
        state.ResumeTiming();
    }
}

void BM_AddScanned_500(benchmark::State &state)
{
    measureAdd(state, [](sqlite3 *db, const QList<catalogue::NewBook> &books) {
        catalogue::addBooks(db, 1, books);
    });
}

void BM_AddBare_500(benchmark::State &state)
{
    measureAdd(state, [](sqlite3 *db, const QList<catalogue::NewBook> &books) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        SqliteStatement insert = prepared(db, "INSERT INTO Books (Avtor, Name, Place, Des) VALUES (?, ?, ?, ?)");
        for (const catalogue::NewBook &book : books) {
            sqlite3_reset(insert.get());
            catalogue::bindText(insert.get(), 1, book.author);
            catalogue::bindText(insert.get(), 2, book.title);
            sqlite3_bind_int64(insert.get(), 3, 1);
            catalogue::bindText(insert.get(), 4, book.note);
            sqlite3_step(insert.get());
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
}

} // namespace

BENCHMARK(BM_Search_SameText)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_ByIsbn)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddBare_500)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddScanned_500)->Arg(books(100000))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
