#include "SqliteHandles.h"

#include <sqlite3.h>

void SqliteConnectionCloser::operator()(sqlite3 *db) const noexcept
{
    sqlite3_close_v2(db);
}

void SqliteStatementFinalizer::operator()(sqlite3_stmt *statement) const noexcept
{
    if (!SqliteStatementReuse::giveBack(statement))
        sqlite3_finalize(statement);
}

namespace {
thread_local SqliteStatementReuse *reuse = nullptr;

// The engine counts no memory (nothing here asks it how much it holds): each
// of its allocations then takes no lock, which an import of 100,000 books
// paid millions of times. Set before the engine starts; set later, it is
// refused and nothing changes.
[[maybe_unused]] const int memoryNotCounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

SqliteStatementReuse::SqliteStatementReuse(sqlite3 *db) : db_(db), outer_(reuse)
{
    reuse = this;
}

SqliteStatementReuse::~SqliteStatementReuse()
{
    reuse = outer_;
    // Those still in use are finalized by their owners, as any other.
    for (const auto &[sql, statement] : free_)
        sqlite3_finalize(statement);
}

sqlite3_stmt *SqliteStatementReuse::take(sqlite3 *db, const char *sql)
{
    if (!reuse || reuse->db_ != db)
        return nullptr;
    const auto found = reuse->free_.find(sql);
    if (found == reuse->free_.end())
        return nullptr;
    sqlite3_stmt *statement = found->second;
    reuse->inUse_.emplace(statement, found->first);
    reuse->free_.erase(found);
    return statement;
}

void SqliteStatementReuse::keep(sqlite3 *db, const char *sql, sqlite3_stmt *statement)
{
    if (reuse && reuse->db_ == db && statement)
        reuse->inUse_.emplace(statement, sql);
}

bool SqliteStatementReuse::giveBack(sqlite3_stmt *statement)
{
    if (!reuse || !statement)
        return false;
    const auto found = reuse->inUse_.find(statement);
    if (found == reuse->inUse_.end())
        return false;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    reuse->free_.emplace(std::move(found->second), statement);
    reuse->inUse_.erase(found);
    return true;
}
