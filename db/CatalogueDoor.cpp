/*
 * Opens catalogue files, checks them before handing them out, and turns engine errors into worded
 * EDatabaseErrors. An opening goes from openHandle() through checkCatalogue(), which reads the
 * version marks first because the later checks depend on them, and ends by switching foreign keys
 * on. newCatalogueFile() skips the checks and writes the schema into an open transaction instead.
 * Engine errors during opening leave through refuseOpen(), while prepare(), step(), execute() and
 * number() leave through fail(). The handle is owned from the moment it is opened, so a throw on
 * the way closes it.
 */
#include "CatalogueDoor.h"
#include "data/EngineCalls.h"

#include "CatalogueConnection.h"
#include "CatalogueShape.h"
#include "FailureWords.h"
#include "JetFile.h"
#include "SchemaVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace catalogue {

namespace {

// What a catalogue must hold: the tables and columns the program reads and
// writes, each from the version that brought it.
struct RequiredTable
{
    const char *name;
    QStringList columns;
    // A file older than this version is not asked for the table: one of version 1 passes without
    // SchemaInfo, which is 2.
    int since;
};
const RequiredTable kRequired[] = {
    {"Books", {"IDKey", "Avtor", "Name", "Place", "Des"}, 1},
    {"Place", {"IDPlace", "Place", "Des"}, 1},
    {"SchemaInfo", {"OldestWriter"}, 2},
};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The file is examined again by its path, since the engine's error alone does not tell a Jet
// database from other files; for Jet the engine's code and message stay out of the text.
QString openFailure(const QString &path, int engineCode, const QString &engineMessage)
{
    if (jetFormatOf(path) == JetFormat::NotJet)
        return openFailureText(path, engineCode, engineMessage);
    return CatalogueConnection::jetFileText(path);
}

[[noreturn]] void refuseOpen(sqlite3 *db, const QString &path, int rc)
{
    // The handle's extended code says more, but is used only when it belongs to the same failure,
    // that is, when the low bytes agree. With rc 5 (SQLITE_BUSY) and an extended code of 261, 261
    // & 0xFF is 5, so 261 is reported; if the handle holds some other error, rc stays.
    int code = rc;
    if (db && (sqlite3_extended_errcode(db) & 0xFF) == (rc & 0xFF))
        code = sqlite3_extended_errcode(db);
    const QString engine = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    throw EDatabaseError(openFailure(path, code, engine), code, engine);
}

Database openHandle(const QString &path, int flags, LockWaiter waiter)
{
    sqlite3 *raw = nullptr;
    // Without SQLITE_OPEN_CREATE among the flags a missing file is an error. NOMUTEX means that
    // two threads must not use the handle at the same time.
    const int rc = sqlite3_open_v2(engine::filePath(path).constData(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before rc is looked at: the engine usually gives a handle even when opening fails, and
    // it must still be closed.
    Database db(raw);
    if (rc != SQLITE_OK)
        refuseOpen(db.get(), path, rc);
    sqlite3_extended_result_codes(db.get(), 1);
    // A connection has one busy handler, and setting a timeout replaces it, so only one of the two
    // is set. It must be in place before the first read, which may already meet a lock.
    if (waiter.handler)
        sqlite3_busy_handler(db.get(), waiter.handler, waiter.context);
    else
        sqlite3_busy_timeout(db.get(), lockWaitMs);
    return db;
}

// The names of the first column of every row of a statement on `db`, the
// parameter (if any) bound to `name`; for the words of a refusal.
QStringList namesFrom(sqlite3 *db, const char *sql, const QByteArray &name = {})
{
    // Never throws: the caller is already wording a refusal, so a statement that cannot be
    // prepared gives an empty list and a failing step ends it early.
    QStringList names;
    sqlite3_stmt *raw = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    const Statement statement(raw);
    if (raw && !name.isEmpty())
        sqlite3_bind_text(raw, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (raw && sqlite3_step(raw) == SQLITE_ROW)
        names << columnText(raw, 0);
    return names;
}

// Looked up in the schema the engine has read, without a statement each:
// a catalogue is opened often.
void checkTables(sqlite3 *db, const QString &path, int version)
{
    for (const RequiredTable &required : kRequired) {
        if (required.since > version)
            continue;
        const QString table = QString::fromUtf8(required.name);
        for (const QString &column : required.columns) {
            const int rc = sqlite3_table_column_metadata(db, "main", required.name, column.toUtf8().constData(),
                                                         nullptr, nullptr, nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                continue;
            // SQLITE_ERROR is the answer for a missing table or column. Other codes, such as a
            // lock, say nothing about the structure and must not be reported as "not a catalogue".
            if (rc != SQLITE_ERROR)
                refuseOpen(db, path, rc);
            const QStringList tables =
                namesFrom(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
            const QString found = tables.isEmpty()
                ? QStringLiteral("таблиц в файле нет")
                : QStringLiteral("таблицы в файле: %1").arg(tables.join(QStringLiteral(", ")));
            if (tables.isEmpty())
                throw EDatabaseError(
                    notACatalogueText(path, QStringLiteral("в нём нет ни одной таблицы (файл пуст)")), SQLITE_NOTADB,
                    found);
            const QStringList columns = namesFrom(db, "SELECT name FROM pragma_table_info(?)", table.toUtf8());
            if (columns.isEmpty())
                throw EDatabaseError(notACatalogueText(path, QStringLiteral("в нём нет таблицы %1").arg(table)),
                                     SQLITE_NOTADB, found);
            throw EDatabaseError(
                notACatalogueText(path, QStringLiteral("в таблице %1 нет столбца %2").arg(table, column)),
                SQLITE_NOTADB, QStringLiteral("столбцы таблицы %1: %2").arg(table, columns.join(QStringLiteral(", "))));
        }
    }
}

} // namespace

FileVersion checkCatalogue(sqlite3 *db, const QString &path)
{
    // Reading the marks reads the schema: a file that is no database (or one
    // locked by another program) fails now rather than at the first statement.
    FileVersion marks;
    try {
        marks = versionOf(db);
    } catch (const EDatabaseError &failure) {
        // Reworded here so that a Jet file gets its conversion command. A failure without an
        // engine code (0) would read as success, hence SQLITE_ERROR.
        refuseOpen(db, path, failure.engineCode() ? failure.engineCode() : SQLITE_ERROR);
    }
    // An id of 0 means that the file carries no mark; it is let through and judged by its tables.
    if (marks.applicationId != 0 && marks.applicationId != applicationId)
        throw EDatabaseError(notACatalogueText(path, QStringLiteral("это файл другой программы")), SQLITE_NOTADB,
                             QStringLiteral("application_id %1").arg(marks.applicationId));
    // A newer file is held only to the tables this program knows: if schemaVersion() were 3, a
    // file of version 5 would be checked as 3.
    checkTables(db, path, std::min(marks.version, schemaVersion()));
    if (marks.oldestWriter > schemaVersion())
        throw EDatabaseError(tooNewText(path, marks), SQLITE_READONLY);
    // Before the first write: an object no version of the program makes (a
    // trigger deleting books after every insert) would act on every write.
    const QStringList faults = openingFaults(db, marks.version);
    if (!faults.isEmpty())
        throw EDatabaseError(foreignObjectsText(path, faults), SQLITE_NOTADB,
                             QStringLiteral("Устройство файла:\n") + structureOf(db).join(QLatin1Char('\n')));
    return marks;
}

Database openCatalogue(const QString &path, Access access, LockWaiter waiter, FileVersion *marks)
{
    Database db = openHandle(path, access == Access::Read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, waiter);
    const FileVersion read = checkCatalogue(db.get(), path);
    // Written only once the checks have passed; after a refusal the caller's marks are unchanged.
    if (marks)
        *marks = read;
    // The setting belongs to the connection, not the file, so each opening has to make it.
    execute(db.get(), "PRAGMA foreign_keys = ON", QStringLiteral("включить проверку мест книг"));
    return db;
}

Database newCatalogueFile(const QString &path)
{
    Database db = openHandle(path, SQLITE_OPEN_READWRITE, {});
    execute(db.get(), "PRAGMA foreign_keys = ON", QStringLiteral("включить проверку мест книг"));
    execute(db.get(), "BEGIN", QStringLiteral("начать запись нового каталога"));
    for (const QString &statement : schemaOfVersion(schemaVersion()))
        execute(db.get(), statement.toUtf8(), QStringLiteral("создать таблицы нового каталога"));
    // Still inside the transaction: if the caller closes the handle without COMMIT, the tables are
    // rolled back.
    stampVersion(db.get(), schemaVersion());
    return db;
}

void fail(sqlite3 *db, int engineCode, const QString &doing)
{
    const char *file = db ? sqlite3_db_filename(db, "main") : nullptr;
    // Taken before keysRunOutText() and isDiskFull() get the handle, because further calls on it
    // can replace the engine's message.
    const QString engine = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(engineCode));
    // The engine reports SQLITE_FULL both for a full disk and for a table whose AUTOINCREMENT keys
    // have run out, so the keys are asked about first.
    if (db && (engineCode & 0xFF) == SQLITE_FULL) {
        const QString keys = keysRunOutText(db);
        if (!keys.isEmpty())
            throw EDatabaseError(QStringLiteral("Не удалось %1: %2").arg(doing, keys), engineCode, engine);
    }
    if (db && isDiskFull(db, engineCode)) {
        // The folder, not the file: a writer's temporary name means nothing to the user.
        const QString folder = QFileInfo(file ? QFile::decodeName(file) : QString()).absolutePath();
        throw EDatabaseError(QStringLiteral("Не удалось %1: %2.").arg(doing, diskFullAt(folder)), engineCode, engine);
    }
    QString message = QStringLiteral("Не удалось %1").arg(doing);
    // The name is empty for a database in memory, and the message then names no file.
    if (file && *file)
        message += QStringLiteral(" (каталог «%1»)").arg(shown(QFile::decodeName(file)));
    message += QStringLiteral(": ") + engineReason(engineCode, engine) + QLatin1Char('.');
    throw EDatabaseError(message, engineCode, engine);
}

Statement prepare(sqlite3 *db, const char *sql, const QString &doing)
{
    // fail() does not return, so the caller never receives a statement that failed to prepare.
    return prepareOr(db, sql, [&](int rc) { fail(db, rc, doing); });
}

bool step(sqlite3 *db, sqlite3_stmt *statement, const QString &doing)
{
    return stepOr(statement, [&](int rc) { fail(db, rc, doing); });
}

void execute(sqlite3 *db, const char *sql, const QString &doing)
{
    // Runs each statement in the text up to the first failure; rows are discarded.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc, doing);
}

qint64 number(sqlite3 *db, const char *sql, const QString &doing)
{
    const Statement statement = prepare(db, sql, doing);
    // No row gives 0, and so does a null column, so the caller cannot tell these from a real zero.
    if (!step(db, statement.get(), doing))
        return 0;
    return sqlite3_column_int64(statement.get(), 0);
}

void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, which are gone when this function returns.
    // A null QString is bound as empty text, not as NULL. Indexes start at 1.
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool hasTable(sqlite3 *db, const char *table)
{
    // With no column named, the engine only looks the table up; a view of that name does not
    // count.
    return sqlite3_table_column_metadata(db, "main", table, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

qint64 bookCount(sqlite3 *db)
{
    return number(db, "SELECT count(*) FROM Books", QStringLiteral("сосчитать книги"));
}

qint64 bookCount(const QString &path)
{
    // Goes through all the opening checks, so it throws for a file that is no catalogue; the
    // handle closes on return.
    const Database db = openCatalogue(path, Access::Read);
    return bookCount(db.get());
}

} // namespace catalogue
