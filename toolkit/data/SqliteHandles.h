#pragma once
// The owners of SQLite's handles: whoever holds one of these closes it, on
// every way out. Used by the data layer, the catalogue maker, the tools, the
// tests and the benchmarks alike.

#include <memory>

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
