#include "Upgrade.h"

#include "Backup.h"
#include "CatalogueDoor.h"
#include "FailureWords.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace catalogue {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Every line the engine's checks report: damaged pages, books whose place is
// missing. "ok" is no finding.
QSet<QString> findings(sqlite3 *db)
{
    const QString doing = QStringLiteral("проверить каталог");
    QSet<QString> found;
    {
        const Statement check = prepare(db, "PRAGMA quick_check", doing);
        while (step(db, check.get(), doing)) {
            const QString line = columnText(check.get(), 0);
            if (line != QLatin1String("ok"))
                found << line;
        }
    }
    const Statement check = prepare(db, "PRAGMA foreign_key_check", doing);
    while (step(db, check.get(), doing))
        found << QStringLiteral("%1 %2 -> %3").arg(columnText(check.get(), 0), columnText(check.get(), 1),
                                                   columnText(check.get(), 2));
    return found;
}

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
    if (from >= to)
        return from;
    const QSet<QString> before = findings(db);
    for (const UpgradeStep &step : upgradeSteps()) {
        if (step.version <= from)
            continue;
        for (const QString &statement : step.statements)
            execute(db, statement.toUtf8(), QStringLiteral("перейти к версии каталога %1").arg(step.version));
    }
    stampVersion(db, to);
    const QSet<QString> after = findings(db);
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
    transaction.commit();
    return from;
}

std::optional<Upgraded> upgradeCatalogue(sqlite3 *db, const QString &path)
{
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
        upgraded.from = runMissingSteps(db);
    } catch (const EDatabaseError &failure) {
        throw EDatabaseError(what + QStringLiteral(": ") + failure.Message()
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
