/*
 * Stores, removes and looks up ISBNs in the table BookIsbn, and adds a batch of new books together
 * with theirs. Look-ups go by the 13-digit form, while the typed form is kept for showing. Writing
 * a single ISBN opens no transaction, whereas adding a batch opens its own and commits once at the
 * end.
 */
#include "BookIsbn.h"

#include "Book.h"
#include "CatalogueDoor.h"
#include "WriteTransaction.h"

namespace catalogue {

bool keepsIsbns(sqlite3 *db)
{
    return hasTable(db, "BookIsbn");
}

QString storedIsbn(sqlite3 *db, qint64 book)
{
    const QString doing = QStringLiteral("прочитать ISBN книги");
    const Statement read = prepare(db, "SELECT Typed FROM BookIsbn WHERE Book = ?", doing);
    sqlite3_bind_int64(read.get(), 1, book);
    // No row means no ISBN: the result is then a null QString, for which isEmpty() is true as
    // well.
    return step(db, read.get(), doing) ? columnText(read.get(), 0) : QString();
}

void writeIsbn(sqlite3 *db, qint64 book, const std::optional<Isbn> &isbn)
{
    const QString doing = QStringLiteral("записать ISBN книги");
    if (!isbn) {
        const Statement remove = prepare(db, "DELETE FROM BookIsbn WHERE Book = ?", doing);
        sqlite3_bind_int64(remove.get(), 1, book);
        step(db, remove.get(), doing);
        return;
    }
    // A book that already has an ISBN gets its row overwritten instead of a failed insert;
    // `excluded` is the row that was to be inserted. This needs Book to be unique in the table.
    const Statement write = prepare(db,
                                    "INSERT INTO BookIsbn (Book, Typed, Isbn13) VALUES (?, ?, ?) "
                                    "ON CONFLICT (Book) DO UPDATE SET Typed = excluded.Typed, "
                                    "Isbn13 = excluded.Isbn13",
                                    doing);
    sqlite3_bind_int64(write.get(), 1, book);
    bindText(write.get(), 2, isbn->typed);
    bindText(write.get(), 3, isbn->isbn13);
    step(db, write.get(), doing);
}

QList<qint64> booksWithIsbn(sqlite3 *db, const QString &isbn13)
{
    const QString doing = QStringLiteral("найти книги по ISBN");
    const Statement find = prepare(db, "SELECT Book FROM BookIsbn WHERE Isbn13 = ? ORDER BY Book", doing);
    bindText(find.get(), 1, isbn13);
    QList<qint64> books;
    while (step(db, find.get(), doing))
        books << sqlite3_column_int64(find.get(), 0);
    return books;
}

QList<OwnedBook> ownedBooks(sqlite3 *db, const QString &isbn13)
{
    const QString doing = QStringLiteral("найти книги по ISBN");
    // The LEFT JOIN keeps a book whose place key matches no place; a plain JOIN would drop it from
    // the answer.
    const Statement find = prepare(db,
                                   "SELECT Books.Avtor, Books.Name, Place.Place FROM BookIsbn "
                                   "JOIN Books ON Books.IDKey = BookIsbn.Book "
                                   "LEFT JOIN Place ON Place.IDPlace = Books.Place "
                                   "WHERE BookIsbn.Isbn13 = ? ORDER BY Books.IDKey",
                                   doing);
    bindText(find.get(), 1, isbn13);
    QList<OwnedBook> owned;
    while (step(db, find.get(), doing))
        owned.append({columnText(find.get(), 0), columnText(find.get(), 1), columnText(find.get(), 2)});
    return owned;
}

QList<qint64> addBooks(sqlite3 *db, qint64 place, const QList<NewBook> &books)
{
    const QString doing = QStringLiteral("добавить отсканированные книги");
    WriteTransaction transaction(db, doing);
    BookAdder adder(db);
    QList<qint64> keys;
    keys.reserve(books.size());
    for (const NewBook &added : books) {
        Book book;
        book.author = added.author;
        book.title = added.title;
        book.place = place;
        book.note = added.note;
        book.facts = added.facts;
        // Set after the facts are copied, since the copy would overwrite it. Whatever ISBN the
        // facts carried, they now agree with the one passed to the adder.
        book.facts.isbn = added.isbn.typed;
        keys << adder.add(book, added.isbn, doing);
    }
    // A failure on any book throws past this line, so the batch is not committed and no keys are
    // returned.
    transaction.commit();
    return keys;
}

} // namespace catalogue
