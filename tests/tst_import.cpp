// Bringing a catalogue of the older Windows program (a Jet "db.mdb") across:
// every value of the real Jet files, the repairs, the refusals (each leaving no
// file behind), the command-line importer, and the program's message when its
// "db.mdb" is such a file.

#include "Catalogue.h"
#include "data/EngineCalls.h"
#include "CatalogueConnection.h"
#include "FileBeside.h"
#include "FileSizeLimit.h"
#include "JetDamage.h"
#include "SystemLimits.h"
#include "JetImport.h"
#include "data/ADO.h"
#include "data/SqliteHandles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace jetimport;

namespace {

// The folder and name are joined even when no such file exists, which the missing-file row of
// refusals_data() needs in order to get a path it can pass to the importer.
QString jetFixture(const QString &name)
{
    // The folder is looked up, not the file: some rows name a file that is not there.
    return QFINDTESTDATA("data/jet") + QLatin1Char('/') + name;
}

// A file that cannot be opened reads as a null array, equal to an empty one. Comparisons of
// contents therefore say nothing about existence, which the tests check through folderEntries() or
// QFileInfo::exists().
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because QVERIFY2 leaves the enclosing function with a plain return. A failure here
// marks the test as failed, but the caller normally goes on to its next statement.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Temporaries begin with a dot, so without the hidden flag a file left behind by a failed import
// would escape the before-and-after comparisons. The order by name makes two listings of the same
// folder comparable.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

using Database = SqliteConnection;

Database openDatabase(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(engine::filePath(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    return Database(db);
}

// The byte count is passed along so that a text holding a zero character is not cut there. SQLite
// keeps the returned pointer valid only until the statement moves on, and fromUtf8() copies the
// bytes before that.
QString columnText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// Every row of both tables as one compact JSON object a line, in the shape of
// the expected rows: {"table": ..., the columns by name}.
QStringList catalogueRows(const QString &path)
{
    QStringList rows;
    Database db = openDatabase(path);
    const auto dump = [&](const char *table, const char *sql, const QStringList &columns) {
        sqlite3_stmt *raw = nullptr;
        // An error becomes a row of the result instead of an empty list, so the comparison with
        // the expected rows fails and shows the engine's own words.
        if (sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
            rows << QStringLiteral("cannot read %1: %2").arg(QLatin1String(table),
                                                              QString::fromUtf8(sqlite3_errmsg(db.get())));
            return;
        }
        SqliteStatement statement(raw);
        while (sqlite3_step(raw) == SQLITE_ROW) {
            QJsonObject row{{QStringLiteral("table"), QLatin1String(table)}};
            // The names are matched to the result by position, so each list passed to dump() must
            // follow the order of its SELECT.
            for (int i = 0; i < columns.size(); ++i) {
                // Integers go in as double because that is how QJsonDocument hands back the
                // expected numbers; keys of the size used here stay exact. NULL is kept as JSON
                // null, so a column that should hold "" but holds NULL is noticed.
                if (sqlite3_column_type(raw, i) == SQLITE_INTEGER)
                    row.insert(columns[i], double(sqlite3_column_int64(raw, i)));
                else if (sqlite3_column_type(raw, i) == SQLITE_NULL)
                    row.insert(columns[i], QJsonValue::Null);
                else
                    row.insert(columns[i], columnText(raw, i));
            }
            // QJsonObject keeps its members sorted by name, so equal rows give equal compact text
            // whatever order the columns were inserted in. The tests rely on that to compare whole
            // rows as strings.
            rows << QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
        }
    };
    // Places come before books and each table is in key order, the same order that expectedRows()
    // sorts into. Changing one without the other breaks the list comparisons.
    dump("Place", "SELECT IDPlace, Place, Des FROM Place ORDER BY IDPlace",
         {QStringLiteral("IDPlace"), QStringLiteral("Place"), QStringLiteral("Des")});
    dump("Books", "SELECT IDKey, Avtor, Name, Place, Des FROM Books ORDER BY IDKey",
         {QStringLiteral("IDKey"), QStringLiteral("Avtor"), QStringLiteral("Name"),
          QStringLiteral("Place"), QStringLiteral("Des")});
    return rows;
}

// A value as the catalogue keeps it: null and "" alike (both become "").
QJsonValue asWritten(const QJsonValue &value)
{
    return value.isNull() ? QJsonValue(QString()) : value;
}

// Anything not marked as Place is treated as a book, so rows and patches have to carry the "table"
// member for their key to be found.
QString keyColumn(const QJsonObject &row)
{
    return row.value(QLatin1String("table")).toString() == QLatin1String("Place") ? QStringLiteral("IDPlace")
                                                                                  : QStringLiteral("IDKey");
}

// The rows a catalogue should hold: those of `baseFile`, then each change
// merged into the row of its table and key, or added.
QStringList expectedRows(const QString &baseFile, const QStringList &changes)
{
    QList<QJsonObject> rows;
    if (!baseFile.isEmpty()) {
        const QList<QByteArray> lines = fileBytes(jetFixture(baseFile)).split('\n');
        for (const QByteArray &line : lines) {
            if (line.trimmed().isEmpty())
                continue;
            QJsonObject row = QJsonDocument::fromJson(line).object();
            for (auto it = row.begin(); it != row.end(); ++it)
                it.value() = asWritten(it.value());
            rows << row;
        }
    }
    for (const QString &change : changes) {
        const QJsonObject patch = QJsonDocument::fromJson(change.toUtf8()).object();
        const QString key = keyColumn(patch);
        auto same = std::find_if(rows.begin(), rows.end(), [&](const QJsonObject &row) {
            return row.value(QLatin1String("table")) == patch.value(QLatin1String("table"))
                   && row.value(key) == patch.value(key);
        });
        if (same == rows.end()) {
            rows << patch;
            continue;
        }
        for (auto it = patch.begin(); it != patch.end(); ++it)
            same->insert(it.key(), it.value());
    }
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const bool aPlace = a.value(QLatin1String("table")).toString() == QLatin1String("Place");
        const bool bPlace = b.value(QLatin1String("table")).toString() == QLatin1String("Place");
        if (aPlace != bPlace)
            return aPlace;
        return a.value(keyColumn(a)).toDouble() < b.value(keyColumn(b)).toDouble();
    });
    QStringList lines;
    for (const QJsonObject &row : rows)
        lines << QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
    return lines;
}

// The keys the catalogue hands out next: a place, then a book at it.
QPair<qint64, qint64> nextKeys(const QString &path)
{
    Database db = openDatabase(path);
    // Adds a place and then a book standing at it; inside the second INSERT last_insert_rowid() is
    // still the key the place got. The catalogue is changed by this, so callers must have finished
    // comparing its rows. A failure gives {-1, -1}, which matches no expected pair.
    if (sqlite3_exec(db.get(),
                     "INSERT INTO Place (Place, Des) VALUES ('новое место', '');"
                     "INSERT INTO Books (Avtor, Name, Place, Des) "
                     "  VALUES ('а', 'б', last_insert_rowid(), '');",
                     nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return {-1, -1};
    // After both inserts the connection remembers the book's key, no longer the place's. The place
    // key is therefore read back from the new book's row.
    const qint64 book = sqlite3_last_insert_rowid(db.get());
    sqlite3_stmt *raw = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT Place FROM Books WHERE IDKey = ?", -1, &raw, nullptr);
    SqliteStatement statement(raw);
    sqlite3_bind_int64(raw, 1, book);
    const qint64 place = sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : -1;
    return {place, book};
}

// Runs both of SQLite's own checks and returns what they complain about, joined by spaces; an
// empty string means that they reported nothing.
QString engineCheck(const QString &path)
{
    Database db = openDatabase(path);
    QStringList problems;
    for (const char *sql : {"PRAGMA integrity_check", "PRAGMA foreign_key_check"}) {
        sqlite3_stmt *raw = nullptr;
        sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr);
        SqliteStatement statement(raw);
        // A healthy file gives one "ok" row from integrity_check and no row at all from
        // foreign_key_check, whose first column would name the table holding the broken reference.
        // The "ok" is taken out afterwards, leaving just the problems.
        while (raw && sqlite3_step(raw) == SQLITE_ROW)
            problems << columnText(raw, 0);
    }
    problems.removeAll(QStringLiteral("ok"));
    return problems.join(QLatin1Char(' '));
}

// The list is taken by value, so the replacement works on a copy and the fetched data stays as it
// was. The placeholder is needed because the temporary folder's path is unknown while the data
// rows are built.
QStringList withTarget(QStringList lines, const QString &target)
{
    lines.replaceInStrings(QStringLiteral("{target}"), target);
    return lines;
}

// A copy of a Jet test file cut after its first `length` bytes, as an
// interrupted copy or a failing disk leaves it.
QByteArray cutJet(const QString &name, qsizetype length)
{
    // left() returns the whole array when the length is beyond its end, so a cut longer than the
    // fixture would quietly test an undamaged file. Keep the lengths below the fixture's size.
    return fileBytes(jetFixture(name)).left(length);
}

// The main test file with the row in `slot` of the Books data page flagged as
// held elsewhere (its bytes then read as a pointer to nowhere): mdbtools skips
// that book without a word, while the table's own count still has it.
QByteArray withBookRowSkipped(int slot)
{
    QByteArray bytes = fileBytes(jetFixture(QStringLiteral("books_jet4_cyrillic.mdb")));
    const qsizetype booksPage = 33 * 4096;
    // The page's row table starts 14 bytes in and has two bytes per row. For slot 1 the entry is
    // at 33 * 4096 + 14 + 2 = 135184; its second byte is the high one, where the flag is set.
    const qsizetype entry = booksPage + 14 + 2 * slot;
    // The first byte tells whether this is a data page at all. If it is not, the bytes come back
    // unchanged, and the tests that expect a missing row fail.
    if (bytes.at(booksPage) == 1 && entry + 1 < bytes.size())
        bytes[entry + 1] = char(bytes.at(entry + 1) | 0x40);
    return bytes;
}

// The main test file as a disk that wrote one page twice leaves it: the table
// (Books or Place) had a second data page, which now holds a copy of its
// first, so every row of the first comes twice and the table's own count
// agrees with the rows read.
QByteArray withPageWrittenTwice(const char *table)
{
    const qsizetype page = 4096;
    const bool books = qstrcmp(table, "Books") == 0;
    // The table's definition, its data page and its page usage bitmap.
    const qsizetype definition = (books ? 27 : 24) * page;
    const qsizetype data = (books ? 33 : 30) * page;
    const qsizetype usage = (books ? 34 : 31) * page;
    QByteArray bytes = fileBytes(jetFixture(QStringLiteral("books_jet4_cyrillic.mdb")));
    // The first byte of each page gives its kind. If one of them is not what is expected the
    // layout has changed, and the empty result stops the test before anything is patched.
    if (bytes.at(definition) != 2 || bytes.at(data) != 1 || bytes.at(usage) != 5)
        return QByteArray();
    // The number the appended page will have. The file is 167936 bytes, or 41 pages numbered 0 to
    // 40, so the copy becomes page 41. It must be computed before the append makes the file
    // longer.
    const qsizetype copy = bytes.size() / page;
    bytes += bytes.mid(data, page);
    // Marks the new page as belonging to the table, without which a reader would not visit it. The
    // bitmap begins 4 bytes into its page with one bit for each page: page 41 is byte 41 / 8 = 5,
    // bit 41 % 8 = 1, so 0x02 is set there.
    bytes[usage + 4 + copy / 8] = char(bytes.at(usage + 4 + copy / 8) | (1 << (copy % 8)));
    const qsizetype rowCount = definition + 16;
    // Keeps the table's own count in step with the doubled rows, 10 to 20 for Books and 5 to 10
    // for Place, so that a comparison of counts finds nothing and the repeated keys must give the
    // damage away. Just one byte is changed, so this works for counts below 128.
    bytes[rowCount] = char(bytes.at(rowCount) * 2);
    return bytes;
}

} // namespace

class TestImport : public QObject
{
    Q_OBJECT

private slots:
    void everyValueArrives_data();
    void everyValueArrives();
    void repairs_data();
    void repairs();
    void refusals_data();
    void refusals();
    void booksWithoutCatalogueColumns();
    void damagedFileRefused_data();
    void damagedFileRefused();
    void salvage_data();
    void salvage();
    void damagedNamesAndKeys_data();
    void damagedNamesAndKeys();
    void jetTextsCleaned();
    void diskFull();
    void commandLine_data();
    void commandLine();
    void leftoversOfKilledRun_data();
    void leftoversOfKilledRun();
    void messageForJetCatalogue_data();
    void messageForJetCatalogue();
};

void TestImport::everyValueArrives_data()
{
    // The source's rows are expected to be those of "expectedBase" with "changes" laid over them.
    // "report" holds every line in order, with {target} standing for the path that is known only
    // when the test runs.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expectedBase");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("report");
    QTest::addColumn<qint64>("nextPlace");
    QTest::addColumn<qint64>("nextBook");

    // The main file: keys and their gaps kept, texts as stored; what our
    // schema refuses repaired and reported.
    const QStringList cyrillicChanges{
        QStringLiteral(R"j({"table":"Place","IDPlace":7,"Place":"Без названия 7"})j"),
        QStringLiteral(R"j({"table":"Place","IDPlace":43,"Place":"Без места","Des":""})j"),
        QStringLiteral(R"j({"table":"Books","IDKey":5,"Place":43})j"),
        QStringLiteral(R"j({"table":"Books","IDKey":10,"Place":43})j"),
        QStringLiteral(R"j({"table":"Books","IDKey":11,"Avtor":"Без автора","Name":"Без названия","Place":43})j"),
    };
    // The repairs come in a fixed order: places first, then the place added for books without one,
    // then the books by key, each with its place before its author and title. One added place
    // serves books 5, 10 and 11 together, so 5 places read become 6 written.
    const QStringList cyrillicReport{
        QStringLiteral("Прочитано: мест 5, книг 10."),
        QStringLiteral("Место 7: пустое краткое название → \"Без названия 7\"."),
        QStringLiteral("Добавлено место \"Без места\" (ключ 43) для книг без места."),
        QStringLiteral("Книга 5: место не указано → \"Без места\"."),
        QStringLiteral("Книга 10: места 99 нет → \"Без места\"."),
        QStringLiteral("Книга 11: места 0 нет → \"Без места\"."),
        QStringLiteral("Книга 11: автор не указан → \"Без автора\"."),
        QStringLiteral("Книга 11: название не указано → \"Без названия\"."),
        QStringLiteral("Записано в \"{target}\": мест 6, книг 10."),
    };
    // The highest place key in this file is 42, so the added place takes 43 and the next one 44.
    // The highest book key is 1000, which makes the next book 1001 although there are just 10
    // books.
    QTest::newRow("books_jet4_cyrillic.mdb")
        << "books_jet4_cyrillic.mdb" << "books_jet4_cyrillic.expected.jsonl" << cyrillicChanges
        << cyrillicReport << qint64(44) << qint64(1001);
    // The same file with its table and column names in other cases.
    QTest::newRow("books_jet4_cyrillic_other_case.mdb")
        << "books_jet4_cyrillic_other_case.mdb" << "books_jet4_cyrillic.expected.jsonl"
        << cyrillicChanges << cyrillicReport << qint64(44) << qint64(1001);
    // With no rows at all there is no book lacking a place, so no place is added and both tables
    // start numbering at 1.
    QTest::newRow("books_jet4_empty.mdb")
        << "books_jet4_empty.mdb" << QString() << QStringList()
        << QStringList{QStringLiteral("Прочитано: мест 0, книг 0."),
                       QStringLiteral("Записано в \"{target}\": мест 0, книг 0.")}
        << qint64(1) << qint64(1);
    // A file without a Place table is accepted here: its book goes to the added place, which gets
    // key 1 because no other place exists. The report says that the table is missing instead of
    // giving a count of 0.
    QTest::newRow("books_jet4_no_place_table.mdb")
        << "books_jet4_no_place_table.mdb" << QString()
        << QStringList{QStringLiteral(R"j({"table":"Place","IDPlace":1,"Place":"Без места","Des":""})j"),
                       QStringLiteral(R"j({"table":"Books","IDKey":1,"Avtor":"Лермонтов М.Ю.",)j"
                                      R"j("Name":"Герой нашего времени","Place":1,"Des":""})j")}
        << QStringList{QStringLiteral("Прочитано: таблицы мест нет, книг 1."),
                       QStringLiteral("Добавлено место \"Без места\" (ключ 1) для книг без места."),
                       QStringLiteral("Книга 1: в файле нет таблицы мест → \"Без места\"."),
                       QStringLiteral("Записано в \"{target}\": мест 1, книг 1.")}
        << qint64(2) << qint64(2);
}

void TestImport::everyValueArrives()
{
    QFETCH(QString, source);
    QFETCH(QString, expectedBase);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, report);
    QFETCH(qint64, nextPlace);
    QFETCH(qint64, nextBook);

    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("db.mdb"));
    // Read before the import, so that the comparison at the end can show whether the importer
    // changed the old file.
    const QByteArray sourceBytes = fileBytes(jetFixture(source));
    const ImportReport result = importJetCatalogue(jetFixture(source), target);

    QCOMPARE(result.lines, withTarget(report, target));
    QCOMPARE(catalogueRows(target), expectedRows(expectedBase, changes));
    QCOMPARE(engineCheck(target), QString());
    // Nothing but the new catalogue is left in its folder, and the old file is untouched.
    QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("db.mdb")});
    QCOMPARE(fileBytes(jetFixture(source)), sourceBytes);
    // New keys continue after the highest kept one, never reusing a gap.
    QCOMPARE(nextKeys(target), qMakePair(nextPlace, nextBook));
}

void TestImport::repairs_data()
{
    QTest::addColumn<bool>("hasPlaceTable");
    QTest::addColumn<QStringList>("placeLines");
    QTest::addColumn<QStringList>("bookLines");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("repairs");

    QTest::newRow("places sharing a short name, in key order")
        << true
        << QStringList{R"j({"IDPlace":3,"Place":"Полка"})j", R"j({"IDPlace":1,"Place":"Полка"})j",
                       R"j({"IDPlace":2,"Place":"Полка (2)"})j", R"j({"IDPlace":5,"Place":"Полка"})j"}
        << QStringList{R"j({"IDKey":1,"Avtor":"а","Name":"б","Place":5})j"}
        << QStringList{R"j({"table":"Place","IDPlace":1,"Place":"Полка","Des":""})j",
                       R"j({"table":"Place","IDPlace":2,"Place":"Полка (2)","Des":""})j",
                       R"j({"table":"Place","IDPlace":3,"Place":"Полка (3)","Des":""})j",
                       R"j({"table":"Place","IDPlace":5,"Place":"Полка (4)","Des":""})j",
                       R"j({"table":"Books","IDKey":1,"Avtor":"а","Name":"б","Place":5,"Des":""})j"}
        << QStringList{"Место 3: краткое название \"Полка\" уже у места 1 → \"Полка (3)\".",
                       "Место 5: краткое название \"Полка\" уже у места 1 → \"Полка (4)\"."};

    QTest::newRow("Без места already taken")
        << true
        << QStringList{R"j({"IDPlace":1,"Place":"Без места","Des":"чулан"})j",
                       R"j({"IDPlace":2,"Place":"Без места 2"})j"}
        << QStringList{R"j({"IDKey":4,"Avtor":"а","Name":"б","Place":1})j",
                       R"j({"IDKey":5,"Avtor":"в","Name":"г"})j"}
        << QStringList{R"j({"table":"Place","IDPlace":1,"Place":"Без места","Des":"чулан"})j",
                       R"j({"table":"Place","IDPlace":2,"Place":"Без места 2","Des":""})j",
                       R"j({"table":"Place","IDPlace":3,"Place":"Без места 3","Des":""})j",
                       R"j({"table":"Books","IDKey":4,"Avtor":"а","Name":"б","Place":1,"Des":""})j",
                       R"j({"table":"Books","IDKey":5,"Avtor":"в","Name":"г","Place":3,"Des":""})j"}
        << QStringList{"Добавлено место \"Без места 3\" (ключ 3) для книг без места.",
                       "Книга 5: место не указано → \"Без места 3\"."};

    QTest::newRow("empty short name meeting the same name")
        << true
        << QStringList{R"j({"IDPlace":4})j", R"j({"IDPlace":9,"Place":"Без названия 4"})j"}
        << QStringList{}
        << QStringList{R"j({"table":"Place","IDPlace":4,"Place":"Без названия 4","Des":""})j",
                       R"j({"table":"Place","IDPlace":9,"Place":"Без названия 4 (2)","Des":""})j"}
        << QStringList{"Место 4: пустое краткое название → \"Без названия 4\".",
                       "Место 9: краткое название \"Без названия 4\" уже у места 4 → \"Без названия 4 (2)\"."};

    const QString a255 = QString(255, QChar(u'А'));
    const QString b255 = QString(255, QChar(u'Б'));
    const QString x255 = QString(255, QChar(u'x'));
    QTest::newRow("texts longer than the catalogue takes")
        << true
        << QStringList{QStringLiteral(R"j({"IDPlace":1,"Place":"%1(2)","Des":"%2хвост"})j").arg(x255, b255)}
        << QStringList{QStringLiteral(R"j({"IDKey":1,"Avtor":"%1!","Name":"%2?","Place":1,"Des":"%3"})j")
                           .arg(a255, b255, QString(70000, QChar(u'ж')))}
        << QStringList{QStringLiteral(R"j({"table":"Place","IDPlace":1,"Place":"%1","Des":"%2"})j").arg(x255, b255),
                       QStringLiteral(R"j({"table":"Books","IDKey":1,"Avtor":"%1","Name":"%2","Place":1,"Des":"%3"})j")
                           .arg(a255, b255, QString(70000, QChar(u'ж')))}
        << QStringList{"Место 1: краткое название длиннее 255 знаков (258) — записаны первые 255, отрезано: \"(2)\"",
                       "Место 1: полное название длиннее 255 знаков (260) — записаны первые 255, отрезано: \"хвост\"",
                       "Книга 1: автор длиннее 255 знаков (256) — записаны первые 255, отрезано: \"!\"",
                       "Книга 1: название длиннее 255 знаков (256) — записаны первые 255, отрезано: \"?\""};

    // The engine counts a character beyond the BMP as one, as the schema does.
    const QString emoji254 = QStringLiteral("😀") + QString(254, QChar(u'ё'));
    QTest::newRow("255 characters with one beyond the BMP")
        << true << QStringList{R"j({"IDPlace":1,"Place":"п"})j"}
        << QStringList{QStringLiteral(R"j({"IDKey":1,"Avtor":"%1","Name":"н","Place":1})j").arg(emoji254)}
        << QStringList{R"j({"table":"Place","IDPlace":1,"Place":"п","Des":""})j",
                       QStringLiteral(R"j({"table":"Books","IDKey":1,"Avtor":"%1","Name":"н","Place":1,"Des":""})j")
                           .arg(emoji254)}
        << QStringList{};

    QTest::newRow("keys missing, unreadable or taken")
        << true
        << QStringList{R"j({"IDPlace":2,"Place":"а"})j", R"j({"Place":"б"})j", R"j({"IDPlace":2,"Place":"в"})j"}
        << QStringList{R"j({"Avtor":"А","Name":"Н","Place":2})j", R"j({"IDKey":"№7","Avtor":"Б","Name":"Н","Place":2})j",
                       R"j({"IDKey":7,"Avtor":"В","Name":"Н","Place":2})j", R"j({"IDKey":7,"Avtor":"Г","Name":"Н","Place":4})j"}
        << QStringList{R"j({"table":"Place","IDPlace":2,"Place":"а","Des":""})j",
                       R"j({"table":"Place","IDPlace":3,"Place":"б","Des":""})j",
                       R"j({"table":"Place","IDPlace":4,"Place":"в","Des":""})j",
                       R"j({"table":"Books","IDKey":7,"Avtor":"В","Name":"Н","Place":2,"Des":""})j",
                       R"j({"table":"Books","IDKey":8,"Avtor":"А","Name":"Н","Place":2,"Des":""})j",
                       R"j({"table":"Books","IDKey":9,"Avtor":"Б","Name":"Н","Place":2,"Des":""})j",
                       R"j({"table":"Books","IDKey":10,"Avtor":"Г","Name":"Н","Place":5,"Des":""})j",
                       R"j({"table":"Place","IDPlace":5,"Place":"Без места","Des":""})j"}
        << QStringList{"Место \"б\": без ключа → ключ 3.",
                       "Место \"в\": ключ 2 уже занят → ключ 4.",
                       "Добавлено место \"Без места\" (ключ 5) для книг без места.",
                       "Книга \"А — Н\": без ключа → ключ 8.",
                       "Книга \"Б — Н\": ключ \"№7\" не число → ключ 9.",
                       "Книга \"Г — Н\": ключ 7 уже занят → ключ 10.",
                       "Книга 10: места 4 нет → \"Без места\"."};

    // A name is reported as it is, whatever it holds.
    QTest::newRow("names holding %1 %3 %4")
        << true
        << QStringList{R"j({"IDPlace":1,"Place":"50% %3"})j", R"j({"IDPlace":2,"Place":"50% %3"})j",
                       R"j({"Place":"%4 %1"})j"}
        << QStringList{R"j({"IDKey":1,"Avtor":"%2","Name":"%4","Place":1})j",
                       R"j({"Avtor":"%1","Name":"%4","Place":1})j"}
        << QStringList{R"j({"table":"Place","IDPlace":1,"Place":"50% %3","Des":""})j",
                       R"j({"table":"Place","IDPlace":2,"Place":"50% %3 (2)","Des":""})j",
                       R"j({"table":"Place","IDPlace":3,"Place":"%4 %1","Des":""})j",
                       R"j({"table":"Books","IDKey":1,"Avtor":"%2","Name":"%4","Place":1,"Des":""})j",
                       R"j({"table":"Books","IDKey":2,"Avtor":"%1","Name":"%4","Place":1,"Des":""})j"}
        << QStringList{"Место 2: краткое название \"50% %3\" уже у места 1 → \"50% %3 (2)\".",
                       "Место \"%4 %1\": без ключа → ключ 3.",
                       "Книга \"%1 — %4\": без ключа → ключ 2."};

    QTest::newRow("names in any case, extra columns, keys as text")
        << true
        << QStringList{R"j({"IDPLACE":"3","place":"п","DES":"д","Colour":"red"})j"}
        << QStringList{R"j({"idkey":1,"AVTOR":"а","nAmE":"н","PLACE":" 3 ","des":"з","Extra":42})j"}
        << QStringList{R"j({"table":"Place","IDPlace":3,"Place":"п","Des":"д"})j",
                       R"j({"table":"Books","IDKey":1,"Avtor":"а","Name":"н","Place":3,"Des":"з"})j"}
        << QStringList{};

    // The old program joined on the key, so a place numbered 0 did list its books.
    QTest::newRow("a place whose key is 0")
        << true << QStringList{R"j({"IDPlace":0,"Place":"Нулевая"})j"}
        << QStringList{R"j({"IDKey":1,"Avtor":"а","Name":"н","Place":0})j"}
        << QStringList{R"j({"table":"Place","IDPlace":0,"Place":"Нулевая","Des":""})j",
                       R"j({"table":"Books","IDKey":1,"Avtor":"а","Name":"н","Place":0,"Des":""})j"}
        << QStringList{};

    // Texts of the old file go through the one cleaning of outside text: an
    // override, a zero-width space, a byte-order mark and a control are
    // dropped (a line break in an author becomes a space), a note keeps its
    // tab and line break.
    QTest::newRow("invisible characters")
        << true << QStringList{R"j({"IDPlace":1,"Place":"По\u200bлка","Des":"\u202eшкаф"})j"}
        << QStringList{R"j({"IDKey":1,"Avtor":"Пушкин\nА. С.\ufeff","Name":"Поэмы\u0007","Place":1,"Des":"а\tб\r\nв\u2066"})j"}
        << QStringList{R"j({"table":"Place","IDPlace":1,"Place":"Полка","Des":"шкаф"})j",
                       R"j({"table":"Books","IDKey":1,"Avtor":"Пушкин А. С.","Name":"Поэмы","Place":1,"Des":"а\tб\r\nв"})j"}
        << QStringList{QStringLiteral("Место 1: убраны невидимые и управляющие знаки (2)."),
                       QStringLiteral("Книга 1: убраны невидимые и управляющие знаки (4).")};

    // Our reader reads a note whole, however long: no doubt about its end.
    const QString longNote(199999, QChar(u'z'));
    QTest::newRow("a note of 199,999 bytes")
        << true << QStringList{R"j({"IDPlace":1,"Place":"п"})j"}
        << QStringList{QStringLiteral(R"j({"IDKey":1,"Avtor":"а","Name":"н","Place":1,"Des":"%1"})j").arg(longNote)}
        << QStringList{R"j({"table":"Place","IDPlace":1,"Place":"п","Des":""})j",
                       QStringLiteral(R"j({"table":"Books","IDKey":1,"Avtor":"а","Name":"н","Place":1,"Des":"%1"})j")
                           .arg(longNote)}
        << QStringList{};
}

void TestImport::repairs()
{
    QFETCH(bool, hasPlaceTable);
    QFETCH(QStringList, placeLines);
    QFETCH(QStringList, bookLines);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, repairs);

    // The old catalogue is filled by hand, without a Jet file or mdbtools. This allows
    // combinations of rows that the fixtures do not have, and tests the writing half of the import
    // alone.
    OldCatalogue old;
    old.hasPlaceTable = hasPlaceTable;
    for (const QString &line : placeLines)
        old.addPlaceRow(line.toUtf8());
    for (const QString &line : bookLines)
        old.addBookRow(line.toUtf8());

    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("new.mdb"));
    const ImportReport report = writeCatalogue(old, target);

    // Drops the first line, which says how much was read, and the last, which says how much was
    // written. What lies between must be exactly the repairs, so an extra or missing line fails
    // the test.
    QCOMPARE(report.lines.mid(1, report.lines.size() - 2), repairs);
    // There is no base file here, so expectedRows() just sorts the given rows and puts them into
    // comparable form.
    QCOMPARE(catalogueRows(target), expectedRows(QString(), expected));
    // Counts the rows that were read, so a place added for books without one is not included. The
    // next check holds every book to being written, however much of it had to be repaired.
    QCOMPARE(report.placesRead, int(placeLines.size()));
    QCOMPARE(report.booksWritten, int(bookLines.size()));
    QCOMPARE(engineCheck(target), QString());
}

void TestImport::refusals_data()
{
    QTest::addColumn<QString>("source");  // a fixture, or a file the row makes
    QTest::addColumn<QByteArray>("sourceBytes"); // for a file the row makes
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QString>("targetFolder"); // "" the test's folder
    QTest::addColumn<QString>("message");

    const QString cyrillic = QStringLiteral("books_jet4_cyrillic.mdb");
    // Its one table was renamed: the name of Books may be what was damaged.
    QTest::newRow("no Books table, another one there")
        << "books_jet4_no_books_table.mdb" << QByteArray() << false << QString()
        << "нет таблицы Books, а есть таблица Cards, которой в каталоге не бывает";
    QTest::newRow("not Jet: a text file") << "notes.txt" << QByteArray("Книги\nполка 1\n") << false
                                          << QString() << "не база данных Jet";
    QTest::newRow("not Jet: an empty file") << "db.mdb" << QByteArray("") << false << QString()
                                            << "не база данных Jet";
    QTest::newRow("not Jet: one of our catalogues") << "ours" << QByteArray() << false << QString()
                                                    << "не база данных Jet";
    QTest::newRow("missing file") << "nothing-here.mdb" << QByteArray() << false << QString() << "нет.";
    QTest::newRow("target exists") << cyrillic << QByteArray() << true << QString() << "уже есть";
    QTest::newRow("target folder missing") << cyrillic << QByteArray() << false << "no/such/folder" << "Папки";
    QTest::newRow("damaged Jet file") << "books_jet4_truncated.mdb" << QByteArray() << false << QString()
                                      << "Books: определение таблицы (страница 27): страница 27 лежит за концом "
                                         "файла (в нём страниц: 16)";
    // Formats the old program never wrote, each refused with what to do.
    QTest::newRow("Jet 3 (Access 97)") << "db.mdb" << jetdamage::withVersion(0) << false << QString()
                                       << "база Access 97 (Jet 3), а читаются только базы Access 2000–2003";
    QTest::newRow("ACE (Access 2007)") << "db.mdb" << jetdamage::withVersion(2) << false << QString()
                                       << "Сохраните его в Access как «База данных Access 2002–2003 (*.mdb)»";
}

void TestImport::refusals()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, sourceBytes);
    QFETCH(bool, targetExists);
    QFETCH(QString, targetFolder);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QString sourcePath = jetFixture(source);
    if (source == QLatin1String("ours")) {
        sourcePath = folder.filePath(QStringLiteral("ours.mdb"));
        catalogue::createCatalogue(sourcePath, true);
    } else if (!sourceBytes.isNull()) {
        sourcePath = folder.filePath(source);
        writeFile(sourcePath, sourceBytes);
    }
    const QString target = QDir(folder.path()).filePath(
        (targetFolder.isEmpty() ? QString() : targetFolder + QLatin1Char('/')) + QStringLiteral("new.mdb"));
    if (targetExists)
        writeFile(target, "мой каталог");
    const QStringList before = folderEntries(folder.path());
    const QByteArray sourceBefore = fileBytes(sourcePath);

    QString raised;
    try {
        importJetCatalogue(sourcePath, target);
    } catch (const ImportError &error) {
        raised = error.Message();
    }
    QVERIFY2(raised.contains(message), qPrintable(raised));
    QCOMPARE(folderEntries(folder.path()), before);
    QCOMPARE(fileBytes(sourcePath), sourceBefore);
    if (targetExists)
        QCOMPARE(fileBytes(target), QByteArray("мой каталог"));
}

// A Books table none of whose rows has a catalogue column is no catalogue.
void TestImport::booksWithoutCatalogueColumns()
{
    OldCatalogue old;
    old.addPlaceRow(R"j({"IDPlace":1,"Place":"Полка"})j");
    old.addBookRow(R"j({"Title":"x"})j");
    QTemporaryDir folder;
    QString raised;
    try {
        writeCatalogue(old, folder.filePath(QStringLiteral("new.mdb")));
    } catch (const ImportError &error) {
        raised = error.Message();
    }
    QVERIFY2(raised.contains(QStringLiteral("не похожа на каталог")), qPrintable(raised));
    QCOMPARE(folderEntries(folder.path()), QStringList());
}

void TestImport::damagedFileRefused_data()
{
    QTest::addColumn<QByteArray>("sourceBytes");  // the damaged Jet file
    QTest::addColumn<QString>("heldAndRead");
    QTest::addColumn<QString>("reason");

    const QString cyrillic = QStringLiteral("books_jet4_cyrillic.mdb");
    const QString tenRead = QStringLiteral("Книг в нём: 10, прочитать удалось: 10.");
    const QString noneRead = QStringLiteral("Книг в нём: 10, прочитать удалось: 0.");
    const QString unknownRead = QStringLiteral("Сколько в нём книг, узнать не удалось; прочитать удалось: 0.");
    // mdb-json exits 0 and prints every row, with the two long notes empty.
    QTest::newRow("cyrillic cut at 151,142 bytes")
        << cutJet(cyrillic, 151142) << tenRead
        << "Books, страница 33, строка 8 (книга 14): столбец Des прочитан не весь (знаков: 2036): его страница 36 "
           "лежит за концом файла (в нём страниц: 36)";
    // Whole pages: mdb-json prints no row at all, says nothing and exits 0.
    QTest::newRow("cyrillic cut to 28 pages") << cutJet(cyrillic, 28 * 4096) << noneRead
                                              << "по счёту самого файла строк 10, а прочитано 0";
    QTest::newRow("cyrillic cut to 34 pages") << cutJet(cyrillic, 34 * 4096) << noneRead
                                              << "Books: карта страниц таблицы: страница 34 лежит за концом файла";
    QTest::newRow("cyrillic cut to 40 pages") << cutJet(cyrillic, 40 * 4096) << tenRead
                                              << "его страница 40 лежит за концом файла";
    // mdbtools gives the last note 50 characters short, and says not a word.
    QTest::newRow("cyrillic cut 100 bytes short") << cutJet(cyrillic, 167936 - 100) << tenRead
                                                  << "обрывается посреди страницы (167836 байт)";
    QTest::newRow("cyrillic cut to 50,000 bytes")
        << cutJet(cyrillic, 50000) << unknownRead
        << "системный каталог: страницы таблицы лежат за концом файла (в нём страниц: 12): 14";
    QTest::newRow("other case cut at 151,142 bytes")
        << cutJet(QStringLiteral("books_jet4_cyrillic_other_case.mdb"), 151142) << tenRead
        << "его страница 36 лежит за концом файла";
    QTest::newRow("no place table cut to 28 pages")
        << cutJet(QStringLiteral("books_jet4_no_place_table.mdb"), 28 * 4096)
        << "Книг в нём: 1, прочитать удалось: 0." << "по счёту самого файла строк 1, а прочитано 0";
    QTest::newRow("cyrillic with a book row skipped")
        << withBookRowSkipped(1) << "Книг в нём: 10, прочитать удалось: 9."
        << "Books: страница 33, строка 1: строка перенесена, но страница";
    QTest::newRow("long-value chain made to loop")
        << jetdamage::chainLoop() << tenRead << "цепочка его страниц замыкается в кольцо на странице 35";
    QTest::newRow("row offset past the page end")
        << jetdamage::rowOffsetPastPageEnd() << "Книг в нём: 10, прочитать удалось: 8."
        << "строк таблицы Books, которые не прочитаны: 2";
    QTest::newRow("page of another table spliced in")
        << jetdamage::otherTablesPageSpliced() << noneRead
        << "Books: страница 33 — страница другой таблицы (её определение на странице 24)";
    QTest::newRow("definition claiming 10,000 columns")
        << jetdamage::tenThousandColumns() << unknownRead << "столбцов 10000";
    // mdbtools reads both notes as "" and says nothing.
    QTest::newRow("memo page damaged")
        << jetdamage::memoPageDamaged() << tenRead
        << "Books, страница 33, строка 0 (книга 1): столбец Des не прочитан: страница 32, строка 0: строка лежит "
           "за концом страницы";
    QTest::newRow("fewer rows than the file counts")
        << jetdamage::booksCounted(3000) << "Книг в нём: 3000, прочитать удалось: 10."
        << "по счёту самого файла строк 3000, а прочитано 10";
    QTest::newRow("count cannot be had")
        << jetdamage::booksDefinitionLost() << unknownRead << "не страница определения таблицы";
}

void TestImport::damagedFileRefused()
{
    QFETCH(QByteArray, sourceBytes);
    QFETCH(QString, heldAndRead);
    QFETCH(QString, reason);
    QVERIFY2(!sourceBytes.isEmpty(), "the test file is not laid out as expected");

    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("db.mdb"));
    writeFile(source, sourceBytes);
    const QStringList before = folderEntries(folder.path());

    QString raised;
    try {
        importJetCatalogue(source, folder.filePath(QStringLiteral("new.mdb")));
    } catch (const ImportError &error) {
        raised = error.Message();
    }
    const QStringList lines = raised.split(QLatin1Char('\n'));
    QVERIFY2(lines.first().startsWith(QStringLiteral("Файл \"%1\" повреждён").arg(source)), qPrintable(raised));
    QVERIFY2(lines.first().endsWith(heldAndRead), qPrintable(raised));
    QVERIFY2(raised.contains(reason), qPrintable(raised));
    // What to do: a backup, the repair on Windows, or the salvage option.
    for (const char *advice : {"резервную копию", "Compact and Repair", "stellana-import --salvage"})
        QVERIFY2(raised.contains(QString::fromUtf8(advice)), qPrintable(raised));
    QCOMPARE(folderEntries(folder.path()), before);
    QCOMPARE(fileBytes(source), sourceBytes);
}

void TestImport::salvage_data()
{
    QTest::addColumn<QByteArray>("sourceBytes");
    QTest::addColumn<QStringList>("missing");      // the report's lines before the reasons
    QTest::addColumn<QList<qint64>>("keysWritten");
    QTest::addColumn<QList<int>>("noteLengths");   // of the books written, in key order

    // What was read of a note is written: the start of one whose chain broke.
    const QString unreadNote = QStringLiteral("Книга %1: при чтении этой строки найдено «столбец Des %2» — записано "
                                              "то, что прочиталось (примечание: %3); сверьте её со старой программой.");
    const QList<qint64> allKeys{1, 2, 3, 5, 10, 11, 12, 13, 14, 1000};
    QTest::newRow("cyrillic cut to 38 pages")
        << cutJet(QStringLiteral("books_jet4_cyrillic.mdb"), 38 * 4096)
        << QStringList{"Файл \"{source}\" повреждён; записано то, что из него прочиталось.",
                       "Книг в файле: 10, прочитано целиком: 10, записано: 10, не прочитано: 0.",
                       "Мест в файле: 5, прочитано: 5.",
                       unreadNote.arg(14).arg("прочитан не весь (знаков: 6108): его страница 38 лежит за концом файла "
                                              "(в нём страниц: 38)", "знаков 6108"),
                       unreadNote.arg(1000).arg("не прочитан: его страница 39 лежит за концом файла (в нём страниц: 38)",
                                                "пусто")}
        << allKeys << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, 6108, 0};
    QList<qint64> withoutTwo = allKeys;
    withoutTwo.removeAll(2);
    QTest::newRow("cyrillic with a book row skipped")
        << withBookRowSkipped(1)
        << QStringList{"Файл \"{source}\" повреждён; записано то, что из него прочиталось.",
                       "Книг в файле: 10, прочитано целиком: 9, записано: 9, не прочитано: 1.",
                       "Мест в файле: 5, прочитано: 5.",
                       "Ключи непрочитанных книг (1) узнать нельзя: их строки не прочитаны."}
        << withoutTwo << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Two rows lost with the one slot: the slot's row and the one whose end it marks.
    QList<qint64> withoutFiveAndTen = allKeys;
    withoutFiveAndTen.removeAll(5);
    withoutFiveAndTen.removeAll(10);
    QTest::newRow("row offset past the page end")
        << jetdamage::rowOffsetPastPageEnd()
        << QStringList{"Файл \"{source}\" повреждён; записано то, что из него прочиталось.",
                       "Книг в файле: 10, прочитано целиком: 8, записано: 8, не прочитано: 2.",
                       "Мест в файле: 5, прочитано: 5.",
                       "Ключи непрочитанных книг (2) узнать нельзя: их строки не прочитаны."}
        << withoutFiveAndTen << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1};
    // What mdbtools drops without a word is named, and the books still come.
    QTest::newRow("memo page damaged")
        << jetdamage::memoPageDamaged()
        << QStringList{"Файл \"{source}\" повреждён; записано то, что из него прочиталось.",
                       "Книг в файле: 10, прочитано целиком: 10, записано: 10, не прочитано: 0.",
                       "Мест в файле: 5, прочитано: 5.",
                       unreadNote.arg(1).arg("не прочитан: страница 32, строка 0: строка лежит за концом страницы "
                                             "(смещения 8191–4096, а в странице 4096 байт)", "пусто"),
                       unreadNote.arg(13).arg("не прочитан: страница 32, строка 1: строка лежит за концом страницы "
                                              "(смещения 3902–8191, а в странице 4096 байт)", "пусто")}
        << allKeys << QList<int>{0, -1, -1, -1, -1, -1, -1, 0, 7200, -1};
}

void TestImport::salvage()
{
    QFETCH(QByteArray, sourceBytes);
    QFETCH(QStringList, missing);
    QFETCH(QList<qint64>, keysWritten);
    QFETCH(QList<int>, noteLengths);
    QVERIFY2(!sourceBytes.isEmpty(), "the test file is not laid out as expected");

    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("db.mdb"));
    const QString target = folder.filePath(QStringLiteral("new.mdb"));
    writeFile(source, sourceBytes);
    ReaderOptions options;
    options.salvage = true;
    const ImportReport report = importJetCatalogue(source, target, options);

    QVERIFY(report.partial);
    missing.replaceInStrings(QStringLiteral("{source}"), source);
    QCOMPARE(report.lines.mid(0, missing.size()), missing);
    QVERIFY2(report.lines.value(missing.size()).startsWith(QStringLiteral("Что показало повреждение:")),
             qPrintable(report.lines.join(QLatin1Char('\n'))));
    // Then the usual report; the books written are those read, none invented.
    QCOMPARE(report.lines.last(), QStringLiteral("Записано в \"%1\": мест %2, книг %3.")
                                      .arg(target)
                                      .arg(report.placesWritten)
                                      .arg(keysWritten.size()));
    for (const QString &line : report.lines)
        QVERIFY2(!line.contains(QStringLiteral("без ключа")), qPrintable(line));

    QList<qint64> keys;
    QList<int> lengths;
    for (const QString &row : catalogueRows(target)) {
        const QJsonObject object = QJsonDocument::fromJson(row.toUtf8()).object();
        if (object.value(QLatin1String("table")).toString() != QLatin1String("Books"))
            continue;
        keys << qint64(object.value(QLatin1String("IDKey")).toDouble());
        lengths << int(object.value(QLatin1String("Des")).toString().size());
    }
    QCOMPARE(keys, keysWritten);
    for (int i = 0; i < noteLengths.size(); ++i)
        if (noteLengths[i] >= 0)
            QCOMPARE(lengths.value(i), noteLengths[i]);
    QCOMPARE(engineCheck(target), QString());
    QCOMPARE(fileBytes(source), sourceBytes);
}

void TestImport::damagedNamesAndKeys_data()
{
    QTest::addColumn<QByteArray>("sourceBytes");
    QTest::addColumn<QString>("reason");        // in the refusal, and in the salvage's reasons
    QTest::addColumn<QStringList>("salvaged");  // lines the salvage's report starts with, after its first
    QTest::addColumn<int>("placesWritten");

    const QString tenBooks = QStringLiteral("Книг в файле: 10, прочитано целиком: 10, записано: 10, не прочитано: 0.");
    const QString fivePlaces = QStringLiteral("Мест в файле: 5, прочитано: 5.");
    const auto lost = [](const QString &reason) {
        return QStringLiteral("Не найдено: %1 — то, что хранится под повреждённым именем, не перенесено.").arg(reason);
    };
    const struct
    {
        const char *what;
        QString reason;
        QString placesRead; // none without a Place table
        int placesWritten;
    } names[] = {
        {"Books.Des", "в таблице Books нет столбца Des, а есть столбец Ees, которого в каталоге не бывает",
         fivePlaces, 6},
        {"Books.Avtor", "в таблице Books нет столбца Avtor, а есть столбец @vtor, которого в каталоге не бывает",
         fivePlaces, 6},
        {"Books.IDKey", "в таблице Books нет столбца IDKey, а есть столбец HDKey, которого в каталоге не бывает",
         fivePlaces, 6},
        {"Books.Place", "в таблице Books нет столбца Place, а есть столбец Qlace, которого в каталоге не бывает",
         fivePlaces, 6},
        {"Place.Place", "в таблице Place нет столбца Place, а есть столбец Qlace, которого в каталоге не бывает",
         fivePlaces, 6},
        // The place with an empty short and full name is a row still.
        {"Place.IDPlace", "в таблице Place нет столбца IDPlace, а есть столбец HDPlace, которого в каталоге не бывает",
         "Мест в файле: 5, прочитано: 5.", 6},
        // Every book then stands at "Без места".
        {"table Place", "в файле нет таблицы Place, а есть таблица Qlace, которой в каталоге не бывает", QString(), 1},
    };
    for (const auto &name : names) {
        QStringList salvaged{tenBooks};
        if (!name.placesRead.isEmpty())
            salvaged << name.placesRead;
        salvaged << lost(name.reason);
        QTest::newRow(qPrintable(QStringLiteral("%1 flipped").arg(QLatin1String(name.what))))
            << jetdamage::withNameFlipped(name.what) << name.reason << salvaged << name.placesWritten;
    }

    // The second copy of each row is not written, and stands for a book lost.
    QTest::newRow("Books page written twice")
        << withPageWrittenTwice("Books")
        << "в таблице Books повторяются ключи 1, 2, 3, 5, 10, 11, 12, 13, 14, 1000 (строк с уже встреченным "
           "ключом: 10), а в целом файле ключ повториться не может"
        << QStringList{"Книг в файле: 20, прочитано целиком: 10, записано: 10, не прочитано: 10.", fivePlaces,
                       "Ключи непрочитанных книг (10) узнать нельзя: их строки не прочитаны.",
                       "Книга 1 «Толстой Л.Н. — Война и мир» не записана: ключ 1 тот же, что у строки "
                       "«Толстой Л.Н. — Война и мир», прочитанной раньше; эта строка — повтор.",
                       "Книга 2 «Pushkin A.S. — Eugene Onegin» не записана: ключ 2 тот же, что у строки "
                       "«Pushkin A.S. — Eugene Onegin», прочитанной раньше; эта строка — повтор."}
        << 6;
    QTest::newRow("Place page written twice")
        << withPageWrittenTwice("Place")
        << "в таблице Place повторяются ключи 1, 2, 3, 7, 42 (строк с уже встреченным ключом: 5), а в целом "
           "файле ключ повториться не может"
        << QStringList{tenBooks, "Мест в файле: 10, прочитано: 5.",
                       "Место 1 «Полка 1» не записано: ключ 1 тот же, что у строки «Полка 1», прочитанной "
                       "раньше; эта строка — повтор."}
        << 6;
}

void TestImport::damagedNamesAndKeys()
{
    // The same damaged file goes through the importer twice, first without and then with the
    // salvage option, so both messages are checked against one reason.
    QFETCH(QByteArray, sourceBytes);
    QFETCH(QString, reason);
    QFETCH(QStringList, salvaged);
    QFETCH(int, placesWritten);
    QVERIFY2(!sourceBytes.isEmpty(), "the test file is not laid out as expected");

    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("db.mdb"));
    const QString target = folder.filePath(QStringLiteral("new.mdb"));
    writeFile(source, sourceBytes);
    const QStringList before = folderEntries(folder.path());

    // Refused by default, naming what is missing and what is there instead.
    QString raised;
    try {
        importJetCatalogue(source, target);
    } catch (const ImportError &error) {
        raised = error.Message();
    }
    QVERIFY2(raised.startsWith(QStringLiteral("Файл \"%1\" повреждён: ").arg(source)), qPrintable(raised));
    // The line breaks on both sides make sure that the reason is a whole item of the list and not
    // part of a longer one.
    QVERIFY2(raised.contains(QStringLiteral("\n  – ") + reason + QLatin1Char('\n')), qPrintable(raised));
    QVERIFY2(raised.contains(QStringLiteral("stellana-import --salvage")), qPrintable(raised));
    QCOMPARE(folderEntries(folder.path()), before);

    // Salvaged: the rest is written, and the report says what was left out.
    ReaderOptions options;
    // The target's name is used again. That works because the refusal before it has just been
    // shown to leave no file there.
    options.salvage = true;
    const ImportReport report = importJetCatalogue(source, target, options);
    QVERIFY(report.partial);
    // The report's first line, which says that the file is damaged, is skipped; the lines after it
    // must match one by one.
    QCOMPARE(report.lines.mid(1, salvaged.size()), salvaged);
    // The reason may be an element of its own or stand inside an element of several lines, so the
    // list and the joined text are both searched.
    QVERIFY2(report.lines.contains(QStringLiteral("  – ") + reason)
                 || report.lines.join(QLatin1Char('\n')).contains(QStringLiteral("\n  – ") + reason),
             qPrintable(report.lines.join(QLatin1Char('\n'))));
    // Holds for each row: a damaged name loses a column or the places but no book, and a doubled
    // page brings no second copy of one.
    QCOMPARE(report.booksWritten, 10);
    QCOMPARE(report.placesWritten, placesWritten);
    QCOMPARE(engineCheck(target), QString());
    QCOMPARE(fileBytes(source), sourceBytes);
}

// A control character in a Jet file's text is dropped on the way in, and said.
void TestImport::jetTextsCleaned()
{
    // Book 2's author, compressed, "Pushkin A.S.": its space made a BEL.
    const QByteArray bytes = jetdamage::withByte(33 * 4096 + 0xf67 + 10 + 2 + 7, '\x07');
    QVERIFY(!bytes.isEmpty() && bytes.mid(33 * 4096 + 0xf67 + 12, 7) == "Pushkin");
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("old.mdb"));
    const QString target = folder.filePath(QStringLiteral("db.mdb"));
    writeFile(source, bytes);
    const ImportReport report = importJetCatalogue(source, target);
    QVERIFY2(report.lines.contains(QStringLiteral("Книга 2: убраны невидимые и управляющие знаки (1).")),
             qPrintable(report.lines.join(QLatin1Char('\n'))));
    QVERIFY2(catalogueRows(target).join(QLatin1Char('\n')).contains(QStringLiteral(R"("Avtor":"PushkinA.S.")")),
             qPrintable(catalogueRows(target).join(QLatin1Char('\n'))));
}

// The new file cannot grow: the importer says the disk is full, naming the
// folder, and leaves nothing behind.
void TestImport::diskFull()
{
    SKIP_WITHOUT_PROCESS_LIMITS();
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("db.mdb")),
              fileBytes(jetFixture(QStringLiteral("books_jet4_cyrillic.mdb"))));
    const QStringList before = folderEntries(folder.path());
    QProcess importer;
    importer.setWorkingDirectory(folder.path());
    limitFileSize(importer, 8192);
    importer.start(QStringLiteral(STELLANA_IMPORT_PROGRAM), {QStringLiteral("db.mdb"), QStringLiteral("new.mdb")});
    QVERIFY(importer.waitForFinished(60000));
    const QString err = QString::fromUtf8(importer.readAllStandardError());
    QCOMPARE(importer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(importer.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("в папке «%1» не хватает места на диске; освободите место и повторите")
                              .arg(QDir::toNativeSeparators(QDir(folder.path()).absolutePath()))),
             qPrintable(err));
    QVERIFY2(err.endsWith(QStringLiteral("Ничего не записано.\n")), qPrintable(err));
    QCOMPARE(folderEntries(folder.path()), before);
}

void TestImport::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // {old} is the copied fixture's name
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<int>("cutAt"); // bytes of the fixture copied; 0 all
    // The rows use four codes: 0 when the work is done or help was asked for, 1 when the import
    // failed, 2 when the command itself is wrong, and 3 when a damaged file was salvaged in part.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // a line of stdout (exit 0) or stderr
    QTest::addColumn<bool>("written");

    QTest::newRow("converts") << QStringList{"{old}", "new.mdb"} << "db.mdb" << 0 << 0
                              << "Записано в \"new.mdb\": мест 6, книг 10." << true;
    // A name a program could take for one of its options.
    QTest::newRow("old file named like an option")
        << QStringList{"--", "{old}", "new.mdb"} << "-S.mdb" << 0 << 0
        << "Записано в \"new.mdb\": мест 6, книг 10." << true;
    QTest::newRow("missing file") << QStringList{"gone.mdb", "new.mdb"} << "db.mdb" << 0 << 1
                                  << "Ничего не записано." << false;
    QTest::newRow("one file only") << QStringList{"{old}"} << "db.mdb" << 0 << 2
                                   << "stellana-import: укажите два файла: старый и новый" << false;
    // Refused as a wrong command (exit code 2), not as a failed import.
    QTest::newRow("unknown option") << QStringList{"--bogus", "{old}", "new.mdb"} << "db.mdb" << 0 << 2
                                    << "stellana-import: неизвестный параметр «--bogus»" << false;
    // The same length as the 151,142-byte cut in damagedFileRefused_data(): no row is missing and
    // mdb-json still ends with 0, but the program must fail.
    QTest::newRow("damaged file") << QStringList{"{old}", "new.mdb"} << "db.mdb" << 151142 << 1
                                  << "Ничего не записано." << false;
    // A catalogue is written, but the code is 3 and the sentence is looked for on stderr, so that
    // a script does not mistake a partial result for a full one.
    QTest::newRow("damaged file salvaged")
        << QStringList{"--salvage", "{old}", "new.mdb"} << "db.mdb" << 38 * 4096 << 3
        << "Каталог записан не полностью: файл повреждён, записано только то, что из него прочиталось "
           "(см. выше)."
        << true;
    // Refused before the old file is even looked at.
    const QString emptyName = QStringLiteral("stellana-import: пустое имя файла; укажите старый файл Jet (например "
                                             "db.mdb) и новый файл каталога (например db-new.mdb); ничего не сделано");
    QTest::newRow("empty target") << QStringList{"{old}", ""} << "db.mdb" << 0 << 2 << emptyName << false;
    // Two things are wrong at once. Code 2 and the message about the empty name show that the
    // arguments are checked before the missing file is looked for, which would give code 1.
    QTest::newRow("empty target, missing old file") << QStringList{"gone.mdb", ""} << "db.mdb" << 0 << 2
                                                    << emptyName << false;
    QTest::newRow("empty old file name") << QStringList{"", "new.mdb"} << "db.mdb" << 0 << 2 << emptyName << false;
    QTest::newRow("help names --") << QStringList{"--help"} << "db.mdb" << 0 << 0
                                   << "      --         дальше только имена файлов, даже начинающиеся с «-»"
                                   << false;
}

void TestImport::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, oldName);
    QFETCH(int, cutAt);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(bool, written);

    QTemporaryDir folder;
    const QByteArray jet = fileBytes(jetFixture(QStringLiteral("books_jet4_cyrillic.mdb")));
    // The program always gets a copy in the temporary folder, whole when cutAt is 0, so the
    // fixture cannot be changed by a run.
    writeFile(folder.filePath(oldName), cutAt > 0 ? jet.left(cutAt) : jet);
    const QStringList before = folderEntries(folder.path());
    QProcess importer;
    importer.setWorkingDirectory(folder.path());
    // Puts the copied file's name into the arguments in place. The names stay relative, so they
    // are resolved in the working folder set above, and the closing line repeats "new.mdb" just as
    // it was typed.
    importer.start(QStringLiteral(STELLANA_IMPORT_PROGRAM),
                   arguments.replaceInStrings(QStringLiteral("{old}"), oldName));
    QVERIFY(importer.waitForFinished(60000));
    QCOMPARE(importer.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(importer.readAllStandardOutput());
    const QString err = QString::fromUtf8(importer.readAllStandardError());
    QCOMPARE(importer.exitCode(), exitCode);
    // Splitting into lines makes the comparison exact: the expected text must be a whole line of
    // the stream that belongs to the exit code.
    const QStringList lines = (exitCode == 0 ? out : err).split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(output), qPrintable(out + err));
    // Only the importer's own words, no warnings of the libraries under it.
    QVERIFY2(!err.contains(QRegularExpression(QStringLiteral("\\bQ[A-Z]\\w+(::|:)"))), qPrintable(err));
    const QString target = folder.filePath(QStringLiteral("new.mdb"));
    QCOMPARE(QFileInfo::exists(target), written);
    // 6 places and 10 books make 16 rows. The salvaged copy gives the same number, because its cut
    // takes long notes and no rows.
    if (written)
        QCOMPARE(catalogueRows(target).size(), 16);
    else
        QCOMPARE(folderEntries(folder.path()), before);
}

void TestImport::leftoversOfKilledRun_data()
{
    QTest::addColumn<QString>("name"); // a file in the target's folder, as a killed run or the user left it
    QTest::addColumn<bool>("removed");

    // The name is built as the target, the tag "import", sixteen hex digits and ".tmp", with a dot
    // in front. The rows below change one part at a time to show what is still recognised.
    QTest::newRow("a killed import's file") << ".new.mdb.import.0123456789abcdef.tmp" << true;
    QTest::newRow("a killed import's journal") << ".new.mdb.import.0123456789abcdef.tmp-journal" << true;
    // The cleaning covers the whole target folder: this run writes new.mdb, but must also remove
    // what an import to old.mdb left.
    QTest::newRow("of an import to another name") << ".old.mdb.import.fedcba9876543210.tmp" << true;
    QTest::newRow("a catalogue") << "db.mdb" << false;
    // It holds a write the engine must roll back when the catalogue is opened.
    QTest::newRow("a catalogue's journal") << "db.mdb-journal" << false;
    // Same target and same form, but another tag. Such a file belongs to a different program,
    // which may need it.
    QTest::newRow("the catalogue tool's") << ".new.mdb.catalogue.0123456789abcdef.tmp" << false;
    QTest::newRow("a copy of one") << ".new.mdb.import.0123456789abcdef.tmp.bak" << false;
}

void TestImport::leftoversOfKilledRun()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);

    QTemporaryDir folder;
    QVERIFY(QFile::copy(jetFixture(QStringLiteral("books_jet4_cyrillic.mdb")), folder.filePath(QStringLiteral("jet.mdb"))));
    const QString leftover = QDir(folder.path()).absoluteFilePath(name);
    writeFile(leftover, "остаток");
    // An import going on at the same time in the same folder keeps its file.
    FileBeside running(folder.filePath(QStringLiteral("other.mdb")), temporaryTag);

    QProcess importer;
    importer.setWorkingDirectory(folder.path());
    importer.start(QStringLiteral(STELLANA_IMPORT_PROGRAM), {QStringLiteral("jet.mdb"), QStringLiteral("new.mdb")});
    QVERIFY(importer.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(importer.readAllStandardOutput()).split(QLatin1Char('\n'));
    QCOMPARE(importer.exitCode(), 0);
    QCOMPARE(lines.contains(QStringLiteral("Удалён файл, оставшийся от прерванного перевода: %1").arg(QDir::toNativeSeparators(leftover))),
             removed);
    QCOMPARE(QFileInfo::exists(leftover), !removed);
    if (!removed)
        QCOMPARE(fileBytes(leftover), QByteArray("остаток"));
    QVERIFY(QFileInfo::exists(running.temporaryPath()));
    QCOMPARE(catalogueRows(folder.filePath(QStringLiteral("new.mdb"))).size(), 16);
}

void TestImport::messageForJetCatalogue_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("fixture"); // "" a text file
    QTest::addColumn<bool>("jet");
    QTest::addColumn<QStringList>("taken"); // files already in the folder
    QTest::addColumn<QString>("kept");      // where the old file is to stay

    QTest::newRow("Jet db.mdb") << "books" << "books_jet4_cyrillic.mdb" << true << QStringList{}
                                << "db-jet.mdb";
    // The command quotes the folder so that the shell takes it as a name only.
    QTest::newRow("Jet db.mdb in a folder with quotes and $")
        << "Мои книги 'старые' $(touch hacked)" << "books_jet4_cyrillic.mdb" << true << QStringList{}
        << "db-jet.mdb";
    QTest::newRow("Jet db.mdb in a folder with & and ^ (cmd.exe's own)")
        << "Книги & copy nul hacked ^ (1)" << "books_jet4_cyrillic.mdb" << true << QStringList{} << "db-jet.mdb";
    // Files left from an earlier conversion are neither replaced nor in the way.
    QTest::newRow("Jet db.mdb beside an earlier db-jet.mdb")
        << "books" << "books_jet4_cyrillic.mdb" << true << QStringList{QStringLiteral("db-jet.mdb")}
        << "db-jet-2.mdb";
    QTest::newRow("Jet db.mdb beside an earlier db-jet.mdb and db-new.mdb")
        << "books" << "books_jet4_cyrillic.mdb" << true
        << QStringList{QStringLiteral("db-jet.mdb"), QStringLiteral("db-new.mdb")} << "db-jet-2.mdb";
    QTest::newRow("a file that is no database") << "books" << QString() << false << QStringList{}
                                                << QString();
}

void TestImport::messageForJetCatalogue()
{
    QFETCH(QString, folderName);
    QFETCH(QString, fixture);
    QFETCH(bool, jet);
    QFETCH(QStringList, taken);
    QFETCH(QString, kept);

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(folderName));
    const QString folder = QDir(root.path()).filePath(folderName);
    const QString dbPath = QDir(folder).filePath(QStringLiteral("db.mdb"));
    if (fixture.isEmpty())
        writeFile(dbPath, "это не база данных, а просто текст, длиной больше заголовка SQLite\n");
    else
        QVERIFY(QFile::copy(jetFixture(fixture), dbPath));
    const QByteArray before = fileBytes(dbPath);
    for (const QString &name : taken)
        writeFile(QDir(folder).filePath(name), name.toUtf8());

    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    QObject owner;
    TADOConnection *connection = catalogue::newConnection(&owner);
    QString message;
    QString details;
    try {
        connection->setConnected(true);
    } catch (const EDatabaseError &error) {
        message = error.Message();
        details = error.Details();
    }
    QVERIFY(!connection->Connected());
    QCOMPARE(fileBytes(dbPath), before);
    QCOMPARE(message.contains(QStringLiteral("stellana-import")), jet);
    if (!jet) {
        // Said in Russian; the engine's words only as the details.
        QVERIFY2(message.contains(QStringLiteral("не база данных SQLite")), qPrintable(message));
        QVERIFY2(details.contains(QStringLiteral("not a database")), qPrintable(details));
        return;
    }
    QVERIFY2(message.startsWith(QStringLiteral("Файл \"%1\" — каталог старого формата (Jet)")
                                    .arg(QDir::toNativeSeparators(QFileInfo(dbPath).absoluteFilePath()))),
             qPrintable(message));

    // The command shown does what the message says, from any working folder.
    const QStringList lines = message.split(QLatin1Char('\n'));
    const auto command = std::find_if(lines.begin(), lines.end(),
                                      [](const QString &line) { return line.startsWith(QLatin1String("cd ")); });
    QVERIFY2(command != lines.end(), qPrintable(message));
    QProcess shell;
    shell.setWorkingDirectory(root.path());
#ifdef Q_OS_WIN
    // As typed at cmd.exe's prompt: /s takes the rest of the line as it stands.
    shell.setProgram(QStringLiteral("cmd.exe"));
    shell.setNativeArguments(QStringLiteral("/d /s /c \"%1\"").arg(*command));
    shell.start();
#else
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), *command});
#endif
    QVERIFY(shell.waitForFinished(60000));
    QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
    QVERIFY(!QFileInfo::exists(QDir(root.path()).filePath(QStringLiteral("hacked"))));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("hacked"))));
    QVERIFY2(message.contains(QStringLiteral("\"%1\"").arg(kept)), qPrintable(message));
    QCOMPARE(fileBytes(QDir(folder).filePath(kept)), before);
    for (const QString &name : taken)
        QCOMPARE(fileBytes(QDir(folder).filePath(name)), name.toUtf8());
    QStringList entries = taken;
    entries << kept << QStringLiteral("db.mdb");
    entries.sort();
    QStringList actual = folderEntries(folder);
    actual.sort();
    QCOMPARE(actual, entries);

    connection->setConnected(true);
    TADOQuery books;
    books.setConnection(connection);
    books.SQL->Add(QStringLiteral("select * from Books"));
    books.Open();
    QCOMPARE(books.RecordCount(), 10);
    connection->setConnected(false);
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
