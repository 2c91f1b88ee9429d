// Backups: the one at the end of a run that changed the catalogue, the rotation
// of the automatic ones, making and restoring from the menu and from the
// command line, and failures that leave the catalogue as it was.

#include "Backup.h"
#include "data/EngineCalls.h"
#include "FileSizeLimit.h"
#include "CatalogueDoor.h"
#include "Controls.h"
#include "SchemaVersion.h"
#include "ModalDriver.h"
#include "ProgramFixture.h"
#include "RestoreWindow.h"
#include "TestCatalogue.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit5.h"
#include "data/SqliteHandles.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Drives the program's windows, the backup functions and the command-line tools against small
// throwaway catalogues, then reads the resulting SQLite files directly to judge the outcome. A
// test builds a ProgramFixture or a TestCatalogue from the rows below, acts, and compares
// contentsOf (rows), bytesOf (the exact file) or backupsIn (names in the backups folder) with what
// was taken before. Modal windows are answered by a handler queued ahead of the action that opens
// them. The two places and three books are the base of the expected counts: an untouched catalogue
// gives five rows from contentsOf, and its copy reports three books.
const QList<PlaceRow> places = {{"Кабинет", "Стеллаж над столом"}, {"Дача", ""}};
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Тома 1–4"},
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},
    {"Гоголь Н. В.", "Нос", 1, ""},
};

using Handle = SqliteConnection;

// Opens an existing file for reading and writing through a connection of its own, apart from the
// program's. Without SQLITE_OPEN_CREATE a wrong path does not leave an empty database behind;
// contentsOf then reports it as unreadable.
Handle openFile(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(engine::filePath(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    Handle handle(db);
    // Waits up to five seconds for a lock held by another connection instead of failing at once
    // with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    return handle;
}

// Every place and book of a catalogue file, in key order.
QStringList contentsOf(const QString &path)
{
    Handle db = openFile(path);
    QStringList rows;
    // The literal in front of each row tells places from books in the joined list, so a place and
    // a book with equal cells cannot be taken for one another. Ordering by key makes two lists
    // comparable with a plain QCOMPARE.
    for (const char *sql : {"SELECT 'место', * FROM Place ORDER BY IDPlace",
                            "SELECT 'книга', * FROM Books ORDER BY IDKey"}) {
        sqlite3_stmt *st = nullptr;
        // A failed prepare leaves st null, so there is nothing to finalize before returning. The
        // single error row replaces whatever was collected, and a comparison with real rows then
        // fails with SQLite's own message in the output.
        if (sqlite3_prepare_v2(db.get(), sql, -1, &st, nullptr) != SQLITE_OK)
            return {QStringLiteral("не читается: ") + QString::fromUtf8(sqlite3_errmsg(db.get()))};
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                // NULL gets a visible mark, otherwise it would look the same as an empty string.
                // fromUtf8 copies the text, which is needed because SQLite's pointer does not
                // outlive the next step.
                cells << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
            }
            rows << cells.join(QLatin1Char('|'));
        }
        sqlite3_finalize(st);
    }
    return rows;
}

// Gives the whole file for byte-by-byte comparison, which is stricter than contentsOf: a rewrite
// that leaves the rows equal can still show. A file that cannot be opened gives a marker text, so
// it differs from an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<нет файла>");
}

// Lists bare file names sorted by name; a folder that does not exist gives an empty list. Hidden
// files are included, so an expected empty list also proves that no temporary file with a leading
// dot was left.
QStringList backupsIn(const QString &folder)
{
    return QDir(folder + QStringLiteral("/backups")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// An SQLite file that is no catalogue: a table Books of the wrong shape.
void makeForeignDatabase(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(engine::filePath(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    Handle handle(db);
    // QCOMPARE and QVERIFY return from the function they stand in. In a helper like this one a
    // failure marks the test as failed, but the calling test continues with its next line.
    QCOMPARE(sqlite3_exec(db, "CREATE TABLE Books (x)", nullptr, nullptr, nullptr), SQLITE_OK);
}

// Creates the file or replaces its contents; the folder must exist already. The bytes reach the
// disk when file is destroyed on return, so callers can read the file straight after the call.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Deletes the selected book through the menu, confirming in the delete window.
void deleteFirstBook(ProgramFixture &program)
{
    // Queued before the trigger, because the delete window is modal: the click has to come while
    // trigger() is still waiting for the window to close.
    program.modals().onNextModal([](QWidget *) { QTest::mouseClick(Form5->Button1, Qt::LeftButton); });
    Form1->N10->trigger();
}

// Closes the main window as the user does; the program's end.
void closeMainWindow()
{
    Form1->close();
    // Polls with the event loop running, so work done while closing has a chance to finish before
    // the caller looks into the backups folder.
    QTRY_VERIFY(!Form1->isVisible());
}

// Chooses the row of this file in the restore window and presses "Восстановить".
void restoreFrom(ProgramFixture &program, const QString &fileName, QStringList *listed = nullptr)
{
    // fileName is captured by value, but listed is a plain pointer written from inside the
    // handler, so the caller's list must live until the restore window has been handled.
    program.modals().onNextModal([fileName, listed](QWidget *window) {
        auto *restore = qobject_cast<RestoreWindow *>(window);
        QVERIFY(restore);
        auto *backups = control<QTreeWidget>(restore, "backupList");
        bool found = false;
        for (int i = 0; i < backups->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = backups->topLevelItem(i);
            QStringList cells;
            for (int c = 0; c < backups->columnCount(); ++c)
                cells << item->text(c);
            // Drops the first two columns and joins the rest with spaces, one string per backup,
            // so a caller can compare a row without knowing the first two cells.
            if (listed)
                *listed << cells.mid(2).join(QLatin1Char(' '));
            // The file name stands in the last column. The loop does not stop at a match, so
            // listed receives the rows after it as well.
            if (item->text(backups->columnCount() - 1) == fileName) {
                backups->setCurrentItem(item);
                found = true;
            }
        }
        QVERIFY2(found, qPrintable(fileName + " is not listed"));
        QTest::mouseClick(control<QPushButton>(restore, "restoreButton"), Qt::LeftButton);
        if (restore->isVisible()) // refused: the window stays until closed
            restore->Close();
    });
    Form1->findChild<QAction *>("ActionRestore")->trigger();
}

} // namespace

// The slots share no catalogue: each test builds its own, so one can run alone or in another
// order. Qt Test calls a slot ending in _data first and then runs the slot of the same name once
// for each row it added.
class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void catalogueMenuComesFirst();
    void changedRunLeavesOneBackup_data();
    void changedRunLeavesOneBackup();
    void unchangedRunLeavesNone();
    void automaticBackupSkipsWhatTheNewestHolds();
    void rotation_data();
    void rotation();
    void restoreReplacesAndKeepsWhatItReplaced();
    void backupDuringAnotherWritersTransaction_data();
    void backupDuringAnotherWritersTransaction();
    void failuresLeaveTheCatalogue_data();
    void failuresLeaveTheCatalogue();
    void commandLine();
    void commandLineRefusals_data();
    void commandLineRefusals();
    void diskFull_data();
    void diskFull();
};

void TestBackup::catalogueMenuComesFirst()
{
    ProgramFixture program(places, books);
    program.start();
    QCOMPARE(Form1->MainMenu1->actions().first()->menu(), Form1->findChild<QMenu *>("MenuCatalogue"));
    QCOMPARE(Form1->findChild<QMenu *>("MenuCatalogue")->title(), QString("&Каталог"));
    // The backup entries open the menu; the book exchange follows them.
    QCOMPARE(Form1->findChild<QMenu *>("MenuCatalogue")->actions().mid(0, 2), (QList<QAction *>{Form1->findChild<QAction *>("ActionBackup"), Form1->findChild<QAction *>("ActionRestore")}));
    // The ampersand that marks the shortcut letter is removed before comparing, so the letter can
    // move without breaking the test; the menu title above is compared with its mark.
    QCOMPARE(Form1->findChild<QAction *>("ActionBackup")->text().remove('&'), QString("Сделать резервную копию"));
    QCOMPARE(Form1->findChild<QAction *>("ActionRestore")->text().remove('&'), QString("Восстановить из копии…"));
}

void TestBackup::changedRunLeavesOneBackup_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("книга удалена") << "delete";
    QTest::newRow("книга изменена в редакторе") << "edit";
}

void TestBackup::changedRunLeavesOneBackup()
{
    QFETCH(QString, change);
    ProgramFixture program(places, books);
    program.start();
    if (change == "delete") {
        deleteFirstBook(program);
    } else {
        program.modals().onNextModal([](QWidget *) {
            Form2->Edit2->setText(QStringLiteral("Война и мир, том 5"));
            QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        });
        Form1->N8->trigger();
    }
    // Read before the window is closed, so this is the state that the end-of-run backup has to
    // hold.
    const QStringList changed = contentsOf(program.catalogue().path());
    // Deleting leaves 2 + 3 - 1 = 4 rows, while editing keeps all 5 and alters one.
    QCOMPARE(changed.size(), places.size() + books.size() - (change == "delete" ? 1 : 0));
    // Guards against an edit that changed nothing, by comparing with a fresh catalogue made of the
    // same rows. The temporary lives until the end of the whole expression, so its file still
    // exists while contentsOf reads it.
    QVERIFY(changed != contentsOf(TestCatalogue(places, books).path()));
    // The change alone makes no backup; it appears only after the window is closed.
    QCOMPARE(backupsIn(program.folder()), QStringList());
    closeMainWindow();

    const QStringList made = backupsIn(program.folder());
    QCOMPARE(made.size(), 1);
    // An automatic name is the date and time with no word after it. That absence is what tells it
    // from manual backups and from those made before a restore.
    QVERIFY2(QRegularExpression("^db-\\d{8}-\\d{6}\\.mdb$").match(made.first()).hasMatch(),
             qPrintable(made.first()));
    QCOMPARE(contentsOf(program.folder() + "/backups/" + made.first()), changed);
    QCOMPARE(program.modals().messages(), QStringList());
}

void TestBackup::unchangedRunLeavesNone()
{
    ProgramFixture program(places, books);
    program.start();
    // Taken after the start, so the comparison at the end covers what is done in the windows and
    // at closing, not the program's start.
    const QByteArray before = bytesOf(program.catalogue().path());
    Form1->N9->trigger();
    Form1->Edit1->setText(QStringLiteral("Нос"));
    QTest::mouseClick(Form1->ToolButton9, Qt::LeftButton);
    // The delete window answered "no", the editor left with "Отмена".
    program.modals().onNextModal([](QWidget *) { QTest::mouseClick(Form5->Button2, Qt::LeftButton); });
    Form1->N10->trigger();
    program.modals().onNextModal([](QWidget *) { QTest::mouseClick(Form2->Button2, Qt::LeftButton); });
    Form1->N8->trigger();
    closeMainWindow();
    QCOMPARE(backupsIn(program.folder()), QStringList());
    QCOMPARE(bytesOf(program.catalogue().path()), before);
}

void TestBackup::automaticBackupSkipsWhatTheNewestHolds()
{
    TestCatalogue catalogue(places, books);
    const QString first = backup::makeBackup(catalogue.path(), backup::Kind::Automatic);
    QVERIFY(!first.isEmpty());
    // Nothing has changed since the first backup, so the automatic one is skipped, and the empty
    // string stands for that rather than for a failure.
    QCOMPARE(backup::makeBackup(catalogue.path(), backup::Kind::Automatic), QString());
    // A manual one is never skipped, and it carries its word.
    const QString manual = backup::makeBackup(catalogue.path(), backup::Kind::Manual);
    // The word ends the name unless that name is already taken within the same second; then a copy
    // number follows it, which the second condition allows for.
    QVERIFY2(manual.endsWith("-вручную.mdb") || manual.contains("-вручную-"), qPrintable(manual));
    catalogue.exec("UPDATE Books SET Des = 'подарок' WHERE IDKey = 2");
    const QString changed = backup::makeBackup(catalogue.path(), backup::Kind::Automatic);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(contentsOf(changed), contentsOf(catalogue.path()));
    // The first automatic, the manual and the second automatic one; the skipped call left no file.
    QCOMPARE(backupsIn(catalogue.folder()).size(), 3);
    QCOMPARE(backup::list(catalogue.path()).first().path, changed);

    // What a killed backup left beside its name goes with the next backup.
    const QString leftover = backup::folderOf(catalogue.path()) + "/.db-20261201-120000.mdb.backup.0123456789abcdef.tmp";
    writeFile(leftover, "половина копии");
    writeFile(leftover + "-journal", "журнал");
    // Manual, because the catalogue still equals the newest backup and an automatic call would be
    // skipped.
    QVERIFY(!backup::makeBackup(catalogue.path(), backup::Kind::Manual).isEmpty());
    QVERIFY(!QFileInfo::exists(leftover));
    QVERIFY(!QFileInfo::exists(leftover + "-journal"));
    // Hidden files count here too, so 4 means the three earlier backups plus the new one and
    // nothing left over.
    QCOMPARE(backupsIn(catalogue.folder()).size(), 4);
}

void TestBackup::rotation_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("deleted");
    // A fixed present moment, passed to rotate, keeps the expected months independent of the day
    // the test is run on.
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0));
    // Builds a name as the program does. The quotes keep the d of "db-" from being read as a day
    // number. The first copy in a second has no number and the next one has 2: 12:00:00 on 15
    // December 2026 with copy 2 gives db-20261215-120000-2.mdb.
    auto automatic = [](const QDateTime &at, int copy = 1) {
        return at.toString("'db-'yyyyMMdd-HHmmss") + (copy > 1 ? QString("-%1").arg(copy) : QString())
               + ".mdb";
    };

    QStringList sameDay;
    for (int i = 0; i < 12; ++i)
        sameDay << automatic(now.addSecs(-3600 + i * 60));
    // The names run from 11:00 to 11:11. The monthly rule saves nothing more, as December's newest
    // is already among the ten, so 11:00 and 11:01 go.
    QTest::newRow("12 in one day: the newest 10") << sameDay << now << sameDay.mid(0, 2);

    QStringList monthly;
    for (int i = 0; i < 20; ++i)
        monthly << automatic(QDateTime(QDate(2025, 5, 1).addMonths(i), QTime(20, 0)));
    // May 2025 to December 2026. The newest ten reach back to March 2026, and the monthly rule
    // adds February and January, which makes twelve kept and the eight of 2025 deleted.
    QTest::newRow("one a month for 20 months: 12 months kept") << monthly << now << monthly.mid(0, 8);

    QStringList daily, dailyGone;
    for (int day = 1; day <= 30; ++day)
        daily << automatic(QDateTime(QDate(2026, 11, day), QTime(9, 30)));
    for (int day = 1; day <= 5; ++day)
        daily << automatic(QDateTime(QDate(2026, 12, day), QTime(9, 30)));
    dailyGone = daily.mid(0, 25); // 1 to 25 November; the 26th to the 30th are among the newest 10
    // 30 + 5 = 35 files, of which ten are kept. November's newest, the 30th, is already one of the
    // ten, so the monthly rule rescues no further file.
    QTest::newRow("daily over two months") << daily << now << dailyGone;

    // Ten files of 1 December use up the newest ten, so the older ones can stay only by the
    // monthly rule.
    QStringList sparse, sparseGone;
    for (int i = 0; i < 10; ++i)
        sparse << automatic(QDateTime(QDate(2026, 12, 1), QTime(8, i)));
    sparse << automatic(QDateTime(QDate(2026, 10, 3), QTime(8, 0)))   // older of October
           << automatic(QDateTime(QDate(2026, 10, 20), QTime(8, 0)))  // newest of October
           << automatic(QDateTime(QDate(2025, 12, 31), QTime(23, 59))) // 12 months and more ago
           << automatic(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));  // the 12th month back
    // Index 10 is 3 October, beaten by the 20th of the same month. Index 12 is 31 December 2025,
    // one minute before the twelve calendar months from January to December 2026 begin; index 13,
    // at midnight on 1 January, is just inside.
    sparseGone << sparse.at(10) << sparse.at(12);
    QTest::newRow("newest of each month, 12 months back") << sparse << now << sparseGone;

    QStringList numbered;
    for (int copy = 1; copy <= 12; ++copy)
        numbered << automatic(now.addDays(-1), copy);
    // The copy number has to be compared as a number. In text order -10 and -11 come before -2 and
    // would be deleted in place of the two oldest, the unnumbered one and -2.
    QTest::newRow("12 in the same second, numbered") << numbered << now << numbered.mid(0, 2);

    QStringList others = sameDay;
    for (int i = 0; i < 3; ++i)
        others << automatic(QDateTime(QDate(2019, 1, 1 + i), QTime(10, 0)));
    // None of these names has the exact automatic form: a word after the time, another prefix or
    // ending, month 13, the copy number 1, which is never given out, or no date at all. However
    // old they look, rotation must leave them.
    others << "db-20190101-100000-вручную.mdb" << "db-20190101-100000-перед-восстановлением.mdb"
           << "db-20190101-100000-перед-импортом-2.mdb" << "other-20190101-100000.mdb"
           << "notes.txt" << "db-20190101-100000.mdb.3f2a.part" << "db-20191301-100000.mdb"
           << "db-20190101-100000-1.mdb" << "db.mdb";
    // Two of the twelve from one day go, and so do the three from January 2019, which lie at
    // indexes 12 to 14, outside both rules. The nine other files stay.
    QTest::newRow("words and other files stay")
        << others << now << (QStringList{sameDay.mid(0, 2)} << others.mid(12, 3));
}

void TestBackup::rotation()
{
    QFETCH(QStringList, files);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, deleted);
    TestCatalogue catalogue(places, books);
    const QString folder = backup::folderOf(catalogue.path());
    QVERIFY(QDir().mkpath(folder));
    // The files hold just their own names and were all written at this moment, so the result can
    // come neither from their contents nor from their file times, but from the names alone.
    for (const QString &name : files)
        writeFile(folder + '/' + name, name.toUtf8());

    // rotate returns the paths it deleted; they are cut down to names to match the table.
    QStringList gone = backup::rotate(catalogue.path(), now);
    for (QString &path : gone)
        path = QFileInfo(path).fileName();
    gone.sort();
    deleted.sort();
    QCOMPARE(gone, deleted);
    QStringList kept = files;
    for (const QString &name : deleted)
        kept.removeOne(name);
    kept.sort();
    // Checks the folder itself as well as the returned list: a file reported as deleted but still
    // there, or deleted without being reported, fails here.
    QCOMPARE(backupsIn(catalogue.folder()), kept);
}

void TestBackup::restoreReplacesAndKeepsWhatItReplaced()
{
    ProgramFixture program(places, books);
    program.start();
    const QStringList original = contentsOf(program.catalogue().path());
    Form1->findChild<QAction *>("ActionBackup")->trigger();
    const QStringList made = backupsIn(program.folder());
    QCOMPARE(made.size(), 1);
    QVERIFY2(made.first().endsWith("-вручную.mdb"), qPrintable(made.first()));
    const QStringList confirmed = program.modals().takeMessages();
    QCOMPARE(confirmed.size(), 1);
    QVERIFY2(confirmed.first().startsWith("Резервная копия каталога записана: «" + made.first() + "»"),
             qPrintable(confirmed.first()));

    // Another program changes the catalogue; then it is restored from the copy.
    program.catalogue().exec("DELETE FROM Books WHERE IDKey = 1");
    program.catalogue().exec("INSERT INTO Place (Place, Des) VALUES ('Чердак', '')");
    // Now three places and two books; the copy made before the restore must hold exactly this
    // state.
    const QStringList changed = contentsOf(program.catalogue().path());
    QStringList listed;
    restoreFrom(program, made.first(), &listed);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // Books, the version of the catalogue in the copy, the kind, the file.
    QCOMPARE(listed, QStringList{QStringLiteral("3 %1 вручную ").arg(catalogue::schemaVersion()) + made.first()});
    QCOMPARE(contentsOf(program.catalogue().path()), original);
    // The open window must show the restored rows too, not just the file on disk: three books
    // again after one had been deleted.
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 3);
    const QStringList messages = program.modals().takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith("Каталог восстановлен из копии от ")
                 && messages.first().contains("(книг: 3)"),
             qPrintable(messages.first()));

    QList<backup::Entry> entries = backup::list(program.catalogue().path());
    // The manual copy and the one made by the restore itself. The list is newest first, so the
    // restore's own copy is at the front.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.first().kind, backup::Kind::BeforeRestore);
    QVERIFY(messages.first().contains(QFileInfo(entries.first().path).fileName()));
    QCOMPARE(contentsOf(entries.first().path), changed);

    // The restore is a change of this run: its end keeps the restored state too.
    closeMainWindow();
    entries = backup::list(program.catalogue().path());
    QCOMPARE(entries.size(), 3);
    // The manual copy already holds these rows, yet a new automatic one is made, because the
    // newest backup at this point is the one from before the restore, which holds the changed
    // state.
    QCOMPARE(entries.first().kind, backup::Kind::Automatic);
    QCOMPARE(contentsOf(entries.first().path), original);
}

void TestBackup::backupDuringAnotherWritersTransaction_data()
{
    QTest::addColumn<bool>("spilled");
    // The writer's changes still in its memory: the backup reads the committed rows beside it.
    QTest::newRow("changes in the writer's memory") << false;
    // The writer has written changed pages into the file itself (a small cache): a copy of
    // the file's bytes now would mix committed and uncommitted pages; the backup waits for
    // the commit and takes the committed whole.
    QTest::newRow("changes already in the file") << true;
}

void TestBackup::backupDuringAnotherWritersTransaction()
{
    QFETCH(bool, spilled);
    TestCatalogue catalogue(places, books);
    const QStringList committed = contentsOf(catalogue.path());
    const QByteArray committedBytes = bytesOf(catalogue.path());
    Handle writer = openFile(catalogue.path());
    // With room for just two pages in its cache, SQLite must write changed pages into the database
    // file before the commit.
    if (spilled)
        QCOMPARE(sqlite3_exec(writer.get(), "PRAGMA cache_size = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    // Takes the write lock at once but still lets others read, so in the unspilled case a backup
    // can work beside the open transaction.
    QCOMPARE(sqlite3_exec(writer.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(writer.get(),
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                          "INSERT INTO Books (Avtor, Name, Place, Des) "
                          "SELECT 'Автор ' || i, 'Книга ' || i, 1, printf('%.200c', 'x') FROM n; "
                          "DELETE FROM Books WHERE IDKey = 2; UPDATE Place SET Des = 'новое'",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    if (spilled) {
        // Confirms the premise of this row: the file has changed before the commit, and the
        // rollback journal with the old pages lies beside it.
        QVERIFY(bytesOf(catalogue.path()) != committedBytes);
        QVERIFY(QFileInfo::exists(catalogue.path() + "-journal"));
    }
    std::thread commitLater;
    // The commit has to come from a second thread, because makeBackup below blocks this one until
    // the writer is done. The thread borrows the raw connection, so writer must outlive it.
    if (spilled)
        commitLater = std::thread([db = writer.get()] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a writer busy for a while
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        });
    const QString during = backup::makeBackup(catalogue.path(), backup::Kind::Manual);
    if (spilled) {
        // Joined before any check: a failing QCOMPARE returns at once, and destroying a thread
        // that is still joinable ends the whole process.
        commitLater.join();
        QCOMPARE(contentsOf(during), contentsOf(catalogue.path()));
        // 5 + 3000 - 1 = 3004 rows: those added, less the deleted book.
        QCOMPARE(contentsOf(during).size(), committed.size() + 3000 - 1);
        return;
    }
    // The writer's transaction is still open here, and the backup holds none of its rows.
    QCOMPARE(contentsOf(during), committed);
    QCOMPARE(sqlite3_exec(writer.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    const QString after = backup::makeBackup(catalogue.path(), backup::Kind::Manual);
    QCOMPARE(contentsOf(after), contentsOf(catalogue.path()));
    QCOMPARE(contentsOf(after).size(), committed.size() + 3000 - 1);
}

void TestBackup::failuresLeaveTheCatalogue_data()
{
    // The value of how picks the branches in the test below, both for preparing the folder and for
    // the action.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message"); // the start of the message shown
    QTest::newRow("menu backup, backups folder is a file") << "menu backup" << "Резервная копия каталога";
    QTest::newRow("end of run, backups folder is a file") << "end of run" << "Резервная копия каталога";
    QTest::newRow("restore from a text file") << "text" << "Каталог не восстановлен";
    QTest::newRow("restore from a Jet catalogue") << "jet" << "Каталог не восстановлен";
    QTest::newRow("restore from a database without books") << "foreign database" << "Каталог не восстановлен";
    // Said as the restore not done, the copy's failure after it.
    QTest::newRow("restore when the current catalogue cannot be kept") << "no room for the kept copy"
                                                                       << "Каталог не восстановлен";
}

void TestBackup::failuresLeaveTheCatalogue()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    ProgramFixture program(places, books);
    program.start();
    const QString folder = backup::folderOf(program.catalogue().path());
    const QString refused = folder + "/db-20261201-120000-вручную.mdb";
    // Deleted first, so that closing the window has a change to back up; an unchanged run would
    // make no backup and could not fail.
    if (how == "end of run")
        deleteFirstBook(program);
    if (how == "menu backup" || how == "end of run" || how == "no room for the kept copy") {
        // A plain file under the folder's name makes it impossible to create the folder or to
        // write a backup into it.
        writeFile(folder, "не папка");
    } else {
        QVERIFY(QDir().mkpath(folder));
        if (how == "text")
            writeFile(refused, "Автор;Название\nТолстой;Война и мир\n");
        else if (how == "jet")
            QVERIFY(QFile::copy(QFINDTESTDATA("data/jet/books_jet4_cyrillic.mdb"), refused));
        else
            makeForeignDatabase(refused);
    }
    // Both snapshots come after the preparations, so the deleted book and the planted file count
    // as the starting state.
    const QByteArray before = bytesOf(program.catalogue().path());
    const QStringList folderBefore = QDir(program.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    if (how == "menu backup") {
        Form1->findChild<QAction *>("ActionBackup")->trigger();
    } else if (how == "end of run") {
        closeMainWindow();
    } else if (how == "no room for the kept copy") {
        // A sound catalogue, so the copy itself gives no reason to refuse. restore is called
        // directly because the window lists what is in the backups folder, and here that is a
        // file.
        TestCatalogue other(places, {});
        try {
            backup::restore(program.catalogue().path(), other.path());
            QFAIL("the restore went ahead without keeping the catalogue");
        } catch (const EDatabaseError &failure) {
            // The three checks fix the order of the message: first that the restore was not done,
            // then why the current catalogue could not be kept, and last that nothing was changed.
            QVERIFY2(failure.Message().startsWith(message), qPrintable(failure.Message()));
            QVERIFY2(failure.Message().contains(QStringLiteral("Резервная копия каталога")), qPrintable(failure.Message()));
            QVERIFY2(failure.Message().endsWith(QStringLiteral("Каталог не изменён.")), qPrintable(failure.Message()));
        }
    } else {
        restoreFrom(program, QFileInfo(refused).fileName());
    }
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QCOMPARE(bytesOf(program.catalogue().path()), before);
    // No temporary or journal file may remain beside the catalogue, and the planted file or folder
    // must still be there.
    QCOMPARE(QDir(program.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), folderBefore);
    // The refused copy stays, and no backup of the current catalogue was made for a restore that
    // did not happen.
    if (QFileInfo(folder).isDir())
        QCOMPARE(backupsIn(program.folder()), QStringList{QFileInfo(refused).fileName()});
    // The direct call reports by exception and shows no box; in the other cases the user must see
    // exactly one error.
    if (how != "no room for the kept copy") {
        const QList<ModalDriver::Box> &boxes = program.modals().boxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().icon, QMessageBox::Critical);
        QVERIFY2(boxes.first().text.startsWith(message), qPrintable(boxes.first().text));
    }
    if (how == "end of run")
        QVERIFY(!Form1->isVisible()); // the program still ends
}

namespace {

// The outcome of one tool run. A code of -1 stands for a crash, a failed start or a run over the
// time limit, so it cannot be confused with the tools' own codes 0, 1 and 2.
struct Run
{
    int code;
    QString out;
    QString err;
};

// The backup tool, or `program`; with a limit, the files it writes cannot
// grow past that many bytes (a full disk).
Run runTool(const QStringList &arguments, const QString &folder,
            const QString &program = QStringLiteral(STELLANA_BACKUP_PROGRAM), qint64 fileSizeLimit = 0)
{
    QProcess process;
    // Relative names in the arguments are resolved against this folder, which lets tests pass
    // plain names such as db.mdb.
    process.setWorkingDirectory(folder);
    // Has to come before start, as the limit must be in force when the tool begins to write.
    if (fileSizeLimit > 0)
        limitFileSize(process, fileSizeLimit);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {-1, {}, QStringLiteral("did not finish")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

void TestBackup::commandLine()
{
    // The name begins with a dash, so the tool would take it for an option; the -- in the calls
    // below ends the options and lets it pass as a file.
    TestCatalogue catalogue(places, books, QStringLiteral("-дом.mdb"));
    const QString path = catalogue.path();
    Run run = runTool({"--help"}, catalogue.folder());
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith("Использование:") && run.out.contains("restore КОПИЯ [КАТАЛОГ]"),
             qPrintable(run.out));

    run = runTool({"list", "--", "-дом.mdb"}, catalogue.folder());
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith("Резервных копий каталога"), qPrintable(run.out));

    run = runTool({"make", "--", "-дом.mdb"}, catalogue.folder());
    QCOMPARE(run.code, 0);
    const QList<backup::Entry> made = backup::list(path);
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first().kind, backup::Kind::Manual);
    QVERIFY2(run.out.contains(QFileInfo(made.first().path).fileName()) && run.out.contains("(книг: 3)"),
             qPrintable(run.out));
    const QStringList original = contentsOf(path);

    catalogue.exec("DELETE FROM Books");
    // Run from the root folder with a full path: the backups are found beside the catalogue, not
    // in the working folder.
    run = runTool({"list", "--", path}, "/");
    QCOMPARE(run.code, 0);
    // The count comes from the copy, since the catalogue itself is empty by now. The pattern
    // allows any number of spaces between columns, and escape keeps the dots of the file name
    // literal.
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("книг: 3 +версия %1 +вручную +").arg(catalogue::schemaVersion()) +
                                                 QRegularExpression::escape(QFileInfo(made.first().path).fileName()))),
             qPrintable(run.out));

    // The copy is given by its bare name although it lies in the backups folder below the working
    // folder, so the tool has to look for it there.
    run = runTool({"restore", "--", QFileInfo(made.first().path).fileName(), "-дом.mdb"}, catalogue.folder());
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith("Каталог "), qPrintable(run.out + run.err));
    QCOMPARE(contentsOf(path), original);
    const QList<backup::Entry> after = backup::list(path);
    QCOMPARE(after.size(), 2);
    QCOMPARE(after.first().kind, backup::Kind::BeforeRestore);
    // The kept copy shows the state just before the restore, after all books had been deleted.
    QCOMPARE(catalogue::bookCount(after.first().path), 0);
}

void TestBackup::commandLineRefusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Code 2 means the command line was not understood; code 1 means that it was, but the work
    // could not be done.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("no command") << QStringList{} << 2 << "не указана команда";
    QTest::newRow("unknown command") << QStringList{"copy"} << 2 << "неизвестная команда «copy»";
    QTest::newRow("unknown option") << QStringList{"list", "--all"} << 2 << "неизвестный параметр «--all»";
    QTest::newRow("restore without a copy") << QStringList{"restore"} << 2 << "не указана копия";
    QTest::newRow("empty file name") << QStringList{"make", "--", ""} << 2 << "пустое имя файла";
    QTest::newRow("too many words") << QStringList{"make", "db.mdb", "x.mdb"} << 2 << "лишние слова";
    QTest::newRow("no catalogue") << QStringList{"make", "нет.mdb"} << 1 << "Резервная копия каталога";
    QTest::newRow("restore from a text file") << QStringList{"restore", "notes.txt"} << 1
                                              << "Каталог не восстановлен";
    QTest::newRow("restore from the catalogue itself") << QStringList{"restore", "db.mdb"} << 1
                                                       << "Каталог не восстановлен";
}

void TestBackup::commandLineRefusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, says);
    TestCatalogue catalogue(places, books);
    writeFile(catalogue.folder() + "/notes.txt", "Толстой;Война и мир\n");
    const QByteArray before = bytesOf(catalogue.path());
    const Run run = runTool(arguments, catalogue.folder());
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.startsWith("stellana-backup: " + says), qPrintable(run.err));
    // Refusals go to the error stream alone, so a script reading the normal output gets nothing.
    QCOMPARE(run.out, QString());
    QCOMPARE(bytesOf(catalogue.path()), before);
    // A refused restore must not leave a copy of the current catalogue either.
    QCOMPARE(backupsIn(catalogue.folder()), QStringList());
}

void TestBackup::diskFull_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says"); // how the message starts
    QTest::newRow("a backup") << QStringLiteral(STELLANA_BACKUP_PROGRAM) << QStringList{"make", "db.mdb"}
                              << "stellana-backup: Резервная копия каталога";
    // The import makes its backup first, so a full disk has to stop it before any row is added.
    // Its message does not start with the program's name, unlike that of the backup tool.
    QTest::newRow("the backup before an import")
        << QStringLiteral(STELLANA_CSV_PROGRAM) << QStringList{"import", "db.mdb", "new.csv"}
        << "Резервная копия каталога";
}

// The backup cannot grow past one page: the message says the disk is full and
// names the folder of the backups; no backup and no half of one is left, and
// the catalogue is as it was.
void TestBackup::diskFull()
{
    SKIP_WITHOUT_PROCESS_LIMITS();
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    TestCatalogue catalogue(places, books);
    // A valid file with one book for an existing place, so the import has no reason to fail other
    // than the backup. The first row does not use it.
    writeFile(catalogue.folder() + "/new.csv", "Автор;Название;Место\nЧехов А. П.;Вишнёвый сад;Дача\n");
    const QByteArray before = bytesOf(catalogue.path());
    // The test needs a catalogue larger than the limit; a smaller one could be copied whole and
    // nothing would fail.
    QVERIFY(before.size() > 4096);

    const Run run = runTool(arguments, catalogue.folder(), program, 4096);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.startsWith(says), qPrintable(run.err));
    // The message shows the folder as an absolute path with the platform's separators, so the
    // expected text is built the same way.
    const QString folder = QDir::toNativeSeparators(QFileInfo(catalogue.folder() + "/backups").absoluteFilePath());
    QVERIFY2(run.err.contains(QStringLiteral("в папке «%1» не хватает места на диске; освободите место и повторите")
                                  .arg(folder)),
             qPrintable(run.err));
    QCOMPARE(backupsIn(catalogue.folder()), QStringList());
    QCOMPARE(bytesOf(catalogue.path()), before);
}

// Creates the QApplication that the windows need and runs the slots. The moc file is included
// afterwards because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
