#include "RecordsInSync.h"

#include "CatalogueDoor.h"
#include "RowIdentity.h"
#include "SchemaVersion.h"
#include "WriteTransaction.h"

#include <atomic>

#include <sqlite3.h>

namespace identity {

namespace {

const QString reading = QStringLiteral("прочитать отметки строк каталога");
const QString writing = QStringLiteral("записать отметки строк каталога");

std::atomic<int> comparisons{0};

// Rows read in one read transaction: at a million books some 10-30 ms each,
// so a save of the window meanwhile never waits long for the lock.
int chunkRows = 10000;
std::function<void()> betweenChunks;

// Thrown between chunks when another writer committed since the reading began.
struct Moved
{
};

// Another writer coming in between the reading and the write makes the
// reading stale: it is read again, a few times at most.
constexpr int attempts = 3;

std::optional<quint32> markOf(sqlite3 *db)
{
    const catalogue::Statement statement =
        catalogue::prepare(db, "SELECT Counter FROM RecordsInSync WHERE Single = 1", reading);
    if (!catalogue::step(db, statement.get(), reading))
        return std::nullopt;
    return quint32(sqlite3_column_int64(statement.get(), 0));
}

void setMark(sqlite3 *db, quint32 counter)
{
    // Deleted first: a page written with the bytes it had is left alone, and
    // the commit would then not move the counter (a file restored from an
    // older copy can hold the very mark this writes).
    catalogue::execute(db, "DELETE FROM RecordsInSync", writing);
    const catalogue::Statement statement =
        catalogue::prepare(db, "INSERT INTO RecordsInSync (Single, Counter) VALUES (1, ?1)", writing);
    sqlite3_bind_int64(statement.get(), 1, counter);
    catalogue::step(db, statement.get(), writing);
}

} // namespace

std::optional<quint32> changeCounter(sqlite3 *db)
{
    if (catalogue::number(db, "SELECT journal_mode = 'wal' FROM pragma_journal_mode", reading))
        return std::nullopt;
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return std::nullopt;
    unsigned char bytes[4] = {};
    if (file->pMethods->xRead(file, bytes, 4, 24) != SQLITE_OK)
        return std::nullopt;
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

OpeningCheck checkAtOpening(const QString &path, const std::function<bool()> &keepGoing)
{
    catalogue::FileVersion marks;
    const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write, {}, &marks);
    // A newer program's file is never written, nor one not yet of this version.
    if (marks.version != catalogue::schemaVersion() || !available(db.get()))
        return OpeningCheck::Left;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // The mark and the counter under one read lock: no commit comes between.
        catalogue::execute(db.get(), "BEGIN", reading);
        const std::optional<quint32> mark = markOf(db.get());
        const std::optional<quint32> counter = changeCounter(db.get());
        if (mark && counter == mark) {
            catalogue::execute(db.get(), "COMMIT", reading);
            return OpeningCheck::InSync;
        }
        if (sqlite3_db_readonly(db.get(), "main") == 1) {
            catalogue::execute(db.get(), "COMMIT", reading);
            return OpeningCheck::Left;
        }
        ++comparisons;
        // Read in short read transactions; a commit by anyone in between
        // (the counter moved) makes what was read disagree, and the reading
        // begins again (deletions are known only once all was read).
        const Chunks chunks{chunkRows, [&] {
                                catalogue::execute(db.get(), "COMMIT", reading);
                                if (betweenChunks)
                                    betweenChunks();
                                catalogue::execute(db.get(), "BEGIN", reading);
                                markOf(db.get()); // takes the read lock
                                if (changeCounter(db.get()) != counter)
                                    throw Moved();
                            }};
        Side side;
        try {
            side = readSide(db.get(), utcNow(), keepGoing, &chunks);
        } catch (const Stopped &) {
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            return OpeningCheck::Left;
        } catch (const Moved &) {
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            continue;
        }
        catalogue::execute(db.get(), "COMMIT", reading);
        // One short write, taken only while the file is as it was read.
        catalogue::WriteTransaction transaction(db.get(), writing);
        if (changeCounter(db.get()) != counter)
            continue;
        record(db.get(), side);
        markInSync(db.get(), counter);
        transaction.commit();
        return OpeningCheck::Compared;
    }
    return OpeningCheck::Left;
}

void markInSync(sqlite3 *db, std::optional<quint32> counter)
{
    if (!catalogue::hasTable(db, "RecordsInSync"))
        return;
    // This commit moves the counter by one: the mark then equals it. In WAL
    // mode there is no counter to trust and no mark is kept.
    if (counter)
        setMark(db, *counter + 1);
    else
        catalogue::execute(db, "DELETE FROM RecordsInSync", writing);
}

void setChunksForTests(int rows, std::function<void()> between)
{
    chunkRows = rows;
    betweenChunks = std::move(between);
}

int comparisonsAtOpening()
{
    return comparisons.load();
}

} // namespace identity
