#pragma once
// Bringing books from a CSV file into an existing catalogue. A file that is
// not a table the import can read whole is refused with its cause; otherwise
// its encoding and separator are found, its columns guessed from their header
// names; each row is checked before anything is written, rows the catalogue
// cannot take whole are refused with their row number and reason, and the rest
// go in one transaction.

#include "BookFields.h"
#include "Catalogue.h"
#include "Csv.h"
#include "ExchangeError.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace exchange {

// What a column of the file can give a book, in catalogue::csvFields' order.
enum Field { Author, Title, PlaceShort, PlaceFull, Note, Isbn };
inline constexpr int fieldCount = int(catalogue::csvFields.size());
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

struct ReadOptions
{
    std::optional<csv::Encoding> encoding; // found from the bytes when not given
    std::optional<char> separator;         // found from the first records when not given
};

class CsvTable;
CsvTable readCsv(const QString &path, const ReadOptions &options = {});

// The most fields a row of an imported file may have; a row with more is
// refused before it is kept (a file that is not a table of books splits so).
inline constexpr int maxFieldsPerRow = 1000;

// The largest file the import reads.
inline constexpr qint64 maxCsvBytes = qint64(1) << 30;

// A CSV file read for import: its bytes as they are, how they are read, and
// their records, split again whenever they are asked for, so that the table
// costs little more than the file. Copies share the bytes.
class CsvTable
{
public:
    csv::Encoding encoding = csv::Encoding::Utf8;
    bool byteOrderMark = false;
    bool encodingFound = true; // found from the bytes, not chosen
    csv::Survey survey;
    char separator = csv::semicolon;
    std::size_t recordCount = 0;
    int columnCount = 0; // the most fields any record has
    // Read as UTF-8, the rows that hold bytes which are not (read as U+FFFD):
    // the first of them, and how many there are.
    std::vector<int> replacedRows;
    int replacedRowCount = 0;

    // One record's fields, 0 for the first.
    QStringList record(std::size_t index) const;
    // Every record in turn with its row (1 for the first), until `each` returns false.
    void forEachRecord(const std::function<bool(int row, const QStringList &fields)> &each) const;

private:
    friend CsvTable readCsv(const QString &path, const ReadOptions &options);
    QByteArrayView body() const { return QByteArrayView(bytes_).sliced(start_); }
    QStringList fieldsOf(const std::vector<QByteArrayView> &raw) const;

    QByteArray bytes_;
    qsizetype start_ = 0;                // after the byte-order mark
    std::vector<qsizetype> checkpoints_; // where every checkpointStep-th record starts
    static constexpr std::size_t checkpointStep = 256;
};

// Reads the file and finds its records. Raises ExchangeError, naming the file
// and why, on a file that cannot be read, is empty, is plainly not a table
// (NUL bytes, the first bytes of another kind of file, mostly control
// characters), holds a quote still open at its end, or a row with more than
// maxFieldsPerRow fields.
CsvTable readCsv(const QString &path, const ReadOptions &options);

// The encoding as the preview says it: the name and why it was chosen.
QString encodingWords(const CsvTable &table);

// "строки 3, 7 и ещё 12" for the rows holding replaced bytes.
QString replacedRowsWords(const CsvTable &table);

struct Mapping
{
    bool header = false;                    // the first record names the columns
    std::array<int, fieldCount> column{-1, -1, -1, -1, -1, -1}; // file column per field, -1 for none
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
    qint64 alreadyThere = 0;       // skipped: the catalogue or an earlier row had them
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
