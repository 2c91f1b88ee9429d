#pragma once
// Moving the books a list shows to another place, all in one transaction.
// Another copy of the program may have changed or deleted some of them since
// the list was read: each book moves only while it still holds what the list
// showed, as a deletion goes through only then.

#include "Book.h"

#include <QString>

#include <vector>

class TADOConnection;

namespace catalogue {

struct MoveResult
{
    bool placeGone = false;        // no place bears the name: nothing moved
    int moved = 0;
    std::vector<ShownBook> changed; // held other values by then: not moved
    std::vector<ShownBook> gone;    // deleted by then
};

// Moves `books` to the place with the short name `placeName`. A book listed
// twice moves once. Raises EDatabaseError, and then nothing has moved.
MoveResult moveBooks(TADOConnection &connection, const std::vector<ShownBook> &books, const QString &placeName);

} // namespace catalogue
