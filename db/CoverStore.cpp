/*
 * Stores pictures under the digest of their bytes and ties them to books by that name alone.
 * keep() turns bytes into a file and a name, which writeCover() then puts in the book's row; on
 * the way back storedCover() gives the name and read() the bytes, hashed afresh. freeUnused()
 * gathers the names in use through namedBy() and deletes older pictures outside that set. pathOf()
 * builds no path for a name that isCoverName() refuses.
 */
#include "CoverStore.h"

#include "Backup.h"
#include "CatalogueDoor.h"
#include "FileBeside.h"
#include "data/DataError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace covers {

namespace {

const QString fileEnding = QStringLiteral(".jpg");
// keep() makes its temporary files under this tag and freeUnused() looks for leftovers by it, so
// both must use the same one.
const QString writerTag = QStringLiteral("cover");

QString hexDigest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The names a file gives, or nothing when it cannot be read (then no picture
// may be deleted).
std::optional<QSet<QString>> namesIn(const QString &path)
{
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite can hand out a handle even when opening fails, so it gets its owner before the result
    // is looked at.
    const SqliteConnection db(raw);
    // A file that is no database reads as one without tables: its schema is
    // read first, so that it stops the freeing rather than names nothing.
    if (opened != SQLITE_OK
        || sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::nullopt;
    try {
        return namedBy(db.get());
    } catch (const EDatabaseError &) {
        // A failed read must differ from an empty set, which would mean that this file needs no
        // picture.
        return std::nullopt;
    }
}

} // namespace

bool isCoverName(const QString &name)
{
    // SHA-256 gives 32 bytes, two hex digits each. Upper case is refused below because hexDigest()
    // writes lower case and names are compared as plain text.
    if (name.size() != 64)
        return false;
    for (const QChar c : name)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

QString folderOf(const QString &cataloguePath)
{
    return QFileInfo(cataloguePath).absoluteDir().filePath(QStringLiteral("обложки"));
}

QString pathOf(const QString &folder, const QString &name)
{
    return isCoverName(name) ? QDir(folder).filePath(name + fileEnding) : QString();
}

QString keep(const QString &folder, const QByteArray &encoded)
{
    const QString name = hexDigest(encoded);
    const QString target = pathOf(folder, name);
    // read() gives nothing for a file whose bytes do not match its name, so a damaged one fails
    // this comparison and is written again.
    if (QFileInfo::exists(target) && read(folder, name) == encoded)
        return name;
    const QString what = QStringLiteral("Обложка не сохранена в папке «%1»").arg(shown(folder));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw EDatabaseError(what + QStringLiteral(": папку не удалось создать. Проверьте права на папку "
                                                   "каталога и что там нет файла с этим именем."));
    FileBeside file(target, writerTag);
    QFile out(file.temporaryPath());
    // A short write counts as a failure, and the flush brings out a full disk here, while the
    // target is still untouched.
    if (!out.open(QIODevice::WriteOnly) || out.write(encoded) != encoded.size() || !out.flush())
        throw EDatabaseError(what + QStringLiteral(": %1. Освободите место на диске или проверьте права.")
                                        .arg(out.errorString()));
    // Windows may refuse to rename a file that is still open, so it is closed before the commit.
    out.close();
    // A damaged file of the same name (a disk fault) is replaced; a whole one
    // holds the same bytes, whoever wrote it.
    file.commit(FileBeside::Mode::ReplaceExisting);
    return name;
}

QByteArray read(const QString &folder, const QString &name)
{
    QFile file(pathOf(folder, name));
    if (!isCoverName(name) || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return hexDigest(bytes) == name ? bytes : QByteArray();
}

QSet<QString> namedBy(sqlite3 *db)
{
    QSet<QString> names;
    // A catalogue without the table names no pictures, which is an answer and not a failure: an
    // old backup does not stop freeUnused().
    if (!catalogue::keepsCovers(db))
        return names;
    const QString doing = QStringLiteral("прочитать обложки книг");
    const catalogue::Statement all = catalogue::prepare(db, "SELECT DISTINCT Picture FROM BookCover", doing);
    while (catalogue::step(db, all.get(), doing)) {
        const QString name = catalogue::columnText(all.get(), 0);
        if (isCoverName(name))
            names.insert(name);
    }
    return names;
}

QStringList freeUnused(const QString &cataloguePath)
{
    const QString folder = folderOf(cataloguePath);
    if (!QFileInfo(folder).isDir())
        return {};
    FileBeside::removeLeftovers(folder, writerTag);
    std::optional<QSet<QString>> named = namesIn(cataloguePath);
    if (!named)
        return {};
    for (const backup::Entry &entry : backup::list(cataloguePath)) {
        const std::optional<QSet<QString>> more = namesIn(entry.path);
        // One unreadable backup ends the run, since the pictures it alone names could not be told
        // from unused ones.
        if (!more)
            return {};
        named->unite(*more);
    }
    // At 12:00 UTC the limit is 11:00: an unnamed picture written at 11:30 stays, one from 10:30
    // goes. Both times are in UTC.
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QStringList freed;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*") + fileEnding}, QDir::Files);
    for (const QFileInfo &file : files) {
        const QString name = file.completeBaseName();
        if (!isCoverName(name) || named->contains(name) || file.lastModified().toUTC() > recent)
            continue;
        // A picture that cannot be removed is left out of the result and stays for a later run.
        if (QFile::remove(file.absoluteFilePath()))
            freed << name;
    }
    return freed;
}

QSet<QString> missingFrom(const QString &folder, const QSet<QString> &names)
{
    if (names.isEmpty())
        return {};
    // Starts with all names and strikes out those found; chopping ".jpg" turns a 68-character file
    // name into its 64 digits. Contents are not checked here.
    QSet<QString> missing = names;
    const QStringList present = QDir(folder).entryList({QStringLiteral("*") + fileEnding}, QDir::Files);
    for (const QString &file : present)
        missing.remove(file.chopped(fileEnding.size()));
    return missing;
}

int copyPictures(const QString &fromFolder, const QString &toFolder, const QSet<QString> &names)
{
    int copied = 0;
    for (const QString &name : names) {
        if (!isCoverName(name) || QFileInfo::exists(pathOf(toFolder, name)))
            continue;
        const QByteArray bytes = read(fromFolder, name);
        // Empty covers both a missing source and a damaged one, so bad bytes are not carried over.
        if (bytes.isEmpty())
            continue;
        keep(toFolder, bytes);
        ++copied;
    }
    return copied;
}

} // namespace covers

namespace catalogue {

bool keepsCovers(sqlite3 *db)
{
    return hasTable(db, "BookCover");
}

QString storedCover(sqlite3 *db, qint64 book)
{
    const QString doing = QStringLiteral("прочитать обложку книги");
    const Statement read = prepare(db, "SELECT Picture FROM BookCover WHERE Book = ?", doing);
    sqlite3_bind_int64(read.get(), 1, book);
    if (!step(db, read.get(), doing))
        return {};
    const QString name = columnText(read.get(), 0);
    // A malformed name in the row reads as no cover.
    return covers::isCoverName(name) ? name : QString();
}

void writeCover(sqlite3 *db, qint64 book, const QString &name)
{
    const QString doing = QStringLiteral("записать обложку книги");
    if (name.isEmpty()) {
        const Statement remove = prepare(db, "DELETE FROM BookCover WHERE Book = ?", doing);
        sqlite3_bind_int64(remove.get(), 1, book);
        step(db, remove.get(), doing);
        return;
    }
    if (!covers::isCoverName(name))
        throw EDatabaseError(QStringLiteral("Не удалось %1: «%2» не имя обложки.").arg(doing, name.left(80)));
    // Book must be unique in the table for this conflict clause. If book 7 has picture A and gets
    // B, its one row is changed to B.
    const Statement write = prepare(db,
                                    "INSERT INTO BookCover (Book, Picture) VALUES (?, ?) "
                                    "ON CONFLICT (Book) DO UPDATE SET Picture = excluded.Picture",
                                    doing);
    sqlite3_bind_int64(write.get(), 1, book);
    bindText(write.get(), 2, name);
    step(db, write.get(), doing);
}

} // namespace catalogue
