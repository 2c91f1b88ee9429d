// A file chosen to be restored is put in the catalogue's place as it is,
// schema included; it must be a catalogue of its version in its structure and
// its rows, or it is refused with what is wrong and the catalogue stays as it
// was, to the byte.

#include "Backup.h"
#include "CatalogueDoor.h"
#include "FailureWords.h"
#include "SchemaVersion.h"
#include "TestCatalogue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Gives a digest of the whole content, so two calls around an operation show whether a single byte
// changed. A file that cannot be opened gives an empty array, which differs from the 32 bytes of a
// real SHA-256.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// The SQL in the data rows addresses these records by key: place 1, books 1 and 2. Reordering or
// removing entries changes which row a change hits and which key the expected message names.
const QList<PlaceRow> places{{QStringLiteral("Полка"), QString()}};
const QList<BookRow> books{{QStringLiteral("Автор"), QStringLiteral("Книга"), 1, QString()},
                           {QStringLiteral("Другой"), QStringLiteral("Том"), 1, QString()}};

// A version-1 catalogue written by hand from the statements given.
void writeByHand(const QString &path, const QString &statements)
{
    // The callers pass the path of a TestCatalogue that already exists. Were the file kept, the
    // CREATE TABLE statements would meet the tables already in it and fail.
    QFile::remove(path);
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    SqliteConnection db(raw);
    char *error = nullptr;
    // One call runs the whole semicolon-separated list and stops at the first statement that
    // fails; its message lands in error, which stays null on success.
    const int rc = sqlite3_exec(db.get(), statements.toUtf8().constData(), nullptr, nullptr, &error);
    QVERIFY2(rc == SQLITE_OK, error);
}

} // namespace

// Qt Test runs refused, accepted and opening once for each row added by the _data slot of the same
// name; keysRunOut has no such slot and runs once.
class TestRestoreCheck : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void accepted_data();
    void accepted();
    void opening_data();
    void opening();
    void keysRunOut();
};

namespace {

// A later version this program may write (OldestWriter 1), with what the change adds.
QString laterVersion(const QString &adds)
{
    // The number is taken from schemaVersion(), so the result stays one version ahead when the
    // program's own version rises. The added SQL is joined on after arg() has run, so a percent
    // sign in it is left alone.
    return QStringLiteral("PRAGMA user_version = %1; ").arg(catalogue::schemaVersion() + 1) + adds;
}

// Shows why an extra trigger matters: with two books stored, inserting a third deletes the first
// two, and the INSERT still reports success.
const QString wiper = QStringLiteral(
    "CREATE TRIGGER keep_one AFTER INSERT ON Books BEGIN DELETE FROM Books WHERE IDKey <> new.IDKey; END");

} // namespace

void TestRestoreCheck::refused_data()
{
    // The word "folder" is a third form: it is not SQL but makes the test pass the copy's folder
    // instead of its file.
    QTest::addColumn<QString>("change"); // SQL run on a copy of a whole catalogue; "version 1 by hand:" writes one
    QTest::addColumn<QString>("said");   // in the refusal

    QTest::newRow("a trigger on Books")
        << "CREATE TRIGGER keep_one AFTER INSERT ON Books BEGIN DELETE FROM Books WHERE IDKey <> new.IDKey; END"
        << "лишний объект: триггер keep_one";
    QTest::newRow("a view beside") << "CREATE VIEW everything AS SELECT * FROM Books" << "лишний объект: представление everything";
    QTest::newRow("another table") << "CREATE TABLE Notes (x)" << "лишний объект: таблица Notes";
    QTest::newRow("another index") << "CREATE INDEX ByName ON Books (Name)" << "лишний объект: индекс ByName";
    // SQLite adds a NOT NULL column only with a non-null default, hence the DEFAULT ''.
    QTest::newRow("an extra NOT NULL column") << "ALTER TABLE Books ADD COLUMN Isbn TEXT NOT NULL DEFAULT ''"
                                              << "в таблице Books лишнее: столбец";
    // The view returns the same columns and rows as the table did, so a plain SELECT could not
    // tell them apart. The expected refusal is about missing columns, not about the extra table
    // Old.
    QTest::newRow("Books as a view")
        << "PRAGMA foreign_keys=OFF; ALTER TABLE Books RENAME TO Old; CREATE VIEW Books AS SELECT * FROM Old"
        << "не каталог книг: в таблице Books нет столбца";
    QTest::newRow("a row breaking a CHECK rule")
        << "PRAGMA ignore_check_constraints=ON; UPDATE Books SET Avtor = '' WHERE IDKey = 1"
        << "проверка целостности: CHECK constraint failed in Books";
    // Enforcement is switched off so that the dangling reference can be stored. Both books now
    // point at place 99 while only place 1 exists; the message names the first of them.
    QTest::newRow("a book whose place does not exist") << "PRAGMA foreign_keys=OFF; UPDATE Books SET Place = 99"
                                                       << "в таблице Books строка 1 ссылается на отсутствующую запись таблицы Place";
    // Table and column names are right here, but NOT NULL, CHECK and REFERENCES are gone, so
    // comparing names alone would let this file through.
    QTest::newRow("no constraints at all")
        << "version 1 by hand: CREATE TABLE Place (IDPlace INTEGER PRIMARY KEY, Place TEXT, Des TEXT);"
           "CREATE TABLE Books (IDKey INTEGER PRIMARY KEY, Avtor TEXT, Name TEXT, Place INTEGER, Des TEXT);"
           "INSERT INTO Place VALUES (1, 'Полка', NULL); INSERT INTO Books VALUES (1, 'А', 'Б', 1, NULL);"
        << "в таблице Books не так: столбец";
    // Only the lower bound is lost: 0 now passes while 256 is still refused. The replacement is
    // made on the joined statements, before the prefix is put in front.
    QTest::newRow("a CHECK rule missing")
        << "version 1 by hand: " + catalogue::schemaOfVersion(1).join(QLatin1Char(';')).replace(
               QStringLiteral("BETWEEN 1 AND 255"), QStringLiteral("<= 255"))
        << "в таблице Books не так: правило";
    QTest::newRow("a folder") << "folder" << "это папка, а не файл";

    // A later version may add tables and their indexes, nothing else.
    QTest::newRow("a later version with a trigger on Books") << laterVersion(wiper) << "лишний объект: триггер keep_one";
    QTest::newRow("a later version with a view")
        << laterVersion("CREATE VIEW everything AS SELECT * FROM Books") << "лишний объект: представление everything";
    // An index on a table the program already knows changes what it accepts: with this one a
    // second book by the same author could not be stored.
    QTest::newRow("a later version with an index on Books")
        << laterVersion("CREATE UNIQUE INDEX OneAuthor ON Books (Avtor)") << "лишний объект: индекс OneAuthor";
    // The new table alone would be allowed, but its trigger reaches back into Books: one row put
    // in Covers would empty it.
    QTest::newRow("a later version with a trigger on its new table")
        << laterVersion("CREATE TABLE Covers (Book INTEGER); CREATE TRIGGER wipe AFTER INSERT ON Covers "
                        "BEGIN DELETE FROM Books; END")
        << "лишний объект: триггер wipe";
    // Creating an fts5 table also creates ordinary shadow tables beside it, and the refusal has to
    // name the virtual table itself.
    QTest::newRow("a later version with a virtual table")
        << laterVersion("CREATE VIRTUAL TABLE Words USING fts5(text)") << "лишний объект: виртуальная таблица Words";
    // SQLite accepts this CREATE TABLE although Avtor is neither a primary key nor unique; the
    // mismatch would surface later, as errors when rows are changed with foreign keys on.
    QTest::newRow("a later version whose new table points at no key of Books")
        << laterVersion("CREATE TABLE Covers (Author TEXT REFERENCES Books (Avtor))")
        << "внешний ключ таблицы Covers ссылается не на ключ таблицы Books (Avtor)";
    QTest::newRow("a later version with a column added to Books")
        << laterVersion("ALTER TABLE Books ADD COLUMN Year INTEGER") << "в таблице Books лишнее: столбец";

    // Texts the engine does not check.
    QTest::newRow("an author that is not UTF-8")
        << "UPDATE Books SET Avtor = 'Ав' || CAST(X'D0' AS TEXT) || 'тор' WHERE IDKey = 2"
        << "в таблице Books, ключ 2, столбец Avtor: не UTF-8";
    // TEXT affinity does not convert a blob, so the value keeps its blob type in a text column.
    QTest::newRow("a looked-up title that is a blob")
        << "INSERT INTO IsbnLookup VALUES ('9785170904341', 1, X'00FF', NULL, NULL, NULL, '2026-01-01')"
        << "в таблице IsbnLookup, ключ 9785170904341, столбец Title: не текст";
    // U+202E makes the letters after it display from right to left, so the title on screen would
    // not read as it is stored.
    QTest::newRow("a title turned round") << "UPDATE Books SET Name = 'Том' || char(0x202E) || 'абв' WHERE IDKey = 2"
                                          << "в таблице Books, ключ 2, столбец Name: невидимый или управляющий знак U+202E";
    // The stored text has six characters but looks like the five of "Полка", so the two would not
    // compare equal.
    QTest::newRow("a place with a zero-width space") << "UPDATE Place SET Des = 'По' || char(0x200B) || 'лка'"
                                                     << "в таблице Place, ключ 1, столбец Des: невидимый или управляющий знак U+200B";
    QTest::newRow("a control character in a note") << "UPDATE Books SET Des = 'а' || char(7) WHERE IDKey = 1"
                                                   << "столбец Des: невидимый или управляющий знак U+0007";

    // A cover's name reaches the file system: only 64 hex digits pass.
    QTest::newRow("a cover named by a path")
        << "PRAGMA ignore_check_constraints=ON; INSERT INTO BookCover VALUES (1, '../../../../home/user/.bashrc')"
        << "проверка целостности: CHECK constraint failed in BookCover";
    // Three characters of "../" and 61 letters make exactly 64, so a rule on length alone would
    // pass this name; the digits themselves have to be checked.
    QTest::newRow("a cover name of 64 characters, not hex")
        << "PRAGMA ignore_check_constraints=ON; INSERT INTO BookCover VALUES (1, '../" + QString(61, QLatin1Char('a')) + "')"
        << "проверка целостности: CHECK constraint failed in BookCover";
    // Columns, foreign key and index are put back, leaving the CHECK as the difference under test.
    // The new table is empty, so no row can give the missing rule away.
    QTest::newRow("the covers' table without its rule")
        << "DROP TABLE BookCover; CREATE TABLE BookCover (Book INTEGER PRIMARY KEY REFERENCES Books (IDKey) "
           "ON UPDATE CASCADE ON DELETE CASCADE, Picture TEXT NOT NULL); CREATE INDEX BookCoverPicture ON BookCover (Picture)"
        << "в таблице BookCover не так: правило";

    // Keys that have run out: every later book would fail as if the disk were full.
    QTest::newRow("the books' key counter at its limit")
        << "UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'Books'"
        << "счётчик ключей таблицы Books дошёл до 9223372036854775807";
    // Seven below the largest key. An UPDATE does not move sqlite_sequence, so looking at the
    // counter alone would miss this; the keys in the table have to be looked at too.
    QTest::newRow("a book key at the limit") << "UPDATE Books SET IDKey = 9223372036854775800 WHERE IDKey = 2"
                                              << "в таблице Books есть ключ 9223372036854775800";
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
    // A failed check inside a helper returns from that helper only, so the test has to stop here
    // itself or it would go on with a half-made copy.
    if (QTest::currentTestFailed())
        return;
    // Taken after all preparation and just before the restore, so any difference later comes from
    // the restore.
    const QByteArray before = fileHash(catalogue.path());

    QString refusal;
    try {
        // If nothing is thrown, refusal stays empty and the first check below fails, so a silent
        // acceptance cannot pass.
        backup::restore(catalogue.path(), from);
    } catch (const EDatabaseError &error) {
        refusal = error.Message();
    }
    QVERIFY2(refusal.startsWith(QStringLiteral("Каталог не восстановлен")), qPrintable(refusal));
    QVERIFY2(refusal.contains(said), qPrintable(refusal));
    QCOMPARE(fileHash(catalogue.path()), before);
    // A refused restore must not leave a backup in the list either.
    QVERIFY(backup::list(catalogue.path()).isEmpty());
}

void TestRestoreCheck::accepted_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a whole catalogue") << QString();
    // SQLite keeps the text of a CREATE statement as it was typed, so this file's schema text
    // differs from the program's in white space. The comparison must not depend on that. The one
    // place added satisfies the count of places in accepted().
    QTest::newRow("its statements laid out otherwise")
        << "version 1 by hand: " + catalogue::schemaOfVersion(1).join(QLatin1Char(';')).replace(
               QStringLiteral("  "), QStringLiteral("\t \t")) + ";INSERT INTO Place VALUES (1, 'П', NULL)";
    // WAL mode is recorded in the database file itself, so it would travel with a file copied as
    // it is.
    QTest::newRow("in WAL mode") << "PRAGMA journal_mode=WAL";
    QTest::newRow("a later version with a new table and its index")
        << laterVersion("CREATE TABLE Covers (Book INTEGER PRIMARY KEY REFERENCES Books (IDKey) ON DELETE CASCADE, "
                        "Picture BLOB); CREATE INDEX CoversBy ON Covers (Picture)");
    // The counterpart of the refused characters: tab, carriage return, line feed and U+200D must
    // pass, while U+0007 and U+200B do not.
    QTest::newRow("tabs and line breaks in a note, joiners in a title")
        << "INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('А', 'Б' || char(0x200D) || 'В', 1, "
           "'строка' || char(9) || char(13) || char(10) || 'вторая')";
}

void TestRestoreCheck::accepted()
{
    QFETCH(QString, change);
    TestCatalogue catalogue(places, books);
    // The copy starts with no books while the catalogue has two, so the book count shows whether
    // the content was really replaced.
    TestCatalogue copy(QList<PlaceRow>{{QStringLiteral("Шкаф"), QString()}}, QList<BookRow>{},
                       QStringLiteral("copy.mdb"));
    const QString byHand = QStringLiteral("version 1 by hand: ");
    if (change.startsWith(byHand))
        writeByHand(copy.path(), change.mid(byHand.size()));
    else if (!change.isEmpty())
        copy.exec(change);
    if (QTest::currentTestFailed())
        return;

    // Read before the restore, because a change may add books: the row with the note gives 1, the
    // untouched copy 0. None gives the catalogue's own 2.
    const QString booksInCopy = copy.rows(QStringLiteral("SELECT count(*) FROM Books")).value(0);
    backup::restore(catalogue.path(), copy.path());
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{booksInCopy});
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Place")), QStringList{QStringLiteral("1")});
    // The catalogue keeps its own journal mode, whatever the copy's.
    QCOMPARE(catalogue.rows(QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("delete")});
    QVERIFY(!QFile::exists(catalogue.path() + QStringLiteral("-wal")));
}

// What no version of the program adds keeps the catalogue from being opened
// at all, before its first write, whatever its version; a later version's
// new tables and their indexes do not.
void TestRestoreCheck::opening_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("said"); // "" for a catalogue that opens
    QTest::newRow("a trigger on Books") << wiper << "триггер keep_one (на таблице Books)";
    QTest::newRow("a later version with a trigger on Books") << laterVersion(wiper) << "триггер keep_one";
    QTest::newRow("an index on Books") << "CREATE INDEX ByName ON Books (Name)" << "индекс ByName (на таблице Books)";
    QTest::newRow("a later version with a view") << laterVersion("CREATE VIEW v AS SELECT 1") << "представление v";
    QTest::newRow("a later version with a Books column dropped")
        << laterVersion("ALTER TABLE Books DROP COLUMN Des") << "не каталог книг: в таблице Books нет столбца Des";
    QTest::newRow("a later version with a new table and its index")
        << laterVersion("CREATE TABLE Covers (Book INTEGER); CREATE INDEX CoversByBook ON Covers (Book)") << "";
    QTest::newRow("a new table pointing at no key of Books")
        << "CREATE TABLE Covers (Author TEXT REFERENCES Books (Avtor))" << "внешний ключ таблицы Covers";
    // Shelf names no column, which in SQLite means the primary key of Place, so both references
    // point at keys.
    QTest::newRow("a later version's new table keyed to Books")
        << laterVersion("CREATE TABLE Covers (Book INTEGER REFERENCES Books (IDKey), Shelf INTEGER REFERENCES Place)")
        << "";
    QTest::newRow("a whole catalogue") << "" << "";
}

void TestRestoreCheck::opening()
{
    QFETCH(QString, change);
    QFETCH(QString, said);
    TestCatalogue catalogue(places, books);
    if (!change.isEmpty())
        catalogue.exec(change);
    // Taken before the opening, so that a write made while opening would show as well.
    const QByteArray before = fileHash(catalogue.path());
    QString refusal;
    try {
        // The connection lives inside the try block and is gone before the file is hashed or
        // counted below.
        const catalogue::Database db = catalogue::openCatalogue(catalogue.path(), catalogue::Access::Write);
        catalogue::execute(db.get(), "INSERT INTO Books (Avtor, Name, Place) VALUES ('Новый', 'Том', 1)",
                           QStringLiteral("добавить книгу"));
    } catch (const EDatabaseError &error) {
        refusal = error.Message();
    }
    if (said.isEmpty()) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        // Two books from the start and the one just inserted.
        QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{QStringLiteral("3")});
        return;
    }
    QVERIFY2(refusal.contains(said), qPrintable(refusal));
    QCOMPARE(fileHash(catalogue.path()), before);
}

// Keys that have run out are said as such, never as a full disk.
void TestRestoreCheck::keysRunOut()
{
    TestCatalogue catalogue(places, books);
    // Done before the opening, which has to succeed: it stands outside the try block, so a refusal
    // there would fail the test.
    catalogue.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'Books'"));
    const catalogue::Database db = catalogue::openCatalogue(catalogue.path(), catalogue::Access::Write);
    QString said;
    try {
        catalogue::execute(db.get(), "INSERT INTO Books (Avtor, Name, Place) VALUES ('Новый', 'Том', 1)",
                           QStringLiteral("добавить книгу"));
    } catch (const EDatabaseError &error) {
        said = error.Message();
        // The low byte of an extended SQLite result code is the primary code. SQLite gives
        // SQLITE_FULL both for a full disk and for exhausted keys, so the code alone cannot choose
        // the wording.
        QCOMPARE(error.engineCode() & 0xFF, SQLITE_FULL);
    }
    QVERIFY2(said.startsWith(QStringLiteral("Не удалось добавить книгу: в таблице Books кончились номера")),
             qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("не хватает места")), qPrintable(said));

    // Asks for the text directly, with a failure filled in by hand. The connection is still open
    // here and is passed along with the code.
    TFailure failure;
    failure.operation = TFailure::Inserting;
    failure.engineCode = SQLITE_FULL;
    failure.path = catalogue.path();
    failure.db = db.get();
    said = catalogue::failureText(failure);
    QVERIFY2(said.contains(QStringLiteral("кончились номера")) && said.endsWith(QStringLiteral("Изменение не записано.")),
             qPrintable(said));
}

// Runs the slots without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRestoreCheck)
#include "tst_restore_check.moc"
