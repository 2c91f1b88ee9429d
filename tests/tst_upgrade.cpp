// Catalogue versions: what each kind of file does through start-up and each
// tool, upgrades (with a step that exists only here), a killed upgrade,
// restores across versions, and the structure of a version built in memory.

#include "Backup.h"
#include "data/EngineCalls.h"
#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "ProgramFixture.h"
#include "SystemLimits.h"
#include "SchemaVersion.h"
#include "Unit1.h"
#include "JetImport.h"
#include "Upgrade.h"
#include "data/SqliteHandles.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <thread>


namespace {

using Handle = SqliteConnection;

// Test files are made and looked into around the door, as any other program could.
Handle openRaw(const QString &path)
{
    // Creates the file if it is missing, which is how makeVersionOne starts a new one. The result
    // of the open is not looked at here, so a failure shows in the first statement run on the
    // connection.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(engine::filePath(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Handle handle(db);
    // Waits up to five seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    return handle;
}

// Runs several statements from one string and stops at the first that fails. QFAIL records the
// failure but leaves only this function, so the calling test goes on.
void run(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error);
        // SQLite allocated the message and the caller has to free it; its text is copied first.
        sqlite3_free(error);
        QFAIL(qPrintable(sql + ": " + text));
    }
}

// Gives one string for a row, with the cells joined by "|", so two files can be compared as lists.
// If the query cannot be prepared, the list holds one line with the reason, which then shows up in
// the failed comparison.
QStringList rowsOf(const QString &path, const char *sql)
{
    Handle db = openRaw(path);
    QStringList rows;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql, -1, &st, nullptr) != SQLITE_OK)
        return {QStringLiteral("не читается: ") + QString::fromUtf8(sqlite3_errmsg(db.get()))};
    // Finalizes the statement on leaving. It is declared after db and so destroyed before it, as a
    // statement has to be finalized before its connection closes.
    SqliteStatement guard(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            cells << catalogue::columnText(st, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Ordering by key makes the result independent of how the rows are stored, and the constant first
// cell tells the tables apart. Since each column is selected, a step that adds one to Books or
// Place would make the comparisons before and after an upgrade differ.
QStringList booksAndPlaces(const QString &path)
{
    return rowsOf(path, "SELECT 'место', * FROM Place ORDER BY IDPlace")
        + rowsOf(path, "SELECT 'книга', * FROM Books ORDER BY IDKey");
}

int versionOfFile(const QString &path)
{
    Handle db = openRaw(path);
    return catalogue::versionOf(db.get()).version;
}

// Read as a plain file, without SQLite, so a comparison sees any change at all, even one no query
// would show. A file that cannot be opened gives an empty array.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The structure of version 1 is kept as a script and not built by the program's own code, so
// newAndUpgradedAreTheSame has something independent to compare with.
QString schemaVersionOneSql()
{
    QFile file(QFINDTESTDATA("data/schema-version-1.sql"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A catalogue as the program wrote it before files carried a version.
void makeVersionOne(const QString &path, bool withRows = true)
{
    Handle db = openRaw(path);
    run(db.get(), schemaVersionOneSql());
    // The places go in first because the books refer to them by number. The three books have a
    // null note, a note with text and an empty one, so that each form passes through an upgrade.
    if (withRows)
        run(db.get(), QStringLiteral("INSERT INTO Place (Place, Des) VALUES ('Кабинет', 'Стеллаж'), ('Дача', NULL);"
                                     "INSERT INTO Books (Avtor, Name, Place, Des) VALUES "
                                     "('Толстой Л. Н.', 'Война и мир', 1, NULL), ('Пушкин А. С.', 'Евгений Онегин', 2, 'С "
                                     "иллюстрациями'), ('Чехов А. П.', 'Рассказы', 1, '')"));
}

// A file one version newer than this program, with a table it does not know.
void makeNewer(const QString &path, int oldestWriter)
{
    // The filled catalogue is the one with the ten books startUp_data expects for a newer file
    // that may be opened.
    catalogue::createCatalogue(path, true);
    Handle db = openRaw(path);
    // OldestWriter decides whether this program may write to the file. With 1 it still may,
    // although the file's version is one above its own; with a value above its own version it is
    // refused.
    run(db.get(), QStringLiteral("CREATE TABLE Lending (IDBook INTEGER REFERENCES Books (IDKey), Friend TEXT);"
                                 "UPDATE SchemaInfo SET OldestWriter = %1; PRAGMA user_version = %2")
                      .arg(oldestWriter)
                      .arg(catalogue::schemaVersion() + 1));
}

// Each kind is a file together with its surroundings: some differ in their content, others only in
// the folder or in a lock held on them. A new kind needs a case in makeFile and rows in the tables
// of the tests that should cover it.
enum class FileKind {
    VersionOne,
    EmptyVersionOne,
    NewerWritable,
    NewerRefused,
    OtherProgram,
    NoBackupFolder,
    ReadOnlyFolder,
    Locked,
    DanglingPlace,
};

// The folder of a read-only-folder file writable again at the end, so that
// it can be removed.
struct WritableAgain
{
    // An empty name means there is nothing to undo. The object has to be declared after the owner
    // of the folder, so that it is destroyed first and the folder can be removed.
    QString folder;
    ~WritableAgain()
    {
        if (!folder.isEmpty())
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

// Why a kind of file cannot be shown here, or nullptr.
const char *cannotShow(FileKind kind)
{
    return kind == FileKind::ReadOnlyFolder ? readOnlyFolderCannotBeShown() : nullptr;
}

void makeFile(FileKind kind, const QString &path)
{
    switch (kind) {
    case FileKind::VersionOne:
        makeVersionOne(path);
        break;
    case FileKind::EmptyVersionOne:
        makeVersionOne(path, false);
        break;
    case FileKind::NewerWritable:
        makeNewer(path, 1);
        break;
    case FileKind::NewerRefused:
        makeNewer(path, catalogue::schemaVersion() + 1);
        break;
    // The tables are those of a real version 1 catalogue. Only the marks in the file's header
    // differ, so a check that went by table names would take it for one of ours.
    case FileKind::OtherProgram: {
        makeVersionOne(path);
        Handle db = openRaw(path);
        run(db.get(), QStringLiteral("PRAGMA application_id = 1234567; PRAGMA user_version = 4"));
        break;
    }
    case FileKind::ReadOnlyFolder:
        makeVersionOne(path);
        // Done after the file is made, which needs a writable folder. The file itself stays
        // writable, but nothing new can be created beside it, neither a journal nor a backup.
        QFile::setPermissions(QFileInfo(path).absolutePath(), QFile::ReadOwner | QFile::ExeOwner);
        break;
    // Locked gets only an ordinary version 1 file here. The lock is taken by the test, after it
    // has read the file's bytes and rows.
    case FileKind::NoBackupFolder:
    case FileKind::Locked:
        makeVersionOne(path);
        if (kind == FileKind::NoBackupFolder) {
            // A file where the folder of backups would go: no backup can be made.
            QFile blocker(QFileInfo(path).dir().filePath(QStringLiteral("backups")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        break;
    case FileKind::DanglingPlace: {
        makeVersionOne(path);
        Handle db = openRaw(path);
        // Switching the check off applies to this connection alone and lets in a book whose place
        // 99 does not exist. The table then has four books, but startUp_data expects the program
        // to list three.
        run(db.get(), QStringLiteral("PRAGMA foreign_keys = OFF; INSERT INTO Books (Avtor, Name, Place) VALUES "
                                     "('Гоголь Н. В.', 'Мёртвые души', 99)"));
        break;
    }
    }
}

// What a kind of file does: how many books the program lists (-1: refused),
// the words of what it tells, its version afterwards (0: unchanged bytes).
struct Expected
{
    int books;
    QString told;
    int versionAfter;
};

// A slow step only the tests have: many rows and an index.
catalogue::UpgradeStep slowStep(int version)
{
    // The query counts from 1 to 300000, and 60 random bytes written as hex make 120 characters,
    // so the table holds about 36 million characters and the index holds them again. This gives
    // killedUpgradeLeavesOldFile time to stop the work halfway.
    return {version,
            {QStringLiteral("CREATE TABLE Filler (Id INTEGER PRIMARY KEY, Text TEXT NOT NULL)"),
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                            "INSERT INTO Filler (Text) SELECT hex(randomblob(60)) FROM n"),
             QStringLiteral("CREATE INDEX FillerByText ON Filler (Text)")}};
}

} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void startUp_data();
    void startUp();
    void tools_data();
    void tools();
    void restoreTool_data();
    void restoreTool();
    void newAndUpgradedAreTheSame();
    void everyWriterStampsTheVersion();
    void stepOnlyInTests_data();
    void stepOnlyInTests();
    void failedStepLeavesFileAsItWas_data();
    void failedStepLeavesFileAsItWas();
    void killedUpgradeLeavesOldFile();
    void upgradeWaitsForOtherCopy();
    void restoreAcrossVersions();
    void automaticBackupComparesEveryTable();
};

// A file of version 1 is upgraded only if a backup can be made first. If not, it is still opened
// and its books are listed, but its bytes stay as they were. Refused and locked files leave the
// list closed, marked by -1.
void TestUpgrade::startUp_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<int>("books");
    QTest::addColumn<QString>("told");
    QTest::addColumn<int>("versionAfter"); // 0: the file's bytes unchanged
    const int current = catalogue::schemaVersion();
    QTest::newRow("version 1") << FileKind::VersionOne << 3 << "обновлён: версия" << current;
    QTest::newRow("empty version 1") << FileKind::EmptyVersionOne << 0 << "обновлён: версия" << current;
    QTest::newRow("newer, writable") << FileKind::NewerWritable << 10 << "более новой версией" << 0;
    QTest::newRow("newer, refused") << FileKind::NewerRefused << -1 << "знающие версию" << 0;
    QTest::newRow("another program's") << FileKind::OtherProgram << -1 << "файл другой программы" << 0;
    QTest::newRow("no backup possible") << FileKind::NoBackupFolder << 3 << "не обновлён" << 0;
    QTest::newRow("read-only folder") << FileKind::ReadOnlyFolder << 3 << "не обновлён" << 0;
    // A broken reference that was there before does not stop the upgrade; restoreTool_data expects
    // the opposite for a restore.
    QTest::newRow("dangling place") << FileKind::DanglingPlace << 3 << "обновлён: версия" << current;
    QTest::newRow("locked") << FileKind::Locked << -1 << "занят" << 0;
}

void TestUpgrade::startUp()
{
    QFETCH(FileKind, kind);
    QFETCH(int, books);
    QFETCH(QString, told);
    QFETCH(int, versionAfter);
    if (const char *why = cannotShow(kind))
        QSKIP(why);
    ProgramFixture program({}, {}, QStringLiteral("unused.mdb"));
    // The file under test is put into the program's folder before start(), so that start-up finds
    // it there in the state the row describes.
    const QString path = QDir(program.folder()).filePath(QStringLiteral("db.mdb"));
    const WritableAgain writable{kind == FileKind::ReadOnlyFolder ? program.folder() : QString()};
    makeFile(kind, path);
    const QByteArray before = bytesOf(path);
    // Read before the lock is taken, because afterwards this second connection could not read the
    // file either.
    const QStringList rowsBefore = booksAndPlaces(path);
    std::unique_ptr<Handle> lock;
    if (kind == FileKind::Locked) {
        lock = std::make_unique<Handle>(openRaw(path));
        // An exclusive transaction keeps the program's connection from reading as well as writing.
        // It writes nothing, so the bytes can still be compared afterwards.
        run(lock->get(), QStringLiteral("BEGIN EXCLUSIVE"));
    }

    program.start();
    // The notices may come only after start() has returned, so the test waits until there is one.
    QTRY_VERIFY(!program.modals().messages().isEmpty());
    const QString messages = program.modals().messages().join(QLatin1Char('\n'));
    QVERIFY2(messages.contains(told), qPrintable(messages));
    // A refused file must leave the list closed. An open list with no rows would mean an empty
    // catalogue, which is a different row of the table.
    if (books >= 0)
        QCOMPARE(Form1->ADOQuery1->RecordCount(), books);
    else
        QVERIFY(!Form1->ADOQuery1->Active());
    // Told once, however often the list is loaded again.
    if (books >= 0)
        Form1->N9Click(Form1);
    // Asking again for the notices must add nothing: the joined messages are compared with those
    // taken before.
    Form1->tellCatalogueNotices();
    QCOMPARE(program.modals().messages().join(QLatin1Char('\n')), messages);
    program.stop();
    // Closes the connection and with it the transaction, so the file can be read again by the
    // checks below.
    lock.reset();

    // For these rows nothing may have been written, so the checks of the upgrade and its backup do
    // not apply.
    if (versionAfter == 0) {
        QCOMPARE(bytesOf(path), before);
        return;
    }
    QCOMPARE(versionOfFile(path), versionAfter);
    QCOMPARE(booksAndPlaces(path), rowsBefore);
    const QList<backup::Entry> backups = backup::list(path);
    // One upgrade makes one backup, of its own kind, and the message names its file. The rows that
    // get this far all started from version 1, so the backup has to be of that version.
    QCOMPARE(backups.size(), 1);
    QCOMPARE(backups.first().kind, backup::Kind::BeforeUpgrade);
    QVERIFY2(messages.contains(QFileInfo(backups.first().path).fileName()), qPrintable(messages));
    QCOMPARE(versionOfFile(backups.first().path), 1);
}

void TestUpgrade::tools_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments"); // {db}: the catalogue, {csv}: a CSV file beside it
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on standard error
    QTest::addColumn<int>("versionAfter"); // 0: the file's bytes unchanged

    const QString csvTool = QStringLiteral(STELLANA_CSV_PROGRAM);
    const QString backupTool = QStringLiteral(STELLANA_BACKUP_PROGRAM);
    const QStringList exporting{"export", "{db}", "{out}"};
    const QStringList importing{"import", "{db}", "{csv}"};
    const QStringList listing{"list", "{db}"};
    const QStringList making{"make", "{db}"};
    const int current = catalogue::schemaVersion();
    // One line for a kind describes all its tools: the exit codes of reading and of writing, what
    // is said and the version a write leaves. The loop below turns nine kinds into 34 rows, four
    // for each, less the two where no backup can be made.
    const struct
    {
        const char *name;
        FileKind kind;
        int readExit;
        int writeExit;
        const char *writeSaid;
        int writeVersion;
    } kinds[] = {
        {"version 1", FileKind::VersionOne, 0, 0, "обновлён: версия", current},
        {"empty version 1", FileKind::EmptyVersionOne, 0, 0, "обновлён: версия", current},
        {"newer, writable", FileKind::NewerWritable, 0, 0, "", current + 1},
        {"newer, refused", FileKind::NewerRefused, 1, 1, "знающие версию", 0},
        {"another program's", FileKind::OtherProgram, 1, 1, "файл другой программы", 0},
        {"no backup possible", FileKind::NoBackupFolder, 0, 1, "не обновлён", 0},
        {"read-only folder", FileKind::ReadOnlyFolder, 0, 1, "не обновлён", 0},
        {"locked", FileKind::Locked, 1, 1, "занят", 0},
        {"dangling place", FileKind::DanglingPlace, 0, 0, "обновлён: версия", current},
    };
    for (const auto &k : kinds) {
        // A file that cannot be read is refused for the same reason by the reading and the writing
        // tools, so both expect the same words.
        const bool refused = k.readExit != 0;
        // Exporting must not upgrade: the bytes stay as they were even for a version 1 file that
        // the import below would bring up to date.
        QTest::addRow("%s: csv export", k.name) << k.kind << csvTool << exporting << k.readExit
                                                << (refused ? QString::fromUtf8(k.writeSaid) : QString()) << 0;
        // Listing is expected to succeed for each kind, even for a locked file or one of another
        // program, and to leave the bytes alone.
        QTest::addRow("%s: backup list", k.name) << k.kind << backupTool << listing << 0 << QString() << 0;
        if (k.kind != FileKind::NoBackupFolder && k.kind != FileKind::ReadOnlyFolder)
            QTest::addRow("%s: backup make", k.name) << k.kind << backupTool << making << k.readExit
                                                     << (refused ? QString::fromUtf8(k.writeSaid) : QString()) << 0;
        // The one tool here that writes to the catalogue. It upgrades an old file first, and
        // leaves a newer writable one at its own higher version.
        QTest::addRow("%s: csv import", k.name) << k.kind << csvTool << importing << k.writeExit
                                                << QString::fromUtf8(k.writeSaid) << k.writeVersion;
    }
}

void TestUpgrade::tools()
{
    QFETCH(FileKind, kind);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(int, versionAfter);

    if (const char *why = cannotShow(kind))
        QSKIP(why);
    QTemporaryDir folder;
    QTemporaryDir elsewhere; // for the CSV files: the catalogue's folder may be read-only
    const QString path = folder.filePath(QStringLiteral("db.mdb"));
    QFile csv(elsewhere.filePath(QStringLiteral("list.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // A header and one book, separated by semicolons. The file is closed before the tool starts,
    // so that its whole content is on disk.
    csv.write("Автор;Название;Местоположение\r\nГоголь Н. В.;Нос;Кабинет\r\n");
    csv.close();
    const WritableAgain writable{kind == FileKind::ReadOnlyFolder ? folder.path() : QString()};
    makeFile(kind, path);
    const QByteArray before = bytesOf(path);
    std::unique_ptr<Handle> lock;
    if (kind == FileKind::Locked) {
        lock = std::make_unique<Handle>(openRaw(path));
        run(lock->get(), QStringLiteral("BEGIN EXCLUSIVE"));
    }

    QProcess tool;
    tool.setWorkingDirectory(folder.path());
    // The placeholders become real paths only here, because the temporary folders do not exist yet
    // when the rows are made.
    tool.start(program, arguments.replaceInStrings(QStringLiteral("{db}"), path)
                            .replaceInStrings(QStringLiteral("{csv}"), csv.fileName())
                            .replaceInStrings(QStringLiteral("{out}"), elsewhere.filePath(QStringLiteral("out.csv"))));
    QVERIFY(tool.waitForFinished(60000));
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(tool.exitCode() == exitCode, qPrintable(err));
    QVERIFY2(err.contains(said), qPrintable(err));
    // Released before the file is read again, as the exclusive lock could get in the way.
    lock.reset();
    if (versionAfter == 0) {
        QCOMPARE(bytesOf(path), before);
        return;
    }
    QCOMPARE(versionOfFile(path), versionAfter);
    // The name of the backup is mentioned exactly when an upgrade took place. For a newer writable
    // file the version afterwards is one above this program's, so the comparison gives false and
    // no backup may be mentioned.
    QCOMPARE(err.contains(QStringLiteral("перед-обновлением")), versionAfter == catalogue::schemaVersion());
    // The last match is taken, because the catalogue can already hold a book by this author: the
    // file with the dangling place has one.
    QCOMPARE(rowsOf(path, "SELECT Name FROM Books WHERE Avtor = 'Гоголь Н. В.'").last(), QStringLiteral("Нос"));
}

void TestUpgrade::restoreTool_data()
{
    QTest::addColumn<FileKind>("kind"); // of the backup
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on standard error
    QTest::addColumn<int>("versionAfter"); // 0: the catalogue's bytes unchanged
    const int current = catalogue::schemaVersion();
    QTest::newRow("version 1") << FileKind::VersionOne << 0 << "Копия была версии 1" << current;
    QTest::newRow("empty version 1") << FileKind::EmptyVersionOne << 0 << "Копия была версии 1" << current;
    // Restored as it is, without being brought down to this program's version.
    QTest::newRow("newer, writable") << FileKind::NewerWritable << 0 << "" << current + 1;
    QTest::newRow("newer, refused") << FileKind::NewerRefused << 1 << "знающие версию" << 0;
    QTest::newRow("another program's") << FileKind::OtherProgram << 1 << "файл другой программы" << 0;
    // A copy is restored as it is: a book without its place would stop every later write.
    QTest::newRow("dangling place") << FileKind::DanglingPlace << 1 << "ссылается на отсутствующую запись таблицы Place"
                                    << 0;
}

// stellana-backup restore brings an older backup up to this version, and
// refuses one it may not write before anything is touched.
void TestUpgrade::restoreTool()
{
    QFETCH(FileKind, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(int, versionAfter);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("db.mdb"));
    // The catalogue to be replaced is of the current version in each row; only the backup varies.
    catalogue::createCatalogue(path, false);
    const QString from = folder.filePath(QStringLiteral("copy.mdb"));
    makeFile(kind, from);
    const QByteArray before = bytesOf(path);
    const QByteArray backupBefore = bytesOf(from);

    QProcess tool;
    tool.start(QStringLiteral(STELLANA_BACKUP_PROGRAM), {QStringLiteral("restore"), from, path});
    QVERIFY(tool.waitForFinished(60000));
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(tool.exitCode() == exitCode, qPrintable(err));
    QVERIFY2(err.contains(said), qPrintable(err));
    // The upgrade is applied to the restored catalogue. The backup itself keeps its old version
    // and its bytes, so it can be used again.
    QCOMPARE(bytesOf(from), backupBefore);
    if (versionAfter == 0) {
        QCOMPARE(bytesOf(path), before);
        // A refusal comes before any work, so not even the usual backup of the current catalogue
        // has been made.
        QVERIFY(backup::list(path).isEmpty());
        return;
    }
    QCOMPARE(versionOfFile(path), versionAfter);
    QCOMPARE(booksAndPlaces(path), booksAndPlaces(from));
    QCOMPARE(backup::list(path).size(), 1); // the catalogue as it was, before the restore
}

// A catalogue can come about in three ways: made new, upgraded from version 1, or built in memory
// from the steps. All three must have the same structure, otherwise a later step could work on one
// file and fail on another.
void TestUpgrade::newAndUpgradedAreTheSame()
{
    QTemporaryDir folder;
    const QString made = folder.filePath(QStringLiteral("new.mdb"));
    const QString upgraded = folder.filePath(QStringLiteral("old.mdb"));
    catalogue::createCatalogue(made, false);
    makeVersionOne(upgraded);
    QVERIFY(catalogue::upgradeCatalogue(upgraded));
    const Handle inMemory = catalogue::catalogueInMemory(catalogue::schemaVersion());
    const QStringList expected = catalogue::structureOf(inMemory.get());
    for (const QString &path : {made, upgraded}) {
        Handle db = openRaw(path);
        QCOMPARE(catalogue::structureOf(db.get()), expected);
        const catalogue::FileVersion marks = catalogue::versionOf(db.get());
        QCOMPARE(marks.applicationId, catalogue::applicationId);
        QCOMPARE(marks.version, catalogue::schemaVersion());
        // No version so far shuts out older programs: a file of this version may still be written
        // by the first one.
        QCOMPARE(marks.oldestWriter, 1);
    }
    // A connection without the program's own functions (an older copy, the
    // sqlite3 shell) still writes books: nothing in the schema calls them.
    run(inMemory.get(), QStringLiteral("INSERT INTO Place (Place) VALUES ('Кабинет');"
                                       "INSERT INTO Books (Avtor, Name, Place) VALUES ('Гоголь', 'Нос', 1);"
                                       "UPDATE Books SET Des = 'x'; DELETE FROM Books"));
    // Version 1 in memory is what the first program made.
    const Handle first = catalogue::catalogueInMemory(1);
    Handle old = openRaw(folder.filePath(QStringLiteral("first.mdb")));
    run(old.get(), schemaVersionOneSql());
    // Holds version 1 in place. If its definition in the program were edited, new and upgraded
    // files might still agree, but files already made would no longer match what the upgrade
    // starts from.
    QCOMPARE(catalogue::structureOf(first.get()), catalogue::structureOf(old.get()));
}

// The catalogue maker and the Jet writer make the same catalogue of this version.
void TestUpgrade::everyWriterStampsTheVersion()
{
    QTemporaryDir folder;
    const QString made = folder.filePath(QStringLiteral("made.mdb"));
    const QString imported = folder.filePath(QStringLiteral("imported.mdb"));
    catalogue::createCatalogue(made, true);
    // Left empty, since only the structure and the marks are compared. The rows the other
    // catalogue was made with do not matter either.
    jetimport::OldCatalogue old;
    jetimport::writeCatalogue(old, imported);
    const Handle expected = catalogue::catalogueInMemory(catalogue::schemaVersion());
    for (const QString &path : {made, imported}) {
        Handle db = openRaw(path);
        QCOMPARE(catalogue::structureOf(db.get()), catalogue::structureOf(expected.get()));
        QCOMPARE(catalogue::versionOf(db.get()).applicationId, catalogue::applicationId);
        QCOMPARE(catalogue::versionOf(db.get()).version, catalogue::schemaVersion());
    }
}

void TestUpgrade::stepOnlyInTests_data()
{
    QTest::addColumn<bool>("fromVersionOne");
    QTest::newRow("from version 1") << true;
    QTest::newRow("from this program's version") << false;
}

// A step appended to the table is run by the next opening, after a backup,
// and makes the same file as a catalogue built at that version.
void TestUpgrade::stepOnlyInTests()
{
    QFETCH(bool, fromVersionOne);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("db.mdb"));
    if (fromVersionOne)
        makeVersionOne(path);
    else
        catalogue::createCatalogue(path, true);
    const QStringList rows = booksAndPlaces(path);
    // Either 1 or the program's own version. From version 1 the upgrade runs the program's steps
    // and the extra one in a single call.
    const int from = versionOfFile(path);
    // Worked out before the extra step is registered, because schemaVersion() counts that step
    // from then on.
    const int next = catalogue::schemaVersion() + 1;
    // Kept as a local object to the end of the test, so the calls below, including the second
    // opening, see the longer table of steps.
    catalogue::ExtraStepsForTests extra(
        {{next,
          {QStringLiteral("CREATE TABLE StepLoans (IDBook INTEGER NOT NULL REFERENCES Books (IDKey), Friend TEXT NOT NULL)"),
           QStringLiteral("CREATE INDEX StepLoansByBook ON StepLoans (IDBook)")}}});
    QCOMPARE(catalogue::schemaVersion(), next);

    const std::optional<catalogue::Upgraded> upgraded = catalogue::upgradeCatalogue(path);
    QVERIFY(upgraded);
    QCOMPARE(upgraded->from, from);
    QCOMPARE(upgraded->to, next);
    // The backup has the version from before the first step, not one from between two steps.
    QCOMPARE(versionOfFile(upgraded->backupPath), from);
    QVERIFY(upgraded->backupPath.contains(QStringLiteral("перед-обновлением")));
    QVERIFY(catalogue::upgradedText(path, *upgraded).contains(QFileInfo(upgraded->backupPath).fileName()));
    QCOMPARE(booksAndPlaces(path), rows);
    const Handle expected = catalogue::catalogueInMemory(next);
    Handle db = openRaw(path);
    QCOMPARE(catalogue::structureOf(db.get()), catalogue::structureOf(expected.get()));
    QCOMPARE(catalogue::versionOf(db.get()).version, next);
    // Nothing more to do the next time.
    QVERIFY(!catalogue::upgradeCatalogue(path));
    // The second call found nothing to upgrade and so made no backup either.
    QCOMPARE(backup::list(path).size(), 1);
}

void TestUpgrade::failedStepLeavesFileAsItWas_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("said");
    // The first statement succeeds and the second fails, because Books exists already. The new
    // table has to disappear again along with the failed step.
    QTest::newRow("a statement fails")
        << QStringList{"CREATE TABLE StepLoans (IDBook INTEGER)", "CREATE TABLE Books (Other TEXT)"}
        << "не удалось перейти к версии";
    // Valid SQL that would run without an error. It is refused because a step may add to the
    // structure but not change the user's rows or remove a table, as the next row does.
    QTest::newRow("a step writes a book")
        << QStringList{"CREATE TABLE StepLoans (IDBook INTEGER)", "UPDATE Books SET Des = 'x'"} << "только добавлять";
    QTest::newRow("a step drops a table") << QStringList{"DROP TABLE Place"} << "только добавлять";
    // Deferred, the broken reference would only show at the commit: the
    // check after the steps finds it first.
    QTest::newRow("a new finding of the checks")
        << QStringList{"PRAGMA defer_foreign_keys = ON",
                       "CREATE TABLE StepLoans (IDBook INTEGER REFERENCES Books (IDKey))",
                       "INSERT INTO StepLoans VALUES (777)"}
        << "проверка нашла";
}

void TestUpgrade::failedStepLeavesFileAsItWas()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, said);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("db.mdb"));
    makeFile(FileKind::DanglingPlace, path); // a finding from before is no reason to refuse
    const QByteArray before = bytesOf(path);
    // The number is worked out before the object exists, so the step comes directly after the
    // program's last version.
    catalogue::ExtraStepsForTests extra({{catalogue::schemaVersion() + 1, statements}});
    try {
        catalogue::upgradeCatalogue(path);
        QFAIL("the upgrade went through");
    } catch (const EDatabaseError &failure) {
        QVERIFY2(failure.Message().contains(said), qPrintable(failure.Message()));
        const QList<backup::Entry> backups = backup::list(path);
        // The backup is made before the first step runs, so it remains after a failure, and the
        // message tells the user its name.
        QCOMPARE(backups.size(), 1);
        QVERIFY2(failure.Message().contains(QFileInfo(backups.first().path).fileName()),
                 qPrintable(failure.Message()));
    }
    QCOMPARE(bytesOf(path), before);
    // A journal left behind would mean that the transaction is still waiting to be rolled back.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
}

// An upgrade killed anywhere (the backup, the steps, the commit) leaves the
// old catalogue whole: the next opening rolls back what was begun.
void TestUpgrade::killedUpgradeLeavesOldFile()
{
    QTemporaryDir folder;
    const QString original = folder.filePath(QStringLiteral("original.mdb"));
    // Made once and copied for each run, so the ten runs start from the same bytes and one set of
    // expected rows serves them all.
    makeVersionOne(original);
    const QByteArray before = bytesOf(original);
    const QStringList rows = booksAndPlaces(original);
    int finished = 0;
    int interrupted = 0;
    for (int run = 0; run < 10; ++run) {
        QTemporaryDir runFolder;
        const QString path = runFolder.filePath(QStringLiteral("db.mdb"));
        QVERIFY(QFile::copy(original, path));
        QProcess child;
        // The child is this same program; main() recognizes the first argument and does the
        // upgrade instead of the tests.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--upgrade-child"), path});
        QVERIFY(child.waitForStarted());
        // From 5 to 599 milliseconds, drawn anew in each run, so that the kills fall into
        // different parts of the upgrade.
        const int after = QRandomGenerator::global()->bounded(5, 600);
        if (!child.waitForFinished(after)) {
            child.kill();
            // Waits until the process is really gone, so that its locks and open files cannot
            // disturb the opening below.
            child.waitForFinished();
            ++interrupted;
        } else {
            QCOMPARE(child.exitCode(), 0);
            ++finished;
        }
        // Opened as the program would: a half-done upgrade is rolled back.
        {
            // Opening for writing rolls back a journal left by the child but does not itself
            // upgrade. The block closes the connection before the file is looked into again.
            const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
            QCOMPARE(catalogue::bookCount(db.get()), qint64(3));
        }
        const int version = versionOfFile(path);
        // Either nothing was done or everything: the child adds one step, which explains the + 1.
        // The program's own version in between would mean that the steps had not been committed
        // together.
        QVERIFY2(version == 1 || version == catalogue::schemaVersion() + 1, qPrintable(QString::number(version)));
        QCOMPARE(booksAndPlaces(path), rows);
        if (version == 1)
            QCOMPARE(bytesOf(path), before);
    }
    // How many are killed depends on the speed of the machine, so the numbers are printed and not
    // checked.
    qInfo("%d upgrades killed, %d finished", interrupted, finished);
}

void TestUpgrade::upgradeWaitsForOtherCopy()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("db.mdb"));
    makeVersionOne(path);
    Handle other = openRaw(path);
    // Takes the write lock and leaves a new place uncommitted, like a second copy of the program
    // in the middle of a change.
    run(other.get(), QStringLiteral("BEGIN IMMEDIATE; INSERT INTO Place (Place) VALUES ('Прихожая')"));
    std::thread writer([&other] {
        // The upgrade starts while the lock is held and has to wait about 0.6 seconds for it
        // instead of giving up.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr);
    });
    std::optional<catalogue::Upgraded> upgraded;
    try {
        upgraded = catalogue::upgradeCatalogue(path);
    } catch (const EDatabaseError &failure) {
        // Joined before QFAIL returns from the function: destroying a thread that has not been
        // joined would end the whole test program.
        writer.join();
        QFAIL(qPrintable(failure.Message()));
    }
    writer.join();
    QVERIFY(upgraded);
    QCOMPARE(versionOfFile(path), catalogue::schemaVersion());
    // Two places from the start and the one committed while the upgrade was waiting, so the
    // upgrade has not overwritten the other copy's change.
    QCOMPARE(rowsOf(path, "SELECT count(*) FROM Place"), QStringList{"3"});
}

void TestUpgrade::restoreAcrossVersions()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("db.mdb"));
    catalogue::createCatalogue(path, true);
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("backups")));
    // The names follow the pattern the program gives its own backups: catalogue, date, time and
    // kind. backup::list finds both files by it.
    const QString older = folder.filePath(QStringLiteral("backups/db-20240101-101010-вручную.mdb"));
    makeVersionOne(older);
    const QString newer = folder.filePath(QStringLiteral("backups/db-20240202-101010-вручную.mdb"));
    makeNewer(newer, catalogue::schemaVersion() + 1);

    // Refused before anything is touched.
    const QByteArray before = bytesOf(path);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, backup::restore(path, newer));
    QCOMPARE(bytesOf(path), before);
    // Still only the two copies made above, so the refused restore did not add a backup of the
    // current catalogue.
    QCOMPARE(backup::list(path).size(), 2);

    int upgradedFrom = 0;
    // The version the copy had comes back through the last argument, which lets a caller tell the
    // user about the upgrade.
    backup::restore(path, older, &upgradedFrom);
    QCOMPARE(upgradedFrom, 1);
    QCOMPARE(versionOfFile(path), catalogue::schemaVersion());
    QCOMPARE(booksAndPlaces(path), booksAndPlaces(older));
    QCOMPARE(versionOfFile(older), 1);
    Handle db = openRaw(path);
    const Handle expected = catalogue::catalogueInMemory(catalogue::schemaVersion());
    QCOMPARE(catalogue::structureOf(db.get()), catalogue::structureOf(expected.get()));
}

// A change only in a table that is neither Books nor Place still makes a backup.
void TestUpgrade::automaticBackupComparesEveryTable()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("db.mdb"));
    makeNewer(path, 1);
    // The first call has nothing to compare with and makes a backup. The second finds no change
    // since then and returns an empty name.
    QVERIFY(!backup::makeBackup(path, backup::Kind::Automatic).isEmpty());
    QVERIFY(backup::makeBackup(path, backup::Kind::Automatic).isEmpty());
    {
        // The block closes this connection, so the change is written and the file is free before
        // the next backup.
        Handle db = openRaw(path);
        run(db.get(), QStringLiteral("INSERT INTO Lending VALUES (1, 'Маша')"));
    }
    QTest::qWait(1100); // a new second for a new name
    QVERIFY(!backup::makeBackup(path, backup::Kind::Automatic).isEmpty());
}

// The child of killedUpgradeLeavesOldFile: a slow upgrade to be killed.
static int upgradeChild(const QString &path)
{
    // The step is registered in this process only. The parent does not have it, and therefore
    // expects the version one above its own after a finished upgrade.
    catalogue::ExtraStepsForTests extra({slowStep(catalogue::schemaVersion() + 1)});
    try {
        catalogue::upgradeCatalogue(path);
    } catch (const EDatabaseError &failure) {
        fprintf(stderr, "%s\n", failure.what());
        // The parent accepts only 0 from a child that finished by itself, so a failed upgrade is
        // not mistaken for a completed one.
        return 1;
    }
    return 0;
}

int main(int argc, char *argv[])
{
    // Checked before the tests are set up, as the child would otherwise run the whole suite again.
    // It shows no windows, so the application object without a user interface is enough.
    if (argc == 3 && qstrcmp(argv[1], "--upgrade-child") == 0) {
        QCoreApplication application(argc, argv);
        return upgradeChild(QString::fromLocal8Bit(argv[2]));
    }
    QApplication application(argc, argv);
    TestUpgrade test;
    // Tells Qt Test where the sources are, which QFINDTESTDATA uses to find the script of version
    // 1. QTEST_MAIN would do this by itself, but the extra argument calls for a main() of its own.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_upgrade.moc"
