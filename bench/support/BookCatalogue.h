#pragma once
// What the benchmarks share: catalogues of Russian books made for a run, the
// program's book list statement, and the bare SQLite loop they are measured
// against.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "data/SqliteHandles.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace benchsupport {

// The main window's book list, line by line (catalogue::bookListStatement()).
extern const QStringList kBookList;

// The lines as the data layer sends them: each followed by CR LF.
QString statementText(const QStringList &lines);

using Handle = SqliteConnection;

// An existing file, read-write.
Handle openRaw(const QString &path);

// Makes a new catalogue at `path` with `books` books on 40 places: authors,
// titles and notes from small Russian lists, the same for the same count;
// about 1% of the titles carry "у Лукоморья".
void makeBookCatalogue(const QString &path, int books);

// A temporary folder, kept for the run, holding "db.mdb" with `books` books;
// made on first use.
QString catalogueFolderOf(int books);

// The bare loop: prepare, bind `pattern` to every parameter, step, read every
// column as text. Returns rows and text bytes.
std::pair<std::int64_t, std::int64_t> bareLoop(sqlite3 *db, const QByteArray &text,
                                               const QByteArray &pattern = {});

} // namespace benchsupport
