// The one declaration of what a merge carries: each kind of row, its key,
// what is read of it and how it is written through the owner of its facts.
// A kind added here (a table a later step brings) is merged, recorded and
// shown with no other change.

#include "RowIdentity.h"

#include "Book.h"
#include "BookFields.h"
#include "BoundValues.h"
#include "CatalogueDoor.h"
#include "Lending.h"

#include <sqlite3.h>

namespace identity {

namespace {

using catalogue::bindText;
using catalogue::prepare;
using catalogue::Statement;
using catalogue::step;

// Handed to prepare() and step() as what is being done: this text goes with the lookups, the next
// one with the writes. Both are local to this file and apart from the pair in identity::detail.
const QString reading = QStringLiteral("прочитать строки каталога");
const QString writingRows = QStringLiteral("записать строки другого каталога");

} // namespace

// Picks the SQLite type from what the variant holds: nothing gives NULL, an int or qint64 a 64-bit
// integer, everything else its text. columnValue() gives back just these three sorts, so a value
// read from one row and written to another keeps its type.
void bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    // Asked first, because an empty variant has no type for the tests below. In Qt 6 a variant
    // holding a null QString is not itself null, so it goes on to the text branch.
    if (value.isNull())
        sqlite3_bind_null(statement, index);
    else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        sqlite3_bind_int64(statement, index, value.toLongLong());
    else
        bindText(statement, index, value.toString());
}

// The counterpart of bindValue(). NULL stays an empty variant rather than becoming 0 or "", so
// factsOf() can still tell a book without a series, and a NULL is written back as NULL.
QVariant columnValue(sqlite3_stmt *statement, int column)
{
    // The type is that of this row's value, not the column's declared one. Reals and blobs fall to
    // the default and are read as text.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    default:
        return catalogue::columnText(statement, column);
    }
}

// The place in `values` is the parameter number: values[0] goes to ?1, values[1] to ?2. Whoever
// calls this must therefore list the values in the order the SQL numbers them; a parameter beyond
// the end of the list stays NULL.
void runBound(sqlite3 *db, const char *sql, const QVariantList &values, const QString &doing)
{
    const Statement statement = prepare(db, sql, doing);
    for (int i = 0; i < values.size(); ++i)
        bindValue(statement.get(), i + 1, values[i]);
    // One step is enough for INSERT, UPDATE and DELETE, which run to their end in it. A SELECT run
    // this way would have its rows thrown away.
    step(db, statement.get(), doing);
}

namespace {

void run(sqlite3 *db, const char *sql, const QVariantList &values)
{
    runBound(db, sql, values, writingRows);
}

// Key 0 means a new row. The insert takes the values alone and the update takes the key after
// them, so its WHERE must use the next number: a place has two values, and its key is ?3. `values`
// is a copy, so the appended key does not reach the caller's list.
qint64 addOrWrite(sqlite3 *db, qint64 key, const char *insert, const char *update, QVariantList values)
{
    if (key == 0) {
        run(db, insert, values);
        // SQLite keeps this per connection and the next insert replaces it, so it is read straight
        // after the insert.
        return sqlite3_last_insert_rowid(db);
    }
    values.append(key);
    run(db, update, values);
    // The key comes back unchanged even when no row had it and the update wrote nothing.
    return key;
}

qint64 writePlace(sqlite3 *db, qint64 key, const QVariantList &values)
{
    return addOrWrite(db, key, "INSERT INTO Place (Place, Des) VALUES (?1, ?2)",
                      "UPDATE Place SET Place = ?1, Des = ?2 WHERE IDPlace = ?3", values);
}

// Turns the kind's two values (name, note) into three by putting the folded name between them, so
// the key of an update becomes ?4. The folded name is worked out anew at each write and so cannot
// lag behind a changed name, which the search by FoldedName in declaration() depends on.
qint64 writePerson(sqlite3 *db, qint64 key, const QVariantList &values)
{
    const QVariantList stored{values[0], lending::foldedName(values[0].toString()), values[1]};
    return addOrWrite(db, key, "INSERT INTO People (Name, FoldedName, Des) VALUES (?1, ?2, ?3)",
                      "UPDATE People SET Name = ?1, FoldedName = ?2, Des = ?3 WHERE IDPerson = ?4", stored);
}

// Separators inside the columns that carry a book's lists (people, labels).
constexpr QChar itemSeparator(0x1e);
// These two are char(30) and char(31) in both book selects: the SQL joins with them and factsOf()
// splits by them, so they must change together. Two people read as role, 0x1f, name, 0x1e, role,
// 0x1f, name.
constexpr QChar partSeparator(0x1f);

// The facts of a book from its columns after the row's own four.
catalogue::BookFacts factsOf(sqlite3 *db, const QVariantList &values)
{
    // The indexes below are places in the book's column list in declaration(), one less than the
    // column of the select, where the key comes first. A column put in the middle there shifts
    // each number after it here. At least 16 values are needed; only the cover, the 17th, may be
    // absent.
    catalogue::BookFacts facts;
    facts.isbn = values[4].toString();
    // The role is what stands before the first 0x1f and the name is everything after it. A NULL
    // column gives an empty string, which SkipEmptyParts turns into no people instead of one blank
    // person.
    for (const QString &person : values[5].toString().split(itemSeparator, Qt::SkipEmptyParts))
        facts.people.append({person.section(partSeparator, 0, 0), person.section(partSeparator, 1)});
    facts.city = values[6].toString();
    facts.publisher = values[7].toString();
    // NULL reads as 0 here, and so do the pages below.
    facts.year = values[8].toInt();
    facts.pages = values[9].toInt();
    facts.language = values[10].toString();
    // The value is a series key of this catalogue, while the facts carry the series by name, so
    // the name is looked up. The volume is taken only together with a series key; without one,
    // values[12] is passed over.
    if (!values[11].isNull()) {
        const Statement series = prepare(db, "SELECT Name FROM Series WHERE IDSeries = ?1", reading);
        sqlite3_bind_int64(series.get(), 1, values[11].toLongLong());
        // When no series has that key, the name stays as BookFacts starts it and the volume is
        // still filled in.
        if (step(db, series.get(), reading))
            facts.series = catalogue::columnText(series.get(), 0);
        facts.volume = values[12].toString();
    }
    facts.labels = values[13].toString().split(itemSeparator, Qt::SkipEmptyParts);
    facts.reading = catalogue::Reading(values[14].toInt());
    facts.wanted = values[15].toInt() != 0;
    facts.cover = values.value(16).toString();
    return facts;
}

// The row through the books' owner: a new one through its adder, a known one
// changed in place with its facts.
qint64 writeBook(sqlite3 *db, qint64 key, const QVariantList &values)
{
    // Both branches need the facts. A new book hands them to the adder along with the row, and a
    // known one has them written after its own four columns are updated.
    const catalogue::BookFacts facts = factsOf(db, values);
    if (key == 0) {
        catalogue::Book book;
        book.author = values[0].toString();
        book.title = values[1].toString();
        book.place = values[2].toLongLong();
        book.note = values[3].toString();
        book.facts = facts;
        return catalogue::BookAdder(db).add(book, writingRows);
    }
    // The four columns kept in Books itself; the key after them is ?5. The rest of the values
    // reach the catalogue only through `facts`.
    QVariantList row = values.mid(0, 4);
    row.append(key);
    run(db, "UPDATE Books SET Avtor = ?1, Name = ?2, Place = ?3, Des = ?4 WHERE IDKey = ?5", row);
    catalogue::writeFacts(db, key, facts);
    return key;
}

// Only the parts that differ: the row itself, its facts.
void writeBookOver(sqlite3 *db, qint64 key, const QVariantList &values, const QVariantList &was)
{
    // Only the columns that differ: a place left alone is not checked again
    // nor moved in its index.
    static const char *const columns[] = {"Avtor", "Name", "Place", "Des"};
    // `set` and `row` grow together, so the numbers in the SQL follow the values bound. If only
    // the title and the note differ, `set` is "Name = ?1, Des = ?2", `row` holds those two values,
    // and the key becomes ?3.
    QByteArray set;
    QVariantList row;
    for (int c = 0; c < 4; ++c) {
        // value() gives an empty variant past the end of a list, so a short `was` counts as NULLs
        // there.
        if (values.value(c) == was.value(c))
            continue;
        row.append(values.value(c));
        // The value has already been appended, so row.size() is its own parameter number, counted
        // from 1. Only names from the fixed array above enter the SQL text; the values are bound.
        set += (set.isEmpty() ? "" : ", ") + QByteArray(columns[c]) + " = ?" + QByteArray::number(row.size());
    }
    // With nothing to set, the statement would be an UPDATE with an empty SET, which SQLite
    // refuses to prepare.
    if (!row.isEmpty()) {
        row.append(key);
        const QByteArray sql = "UPDATE Books SET " + set + " WHERE IDKey = ?" + QByteArray::number(row.size());
        run(db, sql.constData(), row);
    }
    // The facts are compared as one block: a change in any of them, a page count for instance,
    // writes them all again from `values`.
    if (values.mid(4) != was.mid(4))
        catalogue::writeFacts(db, key, factsOf(db, values));
}

// For series and labels: the folded name goes second and the other values move up by one. A
// series' three values become four, with the key as ?5; a label's single value becomes two, with
// the key as ?3. The SQL passed in must be numbered to match.
qint64 writeNamed(sqlite3 *db, qint64 key, const char *insert, const char *update, const QVariantList &values)
{
    QVariantList stored{values[0], catalogue::foldedName(values[0].toString())};
    stored.append(values.mid(1));
    return addOrWrite(db, key, insert, update, stored);
}

// Book and Person are bound as they come, so they must already be keys of this catalogue, not of
// the one the loan was read from. No value is added here, so the key follows the six as ?7.
qint64 writeLoan(sqlite3 *db, qint64 key, const QVariantList &values)
{
    return addOrWrite(db, key,
                      "INSERT INTO Loans (Book, Person, LentOn, DueOn, ReturnedOn, Des) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                      "UPDATE Loans SET Book = ?1, Person = ?2, LentOn = ?3, DueOn = ?4, ReturnedOn = ?5, Des = ?6 "
                      "WHERE IDLoan = ?7",
                      values);
}

void removeWith(sqlite3 *db, const char *sql, qint64 key)
{
    run(db, sql, {key});
}

// Gives the first row's key, or 0 when nothing matches, which is the "none" that sameNamed
// promises. A NULL value finds nothing, since = NULL is never true in SQL.
qint64 keyWith(sqlite3 *db, const char *sql, const QVariant &value)
{
    const Statement statement = prepare(db, sql, reading);
    bindValue(statement.get(), 1, value);
    return step(db, statement.get(), reading) ? sqlite3_column_int64(statement.get(), 0) : 0;
}

// Takes the values from `from` up to but not including `to`: 0 and 2 give "author — title" for a
// book. mid() stops at the end of a shorter list, so a row that is gone, with no values, gives an
// empty string.
QString joined(const QStringList &shown, int from, int to)
{
    return shown.mid(from, to - from).join(QStringLiteral(" — "));
}

// The lists are gathered once for all books and joined by key: a
// subquery for each book would cost more than the rest of the reading.
#define BOOK_SELECT                                                                                              \
    "SELECT b.IDKey, b.Avtor, b.Name, b.Place, b.Des, i.Typed, p.People, "                                        \
    "m.City, m.Publisher, m.Year, m.Pages, m.Language, s.Series, s.Number, l.Labels, "                             \
    "coalesce(st.Reading, 0), coalesce(st.Wanted, 0), cv.Picture FROM Books b "                                  \
    "LEFT JOIN BookIsbn i ON i.Book = b.IDKey LEFT JOIN BookImprint m ON m.Book = b.IDKey "                       \
    "LEFT JOIN BookSeries s ON s.Book = b.IDKey LEFT JOIN BookStatus st ON st.Book = b.IDKey "                    \
    "LEFT JOIN BookCover cv ON cv.Book = b.IDKey "                                                                \
    "LEFT JOIN (SELECT Book, group_concat(Role || char(31) || Name, char(30)) AS People FROM "                    \
    "(SELECT Book, Role, Name FROM BookPeople ORDER BY Book, Position) GROUP BY Book) p ON p.Book = b.IDKey "     \
    "LEFT JOIN (SELECT Book, group_concat(Name, char(30)) AS Labels FROM (SELECT bl.Book, l.Name FROM "            \
    "BookLabels bl JOIN Labels l ON l.IDLabel = bl.Label ORDER BY bl.Book, l.FoldedName) GROUP BY Book) l "       \
    "ON l.Book = b.IDKey"

// Books picked by their key: their lists by a subquery each.
#define BOOK_SELECT_EACH                                                                                         \
    "SELECT b.IDKey, b.Avtor, b.Name, b.Place, b.Des, i.Typed, "                                                  \
    "(SELECT group_concat(Role || char(31) || Name, char(30)) FROM "                                              \
    "(SELECT Role, Name FROM BookPeople WHERE Book = b.IDKey ORDER BY Position)), "                               \
    "m.City, m.Publisher, m.Year, m.Pages, m.Language, s.Series, s.Number, "                                      \
    "(SELECT group_concat(Name, char(30)) FROM (SELECT l.Name FROM BookLabels bl JOIN Labels l "                  \
    "ON l.IDLabel = bl.Label WHERE bl.Book = b.IDKey ORDER BY l.FoldedName)), "                                   \
    "coalesce(st.Reading, 0), coalesce(st.Wanted, 0), cv.Picture FROM Books b "                                  \
    "LEFT JOIN BookIsbn i ON i.Book = b.IDKey LEFT JOIN BookImprint m ON m.Book = b.IDKey "                       \
    "LEFT JOIN BookSeries s ON s.Book = b.IDKey LEFT JOIN BookStatus st ON st.Book = b.IDKey "                    \
    "LEFT JOIN BookCover cv ON cv.Book = b.IDKey"

// The kinds must stand in the order of KindIndex, since refersTo is used as an index into this
// list. Within a kind, the three selects must give the same columns in the same order as
// `columns`, and write() takes its values in that order too. A row is digested from whichever
// select read it, so a difference between them, even in how a book's people or labels are sorted,
// would make an untouched row count as changed.
std::vector<RowKind> declaration()
{
    using catalogue::BookField;
    using catalogue::caption;
    return {
        {"place", "Place", "IDPlace", QStringLiteral("Места"), "SELECT IDPlace, Place, Des FROM Place ORDER BY IDPlace",
         "SELECT IDPlace, Place, Des FROM Place WHERE IDPlace = ?1",
         "SELECT IDPlace, Place, Des FROM Place WHERE IDPlace > ?1 ORDER BY IDPlace",
         {{caption(BookField::Place)}, {caption(BookField::PlaceFullName)}},
         writePlace,
         [](sqlite3 *db, qint64 key) { removeWith(db, "DELETE FROM Place WHERE IDPlace = ?1", key); },
         [](const QStringList &shown) { return shown.value(0); },
         "SELECT EXISTS (SELECT 1 FROM Books WHERE Place = ?1)",
         [](sqlite3 *db, const QVariantList &values) {
             // Places are sought by the name as it stands; unlike the other named kinds they have
             // no folded name.
             return keyWith(db, "SELECT IDPlace FROM Place WHERE Place = ?1", values.value(0));
         }},
        {"person", "People", "IDPerson", QStringLiteral("Люди"), "SELECT IDPerson, Name, Des FROM People ORDER BY IDPerson",
         "SELECT IDPerson, Name, Des FROM People WHERE IDPerson = ?1",
         "SELECT IDPerson, Name, Des FROM People WHERE IDPerson > ?1 ORDER BY IDPerson",
         {{QStringLiteral("Имя")}, {QStringLiteral("Примечание")}},
         writePerson,
         [](sqlite3 *db, qint64 key) { removeWith(db, "DELETE FROM People WHERE IDPerson = ?1", key); },
         [](const QStringList &shown) { return shown.value(0); },
         "SELECT EXISTS (SELECT 1 FROM Loans WHERE Person = ?1)",
         [](sqlite3 *db, const QVariantList &values) {
             // Folded by the same function writePerson() stores with, so two spellings that fold
             // alike count as the same person.
             return keyWith(db, "SELECT IDPerson FROM People WHERE FoldedName = ?1",
                            lending::foldedName(values.value(0).toString()));
         }},
        {"series", "Series", "IDSeries", QStringLiteral("Серии"),
         "SELECT IDSeries, Name, FullTitle, Volumes FROM Series ORDER BY IDSeries",
         "SELECT IDSeries, Name, FullTitle, Volumes FROM Series WHERE IDSeries = ?1",
         "SELECT IDSeries, Name, FullTitle, Volumes FROM Series WHERE IDSeries > ?1 ORDER BY IDSeries",
         {{caption(BookField::Series)}, {caption(BookField::SeriesFullTitle)}, {caption(BookField::SeriesVolumes)}},
         [](sqlite3 *db, qint64 key, const QVariantList &values) {
             // FoldedName is written but is in none of the selects, so it takes no part in the
             // digest and is not shown.
             return writeNamed(db, key,
                               "INSERT INTO Series (Name, FoldedName, FullTitle, Volumes) VALUES (?1, ?2, ?3, ?4)",
                               "UPDATE Series SET Name = ?1, FoldedName = ?2, FullTitle = ?3, Volumes = ?4 "
                               "WHERE IDSeries = ?5",
                               values);
         },
         [](sqlite3 *db, qint64 key) { removeWith(db, "DELETE FROM Series WHERE IDSeries = ?1", key); },
         [](const QStringList &shown) { return shown.value(0); },
         "SELECT EXISTS (SELECT 1 FROM BookSeries WHERE Series = ?1)",
         [](sqlite3 *db, const QVariantList &values) {
             // This must be the folding writeNamed() uses, or a series already there would be
             // missed.
             return keyWith(db, "SELECT IDSeries FROM Series WHERE FoldedName = ?1",
                            catalogue::foldedName(values.value(0).toString()));
         }},
        {"label", "Labels", "IDLabel", QStringLiteral("Метки"), "SELECT IDLabel, Name FROM Labels ORDER BY IDLabel",
         "SELECT IDLabel, Name FROM Labels WHERE IDLabel = ?1",
         "SELECT IDLabel, Name FROM Labels WHERE IDLabel > ?1 ORDER BY IDLabel",
         {{caption(BookField::Labels)}},
         [](sqlite3 *db, qint64 key, const QVariantList &values) {
             // A label has only its name, so writeNamed() adds nothing after the folded one.
             return writeNamed(db, key, "INSERT INTO Labels (Name, FoldedName) VALUES (?1, ?2)",
                               "UPDATE Labels SET Name = ?1, FoldedName = ?2 WHERE IDLabel = ?3", values);
         },
         [](sqlite3 *db, qint64 key) { removeWith(db, "DELETE FROM Labels WHERE IDLabel = ?1", key); },
         [](const QStringList &shown) { return shown.value(0); },
         "SELECT EXISTS (SELECT 1 FROM BookLabels WHERE Label = ?1)",
         [](sqlite3 *db, const QVariantList &values) {
             return keyWith(db, "SELECT IDLabel FROM Labels WHERE FoldedName = ?1",
                            catalogue::foldedName(values.value(0).toString()));
         }},
        // A book with its facts; the lists in the order the owner keeps them
        // (people by position, labels by folded name), absent facts as they
        // read when none were given.
        {"book", "Books", "IDKey", QStringLiteral("Книги"), BOOK_SELECT " ORDER BY b.IDKey",
         BOOK_SELECT_EACH " WHERE b.IDKey = ?1", BOOK_SELECT_EACH " WHERE b.IDKey > ?1 ORDER BY b.IDKey",
         {{caption(BookField::Author)}, {caption(BookField::Title)}, {caption(BookField::Place), Place},
          {caption(BookField::Note)}, {caption(BookField::Isbn)}, {caption(BookField::People)},
          {caption(BookField::City)}, {caption(BookField::Publisher)}, {caption(BookField::Year)},
          {caption(BookField::Pages)}, {caption(BookField::Language)}, {caption(BookField::Series), Series},
          {caption(BookField::Volume)}, {caption(BookField::Labels)}, {caption(BookField::Reading)},
          {caption(BookField::Wanted)}, {QStringLiteral("Обложка"), -1, true}},
         writeBook,
         [](sqlite3 *db, qint64 key) { removeWith(db, "DELETE FROM Books WHERE IDKey = ?1", key); },
         [](const QStringList &shown) { return joined(shown, 0, 2); }, nullptr, nullptr, writeBookOver},
        // Loans whose book is gone (deleted by a copy with foreign keys off) are no rows.
        {"loan", "Loans", "IDLoan", QStringLiteral("Выдачи"),
         "SELECT l.IDLoan, l.Book, l.Person, l.LentOn, l.DueOn, l.ReturnedOn, l.Des FROM Loans l "
         "JOIN Books b ON b.IDKey = l.Book ORDER BY l.IDLoan",
         "SELECT l.IDLoan, l.Book, l.Person, l.LentOn, l.DueOn, l.ReturnedOn, l.Des FROM Loans l "
         "JOIN Books b ON b.IDKey = l.Book WHERE l.IDLoan = ?1",
         "SELECT l.IDLoan, l.Book, l.Person, l.LentOn, l.DueOn, l.ReturnedOn, l.Des FROM Loans l "
         "JOIN Books b ON b.IDKey = l.Book WHERE l.IDLoan > ?1 ORDER BY l.IDLoan",
         {{QStringLiteral("Книга"), Book}, {QStringLiteral("Кому"), Person}, {QStringLiteral("Выдана")},
          {QStringLiteral("Вернуть до")}, {QStringLiteral("Возвращена")}, {QStringLiteral("Примечание")}},
         writeLoan,
         [](sqlite3 *db, qint64 key) { removeWith(db, "DELETE FROM Loans WHERE IDLoan = ?1", key); },
         [](const QStringList &shown) { return joined(shown, 0, 2); }},
    };
}

} // namespace

const std::vector<RowKind> &kinds()
{
    // Built at the first call, captions included, and kept until the program ends, so references
    // to a kind, such as those held while rows are read, stay valid. C++ lets only one thread
    // build it while others wait.
    static const std::vector<RowKind> declared = declaration();
    return declared;
}

} // namespace identity
