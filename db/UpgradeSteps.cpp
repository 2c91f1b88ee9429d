// Every change of the catalogue's schema, one numbered step each, in order.
// Version 1 is schema.sql. To change the schema, append a step with the next
// number; never edit or remove one that is on main (a branch whose step was
// overtaken by another one landing first renumbers its own). A step only adds:
// Books and Place keep their columns and meaning, so an older copy of the
// program keeps working on an upgraded file. No index, trigger or view may
// call a function only this program registers. A step that an older copy
// could no longer write safely sets SchemaInfo.OldestWriter to its version.

#include "SchemaVersion.h"

namespace catalogue {

QList<UpgradeStep> programSteps()
{
    return {
        // The file says which version it is and which program it belongs to
        // (the marks are stamped by every upgrade), and which is the oldest
        // version that may still write it.
        {2,
         {QStringLiteral("CREATE TABLE SchemaInfo (\n"
                         "  Single       INTEGER PRIMARY KEY CHECK (Single = 1),\n"
                         "  OldestWriter INTEGER NOT NULL\n"
                         "               CHECK (typeof(OldestWriter) = 'integer' AND OldestWriter >= 1)\n"
                         ")"),
          QStringLiteral("INSERT INTO SchemaInfo (Single, OldestWriter) VALUES (1, 1)")}},
        // The books' ISBNs (as typed, and the 13-digit form they are matched
        // by), and the answers of the lookup service, so that a number is asked
        // once. A deleted book takes its ISBN with it.
        {3,
         {QStringLiteral("CREATE TABLE BookIsbn (\n"
                         "  Book   INTEGER PRIMARY KEY\n"
                         "         REFERENCES Books (IDKey) ON UPDATE CASCADE ON DELETE CASCADE,\n"
                         "  Typed  TEXT NOT NULL\n"
                         "         CHECK (typeof(Typed) = 'text' AND length(Typed) IN (10, 13)),\n"
                         "  Isbn13 TEXT NOT NULL\n"
                         "         CHECK (typeof(Isbn13) = 'text' AND length(Isbn13) = 13)\n"
                         ")"),
          QStringLiteral("CREATE INDEX BookIsbnBy13 ON BookIsbn (Isbn13)"),
          QStringLiteral("CREATE TABLE IsbnLookup (\n"
                         "  Isbn13     TEXT PRIMARY KEY\n"
                         "             CHECK (typeof(Isbn13) = 'text' AND length(Isbn13) = 13),\n"
                         "  Found      INTEGER NOT NULL CHECK (Found IN (0, 1)),\n"
                         "  Title      TEXT,\n"
                         "  Authors    TEXT,\n"
                         "  Publishers TEXT,\n"
                         "  Published  TEXT,\n"
                         "  Asked      TEXT NOT NULL\n"
                         "             CHECK (Asked GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]')\n"
                         ")")}},
    };
}

} // namespace catalogue
