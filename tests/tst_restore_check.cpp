// A file chosen to be restored is put in the catalogue's place as it is,
// schema included; it must be a catalogue of its version in its structure and
// its rows, or it is refused with what is wrong and the catalogue stays as it
// was, to the byte.

#include "Backup.h"
#include "CatalogueDoor.h"
#include "SchemaVersion.h"
#include "TestCatalogue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Reads the whole file and reduces it to one digest, so two states can be compared byte for byte.
// A file that cannot be opened gives an empty array, which differs even from the digest of an
// empty file.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// Both books point at place 1, the one row here, so the starting data breaks no reference.
const QList<PlaceRow> places{{QStringLiteral("Полка"), QString()}};
const QList<BookRow> books{{QStringLiteral("Автор"), QStringLiteral("Книга"), 1, QString()},
                           {QStringLiteral("Другой"), QStringLiteral("Том"), 1, QString()}};

// A version-1 catalogue written by hand from the statements given.
void writeByHand(const QString &path, const QString &statements)
{
    // SQLite would open an existing database rather than start afresh, and the CREATE TABLE
    // statements would then clash with the tables already in it.
    QFile::remove(path);
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    SqliteConnection db(raw);
    char *error = nullptr;
    const int rc = sqlite3_exec(db.get(), statements.toUtf8().constData(), nullptr, nullptr, &error);
    QVERIFY2(rc == SQLITE_OK, error);
}

} // namespace

// Qt Test runs each check once per row of the _data slot with the same name. Both checks build a
// catalogue and a separate copy, alter only the copy, then restore the catalogue from it.
class TestRestoreCheck : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void accepted_data();
    void accepted();
};

void TestRestoreCheck::refused_data()
{
    QTest::addColumn<QString>("change"); // SQL run on a copy of a whole catalogue; "version 1 by hand:" writes one
    QTest::addColumn<QString>("said");   // in the refusal

    QTest::newRow("a trigger on Books")
        << "CREATE TRIGGER keep_one AFTER INSERT ON Books BEGIN DELETE FROM Books WHERE IDKey <> new.IDKey; END"
        << "лишний объект: триггер keep_one";
    QTest::newRow("a view beside") << "CREATE VIEW everything AS SELECT * FROM Books" << "лишний объект: представление everything";
    QTest::newRow("another table") << "CREATE TABLE Notes (x)" << "лишний объект: таблица Notes";
    QTest::newRow("another index") << "CREATE INDEX ByName ON Books (Name)" << "лишний объект: индекс ByName";
    // SQLite adds a NOT NULL column only with a non-null default, hence the empty string.
    QTest::newRow("an extra NOT NULL column") << "ALTER TABLE Books ADD COLUMN Isbn TEXT NOT NULL DEFAULT ''"
                                              << "в таблице Books лишнее: столбец";
    // The view offers the same columns under the same name, so reading rows from Books would still
    // work; the refusal has to come from the structure.
    QTest::newRow("Books as a view")
        << "PRAGMA foreign_keys=OFF; ALTER TABLE Books RENAME TO Old; CREATE VIEW Books AS SELECT * FROM Old"
        << "не каталог книг: в таблице Books нет столбца";
    QTest::newRow("a row breaking a CHECK rule")
        << "PRAGMA ignore_check_constraints=ON; UPDATE Books SET Avtor = '' WHERE IDKey = 1"
        << "проверка целостности: CHECK constraint failed in Books";
    // Foreign keys are off so that the update can go through. It has no WHERE, so both books lose
    // their place, and the refusal names row 1.
    QTest::newRow("a book whose place does not exist") << "PRAGMA foreign_keys=OFF; UPDATE Books SET Place = 99"
                                                       << "в таблице Books строка 1 ссылается на отсутствующую запись таблицы Place";
    QTest::newRow("no constraints at all")
        << "version 1 by hand: CREATE TABLE Place (IDPlace INTEGER PRIMARY KEY, Place TEXT, Des TEXT);"
           "CREATE TABLE Books (IDKey INTEGER PRIMARY KEY, Avtor TEXT, Name TEXT, Place INTEGER, Des TEXT);"
           "INSERT INTO Place VALUES (1, 'Полка', NULL); INSERT INTO Books VALUES (1, 'А', 'Б', 1, NULL);"
        << "в таблице Books не так: столбец";
    // The real schema with one rule loosened: "<= 255" lets 0 through, which "BETWEEN 1 AND 255"
    // does not. No rows are added, so the rule's text alone has to give it away.
    QTest::newRow("a CHECK rule missing")
        << "version 1 by hand: " + catalogue::schemaOfVersion(1).join(QLatin1Char(';')).replace(
               QStringLiteral("BETWEEN 1 AND 255"), QStringLiteral("<= 255"))
        << "в таблице Books не так: правило";
    // A keyword that refused() tests for, not SQL.
    QTest::newRow("a folder") << "folder" << "это папка, а не файл";
}

void TestRestoreCheck::refused()
{
    QFETCH(QString, change);
    QFETCH(QString, said);
    TestCatalogue catalogue(places, books);
    TestCatalogue copy(places, books, QStringLiteral("copy.mdb"));
    QString from = copy.path();
    const QString byHand = QStringLiteral("version 1 by hand: ");
    if (change == QLatin1String("folder"))
        from = copy.folder();
    else if (change.startsWith(byHand))
        writeByHand(from, change.mid(byHand.size()));
    else
        copy.exec(change);
    // A failed QCOMPARE or QVERIFY2 in writeByHand returns from that helper only, so the test has
    // to stop itself here.
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = fileHash(catalogue.path());

    QString refusal;
    // If restore does not throw, refusal stays empty and the first check below fails.
    try {
        backup::restore(catalogue.path(), from);
    } catch (const EDatabaseError &error) {
        refusal = error.Message();
    }
    QVERIFY2(refusal.startsWith(QStringLiteral("Каталог не восстановлен")), qPrintable(refusal));
    QVERIFY2(refusal.contains(said), qPrintable(refusal));
    QCOMPARE(fileHash(catalogue.path()), before);
    // A refusal must leave no entry in the list of backups either.
    QVERIFY(backup::list(catalogue.path()).isEmpty());
}

void TestRestoreCheck::accepted_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a whole catalogue") << QString();
    // Each pair of spaces becomes tab, space, tab: the schema's text changes but its meaning does
    // not. The added place makes the count of 1 expected below.
    QTest::newRow("its statements laid out otherwise")
        << "version 1 by hand: " + catalogue::schemaOfVersion(1).join(QLatin1Char(';')).replace(
               QStringLiteral("  "), QStringLiteral("\t \t")) + ";INSERT INTO Place VALUES (1, 'П', NULL)";
    // WAL mode is recorded in the database file itself, so it would travel with a plain copy of
    // the file.
    QTest::newRow("in WAL mode") << "PRAGMA journal_mode=WAL";
}

void TestRestoreCheck::accepted()
{
    QFETCH(QString, change);
    TestCatalogue catalogue(places, books);
    // The copy has no books while the catalogue has two, so a count of 0 afterwards shows that the
    // content was replaced.
    TestCatalogue copy(QList<PlaceRow>{{QStringLiteral("Шкаф"), QString()}}, QList<BookRow>{},
                       QStringLiteral("copy.mdb"));
    const QString byHand = QStringLiteral("version 1 by hand: ");
    if (change.startsWith(byHand))
        writeByHand(copy.path(), change.mid(byHand.size()));
    else if (!change.isEmpty())
        copy.exec(change);
    if (QTest::currentTestFailed())
        return;

    // A refusal would arrive as an exception, so merely getting past this call means the copy was
    // accepted.
    backup::restore(catalogue.path(), copy.path());
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{QStringLiteral("0")});
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Place")), QStringList{QStringLiteral("1")});
    // The catalogue keeps its own journal mode, whatever the copy's.
    QCOMPARE(catalogue.rows(QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("delete")});
    QVERIFY(!QFile::exists(catalogue.path() + QStringLiteral("-wal")));
}

QTEST_GUILESS_MAIN(TestRestoreCheck)
#include "tst_restore_check.moc"
