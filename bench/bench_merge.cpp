// Two catalogues of 100,000 books that differ by 1,000 changes each way: the
// merge's preview against a bare loop reading both files, its write against
// the bare statements writing the same rows, and what keeping the identities
// costs (the records brought up to date at opening, one book recorded after
// the editor's save).

#include "Backup.h"
#include "BookCatalogue.h"
#include "CatalogueDoor.h"
#include "LibraryMerge.h"
#include "RecordsInSync.h"
#include "SystemFile.h"
#include "ToolPeak.h"
#include "RowIdentity.h"
#include "Smoke.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>


namespace {

using namespace benchsupport;

constexpr int changesEachWay = 1000;

void run(sqlite3 *db, const QByteArray &sql)
{
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The changes of one side: notes changed, books added and deleted, each
// side on books of its own, in one transaction of bare statements.
QByteArray changesOf(int side, int books)
{
    const int first = 1 + side * (books / 2);
    return QStringLiteral("BEGIN;"
                          "UPDATE Books SET Des = 'изменено %1' WHERE IDKey BETWEEN %2 AND %3;"
                          "INSERT INTO Books (Avtor, Name, Place, Des) SELECT Avtor, Name || ' %1', Place, Des "
                          "FROM Books WHERE IDKey BETWEEN %4 AND %5;"
                          "DELETE FROM Books WHERE IDKey BETWEEN %6 AND %7;"
                          "COMMIT;")
        .arg(side)
        .arg(first)
        .arg(first + changesEachWay / 2 - 1)
        .arg(first + 1000)
        .arg(first + 1000 + changesEachWay / 4 - 1)
        .arg(first + 2000)
        .arg(first + 2000 + changesEachWay / 4 - 1)
        .toUtf8();
}

struct Pair
{
    QTemporaryDir dir;
    QString here, there, pristineHere;
};

// The two catalogues, made once: one with its records, copied, each side
// changed and its records brought up to date as the program does at opening.
Pair &pairOf(int books)
{
    static std::map<int, std::unique_ptr<Pair>> made;
    std::unique_ptr<Pair> &pair = made[books];
    if (pair)
        return *pair;
    pair = std::make_unique<Pair>();
    pair->here = pair->dir.filePath(QStringLiteral("here.mdb"));
    pair->there = pair->dir.filePath(QStringLiteral("there.mdb"));
    pair->pristineHere = pair->dir.filePath(QStringLiteral("pristine.mdb"));
    QFile::copy(catalogueOf(books), pair->here);
    {
        const catalogue::Database db = catalogue::openCatalogue(pair->here, catalogue::Access::Write);
        identity::refresh(db.get());
    }
    QFile::copy(pair->here, pair->there);
    for (int side = 0; side < 2; ++side) {
        const QString &path = side == 0 ? pair->here : pair->there;
        const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
        run(db.get(), changesOf(side, books));
        identity::refresh(db.get());
    }
    QFile::copy(pair->here, pair->pristineHere);
    return *pair;
}

// The pristine catalogue copied as the catalogue a run writes, flushed to
// the disk before the timing resumes: otherwise the first writer to flush
// the file (the merge's backup) pays for writing the whole copy.
void freshCatalogue(const Pair &pair)
{
    QFile::remove(pair.here);
    QFile::copy(pair.pristineHere, pair.here);
    systemfile::flush(pair.here);
}

// The process's minor page faults so far: the backup's image in memory is
// as many fresh pages as the file.
double minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

double peakMegabytes()
{
    return double(benchsupport::ownPeakMemory()) / (1024.0 * 1024.0);
}

void BM_MergePreview(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    const double before = peakMegabytes();
    size_t items = 0;
    for (auto _ : state) {
        librarymerge::Merge merge(pair.here, pair.there);
        items = merge.preview().items.size();
    }
    state.counters["items"] = double(items);
    state.counters["files_MB"] = double(QFile(pair.here).size() + QFile(pair.there).size()) / 1e6;
    state.counters["peak_growth_MB"] = peakMegabytes() - before;
}

// The part of the preview that is the restore check of the other file and
// its copy in memory.
void BM_RestoreCheckOfOther(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(backup::checkedCopy(pair.there, QStringLiteral("проверка")));
}

// Every book and record of both files read through the bare loop.
void BM_BareReadBoth(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    for (auto _ : state) {
        for (const QString *path : {&pair.here, &pair.there}) {
            const Handle db = openRaw(*path);
            benchmark::DoNotOptimize(bareLoop(db.get(), "SELECT IDKey, Avtor, Name, Place, Des FROM Books"));
            benchmark::DoNotOptimize(bareLoop(db.get(), "SELECT Kind, RowKey, Uid, Hash, Base FROM RowIdentity"));
        }
    }
}

// The same, but every row the merge compares, with all its facts (a book's
// ISBN, people, imprint, series, labels and status) as the merge reads them.
void BM_BareReadBothAllFacts(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    for (auto _ : state) {
        for (const QString *path : {&pair.here, &pair.there}) {
            const Handle db = openRaw(*path);
            for (const identity::RowKind &kind : identity::kinds())
                benchmark::DoNotOptimize(bareLoop(db.get(), kind.select));
            benchmark::DoNotOptimize(bareLoop(db.get(), "SELECT Kind, RowKey, Uid, Hash, Base, ChangedAt FROM RowIdentity"));
        }
    }
}

void BM_MergeWrite(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(pair.dir.filePath(QStringLiteral("backups"))).removeRecursively();
        freshCatalogue(pair);
        librarymerge::Merge merge(pair.here, pair.there);
        const librarymerge::Plan plan = merge.preview();
        state.ResumeTiming();
        merge.apply(plan);
    }
}

// The write alone: the timing resumes once apply() has made its backup.
void BM_MergeWriteAfterBackup(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(pair.dir.filePath(QStringLiteral("backups"))).removeRecursively();
        freshCatalogue(pair);
        std::optional<librarymerge::Merge> merge(std::in_place, pair.here, pair.there);
        const librarymerge::Plan plan = merge->preview();
        merge->setAfterBackup([&state] { state.ResumeTiming(); });
        merge->apply(plan);
        // The merge's copies in memory given back outside the timing.
        state.PauseTiming();
        merge.reset();
        state.ResumeTiming();
    }
}

// The backup alone, but made where the merge makes it: after the preview,
// with the merge's copies of both sides in memory.
void BM_BackupAfterPreview(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    double faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(pair.dir.filePath(QStringLiteral("backups"))).removeRecursively();
        freshCatalogue(pair);
        std::optional<librarymerge::Merge> merge(std::in_place, pair.here, pair.there);
        benchmark::DoNotOptimize(merge->preview());
        const double faultsBefore = minorFaults();
        state.ResumeTiming();
        backup::makeBackup(pair.here, backup::Kind::BeforeMerge);
        state.PauseTiming();
        faults += minorFaults() - faultsBefore;
        merge.reset();
        state.ResumeTiming();
    }
    state.counters["minor_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

// The same rows written by bare statements: the other side's changes.
void BM_BareWrite(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        freshCatalogue(pair);
        const Handle db = openRaw(pair.here);
        state.ResumeTiming();
        run(db.get(), changesOf(1, int(state.range(0))));
    }
}

// The same rows with the records the merge keeps of them, by bare
// statements: each changed book's record updated, each added book's record
// written with an identity as random as the merge's (sequential ones would
// cluster in the identities' index and write a fraction of its pages), each
// deleted book's record moved to the deletions.
void BM_BareWriteWithRecords(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    const int books = int(state.range(0));
    const int first = 1 + books / 2;
    for (auto _ : state) {
        state.PauseTiming();
        freshCatalogue(pair);
        const Handle db = openRaw(pair.here);
        state.ResumeTiming();
        QByteArray sql = changesOf(1, books);
        sql.chop(int(qstrlen("COMMIT;")));
        sql += QStringLiteral("UPDATE RowIdentity SET Hash = Hash + 1, Base = Hash + 1, "
                              "ChangedAt = '2027-01-05T00:00:00.000Z' WHERE Kind = 'book' AND RowKey BETWEEN %1 AND %2;"
                              "INSERT INTO RowIdentity (Kind, RowKey, Uid, Hash, Base, ChangedAt) "
                              "SELECT 'book', IDKey, lower(hex(randomblob(16))), IDKey, IDKey, "
                              "'2027-01-05T00:00:00.000Z' FROM Books WHERE IDKey > "
                              "(SELECT max(RowKey) FROM RowIdentity WHERE Kind = 'book');"
                              "INSERT OR REPLACE INTO RowDeleted (Uid, Kind, DeletedAt, Hash) SELECT Uid, Kind, "
                              "'2027-01-05T00:00:00.000Z', Hash FROM RowIdentity WHERE Kind = 'book' AND RowKey "
                              "BETWEEN %3 AND %4;"
                              "DELETE FROM RowIdentity WHERE Kind = 'book' AND RowKey BETWEEN %3 AND %4;"
                              "COMMIT;")
                   .arg(first)
                   .arg(first + changesEachWay / 2 - 1)
                   .arg(first + 2000)
                   .arg(first + 2000 + changesEachWay / 4 - 1)
                   .toUtf8();
        run(db.get(), sql);
    }
}

// The backup "перед-объединением" the merge writes first, alone, of the
// same fresh copy the merge writes.
void BM_BeforeMergeBackup(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    double faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(pair.dir.filePath(QStringLiteral("backups"))).removeRecursively();
        freshCatalogue(pair);
        const double faultsBefore = minorFaults();
        state.ResumeTiming();
        backup::makeBackup(pair.here, backup::Kind::BeforeMerge);
        state.PauseTiming();
        faults += minorFaults() - faultsBefore;
        state.ResumeTiming();
    }
    state.counters["minor_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

// At opening, nothing changed: every record is compared with its row.
void BM_RecordsAtOpening(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    const catalogue::Database db = catalogue::openCatalogue(pair.pristineHere, catalogue::Access::Write);
    for (auto _ : state)
        identity::refresh(db.get());
}

// The check at opening as the window runs it (its own connection opened
// through the door included): with the mark in sync, nothing is read; with
// the mark stale (another writer was there), every row is compared.
QString openingCopy(Pair &pair)
{
    const QString path = pair.dir.filePath(QStringLiteral("opening.mdb"));
    QFile::remove(path);
    QFile::copy(pair.pristineHere, path);
    identity::checkAtOpening(path);
    return path;
}

void BM_OpeningCheckInSync(benchmark::State &state)
{
    const QString path = openingCopy(pairOf(int(state.range(0))));
    for (auto _ : state)
        if (identity::checkAtOpening(path) != identity::OpeningCheck::InSync)
            state.SkipWithError("the mark was not in sync");
}

// With the mark stale: the whole check, and (`longest read`) its longest
// stretch between two pauses of the reading, which bounds its longest read
// transaction (the stretches at the ends include the opening and the write).
// The second argument is the rows of one read transaction; 0: all in one.
void BM_OpeningCheckStale(benchmark::State &state)
{
    const QString path = openingCopy(pairOf(int(state.range(0))));
    const Handle db = openRaw(path);
    using Clock = std::chrono::steady_clock;
    Clock::time_point last;
    Clock::duration longest{};
    identity::setChunksForTests(state.range(1) ? int(state.range(1)) : std::numeric_limits<int>::max(), [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    for (auto _ : state) {
        state.PauseTiming();
        // Another writer: one commit that moves the counter past the mark.
        bareLoop(db.get(), "UPDATE RecordsInSync SET Counter = Counter + 7 RETURNING Counter");
        state.ResumeTiming();
        last = Clock::now();
        if (identity::checkAtOpening(path) != identity::OpeningCheck::Compared)
            state.SkipWithError("the rows were not compared");
        longest = std::max(longest, Clock::now() - last);
    }
    identity::setChunksForTests(10000, {});
    state.counters["longest_read_ms"] = std::chrono::duration<double, std::milli>(longest).count();
}

// What a cheap whole-table fingerprint of the same rows would cost at
// opening (counts, the largest keys, a weighted sum of the books' lengths):
// the figure against which the full comparison above was not put there.
void BM_FingerprintAtOpening(benchmark::State &state)
{
    Pair &pair = pairOf(int(state.range(0)));
    const Handle db = openRaw(pair.pristineHere);
    const QByteArray sql =
        "SELECT (SELECT count(*) || ':' || max(IDKey) || ':' || total(length(Avtor) + 3 * length(Name) + 7 * Place "
        "+ 11 * coalesce(length(Des), 0)) FROM Books), (SELECT count(*) || ':' || max(IDPlace) FROM Place), "
        "(SELECT count(*) FROM BookIsbn), (SELECT count(*) FROM BookImprint), (SELECT count(*) FROM BookPeople), "
        "(SELECT count(*) FROM BookLabels), (SELECT count(*) FROM BookStatus), (SELECT count(*) FROM BookSeries), "
        "(SELECT count(*) FROM BookCover), (SELECT count(*) FROM Loans), (SELECT count(*) FROM People)";
    for (auto _ : state)
        benchmark::DoNotOptimize(bareLoop(db.get(), sql));
}

// The editor's save of one book, with and without recording it.
void saveOne(benchmark::State &state, bool recorded)
{
    Pair &pair = pairOf(int(state.range(0)));
    const catalogue::Database db = catalogue::openCatalogue(pair.pristineHere, catalogue::Access::Write);
    int round = 0;
    for (auto _ : state) {
        const qint64 key = 1 + (round++ % 1000);
        run(db.get(), "BEGIN IMMEDIATE");
        run(db.get(), QStringLiteral("UPDATE Books SET Des = 'сохранено %1' WHERE IDKey = %2")
                          .arg(round)
                          .arg(key)
                          .toUtf8());
        if (recorded)
            identity::touch(db.get(), identity::Book, key);
        run(db.get(), "COMMIT");
    }
}

void BM_SaveBook(benchmark::State &state)
{
    saveOne(state, false);
}

void BM_SaveBookRecorded(benchmark::State &state)
{
    saveOne(state, true);
}

} // namespace

BENCHMARK(BM_MergePreview)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreCheckOfOther)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadBoth)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadBothAllFacts)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeWrite)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeWriteAfterBackup)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupAfterPreview)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWrite)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWriteWithRecords)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeforeMergeBackup)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsAtOpening)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpeningCheckInSync)->Arg(books(100000))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpeningCheckStale)
    ->Args({books(100000), 10000})
    ->Args({books(100000), 0})
    ->Args({books(1000000), 10000})
    ->Args({books(1000000), 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerprintAtOpening)->Arg(books(100000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBook)->Arg(books(100000))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveBookRecorded)->Arg(books(100000))->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return benchsupport::runBenchmarks(argc, argv);
}
