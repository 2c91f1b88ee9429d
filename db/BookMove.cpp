/*
 * Moves listed books to a named place inside one immediate transaction and sorts them into moved,
 * changed and gone. moveBooks owns the transaction and moveWithin does the work in it: it finds
 * the place's key, then tries a guarded update for each distinct book. The two share the result,
 * which reaches the caller only if nothing was thrown.
 */
#include "BookMove.h"

#include "DirectStatement.h"

#include <unordered_set>

namespace catalogue {

namespace {

// The move inside the open transaction; false when no place bears the name.
bool moveWithin(TADOConnection &connection, const std::vector<ShownBook> &books, const QString &placeName,
                MoveResult &result)
{
    qint64 placeKey = 0;
    {
        DirectStatement place(connection, "SELECT IDPlace FROM Place WHERE Place = ?", TFailure::Reading,
                              QStringLiteral("Place"));
        place.bind(1, placeName);
        if (!place.next()) {
            result.placeGone = true;
            return false;
        }
        placeKey = place.integer(0);
    }

    // The shown values stand in the condition, so check and write are one step. An absent note
    // counts as an empty one. A book whose place key matches no place yields NULL in the last
    // comparison and does not move.
    DirectStatement move(connection,
                         "UPDATE Books SET Place = ?1 WHERE IDKey = ?2 AND Avtor = ?3 AND Name = ?4 "
                         "AND coalesce(Des, '') = ?5 "
                         "AND (SELECT Place.Place FROM Place WHERE Place.IDPlace = Books.Place) = ?6",
                         TFailure::Changing);
    DirectStatement stillThere(connection, "SELECT 1 FROM Books WHERE IDKey = ?");
    std::unordered_set<qint64> seen;
    for (const ShownBook &book : books) {
        // A repeated key is skipped because, after the first move, its shown place would no longer
        // match and the book would be reported as changed too.
        if (!seen.insert(book.key).second)
            continue;
        move.restart();
        move.bind(1, placeKey);
        move.bind(2, book.key);
        move.bind(3, book.author);
        move.bind(4, book.title);
        move.bind(5, book.note);
        move.bind(6, book.place);
        if (move.run() == 1) {
            ++result.moved;
            continue;
        }
        // No row was updated: the key alone now tells a book with other values from a deleted one.
        stillThere.restart();
        stillThere.bind(1, book.key);
        (stillThere.next() ? result.changed : result.gone).push_back(book);
    }
    return true;
}

} // namespace

MoveResult moveBooks(TADOConnection &connection, const std::vector<ShownBook> &books, const QString &placeName)
{
    MoveResult result;
    // Immediate: the place looked up is still there when the books are written.
    runDirect(connection, "BEGIN IMMEDIATE", TFailure::Changing);
    // BEGIN stays outside the try, so when it fails, as it does inside an open transaction, no
    // rollback touches work begun elsewhere. A failed COMMIT does reach the rollback.
    try {
        if (!moveWithin(connection, books, placeName, result)) {
            runDirect(connection, "ROLLBACK", TFailure::Changing);
            return result;
        }
        runDirect(connection, "COMMIT", TFailure::Changing);
    } catch (...) {
        // Nothing of a failed move stays; the failure is what the user is told.
        try {
            runDirect(connection, "ROLLBACK", TFailure::Changing);
        } catch (const EDatabaseError &) {
        }
        throw;
    }
    return result;
}

} // namespace catalogue
