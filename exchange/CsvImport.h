#pragma once
// Bringing books from a CSV file into an existing catalogue. A file that is
// not a table the import can read whole is refused with its cause; otherwise
// its encoding and separator are found, its columns guessed from their header
// names; each row is checked before anything is written, rows the catalogue
// cannot take whole are refused with their row number and reason, and the rest
// go in one transaction.

#include "BookFields.h"
#include "Catalogue.h"
#include "CsvTable.h"
#include "ExchangeError.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace exchange {

// What a column of the file can give a book, in catalogue::csvFields' order.
enum Field {
    Author, Title, PlaceShort, PlaceFull, Note, Isbn,
    People, Series, Volume, SeriesVolumes, SeriesFullTitle, City, Publisher, Year, Pages, Language, Labels,
    Reading, Wanted
};
inline constexpr int fieldCount = int(catalogue::csvFields.size());
static_assert(fieldCount == Wanted + 1);
// The fields a person chooses a column for (in the import window, on the
// command line); the details are matched by their headers only.
inline constexpr int choosableFieldCount = Isbn + 1;
static_assert(catalogue::csvFields[Author] == catalogue::BookField::Author
              && catalogue::csvFields[Title] == catalogue::BookField::Title
              && catalogue::csvFields[PlaceShort] == catalogue::BookField::Place
              && catalogue::csvFields[PlaceFull] == catalogue::BookField::PlaceFullName
              && catalogue::csvFields[Note] == catalogue::BookField::Note
              && catalogue::csvFields[Isbn] == catalogue::BookField::Isbn);

// The field's header as the export writes it: "Автор", "Местоположение"...
QString fieldCaption(int field);

using catalogue::maxShortText;

// Where books without a place go; made once when it does not exist.
inline const QString noPlaceName = QStringLiteral("Без места");

struct Mapping
{
    bool header = false;                    // the first record names the columns
    std::array<int, fieldCount> column = noColumns(); // file column per field, -1 for none

    static constexpr std::array<int, fieldCount> noColumns()
    {
        std::array<int, fieldCount> none{};
        none.fill(-1);
        return none;
    }
};

// The first record is a header when one of its cells is a known column name
// (Russian or English), or when `header` says so; the columns are then matched
// by name. Otherwise they are taken in the order the program writes them (a
// file of five columns, written before books had an ISBN, has none).
Mapping guessMapping(const CsvTable &table, std::optional<bool> header = std::nullopt);

struct PlannedBook
{
    int row = 0; // in the file, 1 for its first record
};

struct Refusal
{
    int row = 0;
    QString reason;
};

// Refused rows listed one by one; the rest are counted.
inline constexpr std::size_t maxListedRefusals = 1000;

// The rows that will be books, their texts left in the table they came from.
struct ImportPlan
{
    CsvTable table;
    Mapping mapping;
    std::vector<PlannedBook> books;
    std::vector<Refusal> refused; // the first maxListedRefusals
    qsizetype refusedCount = 0;
    int emptyRows = 0;
    // Books the catalogue had before the import (by the same-book rule), and
    // rows identical in every column to an earlier row of the file, go in
    // too; by default they are skipped. Other rows of one file are all added,
    // two copies of one book included.
    bool addExisting = false;
};

struct RepeatCounts
{
    qint64 inCatalogue = 0; // rows that are books the catalogue has
    qint64 inFile = 0;      // rows identical in every column to an earlier row of the file
};

// How many of the planned books the import would skip, and why, as the
// catalogue at `cataloguePath` stands now. `keepGoing`, when given, is asked
// every few milliseconds; once it says no, EAbort is raised.
RepeatCounts countRepeats(const QString &cataloguePath, const ImportPlan &plan,
                          const std::function<bool()> &keepGoing = {});

// Checks every row. Raises ExchangeError when no column is chosen for the
// author or the title; EAbort once `keepGoing` (when given) says no.
ImportPlan planImport(const CsvTable &table, const Mapping &mapping, const std::function<bool()> &keepGoing = {});

struct ImportReport
{
    qint64 booksAdded = 0;
    QStringList placesCreated; // the first thousand
    qsizetype placesCreatedCount = 0;
    std::vector<Refusal> refused; // the first maxListedRefusals
    qsizetype refusedCount = 0;
    int emptyRows = 0;
    std::vector<int> replacedRows; // as CsvTable gives them
    QString replacedRowsText;      // replacedRowsWords()
    // Books added with an ISBN whose check digit is wrong, kept as it stands:
    // the row and the number (the first maxListedRefusals), and how many.
    std::vector<Refusal> wrongCheckDigits;
    qsizetype wrongCheckDigitCount = 0;
    qint64 alreadyThere = 0;       // skipped: the catalogue had them before the import
    // Skipped: rows identical in every column to an earlier row (the row and
    // "как строка N", the first maxListedRefusals), and how many.
    std::vector<Refusal> identicalRows;
    qsizetype identicalRowCount = 0;
    // Invisible and control characters the cleaning of outside text dropped
    // from the books added (TextCleaning.h), and the rows they were in (the first 20).
    qsizetype droppedCharacters = 0;
    std::vector<int> cleanedRows;
    qsizetype cleanedRowCount = 0;
    bool cancelled = false; // then nothing was written
    // For people: the counts, then each refused row.
    QStringList lines() const;
};

// Writes the planned books into the catalogue at `cataloguePath` in one
// transaction, after a backup of it, each with its ISBN: places matched by exact short name,
// missing ones made; books the catalogue already has skipped unless
// plan.addExisting. A cancelled import, any failure, or one that adds no book
// writes nothing and leaves no backup; a plan without books does not start.
ImportReport runImport(const QString &cataloguePath, const ImportPlan &plan, const Progress &progress = {});

// The whole import as the command line does it: read, guess, plan, write.
ImportReport importCsv(const QString &cataloguePath, const QString &csvPath, const ReadOptions &options = {},
                       const std::optional<Mapping> &mapping = std::nullopt, bool addExisting = false);

} // namespace exchange
