#include "Book.h"

#include "BookIsbn.h"
#include "CatalogueDoor.h"
#include "WriteTransaction.h"

namespace catalogue {

namespace {

const char *const insertBookSql = "INSERT INTO Books (IDKey, Avtor, Name, Place, Des) VALUES (?, ?, ?, ?, ?)";

// The stored typed ISBN parsed again; a text that is none is refused, naming it.
std::optional<Isbn> isbnOf(const BookFacts &facts, const QString &doing)
{
    if (facts.isbn.isEmpty())
        return std::nullopt;
    QString why;
    std::optional<Isbn> isbn = parseIsbn(facts.isbn, &why);
    if (!isbn)
        throw EDatabaseError(QStringLiteral("Не удалось %1: «%2» не номер ISBN. %3").arg(doing, facts.isbn, why));
    return isbn;
}

} // namespace

std::optional<Book> readBook(sqlite3 *db, qint64 key)
{
    const QString doing = QStringLiteral("прочитать книгу");
    const Statement read = prepare(db,
                                   "SELECT Books.IDKey, Books.Avtor, Books.Name, Books.Place, Place.Place, Books.Des "
                                   "FROM Books LEFT JOIN Place ON Place.IDPlace = Books.Place "
                                   "WHERE Books.IDKey = ?",
                                   doing);
    sqlite3_bind_int64(read.get(), 1, key);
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

BookFacts readFacts(sqlite3 *db, qint64 key)
{
    BookFacts facts;
    if (keepsIsbns(db))
        facts.isbn = storedIsbn(db, key);
    return facts;
}

struct BookAdder::Statements
{
    Statement book;
    Statement isbn;
};

BookAdder::BookAdder(sqlite3 *db, Keys keys) : db_(db), keys_(keys), statements_(std::make_unique<Statements>())
{
    statements_->book = prepare(db_, insertBookSql, QStringLiteral("подготовить запись книги"));
}

BookAdder::~BookAdder() = default;

qint64 BookAdder::add(const Book &book, const QString &doing)
{
    return add(book, isbnOf(book.facts, doing), doing);
}

qint64 BookAdder::add(const Book &book, const std::optional<Isbn> &isbn, const QString &doing)
{
    sqlite3_stmt *insert = statements_->book.get();
    sqlite3_reset(insert);
    if (keys_ == Keys::Kept)
        sqlite3_bind_int64(insert, 1, book.key);
    else
        sqlite3_bind_null(insert, 1);
    bindText(insert, 2, book.author);
    bindText(insert, 3, book.title);
    sqlite3_bind_int64(insert, 4, book.place);
    bindText(insert, 5, book.note);
    step(db_, insert, doing);
    const qint64 key = sqlite3_last_insert_rowid(db_);
    if (isbn) {
        // A new book has no number yet: a plain insert, prepared with the first one.
        if (!statements_->isbn)
            statements_->isbn = prepare(db_, "INSERT INTO BookIsbn (Book, Typed, Isbn13) VALUES (?, ?, ?)", doing);
        sqlite3_stmt *number = statements_->isbn.get();
        sqlite3_reset(number);
        sqlite3_bind_int64(number, 1, key);
        bindText(number, 2, isbn->typed);
        bindText(number, 3, isbn->isbn13);
        step(db_, number, doing);
    }
    return key;
}

void writeFacts(sqlite3 *db, qint64 key, const BookFacts &facts)
{
    const QString doing = QStringLiteral("записать сведения о книге");
    const std::optional<Isbn> isbn = isbnOf(facts, doing);
    // A catalogue without the table has nothing to take away.
    if (isbn || keepsIsbns(db))
        writeIsbn(db, key, isbn);
}

WriteResult changeBook(sqlite3 *db, const Book &seen, const Book &typed)
{
    const QString doing = QStringLiteral("изменить книгу");
    WriteTransaction transaction(db, doing);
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
    writeFacts(db, seen.key, typed.facts);
    transaction.commit();
    return WriteResult::Written;
}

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
    if (sqlite3_changes(db_) == 1)
        return WriteResult::Written;
    sqlite3_reset(there_.get());
    sqlite3_bind_int64(there_.get(), 1, book.key);
    return step(db_, there_.get(), doing) ? WriteResult::ChangedMeanwhile : WriteResult::Gone;
}

} // namespace catalogue
