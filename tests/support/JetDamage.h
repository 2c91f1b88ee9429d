#pragma once
// Damaged copies of the main Jet test file (tests/data/jet/books_jet4_cyrillic.mdb),
// made byte by byte as a failing disk, an interrupted copy or a hostile hand
// leaves them. Each function returns an empty array when the file is not laid
// out as it expects, so that a changed fixture fails loudly instead of testing
// nothing.
//
// The layout they rely on: the definitions of Place and Books on pages 24 and
// 27, their data on pages 30 and 33 (usage maps on the bitmap pages 31 and
// 34), book 1's and book 13's notes on one long-value page each (page 32,
// rows 0 and 1), book 14's note on the chain of pages 35 → 36 → 37 → 38.

#include <QByteArray>
#include <QtGlobal>
#include <QFile>
#include <QString>
#include <QtTest/QTest>

#include <cstdint>
#include <cstring>

namespace jetdamage {

constexpr qsizetype page = 4096;

inline QString fixture(const QString &name)
{
    return QFINDTESTDATA("data/jet") + QLatin1Char('/') + name;
}

inline QByteArray fixtureBytes(const QString &name = QStringLiteral("books_jet4_cyrillic.mdb"))
{
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void put16(QByteArray &bytes, qsizetype at, std::uint16_t value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
}

inline void put32(QByteArray &bytes, qsizetype at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// The main file, checked to be laid out as these functions expect.
inline QByteArray mainFile()
{
    QByteArray bytes = fixtureBytes();
    const auto type = [&](qsizetype number) { return bytes.size() > number * page ? int(bytes.at(number * page)) : -1; };
    if (bytes.size() != 41 * page || type(24) != 2 || type(27) != 2 || type(30) != 1 || type(33) != 1
        || bytes.mid(32 * page + 4, 4) != "LVAL" || bytes.mid(35 * page + 4, 4) != "LVAL")
        return QByteArray();
    return bytes;
}

// Book 14's note chain made to loop: its second page points back at its first.
inline QByteArray chainLoop()
{
    QByteArray bytes = mainFile();
    if (!bytes.isEmpty())
        put32(bytes, 36 * page + 0x14, 35u << 8);
    return bytes;
}

// The slot of Books row 3 (book 5) pointing past the end of its page.
inline QByteArray rowOffsetPastPageEnd()
{
    QByteArray bytes = mainFile();
    if (!bytes.isEmpty())
        put16(bytes, 33 * page + 0x0e + 2 * 3, 0x1fff);
    return bytes;
}

// The Books data page replaced by a copy of the Place data page.
inline QByteArray otherTablesPageSpliced()
{
    QByteArray bytes = mainFile();
    if (!bytes.isEmpty())
        bytes.replace(33 * page, page, bytes.mid(30 * page, page));
    return bytes;
}

// The Books definition claiming 10,000 columns.
inline QByteArray tenThousandColumns()
{
    QByteArray bytes = mainFile();
    if (!bytes.isEmpty())
        put16(bytes, 27 * page + 45, 10000);
    return bytes;
}

// The long-value page holding book 1's and book 13's notes with its first
// row's offset past the page's end: mdbtools reads both notes as "" and says
// nothing.
inline QByteArray memoPageDamaged()
{
    QByteArray bytes = mainFile();
    if (!bytes.isEmpty())
        put16(bytes, 32 * page + 0x0e, 0x1fff);
    return bytes;
}

// Book 13's note pointing at book 1's long-value row, as a row written
// over by another's leaves it.
inline QByteArray longValueShared()
{
    QByteArray bytes = mainFile();
    const qsizetype note = 33 * page + 0xd42 + 74; // row 7's third variable column
    if (bytes.isEmpty() || bytes.mid(note + 4, 4) != QByteArray("\x01\x20\x00\x00", 4))
        return QByteArray();
    put32(bytes, note + 4, 32u << 8);
    return bytes;
}

// The Books definition counting `rows` rows.
inline QByteArray booksCounted(std::uint32_t rows)
{
    QByteArray bytes = mainFile();
    if (!bytes.isEmpty())
        put32(bytes, 27 * page + 16, rows);
    return bytes;
}

// The Books definition page no longer a definition page.
inline QByteArray booksDefinitionLost()
{
    QByteArray bytes = mainFile();
    if (!bytes.isEmpty())
        bytes[27 * page] = char(1);
    return bytes;
}

// The main file followed by `extra` pages of zeros, all of them given to Books
// by its usage map (one bitmap page maps 32,736 pages).
inline QByteArray booksOwningGarbage(int extra)
{
    QByteArray bytes = mainFile();
    if (bytes.isEmpty())
        return bytes;
    bytes.append(QByteArray(qsizetype(extra) * page, '\0'));
    const qsizetype bitmap = 34 * page + 4;
    bytes[bitmap + 5] = char(bytes.at(bitmap + 5) | 0xfe); // pages 41 to 47
    for (qsizetype at = bitmap + 6; at < 35 * page; ++at)
        bytes[at] = char(0xff);
    return bytes;
}

// The main file with `copies` more copies of the Books data page after it,
// each given to Books by its usage map and counted by its definition: a
// Books table of 10 × (copies + 1) rows (their keys repeat), long to read.
inline QByteArray booksPageRepeated(int copies)
{
    QByteArray bytes = mainFile();
    if (bytes.isEmpty() || copies > 32000)
        return QByteArray();
    const QByteArray data = bytes.mid(33 * page, page);
    const qsizetype bitmap = 34 * page + 4;
    for (int i = 0; i < copies; ++i) {
        const qsizetype number = bytes.size() / page;
        bytes += data;
        bytes[bitmap + number / 8] = char(bytes.at(bitmap + number / 8) | (1 << (number % 8)));
    }
    put32(bytes, 27 * page + 16, std::uint32_t(10 * (copies + 1)));
    return bytes;
}

// Where the main test file keeps a name: a table's in the system catalogue,
// a column's in its table's definition (UTF-16).
struct NamePlace
{
    const char *what;
    qsizetype offset;
    const char *name;
};
inline const NamePlace namePlaces[] = {
    {"table Books", 0xe94a, "Books"},     {"table Place", 0xe993, "Place"},
    {"Place.IDPlace", 0x18098, "IDPlace"}, {"Place.Place", 0x180a8, "Place"},
    {"Books.IDKey", 0x1b0ca, "IDKey"},     {"Books.Avtor", 0x1b0d6, "Avtor"},
    {"Books.Place", 0x1b0ec, "Place"},     {"Books.Des", 0x1b0f8, "Des"},
};

// The main test file with the lowest bit of the first letter of a name
// flipped ("Des" becomes "Ees"); empty when the name is not where expected.
inline QByteArray withNameFlipped(const char *what)
{
    QByteArray bytes = mainFile();
    for (const NamePlace &place : namePlaces) {
        const QByteArray utf16(reinterpret_cast<const char *>(QString::fromLatin1(place.name).utf16()),
                               qsizetype(std::strlen(place.name)) * 2);
        if (qstrcmp(place.what, what) != 0)
            continue;
        if (bytes.mid(place.offset, utf16.size()) != utf16)
            return QByteArray();
        bytes[place.offset] = char(bytes.at(place.offset) ^ 1);
        return bytes;
    }
    return QByteArray();
}

// A byte of the main file changed.
inline QByteArray withByte(qsizetype at, char value)
{
    QByteArray bytes = mainFile();
    if (!bytes.isEmpty() && at < bytes.size())
        bytes[at] = value;
    return bytes;
}

// The main file under another Jet version byte (0 Jet 3, 2 ACE).
inline QByteArray withVersion(char version)
{
    return withByte(0x14, version);
}

} // namespace jetdamage
