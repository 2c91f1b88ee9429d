// Lending on 10,000 books: the main list's rebuild (N9Click whole) on a
// catalogue with 1,000 books out and 5,000 returned loans of history, beside
// the same rebuild on the same books without loans; moving the current row,
// with the loan in the status line; and the loans window opening (its rows
// read and shown), beside the bare SQLite loop over the same statement.
// Runs on the offscreen platform.

#include "BookCatalogue.h"
#include "RunningProgram.h"
#include "LoansWindow.h"
#include "Lending.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QWindow>

#include "Smoke.h"

#include <benchmark/benchmark.h>

namespace {

using namespace benchsupport;

constexpr int kBooks = 10000;

// The books of catalogueOf(kBooks), and with `lent` 1: every tenth book out
// (due dates, some overdue) and 5,000 returned loans among 50 people.
QString folderOf(bool lent)
{
    if (!lent)
        return catalogueFolderOf(kBooks);
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        const QString path = dir.filePath(QStringLiteral("db.mdb"));
        QFile::copy(catalogueOf(kBooks), path);
        Handle db = openRaw(path);
        sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
        for (int p = 1; p <= 50; ++p) {
            const QByteArray name = QStringLiteral("Читатель %1").arg(p).toUtf8();
            const QByteArray sql = "INSERT INTO People (Name, FoldedName) VALUES ('" + name + "', '"
                + lending::foldedName(QString::fromUtf8(name)).toUtf8() + "')";
            sqlite3_exec(db.get(), sql.constData(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db.get(),
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                     "INSERT INTO Loans (Book, Person, LentOn, DueOn, ReturnedOn) "
                     "SELECT (i * 7) % 10000 + 1, i % 50 + 1, date('2025-01-01', '+' || (i % 300) || ' days'), "
                     "NULL, date('2025-01-01', '+' || (i % 300 + 20) || ' days') FROM n",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db.get(),
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                     "INSERT INTO Loans (Book, Person, LentOn, DueOn) "
                     "SELECT i * 10, i % 50 + 1, date('2026-11-01', '+' || (i % 30) || ' days'), "
                     "CASE WHEN i % 3 = 0 THEN NULL ELSE date('2026-12-01', '+' || (i % 40) || ' days') END FROM n",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
        made = true;
    }
    return dir.path();
}

// The rebuild as F5 does it; range(0) 1 on the catalogue with loans, the
// current book one that is out.
void BM_N9ClickWithLoans(benchmark::State &state)
{
    RunningProgram program(folderOf(state.range(0) != 0));
    Form1->keepPlace(QStringLiteral("5000"));
    Form1->N9Click(Form1);
    for (auto _ : state)
        Form1->N9Click(Form1);
    state.counters["rows"] = double(Form1->ADOQuery1->RecordCount());
    if (state.range(0) != 0 && !Form1->Label1->text().contains(QStringLiteral("выдана")))
        state.SkipWithError("the status line does not show the loan");
}

// One step down or up the list, the status line following: every tenth book
// is out, so the moves cross lent books and others.
void BM_MoveCurrentRow(benchmark::State &state)
{
    RunningProgram program(folderOf(true));
    TDBGrid *grid = Form1->DBGrid1;
    int row = 4990;
    int step = 1;
    int lentSeen = 0;
    for (auto _ : state) {
        row += step;
        if (row % 40 == 0)
            step = -step;
        grid->setCurrentIndex(grid->model()->index(row, 1));
        state.PauseTiming();
        lentSeen += Form1->Label1->text().contains(QStringLiteral("выдана")) ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["lent_seen"] = lentSeen;
}

// The loans window made and filled with the 1,000 books out, against the bare
// loop over the same statement and rows on a connection of its own.
void BM_LoansWindowOpen(benchmark::State &state)
{
    RunningProgram program(folderOf(true));
    Handle raw = openRaw(QDir(folderOf(true)).filePath(QStringLiteral("db.mdb")));
    double window = 0, bare = 0;
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        {
            LoansWindow loans(*Form1);
            rows = loans.model()->rowCount();
        }
        window += double(clock.nsecsElapsed());
        state.PauseTiming();
        clock.restart();
        const SqliteStatement statement = prepared(raw.get(), lending::loanRowsStatement());
        sqlite3_bind_int(statement.get(), 1, 0);
        sqlite3_bind_int64(statement.get(), 2, 0);
        std::int64_t bytes = 0;
        while (sqlite3_step(statement.get()) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement.get()); ++c) {
                benchmark::DoNotOptimize(sqlite3_column_text(statement.get(), c));
                bytes += sqlite3_column_bytes(statement.get(), c);
            }
        }
        bare += double(clock.nsecsElapsed());
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["bare_ms"] = benchmark::Counter(bare / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = window / bare;
}

} // namespace

BENCHMARK(BM_N9ClickWithLoans)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(minTime(2.0));
BENCHMARK(BM_MoveCurrentRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoansWindowOpen)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    lending::setToday(QDate(2026, 12, 18));
    return runOffscreen<QApplication>(argc, argv);
}
