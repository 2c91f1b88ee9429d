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

class QIODevice;

namespace csv {

// The separators offered; ";" is what a spreadsheet in a Russian locale expects.
inline constexpr char semicolon = ';';
inline constexpr char comma = ',';
inline constexpr char tab = '\t';

// The separator's name for people: "«;»", "«,»", "табуляция".
QString separatorName(char separator);

// Writes records to a device, through a buffer: fields are given as UTF-8.
class Writer
{
public:
    Writer(QIODevice &device, char separator);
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
    QIODevice &device_;
    const char separator_;
    bool recordStarted_ = false;
    QByteArray buffer_;
};

enum class Encoding { Utf8, Windows1251 };

// "UTF-8", "Windows-1251".
QString encodingName(Encoding encoding);

struct Detected
{
    Encoding encoding = Encoding::Utf8;
    bool byteOrderMark = false;
};

// UTF-8 when the file starts with the mark or is valid UTF-8 throughout,
// Windows-1251 otherwise (the common encoding of older Russian files).
Detected detectEncoding(QByteArrayView bytes);

// The text without its byte-order mark.
QString decode(QByteArrayView bytes, Encoding encoding);

// Windows-1251 text; the one byte it leaves undefined reads as U+FFFD.
QString fromWindows1251(QByteArrayView bytes);

// Splits text into records. Quoted fields may hold separators, doubled quotes
// and line breaks; records end in CR LF, LF or CR. A last empty line is not a record.
std::vector<QStringList> parse(const QString &text, QChar separator);

// The separator among ";", Tab and "," that splits the first records best:
// all into the same number of fields, else the most of them; ";" when none
// splits anything.
char detectSeparator(const QString &text);

} // namespace csv
