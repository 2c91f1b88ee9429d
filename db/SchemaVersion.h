#pragma once
// The version of a catalogue file. A catalogue is version 1 (schema.sql, the
// tables Books and Place as the first program had them) followed by every
// upgrade step up to its version, in order (UpgradeSteps.cpp); a new
// catalogue and an upgraded one are therefore the same thing. The file tells
// its version in `PRAGMA user_version`, that it belongs to this program in
// `PRAGMA application_id`, and the oldest version that may still write it in
// the one-row table SchemaInfo (column OldestWriter).

#include "data/SqliteHandles.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

struct sqlite3;

namespace catalogue {

// This program's mark in the file header ("STEL"); a file without one whose
// tables are the first ones is a catalogue of version 1.
inline constexpr std::int32_t applicationId = 0x5354454C;

// One numbered change of the schema: statements that only add (tables,
// indexes, columns of tables added by steps). A step that is on main is never
// edited; a new one follows the last.
struct UpgradeStep
{
    int version;            // the version the file has after it
    QStringList statements; // run in order, in the upgrade's transaction
};

// Every step, in the order of their versions (the program's own ones and,
// in tests, those added by ExtraStepsForTests).
QList<UpgradeStep> upgradeSteps();

// The version this program writes: the last step's.
int schemaVersion();

// Changes whenever the steps do (only tests change them): what is built from
// the steps may be kept while it stays the same.
int stepsGeneration();

// The statements that make an empty catalogue of `version` (1 up to
// schemaVersion()): version 1 and every step up to it.
QStringList schemaOfVersion(int version);

// An empty catalogue of `version`, made in memory, stamped as a file of that
// version is (for comparing the structure of a file with what it should be).
SqliteConnection catalogueInMemory(int version);

// The structure of an open database: its tables, indexes, triggers and views,
// one line each ("type name: statement"), in name order; `PRAGMA` marks aside.
QStringList structureOf(sqlite3 *db);

// What a file says of itself.
struct FileVersion
{
    std::int32_t applicationId = 0;
    int version = 1;      // 1 for a file without our mark
    int oldestWriter = 1; // the oldest version that may write the file
};

// Reads the marks of an open catalogue; raises EDatabaseError when they
// cannot be read.
FileVersion versionOf(sqlite3 *db);

// Writes the marks of `version` (user_version, application_id); the
// caller's transaction keeps or drops them with the rest.
void stampVersion(sqlite3 *db, int version);

// For tests: while one lives, its steps follow the program's own, so the
// upgrade path can be proved before a feature brings a real step.
class ExtraStepsForTests
{
public:
    explicit ExtraStepsForTests(QList<UpgradeStep> steps);
    ~ExtraStepsForTests();
    ExtraStepsForTests(const ExtraStepsForTests &) = delete;
    ExtraStepsForTests &operator=(const ExtraStepsForTests &) = delete;
};

} // namespace catalogue
