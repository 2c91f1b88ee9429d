// The "same book" rule: which authors and titles count as one book, and the
// catalogue look-ups built on it, on catalogue files made for each test.

#include "SameBook.h"
#include "TestCatalogue.h"

#include "data/ADO.h"

#include <QTest>

#include <sqlite3.h>

using samebook::Copy;
using samebook::Identity;

// Checks the rule in two layers: text pairs are given straight to the comparison, the key and the
// digest, then a small catalogue is searched by the same rule through an open connection. One
// table of pairs drives both the key test and the digest test, so the two ways of folding text
// can't drift apart unseen. The catalogue tests share one list of books and name their answers by
// record key, so they depend on that list's order. Each of them builds its own catalogue from the
// list, so rows added or tables dropped in one test don't reach another.
class TestSameBook : public QObject
{
    Q_OBJECT
private slots:
    void rule_data();
    void rule();
    void digestFollowsRule_data();
    void digestFollowsRule();
    void isbnRule_data();
    void isbnRule();
    void copiesOfBook();
    void copiesByIsbn();
    void repeatsInCatalogue();
    void repeatsJoinedByIsbn();
    void bookSetByIsbn();
    void unreadableCatalogueRaises();
};

// A row added here runs twice, once against the comparison and key and once against the digest. A
// pair marked false must therefore differ in digest as well as in key.
void TestSameBook::rule_data()
{
    QTest::addColumn<QString>("authorA");
    QTest::addColumn<QString>("titleA");
    QTest::addColumn<QString>("authorB");
    QTest::addColumn<QString>("titleB");
    QTest::addColumn<bool>("same");

    // The same book, written differently.
    QTest::newRow("initials with and without a space")
        << "Пушкин А.С." << "Евгений Онегин" << "Пушкин А. С." << "Евгений Онегин" << true;
    // A hyphen separates words instead of vanishing: "Поттер-2" gives the words "поттер" and "2",
    // whereas dropping the sign would give "поттер2", which is another title.
    QTest::newRow("hyphen as a space") << "Роулинг Дж." << "Поттер-2" << "Роулинг Дж." << "Поттер 2" << true;
    QTest::newRow("case, Russian rules")
        << "ТОЛСТОЙ Л. Н." << "ВОЙНА И МИР" << "толстой л. н." << "война и мир" << true;
    QTest::newRow("ё as е") << "Пушкин А. С." << "Ёлка" << "Пушкин А. С." << "елка" << true;
    QTest::newRow("quotes of every kind")
        << "Ильф И." << "«Двенадцать стульев»" << "Ильф И." << "\"Двенадцать стульев\"" << true;
    // The same kind of sign acts differently by position: the quotes around the title leave no
    // trace, while the apostrophe inside O'Brien parts two words, as the space in "O Brien" does.
    QTest::newRow("typographic quotes and apostrophe")
        << "O'Brien F." << "„Третий полицейский“" << "O Brien F." << "Третий полицейский" << true;
    QTest::newRow("spaces at the ends and runs of spaces")
        << "  Чехов   А. П. " << "Рассказы\t" << "Чехов А. П." << "Рассказы" << true;
    QTest::newRow("dashes and no-break spaces")
        << "Салтыков—Щедрин М. Е." << "История одного города" << "Салтыков Щедрин М. Е."
        << "История\u00A0одного города" << true;
    // Two differences at once: the final full stops of author and title don't count, and ё is
    // folded to е.
    QTest::newRow("punctuation at the end")
        << "Гоголь Н. В." << "Мёртвые души." << "Гоголь Н.В" << "Мертвые души" << true;
    // The full stops in "J.R.R." have to part the initials. If they were merely removed, the
    // result would be one word "jrr" against the three words "j r r".
    QTest::newRow("Latin case") << "Tolkien J. R. R." << "The Hobbit" << "TOLKIEN J.R.R." << "the hobbit" << true;

    // Books that must stay apart.
    QTest::newRow("another Tolstoy") << "Толстой Л. Н." << "Война и мир" << "Толстой А. Н." << "Война и мир"
                                     << false;
    QTest::newRow("title differs by a word")
        << "Толстой Л. Н." << "Война и мир" << "Толстой Л. Н." << "Война и мир. Эпилог" << false;
    QTest::newRow("another volume") << "Толстой Л. Н." << "Война и мир, том 1" << "Толстой Л. Н."
                                    << "Война и мир, том 2" << false;
    // Guards against comparing by prefix: "Том 1" is the beginning of "Том 11".
    QTest::newRow("volume 1 and 11") << "Толстой Л. Н." << "Том 1" << "Толстой Л. Н." << "Том 11" << false;
    // Spaces may be collapsed but not removed, or these two titles would become equal.
    QTest::newRow("words run together") << "Пушкин А. С." << "Евгений Онегин" << "Пушкин А. С."
                                        << "ЕвгенийОнегин" << false;
    QTest::newRow("author and title swapped") << "Онегин" << "Пушкин" << "Пушкин" << "Онегин" << false;
    // Joined with a plain space, both sides read "пушкин а с евгений онегин". The boundary between
    // author and title has to be part of what is compared.
    QTest::newRow("words moved between author and title")
        << "Пушкин А." << "С. Евгений Онегин" << "Пушкин А. С." << "Евгений Онегин" << false;
    // A plus sign isn't punctuation to be dropped; otherwise "C++" would fold to "C".
    QTest::newRow("signs that are part of a name") << "Страуструп Б." << "C++" << "Страуструп Б." << "C"
                                                   << false;
    // In Unicode й decomposes into и and a combining breve, just as ё does into е and a diaeresis.
    // Stripping all combining marks to fold ё would therefore merge й with и too.
    QTest::newRow("й is not и") << "Толстой" << "Рассказы" << "Толстои" << "Рассказы" << false;
    // Punctuation only folds to nothing; such texts are told apart by their signs.
    QTest::newRow("punctuation-only authors") << ";" << "Сборник" << "," << "Сборник" << false;
    QTest::newRow("punctuation-only titles") << "Аноним" << "…" << "Аноним" << "?!" << false;
    // Spaces are still ignored when a text is compared by its signs.
    QTest::newRow("the same punctuation") << "Аноним" << " ; " << "Аноним" << ";" << true;
}

void TestSameBook::rule()
{
    QFETCH(QString, authorA);
    QFETCH(QString, titleA);
    QFETCH(QString, authorB);
    QFETCH(QString, titleB);
    QFETCH(bool, same);
    QCOMPARE(samebook::sameBook({authorA, titleA}, {authorB, titleB}), same);
    // The sides are swapped because the rule has to be symmetric, whichever book is asked about
    // first.
    QCOMPARE(samebook::sameBook({authorB, titleB}, {authorA, titleA}), same);
    // Without ISBNs the comparison and equality of keys must agree for each pair, since look-ups
    // may rely on either.
    QCOMPARE(samebook::keyOf(authorA, titleA) == samebook::keyOf(authorB, titleB), same);
}

void TestSameBook::isbnRule_data()
{
    QTest::addColumn<QString>("authorA");
    QTest::addColumn<QString>("isbnA");
    QTest::addColumn<QString>("authorB");
    QTest::addColumn<QString>("isbnB");
    QTest::addColumn<bool>("same");

    QTest::newRow("equal ISBNs, other texts") << "Пушкин" << "9785170878390" << "Pushkin" << "9785170878390"
                                              << true;
    // Two different ISBNs don't separate books whose author and title already match.
    QTest::newRow("other ISBNs, equal texts") << "Пушкин" << "9785170878390" << "Пушкин" << "9785389074354"
                                              << true;
    QTest::newRow("other ISBNs, other texts") << "Пушкин" << "9785170878390" << "Pushkin" << "9785389074354"
                                              << false;
    // An empty ISBN means there is none to compare. Were two empty values taken as equal, all
    // books without an ISBN would become one.
    QTest::newRow("neither has one") << "Пушкин" << "" << "Pushkin" << "" << false;
    QTest::newRow("one has one") << "Пушкин" << "9785170878390" << "Pushkin" << "" << false;
}

// An ISBN makes books the same besides their keys, never in their place.
void TestSameBook::isbnRule()
{
    QFETCH(QString, authorA);
    QFETCH(QString, isbnA);
    QFETCH(QString, authorB);
    QFETCH(QString, isbnB);
    QFETCH(bool, same);
    // Both titles are the same, so only the author decides whether the keys match, and the ISBN's
    // effect shows alone.
    const Identity a{authorA, "Евгений Онегин", isbnA};
    const Identity b{authorB, "Евгений Онегин", isbnB};
    QCOMPARE(samebook::sameBook(a, b), same);
    QCOMPARE(samebook::sameBook(b, a), same);

    // The set has to answer as the direct comparison does, though it looks books up instead of
    // comparing pairs.
    samebook::BookSet set;
    set.add(a);
    QCOMPARE(set.contains(b), same);
}

void TestSameBook::digestFollowsRule_data()
{
    // The columns are added by the shared table too, so the names fetched below must stay the same
    // as there.
    rule_data();
}

// The digest is worked out from the engine's UTF-8 without making the key;
// equal keys must give equal digests, and the cases here differ in digest too.
void TestSameBook::digestFollowsRule()
{
    QFETCH(QString, authorA);
    QFETCH(QString, titleA);
    QFETCH(QString, authorB);
    QFETCH(QString, titleB);
    QFETCH(bool, same);
    const auto digest = [](const QString &author, const QString &title) {
        // The bytes are kept in named variables because the digest receives bare pointers into
        // them. The lengths passed are in bytes, not characters: a Cyrillic letter takes two in
        // UTF-8.
        const QByteArray a = author.toUtf8();
        const QByteArray t = title.toUtf8();
        return samebook::keyDigest(reinterpret_cast<const unsigned char *>(a.constData()), int(a.size()),
                                   reinterpret_cast<const unsigned char *>(t.constData()), int(t.size()));
    };
    QCOMPARE(digest(authorA, titleA) == digest(authorB, titleB), same);
}

namespace {

const QList<PlaceRow> places = {{"Полка", "Над столом"}, {"Шкаф", ""}, {"Антресоль", ""}};

// Records get their keys in list order from 1, and the third value counts places the same way: the
// first book has key 1 and stands on «Полка». Inserting a book in the middle shifts the keys
// expected by the tests below, so add new ones at the end and check the expected groups.
const QList<BookRow> books = {
    {"Пушкин А.С.", "Евгений Онегин", 1, "старое издание"},
    {"Толстой Л. Н.", "Война и мир", 2, ""},
    {"пушкин а. с.", "Евгений Онегин!", 2, ""},
    {"Толстой А. Н.", "Война и мир", 2, ""},
    {"Роулинг Дж.", "Поттер-2", 3, ""},
    {"Роулинг Дж.", "Поттер 2", 1, "в мягкой обложке"},
    {"Роулинг Дж.", "Поттер 3", 1, ""},
    {"Пушкин А. С.", "Евгений Онегин", 3, ""},
};

// Keeps the order of the copies, so comparing the result checks the order as well as the set.
QStringList keysOf(const std::vector<Copy> &copies)
{
    QStringList keys;
    for (const Copy &copy : copies)
        keys << QString::number(copy.key);
    return keys;
}

// Declare it after the catalogue it reads: locals are destroyed in reverse order, so the
// connection goes before the file's owner.
struct Opened
{
    explicit Opened(const TestCatalogue &file)
    {
        connection.setConnectionString(QStringLiteral("Data Source=") + file.path());
        connection.Open();
    }
    TADOConnection connection;
};

} // namespace

void TestSameBook::copiesOfBook()
{
    const TestCatalogue file(places, books);
    Opened opened(file);

    // Matches three spellings: key 1 has "А.С.", key 3 is in lower case with "!" after the title,
    // and key 8 has "А. С.".
    const std::vector<Copy> copies = samebook::copiesOf(opened.connection, {"ПУШКИН А С", "«Евгений Онегин»"});
    QCOMPARE(keysOf(copies), (QStringList{"1", "3", "8"}));
    QCOMPARE(samebook::describe(copies.front()), QStringLiteral("Пушкин А.С. — Евгений Онегин, место «Полка»"));
    QCOMPARE(copies.front().note, QStringLiteral("старое издание"));

    // The book being changed is not its own copy.
    QCOMPARE(keysOf(samebook::copiesOf(opened.connection, {"Пушкин А. С.", "Евгений Онегин"}, 3)),
             (QStringList{"1", "8"}));
    // With book 2 left out nothing remains, because book 4 has the same title but is by А. Н.
    // Толстой.
    QVERIFY(samebook::copiesOf(opened.connection, {"Толстой Л. Н.", "Война и мир"}, 2).empty());
    QVERIFY(samebook::copiesOf(opened.connection, {"Лермонтов М. Ю.", "Герой нашего времени"}).empty());

    // A book whose place is gone is still a copy, and says so.
    file.exec(QStringLiteral("PRAGMA foreign_keys=OFF; UPDATE Books SET Place=99 WHERE IDKey=7"));
    // Place 99 doesn't exist among the three places; the foreign key check was turned off so that
    // the update could go through. A look-up that required a matching place would lose this book.
    const std::vector<Copy> orphan = samebook::copiesOf(opened.connection, {"Роулинг Дж", "Поттер 3"});
    QCOMPARE(orphan.size(), std::size_t(1));
    QCOMPARE(samebook::describe(orphan.front()), QStringLiteral("Роулинг Дж. — Поттер 3, место не указано"));
}

void TestSameBook::repeatsInCatalogue()
{
    const TestCatalogue file(places, books);
    Opened opened(file);
    const auto groups = samebook::repeats(opened.connection);
    QStringList seen;
    for (const auto &group : groups)
        seen << keysOf(group).join(QLatin1Char(','));
    // Russian order: Пушкин before Роулинг; the two Tolstoys stay apart.
    QCOMPARE(seen, (QStringList{"1,3,8", "5,6"}));
    // The second copy in the first group is book 3, which stands in place 2.
    QCOMPARE(groups.front().at(1).place, QStringLiteral("Шкаф"));

    // Only the two Tolstoys, which have one title but different authors: a book without a repeat
    // forms no group, so the result is empty.
    const TestCatalogue none(places, {books.at(1), books.at(3)});
    Opened noneOpened(none);
    QVERIFY(samebook::repeats(noneOpened.connection).empty());
}

namespace {

// Books 2 and 4 (the two Tolstoys) and 7 (Поттер 3) share an ISBN; book 5
// has one of its own; the older copies' books have none.
void giveIsbns(const TestCatalogue &file)
{
    // Book 2 was typed in the ten-digit form, so it meets books 4 and 7 only through the Isbn13
    // column.
    file.exec(QStringLiteral("INSERT INTO BookIsbn (Book, Typed, Isbn13) VALUES "
                             "(2, '5170878391', '9785170878390'), (4, '9785170878390', '9785170878390'), "
                             "(7, '9785170878390', '9785170878390'), (5, '9785389074354', '9785389074354')"));
}

} // namespace

void TestSameBook::copiesByIsbn()
{
    const TestCatalogue file(places, books);
    giveIsbns(file);
    Opened opened(file);

    // By ISBN and by key at once, in the order the books were added.
    QCOMPARE(keysOf(samebook::copiesOf(opened.connection, {"Толстой Л. Н.", "Война и мир", "9785170878390"}, 2)),
             (QStringList{"4", "7"}));
    // The key finds 5 and 6, the ISBN finds 2, 4 and 7. The two results are merged and sorted by
    // record key, not listed one after the other.
    QCOMPARE(keysOf(samebook::copiesOf(opened.connection, {"Роулинг Дж.", "Поттер 2", "9785170878390"})),
             (QStringList{"2", "4", "5", "6", "7"}));
    // An ISBN no book has finds by key alone.
    QCOMPARE(keysOf(samebook::copiesOf(opened.connection, {"Пушкин А. С.", "Евгений Онегин", "9780000000002"})),
             (QStringList{"1", "3", "8"}));
}

void TestSameBook::repeatsJoinedByIsbn()
{
    const TestCatalogue file(places, books);
    giveIsbns(file);
    file.exec(QStringLiteral("INSERT INTO BookIsbn (Book, Typed, Isbn13) VALUES "
                             "(6, '9785389074354', '9785389074354')"));
    Opened opened(file);
    QStringList seen;
    // Groups are ordered by author, not by lowest key: 2,4,7 begins with Толстой and so follows
    // Роулинг's 5,6. A pair joined by both key and ISBN still gives one group.
    for (const auto &group : samebook::repeats(opened.connection))
        seen << keysOf(group).join(QLatin1Char(','));
    // The Tolstoys and Поттер 3 by ISBN; Поттер-2 and Поттер 2 by key and ISBN at once.
    QCOMPARE(seen, (QStringList{"1,3,8", "5,6", "2,4,7"}));
}

// A catalogue's ISBNs are read once, with the books; one an older copy never
// wrote does not count.
void TestSameBook::bookSetByIsbn()
{
    const TestCatalogue file(places, books);
    giveIsbns(file);
    sqlite3 *db = nullptr;
    // The set reads from a bare SQLite handle instead of the connection class, and read-only
    // access is enough for it.
    QCOMPARE(sqlite3_open_v2(file.path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    samebook::BookSet set;
    QVERIFY(set.addCatalogue(db));
    // Author and title match no book here, so only the ISBN, that of book 5, can give the answer.
    QVERIFY(set.contains({"Другой", "Другая", "9785389074354"}));
    QVERIFY(!set.contains({"Другой", "Другая", "9780000000002"}));
    // The reverse case: no book has this ISBN, and book 7 is found by its key.
    QVERIFY(set.contains({"Роулинг Дж", "Поттер 3", "9780000000002"}));
    QVERIFY(!set.failed());
    sqlite3_close(db);
}

void TestSameBook::unreadableCatalogueRaises()
{
    const TestCatalogue file(places, books);
    Opened opened(file);
    // The table is dropped after the connection was opened, so the failure comes from the query
    // itself. It must be raised, because an empty answer would read as "no copies".
    file.exec(QStringLiteral("DROP TABLE Books"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, samebook::copiesOf(opened.connection, {"Пушкин", "Онегин"}));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, samebook::repeats(opened.connection));
}

QTEST_MAIN(TestSameBook)
#include "tst_samebook.moc"
