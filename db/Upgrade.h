#pragma once
// Bringing an older catalogue up to this program's version: a backup with the
// word "перед-обновлением" first, then every missing step in one transaction,
// committed only when the engine's quick_check and foreign_key_check find
// nothing they did not find before the steps. The steps may only add: while
// they run, the rows of the tables that were there cannot be written nor the
// tables dropped or altered, so the checks look at the tables whose objects
// the steps made or changed (a full check of 100,000 books would cost many
// times the backup). Any failure leaves the file as it was. The program upgrades when it opens a catalogue; the tools only in
// the commands that write one.

#include "SchemaVersion.h"

#include <QString>

#include <optional>

struct sqlite3;

namespace catalogue {

struct Upgraded
{
    int from = 0;
    int to = 0;
    QString backupPath; // the copy of the file as it was
};

// Upgrades the catalogue at `path`, open as `db` for writing; nothing when it
// is of this version or newer. Waits for the write lock like any write.
// Raises EDatabaseError saying why, naming the backup when there is one.
std::optional<Upgraded> upgradeCatalogue(sqlite3 *db, const QString &path);
// The same on a file not open yet.
std::optional<Upgraded> upgradeCatalogue(const QString &path);

// Runs every step after the version of `db` in one transaction and checks the
// result as above (no backup; restore uses it on its copy in memory). Returns
// the version the database had; raises EDatabaseError, everything rolled back.
int runMissingSteps(sqlite3 *db);

// What the user is told once of a finished upgrade.
QString upgradedText(const QString &path, const Upgraded &upgraded);

// What the user is told once of a catalogue a newer version made; empty for
// one of this version or older.
QString newerFileText(const QString &path, const FileVersion &marks);

} // namespace catalogue
