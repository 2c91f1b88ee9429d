#include "Backup.h"

#include "CatalogueDoor.h"
#include "CatalogueShape.h"
#include "FailureWords.h"
#include "SchemaVersion.h"
#include "Upgrade.h"
#include "FileBeside.h"
#include "EngineStop.h"
#include "RowIdentity.h"
#include "SystemFile.h"
#include "data/DataError.h"
#include "CoverStore.h"
#include "data/SqliteHandles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>


namespace backup {

namespace {

// Automatic backups kept whatever their month.
constexpr int kNewestKept = 10;
constexpr int kMonthsKept = 12;

using catalogue::Access;
using Handle = SqliteConnection;
using Statement = SqliteStatement;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void fail(const QString &what, int code, const QString &engineMessage)
{
    throw EDatabaseError(what + QStringLiteral(": ") + catalogue::engineReason(code, engineMessage)
                             + QLatin1Char('.'),
                         code);
}

// A full disk names the file the engine was writing.
[[noreturn]] void fail(const QString &what, sqlite3 *db, int code, const QString &engineMessage)
{
    if (catalogue::isDiskFull(db, code)) {
        const char *name = sqlite3_db_filename(db, "main");
        const QString file = name ? QFile::decodeName(name) : QString();
        if (!file.isEmpty() && QFileInfo::exists(file))
            throw EDatabaseError(what + QStringLiteral(": ") + catalogue::diskFullAt(file) + QLatin1Char('.'), code,
                                 engineMessage);
    }
    fail(what, code, engineMessage);
}

[[noreturn]] void fail(const QString &what, sqlite3 *db, int code)
{
    fail(what, db, code, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
}

// The catalogue through the one door; its refusal goes after `what`.
Handle open(const QString &path, Access access, const QString &what)
{
    try {
        return catalogue::openCatalogue(path, access);
    } catch (const EDatabaseError &refused) {
        throw EDatabaseError(what + QStringLiteral(". ") + refused.Message(), refused.engineCode(),
                             refused.Details());
    }
}

// A database in memory, private to this connection: a backup's image.
Handle memoryImage(const QString &what)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2("file:stellana-backup?vfs=memdb", &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    Handle db(raw);
    if (rc != SQLITE_OK)
        fail(what, db.get(), rc);
    return db;
}

using catalogue::prepare;
using catalogue::step;

const QString reading = QStringLiteral("прочитать каталог");

// The engine's own quick check of every page.
void requireWhole(sqlite3 *db, const QString &path)
{
    const Statement statement = prepare(db, "PRAGMA quick_check", QStringLiteral("проверить файл"));
    step(db, statement.get(), QStringLiteral("проверить файл"));
    const QString verdict = catalogue::columnText(statement.get(), 0);
    if (verdict != QLatin1String("ok"))
        throw EDatabaseError(QStringLiteral("Файл «%1» повреждён (%2)").arg(shown(path), verdict));
}

// Every page of `from` into `to`, under one read lock on `from`, so the copy
// is the state of one moment; `to` is written in one transaction. Locks that
// another program holds are waited for. With `keepGoing` the pages go in
// batches, asked between them whether to go on (EAbort when not), `from`
// held in one read transaction meanwhile so that the copy is still of one moment.
void copyPages(sqlite3 *from, sqlite3 *to, const QString &what, const std::function<bool()> &keepGoing = {})
{
    struct ReadHold
    {
        sqlite3 *db = nullptr;
        ~ReadHold()
        {
            if (db)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    } hold;
    if (keepGoing) {
        catalogue::execute(from, "BEGIN; SELECT count(*) FROM sqlite_schema", what);
        hold.db = from;
    }
    sqlite3_backup *copy = sqlite3_backup_init(to, "main", from, "main");
    if (!copy)
        fail(what, to, sqlite3_errcode(to));
    // 256 KB of 4 KB pages: well under a millisecond between two questions.
    const int pagesAStep = keepGoing ? 64 : -1;
    QElapsedTimer waited;
    waited.start();
    int rc;
    for (;;) {
        rc = sqlite3_backup_step(copy, pagesAStep);
        if (rc == SQLITE_OK) {
            if (!keepGoing()) {
                sqlite3_backup_finish(copy); // rolls `to` back
                throw EAbort();
            }
            waited.start();
            continue;
        }
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
            break;
        if (waited.elapsed() > catalogue::lockWaitMs || (keepGoing && !keepGoing()))
            break;
        sqlite3_sleep(25);
    }
    const int finished = sqlite3_backup_finish(copy);
    if (keepGoing && rc != SQLITE_DONE && !keepGoing())
        throw EAbort();
    if (rc != SQLITE_DONE)
        fail(what, to, rc, QString::fromUtf8(sqlite3_errstr(rc)));
    if (finished != SQLITE_OK)
        fail(what, to, finished);
}

// A name from the file, as a quoted identifier of a statement.
QByteArray quotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return (QLatin1Char('"') + quoted + QLatin1Char('"')).toUtf8();
}

// Whether two statements give the same rows, value by value; the first
// difference ends it.
bool sameRows(sqlite3 *one, sqlite3 *other, const char *sql)
{
    const Statement a = prepare(one, sql, reading);
    const Statement b = prepare(other, sql, reading);
    const int columns = sqlite3_column_count(a.get());
    if (columns != sqlite3_column_count(b.get()))
        return false;
    for (;;) {
        const bool rowA = step(one, a.get(), reading);
        if (rowA != step(other, b.get(), reading))
            return false;
        if (!rowA)
            return true;
        for (int c = 0; c < columns; ++c) {
            const int type = sqlite3_column_type(a.get(), c);
            if (type != sqlite3_column_type(b.get(), c))
                return false;
            const void *bytesA = sqlite3_column_blob(a.get(), c);
            const void *bytesB = sqlite3_column_blob(b.get(), c);
            const int size = sqlite3_column_bytes(a.get(), c);
            if (size != sqlite3_column_bytes(b.get(), c)
                || (size > 0 && std::memcmp(bytesA, bytesB, size_t(size)) != 0))
                return false;
        }
    }
}

// What the automatic backup compares: the version and the structure, then
// every table in key order; the first difference ends it.
bool sameCatalogue(sqlite3 *one, sqlite3 *other)
{
    const catalogue::FileVersion a = catalogue::versionOf(one);
    const catalogue::FileVersion b = catalogue::versionOf(other);
    if (a.version != b.version || a.applicationId != b.applicationId
        || catalogue::structureOf(one) != catalogue::structureOf(other))
        return false;
    const Statement tables =
        prepare(one, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", reading);
    while (step(one, tables.get(), reading)) {
        const QByteArray sql = "SELECT * FROM " + quotedIdentifier(catalogue::columnText(tables.get(), 0))
            + " ORDER BY rowid";
        if (!sameRows(one, other, sql.constData()))
            return false;
    }
    return true;
}

const QString &wordOf(Kind kind)
{
    static const QString words[] = {QString(), QStringLiteral("вручную"),
                                    QStringLiteral("перед-восстановлением"),
                                    QStringLiteral("перед-импортом"), QStringLiteral("перед-обновлением"),
                                    QStringLiteral("перед-объединением")};
    return words[int(kind)];
}

QString prefixOf(const QString &cataloguePath)
{
    return QFileInfo(cataloguePath).completeBaseName();
}

QString nameFor(const QString &prefix, const QDateTime &taken, Kind kind, int copy)
{
    QString name = prefix + QLatin1Char('-') + taken.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (kind != Kind::Automatic)
        name += QLatin1Char('-') + wordOf(kind);
    if (copy > 1)
        name += QLatin1Char('-') + QString::number(copy);
    return name + QStringLiteral(".mdb");
}

std::optional<Entry> parseName(const QString &prefix, const QFileInfo &file)
{
    static const QString words = QStringLiteral("(%1|%2|%3|%4|%5)").arg(
        wordOf(Kind::Manual), wordOf(Kind::BeforeRestore), wordOf(Kind::BeforeImport), wordOf(Kind::BeforeUpgrade),
        wordOf(Kind::BeforeMerge));
    const QRegularExpression pattern(
        QStringLiteral("^%1-(\\d{8}-\\d{6})(?:-%2)?(?:-(\\d+))?\\.mdb$")
            .arg(QRegularExpression::escape(prefix), words));
    const QRegularExpressionMatch match = pattern.match(file.fileName());
    if (!match.hasMatch())
        return std::nullopt;
    Entry entry;
    entry.path = file.absoluteFilePath();
    entry.taken = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
    if (!entry.taken.isValid())
        return std::nullopt;
    const QString word = match.captured(2);
    for (Kind kind : {Kind::Manual, Kind::BeforeRestore, Kind::BeforeImport, Kind::BeforeUpgrade, Kind::BeforeMerge}) {
        if (word == wordOf(kind))
            entry.kind = kind;
    }
    entry.copy = match.captured(3).isEmpty() ? 1 : match.captured(3).toInt();
    if (entry.copy < 2 && !match.captured(3).isEmpty())
        return std::nullopt;
    return entry;
}

// Writes a new file in `folder` beside its final name and renames it to the
// first free one of nameOf(1), nameOf(2)..., never replacing a file, so a
// half-written file never bears a backup's name. A failure removes it.
QString writeNewFile(const QString &what, const QString &folder, const std::function<QString(int)> &nameOf,
                     QFile::Permissions permissions,
                     const std::function<void(const QString &temporaryPath)> &write)
{
    const QDir dir(folder);
    for (int copy = 1;; ++copy) {
        const QString target = dir.filePath(nameOf(copy));
        const QFileInfo there(target);
        if (there.exists() || there.isSymLink())
            continue;
        try {
            FileBeside file(target, QStringLiteral("backup"));
            // A backup is as private as the catalogue it copies.
            QFile::setPermissions(file.temporaryPath(), permissions | QFile::ReadOwner | QFile::WriteOwner);
            write(file.temporaryPath());
            file.commit(FileBeside::Mode::NeverReplace);
            return target;
        } catch (const EDatabaseError &failure) {
            // Another backup took the name meanwhile: the next number.
            if (QFileInfo::exists(target) && copy < 1000)
                continue;
            if (failure.Message().startsWith(what))
                throw;
            throw EDatabaseError(what + QStringLiteral(". ") + failure.Message(), failure.engineCode());
        }
    }
}

// A consistent copy of the catalogue open as `source` into the empty file at
// `temporaryPath` in `folder`: its pages read through a mapping, copied by the
// backup API into one block of memory under one read lock, and written out at
// once (page-sized writes would cost several times a plain copy).
// The image sized to the catalogue before the copy: grown page by page, the
// engine doubles it, and where the heap already held large blocks (a merge's
// preview) each doubling copies it to fresh pages.
void reserveFor(sqlite3 *source, sqlite3 *image, const QString &what)
{
    const Statement statement =
        prepare(source, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()", what);
    step(source, statement.get(), what);
    const sqlite3_int64 size = sqlite3_column_int64(statement.get(), 0);
    if (size <= 0)
        return;
    auto *buffer = static_cast<unsigned char *>(sqlite3_malloc64(sqlite3_uint64(size)));
    if (!buffer)
        fail(what, SQLITE_NOMEM, QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)));
    const int rc = sqlite3_deserialize(image, "main", buffer, 0, size,
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK)
        fail(what, image, rc);
}

void writeCopy(sqlite3 *source, const QString &temporaryPath, const QString &what, const QString &folder,
               const std::function<bool()> &keepGoing = {})
{
    catalogue::execute(source, "PRAGMA mmap_size=2147483647", reading);
    const Handle image = memoryImage(what);
    reserveFor(source, image.get(), what);
    copyPages(source, image.get(), what, keepGoing);
    sqlite3_int64 size = 0;
    const unsigned char *bytes = sqlite3_serialize(image.get(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
    if (!bytes)
        fail(what, SQLITE_NOMEM, QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)));
    // Plain system calls, so that the error tells a full disk from other faults.
    if (const systemfile::Error error = systemfile::writeWhole(temporaryPath, bytes, size, keepGoing)) {
        if (systemfile::isCancelled(error))
            throw EAbort();
        const QString says = systemfile::words(error);
        if (catalogue::isDiskFull(error))
            throw EDatabaseError(what + QStringLiteral(": ") + catalogue::diskFullAt(folder) + QLatin1Char('.'),
                                 SQLITE_FULL, says);
        fail(what + QStringLiteral(" в папку «%1»").arg(shown(folder)), SQLITE_IOERR, says);
    }
}

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::Automatic:
        return QStringLiteral("автоматическая");
    case Kind::Manual:
        return QStringLiteral("вручную");
    case Kind::BeforeRestore:
        return QStringLiteral("перед восстановлением");
    case Kind::BeforeImport:
        return QStringLiteral("перед импортом");
    case Kind::BeforeUpgrade:
        return QStringLiteral("перед обновлением");
    case Kind::BeforeMerge:
        return QStringLiteral("перед объединением");
    }
    return QString();
}

QString folderOf(const QString &cataloguePath)
{
    return QFileInfo(absolute(cataloguePath)).dir().filePath(QStringLiteral("backups"));
}

QList<Entry> list(const QString &cataloguePath)
{
    const QString prefix = prefixOf(cataloguePath);
    QList<std::pair<Entry, QDateTime>> found;
    const QFileInfoList files = QDir(folderOf(cataloguePath)).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        if (const std::optional<Entry> entry = parseName(prefix, file))
            found.append({*entry, file.lastModified()});
    }
    // Made in the same second: by their number, else the later-written first.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        if (a.first.taken != b.first.taken)
            return a.first.taken > b.first.taken;
        if (a.first.copy != b.first.copy)
            return a.first.copy > b.first.copy;
        return a.second > b.second;
    });
    QList<Entry> entries;
    for (const auto &[entry, modified] : found)
        entries.append(entry);
    return entries;
}

QString makeBackup(const QString &cataloguePath, Kind kind, const std::function<bool()> &keepGoing)
{
    const QString catalogue = absolute(cataloguePath);
    const QString what = QStringLiteral("Резервная копия каталога «%1» не записана").arg(shown(catalogue));
    if (!QFileInfo(catalogue).isFile())
        throw EDatabaseError(what + QStringLiteral(": каталога нет на месте."));
    // Read-write, never created: a journal left by a writer that stopped
    // half-way is rolled back first, so the copy holds committed rows only.
    const Handle source = open(catalogue, Access::Write, what);

    if (kind == Kind::Automatic) {
        const QList<Entry> earlier = list(catalogue);
        if (!earlier.isEmpty()) {
            try {
                const Handle newest = open(earlier.first().path, Access::Read, what);
                if (sameCatalogue(newest.get(), source.get()))
                    return QString();
            } catch (const EDatabaseError &) {
                // An unreadable newest backup is no reason to skip this one.
            }
        }
    }

    const QString folder = folderOf(catalogue);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw EDatabaseError(what + QStringLiteral(": не удалось создать папку «%1». Проверьте права на "
                                                   "папку каталога и что там нет файла с этим именем.")
                                        .arg(shown(folder)));
    // What a killed backup left; one being written right now keeps its file.
    FileBeside::removeLeftovers(folder, QStringLiteral("backup"));
    const QString prefix = prefixOf(catalogue);
    const QDateTime taken = QDateTime::currentDateTime();
    const QString made = writeNewFile(
        what, folder, [&](int copy) { return nameFor(prefix, taken, kind, copy); },
        QFileInfo(catalogue).permissions(),
        [&](const QString &temporaryPath) { writeCopy(source.get(), temporaryPath, what, folder, keepGoing); });
    if (kind == Kind::Automatic) {
        rotate(catalogue);
        // The pictures that neither the catalogue nor a kept backup names now.
        covers::freeUnused(catalogue);
    }
    return made;
}

// The file's pages in memory, writable, as a rollback-journal database: the
// checks of its rows need a connection that may write (the engine skips the
// CHECK rules on a read-only one), and a copy made from a WAL-mode file would
// carry that mode into the catalogue's header.
Handle imageOf(sqlite3 *source, const QString &what)
{
    sqlite3_int64 size = 0;
    unsigned char *bytes = sqlite3_serialize(source, "main", &size, 0);
    if (!bytes)
        fail(what, source, SQLITE_NOMEM);
    // Header bytes 18 and 19: the file format's write and read versions, 2 for WAL.
    if (size > 19 && bytes[18] == 2 && bytes[19] == 2)
        bytes[18] = bytes[19] = 1;
    Handle image = memoryImage(what);
    const int rc = sqlite3_deserialize(image.get(), "main", bytes, size, size,
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK)
        fail(what, image.get(), rc);
    return image;
}

// Why the file cannot be restored as a catalogue of its version; empty when it can.
void requireCatalogue(sqlite3 *image, int version, const QString &path)
{
    // Restored as it is, schema included: anything but a catalogue of its
    // version (a trigger, a missing rule, a row breaking one) would break
    // every later write.
    const QStringList faults = catalogue::catalogueFaults(image, version);
    if (faults.isEmpty())
        return;
    constexpr int shownFaults = 5;
    QString said = faults.mid(0, shownFaults).join(QStringLiteral("; "));
    if (faults.size() > shownFaults)
        said += QStringLiteral("; и ещё %1").arg(faults.size() - shownFaults);
    throw EDatabaseError(
        QStringLiteral("Файл «%1» устроен не как каталог версии %2: %3").arg(shown(path)).arg(version).arg(said), 0,
        faults.join(QLatin1Char('\n')));
}

// checkedCopy()'s work, watched by `stop`.
static Handle checkedImage(const QString &path, const QString &what, int *version, catalogue::EngineStop &stop)
{
    const QString from = absolute(path);
    if (QFileInfo(from).isDir())
        throw EDatabaseError(what + QStringLiteral(": это папка, а не файл. Выберите файл копии каталога."));
    // A file that is no catalogue, is damaged, is not built as one of its
    // version or was made by a version that this one may not write is
    // refused before anything is touched.
    Handle image;
    int its = 1;
    try {
        const Handle source = catalogue::openCatalogue(from, Access::Read);
        stop.watch(source.get());
        requireWhole(source.get(), from);
        its = catalogue::versionOf(source.get()).version;
        image = imageOf(source.get(), what);
        const catalogue::EngineStop checking(image.get(), [&stop] { return !stop.stopped(); });
        requireCatalogue(image.get(), its, from);
    } catch (const EDatabaseError &refused) {
        throw EDatabaseError(what + QStringLiteral(". ") + refused.Message()
                                 + QStringLiteral(". Каталог не изменён; выберите другую копию."),
                             refused.engineCode(), refused.Details());
    }
    // An older copy is upgraded in memory, so the catalogue goes straight
    // from what it held to the copy's rows at this version.
    if (its < catalogue::schemaVersion()) {
        try {
            const catalogue::EngineStop upgrading(image.get(), [&stop] { return !stop.stopped(); });
            catalogue::runMissingSteps(image.get());
        } catch (const EDatabaseError &failure) {
            throw EDatabaseError(what + QStringLiteral(": копию не удалось обновить до версии %1: ")
                                            .arg(catalogue::schemaVersion())
                                     + failure.Message() + QStringLiteral(" Каталог не изменён."),
                                 failure.engineCode(), failure.Details());
        }
    }
    if (version)
        *version = its;
    return image;
}

SqliteConnection checkedCopy(const QString &path, const QString &what, int *version,
                             const std::function<bool()> &keepGoing)
{
    catalogue::EngineStop stop(keepGoing);
    return stop.guard([&] { return checkedImage(path, what, version, stop); });
}

void saveCopy(const QString &cataloguePath, const QString &target, bool replace)
{
    const QString catalogue = absolute(cataloguePath);
    const QString to = absolute(target);
    const QString what = QStringLiteral("Копия каталога не записана в «%1»").arg(shown(to));
    if (QFileInfo(to).canonicalFilePath() == QFileInfo(catalogue).canonicalFilePath())
        throw EDatabaseError(what + QStringLiteral(": это и есть сам каталог. Выберите другое имя."));
    const Handle source = open(catalogue, Access::Write, what);
    identity::refresh(source.get());
    FileBeside file(to, QStringLiteral("copy"));
    QFile::setPermissions(file.temporaryPath(),
                          QFileInfo(catalogue).permissions() | QFile::ReadOwner | QFile::WriteOwner);
    writeCopy(source.get(), file.temporaryPath(), what, QFileInfo(to).absolutePath());
    // The pictures it names go beside it first, so that it never names one
    // that is not there.
    const QSet<QString> pictures = covers::namedBy(source.get());
    if (!pictures.isEmpty())
        covers::copyPictures(covers::folderOf(catalogue), covers::folderOf(to), pictures);
    file.commit(replace ? FileBeside::Mode::ReplaceExisting : FileBeside::Mode::NeverReplace);
}

QString restore(const QString &cataloguePath, const QString &backupPath, int *upgradedFrom)
{
    const QString catalogue = absolute(cataloguePath);
    const QString from = absolute(backupPath);
    const QString what = QStringLiteral("Каталог не восстановлен из «%1»").arg(shown(from));
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(catalogue).canonicalFilePath())
        throw EDatabaseError(what + QStringLiteral(": это и есть сам каталог. Выберите резервную копию."));
    int version = 1;
    const Handle image = checkedCopy(from, what, &version);
    QString kept;
    try {
        kept = makeBackup(catalogue, Kind::BeforeRestore);
    } catch (const EDatabaseError &failure) {
        // Without that copy the catalogue's books would have no way back.
        throw EDatabaseError(what + QStringLiteral(": сначала нужно сохранить копию нынешнего каталога, а это не "
                                                   "удалось. ")
                                 + failure.Message() + QStringLiteral(" Каталог не изменён."),
                             failure.engineCode(), failure.Details());
    }
    // Written in place, in one transaction: the file keeps its owner and
    // permissions, other programs that have it open see the new rows at their
    // next read, and a failure rolls it back.
    const Handle target = open(catalogue, Access::Write, what);
    copyPages(image.get(), target.get(), what);
    if (upgradedFrom)
        *upgradedFrom = version < catalogue::schemaVersion() ? version : 0;
    return kept;
}

QStringList rotate(const QString &cataloguePath, const QDateTime &now)
{
    QList<Entry> automatic = list(cataloguePath);
    automatic.removeIf([](const Entry &entry) { return entry.kind != Kind::Automatic; });
    QList<bool> keep(automatic.size(), false);
    for (int i = 0; i < automatic.size() && i < kNewestKept; ++i)
        keep[i] = true;
    const QDate thisMonth(now.date().year(), now.date().month(), 1);
    for (int back = 0; back < kMonthsKept; ++back) {
        const QDate first = thisMonth.addMonths(-back);
        const QDate next = first.addMonths(1);
        for (int i = 0; i < automatic.size(); ++i) { // newest first: the first found is kept
            const QDate day = automatic[i].taken.date();
            if (day >= first && day < next) {
                keep[i] = true;
                break;
            }
        }
    }
    QStringList deleted;
    for (int i = 0; i < automatic.size(); ++i) {
        if (!keep[i] && QFile::remove(automatic[i].path))
            deleted << automatic[i].path;
    }
    return deleted;
}

} // namespace backup
