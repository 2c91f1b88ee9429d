#pragma once
// A CSV file read whole for import: its encoding, separator and records. A
// file that is not a table the import can read is refused with its cause.

#include "Csv.h"
#include "ExchangeError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace exchange {

struct ReadOptions
{
    std::optional<csv::Encoding> encoding; // found from the bytes when not given
    std::optional<char> separator;         // found from the first records when not given
    // Bytes read of all, now and then; false stops the reading (it raises Cancelled).
    Progress progress = {};
};

class CsvTable;
CsvTable readCsv(const QString &path, const ReadOptions &options = {});

// A quoted field that looks as if a stray quote swallowed rows: it holds
// more than longFieldBreaks line breaks, and at least longFieldRowLines of the
// lines after them have as many separators as the file's rows (its most
// common shape, a header's included). Legal CSV, so only the user can say
// whether it is one field.
inline constexpr int longFieldBreaks = 3;
inline constexpr int longFieldRowLines = 2;

struct LongField
{
    int row = 0;               // the record, 1 for the first
    int firstLine = 0;         // the file's lines the record spans, 1 for the first
    int lastLine = 0;
    int rowLines = 0;          // lines inside the field shaped like the file's rows
    QStringList swallowed;     // the first of the lines inside it, as read
};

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
    csv::Encoding encoding = csv::Encoding::Utf8; // the file's
    bool byteOrderMark = false;
    bool encodingFound = true; // found from the bytes, not chosen
    double russianScore = 0;   // how well a single-byte encoding found reads it (CsvEncoding.h)
    QString encodingSample;    // the first line with letters outside ASCII, as read
    csv::Survey survey;
    char separator = csv::semicolon;
    std::size_t recordCount = 0;
    int columnCount = 0; // the most fields any record has
    // Read as UTF-8, the rows that hold bytes which are not (read as U+FFFD):
    // the first of them, and how many there are.
    std::vector<int> replacedRows;
    int replacedRowCount = 0;
    // Quoted fields that may have swallowed rows (the first 100), and how many.
    std::vector<LongField> longFields;
    int longFieldCount = 0;

    // What the bytes kept are in: a wide file is kept as UTF-8.
    csv::Encoding bytesEncoding() const { return bytesEncoding_; }

    // One record's fields, 0 for the first.
    QStringList record(std::size_t index) const;
    // Every record in turn with its row (1 for the first), until `each` returns false.
    void forEachRecord(const std::function<bool(int row, const QStringList &fields)> &each) const;

private:
    friend CsvTable readCsv(const QString &path, const ReadOptions &options);
    QByteArrayView body() const { return QByteArrayView(bytes_).sliced(start_); }
    QStringList fieldsOf(const std::vector<QByteArrayView> &raw) const;

    QByteArray bytes_;
    csv::Encoding bytesEncoding_ = csv::Encoding::Utf8;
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

// What the long fields are, for people: each row, the file's lines it spans
// and the first lines it swallowed; empty when there are none.
QString longFieldsWords(const CsvTable &table);

// "строки 3, 7 и ещё 12" for the rows holding replaced bytes.
QString replacedRowsWords(const CsvTable &table);

} // namespace exchange
