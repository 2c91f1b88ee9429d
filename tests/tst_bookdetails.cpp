// A book's details in the windows: the editor's "Подробно" part on catalogues
// made for each test, what reaches the file, what another copy of the
// program did meanwhile, and the values the editor refuses.

#include "Book.h"
#include "BookViews.h"
#include "CatalogueDoor.h"
#include "CatalogueStatements.h"
#include "PlaceSummary.h"
#include "SeriesList.h"
#include "ScanWindow.h"
#include "SeriesWindow.h"
#include "SystemLimits.h"
#include "Controls.h"
#include "ProgramFixture.h"
#include "Typing.h"
#include "Unit1.h"
#include "Unit2.h"
#include "data/UserSettings.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QInputDialog>
#include <QProcess>
#include <QTableWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// The place number in a BookRow counts from 1 in this order, so 1 stands for "Кабинет" and 2 for
// "Дача". The scanning test reads that 1 back from the Place column, so new places belong at the
// end.
const QList<PlaceRow> places = {{"Кабинет", ""}, {"Дача", ""}};
// The tests reach these books by key, 1 for "Война и мир" and 2 for "Евгений Онегин", which
// follows the order here. Putting a row in front would shift the keys under selectBookRow and
// factsInFile.
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Том 1"},
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},
};

// Handed to whileShown as the step that brings up Form2 on the book selected in the main list, so
// a test that cares which book it is calls selectBookRow first.
void openToChange()
{
    Form1->N8->trigger();
}

// The search starts at Form2->Details, not at the window, so the tests name just the controls of
// the details part here. The designed controls are reached as members of Form2.
template<typename T>
T *part(const char *name)
{
    return control<T>(Form2->Details, name);
}

// Opens a connection of its own with read access and asks the file, so a comparison shows what was
// really stored and not what the editor still holds. The const_cast lets the tests' const
// reference reach catalogue().
catalogue::BookFacts factsInFile(const ProgramFixture &program, qint64 key)
{
    const catalogue::Database db =
        catalogue::openCatalogue(const_cast<ProgramFixture &>(program).catalogue().path(), catalogue::Access::Read);
    return catalogue::readFacts(db.get(), key);
}

// Writes past the editor through a second connection. Before start() it prepares a book; while
// Form2 is open it plays the other copy of the program.
void writeFactsInFile(ProgramFixture &program, qint64 key, const catalogue::BookFacts &facts)
{
    const catalogue::Database db = catalogue::openCatalogue(program.catalogue().path(), catalogue::Access::Write);
    catalogue::writeFacts(db.get(), key, facts);
}

// Details as a person types them into the open part.
void typeDetails()
{
    part<QComboBox>("seriesBox")->setFocus();
    typeText(part<QComboBox>("seriesBox")->lineEdit(), QStringLiteral("Собрание сочинений"));
    typeText(part<QLineEdit>("volumeEdit"), QStringLiteral("3"));
    typeText(part<QLineEdit>("volumesEdit"), QStringLiteral("12"));
    typeText(part<QLineEdit>("yearEdit"), QStringLiteral("1978"));
    typeText(part<QLineEdit>("personEdit"), QStringLiteral("Ланн Е."));
    // Return moves the typed name into the people list and leaves the editor open, which the lines
    // after it rely on. The role box is not touched, so the person gets the role it already shows,
    // "переводчик" in typedFacts().
    QTest::keyClick(part<QLineEdit>("personEdit"), Qt::Key_Return);
    typeText(part<QLineEdit>("labelEdit"), QStringLiteral("подарок"));
    QTest::keyClick(part<QLineEdit>("labelEdit"), Qt::Key_Return);
    part<QCheckBox>("wantedCheck")->setChecked(true);
}

// The mirror of typeDetails(): a value changed in one must be changed in the other, or the save
// tests fail. The volume is text, since numbers such as "10а" occur, while the year and the number
// of volumes are integers.
catalogue::BookFacts typedFacts()
{
    catalogue::BookFacts facts;
    facts.series = QStringLiteral("Собрание сочинений");
    facts.volume = QStringLiteral("3");
    facts.seriesVolumes = 12;
    facts.year = 1978;
    facts.people = {{QStringLiteral("переводчик"), QStringLiteral("Ланн Е.")}};
    facts.labels = {QStringLiteral("подарок")};
    facts.wanted = true;
    return facts;
}

} // namespace

// Each test builds its own ProgramFixture with its own catalogue, so what one writes is not in the
// next one's file. Form1 and Form2 are reached as globals and are usable just between start() and
// stop(). A slot ending in _data is run by Qt Test to supply rows to the test of the same name.
class TestBookDetails : public QObject
{
    Q_OBJECT
private slots:
    void closedAsDesignedOpenGrowsDownward();
    void openStateRemembered();
    void savedAndShownAgain();
    void changedMeanwhileRefusedAsToday();
    void refusedInput_data();
    void refusedInput();
    void volumesOfOneSetAreNotRepeats_data();
    void volumesOfOneSetAreNotRepeats();
    void searchFindsDetails_data();
    void searchFindsDetails();
    void filterSurvivesRebuilds();
    void filterAndColumnsChosenInTheirWindows();
    void columnsAfterTheList();
    void seriesWindowMissingVolumes();
    void printedSeriesAndWantedLists();
    void wantedLeftOffShelvesCountedApart();
    void scanningAWantedBookMarksItBought();
};

// Closed, the editor is the designed window; open, it grows downward and
// nothing above moves; the part comes after the designed controls in the tab order.
void TestBookDetails::closedAsDesignedOpenGrowsDownward()
{
    ProgramFixture program(places, books);
    program.start();
    // The first callable opens the window and the lambda works in it while it is up. A check that
    // fails inside the lambda returns from the lambda alone, so the outer QVERIFY stands for the
    // opening itself.
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QCOMPARE(Form2->size(), QSize(549, 204));
        QVERIFY(!Form2->Details->isVisible());
        const QList<QWidget *> designed = {Form2->Edit1, Form2->Edit2, Form2->ComboBox1, Form2->Button3,
                                           Form2->Edit3, Form2->Edit6, Form2->Button4, Form2->Button1,
                                           Form2->Button2, Form2->ButtonDetails};
        // Taken before the click, so the loop below can compare every designed control with its
        // own earlier rectangle, position and size alike.
        QList<QRect> before;
        for (QWidget *widget : designed)
            before << widget->geometry();
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        // The new size may arrive through the event loop, so the check is repeated until it holds
        // or times out. The plain checks after it depend on this wait.
        QTRY_COMPARE(Form2->size(), TForm2::openSize());
        QVERIFY(Form2->Details->isVisible());
        // 204 is the height of the closed window, so the part begins exactly where the designed
        // area ends.
        QCOMPARE(Form2->Details->y(), 204);
        for (qsizetype i = 0; i < designed.size(); ++i)
            QCOMPARE(designed[i]->geometry(), before[i]);
        // A widget with a focus proxy passes the focus on to it, and focusWidget() then reports
        // the proxy. The expected widget is therefore the proxy where there is one and the field
        // itself otherwise.
        QCOMPARE(QApplication::focusWidget(), Form2->Details->firstField()->focusProxy()
                                                  ? Form2->Details->firstField()->focusProxy()
                                                  : Form2->Details->firstField());
        // Walks the seam between the two groups: from Button4 one Tab reaches ButtonDetails, and
        // the next one lands somewhere inside the part. The focus widget is asked for again before
        // each key, because the previous key moved it.
        Form2->Button4->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form2->ButtonDetails);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(Form2->Details->isAncestorOf(QApplication::focusWidget()));
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        QTRY_COMPARE(Form2->size(), QSize(549, 204));
    }));
}

void TestBookDetails::openStateRemembered()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
    }));
    // Checked before stop(), so the setting has to be stored by the time the editor has closed,
    // not at the program's end. A missing key would read as false and fail here.
    QCOMPARE(userSettings()->value(QStringLiteral("editor/detailsOpen")).toBool(), true);
    // The next run of the program opens the editor with the part open.
    program.stop();
    // Nothing is clicked in this second run, so the open part can come from the stored setting
    // alone.
    program.start();
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QCOMPARE(Form2->size(), TForm2::openSize());
        QVERIFY(Form2->Details->isVisible());
    }));
}

// What is typed reaches the file in the one save, and the next opening of the
// book shows it; a person or label typed and not yet added counts.
void TestBookDetails::savedAndShownAgain()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("2"));
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        typeDetails();
        // This second name gets no Return and stays in the edit when Button1 is clicked; the save
        // has to pick it up. Its role is chosen after the name, so the role must be read at that
        // moment too.
        typeText(part<QLineEdit>("personEdit"), QStringLiteral("Кукрыниксы"));
        part<QComboBox>("roleBox")->setCurrentText(QStringLiteral("художник"));
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QCOMPARE(program.modals().messages(), QStringList());
    catalogue::BookFacts expected = typedFacts();
    // Goes after "Ланн Е.", because the comparison expects the people in the order they were
    // entered.
    expected.people << catalogue::BookPerson{QStringLiteral("художник"), QStringLiteral("Кукрыниксы")};
    QCOMPARE(factsInFile(program, 2), expected);
    // Saving details must leave the book's own author and title as they were.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Avtor, Name FROM Books WHERE IDKey = 2")),
             QStringList{"Пушкин А. С.|Евгений Онегин"});

    QVERIFY(selectBookRow("1"));
    // Book 1 has no details, and opening it between two openings of book 2 shows that the fields
    // are emptied for another book. It also means the values seen next were read again and are not
    // left over from typing. The body is empty because the box is read after the window has
    // closed.
    QVERIFY(program.modals().whileShown(Form2, openToChange, [] {}));
    QCOMPARE(part<QComboBox>("seriesBox")->currentText(), QString());
    QVERIFY(selectBookRow("2"));
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QCOMPARE(part<QComboBox>("seriesBox")->currentText(), QStringLiteral("Собрание сочинений"));
        QCOMPARE(part<QLineEdit>("volumeEdit")->text(), QStringLiteral("3"));
        QCOMPARE(part<QTreeWidget>("peopleList")->topLevelItemCount(), 2);
        QCOMPARE(part<QListWidget>("labelsList")->item(0)->text(), QStringLiteral("подарок"));
        QVERIFY(part<QCheckBox>("wantedCheck")->isChecked());
    }));
}

// Another copy of the program gave the book a label meanwhile: nothing is
// written, what the book holds now is shown, and a second save writes.
void TestBookDetails::changedMeanwhileRefusedAsToday()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    catalogue::BookFacts other;
    other.labels = {QStringLiteral("из другого окна")};
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        typeDetails();
        // The order matters: the editor has already read book 1 and been filled in, and the file
        // changes just before the save. Written before the opening, the label would simply be part
        // of what the editor had read.
        writeFactsInFile(program, 1, other);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        QTRY_COMPARE(program.modals().messages().size(), 1);
        QVERIFY(program.modals().messages().first().contains(QStringLiteral("Метки: из другого окна")));
        // The whole set is compared, so a save that wrote even one typed field before stopping
        // would show.
        QCOMPARE(factsInFile(program, 1), other);
        QVERIFY(Form2->isVisible());
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    // The second save replaces the set and does not merge it: the label "из другого окна" is gone
    // and "подарок" is the one left.
    QCOMPARE(factsInFile(program, 1), typedFacts());
}

void TestBookDetails::refusedInput_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("said");
    QTest::newRow("year not a number") << "yearEdit" << "19в8" << "в поле «Год» не целое положительное число: «19в8»";
    // 1449 is one below the lowest year accepted, 1450. The expected text stops at "до", which
    // leaves the upper bound out of the test.
    QTest::newRow("year before print") << "yearEdit" << "1449" << "год издания 1449 — не от 1450 до";
    // Zero is a number but not a positive one, so it gets the same words as text that is no number
    // at all.
    QTest::newRow("pages zero") << "pagesEdit" << "0" << "в поле «Страниц» не целое положительное число: «0»";
    QTest::newRow("volumes a word") << "volumesEdit" << "мн" << "в поле «Томов» не целое положительное число";
    // The volume itself is fine here; it is refused because the series box is empty, so the
    // message speaks of the series name.
    QTest::newRow("volume without series") << "volumeEdit" << "2" << "название серии пустое";
}

// Refused with the field named: the book is not saved, the editor stays
// open and filled, the focus in the field.
void TestBookDetails::refusedInput()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, said);
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        // A valid change to the title goes along with the bad detail. The file must still say
        // "Война и мир" afterwards, which shows that the refusal holds back the whole save and not
        // just the details.
        Form2->Edit2->setText(QStringLiteral("Анна Каренина"));
        // The temporary byte array lives to the end of this statement, long enough for the lookup
        // by name.
        auto *edit = part<QLineEdit>(field.toLatin1().constData());
        typeText(edit, typed);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        QTRY_COMPARE(program.modals().messages().size(), 1);
        QVERIFY2(program.modals().messages().first().contains(said), qPrintable(program.modals().messages().first()));
        // Lets queued events run first, so a close or a refill still waiting in the queue would be
        // seen by the checks below.
        QCoreApplication::processEvents();
        QVERIFY(Form2->isVisible());
        QCOMPARE(Form2->Edit2->text(), QStringLiteral("Анна Каренина"));
        QCOMPARE(edit->text(), typed);
    }));
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Name FROM Books WHERE IDKey = 1")),
             QStringList{"Война и мир"});
    // A default BookFacts is what a book with no details reads as.
    QCOMPARE(factsInFile(program, 1), catalogue::BookFacts());
}

namespace {

// A set with gaps, a series, a wanted book, labels and people.
const QList<BookRow> library = {
    {"Толстой Л. Н.", "Том второй", 1, ""},          // 1
    {"Толстой Л. Н.", "Том десятый", 1, ""},         // 2
    {"Толстой Л. Н.", "Том десятый, часть 2", 1, ""}, // 3
    {"Ильф И., Петров Е.", "Двенадцать стульев", 2, ""}, // 4
    {"Лондон Д.", "Мартин Иден", 2, ""},             // 5
};

// Fills in details by key, 1 to 5 in the order of the library rows, so the two must be changed
// together. It goes straight to the file; the tests call it before start() or before reading the
// file, so the details are there from the first reading.
void writeLibrary(ProgramFixture &program)
{
    const catalogue::Database db = catalogue::openCatalogue(program.catalogue().path(), catalogue::Access::Write);
    // The same name and the same 12 make the three books one series. Volumes 2, 10 and "10а" leave
    // 1, 3–9, 11 and 12 missing, and they sort differently as text and as numbers.
    const auto set = [&](qint64 key, const QString &volume) {
        catalogue::BookFacts facts;
        facts.series = QStringLiteral("Собрание сочинений в 12 томах");
        facts.volume = volume;
        facts.seriesVolumes = 12;
        catalogue::writeFacts(db.get(), key, facts);
    };
    set(1, QStringLiteral("2"));
    set(2, QStringLiteral("10"));
    set(3, QStringLiteral("10а"));
    // In a series but without a volume number, so nothing can be missing from it. "Ёлка" is spelt
    // with ё for the search test that types "елка".
    catalogue::BookFacts chairs;
    chairs.series = QStringLiteral("Жизнь замечательных людей");
    chairs.labels = {QStringLiteral("Ёлка"), QStringLiteral("детские")};
    chairs.publisher = QStringLiteral("Художественная литература");
    catalogue::writeFacts(db.get(), 4, chairs);
    // The one wanted book, which the shelf lists leave out and the scanning test finds by this
    // ISBN. Its label "детские" is shared with book 4, so a filter on that label gives two books.
    catalogue::BookFacts martin;
    martin.people = {{QStringLiteral("переводчик"), QStringLiteral("Ланн Е.")}};
    martin.labels = {QStringLiteral("детские")};
    martin.wanted = true;
    martin.isbn = QStringLiteral("5170904347");
    catalogue::writeFacts(db.get(), 5, martin);
}

// Reads the texts from the grid's model in the order shown. Column 0 holds the key, the list's own
// columns end at 4, and chosen details begin at 5.
QStringList listed(int column)
{
    QStringList values;
    for (int row = 0; row < Form1->DBGrid1->model()->rowCount(); ++row)
        values << Form1->DBGrid1->model()->index(row, column).data().toString();
    return values;
}

// "-" sends the text to standard output, and -layout keeps the cells of one printed row on one
// line. simplified() then turns runs of spaces and line breaks into single spaces, so a phrase is
// found even where the page wrapped it. If the tool does not finish in 60 seconds the result is
// empty.
QString pdfText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

} // namespace

void TestBookDetails::volumesOfOneSetAreNotRepeats_data()
{
    QTest::addColumn<QString>("volume");
    QTest::addColumn<int>("questions");
    QTest::newRow("the next volume") << "2" << 0;
    QTest::newRow("the same volume") << "1" << 1;
}

// Adding a volume of a set the catalogue has another volume of asks nothing;
// the same volume again is a copy, and the editor asks.
void TestBookDetails::volumesOfOneSetAreNotRepeats()
{
    QFETCH(QString, volume);
    QFETCH(int, questions);
    ProgramFixture program(places, {{"Чехов А. П.", "Собрание сочинений", 1, ""}});
    catalogue::BookFacts first;
    first.series = QStringLiteral("Собрание сочинений в 12 томах");
    first.volume = QStringLiteral("1");
    writeFactsInFile(program, 1, first);
    program.start();
    // With Yes as the answer the save goes ahead even when the question comes up, so both rows end
    // with two books and differ in the number of messages.
    program.modals().setAnswer(QMessageBox::Yes);
    QVERIFY(program.modals().whileShown(Form2, [] { Form1->N7->trigger(); }, [&] {
        Form2->Edit1->setText(QStringLiteral("Чехов А. П."));
        Form2->Edit2->setText(QStringLiteral("Собрание сочинений"));
        pickFromList(Form2->ComboBox1, QStringLiteral("Кабинет"));
        // Fills in the series and volume 1 of the book already there; the volume is then
        // overwritten with the row's value. The order matters, since showFacts after setText would
        // put "1" back.
        Form2->Details->showFacts(first);
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        part<QLineEdit>("volumeEdit")->setText(volume);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        QTRY_VERIFY(!Form2->isVisible());
    }));
    QCOMPARE(program.modals().messages().size(), questions);
    // Ordered by book, the old one comes first: "1", "2" for the next volume and "1", "1" for the
    // copy.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Number FROM BookSeries ORDER BY Book")),
             (QStringList{"1", volume}));
}

// The search looks in the series, the people beside the author, the
// publisher and the labels too, folding case and ё/е.
void TestBookDetails::searchFindsDetails_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("series") << "замечательных" << QStringList{"4"};
    QTest::newRow("translator") << "ланн" << QStringList{"5"};
    QTest::newRow("publisher") << "ХУДОЖЕСТВЕННАЯ" << QStringList{"4"};
    QTest::newRow("label, ё as е") << "елка" << QStringList{"4"};
    QTest::newRow("label of two") << "детск" << QStringList{"4", "5"};
    QTest::newRow("author as before") << "Толстой" << QStringList{"1", "2", "3"};
}

void TestBookDetails::searchFindsDetails()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    ProgramFixture program(places, library);
    writeLibrary(program);
    program.start();
    Form1->Edit1->setText(text);
    Form1->ToolButton9Click(Form1);
    QStringList keys = listed(0);
    // The order on screen is not what is tested here. Sorting as text is enough while the keys
    // have one digit.
    std::sort(keys.begin(), keys.end());
    QCOMPARE(keys, found);
}

// Unlike the search, the filter holds through the refresh, a resize and the
// editor's close, until it is cleared; the status line says it.
void TestBookDetails::filterSurvivesRebuilds()
{
    ProgramFixture program(places, library);
    writeLibrary(program);
    program.start();
    BookFilter filter;
    // The label's key is given out when the details are written, so it is looked up by name and
    // not assumed.
    filter.label = program.catalogue().rows(QStringLiteral("SELECT IDLabel FROM Labels WHERE Name = 'детские'")).value(0).toLongLong();
    filter.labelName = QStringLiteral("детские");
    Form1->findChild<BookViews *>()->setFilter(filter);
    Form1->rebuildKeepingSearch();
    QCOMPARE(listed(0), (QStringList{"4", "5"}));
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Книг: 2 из 5 · метка «детские»"));
    // N9 refreshes the list and drops the search text's effect, as the end of this test shows, so
    // the filter has to outlast it.
    Form1->N9->trigger();
    Form1->resize(Form1->size() + QSize(40, 30));
    QCoreApplication::processEvents();
    QVERIFY(program.modals().whileShown(Form2, [] { Form1->N7->trigger(); }, [] {}));
    QCOMPARE(listed(0), (QStringList{"4", "5"}));
    // Combined with the search text.
    Form1->Edit1->setText(QStringLiteral("Лондон"));
    // Search and filter narrow together: the label gives books 4 and 5, and "Лондон" leaves 5. The
    // status line still counts out of all 5 books, not out of the 2 filtered.
    Form1->ToolButton9Click(Form1);
    QCOMPARE(listed(0), QStringList{"5"});
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Найдено книг: 1 из 5 · метка «детские»"));
    QVERIFY(Form1->findChild<BookViews *>()->ActionClearFilter->isEnabled());
    Form1->findChild<BookViews *>()->ActionClearFilter->trigger();
    QCOMPARE(listed(0).size(), 1); // the search stays
    Form1->N9->trigger();
    QCOMPARE(listed(0).size(), 5);
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Книг: 5"));
}

// The filter's and the columns' windows, driven as a person would.
void TestBookDetails::filterAndColumnsChosenInTheirWindows()
{
    ProgramFixture program(places, library);
    writeLibrary(program);
    program.start();
    // Set up before the trigger, because the window is modal and has to be dealt with while it is
    // up.
    program.modals().onNextModal([](QWidget *modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("FilterWindow"));
        auto *series = control<QComboBox>(modal, "seriesBox");
        QCOMPARE(QApplication::focusWidget(), series);
        series->setCurrentIndex(series->findText(QStringLiteral("Собрание сочинений в 12 томах")));
        QTest::keyClick(series, Qt::Key_Return); // "Показать", the default
    });
    Form1->findChild<BookViews *>()->ActionFilter->trigger();
    QTRY_COMPARE(listed(0), (QStringList{"1", "2", "3"}));
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Книг: 3 из 5 · серия «Собрание сочинений в 12 томах»"));
    program.modals().onNextModal([](QWidget *modal) {
        auto *list = control<QListWidget>(modal, "columnsList");
        list->item(2)->setCheckState(Qt::Checked); // "Том"
        QTest::keyClick(list, Qt::Key_Escape); // nothing changes
    });
    Form1->findChild<BookViews *>()->ActionColumns->trigger();
    // Two windows so far, the filter's and this one. Waiting for the count makes sure the Escape
    // has been handled before the columns are counted.
    QTRY_COMPARE(program.modals().handled(), 2);
    QCOMPARE(Form1->DBGrid1->FieldCount(), 5);
    program.modals().onNextModal([](QWidget *modal) {
        auto *list = control<QListWidget>(modal, "columnsList");
        list->item(2)->setCheckState(Qt::Checked);
        static_cast<QDialog *>(modal)->accept();
    });
    Form1->findChild<BookViews *>()->ActionColumns->trigger();
    QTRY_COMPARE(Form1->DBGrid1->FieldCount(), 6);
    // The series filter chosen above still holds, so there are three rows and no empty volumes.
    QCOMPARE(listed(5), (QStringList{"2", "10", "10а"}));
}

// With no detail shown the list's statement is the one it always was; a
// detail shown comes after the list's own columns with its width, sorts
// volume numbers by value, and is kept for the next run.
void TestBookDetails::columnsAfterTheList()
{
    ProgramFixture program(places, library);
    writeLibrary(program);
    program.start();
    // The text of SQL ends every line with a carriage return and line feed, the last one too,
    // hence the extra pair after the join.
    QCOMPARE(Form1->ADOQuery1->SQL->Text(), catalogue::bookListStatement().join(QStringLiteral("\r\n")) + "\r\n");
    // Asked for as volume, then series, but shown and stored as series, then volume: column 5 is
    // "Серия" and 6 is "Том". The order of the request does not count.
    Form1->findChild<BookViews *>()->showColumns({catalogue::BookField::Volume, catalogue::BookField::Series});
    Form1->N9->trigger();
    QCOMPARE(Form1->DBGrid1->FieldCount(), 7);
    QCOMPARE(Form1->DBGrid1->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Серия"));
    QCOMPARE(Form1->DBGrid1->ColumnWidth(6), catalogue::bookField(catalogue::BookField::Volume).width);
    // Sorted as text, "10" would come before "2"; by value it is 2, 10, "10а".
    Form1->DBGrid1->sortBy(QStringLiteral("Том"));
    QStringList volumes = listed(6);
    volumes.removeAll(QString()); // books in no series
    QCOMPARE(volumes, (QStringList{"2", "10", "10а"}));
    QCOMPARE(userSettings()->value(QStringLiteral("list/columns")).toStringList(),
             (QStringList{"Series.Name", "BookSeries.Number"}));
    program.stop();
    program.start();
    // The list's 5 own columns and the 2 details, with showColumns not called again in this run.
    QCOMPARE(Form1->DBGrid1->FieldCount(), 7);
}

// Every gap from 1 to the highest number, and on to the set's number of
// volumes; Enter on a series shows its books in the main list.
void TestBookDetails::seriesWindowMissingVolumes()
{
    ProgramFixture program(places, library);
    writeLibrary(program);
    program.start();
    QStringList seen;
    // The rows are copied out while the window exists and compared after it has closed.
    program.modals().onNextModal([&](QWidget *modal) {
        auto *window = qobject_cast<SeriesWindow *>(modal);
        QVERIFY(window);
        for (const exchange::SeriesRow &series : window->list().series)
            seen << QStringLiteral("%1: %2 — %3")
                        .arg(series.name)
                        .arg(series.books.size())
                        .arg(catalogue::missingVolumesText(series.missing));
        auto *table = control<QTableWidget>(window, "seriesTable");
        table->setCurrentCell(1, 0); // "Собрание сочинений…", after "Жизнь…"
        QTest::keyClick(table, Qt::Key_Return);
    });
    Form1->findChild<BookViews *>()->ActionSeries->trigger();
    QTRY_COMPARE(program.modals().handled(), 1);
    // Volume "10а" fills no gap of its own. A run such as 3 to 9 is shortened to "3–9", while the
    // pair 11, 12 is written out. A series with no numbered volumes gives an empty text after the
    // dash.
    QCOMPARE(seen, (QStringList{"Жизнь замечательных людей: 1 — ",
                                "Собрание сочинений в 12 томах: 3 — нет томов: 1, 3–9, 11, 12"}));
    QCOMPARE(listed(0), (QStringList{"1", "2", "3"}));
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Книг: 3 из 5 · серия «Собрание сочинений в 12 томах»"));
}

// Both read back from their PDFs.
void TestBookDetails::printedSeriesAndWantedLists()
{
    // The returned text serves both as the condition and as the reason shown for skipping.
    if (pdfCannotBeReadBack())
        QSKIP(pdfCannotBeReadBack());
    ProgramFixture program(places, library);
    writeLibrary(program);
    // The program is not started: these lists are made from the catalogue file by its path,
    // without the main window.
    const QString path = program.catalogue().path();
    const QString seriesPdf = QDir(program.folder()).filePath(QStringLiteral("серии.pdf"));
    QVERIFY(exchange::saveShelfListPdf(exchange::seriesShelfList(exchange::readSeriesList(path)), seriesPdf).pages > 0);
    const QString series = pdfText(seriesPdf);
    QVERIFY2(series.contains(QStringLiteral("Собрание сочинений в 12 томах — томов в собрании: 12 · нет томов: 1, "
                                            "3–9, 11, 12 (3 книги)")),
             qPrintable(series));
    QVERIFY(series.indexOf(QStringLiteral("Том второй")) < series.indexOf(QStringLiteral("Том десятый")));

    const QString wantedPdf = QDir(program.folder()).filePath(QStringLiteral("хочу.pdf"));
    QVERIFY(exchange::saveShelfListPdf(exchange::readWantedList(path), wantedPdf).pages > 0);
    const QString wanted = pdfText(wantedPdf);
    // Author, title and ISBN are sought as one phrase, so they have to stand in one printed row.
    QVERIFY2(wanted.contains(QStringLiteral("Лондон Д. Мартин Иден ISBN 5170904347")), qPrintable(wanted));
    QVERIFY(!wanted.contains(QStringLiteral("Двенадцать стульев")));
}

void TestBookDetails::wantedLeftOffShelvesCountedApart()
{
    ProgramFixture program(places, library);
    writeLibrary(program);
    const QString path = program.catalogue().path();
    const exchange::ShelfList shelves = exchange::readShelfList(path, true);
    // Five books less the wanted one, which has a place number in the catalogue but does not stand
    // on the shelf yet.
    QCOMPARE(shelves.total, 4);
    QStringList titles;
    for (const exchange::ShelfPlace &place : shelves.places)
        for (const exchange::ShelfBook &book : place.books)
            titles << book.title + QStringLiteral(": ") + book.note;
    QVERIFY(!titles.join(u'|').contains(QStringLiteral("Мартин Иден")));
    QVERIFY(titles.contains(QStringLiteral("Том десятый: Собрание сочинений в 12 томах, т. 10")));
    const exchange::PlaceSummary summary = exchange::readPlaceSummary(path);
    QCOMPARE(summary.total, 4);
    QCOMPARE(summary.wanted, 1);
    // The leading space lets these words follow another sentence directly.
    QCOMPARE(exchange::wantedWords(summary), QStringLiteral(" Хочу купить: 1."));
}

// The wanted book scanned: asked, it is marked bought and put at the place chosen.
void TestBookDetails::scanningAWantedBookMarksItBought()
{
    ProgramFixture program(places, library);
    writeLibrary(program);
    program.start();
    lookup::setConsent(false); // no question about the lookup service first
    ScanWindow window(*Form1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString asked;
    // The answer has to be ready before Return is pressed on the scan, since that is what brings
    // up the question. The text asked is kept for the check after the dialog has gone.
    program.modals().onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        asked = dialog->labelText();
        dialog->setTextValue(QStringLiteral("Кабинет"));
        dialog->accept();
    });
    auto *scan = control<QLineEdit>(&window, "scanEdit");
    typeText(scan, QStringLiteral("5170904347"));
    QTest::keyClick(scan, Qt::Key_Return);
    QTRY_VERIFY(!asked.isEmpty());
    QVERIFY2(program.modals().messages().isEmpty(), qPrintable(program.modals().messages().join(u'|')));
    QCOMPARE(asked, QStringLiteral("«Лондон Д. — Мартин Иден» в списке «хочу купить». Отметить её купленной? "
                                   "Куда её поставить:"));
    // Buying clears the wanted mark and leaves the other details alone, as the label shows.
    QCOMPARE(factsInFile(program, 5).wanted, false);
    QCOMPARE(factsInFile(program, 5).labels, QStringList{"детские"});
    // The book was at place 2; "Кабинет", chosen by name in the dialog, has key 1.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Place FROM Books WHERE IDKey = 5")), QStringList{"1"});
    QVERIFY(control<QListWidget>(&window, "scannedList")->item(0)->text().endsWith(QStringLiteral("отмечена купленной")));
}

// Supplies main() with the QApplication the windows need. The .moc is included below because the
// class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestBookDetails)
#include "tst_bookdetails.moc"
