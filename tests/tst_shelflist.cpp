// The printed shelf list, read back from its PDF with poppler's pdftotext and
// pdfinfo: places in Russian order with full names and counts, books by author
// then title, the header, page numbers on every page, and long texts wrapped
// inside the page.

#include "ShelfList.h"
#include "SystemLimits.h"
#include "TestCatalogue.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// Returns the program's output, or an empty string if it is not found, does not start, runs longer
// than 60 seconds or exits with an error. The callers turn that into a page count of -1 or an
// empty list, which the tests then report as a mismatch.
QString runPoppler(const QString &program, const QStringList &arguments)
{
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty()) {
        qWarning("%s is missing: install poppler-utils (scripts/setup.sh does)", qPrintable(program));
        return {};
    }
    QProcess process;
    process.start(found, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const QString &pdf)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(runPoppler(QStringLiteral("pdfinfo"), {pdf}));
    // A line such as "Pages:   3" gives 3. The -1 for unreadable output can't equal a real page
    // count.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The text of each page, lines trimmed, empty lines left out.
QList<QStringList> pdfText(const QString &pdf)
{
    QList<QStringList> pages;
    // The layout option keeps the cells of a table row on one line, and the final "-" sends the
    // text to standard output instead of a file.
    const QString text = runPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // pdftotext ends each page with a form feed, so the split leaves an empty last piece, which
    // the check for empty lines drops. A blank page would be dropped as well and show up as a
    // wrong number of pages.
    for (const QString &page : text.split(QLatin1Char('\f'))) {
        QStringList lines;
        for (const QString &line : page.split(QLatin1Char('\n'))) {
            // Also shrinks the gaps between columns to one space, so a row reads "1 Блок Стихи"
            // whatever the column widths, and an empty cell leaves no trace.
            const QString simplified = line.simplified();
            if (!simplified.isEmpty())
                lines << simplified;
        }
        if (!lines.isEmpty())
            pages << lines;
    }
    return pages;
}

// Every word's box, from pdftotext -bbox: the page size and the boxes.
struct Boxes
{
    // In PDF points, 72 to the inch, like the word boxes, which are measured from the top left
    // corner.
    QSizeF page;
    QList<QRectF> words;
};

QList<Boxes> wordBoxes(const QString &pdf)
{
    QList<Boxes> pages;
    const QString html = runPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression pageTag(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression wordTag(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">"));
    // The piece after the last closing tag holds no page tag and is skipped below.
    for (const QString &chunk : html.split(QStringLiteral("</page>"))) {
        const QRegularExpressionMatch page = pageTag.match(chunk);
        if (!page.hasMatch())
            continue;
        Boxes boxes{QSizeF(page.captured(1).toDouble(), page.captured(2).toDouble()), {}};
        for (auto it = wordTag.globalMatch(chunk); it.hasNext();) {
            const QRegularExpressionMatch word = it.next();
            // Built from two corners, top left and bottom right; passing the four numbers straight
            // to QRectF would take the last two as width and height.
            boxes.words << QRectF(QPointF(word.captured(1).toDouble(), word.captured(2).toDouble()),
                                  QPointF(word.captured(3).toDouble(), word.captured(4).toDouble()));
        }
        pages << boxes;
    }
    return pages;
}

QString today()
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(QDate::currentDate(), QStringLiteral("dd.MM.yyyy"));
}

} // namespace

class TestShelfList : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test function and again for each data row; a skip here
    // keeps the test's body from running.
    void init();
    void orderAndHeader();
    void bookCounts_data();
    void bookCounts();
    void pagesAndWrapping_data();
    void pagesAndWrapping();
    void emptyCatalogue();
    void cancelledSaveWritesNoFile();
};

// The tests that read the PDF back need poppler's programs, which Windows lacks.
void TestShelfList::init()
{
    // As a QByteArray the name is compared by its characters; comparing the plain pointers with ==
    // would not do that.
    const QByteArray name = QTest::currentTestFunction();
    if (pdfCannotBeReadBack() && (name == "orderAndHeader" || name == "pagesAndWrapping" || name == "emptyCatalogue"))
        QSKIP(pdfCannotBeReadBack());
}

void TestShelfList::orderAndHeader()
{
    // A book's number is its place's position in the first list, counted from 1: "Чехов" with 1
    // stands in "Полка 10". No book has 6, so "Пустая" has neither a heading nor a share in the
    // total of 5 places. The rows are given out of order so that the sorting shows.
    const TestCatalogue catalogue({{"Полка 10", "Десятая полка"},
                                   {"кабинет", "Стеллаж над столом"},
                                   {"Полка 2", ""},
                                   {"Ёлочная", "Кладовка"},
                                   {"Дача", "Веранда"},
                                   {"Пустая", "Здесь книг нет"}},
                                  {{"Яковлев", "Б", 2, ""},
                                   {"абрамов", "Вторая", 2, "Подарок"},
                                   {"Ёлкин", "Ель", 2, ""},
                                   {"Ежов", "Ёж", 2, ""},
                                   {"абрамов", "Анна", 2, ""},
                                   {"Чехов", "Рассказы", 1, ""},
                                   {"Гоголь", "Нос", 3, ""},
                                   {"Бунин", "Аллеи", 4, ""},
                                   {"Блок", "Стихи", 5, ""}});
    const QString pdf = QDir(catalogue.folder()).filePath(QStringLiteral("список.pdf"));
    const exchange::PrintResult result = exchange::saveShelfListPdf(exchange::readShelfList(catalogue.path()), pdf);
    QVERIFY(!result.cancelled);
    // The writer's own count and the one pdfinfo reads from the finished file are checked
    // separately.
    QCOMPARE(result.pages, 1);
    QCOMPARE(pdfPages(pdf), 1);

    const QList<QStringList> pages = pdfText(pdf);
    QCOMPARE(pages.size(), 1);
    // Case is ignored, ё sorts with е, and numbers go by value: "Ёлочная" comes before "кабинет",
    // and "Полка 2" before "Полка 10". "Ежов" precedes "Ёлкин" because ж comes before л, and the
    // two books by "абрамов" follow their titles. Numbering restarts in each place, and a place
    // without a note has no dash.
    const QStringList expected = {
        QStringLiteral("Каталог «db.mdb» %1").arg(today()),
        "Список книг по местам",
        "Всего: 9 книг, мест: 5.",
        "Дача — Веранда (1 книга)",
        "№ Автор Название Примечание",
        "1 Блок Стихи",
        "Ёлочная — Кладовка (1 книга)",
        "№ Автор Название Примечание",
        "1 Бунин Аллеи",
        "кабинет — Стеллаж над столом (5 книг)",
        "№ Автор Название Примечание",
        "1 абрамов Анна",
        "2 абрамов Вторая Подарок",
        "3 Ежов Ёж",
        "4 Ёлкин Ель",
        "5 Яковлев Б",
        "Полка 2 (1 книга)",
        "№ Автор Название Примечание",
        "1 Гоголь Нос",
        "Полка 10 — Десятая полка (1 книга)",
        "№ Автор Название Примечание",
        "1 Чехов Рассказы",
        "Страница 1 из 1",
    };
    QCOMPARE(pages.first(), expected);
}

// The word form follows the last digit, as in 21 "книга" and 102 "книги", except that 11, 14 and
// 112 take "книг" because their last two digits lie between 11 and 14.
void TestShelfList::bookCounts_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    // The cast is needed because the value's type has to be exactly that of the column; a plain 0
    // is an int.
    QTest::newRow("0") << qint64(0) << "0 книг";
    QTest::newRow("1") << qint64(1) << "1 книга";
    QTest::newRow("3") << qint64(3) << "3 книги";
    QTest::newRow("5") << qint64(5) << "5 книг";
    QTest::newRow("11") << qint64(11) << "11 книг";
    QTest::newRow("14") << qint64(14) << "14 книг";
    QTest::newRow("21") << qint64(21) << "21 книга";
    QTest::newRow("102") << qint64(102) << "102 книги";
    QTest::newRow("112") << qint64(112) << "112 книг";
}

void TestShelfList::bookCounts()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(exchange::bookCount(count), text);
}

void TestShelfList::pagesAndWrapping_data()
{
    QTest::addColumn<int>("books");
    QTest::addColumn<int>("noteLength");  // of every tenth book's note
    QTest::addColumn<bool>("longWords");  // one unbroken word instead of words
    QTest::newRow("many short rows") << 200 << 0 << false;
    // Books 0, 10 and 20 get a note of 100 words, since "слово " has 6 characters.
    QTest::newRow("long notes") << 30 << 600 << false;
    // Only book 0 gets a note, 2000 words long, so a single table row has to continue over several
    // pages.
    QTest::newRow("notes longer than a page") << 3 << 12000 << false;
    // Runs of 400 letters have no space to break at, so they have to be split inside the word to
    // stay in the column.
    QTest::newRow("unbroken words") << 20 << 400 << true;
}

void TestShelfList::pagesAndWrapping()
{
    QFETCH(int, books);
    QFETCH(int, noteLength);
    QFETCH(bool, longWords);

    QList<BookRow> rows;
    for (int i = 0; i < books; ++i) {
        QString note;
        if (noteLength > 0 && i % 10 == 0) {
            const QString word = longWords ? QStringLiteral("ж") : QStringLiteral("слово ");
            // The marker stands at the very end of the note, so finding it later shows that the
            // note was not cut short. Its number tells the notes apart.
            note = word.repeated(noteLength / word.size()) + QStringLiteral(" конец%1").arg(i);
        }
        // Padding to four digits keeps one name from being part of another: "Автор 1" would also
        // be found in "Автор 10", while "Автор 0001" is not in "Автор 0010".
        rows << BookRow{QStringLiteral("Автор %1").arg(i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("Очень длинное название книги номер %1, которое не помещается в столбец").arg(i),
                        1 + i % 2, note};
    }
    const TestCatalogue catalogue({{"Кабинет", "Стеллаж"}, {"Дача", "Веранда"}}, rows);
    const QString pdf = QDir(catalogue.folder()).filePath(QStringLiteral("список.pdf"));
    const exchange::PrintResult result = exchange::saveShelfListPdf(exchange::readShelfList(catalogue.path()), pdf);
    // With a single page there would be no page break to check.
    QVERIFY(result.pages > 1);
    QCOMPARE(pdfPages(pdf), result.pages);

    const QList<QStringList> pages = pdfText(pdf);
    QCOMPARE(pages.size(), result.pages);
    QString all;
    for (int p = 0; p < pages.size(); ++p) {
        QCOMPARE(pages[p].last(), QStringLiteral("Страница %1 из %2").arg(p + 1).arg(result.pages));
        QVERIFY(pages[p].first().startsWith(QStringLiteral("Каталог «db.mdb»")));
        // A place's heading never ends a page without a book under it.
        const QString lastBeforeFooter = pages[p].at(pages[p].size() - 2);
        // The header and footer checks above have shown that the page has at least two lines, so
        // size() - 2 is a valid index.
        QVERIFY2(lastBeforeFooter != QStringLiteral("№ Автор Название Примечание"), qPrintable(QString::number(p)));
        // A place's heading ends with its count in brackets, as in "Дача — Веранда (15 книг)". No
        // author, title or note made above ends with a bracket, so a match can only be a heading.
        QVERIFY2(!lastBeforeFooter.endsWith(QLatin1Char(')')), qPrintable(lastBeforeFooter));
        all += pages[p].join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    // Every book is there, and every note to its last word.
    for (int i = 0; i < books; ++i) {
        // Searches the joined text of all pages, as a book may be on any of them and a long note
        // may end on a later page than it began.
        QVERIFY2(all.contains(QStringLiteral("Автор %1").arg(i, 4, 10, QLatin1Char('0'))), qPrintable(QString::number(i)));
        if (noteLength > 0 && i % 10 == 0)
            QVERIFY2(all.contains(QStringLiteral("конец%1").arg(i)), qPrintable(QString::number(i)));
    }
    // Nothing runs off the page: every word inside the 15 mm margins (with a
    // little room for the glyphs' own side bearings).
    const qreal margin = 15 / 25.4 * 72 - 2;
    const QList<Boxes> boxes = wordBoxes(pdf);
    // Without this, a page whose tag was not recognised would go unchecked.
    QCOMPARE(boxes.size(), result.pages);
    for (const Boxes &page : boxes) {
        // A page without words would pass the loop below with nothing compared.
        QVERIFY(!page.words.isEmpty());
        // The margin is 15 mm in points, about 42.5, less 2. QRectF takes a width and a height, so
        // the margin is subtracted twice: a page 595 points wide leaves about 514.
        const QRectF inside(margin, margin, page.page.width() - 2 * margin, page.page.height() - 2 * margin);
        for (const QRectF &word : page.words)
            QVERIFY2(inside.contains(word), qPrintable(QStringLiteral("%1,%2 %3x%4 off the page")
                                                           .arg(word.x()).arg(word.y()).arg(word.width()).arg(word.height())));
    }
}

// An empty catalogue still gives one page with header, totals and footer. The one place holds no
// books, so the count of places is 0.
void TestShelfList::emptyCatalogue()
{
    const TestCatalogue catalogue({{"Кабинет", ""}}, {});
    const QString pdf = QDir(catalogue.folder()).filePath(QStringLiteral("список.pdf"));
    QCOMPARE(exchange::saveShelfListPdf(exchange::readShelfList(catalogue.path()), pdf).pages, 1);
    QCOMPARE(pdfText(pdf), QList<QStringList>({{QStringLiteral("Каталог «db.mdb» %1").arg(today()),
                                                "Список книг по местам", "Всего: 0 книг, мест: 0.",
                                                "В каталоге нет книг.", "Страница 1 из 1"}}));
}

void TestShelfList::cancelledSaveWritesNoFile()
{
    QList<BookRow> rows;
    for (int i = 0; i < 3000; ++i)
        rows << BookRow{QStringLiteral("Автор %1").arg(i), QStringLiteral("Книга %1").arg(i), 1, QString()};
    const TestCatalogue catalogue({{"Кабинет", ""}}, rows);
    const QString pdf = QDir(catalogue.folder()).filePath(QStringLiteral("список.pdf"));
    // The callback's false stops the saving. With a total of 3000 it returns true up to 2249 and
    // false from 2250, so the stop comes when much of the work is done. The product is taken
    // before the division, as 3 / 4 alone would be 0 in whole numbers.
    const exchange::PrintResult result = exchange::saveShelfListPdf(
        exchange::readShelfList(catalogue.path()), pdf, [](qint64 done, qint64 total) { return done < total * 3 / 4; });
    QVERIFY(result.cancelled);
    QVERIFY(!QFile::exists(pdf));
    // Hidden files are listed too, so a temporary file left beside the catalogue would also fail
    // the test.
    QCOMPARE(QDir(catalogue.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"db.mdb"});
}

// Defines main() with an application object, which the fonts and PDF output need. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestShelfList)
#include "tst_shelflist.moc"
