/*
 * Enlarges the Jet test file by patching its pages in memory, and runs the import through
 * mdbtools' command-line readers. jetFileOf() hands out the files: it passes the test file's bytes
 * to jetCatalogueOf() and keeps the result on disk for later calls. importThroughMdbtools()
 * collects the readers' JSON lines in one OldCatalogue, then writes that out as the new catalogue.
 */
#include "JetBooks.h"

#include "BookCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>

namespace benchsupport {
namespace {

constexpr int page = 4096;

void put32(QByteArray &bytes, qsizetype at, std::uint32_t value)
{
    // Lowest byte first: 2020 (0x7E4) is stored as E4 07 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

std::uint16_t get16(const QByteArray &bytes, qsizetype at)
{
    // The casts to uint8_t matter where char is signed: a byte such as 0xE4 would otherwise widen
    // to a negative number and spoil the upper half.
    return std::uint16_t(std::uint8_t(bytes.at(at)) | (std::uint8_t(bytes.at(at + 1)) << 8));
}

// A reader's standard output, or nothing when it fails.
QByteArray run(const QString &program, const QStringList &arguments, bool lineBuffered)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MDBICONV"), QStringLiteral("UTF-8"));
    process.setProcessEnvironment(environment);
    if (lineBuffered)
        process.start(QStringLiteral("stdbuf"), QStringList{QStringLiteral("-oL"), program} + arguments);
    else
        process.start(program, arguments);
    // Waits at most five minutes. A program that cannot be started also ends here, as
    // waitForFinished() then returns false.
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

} // namespace

QByteArray jetCatalogueOf(const QByteArray &testFile, int books)
{
    // The test file's Books: definition on page 27, data on 33, usage bitmap on 34.
    QByteArray bytes = testFile;
    // The page numbers below fit one particular file, so its size and the first byte of the three
    // pages are checked before anything is patched.
    if (bytes.size() < 41 * page || bytes.at(27 * page) != 2 || bytes.at(33 * page) != 1 || bytes.at(34 * page) != 5
        || books < 10 || books > 300000)
        return QByteArray();
    const QByteArray data = bytes.mid(33 * page, page);
    const int rows = get16(data, 0x0c);
    // The original page holds the first ten books, so copies start at 1: 30 books need copies 1
    // and 2.
    for (int copy = 1; copy < books / 10; ++copy) {
        QByteArray copied = data;
        for (int slot = 0; slot < rows; ++slot) {
            // Each two-byte slot holds a row's offset in its low 13 bits; slots with the top bit
            // set are left alone.
            const std::uint16_t offset = get16(copied, 0x0e + 2 * slot);
            if (offset & 0x8000)
                continue;
            // Copy 1, slot 3 gets key 2013 and copy 2, slot 0 gets 2020. Keys stay distinct
            // between copies only while a page has at most ten slots.
            put32(copied, (offset & 0x1fff) + 2, std::uint32_t(2000 + copy * 10 + slot)); // IDKey
            // A note kept on a long-value page would be shared by every copy,
            // which no real file does: such a note is made NULL (the row's
            // null mask, one byte for its five columns, is its last byte;
            // Des is column 4).
            const int end = slot == 0 ? page : (get16(copied, 0x0e + 2 * (slot - 1)) & 0x1fff);
            const int start = offset & 0x1fff;
            // The note's offset within the row is read nine bytes before the row's end (1 + 2 + 2
            // + 4): for a row ending at 4096, at 4087.
            const int noteAt = start + get16(copied, end - 1 - 2 - 2 - 2 * 2);
            const std::uint32_t noteHeader = std::uint8_t(copied.at(noteAt + 3));
            if ((noteHeader & 0x80) == 0)
                copied[end - 1] = char(copied.at(end - 1) & ~0x10);
        }
        // Taken before the page is appended: in a file of 41 pages, numbered 0 to 40, the first
        // copy becomes page 41.
        const qsizetype number = bytes.size() / page;
        bytes += copied;
        // One bitmap page maps 32,736 pages; more need a second (not made here).
        const qsizetype bit = 34 * page + 4 + number / 8;
        if (bit >= 35 * page)
            return QByteArray();
        // Page 41 is bit 1 of the bitmap's byte 5, since 41 / 8 = 5 and 41 % 8 = 1.
        bytes[bit] = char(bytes.at(bit) | (1 << (number % 8)));
    }
    put32(bytes, 27 * page + 16, std::uint32_t(books));
    return bytes;
}

bool haveMdbtools()
{
    // Finding mdb-json stands for the whole set; the other readers and stdbuf are not looked for.
    return !QStandardPaths::findExecutable(QStringLiteral("mdb-json")).isEmpty();
}

int importThroughMdbtools(const QString &jetPath, const QString &targetPath)
{
    if (!haveMdbtools())
        return -1;
    const QByteArray tables = run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), jetPath}, false);
    jetimport::OldCatalogue old;
    for (const QByteArray &table : tables.split('\n')) {
        if (table.trimmed().isEmpty())
            continue;
        const QString name = QString::fromUtf8(table.trimmed());
        // Rows of a table with another name are all taken as places.
        const bool books = name.compare(QStringLiteral("Books"), Qt::CaseInsensitive) == 0;
        // The output of mdb-schema and mdb-count is dropped; they run because the import being
        // measured includes them.
        run(QStringLiteral("mdb-schema"),
            {QStringLiteral("--no-indexes"), QStringLiteral("--no-relations"), QStringLiteral("--table=") + name, jetPath},
            false);
        run(QStringLiteral("mdb-count"), {jetPath, name}, false);
        const QByteArray lines = run(QStringLiteral("mdb-json"), {jetPath, name}, true);
        for (const QByteArray &line : lines.split('\n')) {
            if (!line.startsWith('{'))
                continue;
            if (books)
                old.addBookRow(line);
            else
                old.addPlaceRow(line);
        }
    }
    return jetimport::writeCatalogue(old, targetPath).booksWritten;
}

QString jetTestFile()
{
    // The default is worked out even when the variable is set, so the Qt application must already
    // exist.
    const QString folder = qEnvironmentVariable("STELLANA_JET_FIXTURES",
                                                QCoreApplication::applicationDirPath() + QStringLiteral("/jet"));
    return QDir(folder).filePath(QStringLiteral("books_jet4_cyrillic.mdb"));
}

QString jetFileOf(int books)
{
    if (books == 10)
        return jetTestFile();
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("books-%1.mdb").arg(books));
    if (!QFile::exists(path)) {
        QFile source(jetTestFile());
        source.open(QIODevice::ReadOnly);
        writeFile(path, jetCatalogueOf(source.readAll(), books));
    }
    return path;
}

} // namespace benchsupport
