// The "Каталог" menu of the main window, driven as a user would: export of the
// shown or of all books, import through the preview window with its column
// choice, a cancelled import through the progress window, the PDF of the
// shelf list, and the print dialog.

#include "SystemLimits.h"
#include "Backup.h"
#include "BookExchange.h"
#include "Controls.h"
#include "CsvImportWindow.h"
#include "ForeignExchange.h"
#include "ForeignImport.h"
#include "ForeignImportWindow.h"
#include "ProgramFixture.h"
#include "Runner.h"
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Each row is a short name and a full name. The position gives the number that books refer to,
// counted from 1, so "Дача" is place 2.
const QList<PlaceRow> places = {{"Кабинет", "Стеллаж над столом"}, {"Дача", "Веранда"}};
// The third value is the place number. The last note holds a semicolon and quotes, so that an
// export has to quote the field and double the quotes inside it.
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Четыре тома"},
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},
    {"Толстой Л. Н.", "Анна Каренина", 2, "; \"в кавычках\""},
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Chooses `path` in a file dialog (and, for saving, the file type) and accepts it.
std::function<void(QWidget *)> chooseFile(const QString &path, const QString &filter = {})
{
    // The path and filter are captured by value because the action runs later, when the dialog
    // opens and the arguments of chooseFile are gone. A QVERIFY that fails in here returns from
    // the lambda, not from the test function.
    return [path, filter](QWidget *window) {
        // The name box looked up below belongs to Qt's own dialog; a native system dialog has no
        // such child widget.
        auto *dialog = qobject_cast<QFileDialog *>(window);
        QVERIFY2(dialog, qPrintable(window->metaObject()->className()));
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        // Typed into the name box, as a user would.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        // QFileDialog makes accept() protected while QDialog has it public. The cast gets past the
        // access rule, and the virtual call still reaches QFileDialog's version with its handling
        // of the typed name.
        static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
    };
}

std::function<void(QWidget *)> clickBoxButton(const QString &text)
{
    return [text](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        QVERIFY(box);
        // The "&" that marks a shortcut letter is stripped before comparing, so callers pass the
        // text as the user sees it. text() returns a copy, so the button itself is not changed.
        for (QAbstractButton *button : box->buttons())
            if (button->text().remove(QLatin1Char('&')) == text) {
                button->click();
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no button %1").arg(text)));
    };
}

// Form1 must exist, so program.start() comes first. The tests use this to make the list show fewer
// books than the catalogue holds.
void search(const QString &text)
{
    Form1->Edit1->setText(text);
    QTest::mouseClick(Form1->ToolButton9, Qt::LeftButton);
}

// Each row comes back as one string with "|" between columns, as in "Gogol|Dead
// Souls|Study|Signed". A null note becomes an empty string, and ordering by IDKey puts the
// fixture's three books first, so mid(3) leaves the imported ones.
QStringList catalogueBooks(TestCatalogue &catalogue)
{
    return catalogue.rows(QStringLiteral("SELECT Avtor, Name, Place.Place, coalesce(Books.Des, '') FROM Books "
                                         "JOIN Place ON Place.IDPlace = Books.Place ORDER BY IDKey"));
}

} // namespace

// Each test starts its own program through ProgramFixture and then queues actions for the windows
// it expects. The queue is used in order, so the actions must be added before the menu entry is
// triggered and in the order the windows open. boxes() and messages() cover message boxes, while
// handled() also counts file dialogs and the program's own windows.
class TestCatalogueMenu : public QObject
{
    Q_OBJECT
private slots:
    void menuEntries();
    void exportAfterSearch_data();
    void exportAfterSearch();
    void exportWithCommaAsksNothingWhenAllShown();
    void exportShownFollowsSortedList();
    void importSkipsBooksAlreadyThere_data();
    void importSkipsBooksAlreadyThere();
    void importThroughPreview();
    void importPreviewFollowsChoices();
    void importPreviewWarnsOfLongFields();
    void importWindowCancelWritesNothing();
    void importPreviewNamesReplacedBytes();
    void importRefusesWhatIsNotATable();
    void importPreviewKeepsWhatItCouldRead();
    void cancelledImportLeavesCatalogueByteIdentical();
    void importWindowOpensBeforeLargeFileIsRead_data();
    void importWindowOpensBeforeLargeFileIsRead();
    void savePdf();
    void printDialogClosedPrintsNothing();
    void otherProgramsThroughMenu();
};

void TestCatalogueMenu::menuEntries()
{
    ProgramFixture program(places, books);
    program.start();
    const QList<QAction *> top = Form1->MainMenu1->actions();
    QCOMPARE(top.first()->menu(), Form1->findChild<QMenu *>("MenuCatalogue"));
    QCOMPARE(Form1->findChild<QMenu *>("MenuCatalogue")->title(), QStringLiteral("&Каталог"));
    QStringList entries;
    for (QAction *action : Form1->findChild<QMenu *>("MenuCatalogue")->actions())
        if (!action->isSeparator())
            entries << action->text();
    // Just the last six entries are compared, so entries placed above them do not disturb the
    // test. Separators were left out while collecting.
    QCOMPARE(entries.mid(entries.size() - 6),
             QStringList({"&Экспорт в CSV…", "&Импорт из CSV…", "И&мпорт из другой программы…", "Экспорт д&ля Tellico…",
                          "&Печать списка…", "&Сохранить список в PDF…"}));
    QCOMPARE(Form1->findChild<QAction *>("ActionPrint")->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
}

void TestCatalogueMenu::exportAfterSearch_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("authors");
    // The numbers in the button texts come from the fixture: two of the three books have the
    // searched author. A changed fixture needs changed texts here.
    QTest::newRow("shown") << "Показанные (2)" << QStringList{"Толстой Л. Н.", "Толстой Л. Н."};
    QTest::newRow("all") << "Все (3)" << QStringList{"Толстой Л. Н.", "Пушкин А. С.", "Толстой Л. Н."};
}

void TestCatalogueMenu::exportAfterSearch()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, authors);
    ProgramFixture program(places, books);
    program.start();
    search(QStringLiteral("Толстой"));
    // Checked before the export, so that a search that failed to narrow the list is not mistaken
    // for a fault in the export.
    QCOMPARE(Form1->ADOQuery1->RecordCount(), 2);

    const QString path = QDir(program.folder()).filePath(QStringLiteral("Толстой.csv"));
    // The question about which books to save comes before the file dialog, and the two actions are
    // queued in that order. The report at the end has no action queued here but is still recorded.
    program.modals().onNextModal(clickBoxButton(answer));
    program.modals().onNextModal(chooseFile(path));
    Form1->findChild<QAction *>("ActionExportCsv")->trigger();
    // Two boxes, the question and the final report. The macro keeps the event loop running until
    // both have been seen, so the file is complete before it is read.
    QTRY_COMPARE(program.modals().boxes().size(), 2);
    QCOMPARE(program.modals().messages().first(), QStringLiteral("Список показывает 2 из 3 книг каталога. Какие книги сохранить?"));
    QCOMPARE(program.modals().messages().last(),
             QStringLiteral("В файл \"%1\" записано книг: %2.").arg(QDir::toNativeSeparators(path)).arg(authors.size()));

    const exchange::CsvTable table = exchange::readCsv(path);
    QCOMPARE(table.separator, ';');
    QStringList exported;
    // Record 0 is the header, so the books start at 1; the author is the first column.
    for (std::size_t r = 1; r < table.recordCount; ++r)
        exported << table.record(r).first();
    QCOMPARE(exported, authors);
}

void TestCatalogueMenu::exportWithCommaAsksNothingWhenAllShown()
{
    ProgramFixture program(places, books);
    program.start();
    const QString path = QDir(program.folder()).filePath(QStringLiteral("все"));
    // The name is given without a suffix and the comma type is picked, so both the separator and
    // ".csv" have to come from the filter.
    program.modals().onNextModal(chooseFile(path, QStringLiteral("CSV, разделитель «,» (*.csv)")));
    Form1->findChild<QAction *>("ActionExportCsv")->trigger();
    // One box means just the report: with the whole catalogue on show there is no choice to ask
    // about.
    QTRY_COMPARE(program.modals().boxes().size(), 1);
    // The file type gives the separator and the missing suffix.
    QVERIFY(QFile::exists(path + QStringLiteral(".csv")));
    const QByteArray bytes = fileBytes(path + QStringLiteral(".csv"));
    // The note contains quotes, so it is wrapped in quotes and each inner one is doubled: ; "в
    // кавычках" becomes "; ""в кавычках""". The run of commas stands for the remaining columns,
    // which are written even when empty.
    QVERIFY(bytes.contains(QStringLiteral("Толстой Л. Н.,Анна Каренина,Дача,Веранда,\"; \"\"в кавычках\"\"\",,,,,,,,,,,,,,\r\n").toUtf8()));
}

// A sorted list is exported as it is shown.
void TestCatalogueMenu::exportShownFollowsSortedList()
{
    ProgramFixture program(places, books);
    program.start();
    search(QStringLiteral("Толстой"));
    // In catalogue order "Война и мир" comes first, so the expected order at the end can come only
    // from this sort.
    Form1->DBGrid1->sortBy(QStringLiteral("Название"));
    const QString path = QDir(program.folder()).filePath(QStringLiteral("Толстой.csv"));
    program.modals().onNextModal(clickBoxButton(QStringLiteral("Показанные (2)")));
    program.modals().onNextModal(chooseFile(path));
    Form1->findChild<QAction *>("ActionExportCsv")->trigger();
    QTRY_COMPARE(program.modals().boxes().size(), 2);
    const exchange::CsvTable table = exchange::readCsv(path);
    QStringList titles;
    for (std::size_t r = 1; r < table.recordCount; ++r)
        titles << table.record(r).at(1);
    QCOMPARE(titles, (QStringList{"Анна Каренина", "Война и мир"}));
}

void TestCatalogueMenu::importSkipsBooksAlreadyThere_data()
{
    QTest::addColumn<bool>("skip");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("booksAfter");
    // Two copies of «Нос» at two places are two books; only the row identical
    // in every column to one above is left out with the book already there.
    QTest::newRow("skipped") << true
                             << "Добавлено книг: 2.\nНовых мест нет.\nНе добавлены книги, которые уже были в каталоге "
                                "до импорта (уже были: 1).\nНе добавлены строки, во всех столбцах такие же, как строка "
                                "выше (1): строка 5 — как строка 3.\nОтклонённых строк нет."
                             << 5;
    // With the box cleared all four rows go in, 3 + 4 = 7. With it ticked the Pushkin row and row
    // 5 are left out, 3 + 2 = 5. The report then has no lines about books left out.
    QTest::newRow("added anyway") << false << "Добавлено книг: 4.\nНовых мест нет.\nОтклонённых строк нет." << 7;
}

// The preview counts the rows the catalogue had and the rows identical to an
// earlier one; the check box, on by default, leaves them out.
void TestCatalogueMenu::importSkipsBooksAlreadyThere()
{
    QFETCH(bool, skip);
    QFETCH(QString, report);
    QFETCH(int, booksAfter);
    ProgramFixture program(places, books);
    program.start();
    const QString path = QDir(program.folder()).filePath(QStringLiteral("ввод.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The header is row 1. Row 2 differs from the fixture's book just in the spacing of the
    // initials and still counts as already there. Row 4 is the same title at another place, and
    // row 5 repeats row 3 exactly.
    file.write(QStringLiteral("Автор;Название;Место\r\n"
                              "Пушкин А.С.;Евгений Онегин;Дача\r\n"
                              "Гоголь Н. В.;Нос;Кабинет\r\n"
                              "гоголь н в;«Нос»;Дача\r\n"
                              "Гоголь Н. В.;Нос;Кабинет\r\n")
                   .toUtf8());
    file.close();

    // These are captured by reference: the action runs inside the event loop while this function
    // is still on the stack. The starting values make the checks below fail if the preview does
    // not open.
    QString counted;
    bool checkedAtFirst = false;
    program.modals().onNextModal(chooseFile(path));
    program.modals().onNextModal([&](QWidget *window) {
        auto *preview = qobject_cast<CsvImportWindow *>(window);
        QVERIFY(preview);
        // Read before the check box is touched, so both data rows see the same counts: they
        // describe the file and do not depend on the choice.
        counted = control<QLabel>(preview, "repeatsLabel")->text();
        checkedAtFirst = control<QCheckBox>(preview, "skipExistingCheck")->isChecked();
        control<QCheckBox>(preview, "skipExistingCheck")->setChecked(skip);
        QTest::mouseClick(control<QPushButton>(preview, "importButton"), Qt::LeftButton);
    });
    Form1->findChild<QAction *>("ActionImportCsv")->trigger();
    QTRY_COMPARE(program.modals().boxes().size(), 1);
    QCOMPARE(counted, QStringLiteral("Уже есть в каталоге: 1; во всех столбцах такие же, как строка выше: 1."));
    QVERIFY(checkedAtFirst);
    QCOMPARE(program.modals().messages().first(), report);
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{QString::number(booksAfter)});
}

void TestCatalogueMenu::importThroughPreview()
{
    ProgramFixture program(places, books);
    program.start();
    const QString path = QDir(program.folder()).filePath(QStringLiteral("ввод.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The columns are out of the program's own order and have English names, so each must be found
    // by its heading. The second book lacks an author, and the third has a line break inside a
    // quoted field, which must stay one record.
    file.write("Notes,Title,Author,Shelf,Year\r\n"
               "Signed,Dead Souls,Gogol,Study,1842\r\n"
               ",No author,,Study,\r\n"
               "\"Two\r\nlines\",Nose,Gogol,Кабинет,1836\r\n");
    file.close();

    program.modals().onNextModal(chooseFile(path));
    program.modals().onNextModal([](QWidget *window) {
        auto *preview = qobject_cast<CsvImportWindow *>(window);
        QVERIFY(preview);
        QCOMPARE(control<QComboBox>(preview, "encodingBox")->currentText(), QStringLiteral("UTF-8"));
        QCOMPARE(control<QComboBox>(preview, "separatorBox")->currentText(), QStringLiteral("«,»"));
        QVERIFY(control<QCheckBox>(preview, "headerCheck")->isChecked());
        QCOMPARE(control<QComboBox>(preview, "columnAuthor")->currentText(), QStringLiteral("3: Author"));
        QCOMPARE(control<QComboBox>(preview, "columnTitle")->currentText(), QStringLiteral("2: Title"));
        QCOMPARE(control<QComboBox>(preview, "columnPlace")->currentText(), QStringLiteral("4: Shelf"));
        QCOMPARE(control<QComboBox>(preview, "columnPlaceFull")->currentText(), QStringLiteral("— не брать —"));
        QCOMPARE(control<QComboBox>(preview, "columnNote")->currentText(), QStringLiteral("1: Notes"));
        // Three rows: the header is not counted, and the row without an author is shown although
        // the import will reject it.
        QCOMPARE(control<QTableWidget>(preview, "previewGrid")->rowCount(), 3);
        QCOMPARE(control<QTableWidget>(preview, "previewGrid")->item(2, 0)->text(), QStringLiteral("Two\r\nlines"));
        // The year goes into the full name of a new place, as the user chose.
        control<QComboBox>(preview, "columnPlaceFull")->setCurrentIndex(5);
        QTest::mouseClick(control<QPushButton>(preview, "importButton"), Qt::LeftButton);
    });
    Form1->findChild<QAction *>("ActionImportCsv")->trigger();
    QTRY_COMPARE(program.modals().boxes().size(), 1);
    // "Кабинет" is already in the catalogue, so "Study" is the one place created. The rejected row
    // is number 3 because the header counts as row 1.
    QCOMPARE(program.modals().messages().first(),
             QStringLiteral("Добавлено книг: 2.\nСоздано мест: 1 («Study»).\nОтклонено строк: 1:\n"
                            "Строка 3: не указан автор."));
    QCOMPARE(catalogueBooks(program.catalogue()).mid(3),
             QStringList({"Gogol|Dead Souls|Study|Signed", "Gogol|Nose|Кабинет|Two\r\nlines"}));
    // Entry 0 of the column box is "— не брать —", so index 5 chosen above is the fifth column,
    // Year. The first book that needs the new place brings 1842 as its full name.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Des FROM Place WHERE Place = 'Study'")),
             QStringList{"1842"});
    // The list was rebuilt: the new books are in the grid.
    QCOMPARE(Form1->ADOQuery1->RecordCount(), 5);
}

// A stray quote that swallowed rows is named in the preview, and the books
// go in only once the user ticks that it is one field.
void TestCatalogueMenu::importPreviewWarnsOfLongFields()
{
    ProgramFixture program(places, books);
    program.start();
    const QString path = QDir(program.folder()).filePath(QStringLiteral("ввод.csv"));
    QByteArray bytes = "Автор;Название;Место\r\nЧехов А. П.;\"Рассказы;Полка\r\n";
    for (int i = 3; i <= 8; ++i)
        bytes += QStringLiteral("Автор %1;Книга %1;Полка\r\n").arg(i).toUtf8();
    bytes += "Автор 9;Книга\" 9;Полка\r\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    CsvImportWindow preview(path, Form1);
    auto *warning = control<QLabel>(&preview, "longFieldsLabel");
    auto *meant = control<QCheckBox>(&preview, "longFieldsCheck");
    auto *import = control<QPushButton>(&preview, "importButton");
    // The window is built directly and not shown, so isVisible() would be false for each of its
    // children. isHidden() tells whether the widget itself was hidden.
    QVERIFY(!warning->isHidden());
    QVERIFY2(warning->text().contains(QStringLiteral("строка 2 (строки файла 2–9)")), qPrintable(warning->text()));
    QVERIFY2(warning->text().contains(QStringLiteral("«Автор 3;Книга 3;Полка»")), qPrintable(warning->text()));
    QVERIFY(!meant->isHidden());
    QVERIFY(!meant->isChecked());
    // The button and the tick go together: as long as the warning stands unanswered, nothing can
    // be imported.
    QVERIFY(!import->isEnabled());
    meant->click();
    QVERIFY(import->isEnabled());
    // Another reading of the file asks again.
    control<QComboBox>(&preview, "separatorBox")->setCurrentIndex(1);
    // Going to the other separator and back leaves the choice as it was, but the file has been
    // read anew, and the tick given for the earlier reading must not carry over.
    control<QComboBox>(&preview, "separatorBox")->setCurrentIndex(0);
    QVERIFY(!meant->isChecked());
    QVERIFY(!import->isEnabled());

    // A file without such a field shows neither.
    CsvImportWindow plain(QFINDTESTDATA("data/csv/windows-1251.csv"), Form1);
    QVERIFY(control<QLabel>(&plain, "longFieldsLabel")->isHidden());
    QVERIFY(control<QCheckBox>(&plain, "longFieldsCheck")->isHidden());
    QVERIFY(control<QPushButton>(&plain, "importButton")->isEnabled());
}

void TestCatalogueMenu::importPreviewFollowsChoices()
{
    ProgramFixture program(places, books);
    program.start();
    CsvImportWindow preview(QFINDTESTDATA("data/csv/windows-1251.csv"), Form1);
    auto *encoding = control<QComboBox>(&preview, "encodingBox");
    auto *grid = control<QTableWidget>(&preview, "previewGrid");
    // The encoding is worked out from the file's bytes; nothing has been chosen yet at this point.
    QCOMPARE(encoding->currentText(), QStringLiteral("Windows-1251"));
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("Булгаков М. А."));
    QCOMPARE(control<QComboBox>(&preview, "columnTitle")->currentText(), QStringLiteral("2: Название"));
    // Each field is named as an exported file names its column.
    QStringList labels;
    // A label is matched to its box through buddy(), which is also what makes a label's shortcut
    // letter lead to the right box. The outer loop fixes the order of the collected texts.
    for (const char *name :
         {"columnAuthor", "columnTitle", "columnPlace", "columnPlaceFull", "columnNote", "columnIsbn"})
        for (const QLabel *label : preview.findChildren<QLabel *>())
            if (label->buddy() == control<QComboBox>(&preview, name))
                labels << label->text();
    QCOMPARE(labels, QStringList({"Автор:", "Название:", "Местоположение:", "Полное название места:", "Примечание:", "ISBN:"}));

    // Read as UTF-8 the letters are lost, so it is for the user to see it.
    encoding->setCurrentIndex(encoding->findText(QStringLiteral("UTF-8")));
    QVERIFY(grid->item(0, 0)->text().contains(QChar(QChar::ReplacementCharacter)));
    // The heading can no longer be recognised, so the column gets a name made from its number and
    // the author falls back to the first column.
    QCOMPARE(control<QComboBox>(&preview, "columnAuthor")->currentText(), QStringLiteral("1: Столбец 1"));

    // Without a header the first line is a book and the columns go in order.
    encoding->setCurrentIndex(encoding->findText(QStringLiteral("Windows-1251")));
    control<QCheckBox>(&preview, "headerCheck")->setChecked(false);
    // One row more than the file's two books, since the heading line is now shown as a book.
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("Автор"));
    // Going in order, author, title, place and full place take the first four columns, and the
    // note is left without one.
    QCOMPARE(control<QComboBox>(&preview, "columnPlaceFull")->currentText(), QStringLiteral("4: Столбец 4"));
    QCOMPARE(control<QComboBox>(&preview, "columnNote")->currentText(), QStringLiteral("— не брать —"));

    // No title column, no import.
    control<QComboBox>(&preview, "columnTitle")->setCurrentIndex(0);
    QVERIFY(!control<QPushButton>(&preview, "importButton")->isEnabled());
    auto *separator = control<QComboBox>(&preview, "separatorBox");
    separator->setCurrentIndex(separator->findText(QStringLiteral("«,»")));
    QCOMPARE(grid->columnCount(), 2); // the note has a comma
}

void TestCatalogueMenu::importWindowCancelWritesNothing()
{
    ProgramFixture program(places, books);
    program.start();
    // Taken once the program is running, so whatever the start does to the file is not blamed on
    // the import.
    const QByteArray before = fileBytes(program.catalogue().path());
    program.modals().onNextModal(chooseFile(QFINDTESTDATA("data/csv/windows-1251.csv")));
    program.modals().onNextModal([](QWidget *window) {
        auto *preview = qobject_cast<CsvImportWindow *>(window);
        QVERIFY(preview);
        QTest::mouseClick(control<QPushButton>(preview, "cancelButton"), Qt::LeftButton);
    });
    Form1->findChild<QAction *>("ActionImportCsv")->trigger();
    // The file dialog and the preview, and no third window: cancelling in the preview ends the
    // import without a message.
    QTRY_COMPARE(program.modals().handled(), 2);
    QCOMPARE(program.modals().messages(), QStringList());
    QCOMPARE(fileBytes(program.catalogue().path()), before);
}

// A stray byte keeps a UTF-8 file UTF-8: the window says why, and which row
// holds the replaced byte.
void TestCatalogueMenu::importPreviewNamesReplacedBytes()
{
    ProgramFixture program(places, books);
    program.start();
    const QString path = QDir(program.folder()).filePath(QStringLiteral("ввод.csv"));
    // The byte 0xFF does not occur in valid UTF-8, so it can only be a stray one. The escape ends
    // at the Cyrillic letter, which is not a hexadecimal digit.
    QByteArray input = "Автор;Название\r\nГоголь Н. В.;Ш\xFFинель\r\n";
    // Twenty good rows make the single bad byte a tiny share of the text, and the file is still
    // taken for UTF-8, with the 99,8 % named in the label.
    for (int i = 0; i < 20; ++i)
        input += QStringLiteral("Гоголь Н. В.;Мёртвые души, том %1\r\n").arg(i).toUtf8();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(input);
    file.close();

    CsvImportWindow preview(path, Form1);
    QCOMPARE(control<QComboBox>(&preview, "encodingBox")->currentText(), QStringLiteral("UTF-8"));
    QCOMPARE(control<QLabel>(&preview, "encodingLabel")->text(),
             QStringLiteral("Кодировка: UTF-8 (в UTF-8 записаны 99,8 % знаков не латиницей; байты не в "
                            "UTF-8 заменены знаком «\uFFFD»: строка 2). Так читается первая строка с русскими "
                            "буквами: «Автор;Название»."));
    // Row headings carry the row's number in the file, so the first book is 2 and not 1. The
    // replacement sign marks the row that lost a byte, while the row after it is plain "3".
    QCOMPARE(control<QTableWidget>(&preview, "previewGrid")->verticalHeaderItem(0)->text(), QStringLiteral("2 \uFFFD"));
    QCOMPARE(control<QTableWidget>(&preview, "previewGrid")->item(0, 1)->text(), QStringLiteral("Ш\uFFFDинель"));
    QCOMPARE(control<QTableWidget>(&preview, "previewGrid")->verticalHeaderItem(1)->text(), QStringLiteral("3"));
}

// A spreadsheet's own file, chosen by mistake, is refused before the preview.
void TestCatalogueMenu::importRefusesWhatIsNotATable()
{
    ProgramFixture program(places, books);
    program.start();
    const QString path = QDir(program.folder()).filePath(QStringLiteral("книги.xlsx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The length is given because the bytes include zeros: without it the array would end at the
    // first one, after five bytes.
    file.write(QByteArray("PK\x03\x04\x14\x00\x06\x00\x08\x00", 10) + "[Content_Types].xml");
    file.close();
    const QByteArray before = fileBytes(program.catalogue().path());

    // Just the file dialog has an action queued. The single box counted below is the refusal, so
    // no preview stood between the two.
    program.modals().onNextModal(chooseFile(path));
    Form1->findChild<QAction *>("ActionImportCsv")->trigger();
    QTRY_COMPARE(program.modals().boxes().size(), 1);
    QVERIFY2(program.modals().messages().first().contains(
                 QStringLiteral("— не таблица CSV: это архив ZIP или документ .xlsx, .ods, .docx.")),
             qPrintable(program.modals().messages().first()));
    QCOMPARE(fileBytes(program.catalogue().path()), before);
}

// Another separator that cannot read the file is refused, and the window
// goes on showing the file as it was read.
void TestCatalogueMenu::importPreviewKeepsWhatItCouldRead()
{
    ProgramFixture program(places, books);
    program.start();
    const QString path = QDir(program.folder()).filePath(QStringLiteral("ввод.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // With ";" the second row is two fields. With "," its 1200 commas make 1201 fields, over the
    // limit of 1000 that the message names.
    file.write("Автор;Название\r\nГоголь;Нос" + QByteArray(1200, ',') + "\r\n");
    file.close();

    CsvImportWindow preview(path, Form1);
    auto *separator = control<QComboBox>(&preview, "separatorBox");
    QCOMPARE(separator->currentText(), QStringLiteral("«;»"));
    // Setting the index makes the window read the file again at once, as a user's choice would.
    separator->setCurrentIndex(separator->findText(QStringLiteral("«,»")));
    QTRY_COMPARE(program.modals().boxes().size(), 1);
    QVERIFY2(program.modals().messages().first().contains(QStringLiteral("в строке 2 больше 1000 полей (разделитель «,»)")),
             qPrintable(program.modals().messages().first()));
    // The box goes back to the separator that worked, so what it says and what the grid shows
    // still agree.
    QCOMPARE(separator->currentText(), QStringLiteral("«;»"));
    QCOMPARE(control<QTableWidget>(&preview, "previewGrid")->columnCount(), 2);
    QCOMPARE(control<QTableWidget>(&preview, "previewGrid")->item(0, 0)->text(), QStringLiteral("Гоголь"));
}

void TestCatalogueMenu::cancelledImportLeavesCatalogueByteIdentical()
{
    ProgramFixture program(places, books);
    program.start();
    const QString path = QDir(program.folder()).filePath(QStringLiteral("много.csv"));
    QByteArray input = "Автор;Название;Место;Примечание\r\n";
    // Enough rows to keep the import running while the progress window is open and its button is
    // clicked. The remainder by 40 spreads the books over forty new places, so places as well as
    // books would have to be undone.
    for (int i = 0; i < 30000; ++i)
        input += QStringLiteral("Автор %1;Книга %1;Новое место %2;Примечание %1\r\n").arg(i).arg(i % 40).toUtf8();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(input);
    file.close();
    const QByteArray before = fileBytes(program.catalogue().path());

    bool progressShown = false;
    program.modals().onNextModal(chooseFile(path));
    program.modals().onNextModal([](QWidget *window) {
        QTest::mouseClick(control<QPushButton>(window, "importButton"), Qt::LeftButton);
    });
    // Third in the queue, after the file dialog and the preview. The flag proves that the cancel
    // came from the progress window and not from an earlier one.
    program.modals().onNextModal([&progressShown](QWidget *window) {
        QCOMPARE(window->objectName(), QStringLiteral("ProgressWindow"));
        progressShown = true;
        QCOMPARE(control<QLabel>(window, "workLabel")->text(), QStringLiteral("Книги добавляются в каталог…"));
        QTest::mouseClick(control<QPushButton>(window, "cancelButton"), Qt::LeftButton);
    });
    Form1->findChild<QAction *>("ActionImportCsv")->trigger();
    QTRY_COMPARE(program.modals().boxes().size(), 1);
    QVERIFY(progressShown);
    QCOMPARE(program.modals().messages(), QStringList{"Импорт отменён, в каталог ничего не записано."});
    // Comparing the whole file is stricter than counting rows: even changed bookkeeping inside the
    // file would be noticed.
    QCOMPARE(fileBytes(program.catalogue().path()), before);
    QVERIFY(!QFile::exists(program.catalogue().path() + QStringLiteral("-journal")));
    // The backup made before the import goes with it: nothing was written.
    QCOMPARE(backup::list(program.catalogue().path()).size(), 0);
}

// What the import window shows the moment it appears; `then` runs then.
class ImportWindowShown : public QObject
{
public:
    // The filter is set on the application, so it sees the window's events without having a
    // pointer to it, which the test cannot have because the menu action creates the window.
    // QObject's destructor takes the filter off again.
    explicit ImportWindowShown(std::function<void(CsvImportWindow *)> then) : then_(std::move(then))
    {
        qApp->installEventFilter(this);
    }
    // Starting values are the opposite of what the test expects, for instance importEnabled is
    // true, so a window that did not appear cannot pass as a good one.
    bool seen = false, reading = false, importEnabled = true, barShown = false, cancelFocused = false;
    // An empty grid gives 0, so -1 is left to mean that no grid has been looked at.
    int previewRows = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<CsvImportWindow *>(watched);
        // The first Show event alone is recorded; a later one would find the preview already
        // filled and overwrite the opening state.
        if (event->type() == QEvent::Show && window && !seen) {
            seen = true;
            reading = window->reading();
            importEnabled = control<QPushButton>(window, "importButton")->isEnabled();
            barShown = !control<QProgressBar>(window, "readingBar")->isHidden();
            // focusWidget() names the child that has or would get the focus, so the check does not
            // depend on the window being active on the desktop.
            cancelFocused = window->focusWidget() == control<QPushButton>(window, "cancelButton");
            previewRows = control<QTableWidget>(window, "previewGrid")->rowCount();
            // Called while the Show event is still being delivered, so the callback should put off
            // anything that closes the window.
            if (then_)
                then_(window);
        }
        // The event is watched and passed on, so the window goes on to show as usual.
        return false;
    }

private:
    std::function<void(CsvImportWindow *)> then_;
};

void TestCatalogueMenu::importWindowOpensBeforeLargeFileIsRead_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::newRow("read, then imported") << "imported";
    QTest::newRow("Отмена while read") << "cancelled";
    QTest::newRow("a quote left open") << "refused";
}

// A file too large to read in a moment: the window opens at once and reads it
// on the runner, only "Отмена" open to the user, then fills its preview; a
// file that cannot be read closes the window with the reason.
void TestCatalogueMenu::importWindowOpensBeforeLargeFileIsRead()
{
    // The three outcomes share the file, the opening checks and the menu action, and differ in how
    // the reading ends.
    QFETCH(QString, outcome);
    ProgramFixture program(places, books);
    program.start();
    const QString path = QDir(program.folder()).filePath(QStringLiteral("большой.csv"));
    constexpr int rows = 80000;
    QByteArray input = "Автор;Название;Место;Примечание\r\n";
    for (int i = 0; i < rows; ++i)
        input += QStringLiteral("Автор %1;Книга %1;Кабинет;Примечание к книге %1\r\n").arg(i).toUtf8();
    // The header is row 1 and the books fill rows 2 to 80001, so the row with the open quote is
    // 80002, which is rows + 2 in the message below.
    if (outcome == QLatin1String("refused"))
        input += "\"Незакрытая;Книга\r\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(input);
    file.close();
    // Guards the test's own input: a smaller file would be read before the window opens, and the
    // checks on the opening state would not apply.
    QVERIFY(input.size() > CsvImportWindow::readAtOnceBytes);
    const QByteArray before = fileBytes(program.catalogue().path());

    const bool cancel = outcome == QLatin1String("cancelled");
    ImportWindowShown shown([cancel](CsvImportWindow *window) {
        // A zero timer fires once the event loop is reached again, after the Show event is done.
        // With the window as its context, the timer is dropped if the window is destroyed first.
        if (cancel) // as soon as the window can take a click
            QTimer::singleShot(0, window, [window] {
                QTest::mouseClick(control<QPushButton>(window, "cancelButton"), Qt::LeftButton);
            });
    });
    QString firstAuthor;
    program.modals().onNextModal(chooseFile(path));
    program.modals().onNextModal([&](QWidget *window) {
        // In the other two outcomes this action leaves the window alone: the timer's click or the
        // failed reading closes it.
        if (outcome != QLatin1String("imported"))
            return; // it closes by itself
        auto *import = control<QPushButton>(window, "importButton");
        // The wait runs the event loop inside the action, which lets the reading finish and fill
        // the preview. The button becoming enabled is the sign that it has.
        QTRY_VERIFY_WITH_TIMEOUT(import->isEnabled(), 30000);
        QVERIFY(control<QProgressBar>(window, "readingBar")->isHidden());
        firstAuthor = control<QTableWidget>(window, "previewGrid")->item(0, 0)->text();
        QTest::mouseClick(import, Qt::LeftButton);
    });
    // The progress windows of the work that follows are left to show; the message is answered.
    for (int window = 0; window < 4; ++window)
        program.modals().onNextModal([](QWidget *window) { ModalDriver::answerBox(window, QMessageBox::Ok); });
    Form1->findChild<QAction *>("ActionImportCsv")->trigger();
    // Both conditions are needed: the runner can be idle while a message is still open, and no
    // window may be open for a moment while work is still going on. The cancelled case has no box
    // to wait for.
    QTRY_VERIFY_WITH_TIMEOUT(!runner::busy() && !QApplication::activeModalWidget(), 60000);

    QVERIFY(shown.seen);
    QVERIFY(shown.reading);
    QVERIFY(!shown.importEnabled);
    QVERIFY(shown.barShown);
    QVERIFY(shown.cancelFocused);
    QCOMPARE(shown.previewRows, 0);
    if (outcome == QLatin1String("imported")) {
        QCOMPARE(firstAuthor, QStringLiteral("Автор 0"));
        QCOMPARE(program.modals().messages().size(), 1);
        QVERIFY2(program.modals().messages().first().startsWith(QStringLiteral("Добавлено книг: 80000.")),
                 qPrintable(program.modals().messages().first()));
        // The fixture's three books and the imported ones, 80003 in all.
        QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books")),
                 QStringList{QString::number(3 + rows)});
        // Leaves before the final comparison, which holds for the two outcomes that write nothing.
        return;
    }
    if (outcome == QLatin1String("cancelled")) {
        // The user asked for the cancel, so no message follows it.
        QCOMPARE(program.modals().messages(), QStringList());
    } else {
        QCOMPARE(program.modals().messages().size(), 1);
        QVERIFY2(program.modals().messages().first().contains(
                     QStringLiteral("кавычка, открытая в строке %1, не закрыта").arg(rows + 2)),
                 qPrintable(program.modals().messages().first()));
    }
    QCOMPARE(fileBytes(program.catalogue().path()), before);
}

void TestCatalogueMenu::savePdf()
{
    ProgramFixture program(places, books);
    program.start();
    // No suffix is given; the message and the file found below show that ".pdf" was added.
    const QString path = QDir(program.folder()).filePath(QStringLiteral("полки"));
    program.modals().onNextModal(chooseFile(path));
    Form1->findChild<QAction *>("ActionSavePdf")->trigger();
    QTRY_COMPARE(program.modals().boxes().size(), 1);
    QCOMPARE(program.modals().messages().first(),
             QStringLiteral("Список сохранён в \"%1.pdf\": 3 книги, страниц: 1.").arg(QDir::toNativeSeparators(path)));
    // A PDF file starts with these characters, so an empty or unfinished file with the right name
    // would not pass.
    QVERIFY(fileBytes(path + QStringLiteral(".pdf")).startsWith("%PDF"));
}

void TestCatalogueMenu::printDialogClosedPrintsNothing()
{
    // The function gives a reason, or null when the dialog can be driven from here. A dialog of
    // the system's own is not a widget that the queued action could close.
    if (const char *why = printDialogIsTheSystems())
        QSKIP(why);
    ProgramFixture program(places, books);
    program.start();
    bool dialogShown = false;
    program.modals().onNextModal([&dialogShown](QWidget *window) {
        dialogShown = window->objectName() == QLatin1String("PrintDialog");
        window->close();
    });
    // The shortcut is pressed on the main window instead of triggering the action, so the key
    // binding is covered too.
    QTest::keyClick(Form1, Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(dialogShown);
    // No action left in the queue means that the print dialog used up the one that was queued; the
    // empty message list then shows that closing it reported nothing.
    QTRY_COMPARE(program.modals().pendingActions(), 0);
    QCOMPARE(program.modals().messages(), QStringList());
}

// A Goodreads export through the preview into a place chosen there; the
// catalogue out as a Tellico file, which reads back with every book.
void TestCatalogueMenu::otherProgramsThroughMenu()
{
    ProgramFixture program(places, books);
    program.start();
    auto *foreign = Form1->findChild<ForeignExchange *>();
    QVERIFY(foreign);
    QString summary;
    program.modals().onNextModal(chooseFile(QFINDTESTDATA("data/foreign/goodreads.csv")));
    program.modals().onNextModal([&](QWidget *window) {
        auto *preview = qobject_cast<ForeignImportWindow *>(window);
        QVERIFY(preview);
        summary = control<QLabel>(preview, "Summary")->text();
        control<QComboBox>(preview, "PlaceName")->setCurrentText(QStringLiteral("Дача"));
        // This file offers no column to take places from, so the choice must be closed and the
        // place set above applies to all three books.
        QVERIFY(!control<QRadioButton>(preview, "PlacesFromColumn")->isEnabled());
        // Return goes to the window and not to a button, so this also checks that the import is
        // what the key starts by default.
        QTest::keyClick(preview, Qt::Key_Return);
    });
    foreign->ActionImportForeign->trigger();
    QTRY_COMPARE(program.modals().boxes().size(), 1);
    QVERIFY2(summary.contains(QStringLiteral("Файл: Goodreads (CSV)")) && summary.contains(QStringLiteral("My Review")),
             qPrintable(summary));
    QVERIFY2(program.modals().messages().first().startsWith(QStringLiteral("Добавлено книг: 3.")),
             qPrintable(program.modals().messages().first()));
    // Two of the fixture's books are already at place 2, "Дача", and the three imported ones join
    // them.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books WHERE Place = 2")), QStringList{"5"});

    const QString path = QDir(program.folder()).filePath(QStringLiteral("Книги.tc"));
    program.modals().onNextModal(chooseFile(path));
    foreign->ActionExportTellico->trigger();
    // The list of boxes keeps growing through the test: the import's report is the first and the
    // export's the second.
    QTRY_COMPARE(program.modals().boxes().size(), 2);
    // Three books from the fixture and three imported. Reading the file with the program's own
    // reader checks that the books come back, not how the file is laid out.
    QCOMPARE(exchange::readForeign(path).bookCount, 6);
}

// The windows need a full QApplication, which this macro creates, so unlike a GUI-less test this
// one needs a display or a platform plugin that stands in for it.
QTEST_MAIN(TestCatalogueMenu)
#include "tst_catalogue_menu.moc"
