// A book's details in the windows: the editor's "Подробно" part on catalogues
// made for each test, what reaches the file, what another copy of the
// program did meanwhile, and the values the editor refuses.

#include "Book.h"
#include "CatalogueDoor.h"
#include "Controls.h"
#include "ProgramFixture.h"
#include "Typing.h"
#include "Unit1.h"
#include "Unit2.h"
#include "data/UserSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

const QList<PlaceRow> places = {{"Кабинет", ""}, {"Дача", ""}};
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Том 1"},
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},
};

void openToChange()
{
    Form1->N8->trigger();
}

template<typename T>
T *part(const char *name)
{
    return control<T>(Form2->Details, name);
}

catalogue::BookFacts factsInFile(const ProgramFixture &program, qint64 key)
{
    const catalogue::Database db =
        catalogue::openCatalogue(const_cast<ProgramFixture &>(program).catalogue().path(), catalogue::Access::Read);
    return catalogue::readFacts(db.get(), key);
}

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
    QTest::keyClick(part<QLineEdit>("personEdit"), Qt::Key_Return);
    typeText(part<QLineEdit>("labelEdit"), QStringLiteral("подарок"));
    QTest::keyClick(part<QLineEdit>("labelEdit"), Qt::Key_Return);
    part<QCheckBox>("wantedCheck")->setChecked(true);
}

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
};

// Closed, the editor is the designed window; open, it grows downward and
// nothing above moves; the part comes after the designed controls in the tab order.
void TestBookDetails::closedAsDesignedOpenGrowsDownward()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QCOMPARE(Form2->size(), QSize(549, 204));
        QVERIFY(!Form2->Details->isVisible());
        const QList<QWidget *> designed = {Form2->Edit1, Form2->Edit2, Form2->ComboBox1, Form2->Button3,
                                           Form2->Edit3, Form2->Edit6, Form2->Button4, Form2->Button1,
                                           Form2->Button2, Form2->ButtonDetails};
        QList<QRect> before;
        for (QWidget *widget : designed)
            before << widget->geometry();
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        QTRY_COMPARE(Form2->size(), TForm2::openSize());
        QVERIFY(Form2->Details->isVisible());
        QCOMPARE(Form2->Details->y(), 204);
        for (qsizetype i = 0; i < designed.size(); ++i)
            QCOMPARE(designed[i]->geometry(), before[i]);
        QCOMPARE(QApplication::focusWidget(), Form2->Details->firstField()->focusProxy()
                                                  ? Form2->Details->firstField()->focusProxy()
                                                  : Form2->Details->firstField());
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
    QCOMPARE(userSettings()->value(QStringLiteral("editor/detailsOpen")).toBool(), true);
    // The next run of the program opens the editor with the part open.
    program.stop();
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
        typeText(part<QLineEdit>("personEdit"), QStringLiteral("Кукрыниксы"));
        part<QComboBox>("roleBox")->setCurrentText(QStringLiteral("художник"));
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QCOMPARE(program.modals().messages(), QStringList());
    catalogue::BookFacts expected = typedFacts();
    expected.people << catalogue::BookPerson{QStringLiteral("художник"), QStringLiteral("Кукрыниксы")};
    QCOMPARE(factsInFile(program, 2), expected);
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Avtor, Name FROM Books WHERE IDKey = 2")),
             QStringList{"Пушкин А. С.|Евгений Онегин"});

    QVERIFY(selectBookRow("1"));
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
        writeFactsInFile(program, 1, other);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        QTRY_COMPARE(program.modals().messages().size(), 1);
        QVERIFY(program.modals().messages().first().contains(QStringLiteral("Метки: из другого окна")));
        QCOMPARE(factsInFile(program, 1), other);
        QVERIFY(Form2->isVisible());
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QCOMPARE(factsInFile(program, 1), typedFacts());
}

void TestBookDetails::refusedInput_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("said");
    QTest::newRow("year not a number") << "yearEdit" << "19в8" << "в поле «Год» не целое положительное число: «19в8»";
    QTest::newRow("year before print") << "yearEdit" << "1449" << "год издания 1449 — не от 1450 до";
    QTest::newRow("pages zero") << "pagesEdit" << "0" << "в поле «Страниц» не целое положительное число: «0»";
    QTest::newRow("volumes a word") << "volumesEdit" << "мн" << "в поле «Томов» не целое положительное число";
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
        Form2->Edit2->setText(QStringLiteral("Анна Каренина"));
        auto *edit = part<QLineEdit>(field.toLatin1().constData());
        typeText(edit, typed);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        QTRY_COMPARE(program.modals().messages().size(), 1);
        QVERIFY2(program.modals().messages().first().contains(said), qPrintable(program.modals().messages().first()));
        QCoreApplication::processEvents();
        QVERIFY(Form2->isVisible());
        QCOMPARE(Form2->Edit2->text(), QStringLiteral("Анна Каренина"));
        QCOMPARE(edit->text(), typed);
    }));
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Name FROM Books WHERE IDKey = 1")),
             QStringList{"Война и мир"});
    QCOMPARE(factsInFile(program, 1), catalogue::BookFacts());
}

QTEST_MAIN(TestBookDetails)
#include "tst_bookdetails.moc"
