#pragma once
// A catalogue file opened for taking books out or bringing them in: a
// connection of its own beside the program's, so that the work is one
// transaction whatever the windows do.

#include <QByteArray>
#include <QString>

#include "data/SqliteHandles.h"

#include <sqlite3.h>

namespace exchange {

using Database = SqliteConnection;
using Statement = SqliteStatement;

// Opens an existing catalogue (never makes one) and checks that it holds the
// tables Books and Place. Raises ExchangeError naming the file.
Database openCatalogue(const QString &path, bool writable);

// How many books the catalogue holds.
qint64 countBooks(const QString &cataloguePath);

// Raise ExchangeError: "Не удалось <doing>: <engine message>".
[[noreturn]] void fail(sqlite3 *db, const QString &doing);
Statement prepare(sqlite3 *db, const char *sql, const QString &doing);
void execute(sqlite3 *db, const char *sql, const QString &doing);

// Binds text as UTF-8, copied.
void bindText(sqlite3_stmt *statement, int index, const QString &text);

// A column's text; "" for null.
inline QString columnText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}


} // namespace exchange
