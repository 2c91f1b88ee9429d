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
    };
}

} // namespace catalogue
