// The data layer against real catalogue files: statements, fields, writes,
// states, the connection's life, and the catalogue's `like`.

#include "Catalogue.h"
#include "data/EngineCalls.h"
#include "CatalogueStatements.h"
#include "TestCatalogue.h"
#include "data/ADO.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// The windows' own statements.
const QStringList kBookList = catalogue::bookListStatement();
// Goes in as one more line after the book list statement. It holds three placeholders, so a query
// using it needs three parameters: search gives the same pattern three times, and
// parametersMustMatch shows that one alone is refused.
const QString kSearchLine = catalogue::searchCondition();
const QStringList kPlacesList = catalogue::placesStatement();

// The tests count on the keys following the list order: Гостиная is 1, Кабинет 2, Дача 3, and the
// next place inserted gets 4. The missing full name of Дача is stored as empty text, not as null,
// so a dump of the table shows "3|Дача|".
QList<PlaceRow> samplePlaces()
{
    return {{QStringLiteral("Гостиная"), QStringLiteral("Шкаф в гостиной")},
            {QStringLiteral("Кабинет"), QStringLiteral("Стеллаж над столом")},
            {QStringLiteral("Дача"), QString()}};
}

// Keys run 1 to 4 in list order, and the number in a book is the key of its place in samplePlaces.
// Expected results depend on these details: two books stand at place 1, place 3 holds one, and
// book 4 carries the ё, the apostrophe and the percent sign that the search rows look for. Adding
// or reordering books changes the expected counts and keys in many cases.
QList<BookRow> sampleBooks()
{
    return {{QStringLiteral("Толстой Л. Н."), QStringLiteral("Война и мир"), 1, QStringLiteral("Том 1")},
            {QStringLiteral("Достоевский Ф. М."), QStringLiteral("Идиот"), 2, QString()},
            {QStringLiteral("Пушкин А. С."), QStringLiteral("Евгений Онегин"), 1,
             QStringLiteral("С иллюстрациями")},
            {QStringLiteral("Дюма А."), QStringLiteral("Три мушкетёра"), 3,
             QStringLiteral("Про д'Артаньяна, 100% приключения")}};
}

// The connection comes back configured but closed. A test opens it with setConnected(true) or lets
// the first query opened on it do so. busyMs is how long it waits for a locked file; the locking
// tests pass their own values so that a wait is either short enough to run out or long enough to
// outlast the holder.
std::unique_ptr<TADOConnection> connectionTo(const QString &path, int busyMs = 3000)
{
    auto connection = std::make_unique<TADOConnection>();
    connection->setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=")
                                    + path + QStringLiteral(";Mode=Share Deny None"));
    connection->setBusyTimeout(busyMs);
    return connection;
}

// Replaces the whole statement. Call it before adding parameters, because a change to the SQL
// lines drops the ones already given.
void load(TADOQuery &query, const QStringList &lines)
{
    query.SQL->Clear();
    for (const QString &line : lines)
        query.SQL->Add(line);
}

// Every row of the open query, columns joined by "|", current row restored.
QStringList shown(const TADOQuery &query)
{
    // Cells are read by row and column number, so nothing has to move to another row, which would
    // post or abandon an edit in progress. A row being inserted is included with what has been
    // typed so far: an untouched new place shows as "||".
    QStringList rows;
    for (int r = 0; r < query.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < query.FieldCount(); ++c)
            cells << query.displayText(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// A catalogue made for the test, a connection to it (not yet open) and a query
// on that connection: what most cases start from.
struct QueryOnCatalogue
{
    // The default arguments give a catalogue with no places and no books, which is enough for the
    // `like` tests and for the empty list cases.
    explicit QueryOnCatalogue(const QList<PlaceRow> &places = {}, const QList<BookRow> &books = {})
        : cat(places, books), connection(connectionTo(cat.path()))
    {
        query.setConnection(connection.get());
    }

    // The order of these three members matters twice. The connection is built from cat.path(), so
    // cat must come first, and destruction runs backwards: the query goes before its connection,
    // and the connection before the catalogue. The tests also unpack the fixture with a structured
    // binding, which follows declaration order.
    TestCatalogue cat;
    std::unique_ptr<TADOConnection> connection;
    TADOQuery query;
};

// Runs the action and turns a database error into its message. A null string means that nothing
// was thrown, so callers test isEmpty() for success or compare the text directly. Exceptions of
// other types pass through and fail the test.
QString failure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EDatabaseError &e) {
        return e.Message().isEmpty() ? QStringLiteral("<empty message>") : e.Message();
    }
    return QString();
}

// Used to prove that a file did not change by a single byte. A file that cannot be opened gives an
// empty array.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order of declaration, calling a slot once for each row
// that the slot of the same name with _data has added. Every case makes its own catalogue or
// temporary folder, so none depends on what an earlier one wrote.
class TestData : public QObject
{
    Q_OBJECT

private slots:
    // Statements
    void linesEndInCrLf();
    void namesInAnyCase_data();
    void namesInAnyCase();
    void fieldNames_data();
    void fieldNames();
    void bookListJoinsThroughSubSelect();
    void search_data();
    void search();
    void parametersMustMatch();
    void onlyReadingStatementsOpen_data();
    void onlyReadingStatementsOpen();

    // Writes
    void insertChangeDeleteThroughBooks_data();
    void insertChangeDeleteThroughBooks();
    void placesListWritesPlaceTable();
    void keysAssignedAndNeverReused();
    void joinedResultIsReadOnly_data();
    void joinedResultIsReadOnly();
    void longNoteSurvivesWhole();

    // States and moves
    void insertAtCurrentPosition();
    void editWithoutRowStartsInsert();
    void needsEditState_data();
    void needsEditState();
    void deleteByState_data();
    void deleteByState();
    void leavingRowPostsOrAbandons_data();
    void leavingRowPostsOrAbandons();
    void cancelEditRestores();
    void refusedPostKeepsRow();
    void navigation();

    // The connection
    void closingConnectionClosesQueries();
    void queriesReactingToTheClose_data();
    void queriesReactingToTheClose();
    void openingQueryOpensConnection();
    void staleRowDoesNotOverwrite_data();
    void staleRowDoesNotOverwrite();
    void lockedFileFailsAfterWait();
    void lockReleasedInTimeLetsWriteThrough();
    void singleLockWaitShared_data();
    void singleLockWaitShared();
    void missingFileIsNotCreated();
    void notADatabaseIsLeftAlone();
    void readOnlyFileRefusesWrites();

    // Schema
    void schemaRefuses_data();
    void schemaRefuses();

    // Data source
    void boundFieldsMustExist();
    void dataSourceRelaysSignals();

    // like
    void like_data();
    void like();
    void likeEscape_data();
    void likeEscape();
};

// ------------------------------------------------------------- Statements

void TestData::linesEndInCrLf()
{
    // The last line gets its CR LF too, so two lines give two line ends, not one separator between
    // them.
    TStrings lines;
    lines.Add(QStringLiteral("select Avtor"));
    lines.Add(QStringLiteral("from Books"));
    QCOMPARE(lines.Text(), QStringLiteral("select Avtor\r\nfrom Books\r\n"));

    // A comment on one line ends at its CR LF: the next line still counts.
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    // The names are bound to the members of the fixture by position, as references. The fixture
    // therefore has to stay a named variable that lives as long as the test.
    auto &[cat, connection, query] = fixture;
    load(query, {QStringLiteral("select Avtor -- the author"), QStringLiteral("from Books"),
                 QStringLiteral("where IDKey=2")});
    query.Open();
    QCOMPARE(shown(query), QStringList{QStringLiteral("Достоевский Ф. М.")});
}

// The expected counts come from the samples: four books, three places, and two books (1 and 3) at
// place 1.
void TestData::namesInAnyCase_data()
{
    QTest::addColumn<QStringList>("statement");
    QTest::addColumn<int>("rows");
    QTest::newRow("select * from books") << QStringList{QStringLiteral("select * from books")} << 4;
    QTest::newRow("SELECT * FROM BOOKS") << QStringList{QStringLiteral("SELECT * FROM BOOKS")} << 4;
    QTest::newRow("select * from place") << QStringList{QStringLiteral("select * from place")} << 3;
    QTest::newRow("mixed field case")
        << QStringList{QStringLiteral("select idkey, AVTOR, nAmE from Books where PLACE=1")} << 2;
    // Lowering the joined statement also lowers the column captions in it. That does no harm here,
    // as only the number of rows is compared.
    QTest::newRow("book list in lower case") << QStringList{kBookList.join(QLatin1Char(' ')).toLower()} << 4;
}

void TestData::namesInAnyCase()
{
    QFETCH(QStringList, statement);
    QFETCH(int, rows);
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    auto &[cat, connection, query] = fixture;
    load(query, statement);
    query.Open();
    QCOMPARE(query.RecordCount(), rows);
}

// Names must come out exactly as the statement spells the caption, without the square brackets.
// For a star they are the table's own column names, in the order of the table.
void TestData::fieldNames_data()
{
    QTest::addColumn<QStringList>("statement");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("book list") << kBookList
                               << QStringList{QStringLiteral("№"), QStringLiteral("Автор"),
                                              QStringLiteral("Название"), QStringLiteral("Местоположение"),
                                              QStringLiteral("Примечание")};
    QTest::newRow("places as designed")
        << QStringList{QStringLiteral(
               "select IDPlace as [##], Place as [Местоположение], Des as [примечание] from place")}
        << QStringList{QStringLiteral("##"), QStringLiteral("Местоположение"), QStringLiteral("примечание")};
    QTest::newRow("places list") << kPlacesList
                                 << QStringList{QStringLiteral("№"), QStringLiteral("Краткое название"),
                                                QStringLiteral("Полное название")};
    QTest::newRow("star") << QStringList{QStringLiteral("select * from books")}
                          << QStringList{QStringLiteral("IDKey"), QStringLiteral("Avtor"),
                                         QStringLiteral("Name"), QStringLiteral("Place"),
                                         QStringLiteral("Des")};
}

void TestData::fieldNames()
{
    QFETCH(QStringList, statement);
    QFETCH(QStringList, names);
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    auto &[cat, connection, query] = fixture;
    load(query, statement);
    query.Open();
    QStringList actual;
    for (int i = 0; i < query.FieldCount(); ++i)
        actual << query.Fields(i)->FieldName();
    QCOMPARE(actual, names);
    for (const QString &name : names) {
        // Looking a field up by its own name must lead back to a field of that name, Cyrillic
        // captions included.
        QCOMPARE(query.FieldByName(name)->FieldName(), name);
        // The engine's rule: ASCII letters match in any case, other letters only as written.
        const QString upper = name.toUpper();
        const bool asciiOnly = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 128; });
        // For example, "IDKey" becomes "IDKEY" and is still found. "№" has no upper case, so it
        // equals itself and is found as well. "Автор" becomes "АВТОР", which differs in letters
        // outside ASCII, and the lookup must give null.
        if (asciiOnly || upper == name)
            QCOMPARE(query.FieldByName(upper)->FieldName(), name);
        else
            QCOMPARE(query.FindField(upper), nullptr);
    }
    // The two lookups differ on an unknown name: FindField gives null, while FieldByName throws
    // with the name in the message.
    QCOMPARE(failure([&] { query.FieldByName(QStringLiteral("Нет такого")); }),
             QStringLiteral("Поле «Нет такого» не найдено"));
}

void TestData::bookListJoinsThroughSubSelect()
{
    // Book 5 stands at a place that is gone; two places share a short name.
    QueryOnCatalogue fixture({{QStringLiteral("Гостиная"), QString()},
                              {QStringLiteral("Кабинет"), QString()},
                              {QStringLiteral("Гараж"), QString()}},
                             sampleBooks().mid(0, 2));
    auto &[cat, connection, query] = fixture;
    // The inserted book gets key 3 and stands at place 3. Foreign keys have to be switched off
    // before the delete, or the engine would refuse to remove a place that a book still refers to.
    cat.exec(QStringLiteral("INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Чехов А. П.', 'Рассказы', 3, NULL);"
                            "PRAGMA foreign_keys=OFF; DELETE FROM Place WHERE IDPlace=3;"));
    load(query, kBookList);
    query.Open();
    QStringList rows = shown(query);
    // The order of the list is not what is being tested, so the rows are sorted before the
    // comparison. Only books 1 and 2 remain: a book whose place has no row drops out of the joined
    // list.
    rows.sort();
    QCOMPARE(rows, (QStringList{QStringLiteral("1|Толстой Л. Н.|Война и мир|Гостиная|Том 1"),
                                QStringLiteral("2|Достоевский Ф. М.|Идиот|Кабинет|")}));
    // After opening, the current row is the first one, so reading through the field and reading
    // cell 0, 0 must agree.
    QCOMPARE(query.FieldByName(QStringLiteral("№"))->AsString(), query.displayText(0, 0));
    QVERIFY(!query.CanModify());
}

// The second column lists the keys of the books that must be found. An empty list means that the
// text finds nothing, not that the result is unchecked.
void TestData::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("empty finds all") << QString() << QStringList{"1", "2", "3", "4"};
    QTest::newRow("author other case") << QStringLiteral("толстой") << QStringList{"1"};
    QTest::newRow("title upper case") << QStringLiteral("ВОЙНА") << QStringList{"1"};
    QTest::newRow("note") << QStringLiteral("иллюстр") << QStringList{"3"};
    QTest::newRow("ё typed as е") << QStringLiteral("мушкетер") << QStringList{"4"};
    QTest::newRow("apostrophe") << QStringLiteral("д'Артаньян") << QStringList{"4"};
    // The text travels as a parameter, not as part of the statement. It is compared as plain
    // characters, no book contains them, and so nothing is found; spliced into the SQL, it could
    // have turned the condition into one that is true for every row.
    QTest::newRow("quote and bracket stay text") << QStringLiteral("') or 1=1 --") << QStringList{};
    QTest::newRow("percent is a wildcard") << QStringLiteral("Война%мир") << QStringList{"1"};
    QTest::newRow("underscore is a wildcard") << QStringLiteral("Иди_т") << QStringList{"2"};
    // Кабинет is the place of book 2 and is shown in the list, yet the condition looks only at the
    // author, the title and the note.
    QTest::newRow("place not searched") << QStringLiteral("Кабинет") << QStringList{};
    // The spaces count. "Евгений Онегин" has one before the word but none after it, so "% Онегин
    // %" does not match.
    QTest::newRow("untrimmed") << QStringLiteral(" Онегин ") << QStringList{};
}

// Follows the way a search is put together: book list plus condition line, then the text between
// two percent signs as the pattern. An empty text gives "%%", which matches every book.
void TestData::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    auto &[cat, connection, query] = fixture;
    load(query, kBookList + QStringList{kSearchLine});
    const QString pattern = QStringLiteral("%") + text + QStringLiteral("%");
    // Parameters are taken by position, and the condition has three placeholders, so the same
    // pattern is added three times.
    for (int i = 0; i < 3; ++i)
        query.Parameters.Add(pattern);
    query.Open();
    QStringList found;
    for (query.First(); !query.Eof(); query.Next())
        found << query.FieldByName(QStringLiteral("№"))->AsString();
    // Keys are compared as text, and sorting them as text gives the numeric order only while they
    // have one digit, as with these four books.
    found.sort();
    QCOMPARE(found, keys);
}

// One value for three placeholders must make Open fail and leave the query closed, rather than run
// with the other two unset. The second half brings the count up to three, which would fit, and
// then shows that adding even an empty line to the statement counts as a change and clears them
// all.
void TestData::parametersMustMatch()
{
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    auto &[cat, connection, query] = fixture;
    load(query, kBookList + QStringList{kSearchLine});
    query.Parameters.Add(QStringLiteral("%"));
    QVERIFY(!failure([&] { query.Open(); }).isEmpty());
    QVERIFY(!query.Active());

    // Changing the statement drops the parameters given for the old one.
    query.Parameters.Add(QStringLiteral("%"));
    query.Parameters.Add(QStringLiteral("%"));
    query.SQL->Add(QString());
    QCOMPARE(query.Parameters.Count(), 0);
}

// The last row is the subtle one: an update with a returning clause yields rows just as a select
// does, so having a result is not enough to pass for a reading statement. In the second row the
// first statement is harmless, and the one after the semicolon is what must not run.
void TestData::onlyReadingStatementsOpen_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("delete") << QStringLiteral("delete from Books");
    QTest::newRow("two statements") << QStringLiteral("select * from Books; delete from Books");
    QTest::newRow("update returning") << QStringLiteral("update Books set Name='x' returning IDKey");
}

void TestData::onlyReadingStatementsOpen()
{
    QFETCH(QString, statement);
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    auto &[cat, connection, query] = fixture;
    load(query, {statement});
    QVERIFY(!failure([&] { query.Open(); }).isEmpty());
    QVERIFY(!query.Active());
    // A single count covers every row of the table: a delete that got through would leave 0 books,
    // and an update to 'x' would also leave 0 that differ from 'x'. Only an untouched table gives
    // 4.
    QCOMPARE(cat.rows(QStringLiteral("select count(*) from Books where Name<>'x'")), QStringList{"4"});
}

// ------------------------------------------------------------------ Writes

void TestData::insertChangeDeleteThroughBooks_data()
{
    // Each of these reads a single table and includes its key, so the result can be written. A
    // filter, an alias for the table or a sub-select in the condition must not make it read-only.
    QTest::addColumn<QString>("statement");
    QTest::newRow("all books") << QStringLiteral("select * from books");
    QTest::newRow("one book") << QStringLiteral("select * from books where IDKey=2");
    QTest::newRow("aliased") << QStringLiteral("select b.* from books b");
    QTest::newRow("filtered through the places")
        << QStringLiteral("select * from books where Place in (select IDPlace from Place)");
}

// Takes one row set through change, insert, second change and delete, and after each step looks at
// the file through the catalogue helper instead of trusting what the query shows.
void TestData::insertChangeDeleteThroughBooks()
{
    QFETCH(QString, statement);
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    auto &[cat, connection, query] = fixture;
    load(query, {statement});
    query.Open();
    QVERIFY(query.CanModify());

    // Change the last row of the result: the values go in as text.
    query.Last();
    // The last row depends on the statement: book 2 when only that one is selected, otherwise
    // whichever row ends the result. The key is read here so that the check below looks at the
    // right book.
    const QString key = query.FieldByName(QStringLiteral("IDKey"))->AsString();
    query.Edit();
    query.FieldByName(QStringLiteral("Avtor"))->setAsString(QStringLiteral("Гоголь Н. В."));
    query.FieldByName(QStringLiteral("place"))->setAsString(QStringLiteral("3"));
    query.Post();
    QCOMPARE(query.State(), dsBrowse);
    // The place was given as the text "3", under the name "place" in lower case. typeof shows that
    // the file holds a whole number and not a piece of text.
    QCOMPARE(cat.rows(QStringLiteral("select Avtor, Place, typeof(Place) from Books where IDKey=") + key),
             QStringList{QStringLiteral("Гоголь Н. В.|3|integer")});

    // A new row: its key is read back into the row.
    query.Insert();
    query.FieldByName(QStringLiteral("Avtor"))->setAsString(QStringLiteral("Булгаков М. А."));
    query.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Мастер и Маргарита"));
    query.FieldByName(QStringLiteral("Place"))->setAsString(QStringLiteral("2"));
    query.FieldByName(QStringLiteral("Des"))->setAsString(QString());
    query.Post();
    const QString newKey = query.FieldByName(QStringLiteral("IDKey"))->AsString();
    // Four books exist, so the engine hands out 5. The test did not set the key, so the query has
    // to fetch it after writing; the edit and the delete below need it to find the row.
    QCOMPARE(newKey, QStringLiteral("5"));
    // The note was set to a null QString, and the expected row ends in "|" and not in "|<null>": a
    // field set that way is stored as empty text.
    QCOMPARE(cat.rows(QStringLiteral("select Avtor, Name, Place, Des from Books where IDKey=5")),
             QStringList{QStringLiteral("Булгаков М. А.|Мастер и Маргарита|2|")});

    // Change the new row again (it is compared with what the file holds), then delete it.
    query.Edit();
    query.FieldByName(QStringLiteral("Des"))->setAsString(QStringLiteral("Подарок"));
    query.Post();
    QCOMPARE(cat.rows(QStringLiteral("select Des from Books where IDKey=5")), QStringList{"Подарок"});
    // With the statement that selects book 2 alone, the new row does not meet the condition but
    // stays in the open result, so the count is 2 here and 1 after the delete. That is why the
    // test compares with the count before and not with a fixed number.
    const int count = query.RecordCount();
    query.Delete();
    QCOMPARE(query.RecordCount(), count - 1);
    QCOMPARE(cat.rows(QStringLiteral("select count(*) from Books where IDKey=5")), QStringList{"0"});
}

// The list shows captions in place of column names, so each write has to be carried back from the
// caption to the column of Place behind it. The catalogue has no books, which leaves every place
// free to be deleted.
void TestData::placesListWritesPlaceTable()
{
    QueryOnCatalogue fixture(samplePlaces(), {});
    auto &[cat, connection, query] = fixture;
    load(query, kPlacesList);
    query.Open();
    QVERIFY(query.CanModify());

    // Row numbers start at 0, so 1 is Кабинет, whose key is 2.
    query.setRecNo(1);
    query.Edit();
    query.FieldByName(QStringLiteral("Краткое название"))->setAsString(QStringLiteral("Кабинет, полка 2"));
    query.FieldByName(QStringLiteral("Полное название"))->setAsString(QStringLiteral("Вторая полка"));
    query.Post();

    query.Insert();
    query.FieldByName(QStringLiteral("Краткое название"))->setAsString(QStringLiteral("Чердак"));
    query.Post();
    QCOMPARE(query.FieldByName(QStringLiteral("№"))->AsString(), QStringLiteral("4"));

    query.First();
    query.Delete();
    // Place 1 was deleted, 2 was changed and 4 is new. The full name of Чердак was not set, so it
    // is null in the file, unlike the empty text of Дача.
    QCOMPARE(cat.rows(QStringLiteral("select IDPlace, Place, Des from Place order by IDPlace")),
             (QStringList{QStringLiteral("2|Кабинет, полка 2|Вторая полка"), QStringLiteral("3|Дача|"),
                          QStringLiteral("4|Чердак|<null>")}));
}

// Deletes the book with the highest key, 4, and inserts another. SQLite's plain row numbering
// would give out 4 again, as one more than the highest left; the new book must get 5, so that an
// old key cannot come to mean a different book.
void TestData::keysAssignedAndNeverReused()
{
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    auto &[cat, connection, query] = fixture;
    load(query, {QStringLiteral("select * from Books")});
    query.Open();
    query.Last();
    QCOMPARE(query.FieldByName(QStringLiteral("IDKey"))->AsString(), QStringLiteral("4"));
    query.Delete();
    query.Insert();
    query.FieldByName(QStringLiteral("Avtor"))->setAsString(QStringLiteral("Гончаров И. А."));
    query.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Обломов"));
    query.FieldByName(QStringLiteral("Place"))->setAsString(QStringLiteral("1"));
    query.Post();
    QCOMPARE(query.FieldByName(QStringLiteral("IDKey"))->AsString(), QStringLiteral("5"));
    // The key is available by row number as well, and must be the one just assigned.
    QCOMPARE(query.rowKey(query.RecNo()), 5);
}

void TestData::joinedResultIsReadOnly_data()
{
    QTest::addColumn<QStringList>("statement");
    QTest::newRow("book list") << kBookList;
    // Without the key column there is nothing to tell which book a row came from, so even a plain
    // select from one table cannot be written.
    QTest::newRow("without the key") << QStringList{QStringLiteral("select Avtor, Name from Books")};
    // Every column names Books, but the title is the next book's: written
    // through the key, it would land in the wrong book.
    QTest::newRow("self-join")
        << QStringList{QStringLiteral("select a.IDKey, b.Name from Books a, Books b where b.IDKey = a.IDKey + 1")};
    // Here one side goes by the table's own name and the other by an alias. Comparing names alone
    // could take both for the same source.
    QTest::newRow("self-join, one side unaliased")
        << QStringList{QStringLiteral("select Books.IDKey, Books.Avtor, b.Name from Books, Books b "
                                      "where b.IDKey = Books.IDKey + 1")};
}

void TestData::joinedResultIsReadOnly()
{
    QFETCH(QStringList, statement);
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    auto &[cat, connection, query] = fixture;
    const QString allBooks = QStringLiteral("select * from Books order by IDKey");
    const QStringList before = cat.rows(allBooks);
    const QString readOnly = QStringLiteral("Этот список только для чтения: изменить его нельзя");
    load(query, statement);
    query.Open();
    // An empty list would be refused for another reason, with another message, so there must be
    // rows for the checks below to mean anything. The self-joins give three rows, pairing books 1
    // and 2, 2 and 3, 3 and 4.
    QVERIFY(query.RecordCount() > 0);
    QVERIFY(!query.CanModify());
    QCOMPARE(failure([&] { query.Edit(); }), readOnly);
    QCOMPARE(failure([&] { query.Insert(); }), readOnly);
    QCOMPARE(failure([&] { query.Delete(); }), readOnly);
    QCOMPARE(query.State(), dsBrowse);
    QCOMPARE(cat.rows(QStringLiteral("select count(*) from Books")), QStringList{"4"});
    // The count alone would miss a title written into the wrong book, so the whole table is
    // compared with its state at the start.
    QCOMPARE(cat.rows(allBooks), before);
}

// The note is 20 characters repeated 200 times, 4000 in all. It must be read whole, and changing
// only the title must not shorten it in the file. SQLite's length counts characters, and for these
// letters that equals QString's size.
void TestData::longNoteSurvivesWhole()
{
    const QString note = QStringLiteral("Длинное примечание. ").repeated(200);
    QueryOnCatalogue fixture(samplePlaces(), {{QStringLiteral("Толстой Л. Н."), QStringLiteral("Воскресение"), 1, note}});
    auto &[cat, connection, query] = fixture;
    load(query, {QStringLiteral("select * from books where IDKey=1")});
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("Des"))->AsString(), note);
    query.Edit();
    query.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Воскресение (роман)"));
    query.Post();
    QCOMPARE(cat.rows(QStringLiteral("select length(Des) from Books")), QStringList{QString::number(note.size())});
}

// -------------------------------------------------------- States and moves

void TestData::insertAtCurrentPosition()
{
    // A new row takes the place of the current one and pushes it down: inserting at row 1 puts a
    // blank row between Гостиная and Кабинет, and RecNo stays 1. Nothing is in the file until
    // Post, so Cancel has only the row in memory to remove.
    QueryOnCatalogue fixture(samplePlaces(), {});
    auto &[cat, connection, query] = fixture;
    load(query, kPlacesList);
    query.Open();
    query.setRecNo(1);
    query.Insert();
    QCOMPARE(query.State(), dsInsert);
    QCOMPARE(query.RecNo(), 1);
    QCOMPARE(query.RecordCount(), 4);
    QCOMPARE(shown(query), (QStringList{QStringLiteral("1|Гостиная|Шкаф в гостиной"), QStringLiteral("||"),
                                        QStringLiteral("2|Кабинет|Стеллаж над столом"), QStringLiteral("3|Дача|")}));
    query.FieldByName(QStringLiteral("Краткое название"))->setAsString(QStringLiteral("Подвал"));
    QCOMPARE(query.displayText(1, 1), QStringLiteral("Подвал"));
    QCOMPARE(query.FieldByName(QStringLiteral("Полное название"))->AsString(), QString());

    query.Cancel();
    QCOMPARE(query.State(), dsBrowse);
    QCOMPARE(query.RecordCount(), 3);
    // Number 1 now means Кабинет again, the row that was current before the insert.
    QCOMPARE(query.RecNo(), 1);
    QCOMPARE(query.FieldByName(QStringLiteral("Краткое название"))->AsString(), QStringLiteral("Кабинет"));
    QCOMPARE(cat.rows(QStringLiteral("select count(*) from Place")), QStringList{"3"});
}

// An empty list has no current row: RecNo is -1 and Eof is true from the start. Edit has nothing
// to change there, so it begins a new row instead of failing, and Post writes that row with key 1.
void TestData::editWithoutRowStartsInsert()
{
    QueryOnCatalogue fixture;
    auto &[cat, connection, query] = fixture;
    load(query, kPlacesList);
    query.Open();
    QVERIFY(query.IsEmpty());
    QCOMPARE(query.RecNo(), -1);
    QVERIFY(query.Eof());
    query.Edit();
    QCOMPARE(query.State(), dsInsert);
    QCOMPARE(query.RecordCount(), 1);
    query.FieldByName(QStringLiteral("Краткое название"))->setAsString(QStringLiteral("Прихожая"));
    query.Post();
    QCOMPARE(cat.rows(QStringLiteral("select IDPlace, Place from Place")), QStringList{"1|Прихожая"});
}

void TestData::needsEditState_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("post") << QStringLiteral("post");
    QTest::newRow("set a field") << QStringLiteral("set");
    QTest::newRow("clear a field") << QStringLiteral("clear");
}

// Post, setting a field and clearing one all need Edit or Insert first. Outside those states all
// three throw the same message, and the field keeps the value of the first row.
void TestData::needsEditState()
{
    QFETCH(QString, action);
    QueryOnCatalogue fixture(samplePlaces(), {});
    auto &[cat, connection, query] = fixture;
    load(query, kPlacesList);
    query.Open();
    TField *field = query.FieldByName(QStringLiteral("Полное название"));
    const QString message = failure([&] {
        if (action == QLatin1String("post"))
            query.Post();
        else if (action == QLatin1String("set"))
            field->setAsString(QStringLiteral("x"));
        else
            field->Clear();
    });
    QCOMPARE(message, QStringLiteral("Запись не редактируется: сохранять нечего"));
    QCOMPARE(field->AsString(), QStringLiteral("Шкаф в гостиной"));
}

// What Delete does depends on the state. In browse and edit it removes the current row, in insert
// it only takes back the new row, and on an empty list it throws. So three places become 2, 2 and
// 3, and inserting on an empty list ends at 0.
void TestData::deleteByState_data()
{
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("placesAfter");
    QTest::newRow("empty") << 0 << QStringLiteral("browse")
                           << QStringLiteral("Список пуст: в нём нет ни одной записи") << 0;
    QTest::newRow("browse") << 3 << QStringLiteral("browse") << QString() << 2;
    QTest::newRow("edit") << 3 << QStringLiteral("edit") << QString() << 2;
    QTest::newRow("insert cancels the new row") << 3 << QStringLiteral("insert") << QString() << 3;
    QTest::newRow("insert on empty") << 0 << QStringLiteral("insert") << QString() << 0;
}

void TestData::deleteByState()
{
    QFETCH(int, places);
    QFETCH(QString, state);
    QFETCH(QString, error);
    QFETCH(int, placesAfter);
    QueryOnCatalogue fixture(samplePlaces().mid(0, places), {});
    auto &[cat, connection, query] = fixture;
    load(query, kPlacesList);
    query.Open();
    if (state == QLatin1String("edit") || state == QLatin1String("insert")) {
        state == QLatin1String("edit") ? query.Edit() : query.Insert();
        query.FieldByName(QStringLiteral("Краткое название"))->setAsString(QStringLiteral("Новое"));
    }
    QCOMPARE(failure([&] { query.Delete(); }), error);
    QCOMPARE(query.State(), dsBrowse);
    QCOMPARE(query.RecordCount(), placesAfter);
    QCOMPARE(cat.rows(QStringLiteral("select count(*) from Place")), QStringList{QString::number(placesAfter)});
    // Text typed before the delete must not reach the file on the way out: the pending edit is
    // dropped, not posted first.
    QCOMPARE(cat.rows(QStringLiteral("select count(*) from Place where Place='Новое'")), QStringList{"0"});
}

// Crosses five moves with edit or insert and with a field set or not, which makes 20 rows. Only a
// row in which a field was set is written; an untouched edit or a blank new row disappears without
// an error.
void TestData::leavingRowPostsOrAbandons_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("move");
    QTest::addColumn<bool>("setField");
    QTest::addColumn<QString>("places");
    const QString before = QStringLiteral("Гостиная,Кабинет,Дача");
    for (const QString &move : {QStringLiteral("First"), QStringLiteral("Next"), QStringLiteral("Prior"),
                                QStringLiteral("Last"), QStringLiteral("RecNo")}) {
        QTest::addRow("edit set %s", qPrintable(move))
            << QStringLiteral("edit") << move << true << QStringLiteral("Гостиная,Новое,Дача");
        QTest::addRow("edit untouched %s", qPrintable(move)) << QStringLiteral("edit") << move << false << before;
        QTest::addRow("insert set %s", qPrintable(move))
            << QStringLiteral("insert") << move << true << QStringLiteral("Гостиная,Кабинет,Дача,Новое");
        QTest::addRow("insert untouched %s", qPrintable(move)) << QStringLiteral("insert") << move << false << before;
    }
}

// Starts at row 1, Кабинет. An edit with a field set renames that place, while an insert adds one
// with key 4, which therefore comes last when ordered by key even though it was inserted in the
// middle.
void TestData::leavingRowPostsOrAbandons()
{
    QFETCH(QString, state);
    QFETCH(QString, move);
    QFETCH(bool, setField);
    QFETCH(QString, places);
    QueryOnCatalogue fixture(samplePlaces(), {});
    auto &[cat, connection, query] = fixture;
    load(query, kPlacesList);
    query.Open();
    query.setRecNo(1);
    state == QLatin1String("edit") ? query.Edit() : query.Insert();
    if (setField)
        query.FieldByName(QStringLiteral("Краткое название"))->setAsString(QStringLiteral("Новое"));
    if (move == QLatin1String("First"))
        query.First();
    else if (move == QLatin1String("Next"))
        query.Next();
    else if (move == QLatin1String("Prior"))
        query.Prior();
    else if (move == QLatin1String("Last"))
        query.Last();
    else
        query.setRecNo(0);
    QCOMPARE(query.State(), dsBrowse);
    // The inner select fixes the order by key, and group_concat then joins the names into one
    // string to compare.
    QCOMPARE(cat.rows(QStringLiteral("select group_concat(Place, ',') from (select Place from Place order by IDPlace)")),
             QStringList{places});
    // The expected names are separated by commas, so their number is the commas plus one: three
    // commas in "Гостиная,Кабинет,Дача,Новое" mean four rows. The list in memory must agree with
    // the file.
    QCOMPARE(query.RecordCount(), places.count(QLatin1Char(',')) + 1);
}

// What is typed shows at once in the row, before anything is written. Cancel must bring back the
// value that was read and leave the file as it was.
void TestData::cancelEditRestores()
{
    QueryOnCatalogue fixture(samplePlaces(), {});
    auto &[cat, connection, query] = fixture;
    load(query, kPlacesList);
    query.Open();
    query.Edit();
    query.FieldByName(QStringLiteral("Краткое название"))->setAsString(QStringLiteral("Другое"));
    QCOMPARE(query.displayText(0, 1), QStringLiteral("Другое"));
    query.Cancel();
    QCOMPARE(query.State(), dsBrowse);
    QCOMPARE(query.FieldByName(QStringLiteral("Краткое название"))->AsString(), QStringLiteral("Гостиная"));
    QCOMPARE(cat.rows(QStringLiteral("select Place from Place where IDPlace=1")), QStringList{"Гостиная"});
}

void TestData::refusedPostKeepsRow()
{
    QueryOnCatalogue fixture(samplePlaces(), {});
    auto &[cat, connection, query] = fixture;
    load(query, kPlacesList);
    query.Open();
    query.Insert();
    query.FieldByName(QStringLiteral("Краткое название"))->setAsString(QStringLiteral("Дача"));
    // Дача already exists, and a short name may occur only once, so the engine refuses the row.
    QVERIFY(failure([&] { query.Post(); }).contains(QStringLiteral("UNIQUE")));
    // Still inserting, with what was typed: the user can correct it.
    QCOMPARE(query.State(), dsInsert);
    QCOMPARE(query.FieldByName(QStringLiteral("Краткое название"))->AsString(), QStringLiteral("Дача"));
    query.FieldByName(QStringLiteral("Краткое название"))->setAsString(QStringLiteral("Дача, сарай"));
    query.Post();
    QCOMPARE(cat.rows(QStringLiteral("select count(*) from Place")), QStringList{"4"});
}

void TestData::navigation()
{
    QueryOnCatalogue fixture(samplePlaces(), {});
    auto &[cat, connection, query] = fixture;
    load(query, kPlacesList);
    // Moving in a query that has not been opened is an error, not a silent no-op.
    QCOMPARE(failure([&] { query.First(); }), QStringLiteral("Список не загружен"));
    query.Open();
    QStringList seen;
    for (query.First(); !query.Eof(); query.Next())
        seen << query.FieldByName(QStringLiteral("Краткое название"))->AsString();
    QCOMPARE(seen, (QStringList{"Гостиная", "Кабинет", "Дача"}));
    // The Next that ended the loop had no row to go to. It set Eof but stayed on the last row,
    // number 2, so one Prior leads to row 1 and not back to row 2.
    QCOMPARE(query.RecNo(), 2);
    query.Prior();
    QCOMPARE(query.RecNo(), 1);
    QVERIFY(!query.Bof());
    // The first Prior reaches row 0, the second has nowhere to go. After it Bof must be true, with
    // the first row still current.
    query.Prior();
    query.Prior();
    QVERIFY(query.Bof());
    QCOMPARE(query.RecNo(), 0);
}

// ------------------------------------------------------------ Connection

void TestData::closingConnectionClosesQueries()
{
    // Three queries share one connection, two of them with unsaved work: a new place and a changed
    // title. Closing the connection must close all three and drop that work instead of posting it.
    TestCatalogue cat(samplePlaces(), sampleBooks());
    auto connection = connectionTo(cat.path());
    TADOQuery places, books, list;
    for (TADOQuery *q : {&places, &books, &list})
        q->setConnection(connection.get());
    load(places, kPlacesList);
    load(books, {QStringLiteral("select * from books where IDKey=1")});
    load(list, kBookList);
    places.Open();
    books.Open();
    list.Open();
    places.Insert();
    places.FieldByName(QStringLiteral("Краткое название"))->setAsString(QStringLiteral("Несохранённое"));
    books.Edit();
    books.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Несохранённое"));

    connection->setConnected(false);
    for (TADOQuery *q : {&places, &books, &list}) {
        QVERIFY(!q->Active());
        QCOMPARE(q->State(), dsInactive);
        QCOMPARE(q->RecordCount(), 0);
    }
    // Opening the connection again does not open the queries again; whoever needs them has to do
    // that.
    connection->setConnected(true);
    for (TADOQuery *q : {&places, &books, &list})
        QVERIFY(!q->Active());
    QCOMPARE(cat.rows(QStringLiteral("select count(*) from Place where Place='Несохранённое'")), QStringList{"0"});
    QCOMPARE(cat.rows(QStringLiteral("select Name from Books where IDKey=1")), QStringList{"Война и мир"});
}

// A query told that its connection closed may leave it, or a window may drop
// another query then; every query is still closed and none keeps a dangling
// connection.
void TestData::queriesReactingToTheClose_data()
{
    QTest::addColumn<bool>("destroyed"); // the connection goes away, else only closes
    QTest::addColumn<QString>("reaction");
    for (const bool destroyed : {true, false}) {
        for (const char *reaction : {"none", "leave", "drop the other"})
            QTest::addRow("%s, %s", destroyed ? "destroyed" : "closed", reaction)
                << destroyed << QString::fromLatin1(reaction);
    }
}

// The connection has to cope with its set of queries changing while it is telling them that it
// closed: the first one may detach itself or destroy the second from inside its own signal
// handler.
void TestData::queriesReactingToTheClose()
{
    QFETCH(bool, destroyed);
    QFETCH(QString, reaction);
    TestCatalogue cat(samplePlaces(), sampleBooks());
    auto connection = connectionTo(cat.path());
    TADOQuery first;
    // Held by pointer so that the handler can destroy it in the middle of the close.
    auto second = std::make_unique<TADOQuery>();
    for (TADOQuery *q : {&first, second.get()}) {
        q->setConnection(connection.get());
        load(*q, kBookList);
        q->Open();
    }
    // The signal is also sent while the query is open, and the reaction belongs only to the close,
    // hence the check of Active().
    QObject::connect(&first, &TADOQuery::dataChanged, &first, [&] {
        if (first.Active())
            return;
        if (reaction == QLatin1String("leave"))
            first.setConnection(nullptr);
        else if (reaction == QLatin1String("drop the other"))
            second.reset();
    });

    if (destroyed)
        connection.reset();
    else
        connection->setConnected(false);

    for (TADOQuery *q : {&first, second.get()}) {
        if (!q)
            continue;
        QVERIFY(!q->Active());
        // A destroyed connection must leave null behind in every surviving query. After a mere
        // close the queries stay attached and can be opened again, except the one that left by
        // itself.
        if (destroyed || (reaction == QLatin1String("leave") && q == &first))
            QCOMPARE(q->Connection(), nullptr);
        else
            QCOMPARE(q->Connection(), connection.get());
    }
    QCOMPARE(second == nullptr, reaction == QLatin1String("drop the other"));
}

// Setting Active on a query whose connection is closed opens the connection first, and that must
// announce itself once, not once for the connection and again for the query.
void TestData::openingQueryOpensConnection()
{
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    auto &[cat, connection, query] = fixture;
    QSignalSpy spy(connection.get(), &TADOConnection::connectedChanged);
    load(query, kBookList);
    QVERIFY(!connection->Connected());
    query.setActive(true);
    QVERIFY(connection->Connected());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(query.RecordCount(), 4);
}

void TestData::staleRowDoesNotOverwrite_data()
{
    QTest::addColumn<QString>("first");  // what the other connection did
    QTest::addColumn<QString>("second"); // what the stale row then tries
    QTest::addColumn<QString>("expected");
    QTest::newRow("changed, then changed") << QStringLiteral("change") << QStringLiteral("change")
                                           << QStringLiteral("1|Война и мир (первая)");
    QTest::newRow("changed, then deleted") << QStringLiteral("change") << QStringLiteral("delete")
                                           << QStringLiteral("1|Война и мир (первая)");
    QTest::newRow("deleted, then changed") << QStringLiteral("delete") << QStringLiteral("change") << QString();
    // The two sides touch different columns, yet the second write must still be refused: the row
    // as a whole is compared with what was read, not only the column being changed.
    QTest::newRow("note changed, then title changed")
        << QStringLiteral("note") << QStringLiteral("change") << QStringLiteral("1|Война и мир");
}

// Two connections read book 1, the first writes it, then the second acts on its old copy. The
// second must get an error and the work of the first must stand. A row deleted meanwhile has to be
// reported too, although an update that finds no row is no error to the engine.
void TestData::staleRowDoesNotOverwrite()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    TestCatalogue cat(samplePlaces(), sampleBooks());
    auto one = connectionTo(cat.path());
    auto two = connectionTo(cat.path());
    TADOQuery a, b;
    a.setConnection(one.get());
    b.setConnection(two.get());
    load(a, {QStringLiteral("select * from books where IDKey=1")});
    load(b, {QStringLiteral("select * from books")});
    a.Open();
    b.Open(); // b's first row is now stale once a writes

    if (first == QLatin1String("delete")) {
        a.Delete();
    } else {
        a.Edit();
        if (first == QLatin1String("note"))
            a.FieldByName(QStringLiteral("Des"))->setAsString(QStringLiteral("Другое примечание"));
        else
            a.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Война и мир (первая)"));
        a.Post();
    }

    QString message;
    if (second == QLatin1String("delete")) {
        message = failure([&] { b.Delete(); });
    } else {
        b.Edit();
        b.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Война и мир (вторая)"));
        b.FieldByName(QStringLiteral("Des"))->setAsString(QStringLiteral("Том 1"));
        message = failure([&] { b.Post(); });
    }
    QVERIFY2(message.contains(QStringLiteral("изменили или удалили после того, как она была прочитана")),
             qPrintable(message));
    const QStringList rows = cat.rows(QStringLiteral("select IDKey, Name from Books where IDKey=1"));
    QCOMPARE(rows, expected.isEmpty() ? QStringList{} : QStringList{expected});
    // Makes sure that the refused write did not bring a deleted book back or remove another one.
    QCOMPARE(cat.rows(QStringLiteral("select count(*) from Books")),
             QStringList{first == QLatin1String("delete") ? "3" : "4"});
}

// Another connection holds the file exclusively with an uncommitted change. Opening must wait for
// about the given time, fail with the engine's message and leave the query closed, and the same
// query must open normally once the lock is gone.
void TestData::lockedFileFailsAfterWait()
{
    TestCatalogue cat(samplePlaces(), sampleBooks());
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open_v2(engine::filePath(cat.path()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    SqliteConnection holder(raw);
    QCOMPARE(sqlite3_exec(raw, "BEGIN EXCLUSIVE; UPDATE Books SET Des='Держатель' WHERE IDKey=2", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);

    auto connection = connectionTo(cat.path(), 400);
    TADOQuery query;
    query.setConnection(connection.get());
    load(query, kBookList);
    QElapsedTimer timer;
    timer.start();
    const QString message = failure([&] { query.Open(); });
    QVERIFY2(message.contains(QStringLiteral("locked")), qPrintable(message));
    // The limit was set to 400 ms. The check asks for 350, which allows for coarse timing but
    // still fails if the query gave up at once.
    QVERIFY2(timer.elapsed() >= 350, "gave up without waiting");
    QVERIFY(!query.Active());

    // The holder's work is not lost, and the file opens once it lets go.
    QCOMPARE(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    query.Open();
    QCOMPARE(query.RecordCount(), 4);
    QCOMPARE(cat.rows(QStringLiteral("select Des from Books where IDKey=2")), QStringList{"Держатель"});
}

// The query reads before the lock is taken, so only Post meets the locked file. The holder lets go
// after 300 ms, well within the 5000 allowed, and the write has to go through without the caller
// noticing anything but the delay.
void TestData::lockReleasedInTimeLetsWriteThrough()
{
    TestCatalogue cat(samplePlaces(), sampleBooks());
    auto connection = connectionTo(cat.path(), 5000);
    TADOQuery query;
    query.setConnection(connection.get());
    load(query, {QStringLiteral("select * from books where IDKey=3")});
    query.Open();

    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open_v2(engine::filePath(cat.path()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    SqliteConnection holder(raw);
    QCOMPARE(sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // From here until the join only this thread uses the raw handle.
    std::thread release([raw] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    });
    query.Edit();
    query.FieldByName(QStringLiteral("Des"))->setAsString(QStringLiteral("Дождался"));
    // The outcome is kept and checked only after the join. A failing QCOMPARE returns from the
    // function, and destroying a std::thread that has not been joined ends the whole program.
    const QString message = failure([&] { query.Post(); });
    release.join();
    QCOMPARE(message, QString());
    QCOMPARE(cat.rows(QStringLiteral("select Des from Books where IDKey=3")), QStringList{"Дождался"});
}

void TestData::singleLockWaitShared_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("exclusive lock") << int(CatalogueLock::Exclusive);
    QTest::newRow("pending lock") << int(CatalogueLock::Pending);
}

// Within a single-wait stretch, the first wait that runs out makes every later
// one give up at once, on any connection; after the stretch, waits are whole again.
void TestData::singleLockWaitShared()
{
    // The kind travels as an int, since that needs no registration as a Qt type, and is cast back
    // below.
    QFETCH(int, kind);
    TestCatalogue cat(samplePlaces(), sampleBooks());
    const auto lock = cat.lock(CatalogueLock::Kind(kind));
    auto first = connectionTo(cat.path(), 150);
    auto second = connectionTo(cat.path(), 150);
    TADOQuery query;
    query.setConnection(first.get());
    load(query, kBookList);
    // Reduces an engine error to its primary code. SQLite keeps the finer reason in the higher
    // bits: 517, a special case of busy, masked with 0xff gives 5, which is SQLITE_BUSY. No
    // exception counts as SQLITE_OK.
    const auto busyCode = [](const std::function<void()> &action) {
        try {
            action();
        } catch (const EDatabaseError &error) {
            return error.engineCode() & 0xff;
        }
        return SQLITE_OK;
    };
    {
        // The stretch lasts as long as this object, hence the block around it.
        TSingleLockWait stretch;
        QCOMPARE(busyCode([&] { first->setConnected(true); }), SQLITE_BUSY);
        QCOMPARE(busyCode([&] { query.Open(); }), SQLITE_BUSY);
        QCOMPARE(busyCode([&] { second->setConnected(true); }), SQLITE_BUSY);
        // The first attempt waited its 150 ms in vain. Opening the query on the same connection
        // and then the second connection both failed without waiting, so the counts are 1 and 0
        // although there were three failures.
        QCOMPARE(first->lockWaits(), 1);
        QCOMPARE(second->lockWaits(), 0);
    }
    // The stretch is over, so the second connection waits in full again, and its count goes from 0
    // to 1.
    QCOMPARE(busyCode([&] { second->setConnected(true); }), SQLITE_BUSY);
    QCOMPARE(second->lockWaits(), 1);

    lock->release();
    query.Open();
    QCOMPARE(query.RecordCount(), 4);
    // With the lock gone there was nothing to wait for, so the count has not moved.
    QCOMPARE(first->lockWaits(), 1);
}

// SQLite can create a missing file when it opens one. Here opening has to fail instead, name the
// full path in the message, and leave the folder empty, without even a side file.
void TestData::missingFileIsNotCreated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    auto connection = connectionTo(path);
    const QString message = failure([&] { connection->setConnected(true); });
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    QVERIFY(!connection->Connected());
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});

    // Relative to the working folder, as the program names it.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    auto program = std::unique_ptr<TADOConnection>(catalogue::newConnection(nullptr));
    // The name is made absolute against the working folder when the connection is made, so the
    // message and the file opened do not depend on a later change of folder.
    QCOMPARE(program->DataSource(), QDir(dir.path()).absoluteFilePath(QStringLiteral("db.mdb")));
    QVERIFY(!failure([&] { program->setConnected(true); }).isEmpty());
    // The working folder belongs to the whole process, so it is put back for the tests that follow
    // and before the temporary folder is removed.
    QDir::setCurrent(saved);
    QVERIFY(!QFileInfo::exists(path));
}

void TestData::notADatabaseIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    QByteArray bytes("Standard Jet DB\0 not SQLite at all, but 4 KiB of something", 60);
    bytes = bytes.repeated(70);
    {
        // The block closes the file, which writes out what Qt still holds in its buffer, before
        // the connection opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    auto connection = connectionTo(path);
    const QString message = failure([&] { connection->setConnected(true); });
    QVERIFY2(message.contains(QStringLiteral("not a database")), qPrintable(message));
    QVERIFY(!connection->Connected());
    // Refusing a foreign file is not enough: it must keep every byte, and no journal or other file
    // may appear beside it.
    QCOMPARE(fileBytes(path), bytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"db.mdb"});
}

void TestData::readOnlyFileRefusesWrites()
{
    TestCatalogue cat(samplePlaces(), sampleBooks());
    QFile::setPermissions(cat.path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    {
        // Permission bits do not stop a privileged user. If the file opens for writing despite
        // them, the engine could write too, and the test would say nothing.
        QFile probe(cat.path());
        if (probe.open(QIODevice::ReadWrite))
            QSKIP("this user may write to read-only files (root)");
    }
    const QByteArray before = fileBytes(cat.path());
    auto connection = connectionTo(cat.path());
    TADOQuery query;
    query.setConnection(connection.get());
    load(query, {QStringLiteral("select * from books")});
    query.Open();
    QCOMPARE(query.RecordCount(), 4);
    query.Edit();
    query.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Нельзя"));
    // Reading and Edit both work on such a file. The refusal comes only with Post, when the engine
    // first tries to write.
    QVERIFY2(failure([&] { query.Post(); }).contains(QStringLiteral("readonly")), "no refusal");
    connection->setConnected(false);
    QCOMPARE(fileBytes(cat.path()), before);
}

// ------------------------------------------------------------------ Schema

void TestData::schemaRefuses_data()
{
    QTest::addColumn<QStringList>("statement");
    QTest::addColumn<QString>("action"); // insert, edit (first row) or delete (first row)
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("engineSays");
    const QStringList books{QStringLiteral("select * from books")};
    const QStringList book{QStringLiteral("Avtor"), QStringLiteral("Name"), QStringLiteral("Place"),
                           QStringLiteral("Des")};
    // A Cyrillic letter takes two bytes in UTF-8, so 255 of them are 510 bytes. Accepting them
    // shows that the limit counts characters, not bytes.
    const QString a255(255, QChar(0x0416)), a256(256, QChar(0x0416));
    QTest::newRow("empty author") << books << "insert" << book
                                  << QStringList{"", "Название", "1", ""} << "CHECK constraint failed";
    // Differs from the row above: here the author is not set at all and arrives as null, which a
    // different constraint refuses than the one for empty text.
    QTest::newRow("no author") << books << "insert" << QStringList{"Name", "Place"}
                               << QStringList{"Название", "1"} << "NOT NULL constraint failed";
    QTest::newRow("256 characters") << books << "insert" << book
                                    << QStringList{a256, "Название", "1", ""} << "CHECK constraint failed";
    QTest::newRow("256 characters in a change") << books << "edit" << QStringList{"Name"}
                                                << QStringList{a256} << "CHECK constraint failed";
    QTest::newRow("Edit4 as place") << books << "insert" << book
                                    << QStringList{"Автор", "Название", "Edit4", ""} << "CHECK constraint failed";
    QTest::newRow("no such place") << books << "insert" << book
                                   << QStringList{"Автор", "Название", "99", ""} << "FOREIGN KEY constraint failed";
    // The first place in the list is Гостиная, where books 1 and 3 stand.
    QTest::newRow("place in use deleted") << kPlacesList << "delete" << QStringList{} << QStringList{}
                                          << "FOREIGN KEY constraint failed";
    QTest::newRow("second place of a short name")
        << kPlacesList << "insert" << QStringList{"Краткое название"} << QStringList{"Кабинет"}
        << "UNIQUE constraint failed";
    QTest::newRow("empty short name") << kPlacesList << "insert" << QStringList{"Краткое название"}
                                      << QStringList{""} << "CHECK constraint failed";
    QTest::newRow("256 characters full name")
        << kPlacesList << "edit" << QStringList{"Полное название"} << QStringList{a256} << "CHECK constraint failed";
    // What must still be taken, for contrast.
    QTest::newRow("255 characters taken") << books << "insert" << book
                                          << QStringList{a255, a255, "2", ""} << QString();
    // Кабинет exists already, and only the case of the first letter differs: short names are
    // unique as written, not regardless of case.
    QTest::newRow("same short name, other case taken")
        << kPlacesList << "insert" << QStringList{"Краткое название"} << QStringList{"кабинет"} << QString();
}

// Performs one action and then compares the whole file with its bytes from before. A refused write
// must leave no trace, and an accepted one must really have reached the file.
void TestData::schemaRefuses()
{
    QFETCH(QStringList, statement);
    QFETCH(QString, action);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, values);
    QFETCH(QString, engineSays);
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    auto &[cat, connection, query] = fixture;
    const QByteArray before = fileBytes(cat.path());
    load(query, statement);
    query.Open();
    const QString message = failure([&] {
        if (action == QLatin1String("delete")) {
            query.Delete();
            return;
        }
        action == QLatin1String("insert") ? query.Insert() : query.Edit();
        // Names and values go in pairs by position, so both lists of a row need the same length.
        for (int i = 0; i < fields.size(); ++i)
            query.FieldByName(fields[i])->setAsString(values[i]);
        query.Post();
    });
    // Closed before the file is read, which also drops the edit that a refused Post leaves open.
    connection->setConnected(false);
    if (engineSays.isEmpty()) {
        QCOMPARE(message, QString());
        QVERIFY(fileBytes(cat.path()) != before);
    } else {
        QVERIFY2(message.contains(engineSays), qPrintable(message));
        QCOMPARE(fileBytes(cat.path()), before);
    }
}

// ------------------------------------------------------------- Data source

void TestData::boundFieldsMustExist()
{
    // A bound reader ties the data source to a field name. The name is checked when it is bound,
    // if the query is open, and again whenever the query opens with another statement.
    QueryOnCatalogue fixture(samplePlaces(), sampleBooks());
    auto &[cat, connection, query] = fixture;
    TDataSource source;
    source.setDataSet(&query);
    QObject reader;
    load(query, kBookList);
    query.Open();
    source.bindField(&reader, QStringLiteral("Автор"));
    // The list knows the column by its caption Автор, not by its name in the table. The refused
    // call also leaves the earlier binding in place, as the error further down, which still speaks
    // of Автор, shows.
    QCOMPARE(failure([&] { source.bindField(&reader, QStringLiteral("Avtor")); }),
             QStringLiteral("Поле «Avtor» не найдено"));

    // Another statement while a reader is still bound: the error, the query left open.
    load(query, {QStringLiteral("select * from books")});
    QCOMPARE(failure([&] { query.Open(); }), QStringLiteral("Поле «Автор» не найдено"));
    QVERIFY(query.Active());

    source.bindField(&reader, QString()); // unbinds
    // The query stayed open after the error, so it is closed first and then opened with no reader
    // bound.
    query.Close();
    query.Open();
    QCOMPARE(source.boundFields(), QStringList{});
    {
        // Lives only to the end of the block. Its binding to Avtor would make the next Open fail,
        // because the book list has no field of that name.
        QObject gone;
        source.bindField(&gone, QStringLiteral("Avtor"));
    }
    load(query, kBookList);
    query.Open(); // the destroyed reader no longer counts
    QCOMPARE(query.RecordCount(), 4);
}

void TestData::dataSourceRelaysSignals()
{
    // The signals are watched on the data source, not on the query, while the query opens, moves,
    // is edited, is cancelled and loses its connection.
    QueryOnCatalogue fixture(samplePlaces(), {});
    auto &[cat, connection, query] = fixture;
    TDataSource source;
    source.setDataSet(&query);
    QSignalSpy data(&source, &TDataSource::dataChanged);
    QSignalSpy current(&source, &TDataSource::currentChanged);
    QSignalSpy record(&source, &TDataSource::recordChanged);
    QSignalSpy state(&source, &TDataSource::stateChanged);
    load(query, kPlacesList);
    query.Open();
    QVERIFY(data.count() >= 1);
    query.Next();
    // Taking the last element of an empty list is not allowed, so a missing signal is turned into
    // -99, which fails the comparison with a readable value. The argument sent is the new row
    // number.
    QCOMPARE(current.count() > 0 ? current.last().at(0).toInt() : -99, 1);
    query.Edit();
    QCOMPARE(state.last().at(0).value<TDataSetState>(), dsEdit);
    query.FieldByName(QStringLiteral("Полное название"))->setAsString(QStringLiteral("x"));
    QVERIFY(record.count() >= 1);
    query.Cancel();
    QCOMPARE(state.last().at(0).value<TDataSetState>(), dsBrowse);
    const int before = data.count();
    // A close that comes from the connection, not from the query, must reach the readers as well,
    // both as changed data and as the inactive state.
    connection->setConnected(false);
    QVERIFY(data.count() > before);
    QCOMPARE(state.last().at(0).value<TDataSetState>(), dsInactive);
}

// -------------------------------------------------------------------- like

void TestData::like_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("Cyrillic lower finds upper") << "Толстой Л. Н." << "%толстой%" << true;
    QTest::newRow("Cyrillic upper finds lower") << "Война и мир" << "%ВОЙНА%" << true;
    QTest::newRow("ё finds е") << "Ёлка" << "%елка%" << true;
    QTest::newRow("е finds ё") << "Три мушкетёра" << "%МУШКЕТЕРА" << true;
    QTest::newRow("Ё finds Е") << "ЁЖ" << "еж" << true;
    // Folding ё into е must not go as far as dropping marks from every letter: й and и are
    // different letters, in both directions.
    QTest::newRow("й does not find и") << "Чайка" << "%чаика%" << false;
    QTest::newRow("и does not find й") << "Чаика" << "%чайка%" << false;
    QTest::newRow("Latin case") << "Tolstoy" << "TOLSTOY" << true;
    QTest::newRow("Greek case") << "ΣΟΦΙΑ" << "%σοφια%" << true;
    QTest::newRow("Ukrainian і, ї") << "Її" << "її" << true;
    QTest::newRow("percent any run") << "Война и мир" << "Война%мир" << true;
    QTest::newRow("percent empty run") << "Войнамир" << "Война%мир" << true;
    QTest::newRow("percent only") << "что угодно" << "%" << true;
    QTest::newRow("percent matches empty") << "" << "%" << true;
    QTest::newRow("empty pattern, text") << "а" << "" << false;
    QTest::newRow("underscore one Cyrillic letter") << "Идиот" << "Иди_т" << true;
    QTest::newRow("underscore not zero") << "Идит" << "Иди_т" << false;
    QTest::newRow("underscore not two") << "Идиоот" << "Иди_т" << false;
    QTest::newRow("anchored start") << "Мир и война" << "война%" << false;
    QTest::newRow("anchored end") << "Война и мир!" << "%мир" << false;
    QTest::newRow("whole text only") << "Война и мир" << "война" << false;
    QTest::newRow("runs in order") << "абв где" << "%где%абв%" << false;
    // The first а fits, but then а stands where б is expected. The match must go back and try
    // again one character later, at "аб".
    QTest::newRow("run after backtrack") << "ааб" << "%аб" << true;
    // The pattern needs at least six characters, three before the percent sign and three after.
    // The subject has three, and they may not serve as both ends.
    QTest::newRow("overlapping ends") << "аба" << "аба%аба" << false;
    QTest::newRow("apostrophe") << "Про д'Артаньяна" << "%Д'АРТАНЬЯН%" << true;
    QTest::newRow("apostrophe is not a wildcard") << "дАртаньян" << "%д'артаньян%" << false;
    // The percent sign inside the text has no special meaning; the wildcards of the pattern simply
    // run over it.
    QTest::newRow("literal percent in text") << "100% приключения" << "%100%%" << true;
}

// SQLite's own LIKE ignores case for ASCII letters only, so the Cyrillic and Greek rows pass only
// with the catalogue's comparison in place. The negated form is asked in the same statement and
// must give the opposite answer.
void TestData::like()
{
    QFETCH(QString, subject);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QueryOnCatalogue fixture;
    auto &[cat, connection, query] = fixture;
    load(query, {QStringLiteral("select ? like ?, ? not like ?")});
    // The four placeholders are filled from left to right, so subject and pattern are added twice,
    // in that order.
    query.Parameters.Add(subject);
    query.Parameters.Add(pattern);
    query.Parameters.Add(subject);
    query.Parameters.Add(pattern);
    query.Open();
    QCOMPARE(query.displayText(0, 0), matches ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(query.displayText(0, 1), matches ? QStringLiteral("0") : QStringLiteral("1"));
}

// With "!" as the escape character, "100!%" stands for the exact text "100%" and no longer fits
// "1000". The result is kept as text because it has three values: "1", "0" and empty for null.
void TestData::likeEscape_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("result");
    QTest::newRow("escaped percent") << "100%" << "100!%" << "1";
    QTest::newRow("escaped percent is literal") << "1000" << "100!%" << "0";
    QTest::newRow("escaped underscore") << "а_б" << "%!_%" << "1";
    QTest::newRow("escaped underscore is literal") << "аб" << "%!_%" << "0";
    QTest::newRow("null subject") << QString() << "%" << "";
}

void TestData::likeEscape()
{
    QFETCH(QString, subject);
    QFETCH(QString, pattern);
    QFETCH(QString, result);
    QueryOnCatalogue fixture;
    auto &[cat, connection, query] = fixture;
    load(query, {QStringLiteral("select ? like ? escape '!'")});
    // A null string is passed as an empty QVariant, so that the engine gets a null and not an
    // empty text, which "%" would match.
    query.Parameters.Add(subject.isNull() ? QVariant() : QVariant(subject));
    query.Parameters.Add(pattern);
    query.Open();
    QCOMPARE(query.displayText(0, 0), result);
    // Null and empty text look the same when displayed, so IsNull has to confirm that comparing a
    // null gives null and not 0.
    QVERIFY(query.FieldByName(query.Fields(0)->FieldName())->IsNull() == result.isEmpty());
}

// Provides main with an application object that needs no display. The generated file included
// after it is required because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestData)
#include "tst_data.moc"
