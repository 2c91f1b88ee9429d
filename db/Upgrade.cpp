/*
 * Brings an older catalogue to the program's version and words the outcome for the user.
 * upgradeCatalogue makes the backup and then calls runMissingSteps, which takes the write lock,
 * reads the version again, runs the steps under a savepoint, checks the tables they touched and
 * stamps the version before committing. The backup has to come first, because the text of a later
 * failure names it. An EDatabaseError from either stage is caught in upgradeCatalogue and raised
 * anew with the path added and the engine code and details kept.
 */
#include "Upgrade.h"

#include "Backup.h"
#include "CatalogueDoor.h"
#include "FailureWords.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>

namespace catalogue {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString quotedText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Every line the engine's checks report on these tables and their indexes:
// damaged pages, rows whose parent is missing. "ok" is no finding.
QSet<QString> findings(sqlite3 *db, const QStringList &tables)
{
    const QString doing = QStringLiteral("проверить каталог");
    QSet<QString> found;
    for (const QString &table : tables) {
        {
            const Statement check = prepare(db, (QStringLiteral("PRAGMA quick_check(%1)").arg(quotedText(table))).toUtf8().constData(), doing);
            while (step(db, check.get(), doing)) {
                const QString line = columnText(check.get(), 0);
                if (line != QLatin1String("ok"))
                    found << line;
            }
        }
        const Statement check = prepare(db, (QStringLiteral("PRAGMA foreign_key_check(%1)").arg(quotedText(table))).toUtf8().constData(), doing);
        // The columns are the child table, its rowid and the parent table, so a finding reads like
        // "BookIsbn 7 -> Books". runMissingSteps compares findings as strings, so the form must
        // not vary between its two checks.
        while (step(db, check.get(), doing))
            found << QStringLiteral("%1 %2 -> %3").arg(columnText(check.get(), 0), columnText(check.get(), 1),
                                                       columnText(check.get(), 2));
    }
    return found;
}

// Each object of the schema by name: the table it belongs to and its statement.
QHash<QString, QPair<QString, QString>> schemaObjects(sqlite3 *db)
{
    const QString doing = QStringLiteral("прочитать устройство каталога");
    // Names are lowered so that they compare as plain strings. An index the engine makes itself
    // has a NULL statement, read here as empty.
    const Statement read = prepare(db, "SELECT lower(name), lower(tbl_name), ifnull(sql, '') FROM sqlite_master", doing);
    QHash<QString, QPair<QString, QString>> objects;
    while (step(db, read.get(), doing))
        objects.insert(columnText(read.get(), 0), {columnText(read.get(), 1), columnText(read.get(), 2)});
    return objects;
}

// The tables whose objects the steps made or changed: the only ones whose
// pages they wrote, as the guard below lets them write nothing else.
QStringList touchedTables(const QHash<QString, QPair<QString, QString>> &before,
                          const QHash<QString, QPair<QString, QString>> &after)
{
    QStringList tables;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto was = before.constFind(it.key());
        // An object counts when it is new or its statement differs. Step 3 adds BookIsbn, its
        // index and IsbnLookup, which gives bookisbn and isbnlookup, once each.
        if ((was == before.cend() || was->second != it->second) && !it->first.startsWith(QLatin1String("sqlite_"))
            && !tables.contains(it->first))
            tables << it->first;
    }
    return tables;
}

// Steps only add: while they run, the rows of the tables that were there
// (but SchemaInfo, the upgrade's own) cannot be written, nor those tables
// dropped or altered.
struct AddOnlyGuard
{
    QSet<QString> existing; // lower-case table names

    // The engine calls this while it prepares a statement, so a denied one fails with SQLITE_AUTH
    // before it writes anything.
    static int authorize(void *self, int action, const char *first, const char *second, const char *, const char *)
    {
        const auto &existing = static_cast<const AddOnlyGuard *>(self)->existing;
        const auto isExisting = [&](const char *name) {
            const QString table = QString::fromUtf8(name).toLower();
            return existing.contains(table) && table != QLatin1String("schemainfo");
        };
        switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_DROP_TABLE:
            return isExisting(first) ? SQLITE_DENY : SQLITE_OK;
        // For these actions the table comes in the second argument; the first names the database,
        // the index or the trigger.
        case SQLITE_ALTER_TABLE:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TRIGGER:
            return isExisting(second) ? SQLITE_DENY : SQLITE_OK;
        default:
            return SQLITE_OK;
        }
    }
};

void runSteps(sqlite3 *db, int from)
{
    AddOnlyGuard guard;
    for (const auto &[name, object] : schemaObjects(db).asKeyValueRange()) {
        // A table's own row has tbl_name equal to its name; an index or a trigger has its table's
        // name there and is passed over.
        if (object.first == name)
            guard.existing << name;
    }
    guard.existing << QStringLiteral("books") << QStringLiteral("place");
    // The engine keeps a pointer to the local guard, so the authorizer must be taken off before
    // this function is left, on the normal path and on the throwing one.
    sqlite3_set_authorizer(db, &AddOnlyGuard::authorize, &guard);
    try {
        for (const UpgradeStep &step : upgradeSteps()) {
            // With from = 2, step 2 is already in the file and only step 3 onwards runs.
            if (step.version <= from)
                continue;
            for (const QString &statement : step.statements) {
                const int rc = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
                // An extended code keeps its primary code in the low byte: SQLITE_AUTH_USER is
                // 279, and 279 & 0xFF is 23, SQLITE_AUTH.
                if ((rc & 0xFF) == SQLITE_AUTH)
                    throw EDatabaseError(QStringLiteral("шаг %1 меняет то, что в каталоге уже было, а шаги могут "
                                                        "только добавлять; сообщите об этой ошибке программы")
                                             .arg(step.version),
                                         rc, statement);
                if (rc != SQLITE_OK)
                    fail(db, rc, QStringLiteral("перейти к версии каталога %1").arg(step.version));
            }
        }
    } catch (...) {
        sqlite3_set_authorizer(db, nullptr, nullptr);
        throw;
    }
    sqlite3_set_authorizer(db, nullptr, nullptr);
}

// Rolls back on leaving the scope unless commit went through. If BEGIN raises, the object was
// never constructed, so no destructor runs and no ROLLBACK is sent.
class Transaction
{
public:
    explicit Transaction(sqlite3 *db) : db_(db)
    {
        // Takes the write lock at once, waiting for it as any write does.
        execute(db_, "BEGIN IMMEDIATE", QStringLiteral("начать обновление каталога"));
    }
    ~Transaction()
    {
        if (db_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        execute(db_, "COMMIT", QStringLiteral("завершить обновление каталога"));
        // Cleared only once COMMIT has succeeded; if it raises, db_ is still set and the
        // destructor rolls back.
        db_ = nullptr;
    }

private:
    sqlite3 *db_;
};

} // namespace

int runMissingSteps(sqlite3 *db)
{
    Transaction transaction(db);
    // Read under the write lock: another copy may have upgraded it meanwhile.
    const int from = versionOf(db).version;
    const int to = schemaVersion();
    // Nothing is written yet, so the rollback on return only gives up the lock. The caller sees a
    // version not below its target and reports no upgrade.
    if (from >= to)
        return from;
    const auto objectsBefore = schemaObjects(db);
    execute(db, "SAVEPOINT steps", QStringLiteral("начать обновление каталога"));
    runSteps(db, from);
    // Only what the steps wrote is checked: a full check of a large
    // catalogue would cost many times its backup.
    const QStringList touched = touchedTables(objectsBefore, schemaObjects(db));
    const QSet<QString> after = findings(db, touched);
    if (!after.isEmpty()) {
        // What the checks found then may already have been there: look at
        // the catalogue as it was, and run the steps again if so.
        execute(db, "ROLLBACK TO steps", QStringLiteral("проверить каталог"));
        // Tables the steps made are gone after the rollback, so only older ones can be checked
        // again; a finding on a new table therefore counts as added.
        QStringList existed;
        for (const QString &table : touched) {
            if (objectsBefore.contains(table))
                existed << table;
        }
        const QSet<QString> before = findings(db, existed);
        QStringList added;
        for (const QString &line : after) {
            if (!before.contains(line))
                added << line;
        }
        if (!added.isEmpty())
            throw EDatabaseError(QStringLiteral("после перехода к версии %1 проверка нашла в каталоге ошибки, "
                                                "которых раньше не было")
                                     .arg(to),
                                 SQLITE_CORRUPT, added.join(QLatin1Char('\n')));
        // Each finding was there before the steps, so the same steps are repeated on the same
        // state, under the same lock, without a second check.
        runSteps(db, from);
    }
    // ROLLBACK TO undoes the work but leaves the savepoint open, so there is one to release on
    // both paths.
    execute(db, "RELEASE steps", QStringLiteral("завершить обновление каталога"));
    stampVersion(db, to);
    transaction.commit();
    return from;
}

std::optional<Upgraded> upgradeCatalogue(sqlite3 *db, const QString &path)
{
    // A first look without the write lock spares an up-to-date catalogue the backup;
    // runMissingSteps decides again under the lock.
    const int from = versionOf(db).version;
    if (from >= schemaVersion())
        return std::nullopt;
    Upgraded upgraded{from, schemaVersion(), QString()};
    const QString what = QStringLiteral("Каталог %1 не обновлён до версии %2").arg(QStringLiteral("«%1»").arg(shown(path))).arg(upgraded.to);
    try {
        upgraded.backupPath = backup::makeBackup(path, backup::Kind::BeforeUpgrade);
    } catch (const EDatabaseError &failure) {
        throw EDatabaseError(what + QStringLiteral(": не удалось сделать резервную копию перед обновлением. ")
                                 + failure.Message() + QStringLiteral(" Каталог не изменён."),
                             failure.engineCode(), failure.Details());
    }
    try {
        // The version found under the lock replaces the one read earlier, as it may have risen in
        // between.
        upgraded.from = runMissingSteps(db);
    } catch (const EDatabaseError &failure) {
        QString why = failure.Message(); // goes on the sentence: "…: не удалось…"
        if (!why.isEmpty())
            why[0] = why[0].toLower();
        throw EDatabaseError(what + QStringLiteral(": ") + why
                                 + QStringLiteral(" Каталог остался прежним; его копия перед обновлением — «%1».")
                                       .arg(shown(upgraded.backupPath)),
                             failure.engineCode(), failure.Details());
    }
    if (upgraded.from >= upgraded.to)
        return std::nullopt; // another copy did it first
    return upgraded;
}

std::optional<Upgraded> upgradeCatalogue(const QString &path)
{
    const Database db = openCatalogue(path, Access::Write);
    return upgradeCatalogue(db.get(), path);
}

QString upgradedText(const QString &path, const Upgraded &upgraded)
{
    // The new version goes in before the old one: an upgrade from 1 to 3 reads "версия 3 вместо
    // 1".
    return QStringLiteral("Каталог «%1» обновлён: версия %2 вместо %3. Книги и места не изменились. "
                          "Копия каталога в прежнем виде сохранена в «%4».")
        .arg(shown(path))
        .arg(upgraded.to)
        .arg(upgraded.from)
        .arg(shown(upgraded.backupPath));
}

QString newerFileText(const QString &path, const FileVersion &marks)
{
    if (marks.version <= schemaVersion())
        return QString();
    return QStringLiteral("Каталог «%1» сделан более новой версией программы (версия каталога %2, эта "
                          "программа знает версии до %3). С книгами и местами можно работать как обычно; "
                          "то, что добавила новая версия, эта программа не видит и не меняет. Чтобы "
                          "пользоваться всем, установите новую версию Стелланы.")
        .arg(shown(path))
        .arg(marks.version)
        .arg(schemaVersion());
}

} // namespace catalogue
