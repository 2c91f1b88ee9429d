#pragma once
// The one door to a catalogue file. Everything that opens one goes through
// here: the program's connection (through its opening hook), the tools,
// backups, CSV, the Jet writer, the tests and the benchmarks. Opening never
// makes a file (only newCatalogueFile() does, for the catalogue maker and the
// Jet writer), waits for a lock at most lockWaitMs, and refuses, in the
// user's words, a file that is not a catalogue or that a newer program has
// made which this one may not write. The statement helpers below turn every
// failure into the catalogue's words, the engine's own text only in brackets.

#include "data/DataError.h"
#include "data/SqliteHandles.h"
#include "SchemaVersion.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

namespace catalogue {

using Database = SqliteConnection;
using Statement = SqliteStatement;

// How long one statement waits for a lock another program holds.
inline constexpr int lockWaitMs = 3000;

enum class Access { Read, Write };

// Who waits for a lock: the engine's plain wait of lockWaitMs unless a
// handler is given (the program's own, with its busy cursor).
struct LockWaiter
{
    int (*handler)(void *context, int attempt) = nullptr;
    void *context = nullptr;
};

// Opens the existing catalogue at `path`: refuses what is missing, a Jet file
// (naming the command that converts it), a file that is no catalogue (the
// tables and columns of requiredTables) or another program's, and one whose
// oldest writer is newer than this program. Foreign keys are on. Reading an
// older file changes nothing in it (upgrades are upgradeCatalogue's).
// `marks`, when given, receives what the file says of its version.
Database openCatalogue(const QString &path, Access access, LockWaiter waiter = {}, FileVersion *marks = nullptr);

// The same checks on a handle already open on `path`; gives the file's marks.
FileVersion checkCatalogue(sqlite3 *db, const QString &path);

// A new, empty catalogue of this program's version in the existing empty
// file at `path` (a temporary file beside the target), opened for writing,
// in a transaction begun and left open for the caller's rows and COMMIT.
Database newCatalogueFile(const QString &path);

// The words for an engine failure of `doing` (an infinitive phrase: "прочитать
// места") on the catalogue open as `db`; the engine's text in brackets.
[[noreturn]] void fail(sqlite3 *db, int engineCode, const QString &doing);
[[noreturn]] inline void fail(sqlite3 *db, const QString &doing) { fail(db, sqlite3_extended_errcode(db), doing); }

// The engine's prepare and step, each failure handed with the engine's code
// to `failed`, which throws in its own words (the door's below, or the
// program's connection's for DirectStatement).
template <typename Failed>
Statement prepareOr(sqlite3 *db, const char *sql, Failed &&failed)
{
    if (sqlite3_stmt *kept = SqliteStatementReuse::take(db, sql))
        return Statement(kept);
    sqlite3_stmt *raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK)
        failed(rc);
    SqliteStatementReuse::keep(db, sql, raw);
    return statement;
}
// true for a row, false when done.
template <typename Failed>
bool stepOr(sqlite3_stmt *statement, Failed &&failed)
{
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        failed(rc);
    return false;
}

Statement prepare(sqlite3 *db, const char *sql, const QString &doing);
// true for a row, false when done.
bool step(sqlite3 *db, sqlite3_stmt *statement, const QString &doing);
void execute(sqlite3 *db, const char *sql, const QString &doing);
inline void execute(sqlite3 *db, const QByteArray &sql, const QString &doing)
{
    execute(db, sql.constData(), doing);
}
// The first column of the statement's first row.
qint64 number(sqlite3 *db, const char *sql, const QString &doing);

// Binds text as UTF-8, copied.
void bindText(sqlite3_stmt *statement, int index, const QString &text);

// A column's text; "" for null.
inline QString columnText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// Whether the catalogue holds the table, made by an upgrade step the file may
// lack (it could not be upgraded). Quiet: a schema that cannot be read says no,
// and the next statement on the table tells why.
bool hasTable(sqlite3 *db, const char *table);

// How many books the catalogue holds.
qint64 bookCount(sqlite3 *db);
qint64 bookCount(const QString &path);

} // namespace catalogue
