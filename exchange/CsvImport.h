#pragma once
// Bringing books from a CSV file into an existing catalogue. The file's
// encoding and separator are found, its columns guessed from their header
// names; each row is checked before anything is written, rows the catalogue
// cannot take whole are refused with their row number and reason, and the rest
// go in one transaction.

#include "Catalogue.h"
#include "Csv.h"
#include "ExchangeError.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace exchange {

// What a column of the file can give a book.
enum Field { Author, Title, PlaceShort, PlaceFull, Note };
inline constexpr int fieldCount = 5;

// "Автор", "Название", "Место", "Полное название места", "Примечание".
QString fieldCaption(int field);

using catalogue::maxShortText;

// Where books without a place go; made once when it does not exist.
inline const QString noPlaceName = QStringLiteral("Без места");

struct CsvTable
{
    csv::Encoding encoding = csv::Encoding::Utf8;
    bool byteOrderMark = false;
    char separator = csv::semicolon;
    std::vector<QStringList> records;
    int columnCount = 0; // the most fields any record has
};

struct ReadOptions
{
    std::optional<csv::Encoding> encoding; // found from the bytes when not given
    std::optional<char> separator;         // found from the first records when not given
};

// Reads and splits the file. Raises ExchangeError on a file that cannot be read.
CsvTable readCsv(const QString &path, const ReadOptions &options = {});

struct Mapping
{
    bool header = false;                    // the first record names the columns
    std::array<int, fieldCount> column{-1, -1, -1, -1, -1}; // file column per field, -1 for none
};

// The first record is a header when one of its cells is a known column name
// (Russian or English), or when `header` says so; the columns are then matched
// by name. Otherwise they are taken in the order the program writes them.
Mapping guessMapping(const CsvTable &table, std::optional<bool> header = std::nullopt);

struct PlannedBook
{
    int row = 0; // in the file, 1 for its first record
    QString author;
    QString title;
    QString place; // short name; empty goes to "Без места"
    QString note;
};

struct Refusal
{
    int row = 0;
    QString reason;
};

struct ImportPlan
{
    std::vector<PlannedBook> books;
    std::vector<Refusal> refused;
    int emptyRows = 0;
    // The full name a new place gets: the first one given for its short name.
    QHash<QString, QString> placeFullNames;
    // Books the catalogue already has, and rows that repeat an earlier row of
    // the file (by the same-book rule), go in too; by default they are skipped.
    bool addExisting = false;
};

struct RepeatCounts
{
    qint64 inCatalogue = 0; // rows that are books the catalogue has
    qint64 inFile = 0;      // rows that repeat an earlier row of the file
};

// How many of the planned books the import would skip, and why, as the
// catalogue at `cataloguePath` stands now.
RepeatCounts countRepeats(const QString &cataloguePath, const ImportPlan &plan);

// Checks every row. Raises ExchangeError when no column is chosen for the
// author or the title.
ImportPlan planImport(const CsvTable &table, const Mapping &mapping);

struct ImportReport
{
    qint64 booksAdded = 0;
    QStringList placesCreated;
    std::vector<Refusal> refused;
    int emptyRows = 0;
    qint64 alreadyThere = 0; // skipped: the catalogue or an earlier row had them
    bool cancelled = false; // then nothing was written
    // For people: the counts, then each refused row.
    QStringList lines() const;
};

// Writes the planned books into the catalogue at `cataloguePath` in one
// transaction: places matched by exact short name, missing ones made; books
// the catalogue already has skipped unless plan.addExisting. A cancelled
// import, or any failure, writes nothing.
ImportReport runImport(const QString &cataloguePath, const ImportPlan &plan, const Progress &progress = {});

// The whole import as the command line does it: read, guess, plan, write.
ImportReport importCsv(const QString &cataloguePath, const QString &csvPath, const ReadOptions &options = {},
                       const std::optional<Mapping> &mapping = std::nullopt, bool addExisting = false);

} // namespace exchange
