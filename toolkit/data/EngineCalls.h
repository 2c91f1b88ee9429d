#pragma once
// The engine's calls as the data layer makes them: a failure raises
// EDatabaseError with the engine's own words (the connection words them for
// people where it knows what was being done).

#include "ADO.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace engine {

using Statement = SqliteStatement;

// The engine's failure `code` on `db`, its extended code where it has one.
[[noreturn]] void raiseEngine(sqlite3 *db, int code);
[[noreturn]] void raise(const QString &message);

Statement prepare(sqlite3 *db, const QByteArray &text, const char **tail = nullptr);

// A file's path as the engine's open call takes it: UTF-8 on Windows (the
// engine calls the system's wide functions with it), the file system's own
// bytes elsewhere.
QByteArray filePath(const QString &path);

// An identifier in double quotes, for a statement's text.
QString quoted(const QString &identifier);

// Names compare as the engine compares them: ASCII letters without case.
bool sameName(const QString &a, const QString &b);

// Binds UTF-8 text, or null for none.
void bindText(sqlite3 *db, sqlite3_stmt *statement, int index, const std::optional<QByteArray> &value);

// Binds the parameters by position; raises when the counts differ.
void bindParameters(sqlite3 *db, sqlite3_stmt *st, const TParameters &parameters);

} // namespace engine
