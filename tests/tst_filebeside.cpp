// Writing a file beside its target and renaming it into place: the target is
// either the whole new file or untouched, and nothing of the writer is left
// behind either way.

#include "FileBeside.h"
#include "data/DataError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// A file that cannot be opened and an empty file both come back as empty bytes, and QByteArray's
// == holds null and empty to be equal. commit() leans on this: while no target exists, comparing
// its bytes with a null `before` succeeds.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and write() took every byte; a short count or -1 gives false.
// Truncate drops what was there, so the same helper creates a file and overwrites one.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Hidden matters: the temporaries' names begin with a dot, and without the flag a Unix listing
// would pass over them and the checks that nothing stays behind would pass unlooked. The result is
// sorted by name, so a test can compare it with a sorted list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The part of a temporary's name that tells one kind of writer from another; the file names
// spelled out in leftovers_data() carry it as ".test.".
const QString tag = QStringLiteral("test");

} // namespace

// Lets addColumn() and QFETCH carry the enum inside a QVariant. It specialises a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(FileBeside::Mode)

class TestFileBeside : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared. One ending in _data fills the table for the
    // test of the same name, which then runs once for each row.
    void commit_data();
    void commit();
    void folderRefuses_data();
    void folderRefuses();
    void unfinishedWriterLeavesNothing_data();
    void unfinishedWriterLeavesNothing();
    void leftovers_data();
    void leftovers();
    void removeLeftovers();
    void replaceHeldOpen();
};

void TestFileBeside::commit_data()
{
    QTest::addColumn<FileBeside::Mode>("mode");
    QTest::addColumn<QByteArray>("before");   // the target before the writer starts; null: none
    QTest::addColumn<QByteArray>("meanwhile"); // written to the target while the writer works; null: nothing
    QTest::addColumn<bool>("placed");
    using M = FileBeside::Mode;
    // Null, not just empty: commit() asks isNull() to decide whether to create a file at all.
    const QByteArray none;
    QTest::newRow("new target") << M::NeverReplace << none << none << true;
    QTest::newRow("target exists") << M::NeverReplace << QByteArray("мой каталог") << none << false;
    // Empty but not null, so a target of zero bytes is really created. The refusal has to come
    // from the name being taken, not from the file having content.
    QTest::newRow("empty target exists") << M::NeverReplace << QByteArray("") << none << false;
    // The target is absent when the writer is constructed and present at commit, so a check made
    // only in the constructor would let this row overwrite someone's file.
    QTest::newRow("target appears meanwhile") << M::NeverReplace << none << QByteArray("чужой") << false;
    QTest::newRow("replace: new target") << M::ReplaceExisting << none << none << true;
    QTest::newRow("replace: target exists") << M::ReplaceExisting << QByteArray("старое") << none << true;
    QTest::newRow("replace: target appears meanwhile")
        << M::ReplaceExisting << none << QByteArray("чужой") << true;
}

void TestFileBeside::commit()
{
    QFETCH(FileBeside::Mode, mode);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, meanwhile);
    QFETCH(bool, placed);

    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Книги.csv"));
    if (!before.isNull()) {
        QVERIFY(writeFile(target, before));
        // Owner-only modes differ from what a new file usually gets, so the check after the commit
        // can tell modes carried over from the old target from plain defaults.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    }
    const QByteArray written("Автор;Название\r\nПушкин А. С.;Евгений Онегин\r\n");
    QString message;
    {
        FileBeside file(target, tag);
        // The temporary must share the target's folder: a rename is one step only within a file
        // system, and across two it would turn into a copy that can stop half-way.
        QCOMPARE(QFileInfo(file.temporaryPath()).absolutePath(), QFileInfo(target).absolutePath());
        QVERIFY(writeFile(file.temporaryPath(), written));
        // Writing the temporary leaves the target alone; in rows without a target both sides are
        // empty here.
        QCOMPARE(fileBytes(target), before);
        if (!meanwhile.isNull())
            QVERIFY(writeFile(target, meanwhile));
        // A refusal arrives as an exception, so `message` stays empty when the commit succeeds,
        // and the checks below use that to tell the two outcomes apart.
        try {
            file.commit(mode);
        } catch (const EDatabaseError &error) {
            message = error.Message();
        }
        QCOMPARE(file.committed(), placed);
    }
    // The writer's block has ended and its destructor has run. One entry means the temporary is
    // gone, whether it was renamed or dropped.
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("Книги.csv")});
    if (placed) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(fileBytes(target), written);
#ifndef Q_OS_WIN // Windows keeps who may read a file in the folder's access list, not in modes
        // The mask keeps the owner, group and other digits of Qt's flags and drops 0x0700, which
        // speaks of the current user. ReadOwner | WriteOwner is 0x6000, so a group read bit
        // (0x0040) gained in the replacement would fail here.
        if (!before.isNull()) // a replaced file keeps who may read it
            QCOMPARE(QFile::permissions(target) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
#endif
    } else {
        QVERIFY2(message.contains(QStringLiteral("\"%1\" уже есть").arg(QDir::toNativeSeparators(target))),
                 qPrintable(message));
        // In each refused row exactly one of `before` and `meanwhile` is not null, and that one is
        // what the target must still hold.
        QCOMPARE(fileBytes(target), before.isNull() ? meanwhile : before);
    }
}

void TestFileBeside::folderRefuses_data()
{
    QTest::addColumn<QString>("folder"); // below the test's folder
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("folder missing") << "нет такой папки" << false;
    QTest::newRow("folder not writable") << "только чтение" << true;
    QTest::newRow("a file in place of the folder") << "файл" << false;
}

// The refusal is expected from the constructor, before a single byte is written: QFAIL stands
// right after it, so a writer that got its temporary fails the test.
void TestFileBeside::folderRefuses()
{
    QFETCH(QString, folder);
    QFETCH(bool, readOnly);

    QTemporaryDir root;
    QString path = root.filePath(folder);
    if (readOnly) {
        QVERIFY(QDir(root.path()).mkdir(folder));
        // Read and enter but not write: the folder can be listed, yet takes no new file.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
        // Finds out by trying, since permission bits do not hold root back. A probe that opens has
        // created a file, which is removed before the listing below is taken.
        if (QFile probe(QDir(path).filePath(QStringLiteral("probe"))); probe.open(QIODevice::WriteOnly)) {
            // This user writes anywhere (root): a file system mounted read-only refuses anyone.
            probe.remove();
            path = QStringLiteral("/proc");
        }
    } else if (folder == QLatin1String("файл")) {
        QVERIFY(writeFile(path, "не папка"));
    }
    // Taken after the row's folder or file is set up, so the comparison at the end shows only what
    // the writer added.
    const QStringList before = entries(root.path());
    const QString target = QDir(path).filePath(QStringLiteral("db.mdb"));

    QString message;
    try {
        FileBeside file(target, tag);
        QFAIL(qPrintable(QStringLiteral("the folder took %1").arg(file.temporaryPath())));
    } catch (const EDatabaseError &error) {
        message = error.Message();
    }
    // Only the beginning is compared, up to the colon; the reason that follows it is left free.
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось записать файл \"%1\": ")
                                    .arg(QDir::toNativeSeparators(target))),
             qPrintable(message));
    QCOMPARE(entries(root.path()), before);
    // In two of the rows `path` is no folder at all, so this also asks leftovers() to answer an
    // empty list there instead of throwing.
    QVERIFY(FileBeside::leftovers(path, tag).isEmpty());
    QVERIFY(!QFileInfo::exists(target));
}

// A writer that fails or is killed half-way may leave a journal; a file with
// its journal still beside it is not what the writer meant, and must never
// take the target's place.
void TestFileBeside::unfinishedWriterLeavesNothing_data()
{
    // Suffixes put after the temporary's own path, as SQLite names the files it keeps beside a
    // database.
    QTest::addColumn<QStringList>("sideFiles");
    QTest::addColumn<bool>("tryCommit");
    QTest::newRow("no commit") << QStringList{} << false;
    QTest::newRow("no commit, journal") << QStringList{"-journal"} << false;
    QTest::newRow("no commit, WAL files") << QStringList{"-wal", "-shm"} << false;
    QTest::newRow("commit with a journal left") << QStringList{"-journal"} << true;
    QTest::newRow("commit with a WAL left") << QStringList{"-wal", "-shm"} << true;
}

void TestFileBeside::unfinishedWriterLeavesNothing()
{
    QFETCH(QStringList, sideFiles);
    QFETCH(bool, tryCommit);

    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("db.mdb"));
    QString message;
    {
        FileBeside file(target, tag);
        QVERIFY(writeFile(file.temporaryPath(), "SQLite format 3"));
        for (const QString &suffix : sideFiles)
            QVERIFY(writeFile(file.temporaryPath() + suffix, "journal"));
        // Proves that the files were there and recognised while the writer lived: for -wal and
        // -shm, 1 + 2 = 3. Without it the empty folder at the end would say little.
        QCOMPARE(FileBeside::leftovers(folder.path(), tag).size(), 1 + sideFiles.size());
        if (tryCommit) {
            try {
                file.commit();
            } catch (const EDatabaseError &error) {
                message = error.Message();
            }
            QVERIFY(!file.committed());
            // A commit that wrongly threw nothing leaves `message` empty and fails here as well.
            QVERIFY2(message.contains(QDir::toNativeSeparators(target)), qPrintable(message));
        }
    }
    // No target existed before, so the folder must end wholly empty, side files included.
    QCOMPARE(entries(folder.path()), QStringList{});
}

// The listed rows spell out the pattern: a dot, the target's name, the tag, sixteen hexadecimal
// digits and .tmp, then at most one of -journal, -wal or -shm. The others depart from it.
void TestFileBeside::leftovers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("a temporary") << ".db.mdb.test.0123456789abcdef.tmp" << true;
    QTest::newRow("its journal") << ".db.mdb.test.0123456789abcdef.tmp-journal" << true;
    QTest::newRow("its WAL") << ".db.mdb.test.0123456789abcdef.tmp-wal" << true;
    QTest::newRow("its shared memory") << ".db.mdb.test.0123456789abcdef.tmp-shm" << true;
    QTest::newRow("of a Cyrillic target") << ".Книги.csv.test.fedcba9876543210.tmp" << true;
    QTest::newRow("the catalogue") << "db.mdb" << false;
    QTest::newRow("the catalogue's journal") << "db.mdb-journal" << false;
    QTest::newRow("the catalogue's WAL") << "db.mdb-wal" << false;
    QTest::newRow("another writer's") << ".db.mdb.other.0123456789abcdef.tmp" << false;
    // "mytest" ends in "test", so a match that left out the dot before the tag would wrongly take
    // this file.
    QTest::newRow("a tag that ends like ours") << ".db.mdb.mytest.0123456789abcdef.tmp" << false;
    QTest::newRow("not hidden") << "db.mdb.test.0123456789abcdef.tmp" << false;
    QTest::newRow("short number") << ".db.mdb.test.0123.tmp" << false;
    QTest::newRow("something after it") << ".db.mdb.test.0123456789abcdef.tmp.bak" << false;
    QTest::newRow("a user's hidden file") << ".test.tmp" << false;
}

void TestFileBeside::leftovers()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);

    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(name), "x"));
    QStringList expected;
    if (listed)
        expected << QDir(folder.path()).absoluteFilePath(name);
    QCOMPARE(FileBeside::leftovers(folder.path(), tag), expected);

    // A writer's own temporary is of the pattern the listing looks for.
    FileBeside file(folder.filePath(QStringLiteral("db.mdb")), tag);
    expected << file.temporaryPath();
    // leftovers() answers in sorted order, and the number in the live writer's name is not known
    // beforehand, so its place in the list has to be worked out here.
    expected.sort();
    QCOMPARE(FileBeside::leftovers(folder.path(), tag), expected);
}

// Only what a writer that is gone left: a writer at work (in this process or
// any other) holds its file, and keeps it and its journal.
void TestFileBeside::removeLeftovers()
{
    QTemporaryDir folder;
    const QString dead = folder.filePath(QStringLiteral(".db.mdb.test.0123456789abcdef.tmp"));
    // A journal whose main file is already gone has to be removed too, so the sweep cannot go only
    // by the .tmp files it finds.
    const QString orphan = folder.filePath(QStringLiteral(".db.mdb.test.fedcba9876543210.tmp-journal"));
    QVERIFY(writeFile(dead, "SQLite format 3"));
    QVERIFY(writeFile(dead + QStringLiteral("-journal"), "journal"));
    QVERIFY(writeFile(orphan, "journal"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("db.mdb")), "catalogue"));
    // The catalogue's own journal is what SQLite needs to roll back an interrupted change;
    // sweeping it away could leave the catalogue damaged.
    QVERIFY(writeFile(folder.filePath(QStringLiteral("db.mdb-journal")), "catalogue's journal"));
    // Has to live until the end of the test, since its destructor would take its files away.
    // Declared after `folder`, it is destroyed first, while the folder still exists.
    FileBeside live(folder.filePath(QStringLiteral("db.mdb")), tag);
    QVERIFY(writeFile(live.temporaryPath() + QStringLiteral("-journal"), "journal"));

    QStringList removed{QDir(folder.path()).absoluteFilePath(QFileInfo(dead).fileName()),
                        QDir(folder.path()).absoluteFilePath(QFileInfo(dead).fileName() + "-journal"),
                        QDir(folder.path()).absoluteFilePath(QFileInfo(orphan).fileName())};
    removed.sort();
    QCOMPARE(FileBeside::removeLeftovers(folder.path(), tag), removed);
    QStringList kept{QStringLiteral("db.mdb"), QStringLiteral("db.mdb-journal"),
                     QFileInfo(live.temporaryPath()).fileName(),
                     QFileInfo(live.temporaryPath()).fileName() + QStringLiteral("-journal")};
    kept.sort();
    QCOMPARE(entries(folder.path()), kept);
    QCOMPARE(fileBytes(folder.filePath(QStringLiteral("db.mdb-journal"))), QByteArray("catalogue's journal"));
    // A second look finds nothing more to remove.
    QCOMPARE(FileBeside::removeLeftovers(folder.path(), tag), QStringList{});
}

// Starts a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(TestFileBeside)
// A target another program holds open (as SQLite holds a catalogue): Linux
// replaces the name (the other program keeps reading the old file); Windows
// refuses, and the message says to close the other program. Either way no
// temporary file stays.
void TestFileBeside::replaceHeldOpen()
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Каталог Ивана.mdb"));
    QVERIFY(writeFile(target, "old"));
    // Plays the other program. It is opened before the writer starts and closed only after the
    // writer is gone, so the target is held through the whole commit.
    QFile holder(target);
    QVERIFY(holder.open(QIODevice::ReadOnly));
    QString message;
    bool committed = false;
    {
        FileBeside file(target, QStringLiteral("test"));
        QVERIFY(writeFile(file.temporaryPath(), "new"));
        try {
            file.commit(FileBeside::Mode::ReplaceExisting);
        } catch (const EDatabaseError &error) {
            message = error.Message();
        }
        // Copied out because `file` ends with the block, while the expected answer depends on the
        // platform and is checked further down.
        committed = file.committed();
    }
    // Released before the folder is cleared away, because Windows does not delete a file that is
    // held open in this manner.
    holder.close();
    QCOMPARE(entries(folder.path()), QStringList{QFileInfo(target).fileName()});
#ifdef Q_OS_WIN
    QVERIFY(!committed);
    QVERIFY2(message.contains(QStringLiteral("\"%1\" открыт другой программой").arg(QDir::toNativeSeparators(target)))
                 && message.contains(QStringLiteral("Закройте эту программу")),
             qPrintable(message));
    QCOMPARE(fileBytes(target), QByteArray("old"));
#else
    QVERIFY2(committed, qPrintable(message));
    QCOMPARE(fileBytes(target), QByteArray("new"));
#endif
}

#include "tst_filebeside.moc"
