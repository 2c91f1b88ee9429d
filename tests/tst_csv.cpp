// Books to CSV and back, without windows: the exported file's bytes, the round
// trip into an empty catalogue, the inputs people bring from spreadsheets
// (encodings, separators, quoting, headers, missing columns, bad rows), a
// cancelled import, and the command-line tool.

#include "Book.h"
#include "CatalogueDoor.h"
#include "CsvExport.h"
#include "CsvImport.h"
#include "FileSizeLimit.h"
#include "TestCatalogue.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>


namespace {

// The inner join leaves out a book whose place id matches no Place row, so a book lost that way
// shows up as a missing line. coalesce turns NULL into '', which means these comparisons treat an
// absent note and an empty one alike. IDKey order is the order in which the books were added.
const QString bookRows = QStringLiteral(
    "SELECT Avtor, Name, Place.Place, coalesce(Place.Des, ''), coalesce(Books.Des, '') "
    "FROM Books JOIN Place ON Place.IDPlace = Books.Place ORDER BY IDKey");
// A book without a BookIsbn row gives no line here, so an expected empty list means that no number
// was stored, not that no book was.
const QString isbnRows = QStringLiteral(
    "SELECT Books.Name, BookIsbn.Typed, BookIsbn.Isbn13 FROM BookIsbn JOIN Books ON Books.IDKey = BookIsbn.Book "
    "ORDER BY Books.IDKey");
// A CSV file has one row per book, so a place without books cannot travel through it; the subquery
// leaves such places out of the comparison. Sorting by name keeps the result independent of the
// ids each catalogue gave its places.
const QString placesWithBooks = QStringLiteral(
    "SELECT Place, coalesce(Des, '') FROM Place WHERE IDPlace IN (SELECT Place FROM Books) ORDER BY Place");

// Returns an empty array both for an empty file and for one that cannot be opened, so two missing
// files compare as equal.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The function returns void because QVERIFY and QCOMPARE leave with a plain return. That return
// ends only this helper: after a failed write the calling test is marked failed but runs on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Flattens the refusals to "row: reason" strings, so one QCOMPARE checks their count, order, row
// numbers and wording. Rows count from 1 with the header included: the first book under a header
// is row 2.
QStringList refusals(const exchange::ImportReport &report)
{
    QStringList lines;
    for (const exchange::Refusal &refusal : report.refused)
        lines << QStringLiteral("%1: %2").arg(refusal.row).arg(refusal.reason);
    return lines;
}

// A catalogue with the texts that trip CSV up.
const QList<PlaceRow> trickyPlaces = {
    {"Кабинет", "Стеллаж над столом; верхняя полка"},
    {"Гостиная, шкаф \"Старый\"", ""},
    {"Дача", "Веранда,\r\nлевая стена"},
    {"Пустое место", "Здесь книг нет"},
};

// The third value is the 1-based position of the place in trickyPlaces; place 4 is used by no
// book. The texts cover separators, doubled quotes, the three kinds of line break, outer spaces, a
// title of exactly 255 characters, a 20000-character note that ends with a tab and a word, an
// emoji and a note that starts like a formula.
QList<BookRow> trickyBooks()
{
    return {
        {"Толстой Л. Н.", "Война и мир", 1, "Четыре тома"},
        {"Ильф И.; Петров Е.", "Двенадцать \"стульев\"", 2, ""},
        {" Пушкин А. С. ", "Евгений Онегин", 3, "строка 1\r\nстрока 2\nстрока 3\rконец"},
        {"Ёлкин", QString(255, QChar(u'Я')), 1, QString(20000, QChar(u'ж')) + QStringLiteral("\tконец")},
        {"Автор с эмодзи 📚", "\"В кавычках\"", 2, "=1+2, -3, @4"},
    };
}

// Details full of what a cell of several values must keep apart: ";", "\\",
// brackets and quotes inside names.
std::vector<catalogue::BookFacts> trickyFacts()
{
    catalogue::BookFacts translated;
    translated.people = {{"переводчик", "Ланн Е.; Кривцова А."},
                         {"составитель", "Иванов (мл.) \\ \"Пётр\""},
                         {"автор предисловия", "Шкловский В."}};
    translated.series = "Библиотека всемирной литературы; серия 1";
    translated.volume = "10а";
    translated.seriesVolumes = 200;
    translated.seriesFullTitle = "БВЛ \"в 200 томах\"";
    translated.city = "М.";
    translated.publisher = "Художественная литература";
    translated.year = 1978;
    translated.pages = 432;
    translated.language = "английский";
    translated.labels = {"детские", "подарок; от бабушки", "фантастика \\ 2"};
    translated.reading = catalogue::Reading::Read;
    catalogue::BookFacts wanted;
    wanted.wanted = true;
    wanted.reading = catalogue::Reading::Reading;
    wanted.labels = {"(хочу)"};
    return {translated, wanted};
}

void writeTrickyFacts(const QString &path)
{
    const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
    const std::vector<catalogue::BookFacts> facts = trickyFacts();
    for (std::size_t i = 0; i < facts.size(); ++i)
        catalogue::writeFacts(db.get(), qint64(2 * i + 2), facts[i]);
}

QList<catalogue::BookFacts> factsOfEveryBook(const QString &path)
{
    const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Read);
    QList<catalogue::BookFacts> facts;
    for (qint64 key = 1; key <= catalogue::bookCount(db.get()); ++key)
        facts << catalogue::readFacts(db.get(), key);
    return facts;
}

} // namespace

class TestCsv : public QObject
{
    Q_OBJECT
private slots:
    void exportedBytes();
    void roundTrip_data();
    void roundTrip();
    void exportShownBooksOnly();
    void importInputs_data();
    void importInputs();
    void importIsbn_data();
    void importIsbn();
    void importKeepsVolumesApart();
    void importKeepsWantedApart();
    void importRefusesDetails_data();
    void importRefusesDetails();
    void importIntoCatalogueWithPlaces();
    void cancelledImportWritesNothing();
    void cancelledExportLeavesOldFile();
    void commandLine();
    void commandLineRefusals();
    void refusedFiles_data();
    void refusedFiles();
    void shortOfMemory_data();
    void shortOfMemory();
    void longFields_data();
    void longFields();
    void outsideTextCleaned();
    void encodingByMostOfTheFile_data();
    void encodingByMostOfTheFile();
    void encodingsRecognised_data();
    void encodingsRecognised();
    void encodingRefusedOrNamed_data();
    void encodingRefusedOrNamed();
    void diskFull_data();
    void diskFull();
    void importRepeats_data();
    void importRepeats();
};

void TestCsv::exportedBytes()
{
    TestCatalogue catalogue({{"Кабинет", "Стеллаж; верх"}, {"Дача", ""}},
                            {{"Ильф; Петров", "Двенадцать \"стульев\"", 1, "а\r\nб"},
                             {"Чехов", "Рассказы", 2, ""}});
    catalogue.exec(QStringLiteral("INSERT INTO BookIsbn VALUES (1, '080442957X', '9780804429573')"));
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("книги.csv"));
    const exchange::ExportResult result = exchange::exportCsv(catalogue.path(), path, ';');
    QCOMPARE(result.books, 2);
    QVERIFY(!result.cancelled);
    const QByteArray expected = QByteArray("\xEF\xBB\xBF")
                                + QStringLiteral("Автор;Название;Местоположение;Полное название места;Примечание;ISBN;"
                                                 "Участники;Серия;Номер в серии;Томов в собрании;Полное название серии;"
                                                 "Город;Издательство;Год;Страниц;Язык;Метки;Чтение;Наличие\r\n"
                                                 "\"Ильф; Петров\";\"Двенадцать \"\"стульев\"\"\";Кабинет;\"Стеллаж; верх\";\"а\r\nб\";080442957X"
                                                 ";;;;;;;;;;;;;\r\n"
                                                 "Чехов;Рассказы;Дача;;;;;;;;;;;;;;;;\r\n")
                                      .toUtf8();
    QCOMPARE(fileBytes(path), expected);
    // No temporary file stays beside it.
    QCOMPARE(QDir(catalogue.folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Each separator occurs inside the data, so each run needs quoting in other fields: the semicolon
// in "Ильф И.; Петров Е.", the comma in "Гостиная, шкаф", the tab near the end of the
// 20000-character note.
void TestCsv::roundTrip_data()
{
    QTest::addColumn<char>("separator");
    QTest::newRow("semicolon") << ';';
    QTest::newRow("comma") << ',';
    QTest::newRow("tab") << '\t';
}

void TestCsv::roundTrip()
{
    QFETCH(char, separator);
    const TestCatalogue source(trickyPlaces, trickyBooks());
    // As typed, a wrong check digit among them: it comes back as it was.
    source.exec(QStringLiteral("INSERT INTO BookIsbn VALUES (1, '080442957X', '9780804429573'), "
                               "(3, '9785170904347', '9785170904347'), (5, '5170904347', '9785170904341')"));
    writeTrickyFacts(source.path());
    const TestCatalogue target;
    const QString path = QDir(target.folder()).filePath(QStringLiteral("книги.csv"));
    QCOMPARE(exchange::exportCsv(source.path(), path, separator).books, 5);

    const exchange::ImportReport report = exchange::importCsv(target.path(), path);
    QCOMPARE(refusals(report), QStringList());
    QCOMPARE(report.booksAdded, 5);
    QCOMPARE(report.placesCreated.size(), 3);
    QCOMPARE(report.emptyRows, 0);
    QCOMPARE(target.rows(bookRows), source.rows(bookRows));
    QCOMPARE(target.rows(placesWithBooks), source.rows(placesWithBooks));
    QCOMPARE(target.rows(isbnRows), source.rows(isbnRows));
    QCOMPARE(report.wrongCheckDigitCount, 1);
    const QList<catalogue::BookFacts> factsBack = factsOfEveryBook(target.path());
    QCOMPARE(factsBack, factsOfEveryBook(source.path()));
    QCOMPARE(factsBack[1].people, trickyFacts()[0].people);
}

// Passing a key list restricts the export to those books and sets their order, here 3 before 1,
// against the order of the keys in the catalogue.
void TestCsv::exportShownBooksOnly()
{
    const TestCatalogue catalogue(trickyPlaces, trickyBooks());
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("показанные.csv"));
    // Keys in the order the list shows them; a key deleted meanwhile is left out.
    const std::vector<qint64> keys = {3, 1, 99};
    QCOMPARE(exchange::exportCsv(catalogue.path(), path, ';', keys).books, 2);
    const exchange::CsvTable table = exchange::readCsv(path);
    // The header is a record too: one header and two books make three.
    QCOMPARE(table.recordCount, std::size_t(3));
    // Record 0 is the header, so books start at 1. The spaces around the author must survive both
    // writing and reading.
    QCOMPARE(table.record(1).mid(0, 2), QStringList({" Пушкин А. С. ", "Евгений Онегин"}));
    QCOMPARE(table.record(2).mid(0, 2), QStringList({"Толстой Л. Н.", "Война и мир"}));
}

// Each row gives the file's bytes and what must come out: the detected encoding and separator, the
// stored books in the form that bookRows yields, the refusals, and the number of rows skipped as
// empty.
void TestCsv::importInputs_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QStringList>("books");   // author|title|place|place full name|note
    QTest::addColumn<QStringList>("refused"); // row: reason
    QTest::addColumn<int>("emptyRows");

    // The literals are already UTF-8 bytes in the source. This constructor stops at the first NUL,
    // so an input with NUL bytes needs the form that takes a length.
    const auto utf8 = [](const char *text) { return QByteArray(text); };
    const QByteArray mark("\xEF\xBB\xBF");

    QTest::newRow("utf8 with mark, semicolon, Russian header")
        << mark + utf8("Автор;Название;Местоположение;Полное название места;Примечание\r\n"
                       "Толстой Л. Н.;Война и мир;Кабинет;Стеллаж в кабинете;Четыре тома\r\n")
        << "UTF-8" << ';'
        << QStringList{"Толстой Л. Н.|Война и мир|Кабинет|Стеллаж в кабинете|Четыре тома"} << QStringList() << 0;
    // Columns are found by their header names, not by position. The file has no column for the
    // full name of the place, which leaves the gap in "Study||".
    QTest::newRow("utf8 without mark, comma, English header in another order")
        << utf8("Title,Author,Shelf,Notes\n"
                "War and Peace,\"Tolstoy, Leo\",Study,\"He said \"\"read me\"\"\"\n")
        << "UTF-8" << ','
        << QStringList{"Tolstoy, Leo|War and Peace|Study||He said \"read me\""} << QStringList() << 0;
    QTest::newRow("tab, Location and Comments")
        << utf8("Author\tTitle\tLocation\tComments\r\nПушкин\tОнегин\tДача\t\r\n")
        << "UTF-8" << '\t' << QStringList{"Пушкин|Онегин|Дача||"} << QStringList() << 0;
    // Inside quotes the separator and line breaks are data and a doubled quote stands for one.
    // Line breaks are kept as they were, CRLF in one note and a bare LF in the other. Quotes
    // around a plain field such as "Нос" are dropped.
    QTest::newRow("quoted separators, quotes and line breaks")
        << utf8("Автор;Название;Место;Примечание\r\n"
                "\"Ильф; Петров\";\"Двенадцать \"\"стульев\"\"\";Полка;\"строка 1\r\nстрока 2\"\r\n"
                "Гоголь;\"Нос\";Полка;\"a;b\"\"\nc\"\r\n")
        << "UTF-8" << ';'
        << QStringList{"Ильф; Петров|Двенадцать \"стульев\"|Полка||строка 1\r\nстрока 2",
                       "Гоголь|Нос|Полка||a;b\"\nc"}
        << QStringList() << 0;
    // The input is a file on disk because the string literals here are UTF-8 and could not hold
    // these bytes in readable form.
    QTest::newRow("windows-1251 without mark")
        << fileBytes(QFINDTESTDATA("data/csv/windows-1251.csv")) << "Windows-1251" << ';'
        << QStringList{"Булгаков М. А.|Мастер и Маргарита|Кабинет||Издание «Художественная литература», 1989 — №2",
                       "Ёлкин Ё. Ё.|Ёжик в тумане|Детская||"}
        << QStringList() << 0;
    // Without a header the fields are taken as author, title, place, full name of the place, note.
    // The second book shows "Веранда" although its own field is empty: the full name belongs to
    // the place, and both books share the place "Дача".
    QTest::newRow("no header: columns in the program's order")
        << utf8("Гоголь Н. В.;Мёртвые души;Дача;Веранда;Подарок\r\nЧехов;Рассказы;Дача;;\r\n")
        << "UTF-8" << ';'
        << QStringList{"Гоголь Н. В.|Мёртвые души|Дача|Веранда|Подарок", "Чехов|Рассказы|Дача|Веранда|"}
        << QStringList() << 0;
    // A book must belong to some place, so one that names none goes to "Без места".
    QTest::newRow("missing place and note columns")
        << utf8("Название;Автор\r\nРассказы;Чехов\r\n") << "UTF-8" << ';'
        << QStringList{"Чехов|Рассказы|Без места||"} << QStringList() << 0;
    // "Блок;Стихи" has two of five fields, and the absent ones are read as empty. The column "Год"
    // matches nothing and is ignored, and so is the sixth field "лишнее", which lies beyond the
    // header. Neither is a reason to refuse the row.
    QTest::newRow("short records and extra columns")
        << utf8("Автор;Название;Год;Место;Примечание\r\nБлок;Стихи\r\nБунин;Аллеи;1946;Шкаф;Тёмные;лишнее\r\n")
        << "UTF-8" << ';'
        << QStringList{"Блок|Стихи|Без места||", "Бунин|Аллеи|Шкаф||Тёмные"} << QStringList() << 0;
    // One character over the limit and one exactly at it. The limit counts characters, not bytes:
    // 255 of these letters take 510 bytes in UTF-8 and are still accepted.
    const QByteArray long256 = QString(256, QChar(u'д')).toUtf8();
    const QByteArray long255 = QString(255, QChar(u'д')).toUtf8();
    const QByteArray longNote = QString(100000, QChar(u'п')).toUtf8();
    // Row by row: 1 is the header, 2 and 3 lack an author or a title, 4 is blank and 5 has only
    // separators, so both count as empty, 6 and 7 are too long, and 8 is imported with its
    // 100000-character note. Empty rows are not refused but still take a number, which is why the
    // long title is reported as row 6. A row with several faults gets one refusal with the reasons
    // joined by "; ".
    QTest::newRow("empty and over-long fields")
        << utf8("Автор;Название;Место;Полное название места;Примечание\r\n")
               + ";Без автора;Шкаф;;\r\n" + "Есенин;;Шкаф;;\r\n" + "\r\n" + ";;;;\r\n"
               + "Есенин;" + long256 + ";Шкаф;;\r\n" + long256 + ";" + long256 + ";" + long256 + ";" + long256 + ";\r\n"
               + "Есенин;" + long255 + ";" + long255 + ";" + long255 + ";" + longNote + "\r\n"
        << "UTF-8" << ';'
        << QStringList{QStringLiteral("Есенин|%1|%1|%1|%2").arg(QString(255, QChar(u'д')), QString(100000, QChar(u'п')))}
        << QStringList{"2: не указан автор", "3: не указано название",
                       "6: название длиннее 255 знаков (256)",
                       "7: автор длиннее 255 знаков (256); название длиннее 255 знаков (256); "
                       "место длиннее 255 знаков (256); полное название места длиннее 255 знаков (256)"}
        << 2;
    // The emoji takes two UTF-16 units, so this title has a QString size of 510 yet counts as 255
    // characters and is accepted.
    QTest::newRow("characters outside the basic plane count once")
        << utf8("Автор;Название\r\nА;") + QString(QString::fromUtf8("📚").repeated(255)).toUtf8() + "\r\n"
        << "UTF-8" << ';' << QStringList{"А|" + QString::fromUtf8("📚").repeated(255) + "|Без места||"}
        << QStringList() << 0;
}

// Reads the file twice: readCsv alone shows what was detected, then importCsv goes the whole way
// from file to catalogue. The catalogue starts empty, so its books must be exactly the expected
// ones.
void TestCsv::importInputs()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, encoding);
    QFETCH(char, separator);
    QFETCH(QStringList, books);
    QFETCH(QStringList, refused);
    QFETCH(int, emptyRows);

    const TestCatalogue catalogue;
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("ввод.csv"));
    writeBytes(path, input);
    const exchange::CsvTable table = exchange::readCsv(path);
    QCOMPARE(csv::encodingName(table.encoding), encoding);
    QCOMPARE(table.separator, separator);

    const exchange::ImportReport report = exchange::importCsv(catalogue.path(), path);
    QCOMPARE(refusals(report), refused);
    QCOMPARE(report.booksAdded, books.size());
    QCOMPARE(report.emptyRows, emptyRows);
    QCOMPARE(catalogue.rows(bookRows), books);
    const QStringList lines = report.lines();
    QCOMPARE(lines.first(), QStringLiteral("Добавлено книг: %1.").arg(books.size()));
    // The heading of the refusals ends with a colon because the refused rows are listed after it.
    // It is looked for only when there are refusals.
    if (!refused.isEmpty())
        QVERIFY(lines.contains(QStringLiteral("Отклонено строк: %1:").arg(refused.size())));
}

// The second column lists only the books that end up with a number, as isbnRows gives them. A book
// imported without one does not appear.
void TestCsv::importIsbn_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("isbns");   // title|typed|13-digit form
    QTest::addColumn<QStringList>("refused"); // row: reason
    QTest::addColumn<QString>("warned");      // the report's line on check digits; "" for none

    // "Typed" is stored without the hyphens. The second book has an empty ISBN field: it is
    // imported, but gets no BookIsbn row.
    QTest::newRow("export's header") << QByteArray("Автор;Название;Место;Примечание;ISBN\r\n"
                                                   "Пушкин;Онегин;Дача;;978-5-17-090434-1\r\nЧехов;Рассказы;Дача;;\r\n")
                                     << QStringList{"Онегин|9785170904341|9785170904341"} << QStringList() << "";
    // The header is recognised with or without a hyphen or space and in either case. The
    // lower-case x becomes X, and 080442957X gets the 13-digit form 9780804429573: prefix 978, the
    // first nine digits and a newly computed check digit.
    for (const char *header : {"ISBN-10", "ISBN10", "isbn 10"})
        QTest::newRow(header) << QByteArray("Author;Title;") + header + "\r\nPushkin;Onegin;0-8044-2957-x\r\n"
                              << QStringList{"Onegin|080442957X|9780804429573"} << QStringList() << "";
    // These files have the ISBN in the first column and a comma as separator, so the column is
    // found by name alone.
    for (const char *header : {"ISBN-13", "ISBN13"})
        QTest::newRow(header) << QByteArray(header) + ",Title,Author\r\n9785170904341,Onegin,Pushkin\r\n"
                              << QStringList{"Onegin|9785170904341|9785170904341"} << QStringList() << "";
    // The fifth column of a file without a header is the note. The number there looks like an ISBN
    // but is not taken for one.
    QTest::newRow("no header, five columns: no ISBN")
        << QByteArray("Гоголь;Нос;Дача;Веранда;9785170904341\r\n") << QStringList() << QStringList() << "";
    QTest::newRow("no header, six columns: the last is the ISBN")
        << QByteArray("Гоголь;Нос;Дача;Веранда;;9785170904341\r\nЧехов;Рассказы;Дача;;;\r\n")
        << QStringList{"Нос|9785170904341|9785170904341"} << QStringList() << "";
    // A wrong check digit is a warning, not a refusal: the number is stored as it stands and its
    // row is named. The second number is a correct ISBN-10 and draws no warning; its last digit
    // changes from 7 to 1 in the 13-digit form because the two forms compute the check digit
    // differently.
    QTest::newRow("wrong check digit kept and listed")
        << QByteArray("Автор;Название;ISBN\r\nЧехов;Рассказы;9785170904347\r\nГоголь;Нос;5170904347\r\n")
        << QStringList{"Рассказы|9785170904347|9785170904347", "Нос|5170904347|9785170904341"} << QStringList()
        << "Контрольная цифра ISBN не сходится, номер записан как есть — проверьте его: строка 2 (9785170904347).";
    // The third row has only spaces in the ISBN column, which counts as no number. That book is
    // imported, so the check for added books in the test holds for this row as well.
    QTest::newRow("not an ISBN refused")
        << QByteArray("Автор;Название;ISBN\r\nЧехов;Рассказы;97851709\r\nГоголь;Нос;нет\r\nБлок;Стихи;  \r\n")
        << QStringList() << QStringList{"2: в столбце ISBN не номер ISBN («97851709»): в ISBN 10 или 13 цифр, а здесь 8",
                                        "3: в столбце ISBN не номер ISBN («нет»): в ISBN могут быть только цифры, "
                                        "дефисы, пробелы и последняя буква X, а здесь есть «н»"}
        << "";
}

// The ISBN column under each of its names, or by its place in a file without
// a header; each number written with its book.
// Volumes of one set share author and title: each is a book of its own
// against the catalogue, which already has the first (a row repeated whole
// is left out as always).
void TestCsv::importKeepsVolumesApart()
{
    const TestCatalogue catalogue({{"Кабинет", ""}}, {{"Чехов А. П.", "Собрание сочинений", 1, ""}});
    {
        const catalogue::Database db = catalogue::openCatalogue(catalogue.path(), catalogue::Access::Write);
        catalogue::BookFacts first;
        first.series = QStringLiteral("Собрание сочинений в 12 томах");
        first.volume = QStringLiteral("1");
        catalogue::writeFacts(db.get(), 1, first);
    }
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("тома.csv"));
    writeBytes(path, QStringLiteral("Автор;Название;Серия;Номер в серии\r\n"
                                    "Чехов А. П.;Собрание сочинений;Собрание сочинений в 12 томах;1\r\n"
                                    "Чехов А. П.;Собрание сочинений;Собрание сочинений в 12 томах;2\r\n"
                                    "Чехов А. П.;Собрание сочинений;Собрание сочинений в 12 томах;3\r\n"
                                    "Чехов А. П.;Собрание сочинений;Собрание сочинений в 12 томах;3\r\n")
                         .toUtf8());
    const exchange::ImportReport report = exchange::importCsv(catalogue.path(), path);
    QCOMPARE(report.booksAdded, 2);
    QCOMPARE(report.alreadyThere, 1);
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT Number FROM BookSeries ORDER BY Book")),
             (QStringList{"1", "2", "3"}));
}

// A wanted book and one on the shelf with the same ISBN are two books: the
// import adds the one beside the other, either way round.
void TestCsv::importKeepsWantedApart()
{
    const TestCatalogue catalogue({{"Кабинет", ""}},
                                  {{"Лондон Д.", "Мартин Иден", 1, ""}, {"Чехов А. П.", "Рассказы", 1, ""}});
    {
        const catalogue::Database db = catalogue::openCatalogue(catalogue.path(), catalogue::Access::Write);
        catalogue::BookFacts wanted;
        wanted.isbn = QStringLiteral("5170904347");
        wanted.wanted = true;
        catalogue::writeFacts(db.get(), 1, wanted);
        catalogue::BookFacts owned;
        owned.isbn = QStringLiteral("080442957X");
        catalogue::writeFacts(db.get(), 2, owned);
    }
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("наличие.csv"));
    writeBytes(path, QStringLiteral("Автор;Название;ISBN;Наличие\r\n"
                                    "Лондон Д.;Мартин Иден;5170904347;на полке\r\n"
                                    "Лондон Д.;Мартин Иден;5170904347;хочу купить\r\n"
                                    "Чехов А. П.;Рассказы;080442957X;хочу купить\r\n"
                                    "Чехов А. П.;Рассказы;080442957X;\r\n")
                         .toUtf8());
    const exchange::ImportReport report = exchange::importCsv(catalogue.path(), path);
    QCOMPARE(report.booksAdded, 2);
    QCOMPARE(report.alreadyThere, 2);
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT Book, Wanted FROM BookStatus ORDER BY Book")),
             (QStringList{"1|1", "4|1"}));
}

// A row whose details the catalogue cannot keep is refused with its reason;
// the good row beside it goes in.
void TestCsv::importRefusesDetails_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("reason");
    const int next = QDate::currentDate().year() + 1;
    QTest::newRow("year not a number") << "Год" << "тысяча" << "год издания — не целое положительное число: «тысяча»";
    QTest::newRow("year too early") << "Год" << "1449" << QStringLiteral("год издания 1449 — не от 1450 до %1").arg(next);
    QTest::newRow("year after next") << "Год" << QString::number(next + 1)
                                     << QStringLiteral("год издания %1 — не от 1450 до %2").arg(next + 1).arg(next);
    QTest::newRow("pages negative") << "Страниц" << "-5" << "число страниц — не целое положительное число: «-5»";
    QTest::newRow("pages fraction") << "Страниц" << "43.5" << "число страниц — не целое положительное число: «43.5»";
    QTest::newRow("volume of 21") << "Номер в серии" << QString(21, u'1')
                                  << "номер в серии длиннее 20 знаков";
    QTest::newRow("person without role") << "Участники" << "Ланн Е."
                                         << "у участника «Ланн Е.» не указана роль в скобках, например «Ланн Е. (переводчик)»";
    QTest::newRow("empty label") << "Метки" << "детские; ; подарок" << "пустое название метки";
    QTest::newRow("long label") << "Метки" << QString(256, u'м') << "название метки длиннее 255 знаков";
    QStringList many;
    for (int i = 0; i < 10000; ++i)
        many << QStringLiteral("метка %1").arg(i);
    QTest::newRow("10000 labels") << "Метки" << many.join("; ") << "меток больше 100";
    QTest::newRow("unknown reading") << "Чтение" << "почти"
                                     << "в столбце «Чтение» «почти»: укажите «прочитана», «читаю» или «не прочитана»";
}

void TestCsv::importRefusesDetails()
{
    QFETCH(QString, header);
    QFETCH(QString, cell);
    QFETCH(QString, reason);
    const TestCatalogue catalogue;
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("ввод.csv"));
    writeBytes(path, QStringLiteral("Автор;Название;%1\r\nЧехов;Рассказы;\"%2\"\r\nГоголь;Нос;\r\n").arg(header, cell).toUtf8());
    const exchange::ImportReport report = exchange::importCsv(catalogue.path(), path);
    QCOMPARE(refusals(report), QStringList{QStringLiteral("2: ") + reason});
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT Avtor FROM Books")), QStringList{"Гоголь"});
}

// The ISBN column under each of its names, or by its place in a file without
// a header; each number written with its book.
void TestCsv::importIsbn()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, isbns);
    QFETCH(QStringList, refused);
    QFETCH(QString, warned);

    const TestCatalogue catalogue;
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("ввод.csv"));
    writeBytes(path, input);
    const exchange::ImportReport report = exchange::importCsv(catalogue.path(), path);
    QCOMPARE(catalogue.rows(isbnRows), isbns);
    QCOMPARE(refusals(report), refused);
    // Some rows expect an empty list of numbers, and an import that added nothing would give the
    // same list; this tells the two apart.
    QVERIFY(report.booksAdded > 0);
    const QStringList lines = report.lines();
    const auto line = std::find_if(lines.cbegin(), lines.cend(),
                                   [](const QString &l) { return l.startsWith(QStringLiteral("Контрольная цифра")); });
    // With no such line the left side is a null QString, which compares equal to the "" given in
    // the table.
    QCOMPARE(line == lines.cend() ? QString() : *line, warned);
}

// Follows place ids through an import: which rows reuse an existing place, which create one, and
// which full name a place ends up with.
void TestCsv::importIntoCatalogueWithPlaces()
{
    // Existing places are matched by exact short name and keep their full
    // name; "Без места" is made once, and a full name without a short name
    // is not its; the other places are new, with the first full name given.
    const TestCatalogue catalogue({{"Кабинет", "Старое полное"}, {"кабинет ", ""}},
                                  {{"Толстой", "Война и мир", 1, ""}});
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("ввод.csv"));
    writeBytes(path, QStringLiteral("Автор;Название;Место;Полное название места\r\n"
                                    "А;Один;Кабинет;Новое полное\r\nБ;Два;;\r\nВ;Три;Дача;\r\n"
                                    "Г;Четыре;Дача;Веранда\r\nД;Пять;;Чердак\r\nЕ;Шесть;кабинет ;\r\n")
                          .toUtf8());
    const exchange::ImportReport report = exchange::importCsv(catalogue.path(), path);
    QCOMPARE(report.booksAdded, 6);
    // Places appear in the order the rows first need them: the second row has no place, the third
    // names "Дача".
    QCOMPARE(report.placesCreated, QStringList({"Без места", "Дача"}));
    // "Кабинет" keeps its old full name although the file gives another. "Дача" gets "Веранда"
    // from the fourth row because the third leaves the full name empty. "Чердак" comes without a
    // short name and is stored nowhere.
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT Place, coalesce(Des, '') FROM Place ORDER BY IDPlace")),
             QStringList({"Кабинет|Старое полное", "кабинет |", "Без места|", "Дача|Веранда"}));
    // "Пять" goes to place 3, the same "Без места" as "Два", so a lone full name does not create a
    // place. "Шесть" goes to place 2: the trailing space and the small letter keep "кабинет "
    // apart from "Кабинет".
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT Name, Place FROM Books ORDER BY IDKey")),
             QStringList({"Война и мир|1", "Один|1", "Два|3", "Три|4", "Четыре|4", "Пять|3", "Шесть|2"}));
    QCOMPARE(report.lines().mid(0, 3),
             QStringList({"Добавлено книг: 6.", "Создано мест: 2 («Без места», «Дача»).", "Отклонённых строк нет."}));
}

// Stops an import halfway and checks that the catalogue file is the same byte for byte, not merely
// that the count of books is unchanged.
void TestCsv::cancelledImportWritesNothing()
{
    const TestCatalogue catalogue({{"Кабинет", ""}}, {{"Толстой", "Война и мир", 1, ""}});
    QByteArray input = "Автор;Название;Место;Примечание\r\n";
    // The first arg replaces each %1 with i, the second puts i % 50 in place of %2, so 20000 books
    // share 50 places.
    for (int i = 0; i < 20000; ++i)
        input += QStringLiteral("Автор %1;Книга %1;Место %2;Примечание к книге %1\r\n").arg(i).arg(i % 50).toUtf8();
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("много.csv"));
    writeBytes(path, input);
    // Taken after the catalogue is set up and before the import, as the state to which a cancelled
    // import must return.
    const QByteArray before = fileBytes(catalogue.path());

    // Takes the import apart into reading, mapping, planning and running, so that runImport can be
    // given a progress callback.
    const exchange::ImportPlan plan =
        exchange::planImport(exchange::readCsv(path), exchange::guessMapping(exchange::readCsv(path)));
    QCOMPARE(plan.books.size(), std::size_t(20000));
    qint64 lastDone = -1;
    // The callback returns true to go on and false to cancel. It records the last progress it was
    // told, which shows below where the import stopped.
    const exchange::ImportReport report =
        exchange::runImport(catalogue.path(), plan, [&](qint64 done, qint64 total) {
            lastDone = done;
            return !(done >= total / 2);
        });
    QVERIFY(report.cancelled);
    // The lower bound shows that half the books had been gone through before the stop, so there
    // was work to undo. The upper bound shows that the import did not run on to the end.
    QVERIFY(lastDone >= 10000 && lastDone < 20000);
    QCOMPARE(report.booksAdded, 0);
    QCOMPARE(report.lines(), QStringList{"Импорт отменён, в каталог ничего не записано."});
    QCOMPARE(fileBytes(catalogue.path()), before);
    // SQLite keeps its rollback journal beside the database under this suffix while a transaction
    // is open; one left behind would mean the transaction was not finished.
    QVERIFY(!QFile::exists(catalogue.path() + QStringLiteral("-journal")));
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{"1"});
}

// An export that is cancelled must leave the file it was to replace untouched, so the new contents
// may not go into that file before the export is complete.
void TestCsv::cancelledExportLeavesOldFile()
{
    QList<BookRow> books;
    for (int i = 0; i < 5000; ++i)
        books << BookRow{QStringLiteral("Автор %1").arg(i), QStringLiteral("Книга %1").arg(i), 1, QString()};
    const TestCatalogue catalogue({{"Кабинет", ""}}, books);
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("книги.csv"));
    writeBytes(path, "прежний файл");
    // std::nullopt stands for no key list, so the export covers the whole catalogue. The callback
    // asks to stop once 2048 of the 5000 books are reported done.
    const exchange::ExportResult result =
        exchange::exportCsv(catalogue.path(), path, ';', std::nullopt, [](qint64 done, qint64) { return done < 2048; });
    QVERIFY(result.cancelled);
    QCOMPARE(fileBytes(path), QByteArray("прежний файл"));
    // The catalogue and the old CSV file are the two; hidden files are listed as well, so a
    // leftover temporary file would be counted.
    QCOMPARE(QDir(catalogue.folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

namespace {

struct Run
{
    // Stays -1 when the tool could not be started or did not finish in time, and becomes -2 when
    // it crashed. Neither equals an exit code the tests expect.
    int code = -1;
    QString out;
    QString err;
};

// `fileSizeLimit` > 0: the tool may write no file larger than that, as on a
// full disk (the signal the limit raises is ignored, so a write fails instead).
// `addressSpace` > 0: the tool may map no more memory than that, as where
// memory is short.
Run runTool(const QStringList &arguments, qint64 fileSizeLimit = 0, qint64 addressSpace = 0)
{
    QProcess process;
    limitChild(process, fileSizeLimit, addressSpace);
    process.start(QStringLiteral(STELLANA_CSV_PROGRAM), arguments);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

void TestCsv::commandLine()
{
    const TestCatalogue source(trickyPlaces, trickyBooks());
    const TestCatalogue target({}, {}, QStringLiteral("-новый.mdb"));
    const QDir folder(target.folder());
    const QString csvPath = folder.filePath(QStringLiteral("-книги.csv"));

    const Run help = runTool({QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.contains(QStringLiteral("Использование:")));
    QVERIFY(help.out.contains(QStringLiteral("stellana-csv import")));

    // "--" lets names that start with "-" through as files.
    const Run exported = runTool({QStringLiteral("export"), QStringLiteral("-s"), QStringLiteral("tab"),
                                  QStringLiteral("--"), source.path(), csvPath});
    QCOMPARE(exported.err, QString());
    QCOMPARE(exported.code, 0);
    QCOMPARE(exported.out, QStringLiteral("В файл \"%1\" записано книг: 5.\n").arg(QDir::toNativeSeparators(csvPath)));
    QVERIFY(fileBytes(csvPath).startsWith("\xEF\xBB\xBF" + QStringLiteral("Автор\tНазвание\t").toUtf8()));

    // An existing file is replaced only when asked.
    const QByteArray first = fileBytes(csvPath);
    const Run again = runTool({QStringLiteral("export"), QStringLiteral("--"), source.path(), csvPath});
    QCOMPARE(again.code, 1);
    QVERIFY(again.err.contains(QStringLiteral("--replace")));
    QCOMPARE(fileBytes(csvPath), first);

    const Run imported = runTool({QStringLiteral("import"), QStringLiteral("--"), target.path(), csvPath});
    QCOMPARE(imported.err, QString());
    QCOMPARE(imported.code, 0);
    QVERIFY(imported.out.startsWith(QStringLiteral("Файл \"%1\": UTF-8 (файл начинается с метки UTF-8), разделитель "
                                                   "табуляция, первая строка — заголовки.\n"
                                                   "Добавлено книг: 5.\n")
                                        .arg(QDir::toNativeSeparators(csvPath))));
    QCOMPARE(target.rows(bookRows), source.rows(bookRows));
    QCOMPARE(target.rows(placesWithBooks), source.rows(placesWithBooks));
}

// Covers three non-zero exit codes: 3 when some rows were imported and others refused, 1 when
// nothing could be done, 2 when the arguments are wrong.
void TestCsv::commandLineRefusals()
{
    const TestCatalogue catalogue;
    const QDir folder(catalogue.folder());
    const QString csvPath = folder.filePath(QStringLiteral("ввод.csv"));
    writeBytes(csvPath, QByteArray("Книга без автора,x\r\n,Без автора\r\nБлок,Стихи\r\n"));

    // Without a header the columns can be chosen by number.
    const Run run = runTool({QStringLiteral("import"), QStringLiteral("--no-header"), QStringLiteral("--author"),
                             QStringLiteral("2"), QStringLiteral("--title"), QStringLiteral("1"),
                             catalogue.path(), csvPath});
    // The columns are swapped by number, so row 2, with its empty first field, lacks a title and
    // not an author. Rows 1 and 3 are imported. With no header, the first row is already a book.
    QCOMPARE(run.code, 3);
    QVERIFY2(run.out.contains(QStringLiteral("Добавлено книг: 2.\n")), qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("Строка 2: не указано название.\n")));
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT Avtor, Name FROM Books ORDER BY IDKey")),
             QStringList({"x|Книга без автора", "Стихи|Блок"}));

    const Run missing = runTool({QStringLiteral("import"), folder.filePath(QStringLiteral("нет.mdb")), csvPath});
    QCOMPARE(missing.code, 1);
    QVERIFY(missing.err.contains(QStringLiteral("нет.mdb")));
    QVERIFY(missing.err.contains(QStringLiteral("Ничего не записано.")));
    // Naming a catalogue that does not exist must not create one.
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("нет.mdb"))));

    const Run wrong = runTool({QStringLiteral("import"), QStringLiteral("--separator"), QStringLiteral("|"),
                               catalogue.path(), csvPath});
    QCOMPARE(wrong.code, 2);
    QVERIFY2(wrong.err.startsWith(QStringLiteral("stellana-csv: неизвестный разделитель «|»")), qPrintable(wrong.err));
}

namespace {

// Every file in the catalogue's folder and below it, the catalogue's bytes included.
QStringList folderState(const TestCatalogue &catalogue)
{
    // Only the catalogue is hashed. The other files count by name alone, so a change inside one of
    // them would not show here.
    QStringList state{QString::fromLatin1(QCryptographicHash::hash(fileBytes(catalogue.path()),
                                                                   QCryptographicHash::Sha256).toHex())};
    QDirIterator files(catalogue.folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        state << QDir(catalogue.folder()).relativeFilePath(files.next());
    // QDirIterator promises no order, so two listings of the same folder are comparable only once
    // sorted.
    state.sort();
    return state;
}

// Both ends are included. After a one-line header, rowsOfBooks(2, n) puts "Автор k" on row k, so a
// row number in a message can be matched with the data.
QByteArray rowsOfBooks(int from, int to)
{
    QByteArray rows;
    for (int i = from; i <= to; ++i)
        rows += QStringLiteral("Автор %1;Книга %1;Полка\r\n").arg(i).toUtf8();
    return rows;
}

} // namespace

// Files that are not a table, or not one the import can read whole, are
// refused with their cause; the catalogue and its folder stay as they were
// (no backup made for an import that writes nothing). The tool's exit code is 1.
void TestCsv::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("said");

    const QByteArray header = "Автор;Название;Место\r\n";
    QTest::newRow("empty") << QByteArray() << "пуст: в нём нет ни одной строки";
    QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << "пуст: в нём нет ни одной строки";
    QTest::newRow("empty lines only") << QByteArray("\r\n\r\n\n") << "пуст: в нём только пустые строки";
    QTest::newRow("spreadsheet xlsx") << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8)
                                      << "не таблица CSV: это архив ZIP или документ .xlsx";
    QTest::newRow("picture") << QByteArray("\x89PNG\r\n\x1A\n;;;\r\n") << "не таблица CSV: это рисунок PNG";
    QTest::newRow("gzip") << QByteArray("\x1F\x8B\x08;Автор;\r\n") << "не таблица CSV: это сжатый файл gzip";
    QTest::newRow("NUL byte") << header + "Толстой;Война и мир;Шкаф" + QByteArray(1, '\0') + "\r\n"
                              << "не таблица CSV: в нём есть нулевые байты (первый — байт 85)";
    QTest::newRow("control characters") << QByteArray("\x01\x02\x03;\x04\x05\x06\r\n\x07\x08;a\r\n")
                                        << "не таблица CSV: он почти целиком из управляющих знаков";
    QTest::newRow("quote open to the end")
        << header + rowsOfBooks(2, 10) + "Гоголь;\"Нос;Полка\r\n" + rowsOfBooks(12, 40)
        << "кавычка, открытая в строке 11, не закрыта до конца файла";
    QTest::newRow("one line of separators") << QByteArray(5000, ';')
                                            << "в строке 1 больше 1000 полей (разделитель «;»)";
    QTest::newRow("every row refused") << header + ";Без автора;Шкаф\r\nБез названия;;Шкаф\r\n"
                                       << "Ни одна строка файла не подошла, в каталог ничего не записано.";
    QTest::newRow("header only") << header << "В файле нет ни одной книги, только строка заголовков";
}

void TestCsv::refusedFiles()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, said);
    const TestCatalogue catalogue({{"Шкаф", ""}}, {{"Толстой", "Война и мир", 1, ""}});
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("ввод.csv"));
    writeBytes(path, input);
    // Taken after the input file is written, so that file is part of both states and only what the
    // tool adds or removes shows as a difference.
    const QStringList before = folderState(catalogue);

    const Run run = runTool({QStringLiteral("import"), catalogue.path(), path});
    QCOMPARE(run.code, 1);
    // The cause may stand in the error output or in the report on standard output, so both are
    // searched.
    QVERIFY2((run.err + run.out).contains(said), qPrintable(run.err + run.out));
    QCOMPARE(folderState(catalogue), before);
}

// The encoding is what most of the file is: a stray byte does not turn a
// UTF-8 file into Windows-1251, it becomes U+FFFD and its row is named.
void TestCsv::encodingByMostOfTheFile_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("firstAuthor");
    QTest::addColumn<QString>("replaced"); // the report's line, "" for none

    QByteArray stray = "Автор;Название;Место\r\n" + rowsOfBooks(2, 120);
    stray.replace(QStringLiteral("Автор 7;").toUtf8(), QByteArray("Автор \xFF" "7;"));
    QTest::newRow("one stray byte in a UTF-8 file")
        << stray << "UTF-8" << "Автор 2" << "Байты не в кодировке UTF-8 заменены знаком «\uFFFD»: строка 7.";
    QByteArray cp1251 = fileBytes(QFINDTESTDATA("data/csv/windows-1251.csv"));
    cp1251 += QStringLiteral("Ё;Ж;Шкаф\r\n").toUtf8(); // a UTF-8 row pasted in
    QTest::newRow("Windows-1251 with a pasted UTF-8 row")
        << cp1251 << "Windows-1251" << "Булгаков М. А." << "";
    // A spreadsheet's "Unicode text" is read, no longer refused.
    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFE") + QByteArray("A\0;\0B\0\r\0\n\0", 10) << "UTF-16 LE"
                                 << "A" << "";
}

void TestCsv::encodingByMostOfTheFile()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, encoding);
    QFETCH(QString, firstAuthor);
    QFETCH(QString, replaced);
    const TestCatalogue catalogue;
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("ввод.csv"));
    writeBytes(path, input);
    const exchange::CsvTable table = exchange::readCsv(path);
    QCOMPARE(csv::encodingName(table.encoding), encoding);

    const exchange::ImportReport report = exchange::importCsv(catalogue.path(), path);
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT Avtor FROM Books ORDER BY IDKey LIMIT 1")), QStringList{firstAuthor});
    const QStringList lines = report.lines();
    // The filter keeps the lines that mention replaced bytes, so this checks both the wording and
    // that there is one such line, or none.
    QCOMPARE(lines.filter(QStringLiteral("UTF-8 заменены")), replaced.isEmpty() ? QStringList() : QStringList{replaced});
    // The row with the bad byte is still imported: the book keeps its title, and only that byte of
    // the author turns into U+FFFD.
    if (!replaced.isEmpty())
        QCOMPARE(catalogue.rows(QStringLiteral("SELECT Avtor FROM Books WHERE Name = 'Книга 7'")),
                 QStringList{QStringLiteral("Автор \uFFFD7")});
}

// One list of 200 Russian books in each encoding (tests/data/csv/encodings,
// made by make.py there): each is found, shown with a sample, and read whole.
void TestCsv::encodingsRecognised_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("replaced"); // the report lists rows with bytes not in UTF-8
    QTest::newRow("KOI8-R") << "koi8-r.csv" << "KOI8-R" << false;
    QTest::newRow("CP866") << "cp866.csv" << "CP866 (DOS)" << false;
    QTest::newRow("Mac Cyrillic") << "mac-cyrillic.csv" << "Mac Cyrillic" << false;
    QTest::newRow("ISO-8859-5") << "iso-8859-5.csv" << "ISO-8859-5" << false;
    QTest::newRow("Windows-1251") << "windows-1251.csv" << "Windows-1251" << false;
    QTest::newRow("UTF-16 LE with its mark") << "utf-16le-bom.csv" << "UTF-16 LE" << false;
    QTest::newRow("UTF-16 BE without a mark") << "utf-16be.csv" << "UTF-16 BE" << false;
    QTest::newRow("UTF-32 LE with its mark") << "utf-32le-bom.csv" << "UTF-32 LE" << false;
    QTest::newRow("UTF-8 with 1% stray bytes") << "utf-8-stray-bytes.csv" << "UTF-8" << true;
}

void TestCsv::encodingsRecognised()
{
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    QFETCH(bool, replaced);
    const QString path = QFINDTESTDATA("data/csv/encodings/" + file);
    const exchange::CsvTable table = exchange::readCsv(path);
    QCOMPARE(csv::encodingName(table.encoding), encoding);
    // The stray bytes' file lost a letter of its header.
    QVERIFY2(table.encodingSample.startsWith(QStringLiteral("Автор;Название;Место;"))
                 && table.encodingSample.endsWith(QStringLiteral("римечание")),
             qPrintable(table.encodingSample));

    const TestCatalogue catalogue;
    const exchange::ImportReport report = exchange::importCsv(catalogue.path(), path);
    QCOMPARE(report.booksAdded, 200);
    QCOMPARE(report.refusedCount, 0);
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT Avtor || '|' || Name FROM Books ORDER BY IDKey LIMIT 1")).value(0)
                 .remove(QChar(0xFFFD)),
             QStringLiteral("Ахматова А. А.|Война и мир"));
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Place")).value(0).toInt() == 6, !replaced);
    QCOMPARE(!report.lines().filter(QStringLiteral("Байты не в кодировке UTF-8 заменены")).isEmpty(), replaced);
}

// A file no encoding reads as Russian or Latin text is refused with the likely
// ones; --encoding names each encoding and is taken as given.
void TestCsv::encodingRefusedOrNamed_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("said"); // on standard output for 0, on standard error otherwise
    QTest::newRow("bytes of every value")
        << "no-text.csv" << QStringList() << 1
        << QStringList{"не читается как русский или латинский текст ни в одной кодировке: ближе других UTF-8",
                       "Windows-1251 («", "Ничего не записано."};
    QTest::newRow("--encoding koi8-r") << "koi8-r.csv" << QStringList{"--encoding", "koi8-r"} << 0
                                       << QStringList{"KOI8-R (выбрана вручную)",
                                                      "Добавлено книг: 200."};
    QTest::newRow("--encoding mac-cyrillic") << "mac-cyrillic.csv" << QStringList{"-e", "mac-cyrillic"} << 0
                                             << QStringList{"Mac Cyrillic (выбрана вручную", "Добавлено книг: 200."};
    QTest::newRow("--encoding utf-16be") << "utf-16be.csv" << QStringList{"-e", "UTF-16BE"} << 0
                                         << QStringList{"UTF-16 BE (выбрана вручную", "Добавлено книг: 200."};
    QTest::newRow("an unknown encoding") << "koi8-r.csv" << QStringList{"-e", "koi7"} << 2
                                         << QStringList{"неизвестная кодировка «koi7»: укажите одну из utf-8, "
                                                        "windows-1251, koi8-r, cp866, iso-8859-5, mac-cyrillic"};
}

void TestCsv::encodingRefusedOrNamed()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QStringList, said);
    const TestCatalogue catalogue;
    const QByteArray before = fileBytes(catalogue.path());
    const Run run = runTool(QStringList{QStringLiteral("import")} + options
                            + QStringList{catalogue.path(), QFINDTESTDATA("data/csv/encodings/" + file)});
    QCOMPARE(run.code, code);
    for (const QString &words : said)
        QVERIFY2((code == 0 ? run.out : run.err).contains(words), qPrintable(run.out + run.err));
    if (code != 0)
        QCOMPARE(fileBytes(catalogue.path()), before);
}

// A disk that fills up is said so, with the file and its folder, and nothing
// is left half-written: made here by a limit on the size of the files the
// tool may write.
void TestCsv::diskFull_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("export") << "export";
    QTest::newRow("import") << "import";
}

void TestCsv::diskFull()
{
    SKIP_WITHOUT_PROCESS_LIMITS();
    QFETCH(QString, command);
    QList<BookRow> books;
    for (int i = 0; i < 3000; ++i)
        books << BookRow{QStringLiteral("Автор %1").arg(i), QStringLiteral("Книга %1").arg(i), 1, QString()};
    const TestCatalogue catalogue({{"Шкаф", ""}}, command == QLatin1String("export") ? books : QList<BookRow>());
    const QString csvPath = QDir(catalogue.folder()).filePath(QStringLiteral("книги.csv"));
    if (command == QLatin1String("import"))
        writeBytes(csvPath, "Автор;Название;Место\r\n" + rowsOfBooks(1, 3000));
    const QStringList before = folderState(catalogue);

    // Room for the catalogue (and its backup) as it is, not for what the command adds.
    const qint64 limit = command == QLatin1String("export") ? 16 * 1024 : QFileInfo(catalogue.path()).size() + 4096;
    const Run run = runTool({command, catalogue.path(), csvPath}, limit);
    QCOMPARE(run.code, 1);
    const QString file = command == QLatin1String("export") ? QStringLiteral("книги.csv") : QStringLiteral("db.mdb");
    QVERIFY2(run.err.contains(QStringLiteral("на диске не хватает места для файла «%1» в папке «%2»")
                                  .arg(file, QDir::toNativeSeparators(catalogue.folder()))),
             qPrintable(run.err));
    QCOMPARE(folderState(catalogue), before);
}

void TestCsv::importRepeats_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("addExisting");
    QTest::addColumn<QList<int>>("added");   // by the first and the second import
    QTest::addColumn<QList<int>>("skipped"); // likewise

    // Two of the five books are in the catalogue already, written differently.
    const QByteArray fiveBooks = "Автор;Название;Место\r\n"
                                 "Пушкин А.С.;«Евгений Онегин»;Полка\r\n"
                                 "Толстой А. Н.;Война и мир;Полка\r\n"
                                 "Гоголь Н. В.;Мёртвые души;Полка\r\n"
                                 "ЧЕХОВ А П;Рассказы.;Шкаф\r\n"
                                 "Лермонтов М. Ю.;Герой нашего времени;Шкаф\r\n";
    QTest::newRow("same file twice") << fiveBooks << false << QList<int>{3, 0} << QList<int>{2, 5};
    QTest::newRow("same file twice, --add-existing") << fiveBooks << true << QList<int>{5, 5} << QList<int>{0, 0};
    // Two copies of one book in one file (another place) are both added; the
    // second import finds all three in the catalogue.
    QTest::newRow("file repeats its own rows") << QByteArray("Автор;Название;Место\r\n"
                                                             "Блок А. А.;Стихи;Полка\r\n"
                                                             "Блок А.А.;Стихи;Шкаф\r\n"
                                                             "Блок А. А.;Стихи, том 2;Шкаф\r\n")
                                               << false << QList<int>{3, 0} << QList<int>{0, 3};
    // A row identical in every column to one above is left out, and named.
    QTest::newRow("file repeats a row in every column") << QByteArray("Автор;Название;Место\r\n"
                                                                      "Блок А. А.;Стихи;Полка\r\n"
                                                                      "Блок А. А.;Стихи;Полка;\r\n"
                                                                      "Блок А. А.;Стихи, том 2;Шкаф\r\n")
                                                        << false << QList<int>{2, 0} << QList<int>{0, 3};
    QTest::newRow("punctuation-only authors are books of their own")
        << QByteArray("Автор;Название;Место\r\n\";\";Сборник;Полка\r\n\",\";Сборник;Полка\r\n")
        << false << QList<int>{2, 0} << QList<int>{0, 2};
}

// Importing books the catalogue has skips them, and says so; a second import
// of the same file adds nothing and is no failure. --add-existing adds them.
void TestCsv::importRepeats()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, addExisting);
    QFETCH(QList<int>, added);
    QFETCH(QList<int>, skipped);
    const TestCatalogue catalogue({{"Полка", ""}}, {{"Пушкин А. С.", "Евгений Онегин", 1, ""},
                                                   {"Толстой Л. Н.", "Война и мир", 1, ""},
                                                   {"Чехов А. П.", "Рассказы", 1, ""}});
    const QString csvPath = QDir(catalogue.folder()).filePath(QStringLiteral("книги.csv"));
    writeBytes(csvPath, file);
    QStringList arguments = {QStringLiteral("import"), catalogue.path(), csvPath};
    if (addExisting)
        arguments.insert(1, QStringLiteral("--add-existing"));
    int books = 3;
    for (int run = 0; run < 2; ++run) {
        const Run imported = runTool(arguments);
        QCOMPARE(imported.err, QString());
        QCOMPARE(imported.code, 0);
        QVERIFY2(imported.out.contains(QStringLiteral("Добавлено книг: %1.\n").arg(added[run])), qPrintable(imported.out));
        QCOMPARE(imported.out.contains(QStringLiteral("(уже были: %1).").arg(skipped[run])), skipped[run] > 0);
        QCOMPARE(imported.out.contains(QStringLiteral("уже были")), skipped[run] > 0);
        const bool identical = QTest::currentDataTag() == QByteArray("file repeats a row in every column") && run == 0;
        QVERIFY2(imported.out.contains(QStringLiteral("во всех столбцах такие же, как строка выше (1): "
                                                      "строка 3 — как строка 2."))
                     == identical,
                 qPrintable(imported.out));
        books += added[run];
        QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{QString::number(books)});
    }
}

void TestCsv::shortOfMemory_data()
{
    QTest::addColumn<int>("megabytes"); // the file's size
    QTest::addColumn<int>("code");
    // The tool itself maps about 55 MB; the file is read in proportion to its size.
    QTest::newRow("a two-row file") << 0 << 0;
    QTest::newRow("a file larger than the memory left") << 64 << 1;
}

// Where memory is short the import reads as much as the file holds, and a
// file too large for what is left is refused in words, with nothing written.
void TestCsv::shortOfMemory()
{
    SKIP_WITHOUT_PROCESS_LIMITS();
    QFETCH(int, megabytes);
    QFETCH(int, code);
    const TestCatalogue catalogue({{"Полка", ""}}, {});
    const QString csvPath = QDir(catalogue.folder()).filePath(QStringLiteral("книги.csv"));
    QByteArray bytes = "Автор;Название\r\nПушкин А. С.;Евгений Онегин\r\n";
    const QByteArray row = "Толстой Л. Н.;Война и мир\r\n";
    if (megabytes > 0)
        bytes += row.repeated(qsizetype(megabytes) * 1024 * 1024 / row.size());
    writeBytes(csvPath, bytes);
    bytes.clear();
    const QByteArray before = fileBytes(catalogue.path());

    const Run run = runTool({QStringLiteral("import"), catalogue.path(), csvPath}, 0, qint64(100) << 20);
    QCOMPARE(run.code, code);
    if (code == 0) {
        QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{QStringLiteral("1")});
        return;
    }
    QVERIFY2(run.err.contains(QStringLiteral("не хватило памяти"), Qt::CaseInsensitive), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("Ничего не записано.")), qPrintable(run.err));
    QCOMPARE(fileBytes(catalogue.path()), before);
    QVERIFY(!QDir(catalogue.folder() + QStringLiteral("/backups")).exists()
            || QDir(catalogue.folder() + QStringLiteral("/backups")).isEmpty());
}

namespace {

// `rows` books "Автор N;Книга N;Полка;Заметка N" (with a header unless
// `header` is false), with row `at` (1 for the first book) replaced.
QByteArray numberedBooks(int rows, bool header, const QMap<int, QByteArray> &at)
{
    QByteArray bytes = header ? "Автор;Название;Место;Примечание\r\n" : "";
    for (int i = 1; i <= rows; ++i)
        bytes += at.value(i, QStringLiteral("Автор %1;Книга %1;Полка;Заметка %1").arg(i).toUtf8()) + "\r\n";
    return bytes;
}

} // namespace

void TestCsv::longFields_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("allowed"); // --allow-long-fields
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("books");    // in the catalogue after
    QTest::addColumn<QString>("said"); // on standard error; "" for nothing

    const QByteArray twoStrayQuotes =
        numberedBooks(1000, true, {{10, "Автор 10;Книга 10;Полка;\"Заметка с кавычкой"}, {500, "Автор 500;Книга 500;Полка;Заметка\" 500"}});
    QTest::newRow("two stray quotes 490 rows apart")
        << twoStrayQuotes << false << 1 << 0
        << "строка 11 (строки файла 11–501): поле в кавычках вобрало строки, похожие на строки таблицы (490), первые "
           "из них: «Автор 11;Книга 11;Полка;Заметка 11»";
    QTest::newRow("two stray quotes, allowed") << twoStrayQuotes << true << 0 << 1000 - 490 << "";
    QTest::newRow("a stray quote opening a title")
        << numberedBooks(40, true, {{5, "Автор 5;\"Книга 5;Полка;Заметка 5"}, {25, "Автор 25;Книга 25\";Полка;Заметка 25"}})
        << false << 1 << 0 << "строка 6 (строки файла 6–26)";
    // Allowed, the row that swallowed the others is refused, naming the lines lost.
    QTest::newRow("a stray quote opening a title, allowed")
        << numberedBooks(40, true, {{5, "Автор 5;\"Книга 5;Полка;Заметка 5"}, {25, "Автор 25;Книга 25\";Полка;Заметка 25"}})
        << true << 3 << 40 - 21 << "";
    QTest::newRow("without a header")
        << numberedBooks(40, false, {{5, "Автор 5;Книга 5;Полка;\"Заметка 5"}, {25, "Автор 25;Книга 25;Полка;Заметка\" 25"}})
        << false << 1 << 0 << "строка 5 (строки файла 5–25)";
    // A note of many lines that are not the file's rows is a note.
    QTest::newRow("a long note of plain lines")
        << numberedBooks(10, true, {{3, "Автор 3;Книга 3;Полка;\"одна\r\nдве\r\nтри\r\nчетыре\r\nпять; и шесть\""}})
        << false << 0 << 10 << "";
    QTest::newRow("three line breaks, all rows' shape")
        << numberedBooks(10, true, {{3, "Автор 3;Книга 3;Полка;\"a;b;c;d\r\na;b;c;d\r\na;b;c;d\r\na;b;c;d\""}})
        << false << 0 << 10 << "";
}

// A quoted field that swallowed lines shaped like the file's rows is named
// and the file refused unless it is allowed; the catalogue stays as it was.
void TestCsv::longFields()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, allowed);
    QFETCH(int, code);
    QFETCH(int, books);
    QFETCH(QString, said);
    const TestCatalogue catalogue({{"Полка", ""}}, {});
    const QString csvPath = QDir(catalogue.folder()).filePath(QStringLiteral("книги.csv"));
    writeBytes(csvPath, file);
    const QByteArray before = fileBytes(catalogue.path());
    QStringList arguments{QStringLiteral("import"), catalogue.path(), csvPath};
    if (allowed)
        arguments.insert(1, QStringLiteral("--allow-long-fields"));
    const Run run = runTool(arguments);
    QCOMPARE(run.code, code);
    QCOMPARE(catalogue.rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{QString::number(books)});
    if (code == 3)
        QVERIFY2(run.out.contains(QStringLiteral("Отклонено строк: 1:\nСтрока 6: название длиннее 255 знаков"))
                     && run.out.contains(QStringLiteral("поле в кавычках вобрало строки файла 7–26, и они не добавлены.")),
                 qPrintable(run.out));
    if (said.isEmpty()) {
        QCOMPARE(run.err, QString());
        return;
    }
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("--allow-long-fields")), qPrintable(run.err));
    QCOMPARE(fileBytes(catalogue.path()), before);
}

// Every text of the file goes through the one cleaning of outside text
// before it becomes a book, and the report says how many characters went.
void TestCsv::outsideTextCleaned()
{
    const TestCatalogue catalogue;
    const QString path = QDir(catalogue.folder()).filePath(QStringLiteral("ввод.csv"));
    writeBytes(path, QStringLiteral("Автор;Название;Место;Полное название места;Примечание\r\n"
                                    "\u202EПушкин А. С.;Евгений\u200B Онегин\uFEFF;Полка\u2066;Шкаф,\tверх;"
                                    "\"строка\u0001\r\nвторая\tс табуляцией\u0085\"\r\n"
                                    "Лермонтов;Герой 👨\u200D👩;Полка;;\r\n"
                                    "\u200B;Без автора;Полка;;\r\n")
                         .toUtf8());
    const exchange::ImportReport report = exchange::importCsv(catalogue.path(), path);
    QCOMPARE(catalogue.rows(bookRows),
             (QStringList{QStringLiteral("Пушкин А. С.|Евгений Онегин|Полка|Шкаф,\tверх|строка\r\nвторая\tс табуляцией"),
                          QStringLiteral("Лермонтов|Герой 👨\u200D👩|Полка|Шкаф,\tверх|")}));
    // An author of invisible characters only is no author.
    QCOMPARE(refusals(report), QStringList{QStringLiteral("4: не указан автор")});
    QVERIFY2(report.lines().contains(QStringLiteral("Убраны невидимые и управляющие знаки: 6 (строка 2).")),
             qPrintable(report.lines().join('\n')));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCsv)
#include "tst_csv.moc"
