// Covers: pictures re-encoded as they arrive, kept once in the folder beside
// the catalogue under the SHA-256 of their bytes, named by the books and
// their backups, freed once nothing names them, and never half-written.

#include "Backup.h"
#include "LibraryMerge.h"
#include "Book.h"
#include "CatalogueDoor.h"
#include "CoverPicture.h"
#include "CoverStore.h"
#include "TestCatalogue.h"
#include "data/DataError.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QtEndian>
#include <QtTest>

using catalogue::Book;
using catalogue::WriteResult;

namespace {

// The tests refer to these rows by key: place 1 and books 1 and 2. Reordering or removing rows
// changes which book they touch.
const QList<PlaceRow> places = {{"Кабинет", ""}};
const QList<BookRow> books = {{"Толстой Л. Н.", "Война и мир", 1, ""}, {"Пушкин А. С.", "Евгений Онегин", 1, ""}};

// A picture whose left half is red and right half blue, with a number drawn
// in (so that pictures differ).
QImage halves(int width, int height, int number = 0)
{
    // The number lands in the middle, so pixels near the edges stay pure red or blue. Drawing text
    // needs the application object that main creates first.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
    return image;
}

// Makes the input files in whatever format a test names: png, jpeg or bmp.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// Low byte first, to agree with the "II" mark that opens the EXIF data in phoneJpeg.
void put16(QByteArray &to, quint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    to.append(b, 2);
}
void put32(QByteArray &to, quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    to.append(b, 4);
}

// A phone's JPEG: an EXIF block after the start, saying "turn 90° clockwise"
// (orientation 6) and giving a GPS position.
QByteArray phoneJpeg(const QImage &image)
{
    // The length is given because the text holds a zero byte. "II" means little-endian and "*" is
    // 42, the TIFF number.
    QByteArray tiff("II*\0", 4);
    // The first directory starts at offset 8, right after this header of 4 + 4 bytes.
    put32(tiff, 8);
    // IFD0: two entries, then the GPS IFD at 8 + 2 + 24 + 4 = 38.
    put16(tiff, 2);
    // A directory entry is 12 bytes: tag, type, count and a four-byte value. Here the tag is
    // orientation, type 3 is a 16-bit number and the value is 6; the last zero fills up the unused
    // half of the value.
    put16(tiff, 0x0112), put16(tiff, 3), put32(tiff, 1), put16(tiff, 6), put16(tiff, 0);
    // The entry pointing to the GPS directory: type 4 is a 32-bit number, and 38 is its offset
    // from the start of the TIFF header. Adding an entry above would move it by 12.
    put16(tiff, 0x8825), put16(tiff, 4), put32(tiff, 1), put32(tiff, 38);
    put32(tiff, 0);
    // GPS IFD: latitude reference "N" and longitude reference "E".
    put16(tiff, 2);
    // Type 2 is text and its count includes the closing zero. Two bytes fit into the value field
    // itself, so no offset is needed.
    put16(tiff, 0x0001), put16(tiff, 2), put32(tiff, 2), tiff.append("N\0\0\0", 4);
    put16(tiff, 0x0003), put16(tiff, 2), put32(tiff, 2), tiff.append("E\0\0\0", 4);
    put32(tiff, 0);
    // The trailing mark belongs to no directory. It is plain text that a test can search for to
    // see whether the block survived.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff + QByteArray("GPSMARK-55.7558N", 16);
    QByteArray segment("\xFF\xE1", 2);
    // The length is big-endian, unlike the TIFF data, and counts its own two bytes but not the FF
    // E1 marker. Here exif is 6 + 68 + 16 = 90 bytes, so 92 is written as 00 5C.
    segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF)).append(exif);
    const QByteArray plain = encoded(image, "jpeg");
    // The first two bytes are the JPEG start marker; the EXIF segment goes straight after it and
    // the rest of the picture follows unchanged.
    return plain.left(2) + segment + plain.mid(2);
}

// The checksum PNG uses, computed bit by bit without a table, which is fast enough for the 17
// bytes it is given.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        // Without the cast a byte above 7F could be sign-extended and spoil the upper bits of the
        // sum.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A PNG whose header (with a right checksum) claims this size, its pixels missing.
QByteArray claimedPng(quint32 width, quint32 height)
{
    // In a PNG the 8-byte signature and a 4-byte length come first, so the header's type is at 12,
    // the width at 16, the height at 20 and the checksum at 29. The checksum covers type and data,
    // 4 + 13 = 17 bytes, and must be computed after both sizes are in place. With a wrong one the
    // file could be refused as damaged before its size is considered.
    QByteArray png = encoded(QImage(1, 1, QImage::Format_RGB32), "png");
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// Wide bounds, because JPEG does not give back the exact colours.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 180 && qBlue(pixel) < 80;
}
bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 180 && qRed(pixel) < 80;
}

// Lower-case hex, 64 digits, the only form of name that namesAreOnlyHexDigits accepts.
QString digest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Every book's cover is a whole picture in the folder, its bytes what its name says.
void requireWholeCovers(const QString &cataloguePath)
{
    // A missing file fails at open, a half-written one at the digest. Files that no book names are
    // not looked at, so leftovers of an interrupted write do not fail here.
    const catalogue::Database db = catalogue::openCatalogue(cataloguePath, catalogue::Access::Read);
    const QString folder = covers::folderOf(cataloguePath);
    for (const QString &name : covers::namedBy(db.get())) {
        QFile file(covers::pathOf(folder, name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(digest(file.readAll()), name);
    }
}

void makeOld(const QString &path)
{
    // The file has to be open for its time to be set, and ReadWrite, unlike WriteOnly, leaves its
    // contents alone. Two days back is enough for freeUnused to stop treating the picture as just
    // written.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime));
}

void makeAllOld(const QString &folder)
{
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        makeOld(file.absoluteFilePath());
}

// Gives the book the cover from `bytes`, as the editor does: kept first, then saved.
QString giveCover(const QString &cataloguePath, qint64 key, const QByteArray &bytes)
{
    // The picture is on disk before the catalogue names it. Stopped in between, the program leaves
    // an unused file, which freeUnused can remove later, and not a book naming a picture that does
    // not exist.
    const QString name = covers::keep(covers::folderOf(cataloguePath), picture::coverFromBytes(bytes));
    const catalogue::Database db = catalogue::openCatalogue(cataloguePath, catalogue::Access::Write);
    // An untouched copy of the book as read goes to changeBook beside the edited one; the change
    // is written only if the book in the catalogue still matches it.
    const Book seen = *catalogue::readBook(db.get(), key);
    Book typed = seen;
    typed.facts.cover = name;
    // Throws because QVERIFY returns without a value and so cannot be used in a function that
    // returns a name.
    if (catalogue::changeBook(db.get(), seen, typed) != WriteResult::Written)
        throw std::runtime_error("not written");
    return name;
}

} // namespace

// Tests that store anything build their own catalogue or temporary folder, so they do not depend
// on one another. Most go through giveCover and then compare three things: the BookCover rows, the
// files in the folder and what freeUnused reports as removed.
class TestCovers : public QObject
{
    Q_OBJECT
private slots:
    void namesAreOnlyHexDigits_data();
    void namesAreOnlyHexDigits();
    void keptOnceByTheirBytes();
    void turnedUprightWithoutMetadata();
    void fittedToTheLongSide();
    void refusedPictures_data();
    void refusedPictures();
    void savedReplacedRemovedWithTheBook();
    void secondCopyRefused();
    void restoreBringsBackTheOlderCover();
    void spaceFreedOnceNothingNamesIt();
    void backupsShareThePictures();
    void copyForAnotherComputerCarriesThem();
    void mergeKeepsTheBooksCover();
    void killedWriterLeavesWholeCovers();
};

void TestCovers::namesAreOnlyHexDigits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("64 hex digits") << QString(64, QLatin1Char('a')) << true;
    QTest::newRow("63") << QString(63, QLatin1Char('a')) << false;
    QTest::newRow("upper case") << QString(64, QLatin1Char('A')) << false;
    // 3 + 61 = 64 characters, so the length alone would not reject it.
    QTest::newRow("a path") << ("../" + QString(61, QLatin1Char('0'))) << false;
    QTest::newRow("empty") << QString() << false;
}

void TestCovers::namesAreOnlyHexDigits()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QCOMPARE(covers::isCoverName(name), accepted);
    // A refused name gives an empty path, so a name read from a catalogue cannot lead outside the
    // folder. Nothing is opened in /tmp.
    QCOMPARE(covers::pathOf(QStringLiteral("/tmp"), name).isEmpty(), !accepted);
}

void TestCovers::keptOnceByTheirBytes()
{
    QTemporaryDir dir;
    // Not created here: keep has to make the folder itself on first use.
    const QString folder = dir.filePath(QStringLiteral("обложки"));
    const QByteArray cover = picture::coverFromImage(halves(40, 60));
    const QString name = covers::keep(folder, cover);
    QCOMPARE(name, digest(cover));
    QCOMPARE(covers::keep(folder, cover), name);
    // Hidden files are listed too, so a temporary file left behind by either call would show up as
    // a second entry.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name + ".jpg"});
    QCOMPARE(covers::read(folder, name), cover);
    // A file damaged on disk is not taken for the picture, and is written whole again.
    QFile damaged(covers::pathOf(folder, name));
    // Opening for writing empties the file, so only the first 100 bytes of the picture remain
    // under its full name.
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(cover.left(100));
    damaged.close();
    QVERIFY(covers::read(folder, name).isEmpty());
    // It is not enough for keep to see that a file of this name exists; it must notice that the
    // contents differ and replace them.
    QCOMPARE(covers::keep(folder, cover), name);
    QCOMPARE(covers::read(folder, name), cover);
}

void TestCovers::turnedUprightWithoutMetadata()
{
    const QByteArray phone = phoneJpeg(halves(80, 40));
    // Makes sure the sample carries the mark at all; otherwise the checks below would pass without
    // proving anything.
    QVERIFY(phone.contains("GPSMARK"));
    const QByteArray cover = picture::coverFromBytes(phone);
    QVERIFY(!cover.contains("Exif"));
    QVERIFY(!cover.contains("GPSMARK"));
    // Inside compressed JPEG data FF is followed by 00 or a restart marker, so this pair would
    // mean that an EXIF segment is still there.
    QVERIFY(!cover.contains("\xFF\xE1"));
    QImage stored = QImage::fromData(cover);
    // Turned a quarter clockwise: the left (red) half is now on top.
    QCOMPARE(stored.size(), QSize(40, 80));
    // The colours now meet at y = 40. Points at y = 5 and y = 75 are far from that edge and from
    // the number in the middle.
    QVERIFY(isRed(stored.pixel(20, 5)));
    QVERIFY(isBlue(stored.pixel(20, 75)));
    // A PNG's texts do not travel either.
    QImage texted = halves(30, 30);
    texted.setText(QStringLiteral("Comment"), QStringLiteral("дома у Ивановых"));
    QVERIFY(!picture::coverFromBytes(encoded(texted, "png")).contains("Ivan"));
    QVERIFY(QImage::fromData(picture::coverFromBytes(encoded(texted, "png"))).text().isEmpty());
}

void TestCovers::fittedToTheLongSide()
{
    // The long side goes from 3000 to 1200, a factor of 0.4, and the short one follows from 1000
    // to 400.
    const QImage stored = QImage::fromData(picture::coverFromBytes(encoded(halves(3000, 1000), "png")));
    QCOMPARE(stored.size(), QSize(1200, 400));
    // Already below 1200 on its long side, so it keeps its size and is not enlarged.
    const QImage small = QImage::fromData(picture::coverFromBytes(encoded(halves(300, 500), "bmp")));
    QCOMPARE(small.size(), QSize(300, 500));
}

// The last column is a piece of the refusal the user reads, so each row also proves that the
// picture was refused for the expected reason.
void TestCovers::refusedPictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size"); // when given, the file is made this long (sparse)
    QTest::addColumn<QString>("said");
    const QByteArray jpeg = encoded(halves(400, 300), "jpeg");
    QTest::newRow("text named .jpg") << QByteArray("это не картинка, а список книг") << qint64(0) << "это не фотография";
    QTest::newRow("HTML from a web site") << QByteArray("<!DOCTYPE html><html><body>Not found</body></html>")
                                          << qint64(0) << "это не фотография";
    // A third of the file keeps the start of the JPEG, so it is recognised as a picture and fails
    // only when its pixels run out.
    QTest::newRow("truncated JPEG") << jpeg.left(jpeg.size() / 3) << qint64(0) << "повреждён или обрезан";
    QTest::newRow("PNG claiming 100000 x 100000") << claimedPng(100000, 100000) << qint64(0) << "слишком велика";
    // Starts with a whole, valid JPEG, which leaves the length as the only thing to refuse.
    QTest::newRow("200 MB") << jpeg << qint64(200) * 1024 * 1024 << "слишком велик";
}

void TestCovers::refusedPictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("обложка.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Zero leaves the file as written. Otherwise it is stretched to 209715200 bytes without
    // writing them one by one.
    if (size)
        QVERIFY(file.resize(size));
    file.close();
    // Stays empty if nothing is thrown, and then the check of its beginning fails, so an accepted
    // picture is noticed as well.
    QString refusal;
    try {
        picture::coverFromFile(path);
    } catch (const picture::PictureError &error) {
        refusal = error.Message();
    }
    // The message opens with the file's bare name, without the folder it lies in.
    QVERIFY2(refusal.startsWith(QStringLiteral("обложка.jpg: ")), qPrintable(refusal));
    QVERIFY2(refusal.contains(said), qPrintable(refusal));
}

void TestCovers::savedReplacedRemovedWithTheBook()
{
    TestCatalogue file(places, books);
    const QString first = giveCover(file.path(), 1, encoded(halves(50, 80, 1), "png"));
    QCOMPARE(file.rows("SELECT Book, Picture FROM BookCover"), QStringList{"1|" + first});
    // A second cover replaces the row of the first; a book has at most one, as the next query
    // shows.
    const QString second = giveCover(file.path(), 1, encoded(halves(50, 80, 2), "png"));
    QVERIFY(second != first);
    QCOMPARE(file.rows("SELECT Book, Picture FROM BookCover"), QStringList{"1|" + second});
    {
        const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
        const Book seen = *catalogue::readBook(db.get(), 1);
        QCOMPARE(seen.facts.cover, second);
        Book typed = seen;
        // An empty name means no cover, and saving it removes the book's row instead of storing an
        // empty one.
        typed.facts.cover.clear();
        QCOMPARE(catalogue::changeBook(db.get(), seen, typed), WriteResult::Written);
        QVERIFY(file.rows("SELECT Book FROM BookCover").isEmpty());
        // A name that is none is refused before anything is written.
        Book bad = typed;
        // "typed" is what the catalogue holds by now, so the save cannot be turned down as changed
        // meanwhile and the exception must come from the name.
        bad.facts.cover = QStringLiteral("../../etc/passwd");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, catalogue::changeBook(db.get(), typed, bad));
        // A deleted book takes its cover's name with it.
        const QString third = giveCover(file.path(), 2, encoded(halves(50, 80, 3), "png"));
        // The book is read again because giveCover has just changed it through another connection;
        // a copy from before that would be refused.
        QCOMPARE(catalogue::deleteBook(db.get(), *catalogue::readBook(db.get(), 2)), WriteResult::Written);
        QVERIFY(file.rows("SELECT Book FROM BookCover").isEmpty());
        QVERIFY(!third.isEmpty());
    }
    requireWholeCovers(file.path());
}

void TestCovers::secondCopyRefused()
{
    TestCatalogue file(places, books);
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    // Read before the other copy writes, so from the next step on it is out of date.
    const Book seen = *catalogue::readBook(db.get(), 1);
    // The other copy of the program gives the book a cover meanwhile.
    const QString theirs = giveCover(file.path(), 1, encoded(halves(50, 80, 7), "png"));
    Book typed = seen;
    typed.note = QStringLiteral("моя заметка");
    // Only the note was edited here, yet the save is refused: the cover counts as part of the book
    // when it is compared. Otherwise saving would put the old, empty cover back over theirs.
    QCOMPARE(catalogue::changeBook(db.get(), seen, typed), WriteResult::ChangedMeanwhile);
    QCOMPARE(catalogue::deleteBook(db.get(), seen), WriteResult::ChangedMeanwhile);
    QCOMPARE(catalogue::readBook(db.get(), 1)->facts.cover, theirs);
}

void TestCovers::restoreBringsBackTheOlderCover()
{
    TestCatalogue file(places, books);
    const QString older = giveCover(file.path(), 1, encoded(halves(50, 80, 1), "png"));
    // Made between the two covers, so after the next step the older picture is named by this
    // backup alone and the newer one by the catalogue alone.
    const QString backupPath = backup::makeBackup(file.path(), backup::Kind::Manual);
    const QString newer = giveCover(file.path(), 1, encoded(halves(50, 80, 2), "png"));
    // Takes away the protection that new files have, so what stays below stays because something
    // names it.
    makeAllOld(covers::folderOf(file.path()));
    // The backup still names the older picture: it stays.
    QCOMPARE(covers::freeUnused(file.path()), QStringList());
    backup::restore(file.path(), backupPath);
    // The restored catalogue names the older picture again, which works only because its file was
    // not freed in the meantime.
    QCOMPARE(file.rows("SELECT Book, Picture FROM BookCover"), QStringList{"1|" + older});
    QVERIFY(!covers::read(covers::folderOf(file.path()), older).isEmpty());
    // The newer one is in the backup made before the restore.
    QVERIFY(!covers::read(covers::folderOf(file.path()), newer).isEmpty());
    requireWholeCovers(file.path());
}

void TestCovers::spaceFreedOnceNothingNamesIt()
{
    TestCatalogue file(places, books);
    const QString folder = covers::folderOf(file.path());
    const QString first = giveCover(file.path(), 1, encoded(halves(50, 80, 1), "png"));
    const QString second = giveCover(file.path(), 1, encoded(halves(50, 80, 2), "png"));
    // Just written: an editor may hold it, not yet saved.
    QCOMPARE(covers::freeUnused(file.path()), QStringList());
    // Now age no longer protects either picture. The first has no book and no backup naming it and
    // goes; the second is still the cover of book 1.
    makeAllOld(folder);
    QCOMPARE(covers::freeUnused(file.path()), QStringList{first});
    QVERIFY(covers::read(folder, first).isEmpty());
    QCOMPARE(covers::read(folder, second).isEmpty(), false);
    // An unreadable backup: nothing is deleted, whatever it may name.
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    const Book seen = *catalogue::readBook(db.get(), 1);
    Book typed = seen;
    typed.facts.cover.clear();
    QCOMPARE(catalogue::changeBook(db.get(), seen, typed), WriteResult::Written);
    // Made after the cover was removed, so even whole it would not name the second picture. Once
    // overwritten below it cannot be read to find that out, and freeUnused has to assume the
    // worst.
    const QString broken = backup::makeBackup(file.path(), backup::Kind::Manual);
    QFile damaged(broken);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("garbage garbage garbage");
    damaged.close();
    QCOMPARE(covers::freeUnused(file.path()), QStringList());
    QVERIFY(QFile::remove(broken));
    // With the unreadable backup gone, the second picture is free to go; it has been old since
    // makeAllOld above.
    QCOMPARE(covers::freeUnused(file.path()), QStringList{second});
}

void TestCovers::backupsShareThePictures()
{
    TestCatalogue file(places, {});
    const QString folder = covers::folderOf(file.path());
    {
        const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
        // All 500 books go into one transaction, ended by the COMMIT below. The block then closes
        // the connection before the catalogue is measured and backed up.
        catalogue::execute(db.get(), "BEGIN", QStringLiteral("начать"));
        catalogue::BookAdder adder(db.get());
        for (int i = 0; i < 500; ++i) {
            Book book;
            book.author = QStringLiteral("Автор %1").arg(i);
            book.title = QStringLiteral("Книга %1").arg(i);
            book.place = 1;
            // The number drawn into each picture makes its bytes differ. Equal pictures would
            // share one file, and the total would say nothing about 500 covers.
            book.facts.cover = covers::keep(folder, picture::coverFromImage(halves(240, 360, i)));
            adder.add(book, QStringLiteral("добавить книгу"));
        }
        catalogue::execute(db.get(), "COMMIT", QStringLiteral("записать"));
    }
    // Adds up the files directly in a folder that match the filter; subfolders are not entered.
    const auto bytesIn = [](const QString &path, const QStringList &filter) {
        qint64 total = 0;
        for (const QFileInfo &each : QDir(path).entryInfoList(filter, QDir::Files))
            total += each.size();
        return total;
    };
    const qint64 coverBytes = bytesIn(folder, {"*.jpg"});
    const qint64 catalogueBytes = QFileInfo(file.path()).size();
    for (int i = 0; i < 10; ++i)
        backup::makeBackup(file.path(), backup::Kind::Manual);
    const qint64 backupBytes = bytesIn(backup::folderOf(file.path()), {"*.mdb"});
    qInfo("500 covers: %lld bytes; catalogue %lld bytes; 10 backups %lld bytes", coverBytes, catalogueBytes,
          backupBytes);
    // Ten backups made in quick succession are all kept, none overwriting another; otherwise the
    // sum below would be too small to prove anything.
    QCOMPARE(backup::list(file.path()).size(), 10);
    // With 10 MB of covers and a 1 MB catalogue the limit is 12 + 10 = 22 MB. Shared pictures need
    // about 10 + 10 = 20 MB, while a set of pictures in each backup would need about 120 MB.
    QVERIFY(bytesIn(folder, {"*.jpg"}) + backupBytes <= qint64(1.2 * coverBytes) + 10 * catalogueBytes);
}

void TestCovers::copyForAnotherComputerCarriesThem()
{
    TestCatalogue file(places, books);
    const QString named = giveCover(file.path(), 1, encoded(halves(50, 80, 1), "png"));
    const QString replaced = giveCover(file.path(), 2, encoded(halves(50, 80, 2), "png"));
    // Replaces the cover given one line earlier, whose file stays in this folder but is no longer
    // named by a book.
    giveCover(file.path(), 2, encoded(halves(50, 80, 3), "png"));
    QTemporaryDir other;
    const QString copy = other.filePath(QStringLiteral("для-другого.mdb"));
    backup::saveCopy(file.path(), copy, false);
    const QString folder = covers::folderOf(copy);
    // Two files for two books: the copy takes the pictures its catalogue names, not the whole
    // folder, and leaves no temporary file.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QVERIFY(!covers::read(folder, named).isEmpty());
    QVERIFY(covers::read(folder, replaced).isEmpty());
    requireWholeCovers(copy);
}

// The other computer changed the book's note: the merge takes the note and
// the book here keeps its cover.
void TestCovers::mergeKeepsTheBooksCover()
{
    TestCatalogue file(places, books);
    QTemporaryDir other;
    const QString copy = other.filePath(QStringLiteral("там.mdb"));
    const QString cover = giveCover(file.path(), 1, encoded(halves(50, 80, 1), "png"));
    // Copied after the cover was given, so both sides start with the same book and the same
    // picture.
    backup::saveCopy(file.path(), copy, false);
    {
        const catalogue::Database db = catalogue::openCatalogue(copy, catalogue::Access::Write);
        // Written straight into the table so that the note is the only difference between the two
        // sides. The connection closes with the block, before the merge opens the copy.
        catalogue::execute(db.get(), "UPDATE Books SET Des = 'заметка там' WHERE IDKey = 1", QStringLiteral("изменить"));
    }
    librarymerge::Merge merging(file.path(), copy);
    merging.apply(merging.preview());
    QCOMPARE(file.rows("SELECT Des FROM Books WHERE IDKey = 1"), QStringList{"заметка там"});
    QCOMPARE(file.rows("SELECT Picture FROM BookCover WHERE Book = 1"), QStringList{cover});
}

void TestCovers::killedWriterLeavesWholeCovers()
{
    TestCatalogue file(places, books);
    for (int round = 0; round < 3; ++round) {
        QProcess writer;
        // The child's errors appear in the test's own output, while its standard output stays
        // readable for the wait below.
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts from the full environment, so the child finds its libraries and display settings
        // as this process does, and adds the one variable that turns it into a writer.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("STELLANA_COVER_WRITER"), file.path());
        writer.setProcessEnvironment(environment);
        // The child is this same program; main sees the variable and writes covers instead of
        // running tests.
        writer.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(20000)); // it says when it writes
        // 150, 220 and 290 ms, so that the three rounds stop the writer at different points of its
        // work.
        QTest::qWait(150 + 70 * round);
        // Ends the child at once, with no chance to finish a file or clean up. It must be gone
        // before the folder is examined, hence the wait after it.
        writer.kill();
        writer.waitForFinished();
        requireWholeCovers(file.path());
        QVERIFY(!file.rows("SELECT count(*) FROM Books").isEmpty());
    }
    // What the killed writers left half-way goes with the next freeing.
    makeAllOld(covers::folderOf(file.path()));
    // Unfinished files are subject to the same age rule as pictures, so they have to be made old
    // first.
    covers::freeUnused(file.path());
    for (const QString &name : QDir(covers::folderOf(file.path())).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(!name.endsWith(QLatin1String(".tmp")), qPrintable(name));
    requireWholeCovers(file.path());
}

// The child the kill test starts: gives books new covers for as long as it lives.
static int writeCoversForever(const QString &cataloguePath)
{
    QTextStream out(stdout);
    for (int i = 0;; ++i) {
        // Switches between books 1 and 2, and the number makes each picture new, so every turn has
        // a file to write. The large size keeps the child busy with a picture for longer.
        giveCover(cataloguePath, 1 + i % 2, encoded(halves(1600, 2400, i), "png"));
        // Said only after the first cover is saved, so the parent does not kill a child that has
        // written nothing yet. The flush matters because output to a pipe is otherwise held back.
        if (i == 0) {
            out << "writing\n";
            out.flush();
        }
    }
}

// Written out instead of using QTEST_MAIN because the program has two roles: the test run, and the
// child that killedWriterLeavesWholeCovers starts.
int main(int argc, char *argv[])
{
    // Comes before the choice of role, since both draw text into pictures and need it.
    QApplication application(argc, argv);
    const QString writer = qEnvironmentVariable("STELLANA_COVER_WRITER");
    if (!writer.isEmpty())
        return writeCoversForever(writer);
    TestCovers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_covers.moc"
