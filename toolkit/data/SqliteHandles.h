#pragma once
// The owners of SQLite's handles: whoever holds one of these closes it, on
// every way out. Used by the data layer, the catalogue maker, the tools, the
// tests and the benchmarks alike.

#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

struct SqliteConnectionCloser
{
    // sqlite3_close_v2: a statement still alive defers the close rather than failing it.
    void operator()(sqlite3 *db) const noexcept;
};

struct SqliteStatementFinalizer
{
    void operator()(sqlite3_stmt *statement) const noexcept;
};

using SqliteConnection = std::unique_ptr<sqlite3, SqliteConnectionCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

// While one lives on a thread, the statements prepared there on its
// connection (through catalogue::prepare) are kept when their owner lets them
// go, reset, and handed out again for the same text: a piece of work that
// writes many rows, each through the owner of its facts, prepares each
// statement once. It lives for that piece of work only, inside the
// connection's life; at its end the statements kept are finalized.
class SqliteStatementReuse
{
public:
    explicit SqliteStatementReuse(sqlite3 *db);
    ~SqliteStatementReuse();
    SqliteStatementReuse(const SqliteStatementReuse &) = delete;
    SqliteStatementReuse &operator=(const SqliteStatementReuse &) = delete;

    // A kept statement for `sql` on `db` not in use, or null.
    static sqlite3_stmt *take(sqlite3 *db, const char *sql);
    // A statement just prepared for `sql` on `db`, kept when it is let go.
    static void keep(sqlite3 *db, const char *sql, sqlite3_stmt *statement);
    // Called as `statement` is let go: true when it is kept (then reset).
    static bool giveBack(sqlite3_stmt *statement);

private:
    sqlite3 *db_;
    SqliteStatementReuse *outer_;
    std::unordered_multimap<std::string, sqlite3_stmt *> free_;
    std::unordered_map<sqlite3_stmt *, std::string> inUse_;
};
