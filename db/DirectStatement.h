#pragma once
// A statement sent straight through the program's connection handle, past the
// windows' queries (which stay as they are): for reads and writes over many
// books where a query's rows of text would cost too much. A failure raises
// EDatabaseError worded by the connection, as a query's would be.

#include "data/ADO.h"
#include "data/SqliteHandles.h"

#include <QString>

struct sqlite3_stmt;

class DirectStatement
{
public:
    // Opens the connection when it is closed. `operation` and `table` say
    // what a failure was doing, for its wording.
    DirectStatement(TADOConnection &connection, const char *sql,
                    TFailure::Operation operation = TFailure::Reading,
                    const QString &table = QStringLiteral("Books"));

    sqlite3_stmt *get() const { return statement_.get(); }

    // Steps once: true with a row, false when done.
    bool next();
    // Runs a statement that gives no rows; the rows it changed.
    int run();
    // Ready to run again with new parameters.
    void restart();

    void bind(int index, qint64 value);
    void bind(int index, const QString &value);

    qint64 integer(int column) const;
    // Null reads as "".
    QString text(int column) const;
    const unsigned char *utf8(int column) const;
    int bytes(int column) const;

    [[noreturn]] void fail() const;

private:
    TADOConnection &connection_;
    TFailure::Operation operation_;
    QString table_;
    SqliteStatement statement_;
};

// Runs one statement that takes no parameters ("BEGIN IMMEDIATE", "COMMIT").
void runDirect(TADOConnection &connection, const char *sql, TFailure::Operation operation);
