#pragma once
// Our own reader of Jet 4 (Access 2000-2003) files: the table catalogue, a
// table's definition and every row of it, long texts on their own pages
// included. No windows and no child processes; the same code on Linux and
// Windows.
//
// Every page is checked against the format before anything on it is used
// (its type, the table owning it, the offsets inside it, the row counts,
// long-value pointers and chains, text lengths), and every length and offset
// is bounded by the file. What does not fit is reported as a fault naming the
// page and the row; nothing is guessed. The file is only ever read.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace jet {

// The file cannot be read at all: missing, not Jet, Jet 3 or ACE, its system
// catalogue unreadable. The text is for the user.
class JetError
{
public:
    explicit JetError(QString text) : text_(std::move(text)) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

// One cell as the file holds it. Null is apart from "" (the importer folds them).
struct Value
{
    enum Kind { Null, Integer, Real, Boolean, Text, Other };
    Kind kind = Null;
    std::int64_t integer = 0;
    double real = 0;
    QString text;
};

struct Column
{
    QString name;
    int type = 0;         // Jet's column type (0x04 long integer, 0x0a text, 0x0c memo…)
    int number = 0;       // its bit in the null mask
    int variableIndex = 0; // its entry in a row's table of variable columns
    int fixedOffset = 0;  // where a fixed column starts after the column count
    int size = 0;
    bool fixed = false;
};

// One row in its table's column order. A row whose cells could all be read
// has no fault; otherwise `fault` says what could not be read and `cells`
// hold what could (Null elsewhere). A `broken` row (its layout is wrong) has
// no cell to trust; tables keep only a count and the faults of such rows.
struct Row
{
    std::vector<Value> cells;
    QString fault;
    bool broken = false;
    std::uint32_t page = 0;
    int slot = 0;
};

struct Table
{
    QString name;
    std::uint32_t definitionPage = 0;
    std::int64_t heldRows = 0; // the definition's own count
    std::vector<Column> columns;
    std::vector<Row> rows;          // every row that could be taken apart
    std::int64_t brokenRows = 0;    // rows that could not; each named in `faults`
    QStringList faults; // of the table's pages, definition and broken rows, one a line (the first ones)
};

// Called after each row read, and before each page, with the rows read and
// the definition's count; false stops the reading (readTable then returns
// what it has, `stopped` set).
using Progress = std::function<bool(std::int64_t read, std::int64_t held)>;
// Takes each row as it is read, in place of the table keeping it: a caller
// that keeps rows of its own holds them once.
using RowSink = std::function<void(const Table &table, Row &&row)>;

class File
{
public:
    // Opens the file read-only and reads its system catalogue; raises JetError.
    // `progress` is told as the catalogue is read; when it says stop, the
    // file has no tables and stopped() is true.
    explicit File(const QString &path, const Progress &progress = {});
    // The same on a file's bytes in memory (`name` for the messages).
    File(const QByteArray &bytes, const QString &name, const Progress &progress = {});
    bool stopped() const;
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // The user tables, as the catalogue names them.
    QStringList tableNames() const;
    // Faults of the file as a whole: its length, its catalogue.
    const QStringList &faults() const;

    // The table named `name` (Jet names are not case-sensitive); raises
    // JetError when there is none. A table whose definition cannot be read has
    // its faults and no columns.
    Table readTable(const QString &name, const Progress &progress = {}, bool *stopped = nullptr,
                    const RowSink &sink = {}) const;

    // Bytes in a page and the most columns a table may have.
    static constexpr int pageSize = 4096;
    static constexpr int maxColumns = 255;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Jet 4 text: UTF-16LE, or its compressed form (FF FE, then one byte a
// character with a 00 byte switching to two bytes a character and back).
// Empty when the bytes are no such text, with `fault` saying why.
std::optional<QString> decodeText(const unsigned char *bytes, std::size_t size, QString *fault);

} // namespace jet
