/*
 * Reads, checks and writes the rows that make up one book: its row in Books and the side tables
 * for ISBN, people, imprint, series, labels, status and cover. New books go through BookAdder,
 * changed ones through writeFacts, which replaces the old side rows instead of comparing them;
 * both refuse unfit facts before the first write. Changing, deleting and moving compare the stored
 * book with what the user was shown, so another person's edit is reported and not overwritten. An
 * older catalogue may lack the side tables, so their presence is asked before they are used.
 * BookAdder, writeFacts and BookPlacer open no transaction; grouping their writes is the caller's
 * task.
 */
#include "Book.h"

#include "BookFields.h"
#include "BookIsbn.h"
#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "CoverStore.h"
#include "WriteTransaction.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace catalogue {

namespace {

// Shared as one constant because Prepared finds statements by the address of their text: the
// constructor of BookAdder and its add() must pass the same pointer to meet the same statement.
const char *const insertBookSql = "INSERT INTO Books (IDKey, Avtor, Name, Place, Des) VALUES (?, ?, ?, ?, ?)";

// The stored typed ISBN parsed again; a text that is none is refused, naming it.
std::optional<Isbn> isbnOf(const BookFacts &facts, const QString &doing)
{
    // No text means a book without a number, which is allowed; only a text that fails to parse
    // raises.
    if (facts.isbn.isEmpty())
        return std::nullopt;
    QString why;
    std::optional<Isbn> isbn = parseIsbn(facts.isbn, &why);
    if (!isbn)
        throw EDatabaseError(QStringLiteral("Не удалось %1: «%2» не номер ISBN. %3").arg(doing, facts.isbn, why));
    return isbn;
}

// A statement over one book (its key the first parameter), prepared.
Statement forBook(sqlite3 *db, const char *sql, qint64 key, const QString &doing)
{
    Statement statement = prepare(db, sql, doing);
    sqlite3_bind_int64(statement.get(), 1, key);
    return statement;
}

// Null reads as 0, which means "not given" in BookFacts; bindNumberOrNull makes the opposite turn
// when writing.
int columnInt(sqlite3_stmt *statement, int column)
{
    return sqlite3_column_type(statement, column) == SQLITE_NULL ? 0 : sqlite3_column_int(statement, column);
}

// The tables must exist, which readFacts makes sure of through keepsDetails. A book without a row
// in one of them keeps the default values of those fields, since the writers store no row for
// empty details.
void readDetails(sqlite3 *db, qint64 key, BookFacts &facts)
{
    const QString doing = QStringLiteral("прочитать сведения о книге");
    const Statement people =
        forBook(db, "SELECT Role, Name FROM BookPeople WHERE Book = ? ORDER BY Position", key, doing);
    while (step(db, people.get(), doing))
        facts.people.append({columnText(people.get(), 0), columnText(people.get(), 1)});
    const Statement imprint =
        forBook(db, "SELECT City, Publisher, Year, Pages, Language FROM BookImprint WHERE Book = ?", key, doing);
    if (step(db, imprint.get(), doing)) {
        facts.city = columnText(imprint.get(), 0);
        facts.publisher = columnText(imprint.get(), 1);
        facts.year = columnInt(imprint.get(), 2);
        facts.pages = columnInt(imprint.get(), 3);
        facts.language = columnText(imprint.get(), 4);
    }
    const Statement series = forBook(db,
                                     "SELECT Series.Name, BookSeries.Number, Series.Volumes, Series.FullTitle "
                                     "FROM BookSeries JOIN Series ON Series.IDSeries = BookSeries.Series "
                                     "WHERE BookSeries.Book = ?",
                                     key, doing);
    // One step only: a book is read as belonging to at most one series, and writeSeries adds one
    // link. Volumes and full title come from the row of the series, so its books share them.
    if (step(db, series.get(), doing)) {
        facts.series = columnText(series.get(), 0);
        facts.volume = columnText(series.get(), 1);
        facts.seriesVolumes = columnInt(series.get(), 2);
        facts.seriesFullTitle = columnText(series.get(), 3);
    }
    // Labels come back sorted by folded name; the order in which they were typed is not stored,
    // unlike that of people, who have a Position.
    const Statement labels = forBook(db,
                                     "SELECT Labels.Name FROM BookLabels JOIN Labels ON Labels.IDLabel = BookLabels.Label "
                                     "WHERE BookLabels.Book = ? ORDER BY Labels.FoldedName",
                                     key, doing);
    while (step(db, labels.get(), doing))
        facts.labels << columnText(labels.get(), 0);
    const Statement status = forBook(db, "SELECT Reading, Wanted FROM BookStatus WHERE Book = ?", key, doing);
    if (step(db, status.get(), doing)) {
        // Clamped before the cast, so a stray number in the column still gives 0, 1 or 2: a stored
        // 7 reads as 2, a stored -1 as 0.
        facts.reading = Reading(std::clamp(sqlite3_column_int(status.get(), 0), 0, 2));
        facts.wanted = sqlite3_column_int(status.get(), 1) == 1;
    }
}

// The statements of a writer, each prepared at its first use and reset for
// every next one: a bulk import writes many books with the same few.
class Prepared
{
public:
    explicit Prepared(sqlite3 *db) : db_(db) {}
    // Lets add() learn whether a statement is already there, and so whether a text for a
    // preparation error is needed at all.
    bool has(const char *sql) const { return statements_.count(sql) > 0; }
    // The key is the pointer, not the characters, so the SQL should be a literal or constant that
    // outlives this object; the same text at two addresses is merely prepared twice. The map keeps
    // ownership of the result. Asking again for the same SQL resets it, so bind and step it before
    // the next request.
    sqlite3_stmt *operator()(const char *sql, const QString &doing)
    {
        Statement &statement = statements_[sql];
        if (!statement)
            statement = prepare(db_, sql, doing);
        // SQLite refuses to bind to a statement that was stepped and not reset. Clearing the
        // bindings makes parameters null again, so a value of the previous book cannot slip into
        // the next; add() relies on this when it leaves the key unbound.
        sqlite3_reset(statement.get());
        sqlite3_clear_bindings(statement.get());
        return statement.get();
    }

private:
    // Not owned; the connection must stay open as long as the statements prepared on it.
    sqlite3 *db_;
    std::map<const char *, Statement> statements_;
};

// The text, or null for an empty one.
void bindTextOrNull(sqlite3_stmt *statement, int index, const QString &text)
{
    if (text.isEmpty())
        sqlite3_bind_null(statement, index);
    else
        bindText(statement, index, text);
}

// Zero is "not given" and goes in as null, so that coalesce in writeSeries can tell a missing
// number from a given one.
void bindNumberOrNull(sqlite3_stmt *statement, int index, int number)
{
    if (number == 0)
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_int(statement, index, number);
}

// The key of the series or label named so (ignoring case and ё/е), added when
// there is none. `table` is "Series" or "Labels", never outside input.
qint64 namedKey(sqlite3 *db, Prepared &prepared, const char *findSql, const char *addSql, const QString &name,
                const QString &doing)
{
    sqlite3_stmt *find = prepared(findSql, doing);
    // The search goes by the folded name and the insert below stores the same folding, so the two
    // must keep using one function or a name would be added twice.
    bindText(find, 1, foldedName(name));
    if (step(db, find, doing))
        return sqlite3_column_int64(find, 0);
    // The first spelling wins: if "Дюна" is stored and a later book says "дюна", the search finds
    // the old key and the stored name stays "Дюна".
    sqlite3_stmt *add = prepared(addSql, doing);
    bindText(add, 1, cleanName(name));
    bindText(add, 2, foldedName(name));
    step(db, add, doing);
    // Valid only directly after the insert on this connection; another insert in between would
    // give a different key.
    return sqlite3_last_insert_rowid(db);
}

// Removes the book's own rows only. The rows of Series and Labels stay, even when no book points
// to them any longer, because other books may share them.
void clearDetails(sqlite3 *db, Prepared &prepared, qint64 key, const QString &doing)
{
    for (const char *sql : {"DELETE FROM BookPeople WHERE Book = ?", "DELETE FROM BookImprint WHERE Book = ?",
                            "DELETE FROM BookSeries WHERE Book = ?", "DELETE FROM BookLabels WHERE Book = ?",
                            "DELETE FROM BookStatus WHERE Book = ?"}) {
        sqlite3_stmt *clear = prepared(sql, doing);
        sqlite3_bind_int64(clear, 1, key);
        step(db, clear, doing);
    }
}

// The series is found or added first, since the link needs its key. What is written to the Series
// row here shows in the other books of that series too.
void writeSeries(sqlite3 *db, Prepared &prepared, qint64 key, const BookFacts &facts, const QString &doing)
{
    const qint64 series = namedKey(db, prepared, "SELECT IDSeries FROM Series WHERE FoldedName = ?",
                                   "INSERT INTO Series (Name, FoldedName) VALUES (?, ?)", facts.series, doing);
    if (facts.seriesVolumes > 0 || !facts.seriesFullTitle.isEmpty()) {
        sqlite3_stmt *set = prepared("UPDATE Series SET Volumes = coalesce(?1, Volumes), "
                                     "FullTitle = coalesce(?2, FullTitle) WHERE IDSeries = ?3",
                                     doing);
        // A value not given is bound as null, and coalesce then keeps the stored one. With 12
        // volumes stored, a book that brings 0 volumes and a full title changes the title and
        // leaves the 12. So an empty field never erases what the series already has.
        bindNumberOrNull(set, 1, facts.seriesVolumes);
        bindTextOrNull(set, 2, facts.seriesFullTitle.trimmed());
        sqlite3_bind_int64(set, 3, series);
        step(db, set, doing);
    }
    // A plain insert: it counts on the book having no link, either because it is new or because
    // clearDetails has just removed the old one.
    sqlite3_stmt *link = prepared("INSERT INTO BookSeries (Book, Series, Number) VALUES (?, ?, ?)", doing);
    sqlite3_bind_int64(link, 1, key);
    sqlite3_bind_int64(link, 2, series);
    bindTextOrNull(link, 3, facts.volume.trimmed());
    step(db, link, doing);
}

void writeImprint(sqlite3 *db, Prepared &prepared, qint64 key, const BookFacts &facts, const QString &doing)
{
    // An imprint without content gets no row. For a changed book the old row is already deleted by
    // then, so emptying the fields leaves nothing behind.
    if (facts.city.isEmpty() && facts.publisher.isEmpty() && !facts.year && !facts.pages && facts.language.isEmpty())
        return;
    sqlite3_stmt *imprint = prepared(
        "INSERT INTO BookImprint (Book, City, Publisher, Year, Pages, Language) VALUES (?, ?, ?, ?, ?, ?)", doing);
    sqlite3_bind_int64(imprint, 1, key);
    bindTextOrNull(imprint, 2, facts.city.trimmed());
    bindTextOrNull(imprint, 3, facts.publisher.trimmed());
    bindNumberOrNull(imprint, 4, facts.year);
    bindNumberOrNull(imprint, 5, facts.pages);
    bindTextOrNull(imprint, 6, facts.language.trimmed());
    step(db, imprint, doing);
}

// In place of the details the book had; `fresh`: a new book, which has none.
void writeDetails(sqlite3 *db, Prepared &prepared, qint64 key, const BookFacts &facts, bool fresh,
                  const QString &doing)
{
    // A new book skips five deletes that would find nothing, which adds up in a bulk import.
    // Passing `fresh` for a book that has details would leave the old rows beside the new.
    if (!fresh)
        clearDetails(db, prepared, key, doing);
    int position = 0;
    for (const BookPerson &each : facts.people) {
        sqlite3_stmt *person = prepared("INSERT INTO BookPeople (Book, Position, Role, Name) VALUES (?, ?, ?, ?)",
                                        doing);
        sqlite3_bind_int64(person, 1, key);
        // Positions count from 1 in the order of the list; readDetails sorts by them to give the
        // same order back.
        sqlite3_bind_int(person, 2, ++position);
        bindText(person, 3, cleanName(each.role));
        bindText(person, 4, cleanName(each.name));
        step(db, person, doing);
    }
    writeImprint(db, prepared, key, facts, doing);
    // Nothing is lost by skipping a blank series: checkFacts has refused a volume number, volume
    // count or full title that comes without a series name.
    if (!cleanName(facts.series).isEmpty())
        writeSeries(db, prepared, key, facts, doing);
    for (const QString &name : facts.labels) {
        const qint64 labelKey = namedKey(db, prepared, "SELECT IDLabel FROM Labels WHERE FoldedName = ?",
                                         "INSERT INTO Labels (Name, FoldedName) VALUES (?, ?)", name, doing);
        // Two labels of one book may fold to the same name, such as "Проза" and "проза", and then
        // have the same key; the repeated link is passed over instead of failing the whole book.
        sqlite3_stmt *label = prepared("INSERT OR IGNORE INTO BookLabels (Book, Label) VALUES (?, ?)", doing);
        sqlite3_bind_int64(label, 1, key);
        sqlite3_bind_int64(label, 2, labelKey);
        step(db, label, doing);
    }
    // Unread and not wanted is the default and is stored as no row, which readDetails reads back
    // as the same default.
    if (facts.reading != Reading::Unread || facts.wanted) {
        sqlite3_stmt *status = prepared("INSERT INTO BookStatus (Book, Reading, Wanted) VALUES (?, ?, ?)", doing);
        sqlite3_bind_int64(status, 1, key);
        sqlite3_bind_int(status, 2, int(facts.reading));
        sqlite3_bind_int(status, 3, facts.wanted ? 1 : 0);
        step(db, status, doing);
    }
}


} // namespace

std::optional<Book> readBook(sqlite3 *db, qint64 key)
{
    const QString doing = QStringLiteral("прочитать книгу");
    // The left join keeps a book whose place key has no row in Place; an inner join would make
    // such a book look deleted.
    const Statement read = prepare(db,
                                   "SELECT Books.IDKey, Books.Avtor, Books.Name, Books.Place, Place.Place, Books.Des "
                                   "FROM Books LEFT JOIN Place ON Place.IDPlace = Books.Place "
                                   "WHERE Books.IDKey = ?",
                                   doing);
    sqlite3_bind_int64(read.get(), 1, key);
    // No row means no such book, which changeBook and deleteBook pass on as Gone.
    if (!step(db, read.get(), doing))
        return std::nullopt;
    Book book;
    book.key = sqlite3_column_int64(read.get(), 0);
    book.author = columnText(read.get(), 1);
    book.title = columnText(read.get(), 2);
    book.place = sqlite3_column_int64(read.get(), 3);
    book.placeName = columnText(read.get(), 4);
    book.note = columnText(read.get(), 5);
    book.facts = readFacts(db, key);
    return book;
}

bool keepsDetails(sqlite3 *db)
{
    // The one table stands for the whole group of detail tables: series, labels, people and
    // imprint are taken to exist when it does.
    return hasTable(db, "BookStatus");
}

// Each group is read only where its tables exist, so an older catalogue gives empty facts and not
// an SQL error.
BookFacts readFacts(sqlite3 *db, qint64 key)
{
    BookFacts facts;
    if (keepsIsbns(db))
        facts.isbn = storedIsbn(db, key);
    if (keepsDetails(db))
        readDetails(db, key, facts);
    if (keepsCovers(db))
        facts.cover = storedCover(db, key);
    return facts;
}

// Details refused before anything of the book is written.
void requireDetailsKept(bool kept, const BookFacts &facts, const QString &doing)
{
    // The values are checked first, so a wrong year is named even when the catalogue could not
    // store the details anyway.
    const QString refused = checkFacts(facts);
    if (!refused.isEmpty())
        throw EDatabaseError(QStringLiteral("Не удалось %1: %2.").arg(doing, refused));
    // Must come before the general refusal below: hasDetails counts a cover as a detail, so in the
    // other order this more exact message would never appear.
    if (!facts.cover.isEmpty() && !kept)
        throw EDatabaseError(QStringLiteral("Не удалось %1: каталог ещё не переведён на версию, в которой "
                                            "хранятся обложки.")
                                 .arg(doing));
    // Facts that hold nothing but an ISBN pass even when `kept` is false, since hasDetails leaves
    // the number out.
    if (!kept && hasDetails(facts))
        throw EDatabaseError(QStringLiteral("Не удалось %1: каталог ещё не переведён на версию, в которой "
                                            "хранятся серии, метки и выходные данные книг.")
                                 .arg(doing));
}

// Gives one "caption: value" line for each field that has something to say, in a fixed order. The
// ISBN, the number of volumes and the full title of the series are not among them.
QStringList describeFacts(const BookFacts &facts)
{
    QStringList lines;
    const auto line = [&lines](BookField field, const QString &value) {
        if (!value.isEmpty())
            lines << bookField(field).caption + QStringLiteral(": ") + value;
    };
    // Zero becomes an empty text, which `line` then drops, so a year that was not given leaves no
    // line.
    const auto number = [](int value) { return value ? QString::number(value) : QString(); };
    QStringList people;
    for (const BookPerson &person : facts.people)
        people << QStringLiteral("%1 (%2)").arg(person.name, person.role);
    line(BookField::People, people.join(QStringLiteral("; ")));
    line(BookField::Series, facts.series);
    line(BookField::Volume, facts.volume);
    line(BookField::City, facts.city);
    line(BookField::Publisher, facts.publisher);
    line(BookField::Year, number(facts.year));
    line(BookField::Pages, number(facts.pages));
    line(BookField::Language, facts.language);
    line(BookField::Labels, facts.labels.join(QStringLiteral("; ")));
    if (facts.reading != Reading::Unread)
        line(BookField::Reading, readingWord(facts.reading));
    if (facts.wanted)
        line(BookField::Wanted, wantedWord());
    if (!facts.cover.isEmpty())
        lines << QStringLiteral("Обложка: есть");
    return lines;
}

namespace {

// The query must select the key first and the name second. A catalogue without the detail tables
// gives an empty list, not an error.
QList<NamedKey> named(sqlite3 *db, const char *sql)
{
    const QString doing = QStringLiteral("прочитать названия серий и меток");
    QList<NamedKey> names;
    if (!keepsDetails(db))
        return names;
    const Statement read = prepare(db, sql, doing);
    while (step(db, read.get(), doing))
        names.append({sqlite3_column_int64(read.get(), 0), columnText(read.get(), 1)});
    return names;
}

QStringList namesOf(const QList<NamedKey> &named)
{
    QStringList names;
    for (const NamedKey &each : named)
        names << each.name;
    return names;
}

} // namespace

QList<qint64> wantedWithIsbn(sqlite3 *db, const QString &isbn13)
{
    QList<qint64> keys;
    if (!keepsDetails(db))
        return keys;
    const QString doing = QStringLiteral("найти книги, которые хочется купить");
    // Compares the 13-digit form, not the typed text, so the caller must pass that form. Several
    // books may share a number; their keys come in ascending order.
    const Statement find = prepare(db,
                                   "SELECT BookIsbn.Book FROM BookIsbn JOIN BookStatus ON BookStatus.Book = "
                                   "BookIsbn.Book WHERE BookIsbn.Isbn13 = ? AND BookStatus.Wanted = 1 "
                                   "ORDER BY BookIsbn.Book",
                                   doing);
    bindText(find.get(), 1, isbn13);
    while (step(db, find.get(), doing))
        keys << sqlite3_column_int64(find.get(), 0);
    return keys;
}

QList<NamedKey> namedSeries(sqlite3 *db)
{
    return named(db, "SELECT IDSeries, Name FROM Series ORDER BY FoldedName");
}

QList<NamedKey> namedLabels(sqlite3 *db)
{
    return named(db, "SELECT IDLabel, Name FROM Labels ORDER BY FoldedName");
}

QStringList seriesNames(sqlite3 *db)
{
    return namesOf(namedSeries(db));
}

QStringList labelNames(sqlite3 *db)
{
    return namesOf(namedLabels(db));
}

struct BookAdder::Statements
{
    // Which tables exist is asked once here and not per book, so a BookAdder made before the
    // catalogue gains tables keeps the old answer.
    explicit Statements(sqlite3 *db) : prepared(db), details(keepsDetails(db)), covers(keepsCovers(db)) {}
    Prepared prepared;
    bool details;
    bool covers;
};

BookAdder::BookAdder(sqlite3 *db, Keys keys) : db_(db), keys_(keys), statements_(std::make_unique<Statements>(db))
{
    // Prepared ahead so that a catalogue that cannot take books fails here, before the first one;
    // add() then finds the statement ready.
    statements_->prepared(insertBookSql, QStringLiteral("подготовить запись книги"));
}

// Defined here, where Statements is a complete type, because unique_ptr needs that to delete it.
BookAdder::~BookAdder() = default;

qint64 BookAdder::add(const Book &book, const QString &doing)
{
    return add(book, isbnOf(book.facts, doing), doing);
}

qint64 BookAdder::add(const Book &book, const std::optional<Isbn> &isbn, const QString &doing)
{
    // Capturing by reference is enough: the function is used only during this call.
    return add(book, isbn, [&doing] { return doing; });
}

// `doing` is a function so that its text is built only when something is prepared for the first
// time, details are written or an error is raised; a plain book in a long import costs none. The
// number stored is the `isbn` argument; the text in the book's facts is not looked at here.
qint64 BookAdder::add(const Book &book, const std::optional<Isbn> &isbn, const std::function<QString()> &doing)
{
    // A missing cover table matters only to a book with a cover. With detail tables but no cover
    // table, a book without a cover is taken and one with a cover is refused.
    const bool kept = statements_->details && (statements_->covers || book.facts.cover.isEmpty());
    const bool details = hasDetails(book.facts);
    if (!kept || (details && !checkFacts(book.facts).isEmpty()))
        requireDetailsKept(kept, book.facts, doing());
    const auto step = [this, &doing](sqlite3_stmt *statement) {
        stepOr(statement, [&](int rc) { fail(db_, rc, doing()); });
    };
    const auto prepared = [this, &doing](const char *sql) {
        // The empty text is never shown for a statement already prepared, as no preparation takes
        // place.
        return statements_->prepared.has(sql) ? statements_->prepared(sql, QString()) : statements_->prepared(sql, doing());
    };
    sqlite3_stmt *insert = prepared(insertBookSql);
    // Otherwise the key stays null from the cleared bindings, and SQLite chooses a new one.
    if (keys_ == Keys::Kept)
        sqlite3_bind_int64(insert, 1, book.key);
    bindText(insert, 2, book.author);
    bindText(insert, 3, book.title);
    sqlite3_bind_int64(insert, 4, book.place);
    bindText(insert, 5, book.note);
    step(insert);
    // Taken before the side rows are written, since their inserts move the last row id. With
    // Keys::Kept it equals the book's own key.
    const qint64 key = sqlite3_last_insert_rowid(db_);
    if (isbn) {
        // A new book has no number yet: a plain insert.
        sqlite3_stmt *number = prepared("INSERT INTO BookIsbn (Book, Typed, Isbn13) VALUES (?, ?, ?)");
        sqlite3_bind_int64(number, 1, key);
        bindText(number, 2, isbn->typed);
        bindText(number, 3, isbn->isbn13);
        step(number);
    }
    if (details)
        writeDetails(db_, statements_->prepared, key, book.facts, true, doing());
    if (!book.facts.cover.isEmpty()) {
        sqlite3_stmt *cover = prepared("INSERT INTO BookCover (Book, Picture) VALUES (?, ?)");
        sqlite3_bind_int64(cover, 1, key);
        bindText(cover, 2, book.facts.cover);
        step(cover);
    }
    return key;
}

// The given facts replace the stored ones as a whole: a field left empty is removed, so callers
// must pass the full set, not only what changed. Several statements run here, so a caller wanting
// all or nothing must hold a transaction, as changeBook and deleteBook do.
void writeFacts(sqlite3 *db, qint64 key, const BookFacts &facts)
{
    const QString doing = QStringLiteral("записать сведения о книге");
    const bool kept = keepsDetails(db);
    const bool coversKept = keepsCovers(db);
    // This check and the parsing of the ISBN both come before the first write, so refused facts
    // leave the rows untouched.
    requireDetailsKept(kept && (coversKept || facts.cover.isEmpty()), facts, doing);
    const std::optional<Isbn> isbn = isbnOf(facts, doing);
    // A catalogue without the tables has nothing to take away.
    if (isbn || keepsIsbns(db))
        writeIsbn(db, key, isbn);
    Prepared prepared(db);
    if (kept)
        writeDetails(db, prepared, key, facts, false, doing);
    if (coversKept)
        writeCover(db, key, facts.cover);
}

// Compares with facts that have only the same ISBN, so a field added to BookFacts counts as a
// detail as soon as its operator== compares it.
bool hasDetails(const BookFacts &facts)
{
    BookFacts bare;
    bare.isbn = facts.isbn;
    return !(facts == bare);
}

// Returns the first objection found, or an empty text when there is none. The texts begin in lower
// case and have no full stop because requireDetailsKept sets them into "Не удалось …: ….".
QString checkFacts(const BookFacts &facts)
{
    const auto tooLong = [](const QString &text, int limit) { return characterCount(text) > limit; };
    // A name is one line of visible text (the export joins several by marks of that kind).
    const auto control = [](const QString &text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    };
    QStringList names{facts.series, facts.volume};
    names << facts.labels;
    for (const BookPerson &person : facts.people)
        names << person.name << person.role;
    for (const QString &name : std::as_const(names))
        if (control(name))
            return QStringLiteral("в названии или имени «%1» есть управляющий знак (перевод строки, табуляция)")
                .arg(QString(name).replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")), QStringLiteral(" ")).simplified());
    // Zero passes as "not given"; a negative year falls below the lower bound and is refused.
    if (facts.year != 0 && (facts.year < minYear || facts.year > maxYear()))
        return QStringLiteral("год издания %1 — не от %2 до %3").arg(facts.year).arg(minYear).arg(maxYear());
    if (facts.pages < 0 || facts.pages > maxPages)
        return QStringLiteral("число страниц %1 — не от 1 до %2").arg(facts.pages).arg(maxPages);
    for (const auto &[text, said] : {std::pair{facts.city, QStringLiteral("город")},
                                     std::pair{facts.publisher, QStringLiteral("издательство")},
                                     std::pair{facts.seriesFullTitle, QStringLiteral("полное название серии")}})
        if (tooLong(text, maxShortText))
            return QStringLiteral("%1 длиннее %2 знаков").arg(said).arg(maxShortText);
    if (tooLong(facts.language, maxLanguageText))
        return QStringLiteral("язык длиннее %1 знаков").arg(maxLanguageText);
    // Measured in the cleaned form, because that is what namedKey stores.
    const QString series = cleanName(facts.series);
    if (tooLong(series, maxShortText))
        return QStringLiteral("название серии длиннее %1 знаков").arg(maxShortText);
    if (tooLong(facts.volume.trimmed(), maxVolumeText))
        return QStringLiteral("номер в серии длиннее %1 знаков").arg(maxVolumeText);
    // These values live in the Series row or the link to it, and writeDetails writes neither
    // without a name, so they would vanish silently if let through.
    if (series.isEmpty() && (!facts.volume.trimmed().isEmpty() || facts.seriesVolumes || !facts.seriesFullTitle.isEmpty()))
        return QStringLiteral("указан номер в серии или число томов, а название серии пустое");
    if (facts.seriesVolumes < 0 || facts.seriesVolumes > maxSeriesVolumes)
        return QStringLiteral("число томов %1 — не от 1 до %2").arg(facts.seriesVolumes).arg(maxSeriesVolumes);
    if (facts.labels.size() > maxLabelsPerBook)
        return QStringLiteral("меток больше %1").arg(maxLabelsPerBook);
    for (const QString &label : facts.labels) {
        if (cleanName(label).isEmpty())
            return QStringLiteral("пустое название метки");
        if (tooLong(cleanName(label), maxShortText))
            return QStringLiteral("название метки длиннее %1 знаков").arg(maxShortText);
    }
    // The name in the message is cut to 80 characters, so that a long wrong text does not swamp
    // it.
    if (!facts.cover.isEmpty() && !covers::isCoverName(facts.cover))
        return QStringLiteral("имя обложки «%1» — не 64 шестнадцатеричные цифры").arg(facts.cover.left(80));
    if (facts.people.size() > maxPeoplePerBook)
        return QStringLiteral("участников больше %1").arg(maxPeoplePerBook);
    for (const BookPerson &person : facts.people) {
        if (cleanName(person.name).isEmpty())
            return QStringLiteral("пустое имя участника");
        if (tooLong(cleanName(person.name), maxShortText))
            return QStringLiteral("имя участника длиннее %1 знаков").arg(maxShortText);
        if (cleanName(person.role).isEmpty() || tooLong(cleanName(person.role), maxRoleText))
            return QStringLiteral("у участника «%1» не указана роль").arg(cleanName(person.name));
    }
    return {};
}

// `seen` is the book as the user was shown it and supplies the key; `typed` supplies the new
// values, and its own key is ignored. On Gone and ChangedMeanwhile nothing has been written.
WriteResult changeBook(sqlite3 *db, const Book &seen, const Book &typed)
{
    const QString doing = QStringLiteral("изменить книгу");
    WriteTransaction transaction(db, doing);
    // Read inside the same transaction as the update, so the comparison is made with the very row
    // that is about to change.
    const std::optional<Book> now = readBook(db, seen.key);
    if (!now)
        return WriteResult::Gone;
    if (!now->sameAsSeen(seen))
        return WriteResult::ChangedMeanwhile;
    const Statement change = prepare(db, "UPDATE Books SET Avtor = ?, Name = ?, Place = ?, Des = ? WHERE IDKey = ?",
                                     doing);
    bindText(change.get(), 1, typed.author);
    bindText(change.get(), 2, typed.title);
    sqlite3_bind_int64(change.get(), 3, typed.place);
    bindText(change.get(), 4, typed.note);
    sqlite3_bind_int64(change.get(), 5, seen.key);
    step(db, change.get(), doing);
    // Comes before the commit, so refused facts raise while the change to Books is still
    // uncommitted.
    writeFacts(db, seen.key, typed.facts);
    transaction.commit();
    return WriteResult::Written;
}

// Deletes only the book the user saw: if it was edited since, the answer is ChangedMeanwhile and
// both the row and its facts stay.
WriteResult deleteBook(sqlite3 *db, const Book &seen)
{
    const QString doing = QStringLiteral("удалить книгу");
    WriteTransaction transaction(db, doing);
    const std::optional<Book> now = readBook(db, seen.key);
    if (!now)
        return WriteResult::Gone;
    if (!now->sameAsSeen(seen))
        return WriteResult::ChangedMeanwhile;
    // Its facts first: a connection with foreign keys off would leave them.
    writeFacts(db, seen.key, {});
    const Statement remove = prepare(db, "DELETE FROM Books WHERE IDKey = ?", doing);
    sqlite3_bind_int64(remove.get(), 1, seen.key);
    step(db, remove.get(), doing);
    transaction.commit();
    return WriteResult::Written;
}

// The conditions of the update do the comparing, so one statement both checks and moves. The old
// place is compared by name, as the list shows it, and a null note equals the empty text shown.
// Both statements are prepared once for a whole series of moves.
BookPlacer::BookPlacer(sqlite3 *db)
    : db_(db),
      move_(prepare(db,
                    "UPDATE Books SET Place = ?1 WHERE IDKey = ?2 AND Avtor = ?3 AND Name = ?4 "
                    "AND coalesce(Des, '') = ?5 "
                    "AND (SELECT Place.Place FROM Place WHERE Place.IDPlace = Books.Place) = ?6",
                    QStringLiteral("подготовить перемещение книг"))),
      there_(prepare(db, "SELECT 1 FROM Books WHERE IDKey = ?", QStringLiteral("подготовить перемещение книг")))
{
}

WriteResult BookPlacer::place(const ShownBook &book, qint64 placeKey)
{
    const QString doing = QStringLiteral("переместить книгу");
    sqlite3_stmt *move = move_.get();
    sqlite3_reset(move);
    sqlite3_bind_int64(move, 1, placeKey);
    sqlite3_bind_int64(move, 2, book.key);
    bindText(move, 3, book.author);
    bindText(move, 4, book.title);
    bindText(move, 5, book.note);
    bindText(move, 6, book.place);
    step(db_, move, doing);
    // The key picks at most one row, so the count is 1 or 0. SQLite counts matched rows, so moving
    // a book to the place it is already in also gives Written.
    if (sqlite3_changes(db_) == 1)
        return WriteResult::Written;
    // Nothing matched, so the key alone is looked up to tell the reasons apart: a book still there
    // was changed, one not found was deleted.
    sqlite3_reset(there_.get());
    sqlite3_bind_int64(there_.get(), 1, book.key);
    return step(db_, there_.get(), doing) ? WriteResult::ChangedMeanwhile : WriteResult::Gone;
}

} // namespace catalogue
