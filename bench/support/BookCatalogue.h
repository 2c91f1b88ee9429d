#pragma once
// What the benchmarks share: catalogues of Russian books made for a run, the
// program's book list statement, and the bare SQLite loop they are measured
// against.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "data/SqliteHandles.h"

#include <benchmark/benchmark.h>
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

// A prepared statement; throws when the connection refuses it.
SqliteStatement prepared(sqlite3 *db, const QByteArray &text);

// Makes a new catalogue at `path` with `books` books on 40 places: authors,
// titles and notes from small Russian lists, the same for the same count;
// about 1% of the titles carry "у Лукоморья".
void makeBookCatalogue(const QString &path, int books);

// A temporary folder, kept for the run, holding "db.mdb" with `books` books;
// made on first use.
QString catalogueFolderOf(int books);
// The catalogue "db.mdb" in catalogueFolderOf(books).
QString catalogueOf(int books);
// A catalogue of version 1 with the books of catalogueOf(books), beside it:
// made from the frozen version-1 schema (the tests' own), the same books
// copied in, compacted as the first program left it. Raises when the schema
// or the books do not go in.
QString versionOneOf(int books);

// The bare loop: prepare, bind `pattern` to every parameter, step, read every
// column as text. Returns rows and text bytes.
std::pair<std::int64_t, std::int64_t> bareLoop(sqlite3 *db, const QByteArray &text,
                                               const QByteArray &pattern = {});

// Times bareLoop() on the catalogue of state.range(0) books and reports the
// rows and text bytes of the last run. `prepare` runs on the connection first
// (to register a function the statement needs, say).
void measureBareLoop(benchmark::State &state, const QByteArray &text, const QByteArray &pattern = {},
                     void (*prepare)(sqlite3 *) = nullptr);

// Writes a file, made executable when asked.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false);

// Runs the benchmarks the command line names; what main() does once the
// program has made its Qt application.
int runBenchmarks(int &argc, char **argv);

// main() of a benchmark that needs a Qt application of type `App` (QApplication
// for windows, QGuiApplication for painting), on the offscreen platform.
template <class App>
int runOffscreen(int &argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App application(argc, argv);
    return runBenchmarks(argc, argv);
}

} // namespace benchsupport
