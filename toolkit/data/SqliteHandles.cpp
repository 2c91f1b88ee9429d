/*
 * The deleters through which the owning pointers close connections and finalize statements.
 */
#include "SqliteHandles.h"

#include <sqlite3.h>

void SqliteConnectionCloser::operator()(sqlite3 *db) const noexcept
{
    sqlite3_close_v2(db);
}

void SqliteStatementFinalizer::operator()(sqlite3_stmt *statement) const noexcept
{
    sqlite3_finalize(statement);
}
