// Our own Jet 4 reader (exchange/jet/JetReader.h) on the Jet test files and on
// damaged copies of them: every value as an independent reader saw it, the
// same rows as mdbtools wherever mdbtools is right (a second opinion, Linux
// only), and every damage found and named, never a crash, a hang or a
// silent change.

#include "JetDamage.h"
#include "SystemLimits.h"
#include "JetReader.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace jetdamage;

namespace {

// Every row of a table as one compact JSON object, NULL left out.
struct Reading
{
    QStringList rows;
    QStringList faults; // the file's and the table's
    QString refused;    // the reader's refusal of the whole file
};

QJsonValue jsonOf(const jet::Value &value)
{
    switch (value.kind) {
    case jet::Value::Integer: return double(value.integer);
    case jet::Value::Real: return value.real;
    case jet::Value::Boolean: return value.integer != 0;
    case jet::Value::Text: return value.text;
    default: return QJsonValue::Undefined;
    }
}

// A value as mdbtools gives it: "" as NULL, a character beyond the Basic
// Multilingual Plane as "??".
QJsonValue asMdbtoolsGives(const jet::Value &value)
{
    if (value.kind != jet::Value::Text)
        return jsonOf(value);
    if (value.text.isEmpty())
        return QJsonValue::Undefined;
    QString text;
    for (const char32_t character : value.text.toUcs4())
        text += character > 0xFFFF ? QStringLiteral("??") : QString::fromUcs4(&character, 1);
    return text;
}

Reading readWithOurs(const QString &path, const QString &tableName, bool likeMdbtools)
{
    Reading reading;
    try {
        const jet::File file(path);
        reading.faults = file.faults();
        if (!file.tableNames().contains(tableName, Qt::CaseInsensitive))
            return reading;
        const jet::Table table = file.readTable(tableName);
        reading.faults << table.faults;
        for (const jet::Row &row : table.rows) {
            if (!row.fault.isEmpty())
                reading.faults << row.fault;
            QJsonObject object;
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                const QJsonValue value = likeMdbtools ? asMdbtoolsGives(row.cells[i]) : jsonOf(row.cells[i]);
                if (!value.isUndefined())
                    object.insert(table.columns[i].name, value);
            }
            reading.rows << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
        if (table.rows.size() + std::size_t(table.brokenRows) != std::size_t(table.heldRows))
            reading.faults << QStringLiteral("rows read %1 + broken %2, definition counts %3")
                                  .arg(table.rows.size())
                                  .arg(table.brokenRows)
                                  .arg(table.heldRows);
    } catch (const jet::JetError &error) {
        reading.refused = error.text();
    }
    return reading;
}

// mdb-json's rows of the table, each parsed and written again compactly.
QStringList readWithMdbtools(const QString &path, const QString &table)
{
    QProcess json;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MDBICONV"), QStringLiteral("UTF-8"));
    json.setProcessEnvironment(environment);
    json.start(QStringLiteral("mdb-json"), {path, table});
    if (!json.waitForFinished(60000))
        return {QStringLiteral("mdb-json did not finish")};
    QStringList rows;
    for (const QByteArray &line : json.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        rows << (document.isObject() ? QString::fromUtf8(document.toJson(QJsonDocument::Compact))
                                     : QStringLiteral("not JSON: ") + QString::fromUtf8(line.left(100)));
    }
    return rows;
}

QString written(const QTemporaryDir &folder, const QByteArray &bytes)
{
    const QString path = folder.filePath(QStringLiteral("db.mdb"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

bool haveMdbtools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("mdb-json")).isEmpty();
}

// Our rows and mdbtools' agree, or our reader named the damage it found;
// returns what differs for the message.
QString agreeOrFound(const QString &path)
{
    for (const QString &table : {QStringLiteral("Place"), QStringLiteral("Books")}) {
        const Reading ours = readWithOurs(path, table, true);
        if (!ours.refused.isEmpty() || !ours.faults.isEmpty())
            continue; // found and named: mdbtools' rows are no measure of a damaged file
        const QStringList theirs = readWithMdbtools(path, table);
        if (ours.rows != theirs)
            return QStringLiteral("%1: ours\n%2\nmdbtools\n%3")
                .arg(table, ours.rows.join(QLatin1Char('\n')), theirs.join(QLatin1Char('\n')));
    }
    return QString();
}

} // namespace

class TestJetReader : public QObject
{
    Q_OBJECT

private slots:
    void everyValueAsStored();
    void sameRowsAsMdbtools_data();
    void sameRowsAsMdbtools();
    void damageFound_data();
    void damageFound();
    void everyCutAndFlippedByte();
    void refusedFiles_data();
    void refusedFiles();
    void hugeFileInBoundedWork();
    void progressOverBrokenPages();
    void brokenChainKeepsItsStart();
    void compressedText_data();
    void compressedText();
};

// The main file read whole: "" apart from NULL, the emoji kept, as the
// independent reader saw every row.
void TestJetReader::everyValueAsStored()
{
    QStringList expected;
    for (const QByteArray &line : fixtureBytes(QStringLiteral("books_jet4_cyrillic.expected.jsonl")).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonObject row = QJsonDocument::fromJson(line).object();
        row.remove(QStringLiteral("table"));
        for (const QString &key : row.keys())
            if (row.value(key).isNull())
                row.remove(key);
        expected << QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
    }
    const Reading places = readWithOurs(fixture(QStringLiteral("books_jet4_cyrillic.mdb")), QStringLiteral("Place"), false);
    const Reading books = readWithOurs(fixture(QStringLiteral("books_jet4_cyrillic.mdb")), QStringLiteral("Books"), false);
    QCOMPARE(places.faults + books.faults, QStringList());
    QCOMPARE(places.rows + books.rows, expected);
}

void TestJetReader::sameRowsAsMdbtools_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const char *name : {"books_jet4_cyrillic.mdb", "books_jet4_cyrillic_other_case.mdb", "books_jet4_empty.mdb",
                             "books_jet4_no_place_table.mdb", "books_jet4_no_books_table.mdb"})
        QTest::newRow(name) << fixtureBytes(QString::fromLatin1(name));
    // A damaged name is no damage to the format: both readers read it as it is.
    for (const NamePlace &place : namePlaces)
        QTest::newRow(qPrintable(QStringLiteral("%1 flipped").arg(QLatin1String(place.what))))
            << withNameFlipped(place.what);
}

// Where mdbtools is right, byte for byte the same rows. Where it differs it
// is wrong, and the comparison says so: it reads "" as NULL and a character
// beyond the BMP as "??" (asMdbtoolsGives); our reader keeps both.
void TestJetReader::sameRowsAsMdbtools()
{
    if (linuxPeersCannotRun())
        QSKIP(linuxPeersCannotRun());
    if (!haveMdbtools())
        QSKIP("mdbtools is not installed (scripts/setup.sh installs it)");
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir folder;
    const QString path = written(folder, bytes);
    for (const QString &table : {QStringLiteral("Place"), QStringLiteral("Books")}) {
        const Reading ours = readWithOurs(path, table, true);
        QCOMPARE(ours.faults, QStringList());
        QCOMPARE(ours.rows, readWithMdbtools(path, table));
    }
    const Reading kept = readWithOurs(path, QStringLiteral("Books"), false);
    if (QTest::currentDataTag() == QLatin1String("books_jet4_cyrillic.mdb"))
        QVERIFY2(kept.rows.join(QString()).contains(QStringLiteral("€₽ + 😀 (non-BMP)")), qPrintable(kept.rows.join('\n')));
}

void TestJetReader::damageFound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("fault");       // what our reader names
    QTest::addColumn<int>("rowsRead");        // rows it still reads
    QTest::addColumn<int>("mdbtoolsRows");    // what mdb-json prints, exiting 0; -1 not compared
    QTest::addColumn<QString>("mdbtoolsLoses"); // what it then gives silently, "" nothing

    QTest::newRow("long-value chain made to loop")
        << chainLoop() << "Books"
        << "столбец Des прочитан не весь (знаков: 4072): цепочка его страниц замыкается в кольцо на странице 35"
        << 10 << -1 << "";
    QTest::newRow("row offset past the page end")
        << rowOffsetPastPageEnd() << "Books"
        << "страница 33, строка 3: строка лежит за концом страницы (смещения 8191–3842, а в странице 4096 байт)"
        << 8 << -1 << "";
    QTest::newRow("page of another table spliced in")
        << otherTablesPageSpliced() << "Books" << "страница 33 — страница другой таблицы (её определение на странице 24)"
        << 0 << 0 << "";
    QTest::newRow("definition claiming 10,000 columns")
        << tenThousandColumns() << "Books"
        << "определение таблицы (страница 27): столбцов 10000 (из них переменной длины 3, всего бывало 5), а в "
           "таблице Jet их от 1 до 255"
        << 0 << -1 << "";
    // mdbtools prints both books with their notes left out and says nothing.
    QTest::newRow("memo page damaged")
        << memoPageDamaged() << "Books"
        << "столбец Des не прочитан: страница 32, строка 0: строка лежит за концом страницы (смещения 8191–4096, а в "
           "странице 4096 байт)"
        << 10 << 10 << R"({"Avtor":"Толстой Л.Н.","IDKey":1,"Name":"Война и мир","Place":1})";
    QTest::newRow("long value taken by two texts")
        << longValueShared() << "Books" << "столбец Des не прочитан: страница 32, строка 0 уже отдана другому тексту"
        << 10 << -1 << "";
    QTest::newRow("definition page lost")
        << booksDefinitionLost() << "Books"
        << "определение таблицы (страница 27): страница 27 — не страница определения таблицы (вид 1)" << 0 << -1 << "";
    QTest::newRow("more rows counted than held")
        << booksCounted(3000) << "Books" << "rows read 10 + broken 0, definition counts 3000" << 10 << 10 << "";
    QTest::newRow("cut inside a note's chain")
        << mainFile().left(37 * page) << "Books"
        << "столбец Des прочитан не весь (знаков: 4072): его страница 37 лежит за концом файла (в нём страниц: 37)"
        << 10 << -1 << "";
}

// Each damage named, with the page and row, the rest read; where mdbtools
// says nothing it is shown to lose what it loses.
void TestJetReader::damageFound()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, table);
    QFETCH(QString, fault);
    QFETCH(int, rowsRead);
    QFETCH(int, mdbtoolsRows);
    QFETCH(QString, mdbtoolsLoses);
    QVERIFY2(!bytes.isEmpty(), "the test file is not laid out as expected");
    QTemporaryDir folder;
    const QString path = written(folder, bytes);
    const Reading ours = readWithOurs(path, table, false);
    QVERIFY2(ours.faults.join(QLatin1Char('\n')).contains(fault), qPrintable(ours.faults.join(QLatin1Char('\n'))));
    QCOMPARE(ours.rows.size(), rowsRead);
    if (mdbtoolsRows < 0 || !haveMdbtools())
        return;
    const QStringList theirs = readWithMdbtools(path, table);
    QCOMPARE(theirs.size(), mdbtoolsRows);
    if (!mdbtoolsLoses.isEmpty())
        QVERIFY2(theirs.join(QLatin1Char('\n')).contains(mdbtoolsLoses), qPrintable(theirs.join(QLatin1Char('\n'))));
}

// The main file cut at every page boundary and with a byte changed in each
// of its pages (in the page's header, its table of rows and its middle):
// every copy is read to its end, and what our reader reads without a fault
// is what mdbtools reads.
void TestJetReader::everyCutAndFlippedByte()
{
    const QByteArray bytes = mainFile();
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir folder;
    const bool compare = haveMdbtools();
    int found = 0;
    const auto check = [&](const QByteArray &damaged, const QString &what) {
        const QString path = written(folder, damaged);
        const Reading places = readWithOurs(path, QStringLiteral("Place"), true);
        const Reading books = readWithOurs(path, QStringLiteral("Books"), true);
        found += books.faults.isEmpty() && places.faults.isEmpty() && books.refused.isEmpty() ? 0 : 1;
        if (compare) {
            const QString differs = agreeOrFound(path);
            QVERIFY2(differs.isEmpty(), qPrintable(what + QLatin1Char('\n') + differs));
        }
    };
    for (qsizetype pages = 1; pages < bytes.size() / page; ++pages) {
        check(bytes.left(pages * page), QStringLiteral("cut to %1 pages").arg(pages));
        check(bytes.left(pages * page + 100), QStringLiteral("cut 100 bytes into page %1").arg(pages));
    }
    for (qsizetype number = 0; number < bytes.size() / page; ++number)
        for (const qsizetype at : {0, 4, 0x0c, 0x0f, 0x800, 0xffe}) {
            QByteArray flipped = bytes;
            flipped[number * page + at] = char(flipped.at(number * page + at) ^ 0x5a);
            check(flipped, QStringLiteral("page %1, byte %2 changed").arg(number).arg(at));
        }
    QVERIFY2(found > 80, qPrintable(QString::number(found)));
}

void TestJetReader::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("Jet 3 (Access 97)") << withVersion(0) << "база Access 97 (Jet 3)";
    QTest::newRow("ACE (Access 2007)") << withVersion(2) << "база Access 2007 или новее (ACE)";
    QTest::newRow("one page short of a header") << mainFile().left(4095) << "не база данных Jet 4";
    QTest::newRow("empty") << QByteArray() << "не база данных Jet 4";
    QTest::newRow("text") << QByteArray("Standard Jet DB, честное слово") << "не база данных Jet 4";
}

// Jet 3 files are refused: their pages are 2 KiB with one-byte offsets and a
// jump table, and their texts in the writer's code page; the old program
// never wrote them.
void TestJetReader::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    QTemporaryDir folder;
    const Reading reading = readWithOurs(written(folder, bytes), QStringLiteral("Books"), false);
    QVERIFY2(reading.refused.contains(refusal), qPrintable(reading.refused));
}

// A 2 GiB file (sparse where the system allows) whose Books usage map claims
// 32,736 pages of zeros: read to its end, the faults kept short.
void TestJetReader::hugeFileInBoundedWork()
{
    QTemporaryDir folder;
    const QString path = written(folder, booksOwningGarbage(0));
    QFile file(path);
    if (!file.resize(qint64(2) << 30))
        QSKIP("no room for a 2 GiB file here");
    const Reading books = readWithOurs(path, QStringLiteral("Books"), false);
    QCOMPARE(books.rows.size(), 10);
    QVERIFY2(books.faults.size() <= 22, qPrintable(books.faults.join(QLatin1Char('\n'))));
    QVERIFY2(books.faults.join(QLatin1Char('\n')).contains(QStringLiteral("страница 41 — не страница данных (вид 0)")),
             qPrintable(books.faults.join(QLatin1Char('\n'))));
    QVERIFY2(books.faults.last().startsWith(QStringLiteral("… и ещё ошибок: ")), qPrintable(books.faults.last()));
}

// Pages that give no row still tell the caller how far the reading is, so
// that a window showing it stays alive and can stop it.
void TestJetReader::progressOverBrokenPages()
{
    const jet::File file(booksOwningGarbage(200), QStringLiteral("garbage.mdb"));
    int told = 0;
    bool stopped = false;
    const jet::Table books = file.readTable(QStringLiteral("Books"), [&](std::int64_t, std::int64_t) {
        return ++told < 150;
    }, &stopped);
    QVERIFY(stopped);
    QCOMPARE(told, 150);
    QCOMPARE(books.rows.size(), std::size_t(10));
}

// A note whose chain of pages breaks keeps what its first pages hold, and
// that is the note's true start.
void TestJetReader::brokenChainKeepsItsStart()
{
    const auto note = [](const QByteArray &bytes) {
        const jet::Table books = jet::File(bytes, QStringLiteral("db.mdb")).readTable(QStringLiteral("Books"));
        for (const jet::Row &row : books.rows)
            if (row.cells[0].integer == 14)
                return std::make_pair(row.cells[4].text, row.fault);
        return std::make_pair(QString(), QStringLiteral("no book 14"));
    };
    const auto whole = note(mainFile());
    const auto cut = note(mainFile().left(37 * page));
    QCOMPARE(whole.second, QString());
    QCOMPARE(whole.first.size(), 7200);
    QCOMPARE(cut.first.size(), 4072);
    QVERIFY(whole.first.startsWith(cut.first));
    QVERIFY2(cut.second.startsWith(QStringLiteral("столбец Des прочитан не весь (знаков: 4072)")), qPrintable(cut.second));
}

void TestJetReader::compressedText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // "" with a fault
    QTest::addColumn<QString>("fault");
    QTest::newRow("UTF-16") << QByteArray("\x1f\x04\x40\x04", 4) << "Пр" << "";
    QTest::newRow("compressed") << QByteArray("\xff\xfe" "abc", 5) << "abc" << "";
    QTest::newRow("compressed, then two bytes a character")
        << QByteArray("\xff\xfe" "a\x00\x1f\x04\x00" "b", 8) << "aПb" << "";
    QTest::newRow("an emoji as its surrogate pair") << QByteArray("\x3d\xd8\x00\xde", 4) << "😀" << "";
    QTest::newRow("odd length") << QByteArray("\x1f\x04\x40", 3) << "" << "нечётная";
    QTest::newRow("compressed, cut inside a character")
        << QByteArray("\xff\xfe" "a\x00\x1f", 5) << "" << "посреди знака";
    QTest::newRow("half a surrogate pair") << QByteArray("\x3d\xd8" "a\x00", 4) << "" << "суррогатной";
}

void TestJetReader::compressedText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, fault);
    QString found;
    const std::optional<QString> decoded =
        jet::decodeText(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()), &found);
    QCOMPARE(decoded.value_or(QString()), text);
    QCOMPARE(decoded.has_value(), fault.isEmpty());
    QVERIFY2(found.contains(fault), qPrintable(found));
}

QTEST_GUILESS_MAIN(TestJetReader)
#include "tst_jetreader.moc"
