#pragma once
// Comma-separated text as spreadsheets write and read it (RFC 4180): fields
// that hold the separator, a quote or a line break are quoted, quotes inside
// doubled; records end in CR LF. Written as UTF-8 with a byte-order mark, so
// that a spreadsheet opens the Cyrillic letters as they are.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

class QFileDevice;

namespace csv {

// The separators offered; ";" is what a spreadsheet in a Russian locale expects.
inline constexpr char semicolon = ';';
inline constexpr char comma = ',';
inline constexpr char tab = '\t';

// The separator's name for people: "«;»", "«,»", "табуляция".
QString separatorName(char separator);

// Writes records to a file, through a buffer: fields are given as UTF-8.
class Writer
{
public:
    // `target`: the file's name for people, in a failure.
    Writer(QFileDevice &device, char separator, const QString &target);
    ~Writer() = default;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void writeByteOrderMark();
    void field(QByteArrayView utf8);
    void field(const QString &text) { field(QByteArrayView(text.toUtf8())); }
    void endRecord();
    void record(const QStringList &fields);
    // Writes out what is buffered. Raises when the device refuses it.
    void flush();

private:
    QFileDevice &device_;
    const char separator_;
    const QString target_;
    bool recordStarted_ = false;
    QByteArray buffer_;
};

// The encodings a file is read in (CsvEncoding.h finds which).
enum class Encoding { Utf8, Windows1251, Koi8r, Cp866, Iso88595, MacCyrillic, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// "UTF-8", "Windows-1251", "KOI8-R"...
QString encodingName(Encoding encoding);

// What the bytes of a file are, found in one pass before it is read as a table.
struct Survey
{
    bool byteOrderMark = false;   // the file starts with UTF-8's mark
    qsizetype nulAt = -1;         // the first NUL byte, -1 for none
    QString signature;            // the kind of file its first bytes say it is, "" for none
    qsizetype characters = 0;     // as UTF-8 reads it: ASCII bytes, sequences, stray bytes
    qsizetype controls = 0;       // control characters other than Tab, CR and LF
    qsizetype validSequences = 0; // non-ASCII sequences that are valid UTF-8
    qsizetype invalidBytes = 0;   // bytes that are not
    // UTF-8 with a mark, with no byte above ASCII, or when at least
    // utf8ValidPercent of the non-ASCII sequences are valid UTF-8.
    bool isUtf8() const;
};

Survey survey(QByteArrayView bytes);

// Whether the bytes are valid UTF-8 throughout.
bool validUtf8(QByteArrayView bytes);

// Windows-1251 text; the one byte it leaves undefined reads as U+FFFD.
QString fromWindows1251(QByteArrayView bytes);

// One field's text from its bytes as the file holds them (UTF-8 or a
// single-byte encoding): a quoted field loses its quotes and its doubled
// quotes become one; invalid UTF-8 becomes U+FFFD.
QString fieldText(QByteArrayView raw, Encoding encoding);

// Splits bytes into records, one at a time, as the raw bytes of each field.
// Quoted fields may hold separators, doubled quotes and line breaks; records
// end in CR LF, LF or CR; a last empty line is not a record.
class Scanner
{
public:
    enum Result { Record, End, OpenQuote, TooManyFields };

    Scanner(QByteArrayView bytes, char separator, qsizetype from = 0)
        : bytes_(bytes), separator_(separator), at_(from)
    {
    }
    // The next record's fields into `fields` (emptied first). A record with
    // more than `fieldLimit` fields stops at the limit with TooManyFields; a
    // quoted field still open at the end of the bytes gives OpenQuote.
    Result next(std::vector<QByteArrayView> &fields, qsizetype fieldLimit);
    qsizetype position() const { return at_; }

private:
    QByteArrayView bytes_;
    char separator_;
    qsizetype at_;
};

// The separator among ";", Tab and "," that splits the first records best:
// all into the same number of fields, else the most of them; ";" when none
// splits anything.
char detectSeparator(QByteArrayView bytes);

} // namespace csv
