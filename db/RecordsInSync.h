#pragma once
// Whether the records of the rows (RowIdentity.h) still agree with the rows,
// known without reading them. SQLite moves the file's change counter (header
// bytes 24-27) with every commit of a rollback-journal file, whoever writes
// it. After comparing every row with its record, the program writes the
// counter the file will have once that commit is done in RecordsInSync; at
// the next opening a counter equal to it says no one has written the file
// since, so nothing needs comparing. Any other writer (an older copy, a plain
// SQLite tool, this program's own saves) moves the counter past the mark, and
// the next opening compares every row again. The mark describes the file's
// own contents, so a copy of the file (a backup restored) keeps it true.

#include <QString>

#include <functional>
#include <optional>

struct sqlite3;

namespace identity {

// The change counter of the main file of `db`, read through the engine's own
// handle of it (opening and closing the file again would drop the engine's
// locks on POSIX systems). None for a file in WAL mode, whose commits do not
// all move it, and none when it cannot be read. Current while the caller
// holds a transaction.
std::optional<quint32> changeCounter(sqlite3 *db);

enum class OpeningCheck {
    InSync,     // the mark agreed: nothing compared
    Compared,   // every row compared, changes recorded, the mark set
    Left,       // nothing done: no records, a file newer than the program, read-only, or busy
};

// The check at opening, on a connection of its own to `path` (the runner's
// thread): compares the rows with their records unless the mark says they
// agree, records what changed (at the time utcNow() gives) and sets the mark,
// in one short write that gives way when another writer came in between.
// The rows are read in short read transactions, a few thousand rows each;
// a commit by another writer between two of them starts the reading again,
// a few times at most, then the check is left for the next opening.
// `keepGoing` stops the reading; nothing is written then.
OpeningCheck checkAtOpening(const QString &path, const std::function<bool()> &keepGoing = {});

// Sets the mark, in the caller's write transaction, once every row has been
// compared with its record and recorded in it; `counter` is the change
// counter read when the transaction took the write lock. Nothing in a file
// without the mark's table.
void markInSync(sqlite3 *db, std::optional<quint32> counter);

// The rows of one read transaction of the check at opening, and what runs
// between two of them (tests write there, as another writer would).
void setChunksForTests(int rows, std::function<void()> between);

// How many full comparisons checkAtOpening() has run in this process: tests
// use it to see that an untouched file is not read.
int comparisonsAtOpening();

} // namespace identity
