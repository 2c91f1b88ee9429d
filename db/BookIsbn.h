#pragma once
// The ISBNs of the books (table BookIsbn, beside Books): at most one a book,
// any number of books with the same one.

#include "Book.h"
#include "Isbn.h"

#include <QList>

#include <optional>

struct sqlite3;

namespace catalogue {

// Whether the catalogue keeps ISBNs: one read as it is, not yet brought to
// the version that does, has no table for them.
bool keepsIsbns(sqlite3 *db);

// The book's ISBN as typed; empty when it has none.
QString storedIsbn(sqlite3 *db, qint64 book);

// Gives the book this ISBN, or takes its ISBN away when there is none; in the
// caller's transaction.
void writeIsbn(sqlite3 *db, qint64 book, const std::optional<Isbn> &isbn);

// The books with this 13-digit form, by key.
QList<qint64> booksWithIsbn(sqlite3 *db, const QString &isbn13);

// A book with this ISBN as the catalogue has it, its place by the short name.
struct OwnedBook
{
    QString author;
    QString title;
    QString place;
};
// The books with this 13-digit form, in the order they were added.
QList<OwnedBook> ownedBooks(sqlite3 *db, const QString &isbn13);

struct NewBook
{
    QString author;
    QString title;
    QString note;
    Isbn isbn;
    BookFacts facts; // its details beside it (its ISBN is `isbn`)
};
// Adds the books to the place with the key `place`, each with its ISBN, all
// or none, in a transaction of its own. Gives their keys.
QList<qint64> addBooks(sqlite3 *db, qint64 place, const QList<NewBook> &books);

} // namespace catalogue
