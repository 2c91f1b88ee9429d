/*
 * Works out what a catalogue looks like at a given version and reads or writes the version marks
 * of a file. The program's steps and any extra ones form a single list, from which come the newest
 * version, the statements of a version and a catalogue built in memory. The marks are the two
 * SQLite header numbers and, where present, a column of SchemaInfo.
 */
#include "SchemaVersion.h"

#include "Catalogue.h"
#include "CatalogueDoor.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>

namespace catalogue {

QList<UpgradeStep> programSteps(); // UpgradeSteps.cpp

namespace {

QList<UpgradeStep> &extraSteps()
{
    // Built at first use, so it does not depend on the order in which static objects start.
    static QList<UpgradeStep> steps;
    return steps;
}

std::atomic<int> generation{0};

// schema.sql's statements, one by one: its comments go, and a ";" ends one.
QStringList firstVersion()
{
    QStringList statements;
    static const QRegularExpression comment(QStringLiteral("--[^\n]*"));
    // Comments go first, so a ";" inside one splits nothing. The split knows no SQL: a ";" in a
    // string or a trigger body would cut the statement in two.
    for (const QString &part : schemaSql().remove(comment).split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            statements << part.trimmed();
    }
    return statements;
}

} // namespace

QList<UpgradeStep> upgradeSteps()
{
    return programSteps() + extraSteps();
}

int schemaVersion()
{
    const QList<UpgradeStep> steps = upgradeSteps();
    // Takes the last step, not the highest, so the steps must be listed in rising order.
    return steps.isEmpty() ? 1 : steps.last().version;
}

QStringList schemaOfVersion(int version)
{
    QStringList statements = firstVersion();
    for (const UpgradeStep &step : upgradeSteps()) {
        if (step.version <= version)
            statements += step.statements;
    }
    return statements;
}

SqliteConnection catalogueInMemory(int version)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Owned before the result is checked, because SQLite usually hands out a handle even when
    // opening fails, and it carries the error text.
    SqliteConnection db(raw);
    if (rc != SQLITE_OK)
        fail(db.get(), rc, QStringLiteral("построить каталог в памяти"));
    for (const QString &statement : schemaOfVersion(version))
        execute(db.get(), statement.toUtf8(), QStringLiteral("построить каталог версии %1").arg(version));
    // Version 1 bears no stamp: versionOf() reads an application_id of 0 as version 1.
    if (version > 1)
        stampVersion(db.get(), version);
    return db;
}

QStringList structureOf(sqlite3 *db)
{
    const QString doing = QStringLiteral("прочитать устройство каталога");
    const Statement statement = prepare(
        db, "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name", doing);
    QStringList lines;
    while (step(db, statement.get(), doing))
        lines << QStringLiteral("%1 %2: %3")
                     .arg(columnText(statement.get(), 0), columnText(statement.get(), 1),
                          columnText(statement.get(), 2));
    return lines;
}

FileVersion versionOf(sqlite3 *db)
{
    const QString doing = QStringLiteral("прочитать версию каталога");
    FileVersion marks;
    // Reads the schema as well: a file that is no database fails here.
    number(db, "SELECT count(*) FROM sqlite_master", doing);
    marks.applicationId = std::int32_t(number(db, "PRAGMA application_id", doing));
    const qint64 stamped = number(db, "PRAGMA user_version", doing);
    // Without an application_id the stamp is ignored; with one, a stamp of 0 or less reads as 1.
    marks.version = marks.applicationId == 0 ? 1 : int(std::clamp<qint64>(stamped, 1, 1 << 30));
    // The column is looked up first, since selecting it from a catalogue without it would fail.
    if (sqlite3_table_column_metadata(db, "main", "SchemaInfo", "OldestWriter", nullptr, nullptr, nullptr, nullptr,
                                      nullptr)
        == SQLITE_OK)
        marks.oldestWriter = int(std::clamp<qint64>(
            number(db, "SELECT ifnull(max(OldestWriter), 1) FROM SchemaInfo", doing), 1, 1 << 30));
    return marks;
}

void stampVersion(sqlite3 *db, int version)
{
    const QString doing = QStringLiteral("записать версию каталога");
    // PRAGMA takes no parameters; both numbers are the program's own.
    execute(db, QStringLiteral("PRAGMA application_id = %1").arg(applicationId).toUtf8(), doing);
    execute(db, QStringLiteral("PRAGMA user_version = %1").arg(version).toUtf8(), doing);
}

// Changes whenever extra steps are set or cleared, so results derived from the steps can be
// recognised as outdated.
int stepsGeneration()
{
    return generation.load();
}

ExtraStepsForTests::ExtraStepsForTests(QList<UpgradeStep> steps)
{
    extraSteps() = std::move(steps);
    ++generation;
}

ExtraStepsForTests::~ExtraStepsForTests()
{
    // Empties the whole list, so two of these objects must not overlap in time.
    extraSteps().clear();
    ++generation;
}

} // namespace catalogue
