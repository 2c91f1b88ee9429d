// Opening a catalogue through the door against the opening it replaced, and
// the upgrade of a version-1 catalogue (backup included) against a plain
// backup of it, side by side in one run.

#include "Backup.h"
#include "BookCatalogue.h"
#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "Upgrade.h"
#include "data/ADO.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace {

using namespace benchsupport;

// The program's connection as it was before the door: the toolkit's own
// open, then the two tables and their columns checked one statement each.
class EarlierConnection : public TADOConnection
{
public:
    using TADOConnection::TADOConnection;

protected:
    void checkOpened(sqlite3 *db, const QString &) const override
    {
        QStringList tables;
        read(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {}, tables);
        for (const char *table : {"Books", "Place"}) {
            QStringList columns;
            read(db, "SELECT name FROM pragma_table_info(?)", table, columns);
            if (columns.isEmpty())
                throw EDatabaseError(QStringLiteral("no table"));
        }
    }

private:
    static void read(sqlite3 *db, const char *sql, const QByteArray &name, QStringList &into)
    {
        sqlite3_stmt *raw = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        const SqliteStatement statement(raw);
        if (!name.isEmpty())
            sqlite3_bind_text(raw, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        while (sqlite3_step(raw) == SQLITE_ROW)
            into << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
    }
};

void measureOpen(benchmark::State &state, TADOConnection &connection)
{
    connection.setConnectionString(QStringLiteral("Data Source=") + catalogueOf(int(state.range(0))));
    for (auto _ : state) {
        connection.setConnected(true);
        connection.setConnected(false);
    }
}

void BM_OpenEarlier(benchmark::State &state)
{
    EarlierConnection connection;
    measureOpen(state, connection);
}

void BM_OpenDoor(benchmark::State &state)
{
    const std::unique_ptr<TADOConnection> connection(catalogue::newConnection(nullptr));
    measureOpen(state, *connection);
}

// A fresh copy of the version-1 catalogue to work on, without backups.
QString workCopy(int books)
{
    const QString source = versionOneOf(books);
    const QString path = QDir(catalogueFolderOf(books)).filePath(QStringLiteral("work.mdb"));
    QFile::remove(path);
    QFile::copy(source, path);
    QDir(backup::folderOf(path)).removeRecursively();
    return path;
}

void BM_UpgradeVersionOne(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = workCopy(int(state.range(0)));
        state.ResumeTiming();
        if (!catalogue::upgradeCatalogue(path))
            state.SkipWithError("nothing was upgraded");
    }
}

void BM_BackupVersionOne(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = workCopy(int(state.range(0)));
        state.ResumeTiming();
        backup::makeBackup(path, backup::Kind::Manual);
    }
}

} // namespace

BENCHMARK(BM_OpenEarlier)->Arg(books(100000))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpenDoor)->Arg(books(100000))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UpgradeVersionOne)->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackupVersionOne)->Arg(books(100000))->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
