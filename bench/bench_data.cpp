// The data layer against the bare SQLite loop on the same catalogue files:
// opening the book list (time and memory held), and the search with the
// catalogue's folding `like` against the engine's built-in one.

#include "BookCatalogue.h"
#include "CatalogueStatements.h"
#include "data/ADO.h"
#include "data/FoldingLike.h"

#include <QDir>

#include "Smoke.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

using namespace benchsupport;

const QString kSearchLine = catalogue::searchCondition();
// About 1% of the books carry this word in their title (see makeBookCatalogue).
const QString kSearchPattern = QStringLiteral("%укоморь%");

std::unique_ptr<TADOConnection> connectionTo(const QString &path)
{
    auto connection = std::make_unique<TADOConnection>();
    connection->setConnectionString(QStringLiteral("Data Source=") + path);
    connection->setConnected(true);
    return connection;
}

void BM_BookList_Layer(benchmark::State &state)
{
    const QString path = catalogueOf(int(state.range(0)));
    auto connection = connectionTo(path);
    TADOQuery query;
    query.setConnection(connection.get());
    for (const QString &line : kBookList)
        query.SQL->Add(line);
    std::size_t held = 0;
    for (auto _ : state) {
        query.Open();
        held = query.bufferBytes();
        benchmark::DoNotOptimize(query.RecordCount());
        state.PauseTiming();
        query.Close();
        state.ResumeTiming();
    }
    Handle raw = openRaw(path);
    const auto [rows, textBytes] = bareLoop(raw.get(), statementText(kBookList).toUtf8());
    state.counters["rows"] = double(rows);
    state.counters["text_bytes"] = double(textBytes);
    state.counters["held_bytes"] = double(held);
    state.counters["held_per_text"] = double(held) / double(std::max<std::int64_t>(textBytes, 1));
}

void BM_BookList_BareSqlite(benchmark::State &state)
{
    measureBareLoop(state, statementText(kBookList).toUtf8());
}

// The search statement with about 1% of the books matching, with the
// catalogue's folding like or, on a connection without it, the engine's own.
void BM_Search_FoldingLike(benchmark::State &state)
{
    measureBareLoop(state, statementText(kBookList + QStringList{kSearchLine}).toUtf8(),
                    kSearchPattern.toUtf8(), registerFoldingLike);
}

void BM_Search_BuiltinLike(benchmark::State &state)
{
    measureBareLoop(state, statementText(kBookList + QStringList{kSearchLine}).toUtf8(),
                    kSearchPattern.toUtf8());
}

// The like calls alone, without the join around them: 3 per book.
const QByteArray kLikeOnly("select IDKey from Books where Avtor like ? or Name like ? or Des like ?");

void BM_LikeOnly_Folding(benchmark::State &state)
{
    measureBareLoop(state, kLikeOnly, kSearchPattern.toUtf8(), registerFoldingLike);
}

void BM_LikeOnly_Builtin(benchmark::State &state)
{
    measureBareLoop(state, kLikeOnly, kSearchPattern.toUtf8());
}

void BM_Search_Layer(benchmark::State &state)
{
    const QString path = catalogueOf(int(state.range(0)));
    auto connection = connectionTo(path);
    TADOQuery query;
    query.setConnection(connection.get());
    for (auto _ : state) {
        state.PauseTiming();
        query.SQL->Clear();
        for (const QString &line : kBookList + QStringList{kSearchLine})
            query.SQL->Add(line);
        for (int i = 0; i < 3; ++i)
            query.Parameters.Add(kSearchPattern);
        state.ResumeTiming();
        query.Open();
        benchmark::DoNotOptimize(query.RecordCount());
    }
    state.counters["rows"] = double(query.RecordCount());
}

} // namespace

BENCHMARK(BM_BookList_Layer)->Arg(books(1000))->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookList_BareSqlite)->Arg(books(1000))->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_FoldingLike)->Arg(books(1000))->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_BuiltinLike)->Arg(books(1000))->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeOnly_Folding)->Arg(books(1000))->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeOnly_Builtin)->Arg(books(1000))->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Layer)->Arg(books(1000))->Arg(books(10000))->Arg(books(100000))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
