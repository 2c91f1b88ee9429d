#include "BookMove.h"

#include "DirectStatement.h"
#include "RowIdentity.h"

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

    BookPlacer placer(connection.handle());
    // Each moved book recorded with the time of its move (for a merge),
    // the recording's statements prepared once for all of them.
    const SqliteStatementReuse reuse(connection.handle());
    std::unordered_set<qint64> seen;
    for (const ShownBook &book : books) {
        if (!seen.insert(book.key).second)
            continue;
        switch (placer.place(book, placeKey)) {
        case WriteResult::Written:
            identity::touch(connection.handle(), identity::Book, book.key);
            ++result.moved;
            break;
        case WriteResult::ChangedMeanwhile:
            result.changed.push_back(book);
            break;
        case WriteResult::Gone:
            result.gone.push_back(book);
            break;
        }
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
