#pragma once
// Which encoding a CSV file is in, and reading it so. Recognised: UTF-8,
// UTF-16 and UTF-32 (by their mark, or without one by ICU's charset
// detector), and the single-byte Cyrillic encodings Windows-1251, KOI8-R,
// CP866 (DOS), ISO-8859-5 and Mac Cyrillic, told apart by which of them reads
// the file as Russian text (the letters' frequencies and their case).
// ICU's detector knows neither CP866 nor Mac Cyrillic and often takes Mac
// Cyrillic for Windows-1251 (their small letters are the same bytes), so it
// is asked only about the wide encodings.

#include "Csv.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace csv {

// Every encoding, in the order they are offered.
QList<Encoding> allEncodings();

// The names --encoding takes for it, the first one shown in the help.
QStringList encodingKeys(Encoding encoding);
std::optional<Encoding> encodingByKey(const QString &key);

bool isWide(Encoding encoding); // UTF-16 and UTF-32

// A wide encoding the bytes start with the mark of, or (without a mark) one
// ICU's detector is sure of.
std::optional<Encoding> wideEncodingOf(QByteArrayView bytes);

// The file's text in UTF-8; its mark, if any, dropped. `bytes` is released
// on the way, so the text and the file are not held twice.
QByteArray wideToUtf8(QByteArray &&bytes, Encoding encoding);

// The text of bytes in a single-byte encoding.
QString fromSingleByte(QByteArrayView bytes, Encoding encoding);

// UTF-8 is kept while at least this share (in per cent) of the non-ASCII
// sequences are valid UTF-8: a file with up to 5% broken sequences is a
// UTF-8 file with some damage, not another encoding (no single-byte Cyrillic
// text has even 1% of its letter pairs valid as UTF-8).
inline constexpr int utf8ValidPercent = 95;

// How well a single-byte encoding reads the file as Russian: the mean
// log-likelihood, per byte above ASCII, of the characters it gives under a
// model of Russian text (letter frequencies, a capital after a small letter
// unlikely, typographic signs rare, anything else very rare).
struct Reading
{
    Encoding encoding;
    double score = 0;
};

// The single-byte encodings, best reading first.
QList<Reading> rankSingleByte(QByteArrayView bytes);

// Below this score no encoding reads the file as Russian text. Set from the
// test files (tests/data/csv/encodings, tests/data/csv/windows-1251.csv):
// Russian text in its own encoding scores -3.17 to -3.22 in each of the five;
// the same text read in a wrong one -3.9 (Windows-1251 and Mac Cyrillic share
// their small letters) to -8.7; bytes of every value above ASCII -6.3 to
// -6.7 at best. Such a file is refused when its bytes above ASCII are more
// than foreignBytesPercent of its characters: a Latin text with a few of them
// is still read.
inline constexpr double russianScore = -4.5;
inline constexpr int foreignBytesPercent = 10;

} // namespace csv
