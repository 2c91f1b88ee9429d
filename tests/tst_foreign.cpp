// Books from other catalogue programs' files: a .tc written by the real
// Tellico 3.4 and its bare XML, Goodreads', LibraryThing's and Book
// Catalogue's exports (written from their published columns), each field in
// its place; the hostile files refused with their cause and the catalogue
// unchanged; a second import of one file adds nothing; and the command line.
//
// data/foreign/tellico-3.4.tc: tellico-bare.xml imported into Tellico 3.4
// and saved as .tc through its D-Bus interface (scripts/tellico-dbus.sh).
// bomb.tc, traversal.tc, not-a-picture.tc: made with Python's zipfile from
// tellico-bare.xml (600 MB of spaces as tellico.xml; a cover named
// "../../evil.png"; a cover that is a shell script).

#include "Backup.h"
#include "Book.h"
#include "SystemLimits.h"
#include "CoverPicture.h"
#include "CoverStore.h"
#include "ForeignImport.h"
#include "TellicoExport.h"
#include "TestCatalogue.h"
#include "Upgrade.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sqlite3.h>
#include <zip.h>

using namespace exchange;

namespace {

// Only the folder is searched for; the name is appended unchecked. hostileFiles() can therefore
// ask for a name that has no fixture and replace the path afterwards.
QString fixture(const QString &name)
{
    return QFINDTESTDATA("data/foreign") + u'/' + name;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from the function it stands in: a failed open marks the running test as failed,
// but the caller goes on to its next line.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Opened read-only, so looking at a book cannot change the catalogue. The book is read into a
// value before the connection closes; no value means no book has that key. In a fresh catalogue
// the tests find the first imported book at key 1, the next at 2.
std::optional<catalogue::Book> bookAt(const QString &path, qint64 key)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::optional<catalogue::Book> book = catalogue::readBook(db, key);
    sqlite3_close(db);
    return book;
}

// Goes the whole way an import takes: upgrade the catalogue, read the file into a ForeignFile,
// hand that to importForeign(). It may run twice on one catalogue, which the second-import checks
// do. The parameter does not hide the namespace of the same name, because before :: only
// namespaces and types are looked up.
ImportReport importFile(const TestCatalogue &catalogue, const QString &path, const ForeignChoices &choices = {},
                        qsizetype *coversAdded = nullptr)
{
    catalogue::upgradeCatalogue(catalogue.path());
    const ForeignReport report = importForeign(catalogue.path(), readForeign(path), choices);
    // The returned ImportReport speaks of books only, so the number of covers goes out through the
    // pointer when the caller gave one.
    if (coversAdded)
        *coversAdded = report.coversAdded;
    return report.books;
}

// The Tellico sample's first book, as any of its files gives it.
void checkTwelveChairs(const catalogue::Book &book)
{
    // The ISBN and the cover are not checked here: the ISBN differs between the sample files, and
    // the caller looks at the cover in its own folder.
    QCOMPARE(book.author, QStringLiteral("Ильф И., Петров Е."));
    QCOMPARE(book.title, QStringLiteral("Двенадцать стульев"));
    QCOMPARE(book.note, QStringLiteral("Подарок"));
    QCOMPARE(book.facts.people, (QList<catalogue::BookPerson>{{QStringLiteral("переводчик"), QStringLiteral("Никто Н.")}}));
    QCOMPARE(book.facts.publisher, QStringLiteral("Художественная литература"));
    QCOMPARE(book.facts.year, 1987);
    QCOMPARE(book.facts.pages, 416);
    QCOMPARE(book.facts.language, QStringLiteral("Русский"));
    QCOMPARE(book.facts.series, QStringLiteral("Остап Бендер"));
    QCOMPARE(book.facts.volume, QStringLiteral("1"));
    // The order of labels is not part of what is tested, so both sides are sorted. Sorting goes by
    // code point: the capital С of "Сатира" (U+0421) comes before the small к of "классика"
    // (U+043A).
    QStringList labels = book.facts.labels;
    labels.sort();
    QCOMPARE(labels, QStringList({QStringLiteral("Сатира"), QStringLiteral("классика")}));
    QCOMPARE(book.facts.reading, catalogue::Reading::Read);
}

// A .tc holding `entries` (name, bytes), made here with libzip.
void writeZip(const QString &path, const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(archive);
    for (const auto &[name, bytes] : entries) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it only in
        // zip_close(), so the bytes must outlive the loop; they do, as `bytes` refers into the
        // list passed in.
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        QVERIFY(zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) >= 0);
    }
    // The archive is written at this point, so this result, not that of the calls above, tells
    // whether the file reached the disk.
    QCOMPARE(zip_close(archive), 0);
}

} // namespace

// The tests share no state: each works on a catalogue or folder of its own that lasts as long as
// the test, so they can run alone or in another order.
class TestForeign : public QObject
{
    Q_OBJECT

private slots:
    void tellicoFiles_data();
    void tellicoFiles();
    void tellicoKeepsWhatItCannotPlace();
    void goodreads();
    void libraryThing();
    void bookCatalogue();
    void hostileFiles_data();
    void hostileFiles();
    void manyEntriesAreNotLookedAt();
    void rowsReadOnce_data();
    void rowsReadOnce();
    void coverFollowsItsRow();
    void fileChangedAfterPreview_data();
    void fileChangedAfterPreview();
    void cancelledImportWritesNothing();
    void commandLineReadsTellico();
    void roundTrip_data();
    void roundTrip();
};

void TestForeign::tellicoFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<QStringList>("leftOut"); // by the titles the file gives its fields
    // The dates Tellico keeps (<cdate><year>…<month>…<day>…) are not fields left out.
    QTest::newRow("tc written by Tellico 3.4") << "tellico-3.4.tc" << "9785170906567" << QStringList{"Subtitle"};
    // The two samples differ in the ISBN's last digit. The weighted sum of 978517090656 is 143,
    // which makes the check digit 150 - 143 = 7; the bare file has 4, and the import must keep the
    // number as the file gives it.
    QTest::newRow("bare tellico.xml") << "tellico-bare.xml" << "9785170906564" << QStringList{"subtitle"};
}

void TestForeign::tellicoFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, isbn);
    QFETCH(QStringList, leftOut);
    // Reading alone reports the kind, the counts and the fields that have no place here; no
    // catalogue is involved yet.
    const ForeignFile read = readForeign(fixture(file));
    QCOMPARE(read.kind, ForeignKind::Tellico);
    QCOMPARE(read.leftOut, leftOut);
    QCOMPARE(read.collection, QStringLiteral("Мои книги"));
    QCOMPARE(read.bookCount, 2);
    QCOMPARE(read.covers, 1);

    const TestCatalogue catalogue;
    qsizetype coversAdded = 0;
    const ImportReport report = importFile(catalogue, fixture(file), {}, &coversAdded);
    QCOMPARE(report.booksAdded, 2);
    QCOMPARE(coversAdded, 1);
    const std::optional<catalogue::Book> first = bookAt(catalogue.path(), 1);
    QVERIFY(first);
    checkTwelveChairs(*first);
    // The cover kept as every cover is: re-encoded, named by its digest.
    QVERIFY(covers::isCoverName(first->facts.cover));
    // FF D8 are the bytes every JPEG begins with, so the stored cover is a JPEG, read back from
    // the cover folder by the name kept in the book.
    QVERIFY(covers::read(covers::folderOf(catalogue.path()), first->facts.cover).startsWith("\xFF\xD8"));
    // The file has two books and one cover, so the second book must end without one.
    QVERIFY(bookAt(catalogue.path(), 2)->facts.cover.isEmpty());
    QCOMPARE(first->facts.isbn, isbn);
    const std::optional<catalogue::Book> second = bookAt(catalogue.path(), 2);
    QVERIFY(second);
    QCOMPARE(second->author, QStringLiteral("Terry Pratchett, Neil Gaiman"));
    QCOMPARE(second->facts.year, 1990);

    // The same-book rule: a second import of the file adds nothing.
    const ImportReport again = importFile(catalogue, fixture(file));
    QCOMPARE(again.booksAdded, 0);
    // Both books are counted as already there, and the row count below confirms that nothing was
    // written twice.
    QCOMPARE(again.alreadyThere, 2);
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{"2"});
}

void TestForeign::tellicoKeepsWhatItCannotPlace()
{
    const ForeignFile read = readForeign(fixture(QStringLiteral("tellico-bare.xml")));
    QCOMPARE(read.leftOut, QStringList{"subtitle"});
    // The preview lists the places the file names. Only the first book has one, as the query below
    // shows.
    QCOMPARE(read.placeValues, QStringList{"Шкаф 1"});
    const TestCatalogue catalogue;
    // With placesFromColumn the file's place is used where it has one. restToNote puts a field
    // that has no column here into the note.
    importFile(catalogue, fixture(QStringLiteral("tellico-bare.xml")),
               {.place = QString(), .placesFromColumn = true, .toReadAsWanted = true, .restToNote = true, .addExisting = false});
    // The query's columns come joined with |. The first book has no subtitle, so its note stays
    // "Подарок"; the second has no place and falls back to "Без места", and its subtitle becomes a
    // note line with the field's name in front.
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT b.Name, p.Place, b.Des FROM Books b JOIN Place p ON "
                                           "p.IDPlace = b.Place ORDER BY b.IDKey")),
             QStringList({"Двенадцать стульев|Шкаф 1|Подарок",
                          "Good Omens|Без места|subtitle: The Nice and Accurate Prophecies"}));
}

void TestForeign::goodreads()
{
    const ForeignFile read = readForeign(fixture(QStringLiteral("goodreads.csv")));
    QCOMPARE(read.kind, ForeignKind::Goodreads);
    QVERIFY(read.leftOut.contains(QStringLiteral("My Review")));
    const TestCatalogue catalogue;
    const ImportReport report = importFile(catalogue, fixture(QStringLiteral("goodreads.csv")));
    QCOMPARE(report.booksAdded, 3);
    // A failed QCOMPARE leaves the test, so past the count of 3 the books at keys 1 to 3 can be
    // dereferenced without asking each time.
    const catalogue::Book magic = *bookAt(catalogue.path(), 1);
    QCOMPARE(magic.title, QStringLiteral("The Colour of Magic"));
    QCOMPARE(magic.facts.series, QStringLiteral("Discworld"));
    QCOMPARE(magic.facts.volume, QStringLiteral("1"));
    QCOMPARE(magic.facts.isbn, QStringLiteral("9780552124751"));
    QCOMPARE(magic.facts.reading, catalogue::Reading::Read);
    // Size and contents are checked apart, so the order of the labels is free.
    QCOMPARE(magic.facts.labels.size(), 2);
    QVERIFY(magic.facts.labels.contains(QStringLiteral("fantasy")) && magic.facts.labels.contains(QStringLiteral("favourites")));
    QCOMPARE(magic.note, QStringLiteral("На даче"));
    QCOMPARE(magic.facts.year, 1985);
    QCOMPARE(magic.facts.pages, 288);
    const catalogue::Book master = *bookAt(catalogue.path(), 2);
    QCOMPARE(master.author, QStringLiteral("Михаил Булгаков"));
    QCOMPARE(master.facts.isbn, QString());
    // By default the to-read shelf becomes the wanted mark. The next check shows that the shelf's
    // name is not kept as a label besides.
    QVERIFY(master.facts.wanted);
    QVERIFY(master.facts.labels.isEmpty());
    const catalogue::Book omens = *bookAt(catalogue.path(), 3);
    QCOMPARE(omens.author, QStringLiteral("Terry Pratchett, Neil Gaiman"));
    // A volume is text, which lets a book between two others keep its "2.5".
    QCOMPARE(omens.facts.volume, QStringLiteral("2.5"));
    // Text as well: the ten-digit number keeps its leading zeros and is not turned into a
    // thirteen-digit one.
    QCOMPARE(omens.facts.isbn, QStringLiteral("0060853980"));
    QCOMPARE(omens.facts.reading, catalogue::Reading::Reading);

    // "to read" as a book on the shelf not read yet, when the user says so.
    const TestCatalogue other;
    // The same second book with toReadAsWanted off: it is no longer wanted and has to come out as
    // Unread.
    importFile(other, fixture(QStringLiteral("goodreads.csv")),
               {.place = noPlaceName, .placesFromColumn = false, .toReadAsWanted = false, .restToNote = false, .addExisting = false});
    QVERIFY(!bookAt(other.path(), 2)->facts.wanted);
    QCOMPARE(bookAt(other.path(), 2)->facts.reading, catalogue::Reading::Unread);

    // The columns left out, into the note when asked.
    const TestCatalogue noted;
    importFile(noted, fixture(QStringLiteral("goodreads.csv")),
               {.place = noPlaceName, .placesFromColumn = false, .toReadAsWanted = true, .restToNote = true, .addExisting = false});
    // The book's own note comes first, then one "column: value" line for each column left out. The
    // line breaks inside the searched texts make sure that each stands on a line of its own.
    // Binding is looked for without a closing break, so it may be the last line.
    const QString note = bookAt(noted.path(), 1)->note;
    QVERIFY2(note.startsWith(QStringLiteral("На даче\n")) && note.contains(QStringLiteral("\nMy Review: Смешно\n"))
                 && note.contains(QStringLiteral("\nBinding: Paperback")),
             qPrintable(note));
}

void TestForeign::libraryThing()
{
    const TestCatalogue catalogue;
    const ImportReport report = importFile(catalogue, fixture(QStringLiteral("librarything.tsv")),
                                           {.place = noPlaceName, .placesFromColumn = true,
                                            .toReadAsWanted = false, .restToNote = false, .addExisting = false});
    QCOMPARE(report.booksAdded, 2);
    const catalogue::Book we = *bookAt(catalogue.path(), 1);
    QCOMPARE(we.author, QStringLiteral("Евгений Замятин"));
    QCOMPARE(we.facts.people, (QList<catalogue::BookPerson>{{QStringLiteral("переводчик"), QStringLiteral("Мирра Гинзбург")}}));
    QCOMPARE(we.facts.publisher, QStringLiteral("Эксмо"));
    QCOMPARE(we.facts.isbn, QStringLiteral("9785041036555"));
    QCOMPARE(we.facts.labels.size(), 2);
    QVERIFY(we.facts.labels.contains(QStringLiteral("антиутопия")) && we.facts.labels.contains(QStringLiteral("классика")));
    // The place comes from the file's own column because placesFromColumn is on.
    QCOMPARE(we.placeName, QStringLiteral("Your library"));
    QVERIFY(!we.facts.wanted);
    const catalogue::Book dune = *bookAt(catalogue.path(), 2);
    // Wanted although toReadAsWanted is off in this import, so here the mark does not depend on
    // that choice.
    QVERIFY(dune.facts.wanted);
    QCOMPARE(dune.facts.language, QStringLiteral("English"));
    // This book takes no place from the column and gets the one given in the choices.
    QCOMPARE(dune.placeName, noPlaceName);
}

void TestForeign::bookCatalogue()
{
    const TestCatalogue catalogue;
    const ImportReport report = importFile(catalogue, fixture(QStringLiteral("bookcatalogue.csv")));
    QCOMPARE(report.booksAdded, 2);
    const catalogue::Book mort = *bookAt(catalogue.path(), 1);
    // Several authors are joined into one text with a comma between them, the same form the
    // Goodreads and Tellico imports give.
    QCOMPARE(mort.author, QStringLiteral("Terry Pratchett, Neil Gaiman"));
    QCOMPARE(mort.facts.series, QStringLiteral("Discworld"));
    QCOMPARE(mort.facts.volume, QStringLiteral("4"));
    QCOMPARE(mort.facts.year, 1988);
    QCOMPARE(mort.facts.reading, catalogue::Reading::Read);
    QCOMPARE(mort.facts.labels, QStringList{"Fantasy"});
    const catalogue::Book picnic = *bookAt(catalogue.path(), 2);
    QCOMPARE(picnic.author, QStringLiteral("Аркадий Стругацкий, Борис Стругацкий"));
    QVERIFY(picnic.facts.wanted);
}

void TestForeign::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("bytes"); // written to a file, or empty for the fixture
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cause");
    // The document type is left open on purpose: each row adds its own entity declarations and the
    // closing ]>. The body refers to &lol;, so one body serves for an entity declared inside,
    // declared outside and not declared at all.
    const QByteArray doctype = "<?xml version=\"1.0\"?>\n<!DOCTYPE tellico [\n";
    const QByteArray books = "<tellico><collection type=\"2\"><entry><title>&lol;</title></entry></collection></tellico>";
    QTest::newRow("billion laughs")
        << doctype + "<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;\">]>\n" + books
        << "a.xml" << "сущности XML (lol)";
    QTest::newRow("external entity")
        << doctype + "<!ENTITY lol SYSTEM \"file:///etc/passwd\">]>\n" + books << "a.xml" << "сущности XML";
    // Without a document type the reference to &lol; is itself an XML error, so the cause is
    // damaged XML and not entities.
    QTest::newRow("undeclared entity")
        << QByteArray("<?xml version=\"1.0\"?>\n") + books << "a.xml" << "XML повреждён";
    // Well-formed and without entries: the collection's type alone must be enough to refuse it,
    // and the message says what the collection holds instead of books.
    QTest::newRow("video collection")
        << QByteArray("<?xml version=\"1.0\"?><tellico><collection type=\"3\" title=\"Фильмы\"/></tellico>") << "a.xml"
        << "коллекция не книг, а видео";
    QTest::newRow("cut XML")
        << QByteArray("<?xml version=\"1.0\"?><tellico><collection type=\"2\"><entry><title>Мы") << "a.xml"
        << "XML повреждён";
    QTest::newRow("zip bomb") << QByteArray() << "bomb.tc" << "архив-бомба";
    QTest::newRow("../ in a cover's name") << QByteArray() << "traversal.tc" << "за пределы архива";
    QTest::newRow("cover that is no picture") << QByteArray() << "not-a-picture.tc" << "«cover1.png» — не рисунок";
    // The header and the first book are sound, and that book's quoted comma is properly closed.
    // The quote opened before "Пикник" runs to the end of the file, so the refusal comes after a
    // good row has been read.
    QTest::newRow("Goodreads cut in a quoted field")
        << QByteArray("Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,Exclusive Shelf\n"
                      "1,Мы,Замятин,\"Замятин, Евгений\",,,,read\n2,\"Пикник на обочине,Стругацкие")
        << "a.csv" << "не закрыта";
    // One message names the absent columns together, so the user does not have to find them one
    // attempt at a time.
    QTest::newRow("Goodreads header without its columns")
        << QByteArray("Book Id,Title,Author l-f,Exclusive Shelf\n1,Мы,\"Замятин, Евгений\",read\n") << "a.csv"
        << "нет столбцов «Author», «ISBN», «ISBN13»";
}

void TestForeign::hostileFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, cause);
    // One place and one book are there beforehand, so a loss shows as well as an addition.
    const TestCatalogue catalogue({{"Кабинет", ""}}, {{"Толстой", "Война и мир", 1, ""}});
    // importFile() upgrades too. Doing it here first keeps the upgrade's own changes out of the
    // byte comparison at the end.
    catalogue::upgradeCatalogue(catalogue.path());
    QString path = fixture(name);
    // A row with no bytes of its own names a prepared fixture; the others are written into the
    // catalogue's folder, which goes away with the test.
    if (!bytes.isEmpty()) {
        path = QDir(catalogue.folder()).filePath(name);
        writeBytes(path, bytes);
    }
    const QByteArray before = fileBytes(catalogue.path());
    try {
        importFile(catalogue, path);
        QFAIL("the file was read");
    } catch (const ExchangeError &error) {
        QVERIFY2(error.Message().contains(cause), qPrintable(error.Message()));
    }
    // Byte for byte, which is stricter than counting rows: even a change that leaves the books as
    // they were would show.
    QCOMPARE(fileBytes(catalogue.path()), before);
}

void TestForeign::manyEntriesAreNotLookedAt()
{
    // 100,000 entries beside tellico.xml: only it and the cover it names are read.
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.tc"));
    QList<std::pair<QByteArray, QByteArray>> entries{{"tellico.xml", fileBytes(fixture(QStringLiteral("tellico-bare.xml")))}};
    for (int i = 0; i < 100000; ++i)
        entries.append({QByteArray("junk/") + QByteArray::number(i), QByteArray("x")});
    writeZip(path, entries);
    const ForeignFile read = readForeign(path);
    QCOMPARE(read.bookCount, 2);
    QCOMPARE(read.missingCovers, 1); // its image is inside the XML only, not in the archive
}

namespace {

// Eight columns. A row such as "1,Мы,Евгений Замятин,,,,,read" fills the first three and the last,
// leaving the second author form, the additional authors and both ISBNs empty.
const QByteArray goodreadsHeader = "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,Exclusive Shelf\n";

// Wraps entries as a collection of type 2, which is read as books; hostileFiles_data() shows type
// 3 being refused.
QByteArray tellicoEntries(const QByteArray &entries)
{
    return "<?xml version=\"1.0\"?>\n<tellico><collection type=\"2\" title=\"Книги\">" + entries
         + "</collection></tellico>\n";
}

} // namespace

void TestForeign::rowsReadOnce_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("added");
    // In the first case row 1 is the header, row 2 is added, row 3 repeats it, row 4 has no title
    // and is refused. Row 5 is the same book on another shelf, so it is not identical and is
    // added: two books in all.
    QTest::addColumn<QStringList>("identical"); // "row: reason"
    QTest::addColumn<QStringList>("refused");   // rows
    // A table's rows are its file's rows (1: the header); Tellico's are its entries, from 1.
    QTest::newRow("Goodreads: a row repeated, one without a title")
        << goodreadsHeader + "1,Мы,Евгений Замятин,,,,,read\n1,Мы,Евгений Замятин,,,,,read\n"
                             "2,,Кто-то,,,,,read\n3,Мы,Евгений Замятин,,,,,to-read\n"
        << "a.csv" << 2 << QStringList{"3: как строка 2"} << QStringList{"4"};
    // Here the entries count from 1: the first is added, the second refused, the third repeats the
    // first. The fourth differs by its read mark alone and is added.
    QTest::newRow("Tellico: an entry repeated, one without a title")
        << tellicoEntries("<entry><title>Мы</title><authors><author>Замятин Е.</author></authors></entry>"
                          "<entry><authors><author>Кто-то</author></authors></entry>"
                          "<entry><title>Мы</title><authors><author>Замятин Е.</author></authors></entry>"
                          "<entry><title>Мы</title><authors><author>Замятин Е.</author></authors><read>true</read></entry>")
        << "a.xml" << 2 << QStringList{"3: как строка 1"} << QStringList{"2"};
    // Equal once cleaned: the invisible space is dropped before rows are
    // compared (a table's row read again, Tellico's by its digest).
    QTest::newRow("Goodreads: rows equal once cleaned")
        << goodreadsHeader + "1,Мы,Евгений Замятин,,,,,read\n1,Мы\xE2\x80\x8B,Евгений Замятин,,,,,read\n"
        << "a.csv" << 1 << QStringList{"3: как строка 2"} << QStringList{};
    // E2 80 8B is U+200B, a space of zero width. Once it is dropped, the second entry equals the
    // first, so one book is added and entry 2 is reported as a repeat of 1.
    QTest::newRow("Tellico: entries equal once cleaned")
        << tellicoEntries("<entry><title>Мы</title><authors><author>Замятин Е.</author></authors></entry>"
                          "<entry><title>Мы\xE2\x80\x8B</title><authors><author>Замятин Е.</author></authors></entry>")
        << "a.xml" << 1 << QStringList{"2: как строка 1"} << QStringList{};
}

void TestForeign::rowsReadOnce()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(int, added);
    QFETCH(QStringList, identical);
    QFETCH(QStringList, refused);
    const TestCatalogue catalogue;
    const QString path = QDir(catalogue.folder()).filePath(name);
    writeBytes(path, bytes);
    const ImportReport report = importFile(catalogue, path);
    QCOMPARE(report.booksAdded, added);
    QStringList identicalSeen;
    // A repeated row is reported in the same type as a refused one: its number, and as the reason
    // the row it repeats.
    for (const Refusal &row : report.identicalRows)
        identicalSeen << QStringLiteral("%1: %2").arg(row.row).arg(row.reason);
    QCOMPARE(identicalSeen, identical);
    QStringList refusedSeen;
    for (const Refusal &row : report.refused)
        refusedSeen << QString::number(row.row);
    QCOMPARE(refusedSeen, refused);
    // A second import of the file adds nothing: its repeated rows are books already there too.
    const ImportReport again = importFile(catalogue, path);
    QCOMPARE(again.booksAdded, 0);
    // Repeated rows count this time, refused ones do not. The first case gives 2 + 1 = 3: rows 2,
    // 3 and 5, without the untitled row 4.
    QCOMPARE(again.alreadyThere, added + identical.size());
}

void TestForeign::coverFollowsItsRow()
{
    // The book's title loses an invisible character on the way in; its cover
    // still finds it, and the book before it of the same author gets none.
    QByteArray xml = fileBytes(fixture(QStringLiteral("tellico-bare.xml")));
    xml.replace("<title>Двенадцать стульев</title>", "<title>Двенадцать\xE2\x80\x8B стульев</title>");
    // Puts a book without a cover in front of the one that has it, by the same two authors and
    // with a title that begins alike. A cover matched by author, by a part of the title or by the
    // old position would land on the wrong book.
    xml.replace("<entry id=\"1\">", "<entry id=\"0\"><title>Двенадцать стульев (черновик)</title><authors><author>Ильф "
                                    "И.</author><author>Петров Е.</author></authors></entry><entry id=\"1\">");
    const TestCatalogue catalogue;
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("a.xml"));
    writeBytes(path, xml);
    qsizetype coversAdded = 0;
    const ImportReport report = importFile(catalogue, path, {}, &coversAdded);
    QCOMPARE(report.booksAdded, 3);
    // Entries count from 1, and the book with the invisible character is now the second.
    QCOMPARE(report.cleanedRows, std::vector<int>{2});
    QCOMPARE(coversAdded, 1);
    QVERIFY(bookAt(catalogue.path(), 1)->facts.cover.isEmpty());
    QCOMPARE(bookAt(catalogue.path(), 2)->title, QStringLiteral("Двенадцать стульев"));
    QVERIFY(covers::isCoverName(bookAt(catalogue.path(), 2)->facts.cover));
}

void TestForeign::fileChangedAfterPreview_data()
{
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QString>("cause");
    const QByteArray good = fileBytes(fixture(QStringLiteral("tellico-bare.xml")));
    // Cut after its first book: that book is written before the cut is found.
    QTest::newRow("cut after its first book") << good.left(good.indexOf("<entry id=\"2\">")) << "XML повреждён";
    // The new file has no books at all, so the entity check has to work on the second reading by
    // itself.
    QTest::newRow("now holding an entity")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE tellico [<!ENTITY lol \"lol\">]>\n<tellico/>")
        << "сущности XML";
    QTest::newRow("now a video collection")
        << QByteArray("<?xml version=\"1.0\"?><tellico><collection type=\"3\"/></tellico>") << "коллекция не книг";
}

// Between the preview and the import the user may keep the dialog open while the file changes. The
// import reads the file again, so whatever the preview refuses must be refused here too.
void TestForeign::fileChangedAfterPreview()
{
    QFETCH(QByteArray, replacement);
    QFETCH(QString, cause);
    const TestCatalogue catalogue({{"Кабинет", ""}}, {{"Толстой", "Война и мир", 1, ""}});
    catalogue::upgradeCatalogue(catalogue.path());
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("a.xml"));
    writeBytes(path, fileBytes(fixture(QStringLiteral("tellico-bare.xml"))));
    // Made from the sound file; its counts and kind no longer hold once the file is replaced, yet
    // it is what the import is given.
    const ForeignFile read = readForeign(path);
    writeBytes(path, replacement);
    const QByteArray before = fileBytes(catalogue.path());
    try {
        importForeign(catalogue.path(), read, {});
        QFAIL("the changed file was imported");
    } catch (const ExchangeError &error) {
        QVERIFY2(error.Message().contains(cause), qPrintable(error.Message()));
    }
    // For the cut file this shows that the book already written was taken back.
    QCOMPARE(fileBytes(catalogue.path()), before);
    // A failed import leaves no backup behind. Hidden files are listed too, so a half-made one
    // would show. Listing a folder that does not exist gives an empty list, so the check also
    // holds when none was made.
    QVERIFY(QDir(backup::folderOf(catalogue.path())).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestForeign::cancelledImportWritesNothing()
{
    QByteArray bytes = goodreadsHeader;
    // Each row has its own number and title, so none is dropped as a repeat and the total stays at
    // 1500.
    for (int i = 0; i < 1500; ++i)
        bytes += QByteArray::number(i) + ",Книга " + QByteArray::number(i) + ",Автор,,,,,read\n";
    const TestCatalogue catalogue;
    catalogue::upgradeCatalogue(catalogue.path());
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("a.csv"));
    writeBytes(path, bytes);
    const ForeignFile read = readForeign(path);
    QCOMPARE(read.bookCount, 1500);
    qint64 asked = 0;
    // The import goes on while the callback returns true. The first question at 1000 books or more
    // stops it, and `asked` keeps the highest number it was told. A wrong total would stop it at
    // the first question.
    const ForeignReport report = importForeign(catalogue.path(), read, {}, [&](qint64 done, qint64 total) {
        asked = std::max(asked, done);
        return total == 1500 && done < 1000;
    });
    QVERIFY(report.books.cancelled);
    QVERIFY2(asked >= 1000 && asked < 1500, qPrintable(QString::number(asked))); // stopped on the way, not at the end
    // A thousand books or so had been taken in when it stopped; none of them may remain.
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{"0"});
    QVERIFY(QDir(backup::folderOf(catalogue.path())).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestForeign::commandLineReadsTellico()
{
    const TestCatalogue catalogue;
    QProcess tool;
    // Unlike importFile(), the test does not upgrade the catalogue before the program gets it. The
    // program's path comes from the build as a macro.
    tool.start(QStringLiteral(STELLANA_CSV_PROGRAM),
               {QStringLiteral("import"), catalogue.path(), fixture(QStringLiteral("tellico-3.4.tc"))});
    // False when the program did not start or is still running after a minute, so the exit code
    // below is looked at only once there is one.
    QVERIFY(tool.waitForFinished(60000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    QVERIFY2(tool.exitCode() == 0, qPrintable(out + QString::fromUtf8(tool.readAllStandardError())));
    QVERIFY2(out.contains(QStringLiteral("Файл: Tellico")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Добавлено книг: 2.")), qPrintable(out));
    checkTwelveChairs(*bookAt(catalogue.path(), 1));
}

void TestForeign::roundTrip_data()
{
    QTest::addColumn<bool>("throughTellico");
    QTest::newRow("our .tc read back") << false;
    QTest::newRow("our .tc opened and saved by Tellico 3.4") << true;
}

void TestForeign::roundTrip()
{
    QFETCH(bool, throughTellico);
    const QString script = QFINDTESTDATA("../scripts/tellico-dbus.sh");
    // The helper's answer serves both as the condition and as the reason shown for the skip. The
    // row that reads our own file back runs everywhere.
    if (throughTellico && linuxPeersCannotRun())
        QSKIP(linuxPeersCannotRun());
    if (throughTellico) {
        // Gathers all the absent programs before reporting, so that one run names the whole list.
        QStringList missing;
        for (const char *program : {"tellico", "Xvfb", "dbus-run-session", "gdbus"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                missing << QString::fromLatin1(program);
        // CI (.ci/run) has scripts/setup.sh install them: there a missing one is a fault, not a skip.
        if (!missing.isEmpty() && qEnvironmentVariableIsSet("STELLANA_PEERS_REQUIRED"))
            QFAIL(qPrintable(missing.join(u' ') + QStringLiteral(" missing: scripts/setup.sh installs them")));
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing.join(u' ') + QStringLiteral(" not installed (scripts/setup.sh installs them)")));
    }
    // Texts chosen to strain the format: a line break inside a note, & and < > in a title, which
    // XML must escape, and a place that has a description beside one that has none.
    const TestCatalogue catalogue({{"Кабинет", "Кабинет, шкаф у окна"}, {"Дача", ""}},
                                  {{"Ильф И., Петров Е.", "Двенадцать стульев", 1, "Подарок\nс надписью"},
                                   {"Толстой Л. Н.", "Война и мир", 2, ""},
                                   {"Pratchett T.", "Mort & <Death>", 1, ""}});
    catalogue::upgradeCatalogue(catalogue.path());
    catalogue::BookFacts chairs;
    chairs.isbn = QStringLiteral("9785170906567");
    chairs.people = {{QStringLiteral("переводчик"), QStringLiteral("Ланн Е.")},
                     {QStringLiteral("художник"), QStringLiteral("Кукрыниксы")}};
    chairs.city = QStringLiteral("Москва");
    chairs.publisher = QStringLiteral("АСТ");
    chairs.year = 2016;
    chairs.pages = 416;
    chairs.language = QStringLiteral("Русский");
    chairs.series = QStringLiteral("Остап Бендер");
    chairs.volume = QStringLiteral("1");
    chairs.seriesVolumes = 2;
    chairs.seriesFullTitle = QStringLiteral("Приключения Остапа Бендера");
    chairs.labels = {QStringLiteral("классика"), QStringLiteral("сатира")};
    chairs.reading = catalogue::Reading::Read;
    // Being read and wanted at once: the two marks must travel apart, not one in place of the
    // other. The third book gets no facts, so empty fields have to come back empty too.
    catalogue::BookFacts war;
    war.reading = catalogue::Reading::Reading;
    war.wanted = true;
    QImage picture(300, 450, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    // The picture has to be stored first: what the book keeps is the name that covers::keep()
    // returns, and writeFacts() below writes it with the other facts.
    chairs.cover = covers::keep(covers::folderOf(catalogue.path()), picture::coverFromImage(picture));
    {
        // A connection for this step only, closed before the export opens the catalogue by its
        // path.
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(catalogue.path()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        catalogue::writeFacts(db, 1, chairs);
        catalogue::writeFacts(db, 2, war);
        sqlite3_close(db);
    }
    const QString ours = QDir(catalogue.folder()).filePath(QStringLiteral("наш.tc"));
    QCOMPARE(exportTellico(catalogue.path(), ours), 3);
    // The file to be read back: ours as written, or in the other row what Tellico saved after
    // opening it.
    QString read = ours;
    if (throughTellico) {
        read = QDir(catalogue.folder()).filePath(QStringLiteral("tellico.tc"));
        QProcess tellico;
        tellico.start(QStringLiteral("bash"), {script, ours, read});
        QVERIFY(tellico.waitForFinished(120000));
        QVERIFY2(tellico.exitCode() == 0, tellico.readAllStandardError().constData());
    }
    // Only one of the two places exists here. "Дача" has to be created from the file, or the
    // comparison of place names fails for the second book.
    const TestCatalogue again(QList<PlaceRow>{{"Кабинет", ""}});
    const ImportReport report =
        importFile(again, read, {.place = QString(), .placesFromColumn = true, .toReadAsWanted = true, .restToNote = false, .addExisting = false});
    QCOMPARE(report.booksAdded, 3);
    // Export and import both keep the books' order, so the same key means the same book in the two
    // catalogues.
    for (qint64 key = 1; key <= 3; ++key) {
        catalogue::Book before = *bookAt(catalogue.path(), key);
        catalogue::Book after = *bookAt(again.path(), key);
        // These are copies; sorting both sides keeps the order of labels out of the comparison of
        // facts.
        before.facts.labels.sort();
        after.facts.labels.sort();
        // The cover comes back as a picture of the same size (kept again, so not the same bytes).
        QCOMPARE(after.facts.cover.isEmpty(), before.facts.cover.isEmpty());
        if (!before.facts.cover.isEmpty())
            QCOMPARE(QImage::fromData(covers::read(covers::folderOf(again.path()), after.facts.cover)).size(),
                     QSize(300, 450));
        // A cover's name is the digest of its bytes, and the encoding again changed those. With
        // the size checked above, both names are cleared so that the facts can be compared whole.
        before.facts.cover.clear();
        after.facts.cover.clear();
        QCOMPARE(after.author, before.author);
        QCOMPARE(after.title, before.title);
        QCOMPARE(after.placeName, before.placeName);
        QCOMPARE(after.note, before.note);
        QCOMPARE(after.facts.people, before.facts.people);
        // Compares the facts in one go, the city and the series' full title among them, and on a
        // failure prints what came back.
        QVERIFY2(after.facts == before.facts, qPrintable(catalogue::describeFacts(after.facts).join(u'|')));
    }
}

// QImage works without a GUI application, so a core one is enough even for the tests with covers.
QTEST_GUILESS_MAIN(TestForeign)
#include "tst_foreign.moc"
