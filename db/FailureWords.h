#pragma once
// The one place where a failure of the catalogue becomes the user's words:
// what happened, in terms of books, places and the catalogue file, and what to
// do about it. The engine's own text goes with it only as the details.

#include "data/ADO.h"

#include <QString>

struct sqlite3;

namespace catalogue {
struct FileVersion;
}

namespace catalogue {

// Why the catalogue file at `path` cannot be opened: missing, a folder,
// unreadable, not a database, damaged, busy...
QString openFailureText(const QString &path, int engineCode, const QString &engineMessage);

// Why work on a catalogue or backup file failed, briefly, to end a sentence
// that names the file and the work; the engine's own words in brackets after it.
QString engineReason(int engineCode, const QString &engineMessage);

// Whether a failure was the disk running out of room: the system's error
// number (ENOSPC, a quota, the file size limit), or the engine's failure
// `engineCode` on `db`.
bool isDiskFull(int systemError);
bool isDiskFull(sqlite3 *db, int engineCode);

// The disk holding `path` (a file being written, or a folder a file was being
// made in) has no room left, to end a sentence that says what was not done:
// "…: для файла «/home/u/backups/db-….mdb» на диске не хватает места; освободите
// место и повторите".
// With NameInFolder (the CSV files and the commands that write them) a file is
// named apart from its folder: "на диске не хватает места для файла «книги.csv»
// в папке «/home/u»; освободите место на диске и повторите".
enum class DiskNaming { Path, NameInFolder };
QString diskFullAt(const QString &path, DiskNaming naming = DiskNaming::Path);

// A statement that failed or was refused, said in the catalogue's terms.
QString failureText(const TFailure &failure);

// The file at `path` holds no catalogue, for the reason `why` ("в нём нет
// таблицы Books"); what to do goes with it.
QString notACatalogueText(const QString &path, const QString &why);

// The file was made by a newer version that this one may not write: both
// versions and what to do.
QString tooNewText(const QString &path, const FileVersion &marks);

// The file holds objects that no version of the program makes (`faults`, one
// a line: "лишний объект: триггер keep_one (на таблице Books)"); nothing is
// written to it.
QString foreignObjectsText(const QString &path, const QStringList &faults);

// When an insert failed with SQLITE_FULL because a table's keys have run out
// (its counter stands at the largest key there is), not for want of room:
// what happened and what to do, to end a sentence; empty otherwise.
QString keysRunOutText(sqlite3 *db);

// How to get a catalogue at `path`: the tools that make or bring one.
QString howToMakeOne(const QString &path);

// A word for the system's shell (a POSIX shell; cmd.exe on Windows), quoted
// when it holds anything but plain name characters, so that a folder named
// like "$(...)" or "a & b" is only ever a name.
QString shellWord(const QString &word);

} // namespace catalogue
