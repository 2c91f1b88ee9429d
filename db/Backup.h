#pragma once
// Backups of a catalogue: consistent copies taken through the engine (never a
// file copy of a catalogue that may be mid-write), kept in the folder
// "backups" beside the catalogue. Each backup is itself a catalogue file.
//
// Names: "<catalogue>-YYYYMMDD-HHMMSS.mdb" (local time) for the automatic
// backups at the end of a run; the others carry a word ("-вручную",
// "-перед-восстановлением", "-перед-импортом", "-перед-обновлением", "-перед-объединением"). "-2", "-3"... end a name that
// is taken. Only automatic backups are ever deleted, by the rotation.

#include "data/SqliteHandles.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace backup {

enum class Kind { Automatic, Manual, BeforeRestore, BeforeImport, BeforeUpgrade, BeforeMerge };

struct Entry
{
    QString path;
    QDateTime taken; // local time, as the name gives it
    Kind kind = Kind::Automatic;
    int copy = 1;    // 2, 3... when the name was taken
};

// The folder of the backups of the catalogue at `cataloguePath`.
QString folderOf(const QString &cataloguePath);

// The backups of the catalogue, newest first. Files of other catalogues and
// files not named like a backup are not listed.
QList<Entry> list(const QString &cataloguePath);

// Writes a backup of the catalogue now and returns its path. An automatic
// backup whose every table equals the newest backup's is skipped (an empty
// string is returned); one that is written is followed by the rotation.
// Raises EDatabaseError with a Russian message; the catalogue is only read.
// `keepGoing`, when given, is asked every few milliseconds; once it says no,
// EAbort is raised and no backup file is left.
QString makeBackup(const QString &cataloguePath, Kind kind, const std::function<bool()> &keepGoing = {});

// Replaces the contents of the catalogue with the backup's, in place, through
// the engine: first a backup of the current catalogue (Kind::BeforeRestore),
// whose path is returned. A backup that is not a catalogue is refused before
// anything is written, and so is one that a newer version made which this one
// may not write; a failure while copying leaves the catalogue as it was. An
// older backup is brought up to this version on the way; `upgradedFrom`, when
// given, receives its version then, else 0.
QString restore(const QString &cataloguePath, const QString &backupPath, int *upgradedFrom = nullptr);

// The catalogue or backup at `path` as restore() takes it: refused, in the
// words after `what`, unless it passes the restore check (a catalogue of its
// version, whole, writable by this program); then copied into memory and
// brought up to this version there, the file itself only read. `version`,
// when given, receives the version of the file. `keepGoing`, when given, is
// asked every few milliseconds; once it says no, EAbort is raised.
SqliteConnection checkedCopy(const QString &path, const QString &what, int *version = nullptr,
                             const std::function<bool()> &keepGoing = {});

// A consistent copy of the catalogue at `target`, for another computer: the
// identities of its rows brought up to date first (so that the other side's
// merge knows what changed here), then every page under one read lock,
// written under a temporary name beside `target` and renamed, so that a
// synchronised folder never sees it half-written. `replace` allows an
// existing file to be replaced (the user was asked). The cover pictures it
// names are copied into the covers' folder beside it (CoverStore.h) before
// it appears. Raises EDatabaseError.
void saveCopy(const QString &cataloguePath, const QString &target, bool replace);

// Deletes the automatic backups other than the newest 10 and the newest of
// each of the 12 calendar months up to `now`'s. Returns the deleted paths.
QStringList rotate(const QString &cataloguePath, const QDateTime &now = QDateTime::currentDateTime());

// How a kind reads in lists: "автоматическая", "вручную"...
QString kindText(Kind kind);

} // namespace backup
