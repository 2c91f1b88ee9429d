#pragma once
// Covers: picture files in the folder "обложки" beside the catalogue, each
// named by the SHA-256 of its bytes (64 hex digits and ".jpg"). The catalogue
// and its backups hold only those names (table BookCover), so that ten
// backups share one copy of each picture. A file is written whole before any
// book names it (temporary file, flush, rename), and deleted only when neither
// the catalogue nor any kept backup names it: a crash at any moment leaves no
// book pointing at a missing or half-written picture. A book merged from
// another computer's catalogue whose picture did not come with it names it
// all the same: the picture is missing (a name, no file), which is not a
// removal (no name); it comes with a later merge.
//
// Names come into the program only through isCoverName(): a name from a
// backup or another catalogue that is not exactly 64 hex digits never
// reaches the file system (the table's CHECK rule refuses it as well).

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace covers {

// Exactly 64 lower-case hex digits.
bool isCoverName(const QString &name);

// The covers' folder of the catalogue at `cataloguePath`.
QString folderOf(const QString &cataloguePath);
// The file of the cover `name` in `folder`; "" for a name that is none.
QString pathOf(const QString &folder, const QString &name);

// Keeps the (already re-encoded) picture in `folder` and gives its name; the
// same bytes kept before are not written again. Raises EDatabaseError naming
// the folder (a full disk, no rights).
QString keep(const QString &folder, const QByteArray &encoded);

// The picture's bytes, checked against its name; empty when the file is
// missing or is not what its name says.
QByteArray read(const QString &folder, const QString &name);

// The names the catalogue or backup open as `db` gives its books.
QSet<QString> namedBy(sqlite3 *db);

// Deletes the pictures of the catalogue's folder that neither the catalogue
// nor any of its kept backups names, and the leftovers of killed writers.
// A picture written within the last hour stays (an editor may hold it, not
// yet saved). Nothing is deleted when the catalogue or a backup cannot be
// read. Returns the deleted names.
QStringList freeUnused(const QString &cataloguePath);

// Those of `names` whose pictures are not in `folder` (read in one listing
// of the folder, not a look-up a name).
QSet<QString> missingFrom(const QString &folder, const QSet<QString> &names);

// Copies the pictures `names` from one covers' folder to another (the merge,
// the copy for another computer); a picture already there is kept. Names that
// are not cover names and pictures missing at the source are skipped; gives
// how many were copied. Raises EDatabaseError when the target refuses.
int copyPictures(const QString &fromFolder, const QString &toFolder, const QSet<QString> &names);

} // namespace covers

namespace catalogue {

// Whether the catalogue keeps covers (one not yet brought to the version
// that does has no table for them).
bool keepsCovers(sqlite3 *db);
// The name of the book's cover; "" when it has none.
QString storedCover(sqlite3 *db, qint64 book);
// Gives the book the cover `name`, or takes it away for ""; in the caller's
// transaction. The picture must have been kept first.
void writeCover(sqlite3 *db, qint64 book, const QString &name);

} // namespace catalogue
