#pragma once
// Adding the books and places of one catalogue file (an old catalogue just
// converted) to the open catalogue, in one transaction through a connection
// of its own, so that a second copy of the program on the catalogue is not
// cut off: into an empty catalogue (no books, no places) with their keys, into
// one that has books with new keys and each book's place matched by its
// short name. A book the catalogue already has (the same-book rule) may be
// left out; two copies in the old catalogue itself both come across.

#include <QString>

namespace exchange {

struct MergeCounts
{
    bool intoEmpty = false;  // keys kept
    qint64 books = 0;        // added
    qint64 places = 0;       // added
    qint64 placesMatched = 0; // found in the catalogue by their short name
    qint64 alreadyThere = 0; // books the catalogue has already (left out when asked)
};

// What mergeCatalogue would do now; the catalogue is only read.
// `books` counts all the old catalogue's books, those already there included.
MergeCounts planMerge(const QString &cataloguePath, const QString &fromPath);

// Adds them, leaving out those already there when `skipSame` (into an empty
// catalogue there are none); `books` counts those added. Nothing is added
// when it raises (EDatabaseError, in the catalogue's words).
MergeCounts mergeCatalogue(const QString &cataloguePath, const QString &fromPath, bool skipSame = true);

} // namespace exchange
