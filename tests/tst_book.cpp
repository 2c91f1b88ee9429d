// The one owner of a book's facts: a book read with everything beside it,
// added, changed and deleted only while it still holds what its writer saw.

#include "Book.h"
#include "CatalogueDoor.h"
#include "TestCatalogue.h"

#include <QtTest>

using catalogue::Book;
using catalogue::WriteResult;

namespace {

const QList<PlaceRow> places = {{"Кабинет", ""}, {"Дача", ""}};
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Том 1"}, // 1
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},   // 2
};

const QString bookRows = QStringLiteral("SELECT IDKey, Avtor, Name, Place, coalesce(Des, '') FROM Books "
                                        "ORDER BY IDKey");
const QString isbnRows = QStringLiteral("SELECT Book, Typed FROM BookIsbn ORDER BY Book");

Book readOrFail(sqlite3 *db, qint64 key)
{
    const std::optional<Book> book = catalogue::readBook(db, key);
    if (!book)
        throw std::runtime_error("no such book");
    return *book;
}

} // namespace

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
};

void TestBook::readsEverything()
{
    TestCatalogue file(places, books);
    file.exec(QStringLiteral("INSERT INTO BookIsbn VALUES (2, '5170904347', '9785170904341')"));
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Read);
    const Book pushkin = readOrFail(db.get(), 2);
    QCOMPARE(pushkin.author, QStringLiteral("Пушкин А. С."));
    QCOMPARE(pushkin.place, 2);
    QCOMPARE(pushkin.placeName, QStringLiteral("Дача"));
    QCOMPARE(pushkin.facts.isbn, QStringLiteral("5170904347"));
    QCOMPARE(readOrFail(db.get(), 1).facts.isbn, QString());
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
    added.facts.isbn = QStringLiteral("5-17-090434-7");
    {
        catalogue::BookAdder kept(db.get(), catalogue::BookAdder::Keys::Kept);
        QCOMPARE(kept.add(added, QStringLiteral("записать")), 40);
    }
    catalogue::BookAdder assigned(db.get());
    added.facts.isbn.clear();
    QCOMPARE(assigned.add(added, QStringLiteral("записать")), 41);
    QCOMPARE(file.rows(isbnRows), QStringList{"40|5170904347"});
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

    const QStringList asTyped{"1|Толстой Л. Н.|Война и мир. Том 1|2|", "2|Пушкин А. С.|Евгений Онегин|2|"};
    QTest::newRow("nothing") << QString() << int(WriteResult::Written) << asTyped;
    QTest::newRow("note changed") << "UPDATE Books SET Des = 'Зачитан' WHERE IDKey = 1"
                                  << int(WriteResult::ChangedMeanwhile)
                                  << QStringList{"1|Толстой Л. Н.|Война и мир|1|Зачитан",
                                                 "2|Пушкин А. С.|Евгений Онегин|2|"};
    QTest::newRow("place renamed") << "UPDATE Place SET Place = 'Спальня' WHERE IDPlace = 1"
                                   << int(WriteResult::ChangedMeanwhile)
                                   << QStringList{"1|Толстой Л. Н.|Война и мир|1|Том 1",
                                                  "2|Пушкин А. С.|Евгений Онегин|2|"};
    QTest::newRow("ISBN given") << "INSERT INTO BookIsbn VALUES (1, '5170904347', '9785170904341')"
                                << int(WriteResult::ChangedMeanwhile)
                                << QStringList{"1|Толстой Л. Н.|Война и мир|1|Том 1",
                                               "2|Пушкин А. С.|Евгений Онегин|2|"};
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
    const Book seen = readOrFail(db.get(), 1);
    if (!meanwhile.isEmpty())
        file.exec(meanwhile);
    Book typed = seen;
    typed.title += QStringLiteral(". Том 1");
    typed.note.clear();
    typed.place = 2;
    typed.facts.isbn = QStringLiteral("080442957X");
    QCOMPARE(int(catalogue::changeBook(db.get(), seen, typed)), result);
    QCOMPARE(file.rows(bookRows), booksAfter);
    if (result == int(WriteResult::Written))
        QCOMPARE(file.rows(isbnRows), QStringList{"1|080442957X"});
}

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
    file.exec(QStringLiteral("INSERT INTO BookIsbn VALUES (2, '5170904347', '9785170904341')"));
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    const Book seen = readOrFail(db.get(), 2);
    if (!meanwhile.isEmpty())
        file.exec(meanwhile);
    QCOMPARE(int(catalogue::deleteBook(db.get(), seen)), result);
    QCOMPARE(file.rows(QStringLiteral("SELECT count(*) FROM Books")).value(0).toInt(), booksLeft);
    if (result == int(WriteResult::Written))
        QCOMPARE(file.rows(isbnRows), QStringList());
}

QTEST_MAIN(TestBook)
#include "tst_book.moc"
