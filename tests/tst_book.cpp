// The one owner of a book's facts: a book read with everything beside it,
// added, changed and deleted only while it still holds what its writer saw.

#include "Book.h"
#include "BookLabels.h"
#include "CatalogueDoor.h"
#include "SchemaVersion.h"
#include "TestCatalogue.h"
#include "Upgrade.h"

#include <QTemporaryDir>

#include <QtTest>

// Lets BookFacts travel in a QVariant, as a test data column needs. It must stand outside any
// namespace and before refusedDetails_data() uses the type.
Q_DECLARE_METATYPE(catalogue::BookFacts)

using catalogue::Book;
using catalogue::WriteResult;

namespace {

// Keys follow the order of the rows: Кабинет is place 1, Дача is place 2. The SQL and the expected
// rows below use these numbers, so a new place belongs at the end.
const QList<PlaceRow> places = {{"Кабинет", ""}, {"Дача", ""}};
// The third value is the key of a place above, the fourth the note. Tests name these books by keys
// 1 and 2.
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Том 1"}, // 1
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},   // 2
};

// Each row comes back as one string with "|" between the columns. A missing note is turned into an
// empty one, so both end the string with a bare "|".
const QString bookRows = QStringLiteral("SELECT IDKey, Avtor, Name, Place, coalesce(Des, '') FROM Books "
                                        "ORDER BY IDKey");
// Shows the number as it was typed; the 13-digit form in the third column is left out.
const QString isbnRows = QStringLiteral("SELECT Book, Typed FROM BookIsbn ORDER BY Book");

// Throws because QVERIFY can't be used here: on failure it does a plain return, which a function
// with a result doesn't allow.
Book readOrFail(sqlite3 *db, qint64 key)
{
    const std::optional<Book> book = catalogue::readBook(db, key);
    if (!book)
        throw std::runtime_error("no such book");
    return *book;
}

} // namespace

// Each test that needs a catalogue makes its own, so the order of the tests doesn't matter. The
// functions under test work through db, while file plays the other program and looks at the tables
// directly.
class TestBook : public QObject
{
    Q_OBJECT
private slots:
    void readsEverything();
    void addsWithNewOrKeptKeys();
    void changesAgainstWhatWasSeen_data();
    void changesAgainstWhatWasSeen();
    void deletesAgainstWhatWasSeen_data();
    void deletesAgainstWhatWasSeen();
    void detailsKeptAndReplaced();
    void namesOneIgnoringCaseAndYo();
    void refusedDetails_data();
    void refusedDetails();
    void volumesInOrder();
    void missingVolumes_data();
    void missingVolumes();
    void upgradeKeepsBooksAndLoans();
    void labelsRenamedMergedDeleted();
};

void TestBook::readsEverything()
{
    TestCatalogue file(places, books);
    // Gives the ISBN in both forms: 5170904347 becomes 9785170904341 with 978 in front and a new
    // check digit.
    file.exec(QStringLiteral("INSERT INTO BookIsbn VALUES (2, '5170904347', '9785170904341')"));
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Read);
    const Book pushkin = readOrFail(db.get(), 2);
    QCOMPARE(pushkin.author, QStringLiteral("Пушкин А. С."));
    QCOMPARE(pushkin.place, 2);
    QCOMPARE(pushkin.placeName, QStringLiteral("Дача"));
    // What comes back is the number as typed, not the 13-digit form stored beside it.
    QCOMPARE(pushkin.facts.isbn, QStringLiteral("5170904347"));
    QCOMPARE(readOrFail(db.get(), 1).facts.isbn, QString());
    // An unknown key gives no book at all, which differs from a book with empty fields.
    QVERIFY(!catalogue::readBook(db.get(), 3));
}

// A transfer keeps the keys it is given; anything else gets new ones, with
// its ISBN beside it.
void TestBook::addsWithNewOrKeptKeys()
{
    TestCatalogue file(places, books);
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    Book added;
    added.key = 40;
    added.author = QStringLiteral("Чехов А. П.");
    added.title = QStringLiteral("Рассказы");
    added.place = 1;
    // Typed with hyphens; the row read back below holds 5170904347, so they are dropped before the
    // number is stored.
    added.facts.isbn = QStringLiteral("5-17-090434-7");
    {
        catalogue::BookAdder kept(db.get(), catalogue::BookAdder::Keys::Kept);
        QCOMPARE(kept.add(added, QStringLiteral("записать")), 40);
    }
    // Without Keys::Kept the adder passes over the key in the book. It is still 40 here, yet the
    // new book gets 41, the next after the highest in use.
    catalogue::BookAdder assigned(db.get());
    added.facts.isbn.clear();
    QCOMPARE(assigned.add(added, QStringLiteral("записать")), 41);
    // A single row: book 41 was added with its ISBN cleared, and no empty row is stored for it.
    QCOMPARE(file.rows(isbnRows), QStringList{"40|5170904347"});
    // Five digits are neither an ISBN-10 nor an ISBN-13, so the whole book is refused.
    added.facts.isbn = QStringLiteral("12345");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, assigned.add(added, QStringLiteral("записать")));
}

// What another copy of the program did meanwhile: nothing, or changed the
// book or its ISBN, or deleted it.
void TestBook::changesAgainstWhatWasSeen_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("booksAfter");

    // What the test's own edit leaves behind: a longer title, place 2 and no note for book 1, with
    // book 2 untouched. Only the first row gets that far; the others must show what the other
    // program left.
    const QStringList asTyped{"1|Толстой Л. Н.|Война и мир. Том 1|2|", "2|Пушкин А. С.|Евгений Онегин|2|"};
    QTest::newRow("nothing") << QString() << int(WriteResult::Written) << asTyped;
    QTest::newRow("note changed") << "UPDATE Books SET Des = 'Зачитан' WHERE IDKey = 1"
                                  << int(WriteResult::ChangedMeanwhile)
                                  << QStringList{"1|Толстой Л. Н.|Война и мир|1|Зачитан",
                                                 "2|Пушкин А. С.|Евгений Онегин|2|"};
    // The book's own row is the same as before, but its place now has another name than the one
    // its writer saw. That counts as a change too.
    QTest::newRow("place renamed") << "UPDATE Place SET Place = 'Спальня' WHERE IDPlace = 1"
                                   << int(WriteResult::ChangedMeanwhile)
                                   << QStringList{"1|Толстой Л. Н.|Война и мир|1|Том 1",
                                                  "2|Пушкин А. С.|Евгений Онегин|2|"};
    // The number is kept in another table, so comparing the Books row alone would miss this.
    QTest::newRow("ISBN given") << "INSERT INTO BookIsbn VALUES (1, '5170904347', '9785170904341')"
                                << int(WriteResult::ChangedMeanwhile)
                                << QStringList{"1|Толстой Л. Н.|Война и мир|1|Том 1",
                                               "2|Пушкин А. С.|Евгений Онегин|2|"};
    // A book that no longer exists has its own result, and the edit must not bring it back.
    QTest::newRow("deleted") << "DELETE FROM Books WHERE IDKey = 1" << int(WriteResult::Gone)
                             << QStringList{"2|Пушкин А. С.|Евгений Онегин|2|"};
}

void TestBook::changesAgainstWhatWasSeen()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, result);
    QFETCH(QStringList, booksAfter);
    TestCatalogue file(places, books);
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    // Has to be read before the other program's change is made; read after it, the book would
    // match and every row would end in a write.
    const Book seen = readOrFail(db.get(), 1);
    if (!meanwhile.isEmpty())
        file.exec(meanwhile);
    Book typed = seen;
    typed.title += QStringLiteral(". Том 1");
    typed.note.clear();
    typed.place = 2;
    // X stands for a check digit of 10: the weighted sum of the first nine digits is 199, and 199
    // + 10 = 209 is a multiple of 11.
    typed.facts.isbn = QStringLiteral("080442957X");
    // Compared as int, the type of the data column.
    QCOMPARE(int(catalogue::changeBook(db.get(), seen, typed)), result);
    // Checked after a refusal as well: none of the new title, place or note may have been written.
    QCOMPARE(file.rows(bookRows), booksAfter);
    if (result == int(WriteResult::Written))
        QCOMPARE(file.rows(isbnRows), QStringList{"1|080442957X"});
}

// The catalogue starts with two books. One is left when the delete goes through, or when the other
// program was first; a refused delete leaves both.
void TestBook::deletesAgainstWhatWasSeen_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("booksLeft");
    QTest::newRow("nothing") << QString() << int(WriteResult::Written) << 1;
    QTest::newRow("ISBN taken away") << "DELETE FROM BookIsbn" << int(WriteResult::ChangedMeanwhile) << 2;
    QTest::newRow("title changed") << "UPDATE Books SET Name = 'Онегин' WHERE IDKey = 2"
                                   << int(WriteResult::ChangedMeanwhile) << 2;
    QTest::newRow("deleted") << "DELETE FROM Books WHERE IDKey = 2" << int(WriteResult::Gone) << 1;
}

void TestBook::deletesAgainstWhatWasSeen()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, result);
    QFETCH(int, booksLeft);
    TestCatalogue file(places, books);
    // Put in before the book is read, so the ISBN is part of what the writer saw and taking it
    // away counts as a change.
    file.exec(QStringLiteral("INSERT INTO BookIsbn VALUES (2, '5170904347', '9785170904341')"));
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    const Book seen = readOrFail(db.get(), 2);
    if (!meanwhile.isEmpty())
        file.exec(meanwhile);
    QCOMPARE(int(catalogue::deleteBook(db.get(), seen)), result);
    QCOMPARE(file.rows(QStringLiteral("SELECT count(*) FROM Books")).value(0).toInt(), booksLeft);
    // The ISBN goes together with its book; a row left behind would point at a key that no longer
    // exists.
    if (result == int(WriteResult::Written))
        QCOMPARE(file.rows(isbnRows), QStringList());
}

namespace {

// Puts something in each table that detailsKeptAndReplaced() later expects to be empty. The volume
// is text, as "3а" shows, while seriesVolumes is the number of volumes in the whole set.
catalogue::BookFacts fullFacts()
{
    catalogue::BookFacts facts;
    facts.isbn = QStringLiteral("5170904347");
    facts.people = {{QStringLiteral("переводчик"), QStringLiteral("Ланн Е.")},
                    {QStringLiteral("художник"), QStringLiteral("Кукрыниксы")}};
    facts.city = QStringLiteral("М.");
    facts.publisher = QStringLiteral("Художественная литература");
    facts.year = 1978;
    facts.pages = 432;
    facts.series = QStringLiteral("Собрание сочинений");
    facts.volume = QStringLiteral("3а");
    facts.seriesVolumes = 12;
    facts.seriesFullTitle = QStringLiteral("Собрание сочинений в 12 томах");
    facts.labels = {QStringLiteral("детские"), QStringLiteral("подарок")};
    facts.reading = catalogue::Reading::Reading;
    facts.wanted = true;
    return facts;
}

} // namespace

// Every detail is read back as written; writing again replaces them all, and
// a book without details leaves no rows beside it.
void TestBook::detailsKeptAndReplaced()
{
    TestCatalogue file(places, books);
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    catalogue::writeFacts(db.get(), 1, fullFacts());
    QCOMPARE(catalogue::readFacts(db.get(), 1), fullFacts());
    // The details written for book 1 must not turn up on its neighbour.
    QCOMPARE(catalogue::readFacts(db.get(), 2), catalogue::BookFacts());

    catalogue::BookFacts fewer;
    fewer.labels = {QStringLiteral("подарок")};
    // Writing replaces and doesn't merge: the ISBN, people, imprint, series and status not named
    // in the new facts are gone afterwards. To change one detail, read the facts, alter them and
    // write them all back.
    catalogue::writeFacts(db.get(), 1, fewer);
    QCOMPARE(catalogue::readFacts(db.get(), 1), fewer);
    catalogue::writeFacts(db.get(), 1, {});
    // Rows are counted instead of reading the facts back, because a leftover row of empty values
    // could read the same as no row.
    for (const char *table : {"BookPeople", "BookImprint", "BookSeries", "BookLabels", "BookStatus", "BookIsbn"})
        QCOMPARE(file.rows(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), QStringList{"0"});
    // The series and labels stay for the next book that takes them.
    QCOMPARE(file.rows(QStringLiteral("SELECT Name, Volumes FROM Series")), QStringList{"Собрание сочинений|12"});

    // A deleted book takes its details with it.
    catalogue::writeFacts(db.get(), 2, fullFacts());
    // The book is read again just before the call, since the delete compares it with what is
    // stored, details included. A copy from before writeFacts() would be refused.
    QCOMPARE(int(catalogue::deleteBook(db.get(), readOrFail(db.get(), 2))), int(WriteResult::Written));
    QCOMPARE(file.rows(QStringLiteral("SELECT count(*) FROM BookLabels")), QStringList{"0"});
}

// Names of series and labels are matched without regard to case, ё or е, and extra spaces, and the
// spelling that came first is the one kept and read back.
void TestBook::namesOneIgnoringCaseAndYo()
{
    TestCatalogue file(places, books);
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    catalogue::BookFacts first;
    first.series = QStringLiteral("Жизнь замечательных людей");
    // Two spellings of one label on one book: they must end as one label, and the book must carry
    // it once.
    first.labels = {QStringLiteral("Ёлка"), QStringLiteral("ёлка")};
    catalogue::writeFacts(db.get(), 1, first);
    catalogue::BookFacts second;
    // Differs from the stored name in case, in the spaces at both ends and in the double space
    // inside, so a match needs all three evened out.
    second.series = QStringLiteral("  жизнь  ЗАМЕЧАТЕЛЬНЫХ людей ");
    second.labels = {QStringLiteral("елка")};
    catalogue::writeFacts(db.get(), 2, second);
    QCOMPARE(file.rows(QStringLiteral("SELECT Name FROM Series")), QStringList{"Жизнь замечательных людей"});
    QCOMPARE(file.rows(QStringLiteral("SELECT Name FROM Labels")), QStringList{"Ёлка"});
    QCOMPARE(catalogue::readFacts(db.get(), 1).labels, QStringList{"Ёлка"});
    QCOMPARE(catalogue::readFacts(db.get(), 2).series, QStringLiteral("Жизнь замечательных людей"));
}

// What the editor and the import refuse, naming the field; nothing is written.
void TestBook::refusedDetails_data()
{
    QTest::addColumn<catalogue::BookFacts>("facts");
    QTest::addColumn<QString>("reason");
    // Starts from empty facts and applies one change, so a refusal can come only from what the row
    // sets.
    const auto with = [](auto change) {
        catalogue::BookFacts facts;
        change(facts);
        return facts;
    };
    QTest::newRow("year 1449") << with([](auto &f) { f.year = 1449; }) << "год издания 1449";
    // Counted from maxYear() instead of written as a number, so the row stays right when that
    // limit moves. The expected words leave the year out for the same reason.
    QTest::newRow("year after next") << with([](auto &f) { f.year = catalogue::maxYear() + 1; }) << "год издания";
    QTest::newRow("pages negative") << with([](auto &f) { f.pages = -1; }) << "число страниц";
    // The series is filled in because a volume without one is refused for another reason, as the
    // next row shows. With 20 characters allowed, 21 is the first length too many.
    QTest::newRow("volume of 21") << with([](auto &f) {
        f.series = QStringLiteral("С");
        f.volume = QString(21, u'1');
    }) << "номер в серии длиннее 20 знаков";
    QTest::newRow("volume without series") << with([](auto &f) { f.volume = QStringLiteral("2"); })
                                           << "название серии пустое";
    // One more than the 255 characters allowed.
    QTest::newRow("series of 256") << with([](auto &f) { f.series = QString(256, u'с'); })
                                   << "название серии длиннее 255 знаков";
    // Spaces alone count as no name.
    QTest::newRow("blank label") << with([](auto &f) { f.labels = {QStringLiteral("  ")}; })
                                 << "пустое название метки";
    QTest::newRow("label with a line break") << with([](auto &f) { f.labels = {QStringLiteral("дет\nские")}; })
                                             << "есть управляющий знак";
    // The message quotes the person's name, so that the right one can be found among several.
    QTest::newRow("person without role") << with([](auto &f) { f.people = {{QString(), QStringLiteral("Ланн Е.")}}; })
                                         << "у участника «Ланн Е.» не указана роль";
}

// Takes the same facts down both ways: checkFacts() returns the reason as text for a caller that
// wants to show it, and writeFacts() throws, so a caller that skips the check still can't store
// them.
void TestBook::refusedDetails()
{
    QFETCH(catalogue::BookFacts, facts);
    QFETCH(QString, reason);
    QVERIFY2(catalogue::checkFacts(facts).contains(reason), qPrintable(catalogue::checkFacts(facts)));
    TestCatalogue file(places, books);
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, catalogue::writeFacts(db.get(), 1, facts));
    // The refusal must leave nothing half written: the book reads as one without details.
    QCOMPARE(catalogue::readFacts(db.get(), 1), catalogue::BookFacts());
}

void TestBook::volumesInOrder()
{
    QStringList volumes{QStringLiteral("10а"), QStringLiteral("без номера"), QStringLiteral("2"),
                        QStringLiteral("12.1"), QStringLiteral("10"), QStringLiteral("3а"), QStringLiteral("3"),
                        QStringLiteral("012")};
    // Volumes go by their leading number and not as text, so 2 comes before 10. A bare number
    // precedes the same number with a letter, 012 counts as 12 and stands before 12.1, and text
    // without a number goes last. No two entries rank equal, so the result doesn't depend on
    // std::sort keeping their order.
    std::sort(volumes.begin(), volumes.end(), catalogue::volumeLess);
    QCOMPARE(volumes, (QStringList{"2", "3", "3а", "10", "10а", "012", "12.1", "без номера"}));
}

void TestBook::missingVolumes_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<int>("volumes");
    QTest::addColumn<QString>("text");
    QTest::newRow("none missing") << QList<int>{3, 1, 2} << 3 << QString();
    // A count of 0 means that the size of the set is unknown; the search then ends at the highest
    // number held, here 3. Having volume 2 twice makes no difference.
    QTest::newRow("none missing, count unknown") << QList<int>{1, 2, 2, 3} << 0 << QString();
    // With 12 volumes in the set the search goes on past 11, the highest held, so 12 is reported
    // along with 10.
    QTest::newRow("some") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11} << 12 << "нет томов: 10, 12";
    QTest::newRow("one") << QList<int>{1, 3} << 0 << "нет тома: 2";
    // Eight missing in a row, 2 to 9, are written as a range and not one by one.
    QTest::newRow("a run") << QList<int>{1, 10} << 0 << "нет томов: 2–9";
    // Volume 14 is held though the set claims 12, so the higher of the two ends the search and 13
    // is missing as well.
    QTest::newRow("beyond the set's count") << QList<int>{1, 2, 14} << 12 << "нет томов: 3–13";
    // 0 stands for a volume without a number and fills no gap, so both volumes of the set are
    // missing. Two neighbours are joined by a comma, not a dash.
    QTest::newRow("nothing numbered") << QList<int>{0} << 2 << "нет томов: 1, 2";
}

void TestBook::missingVolumes()
{
    QFETCH(QList<int>, numbers);
    QFETCH(int, volumes);
    QFETCH(QString, text);
    // The first function finds the numbers, the second puts them into words; an empty list must
    // give an empty text, not a heading with nothing after it.
    QCOMPARE(catalogue::missingVolumesText(catalogue::missingVolumes(numbers, volumes)), text);
}

// A file of the version before the details, books and a loan in it: the
// upgrade keeps every one, and the details can be written then.
void TestBook::upgradeKeepsBooksAndLoans()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    {
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        // Holds the handle for this block only, so the old file is closed before the upgrade opens
        // it.
        const SqliteConnection db(raw);
        // Reckoned from the current version, so the test follows the schema and starts one step
        // behind it.
        const int before = catalogue::schemaVersion() - 1;
        // join() puts a semicolon between the statements but none after the last, so the text
        // added here begins with one. sqlite3_exec() then runs the whole as a single script.
        QString sql = catalogue::schemaOfVersion(before).join(QStringLiteral(";\n"))
            + QStringLiteral(";INSERT INTO Place (Place) VALUES ('Кабинет');"
                             "INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Толстой Л. Н.', 'Война и мир', 1, NULL),"
                             " ('Пушкин А. С.', 'Онегин', 1, 'заметка');"
                             "INSERT INTO BookIsbn VALUES (2, '5170904347', '9785170904341');"
                             "INSERT INTO People (Name, FoldedName) VALUES ('Иванов И.', 'иванов и.');"
                             "INSERT INTO Loans (Book, Person, LentOn) VALUES (1, 1, '2026-12-01');");
        QCOMPARE(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Marks the file as being of the older version. The tables alone don't record this, and
        // the upgrade has to know where to start.
        catalogue::stampVersion(raw, before);
    }
    const std::optional<catalogue::Upgraded> upgraded = catalogue::upgradeCatalogue(path);
    QVERIFY(upgraded);
    QCOMPARE(upgraded->to, catalogue::schemaVersion());
    const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
    QCOMPARE(catalogue::bookCount(db.get()), 2);
    QCOMPARE(readOrFail(db.get(), 2).facts.isbn, QStringLiteral("5170904347"));
    // The loan was entered without a return date, so it must still count as open after the
    // upgrade.
    QCOMPARE(catalogue::number(db.get(), "SELECT count(*) FROM Loans WHERE Book = 1 AND ReturnedOn IS NULL", {}), 1);
    catalogue::writeFacts(db.get(), 1, fullFacts());
    QCOMPARE(catalogue::readFacts(db.get(), 1), fullFacts());
}

// A label renamed onto another's name (ignoring case and ё/е) becomes that
// one, a book with both keeping one; a deleted label leaves its books.
void TestBook::labelsRenamedMergedDeleted()
{
    TestCatalogue file(places, books);
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    catalogue::BookFacts both;
    both.labels = {QStringLiteral("детские"), QStringLiteral("Для детей")};
    catalogue::writeFacts(db.get(), 1, both);
    catalogue::BookFacts one;
    one.labels = {QStringLiteral("Для детей")};
    catalogue::writeFacts(db.get(), 2, one);
    // Found by a name in another case than the stored one. The result is used unchecked, which
    // holds because the label was written just above.
    const qint64 forChildren = catalogue::labelNamed(db.get(), QStringLiteral("для детей"))->key;
    // The new name, once trimmed, matches the label "детские", so the two become one. Go on with
    // the key returned, as the one passed in may be gone.
    const qint64 kept = catalogue::renameLabel(db.get(), forChildren, QStringLiteral("  Детские "));
    QCOMPARE(kept, catalogue::labelNamed(db.get(), QStringLiteral("детские"))->key);
    // The label left takes the spelling just typed, with its capital letter. This differs from
    // writeFacts(), where the first spelling stays.
    QCOMPARE(file.rows(QStringLiteral("SELECT Name FROM Labels")), QStringList{"Детские"});
    // This book had both labels, so after the merge it would hold the same one twice unless the
    // second link were dropped.
    QCOMPARE(catalogue::readFacts(db.get(), 1).labels, QStringList{"Детские"});
    QCOMPARE(catalogue::readFacts(db.get(), 2).labels, QStringList{"Детские"});
    QCOMPARE(catalogue::labelUses(db.get()).front().books, 2);
    // A name of spaces only is refused, and the label is still there for the delete that follows.
    QVERIFY_THROWS_EXCEPTION(Exception, catalogue::renameLabel(db.get(), kept, QStringLiteral("   ")));
    catalogue::deleteLabel(db.get(), kept);
    // The links to both books go with the label, while the books themselves stay, as the count
    // below shows.
    QCOMPARE(file.rows(QStringLiteral("SELECT count(*) FROM BookLabels")), QStringList{"0"});
    QCOMPARE(catalogue::bookCount(db.get()), 2);
}

QTEST_MAIN(TestBook)
#include "tst_book.moc"
