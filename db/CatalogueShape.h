#pragma once
// Whether a database file is, in its structure, a catalogue of its version:
// compared with an empty catalogue of that version made in memory, object by
// object (tables with their columns, types, NOT NULL, defaults and keys,
// WITHOUT ROWID and STRICT, foreign keys with their actions, indexes with
// their columns, the CHECK rules), never by the text of the statements; and
// nothing beyond it (no other table, index, trigger or view). Then its rows:
// the engine's integrity_check (which checks NOT NULL and the CHECK rules)
// and foreign_key_check.

#include <QStringList>

struct sqlite3;

namespace catalogue {

// What is wrong with the file open as `db`, said in Russian, one fault a
// line; empty when it is a whole catalogue of `version`. A version newer than
// this program is checked for what this program knows of it (its own tables
// must be as it has them); what the newer one added is not judged.
QStringList catalogueFaults(sqlite3 *db, int version);

} // namespace catalogue
