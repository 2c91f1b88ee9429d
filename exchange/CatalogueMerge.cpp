/*
 * Adds the books and places of one catalogue file to another over a single connection, with the
 * other file attached as "other". openBoth prepares that connection and countsIn works out what
 * would be added. planMerge stops there and writes nothing, while mergeCatalogue counts again
 * under the write lock, inserts places before books, and commits or rolls back as a whole.
 */
#include "CatalogueMerge.h"

#include "CatalogueDoor.h"

namespace exchange {
namespace {

using catalogue::Database;
using catalogue::execute;
using catalogue::number;

// Both phrases are infinitives, since they end up inside messages of the form "Не удалось …".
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

MergeCounts countsIn(sqlite3 *db)
{
    MergeCounts counts;
    // Empty means no books and no places: a single place left in main is enough to choose the
    // matching branch in mergeCatalogue.
    counts.intoEmpty = number(db, "SELECT (SELECT count(*) FROM main.Books) + (SELECT count(*) FROM main.Place)",
                              reading) == 0;
    counts.books = number(db, "SELECT count(*) FROM other.Books", reading);
    counts.placesMatched =
        counts.intoEmpty ? 0
                         : number(db,
                                  "SELECT count(*) FROM other.Place o "
                                  "WHERE EXISTS (SELECT 1 FROM main.Place p WHERE p.Place = o.Place)",
                                  reading);
    // Places still to be added: with 5 in the other file and 2 of their names already here,
    // placesMatched is 2 and places is 3.
    counts.places = number(db, "SELECT count(*) FROM other.Place", reading) - counts.placesMatched;
    return counts;
}

} // namespace

MergeCounts planMerge(const QString &cataloguePath, const QString &fromPath)
{
    const Database db = openBoth(cataloguePath, fromPath, catalogue::Access::Read);
    return countsIn(db.get());
}

MergeCounts mergeCatalogue(const QString &cataloguePath, const QString &fromPath)
{
    Database db = openBoth(cataloguePath, fromPath, catalogue::Access::Write);
    // Begun outside the try: if the lock can't be had there is no transaction to roll back.
    execute(db.get(), "BEGIN IMMEDIATE", writing);
    try {
        // Counted inside the transaction: another copy may have written meanwhile.
        const MergeCounts counts = countsIn(db.get());
        // With nothing here to collide with, the keys are copied as they are, so each book's Place
        // number still points at its place.
        if (counts.intoEmpty) {
            execute(db.get(), "INSERT INTO main.Place (IDPlace, Place, Des) SELECT IDPlace, Place, Des FROM other.Place",
                    writing);
            execute(db.get(),
                    "INSERT INTO main.Books (IDKey, Avtor, Name, Place, Des) "
                    "SELECT IDKey, Avtor, Name, Place, Des FROM other.Books",
                    writing);
        } else {
            execute(db.get(),
                    "INSERT INTO main.Place (Place, Des) SELECT o.Place, o.Des FROM other.Place o "
                    "WHERE NOT EXISTS (SELECT 1 FROM main.Place p WHERE p.Place = o.Place) ORDER BY o.IDPlace",
                    writing);
            // Keys are given anew here, so a book's place is found by name: old number to name in
            // "other", name to IDPlace in main. The places must therefore be in already. A book
            // whose Place has no row in other.Place drops out of the join, and the count below
            // then stops the merge.
            execute(db.get(),
                    "INSERT INTO main.Books (Avtor, Name, Place, Des) "
                    "SELECT b.Avtor, b.Name, (SELECT p.IDPlace FROM main.Place p WHERE p.Place = o.Place), b.Des "
                    "FROM other.Books b JOIN other.Place o ON o.IDPlace = b.Place ORDER BY b.IDKey",
                    writing);
        }
        // Every book came across, or none does.
        if (number(db.get(), "SELECT changes()", writing) != counts.books)
            throw EDatabaseError(QStringLiteral("Не удалось %1: перенесены не все книги; ничего не добавлено.")
                                     .arg(writing));
        execute(db.get(), "COMMIT", writing);
        return counts;
    } catch (...) {
        // Its result is ignored so that the first error is the one passed on; it also ends a
        // transaction whose COMMIT failed.
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace exchange
