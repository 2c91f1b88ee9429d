#include "CatalogueMerge.h"
#include "RowIdentity.h"

#include "Book.h"
#include "CatalogueDoor.h"
#include "SameBook.h"

namespace exchange {
namespace {

using catalogue::Database;
using catalogue::execute;
using catalogue::number;

const QString reading = QStringLiteral("прочитать переносимый каталог");
const QString writing = QStringLiteral("добавить книги в каталог");

// The catalogue with the other file beside it as "other" (its name bound, never spliced).
Database openBoth(const QString &cataloguePath, const QString &fromPath, catalogue::Access access)
{
    // Both files are checked as catalogues by the one door first.
    catalogue::openCatalogue(fromPath, catalogue::Access::Read);
    Database db = catalogue::openCatalogue(cataloguePath, access);
    const catalogue::Statement attach = catalogue::prepare(db.get(), "ATTACH DATABASE ? AS other", reading);
    catalogue::bindText(attach.get(), 1, fromPath);
    catalogue::step(db.get(), attach.get(), reading);
    return db;
}

// Calls `take` with each book of the other file (author, title, its place's
// short name, note) in key order; stops when it returns false.
template<typename Take>
void forEachOtherBook(sqlite3 *db, Take take)
{
    const catalogue::Statement books = catalogue::prepare(
        db,
        "SELECT b.Avtor, b.Name, o.Place, b.Des FROM other.Books b JOIN other.Place o ON o.IDPlace = b.Place "
        "ORDER BY b.IDKey",
        reading);
    while (catalogue::step(db, books.get(), reading))
        take(books.get());
}

samebook::Identity identityOf(sqlite3_stmt *book)
{
    return {catalogue::columnText(book, 0), catalogue::columnText(book, 1)};
}

// The catalogue's books as they are now, to leave out the same ones.
void readKnown(sqlite3 *db, samebook::BookSet &known)
{
    if (!known.addCatalogue(db))
        catalogue::fail(db, QStringLiteral("прочитать книги каталога"));
}

qint64 countAlreadyThere(sqlite3 *db)
{
    samebook::BookSet known;
    readKnown(db, known);
    qint64 there = 0;
    forEachOtherBook(db, [&](sqlite3_stmt *book) {
        if (known.contains(identityOf(book)))
            ++there;
        else if (known.failed())
            catalogue::fail(db, QStringLiteral("прочитать книги каталога"));
    });
    return there;
}

MergeCounts countsIn(sqlite3 *db)
{
    MergeCounts counts;
    counts.intoEmpty = number(db, "SELECT (SELECT count(*) FROM main.Books) + (SELECT count(*) FROM main.Place)",
                              reading) == 0;
    counts.books = number(db, "SELECT count(*) FROM other.Books", reading);
    counts.placesMatched =
        counts.intoEmpty ? 0
                         : number(db,
                                  "SELECT count(*) FROM other.Place o "
                                  "WHERE EXISTS (SELECT 1 FROM main.Place p WHERE p.Place = o.Place)",
                                  reading);
    counts.places = number(db, "SELECT count(*) FROM other.Place", reading) - counts.placesMatched;
    if (!counts.intoEmpty)
        counts.alreadyThere = countAlreadyThere(db);
    return counts;
}

// Into an empty catalogue: every book with its key and its place's key.
void copyEveryBook(sqlite3 *db)
{
    const catalogue::Statement books = catalogue::prepare(
        db, "SELECT IDKey, Avtor, Name, Place, Des FROM other.Books ORDER BY IDKey", reading);
    catalogue::BookAdder adder(db, catalogue::BookAdder::Keys::Kept);
    while (catalogue::step(db, books.get(), reading)) {
        catalogue::Book book;
        book.key = sqlite3_column_int64(books.get(), 0);
        book.author = catalogue::columnText(books.get(), 1);
        book.title = catalogue::columnText(books.get(), 2);
        book.place = sqlite3_column_int64(books.get(), 3);
        book.note = catalogue::columnText(books.get(), 4);
        adder.add(book, writing);
    }
}

// Into a catalogue with books: each at the place of the same short name,
// the same books left out when asked. Gives how many were added.
qint64 addNewBooks(sqlite3 *db, bool skipSame)
{
    samebook::BookSet known;
    if (skipSame)
        readKnown(db, known);
    const catalogue::Statement placeKey =
        catalogue::prepare(db, "SELECT IDPlace FROM main.Place WHERE Place = ?", writing);
    catalogue::BookAdder adder(db);
    qint64 added = 0;
    forEachOtherBook(db, [&](sqlite3_stmt *other) {
        if (skipSame && known.contains(identityOf(other)))
            return;
        if (known.failed())
            catalogue::fail(db, QStringLiteral("прочитать книги каталога"));
        sqlite3_reset(placeKey.get());
        catalogue::bindText(placeKey.get(), 1, catalogue::columnText(other, 2));
        catalogue::Book book;
        book.author = catalogue::columnText(other, 0);
        book.title = catalogue::columnText(other, 1);
        book.place = catalogue::step(db, placeKey.get(), writing) ? sqlite3_column_int64(placeKey.get(), 0) : 0;
        book.note = catalogue::columnText(other, 3);
        adder.add(book, writing);
        ++added;
    });
    return added;
}

} // namespace

MergeCounts planMerge(const QString &cataloguePath, const QString &fromPath)
{
    const Database db = openBoth(cataloguePath, fromPath, catalogue::Access::Read);
    return countsIn(db.get());
}

// The books and places brought in, recorded now with the time they came (for
// a merge with another computer), in the transaction that brought them.
static void recordRows(sqlite3 *db)
{
    if (identity::available(db))
        identity::record(db, identity::readSide(db, identity::utcNow()));
}

MergeCounts mergeCatalogue(const QString &cataloguePath, const QString &fromPath, bool skipSame)
{
    Database db = openBoth(cataloguePath, fromPath, catalogue::Access::Write);
    execute(db.get(), "BEGIN IMMEDIATE", writing);
    try {
        // Counted inside the transaction: another copy may have written meanwhile.
        MergeCounts counts = countsIn(db.get());
        if (counts.intoEmpty) {
            execute(db.get(), "INSERT INTO main.Place (IDPlace, Place, Des) SELECT IDPlace, Place, Des FROM other.Place",
                    writing);
            copyEveryBook(db.get());
        } else {
            execute(db.get(),
                    "INSERT INTO main.Place (Place, Des) SELECT o.Place, o.Des FROM other.Place o "
                    "WHERE NOT EXISTS (SELECT 1 FROM main.Place p WHERE p.Place = o.Place) ORDER BY o.IDPlace",
                    writing);
            counts.books = addNewBooks(db.get(), skipSame);
            if (!skipSame)
                counts.alreadyThere = 0;
            recordRows(db.get());
            execute(db.get(), "COMMIT", writing);
            return counts;
        }
        // Every book came across, or none does.
        if (catalogue::bookCount(db.get()) != counts.books)
            throw EDatabaseError(QStringLiteral("Не удалось %1: перенесены не все книги; ничего не добавлено.")
                                     .arg(writing));
        recordRows(db.get());
        execute(db.get(), "COMMIT", writing);
        return counts;
    } catch (...) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace exchange
