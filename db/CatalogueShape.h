#pragma once
// Whether a database file is, in its structure, a catalogue of its version:
// compared with an empty catalogue of that version made in memory, object by
// object (tables with their columns, types, NOT NULL, defaults and keys,
// WITHOUT ROWID and STRICT, foreign keys with their actions, indexes with
// their columns, the CHECK rules), never by the text of the statements; and
// nothing beyond it (no other table, index, trigger or view). Then its rows:
// the engine's integrity_check (which checks NOT NULL and the CHECK rules)
// and foreign_key_check, the key counters, and every text (UTF-8, without the
// characters the cleaning of outside text drops).
//
// A file of a later version may hold more, but only what the versioning rules
// let a later version add: new tables and indexes on them. Anything else (a
// trigger, a view, an index on a known table, a known table changed) is
// refused, on restore and on opening alike.

#include <QStringList>

struct sqlite3;

namespace catalogue {

// What is wrong with the file open as `db`, said in Russian, one fault a
// line; empty when it is a whole catalogue of `version`. A version newer than
// this program is checked for what this program knows of it (its own tables
// must be as it has them) and for what it added being only new tables and
// their indexes.
QStringList catalogueFaults(sqlite3 *db, int version);

// The texts of the known tables that are not UTF-8, not text, or hold a
// character the cleaning of outside text drops (the first 10), named by
// table, key and column; part of catalogueFaults, apart for its benchmark.
QStringList textFaults(sqlite3 *db, int version);

// The check made on every opening, before the first write: no object a later
// version could not have added (a trigger, a view, an index on a known table,
// a virtual table); for a file of a later version, its known tables as well.
// Cheap: the file's schema is read, its rows are not.
QStringList openingFaults(sqlite3 *db, int version);

} // namespace catalogue
