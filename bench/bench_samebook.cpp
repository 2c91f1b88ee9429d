// The "same book" rule at scale: the check on one save, the "Повторы" window
// against a bare SQLite loop over the books, and moving the books found
// against a bare UPDATE of them.

#include "BookCatalogue.h"
#include "SameBook.h"
#include "data/ADO.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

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

void BM_SaveCheck_BareSqlite(benchmark::State &state)
{
    Handle db = openRaw(variedCatalogueOf(int(state.range(0))));
    std::pair<std::int64_t, std::int64_t> result;
    for (auto _ : state)
        result = bareLoop(db.get(), "SELECT IDKey, Avtor, Name FROM Books");
    state.counters["rows"] = double(result.first);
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
    Handle db = openRaw(variedCatalogueOf(int(state.range(0))));
    std::pair<std::int64_t, std::int64_t> result;
    for (auto _ : state)
        result = bareLoop(db.get(), "SELECT IDKey, Avtor, Name, Place, Des FROM Books");
    state.counters["rows"] = double(result.first);
}

} // namespace

BENCHMARK(BM_SaveCheck_Rule)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCheck_BareSqlite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repeats_Rule)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repeats_BareSqlite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runOffscreen<QApplication>(argc, argv);
}
