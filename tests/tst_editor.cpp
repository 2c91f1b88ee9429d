// The book editor on catalogues made for each test: opened from the main
// window to add or change a book, its checks, the place looked up by name, what
// reaches the catalogue file, and the main list rebuilt whenever it closes.

#include "ProgramFixture.h"
#include "SystemLimits.h"
#include "Typing.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// Each message is compared as a whole string, so a changed comma or quote in the editor's wording
// fails the tests. checks_data() also fixes which one wins when several fields are empty: author
// before title, title before place, one message per save.
const QString authorMissing = QStringLiteral("Не заполнено поле 'Автор', заполните пожалуйста.");
const QString titleMissing = QStringLiteral("Не заполнено поле 'Название', заполните пожалуйста.");
const QString placeMissing =
    QStringLiteral("Не заполнено поле 'Местоположение', заполните пожалуйста.");
// Expected when the picker holds a name that the catalogue no longer has, as in
// placeRenamedMeanwhile(). An empty picker gives placeMissing instead.
const QString placeNotFound =
    QStringLiteral("Выбранное местоположение не найдено, выберите его заново.");

// Not in alphabetical order, so the picker's order shows the query's.
const QList<PlaceRow> places = {
    {"Кабинет", "Письменный стол"},
    {"Антресоль", ""},
    {"Гостиная, шкаф 1", "Книжный шкаф у окна"},
};

// The third value is the key of a place, which follows the order of the list above counted from 1:
// 3 is "Гостиная, шкаф 1", 1 is "Кабинет", 2 is "Антресоль". Reordering the places would change
// the place of each book here and break the expected rows further down.
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 3, "Четыре тома"},
    {"Пушкин А. С.", "Евгений Онегин", 1, ""},
    {"Чехов А. П.", "Рассказы", 2, "Избранное"},
};

// Ordered by key so that the rows can be compared by position; a book added by a test then comes
// last, with key 4 after the three given here.
const QString allBooks = QStringLiteral("SELECT IDKey, Avtor, Name, Place, Des FROM Books ORDER BY IDKey");

// The same books as rows() returns them, columns joined by "|" and keys counted from 1. An empty
// note leaves a trailing "|", as in the second row, while a NULL would read "<null>", so the two
// can be told apart in a comparison.
const QStringList booksInFile = {
    "1|Толстой Л. Н.|Война и мир|3|Четыре тома",
    "2|Пушкин А. С.|Евгений Онегин|1|",
    "3|Чехов А. П.|Рассказы|2|Избранное",
};

// Handed to whileShown() as the step that brings up the editor; the lambda given after it then
// acts on the editor while it is shown. The selected book plays no part in what an added book
// starts from, which openers() checks.
void openToAdd()
{
    Form1->N7->trigger();
}

// Which book is opened depends on the current row of the main list, so tests that care about the
// book call selectBookRow() first. On an empty list the editor still opens, with blank fields and
// a blank key.
void openToChange()
{
    Form1->N8->trigger();
}

// Reads the items without opening the list. Opening it refills it from the catalogue and drops the
// choice, so a helper that opened the popup would change the very thing it reports.
QStringList pickerItems()
{
    QStringList items;
    for (int i = 0; i < Form2->ComboBox1->count(); ++i)
        items << Form2->ComboBox1->itemText(i);
    return items;
}

// Opens the place list, as a click on the picker does, and closes it again
// without a choice.
void openAndClosePicker()
{
    // The refill done on opening leaves no current item, so tests also use this to clear the place
    // of a book. QTRY_VERIFY returns from this helper alone when it fails: the test is marked as
    // failed, but the caller carries on with its next step.
    Form2->ComboBox1->showPopup();
    QTRY_VERIFY(Form2->ComboBox1->view()->isVisible());
    Form2->ComboBox1->hidePopup();
}

// Runs what a click left queued, a deferred Close among it, so that an editor
// still shown afterwards has stayed open.
void runQueued()
{
    // Without this step isVisible() right after a click could still be true for an editor whose
    // close is only waiting in the queue, and a test would take a closing editor for one that
    // stayed open.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The order is author, title, place, note. repeatQuestion() relies on the place being at index 2,
// since it cuts that entry out before comparing with what was typed.
QStringList editorFields()
{
    return {Form2->Edit1->text(), Form2->Edit2->text(), Form2->ComboBox1->currentText(),
            Form2->Edit3->text()};
}

// Returns the names of the bound columns, not the values shown. A field that has been let go gives
// an empty string, so five empty strings mean that the main window is detached from its list.
QStringList readerFields()
{
    return {Form1->DBEdit1->DataField(), Form1->DBEdit2->DataField(), Form1->DBEdit3->DataField(),
            Form1->DBEdit4->DataField(), Form1->DBEdit5->DataField()};
}

const QStringList boundReaders = {"№", "Автор", "Название", "Местоположение", "Примечание"};

} // namespace

// Each slot is run as a test of its own, and a slot ending in _data supplies the rows for the one
// it is named after. Every test builds its own ProgramFixture, so keys and rows start afresh.
// Values are mostly collected inside the lambda and compared after whileShown() returns, because a
// failing QCOMPARE in a lambda leaves only the lambda and not the test.
class TestEditor : public QObject
{
    Q_OBJECT
private slots:
    void windowAsDesigned();
    void maximisedAndRestored();
    void minimisedWithProgram_data();
    void minimisedWithProgram();
    void tabOrder();
    void typingLimitedButCodeTextKept();
    void openers_data();
    void openers();
    void checks_data();
    void checks();
    void addBook();
    void changeBook();
    void changeWithoutPickerKeepsPlace();
    void changedBookGone_data();
    void changedBookGone();
    void changedElsewhereMeanwhile_data();
    void changedElsewhereMeanwhile();
    void pickerRefilledOnEveryOpening();
    void pickerKeepsItemsWhenPlacesCannotBeRead();
    void closingWritesNothingButReloads_data();
    void closingWritesNothingButReloads();
    void addAfterChangeSavesSecondBook();
    void repeatQuestion_data();
    void repeatQuestion();
    void placeAddedThroughPlacesWindow();
    void keyNotWholeNumberRefused_data();
    void keyNotWholeNumberRefused();
    void placeRenamedMeanwhile();
    void longNoteSurvivesTitleChange();
    void closeWithFailingReloadStaysOpen_data();
    void closeWithFailingReloadStaysOpen();
};

// Checks the layout before the editor has ever been shown, then opens it once, because the
// visibility of the controls means something only in a shown window.
void TestEditor::windowAsDesigned()
{
    ProgramFixture program(places, books);
    program.start();
    // The ISBN row below the note moved the buttons and the bottom down by one row.
    QCOMPARE(Form2->size(), QSize(549, 204));
    QCOMPARE(Form2->BorderStyle(), bsSingle);
    QCOMPARE(Form2->Caption(), QStringLiteral("Добавить/изменить книгу"));
    // Rectangles are left, top, width, height. The right edges line up: 109 + 430 = 539 for the
    // long fields and 464 + 75 = 539 for the buttons at the right, 10 short of the window's width
    // of 549. The picker ends at 109 + 349 = 458, which leaves 6 before the button beside it.
    const QList<QPair<QWidget *, QRect>> placed = {
        {Form2->Edit1, {109, 24, 430, 21}},    {Form2->Edit2, {109, 51, 430, 21}},
        {Form2->ComboBox1, {109, 78, 349, 21}}, {Form2->Button3, {464, 74, 75, 25}},
        {Form2->Edit3, {109, 105, 430, 21}},   {Form2->Edit6, {109, 132, 324, 21}},
        {Form2->Button1, {376, 167, 75, 25}},  {Form2->Button2, {464, 167, 75, 25}},
    };
    for (const auto &[widget, rect] : placed)
        QCOMPARE(widget->geometry(), rect);
    // Labels sit at their designed top, wholly readable and clear of the fields
    // whatever font the system gives; at the designed width they start where designed.
    const QList<QPair<QLabel *, QPoint>> labels = {
        {Form2->Label1, {72, 32}}, {Form2->Label2, {55, 59}},
        {Form2->Label3, {16, 86}}, {Form2->Label4, {42, 113}}, {Form2->Label5, {79, 140}}};
    // QRect::right() is the last column inside the rectangle, so below 109 means that a label may
    // reach the fields but not overlap them. A wider font may only push a label's start to the
    // left: Label3, designed to start at 16, has 16 pixels before it would leave the window.
    for (const auto &[label, corner] : labels) {
        QCOMPARE(label->y(), corner.y());
        QVERIFY2(label->geometry().right() < 109, qPrintable(label->text()));
        QVERIFY(label->x() >= 0);
        QVERIFY(label->width() >= label->sizeHint().width());
        QVERIFY(label->x() <= corner.x());
    }
    QCOMPARE(QStringList({Form2->Label1->text(), Form2->Label2->text(), Form2->Label3->text(),
                          Form2->Label4->text(), Form2->Button3->text(), Form2->Button1->text(),
                          Form2->Button2->text()}),
             QStringList({"Автор", "Название", "Местоположение", "Примечание", "Добавить",
                          "Сохранить", "Отмена"}));
    // Nothing before the first showing; the two key carriers are hidden.
    QCOMPARE(editorFields(), QStringList(4, QString()));
    QCOMPARE(Form2->ComboBox1->count(), 0);
    QCOMPARE(Form2->ComboBox1->currentIndex(), -1);
    QVERIFY(!Form2->ComboBox1->isEditable());
    // The carriers hold their own names until a book or a place fills them. openers() meets
    // "Edit5" again when a book is added first, which shows that adding does not put a key there.
    QCOMPARE(Form2->Edit4->text(), QStringLiteral("Edit4"));
    QCOMPARE(Form2->Edit5->text(), QStringLiteral("Edit5"));
    // Starts as false so that the test fails if the lambda never runs. Edit1 is included because
    // children of a hidden window all report themselves as not visible; its being visible gives
    // the two negative checks their meaning.
    bool keysHidden = false;
    program.modals().whileShown(Form2, openToAdd, [&] {
        keysHidden = Form2->Edit1->isVisible() && !Form2->Edit4->isVisible()
                     && !Form2->Edit5->isVisible();
    });
    QVERIFY(keysHidden);
}

void TestEditor::tabOrder()
{
    ProgramFixture program(places, books);
    program.start();
    QList<QWidget *> visited;
    program.modals().whileShown(Form2, openToChange, [&] {
        Form2->activateWindow();
        Form2->Edit1->setFocus();
        // The focus is noted before each Tab, so the first entry is the author field itself and
        // eight rounds cover eight stops. The note comes before the picker in this order, although
        // it stands below it in the window, and the button beside the picker comes last.
        for (int i = 0; i < 8; ++i) {
            visited << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    });
    QCOMPARE(visited, (QList<QWidget *>{Form2->Edit1, Form2->Edit2, Form2->Edit3, Form2->ComboBox1,
                                        Form2->Edit6, Form2->Button1, Form2->Button2, Form2->Button3}));
}

void TestEditor::typingLimitedButCodeTextKept()
{
    ProgramFixture program(places, books);
    program.start();
    // Typing three letters after 254 characters would give 257; only the first fits and the length
    // stops at 255. Text set by code keeps all its 700 characters. The maxLength of a QLineEdit
    // would cut that text as well, and a long note would then be shortened just by opening its
    // book, which longNoteSurvivesTitleChange() guards against.
    for (TEdit *edit : {Form2->Edit1, Form2->Edit2, Form2->Edit3}) {
        edit->setText(QString(254, QLatin1Char('x')));
        edit->setCursorPosition(254);
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QCOMPARE(edit->text().size(), 255);
        edit->setText(QString(700, QLatin1Char('y')));
        QCOMPARE(edit->text().size(), 700);
    }
}

void TestEditor::openers_data()
{
    // The first column names the control that openers() works, the second the caption the editor
    // must then show. The caption also selects the expected contents there, so the two texts have
    // to match the literals in that test.
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("caption");
    QTest::newRow("menu Добавить книгу") << "N7" << "Добавить книгу";
    QTest::newRow("toolbar button 1") << "ToolButton1" << "Добавить книгу";
    QTest::newRow("menu Изменить книгу") << "N8" << "Изменить книгу";
    QTest::newRow("toolbar button 2") << "ToolButton2" << "Изменить книгу";
}

void TestEditor::openers()
{
    QFETCH(QString, way);
    QFETCH(QString, caption);
    ProgramFixture program(places, books);
    program.start();
    // A book is selected for the adding rows too. Their fields must nevertheless come up blank,
    // which shows that the selected book is not copied into a new one.
    QVERIFY(selectBookRow("3"));
    QString shownCaption;
    QStringList readersWhileShown;
    QStringList fields;
    QStringList items;
    // The menu entries are triggered as actions and the toolbar buttons are really clicked, so the
    // link from each button to its command is tested as well. Any name other than the first three
    // falls through to ToolButton2.
    const auto open = [&] {
        if (way == "N7")
            Form1->N7->trigger();
        else if (way == "N8")
            Form1->N8->trigger();
        else if (way == "ToolButton1")
            QTest::mouseClick(Form1->ToolButton1, Qt::LeftButton);
        else
            QTest::mouseClick(Form1->ToolButton2, Qt::LeftButton);
    };
    QVERIFY(program.modals().whileShown(Form2, open, [&] {
        shownCaption = Form2->Caption();
        readersWhileShown = readerFields();
        // The key carrier is appended as a fifth entry: "3" when book 3 is opened for change, the
        // untouched "Edit5" when a book is added.
        fields = editorFields() << Form2->Edit5->text();
        items = pickerItems();
    }));
    QCOMPARE(shownCaption, caption);
    // The readers let go while the editor is shown, and are bound again once it closed.
    QCOMPARE(readersWhileShown, QStringList(5, QString()));
    QCOMPARE(readerFields(), boundReaders);
    // Before its list is opened, the picker holds just the place of the opened book: book 3 stands
    // at place 2, so the single item is "Антресоль". The other places appear only with the refill
    // on opening.
    if (caption == "Изменить книгу") {
        QCOMPARE(fields, QStringList({"Чехов А. П.", "Рассказы", "Антресоль", "Избранное", "3"}));
        QCOMPARE(items, QStringList{"Антресоль"});
    } else {
        // A new book starts from what the editor held: nothing, the first time.
        QCOMPARE(fields, QStringList({"", "", "", "", "Edit5"}));
        QCOMPARE(items, QStringList());
    }
    // Opening and leaving the editor must show no message and write nothing, whichever way it was
    // opened.
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows(allBooks), booksInFile);
}

void TestEditor::checks_data()
{
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("placeChosen");
    QTest::addColumn<QString>("message"); // empty: saved

    // The rows with several gaps pin the order of the checks: with all three missing only the
    // author is asked for, and with title and place missing only the title. The rows with spaces
    // show that a field counts as filled once it holds any character, and that the text is not
    // trimmed before the check.
    QTest::newRow("empty author") << "" << "Нос" << true << authorMissing;
    QTest::newRow("empty title") << "Гоголь Н. В." << "" << true << titleMissing;
    QTest::newRow("no place") << "Гоголь Н. В." << "Нос" << false << placeMissing;
    QTest::newRow("all three missing") << "" << "" << false << authorMissing;
    QTest::newRow("title and place missing") << "Гоголь Н. В." << "" << false << titleMissing;
    QTest::newRow("author of spaces") << "   " << "Нос" << true << "";
    QTest::newRow("title of a space") << "Гоголь Н. В." << " " << true << "";
}

void TestEditor::checks()
{
    QFETCH(QString, author);
    QFETCH(QString, title);
    QFETCH(bool, placeChosen);
    QFETCH(QString, message);
    ProgramFixture program(places, books);
    program.start();
    // Book 2 has place 1 and an empty note. That is why the expected rows below end in "|1|" and
    // the fields after a refusal show "Кабинет" and an empty note.
    QVERIFY(selectBookRow("2"));
    bool stayedOpen = false;
    QStringList fieldsAfter;
    const bool closed = program.modals().whileShown(Form2, openToChange, [&] {
        Form2->Edit1->setText(author);
        Form2->Edit2->setText(title);
        // Opening the list and leaving it without a choice is how the place of an existing book
        // gets cleared; the index goes from 0, the one item loaded with the book, to -1.
        if (!placeChosen)
            openAndClosePicker();
        QCOMPARE(Form2->ComboBox1->currentIndex(), placeChosen ? 0 : -1);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        runQueued();
        stayedOpen = Form2->isVisible();
        fieldsAfter = editorFields();
    });
    QVERIFY(closed);
    if (message.isEmpty()) {
        QVERIFY(program.modals().messages().isEmpty());
        // A saved row must carry the text exactly as typed: three spaces as the author give "2|
        // |Нос|1|". The rows of the other books are compared too, so a save that reached beyond
        // book 2 would show.
        QCOMPARE(program.catalogue().rows(allBooks),
                 QStringList({booksInFile[0], "2|" + author + "|" + title + "|1|", booksInFile[2]}));
        return;
    }
    QCOMPARE(program.modals().messages(), QStringList{message});
    QCOMPARE(program.modals().boxes().first().icon, QMessageBox::NoIcon);
    QVERIFY(stayedOpen);
    // Everything typed is still there after the message.
    QCOMPARE(fieldsAfter, QStringList({author, title, placeChosen ? "Кабинет" : "", ""}));
    QCOMPARE(program.catalogue().rows(allBooks), booksInFile);
}

void TestEditor::addBook()
{
    ProgramFixture program(places, books);
    program.start();
    bool picked = false;
    // The first showing starts with blank fields, so only what is set here can reach the file. The
    // place goes through the opened list, since an editor opened to add a first book has no items
    // in its picker.
    QVERIFY(program.modals().whileShown(Form2, openToAdd, [&] {
        Form2->Edit1->setText("Гоголь Н. В.");
        Form2->Edit2->setText("Мёртвые души");
        Form2->Edit3->setText("Том первый");
        picked = pickFromList(Form2->ComboBox1, "Гостиная, шкаф 1");
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QVERIFY(picked);
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows(allBooks),
             booksInFile + QStringList{"4|Гоголь Н. В.|Мёртвые души|3|Том первый"});
    // The list was rebuilt and shows the new book.
    QCOMPARE(Form1->ADOQuery1->RecordCount(), 4);
    QCOMPARE(readerFields(), boundReaders);
    // The new book has key 4. Its place field in the main window must show the name that belongs
    // to key 3, which shows that the rebuilt list is joined with the places and does not just
    // repeat the stored number.
    QVERIFY(selectBookRow("4"));
    QCOMPARE(Form1->DBEdit4->text(), QStringLiteral("Гостиная, шкаф 1"));
}

void TestEditor::changeBook()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    bool picked = false;
    // Changes the author, the place and the note together and leaves the title alone. In the file
    // the place goes from 3 to 1 and the cleared note is stored as an empty string, not as NULL:
    // the row ends in "|1|" and not in "<null>".
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        Form2->Edit1->setText("Толстой Лев Николаевич");
        Form2->Edit3->clear();
        picked = pickFromList(Form2->ComboBox1, "Кабинет");
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QVERIFY(picked);
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows(allBooks),
             QStringList({"1|Толстой Лев Николаевич|Война и мир|1|", booksInFile[1], booksInFile[2]}));
    QCOMPARE(Form1->ADOQuery1->RecordCount(), 3);
    QVERIFY(selectBookRow("1"));
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("Толстой Лев Николаевич"));
}

void TestEditor::changeWithoutPickerKeepsPlace()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("3"));
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        Form2->Edit2->setText("Рассказы и повести");
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QVERIFY(program.modals().messages().isEmpty());
    // Edit4 carries the key of the place. The picker was never opened, so its one item,
    // "Антресоль", was enough for the save to arrive at key 2 and leave the book where it stood.
    QCOMPARE(Form2->Edit4->text(), QStringLiteral("2"));
    QCOMPARE(program.catalogue().rows(allBooks),
             QStringList({booksInFile[0], booksInFile[1], "3|Чехов А. П.|Рассказы и повести|2|Избранное"}));
}

void TestEditor::changedBookGone_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("file");
    // A book added again gets a new key instead of its old one: 2 is gone, the highest key left is
    // 3, so it comes back as 4 and sorts after book 3.
    QTest::newRow("Добавить снова")
        << "Добавить снова"
        << QStringList({booksInFile[0], booksInFile[2],
                        "4|Пушкин А. С.|Евгений Онегин, роман в стихах|1|"});
    QTest::newRow("Не добавлять") << "Не добавлять" << QStringList({booksInFile[0], booksInFile[2]});
}

// Another copy of the program deletes the book while it is open here: the
// save asks whether to add it anew and writes only when told to.
void TestEditor::changedBookGone()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, file);
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("2"));
    QStringList buttons;
    bool stayedOpen = false;
    QStringList fieldsAfter;
    // Starts at -1, a count that no list can have, so a lambda that stopped early cannot pass for
    // the expected 2.
    int listedWhileOpen = -1;
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        // The deletion has to come after the editor has loaded the book; done earlier, the main
        // list could not have offered it for change.
        program.catalogue().exec("DELETE FROM Books WHERE IDKey = 2");
        Form2->Edit2->setText("Евгений Онегин, роман в стихах");
        // The handler is set before the click, because the click is what brings up the box. A
        // window of another kind is left alone, and the missing button texts then fail the
        // comparison below.
        program.modals().onNextModal([&](QWidget *window) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (!box)
                return;
            // All texts are read in a loop of their own before anything is clicked, since a click
            // ends the box and could cut the reading short.
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer)
                    button->click();
            }
        });
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        runQueued();
        stayedOpen = Form2->isVisible();
        fieldsAfter = editorFields();
        listedWhileOpen = Form1->ADOQuery1->RecordCount();
    }));
    const QList<ModalDriver::Box> boxes = program.modals().boxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().text.contains(QStringLiteral("удалили в другом окне")),
             qPrintable(boxes.first().text));
    QCOMPARE(boxes.first().icon, QMessageBox::Question);
    // The order of the buttons in a message box depends on the platform, so the texts are sorted
    // before they are compared.
    buttons.sort();
    QCOMPARE(buttons, QStringList({"Добавить снова", "Не добавлять"}));
    QCOMPARE(stayedOpen, answer == "Не добавлять");
    // Fields and list are checked only for the refusal. After "Добавить снова" the editor has
    // closed, and the rebuilt list holds three books again, the new one among them.
    if (stayedOpen) {
        QCOMPARE(fieldsAfter,
                 QStringList({"Пушкин А. С.", "Евгений Онегин, роман в стихах", "Кабинет", ""}));
        // Behind the editor, the list shows the catalogue without the book.
        QCOMPARE(listedWhileOpen, 2);
    }
    QCOMPARE(program.catalogue().rows(allBooks), file);
}

void TestEditor::changedElsewhereMeanwhile_data()
{
    QTest::addColumn<QStringList>("elsewhere"); // what another copy does while the editor is open
    QTest::addColumn<QStringList>("shownNow");   // the lines of the book in the message
    QTest::addColumn<QString>("fileAfterRefusal");

    QTest::newRow("title changed")
        << QStringList{"UPDATE Books SET Name = 'Война и мир (1869)' WHERE IDKey = 1"}
        << QStringList{"Автор: Толстой Л. Н.", "Название: Война и мир (1869)",
                       "Местоположение: Гостиная, шкаф 1", "Примечание: Четыре тома"}
        << "1|Толстой Л. Н.|Война и мир (1869)|3|Четыре тома";
    // The message has to show a NULL note as an empty one, with nothing after the label, while the
    // file keeps its NULL: the refused save must not turn it into an empty string.
    QTest::newRow("note emptied")
        << QStringList{"UPDATE Books SET Des = NULL WHERE IDKey = 1"}
        << QStringList{"Автор: Толстой Л. Н.", "Название: Война и мир",
                       "Местоположение: Гостиная, шкаф 1", "Примечание: "}
        << "1|Толстой Л. Н.|Война и мир|3|<null>";
    QTest::newRow("moved to another place")
        << QStringList{"UPDATE Books SET Place = 2 WHERE IDKey = 1"}
        << QStringList{"Автор: Толстой Л. Н.", "Название: Война и мир", "Местоположение: Антресоль",
                       "Примечание: Четыре тома"}
        << "1|Толстой Л. Н.|Война и мир|2|Четыре тома";
    // The key alone is not enough to recognise the book. Here key 1 exists again when the save
    // comes, but with another title, so the save has to compare the contents and refuse as it does
    // for a plain change.
    QTest::newRow("deleted and added back with its key")
        << QStringList{"DELETE FROM Books WHERE IDKey = 1",
                       "INSERT INTO Books (IDKey, Avtor, Name, Place, Des) "
                       "VALUES (1, 'Толстой Л. Н.', 'Крейцерова соната', 3, 'Четыре тома')"}
        << QStringList{"Автор: Толстой Л. Н.", "Название: Крейцерова соната",
                       "Местоположение: Гостиная, шкаф 1", "Примечание: Четыре тома"}
        << "1|Толстой Л. Н.|Крейцерова соната|3|Четыре тома";
}

// Another copy of the program changes the book while it is open here, and
// here only the note is changed: nothing is written, the message shows the
// book as it is now, and the editor keeps what was typed. Saving again then
// compares against what the message showed and writes; a further change
// elsewhere before that second save is refused again.
void TestEditor::changedElsewhereMeanwhile()
{
    QFETCH(QStringList, elsewhere);
    QFETCH(QStringList, shownNow);
    QFETCH(QString, fileAfterRefusal);
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    const QString typedNote = QStringLiteral("Подарок на юбилей");
    bool openAfterFirst = false, openAfterSecond = false;
    QStringList listAfterFirst, firstMessages, fieldsAfterFirst, fileAfterFirst, fileAfterSecond, secondMessages;
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        for (const QString &statement : elsewhere)
            program.catalogue().exec(statement);
        Form2->Edit3->setText(typedNote);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        runQueued();
        openAfterFirst = Form2->isVisible();
        fieldsAfterFirst = editorFields();
        // Five column names and then the title shown in the main window. The check below takes the
        // expected title from the second message line with mid(10): "Название: " is eight letters,
        // a colon and a space, so what remains is the title itself.
        listAfterFirst = readerFields() << Form1->DBEdit3->text();
        fileAfterFirst = program.catalogue().rows(allBooks);

        // Changed once more elsewhere before the second save.
        program.catalogue().exec("UPDATE Books SET Avtor = 'Толстой Лев' WHERE IDKey = 1");
        // Takes the first message out of the record, so that the next call returns the second
        // alone and the check for no messages after the third save looks at that save only.
        firstMessages = program.modals().takeMessages();
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        runQueued();
        openAfterSecond = Form2->isVisible();
        fileAfterSecond = program.catalogue().rows(allBooks);
        secondMessages = program.modals().takeMessages();

        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));

    // The first save: nothing written, the book as it is now told.
    QCOMPARE(firstMessages.size(), 1);
    // The four lines are looked for as one block joined by line breaks, so they must follow each
    // other in this order; the rest of the message is free apart from the phrase checked next.
    QVERIFY2(firstMessages.first().contains(shownNow.join(QLatin1Char('\n'))),
             qPrintable(firstMessages.first()));
    QVERIFY(firstMessages.first().contains(QStringLiteral("изменили в другом окне")));
    QVERIFY(openAfterFirst);
    // Behind the editor, the list was rebuilt and shows the book as it is now.
    QCOMPARE(listAfterFirst, boundReaders + QStringList{shownNow[1].mid(10)});
    QCOMPARE(fieldsAfterFirst,
             QStringList({"Толстой Л. Н.", "Война и мир", "Гостиная, шкаф 1", typedNote}));
    QCOMPARE(fileAfterFirst, QStringList({fileAfterRefusal, booksInFile[1], booksInFile[2]}));
    // The second: refused again, showing the newer author.
    QVERIFY(openAfterSecond);
    QCOMPARE(secondMessages.size(), 1);
    // The line break in the searched text marks the end of the name, so a longer author that
    // merely begins with "Толстой Лев" would not pass.
    QVERIFY2(secondMessages.first().contains(QStringLiteral("Автор: Толстой Лев\n")),
             qPrintable(secondMessages.first()));
    QString secondFile = fileAfterRefusal;
    // The file expected after the second refusal is the first one with only the author replaced:
    // "1|Толстой Л. Н.|Война и мир (1869)|3|Четыре тома" becomes "1|Толстой Лев|Война и мир
    // (1869)|3|Четыре тома".
    secondFile.replace(QStringLiteral("Толстой Л. Н."), QStringLiteral("Толстой Лев"));
    QCOMPARE(fileAfterSecond, QStringList({secondFile, booksInFile[1], booksInFile[2]}));
    // The third compares against what the second showed, and writes what was typed.
    QVERIFY(program.modals().messages().isEmpty());
    // The third save writes every field as the editor holds it, not just the note: author, title
    // and place return to what was loaded at the opening, over both changes made elsewhere. The
    // result is therefore the same for all data rows.
    QCOMPARE(program.catalogue().rows(allBooks),
             QStringList({"1|Толстой Л. Н.|Война и мир|3|" + typedNote, booksInFile[1],
                          booksInFile[2]}));
}

void TestEditor::pickerRefilledOnEveryOpening()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    QStringList before, first, second;
    // Starts at 0, the index of the loaded item, so the -1 expected below can come only from
    // reading the picker after its refill.
    int selectedAfterOpening = 0;
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        before = pickerItems();
        openAndClosePicker();
        first = pickerItems();
        selectedAfterOpening = Form2->ComboBox1->currentIndex();
        program.catalogue().exec("INSERT INTO Place (Place, Des) VALUES ('Балкон', '')");
        openAndClosePicker();
        second = pickerItems();
        // Leaving the list without a choice leaves no place: the save asks for it.
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QCOMPARE(before, QStringList{"Гостиная, шкаф 1"});
    // The refilled list follows the keys of the places and not the alphabet, and "Балкон", added
    // last, is therefore expected at the end of the next refill.
    QCOMPARE(first, QStringList({"Кабинет", "Антресоль", "Гостиная, шкаф 1"}));
    QCOMPARE(selectedAfterOpening, -1);
    QCOMPARE(second, QStringList({"Кабинет", "Антресоль", "Гостиная, шкаф 1", "Балкон"}));
    QCOMPARE(program.modals().messages(), QStringList{placeMissing});
    QCOMPARE(program.catalogue().rows(allBooks), booksInFile);
}

void TestEditor::pickerKeepsItemsWhenPlacesCannotBeRead()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("2"));
    QStringList items;
    // Neither an item's index nor the -1 of an empty choice, so a lambda that never got this far
    // is noticed.
    int selected = -2;
    bool listOpened = false;
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        // Renaming the table makes the query for the places fail while the file itself stays
        // readable. It is renamed back in the same lambda, because closing rebuilds the main list,
        // which needs the table too.
        program.catalogue().exec("ALTER TABLE Place RENAME TO Place_old");
        Form2->ComboBox1->showPopup();
        // The wait returns a bool here, whereas openAndClosePicker() would return early on
        // failure. The steps after it, the renaming back above all, run either way.
        listOpened = QTest::qWaitFor([] { return Form2->ComboBox1->view()->isVisible(); });
        Form2->ComboBox1->hidePopup();
        items = pickerItems();
        selected = Form2->ComboBox1->currentIndex();
        // Back, so that closing can rebuild the main list.
        program.catalogue().exec("ALTER TABLE Place_old RENAME TO Place");
    }));
    // Exactly one box: the failed refill reports once, and the later close, with the table back,
    // adds no second one. The picker keeps its one item and its choice, so the book would not lose
    // its place through the failure.
    QCOMPARE(program.modals().boxes().size(), 1);
    QCOMPARE(program.modals().boxes().first().icon, QMessageBox::Critical);
    QVERIFY(listOpened);
    QCOMPARE(items, QStringList{"Кабинет"});
    QCOMPARE(selected, 0);
}

void TestEditor::closingWritesNothingButReloads_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Отмена") << "button";
    QTest::newRow("title-bar close") << "title bar";
}

void TestEditor::closingWritesNothingButReloads()
{
    QFETCH(QString, way);
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    // A title and a place are changed and then dropped, so a close that saved them would show in
    // row 1 of the file. The added row with key 4 must be there, and it reaches the main list only
    // if the close reads the catalogue again.
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        Form2->Edit2->setText("Анна Каренина");
        pickFromList(Form2->ComboBox1, "Кабинет");
        // Someone else adds a book meanwhile: the rebuilt list shows it.
        program.catalogue().exec(
            "INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Гоголь Н. В.', 'Нос', 1, '')");
        if (way == "button")
            QTest::mouseClick(Form2->Button2, Qt::LeftButton);
        else
            Form2->close(); // what the title bar's close button does
    }));
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows(allBooks),
             booksInFile + QStringList{"4|Гоголь Н. В.|Нос|1|"});
    QCOMPARE(Form1->ADOQuery1->RecordCount(), 4);
    QCOMPARE(readerFields(), boundReaders);
    // The editor keeps what it held for its next showing.
    QCOMPARE(editorFields(), QStringList({"Толстой Л. Н.", "Анна Каренина", "Кабинет", "Четыре тома"}));
}

void TestEditor::addAfterChangeSavesSecondBook()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("3"));
    // Saving a book without changing it must leave the file as it was and bring no question,
    // although a book with that author and title is of course there: the book itself.
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QCOMPARE(program.catalogue().rows(allBooks), booksInFile);
    QStringList shown, items;
    // Given before the editor opens, so that the question about a second copy is answered with yes
    // when the save brings it up.
    program.modals().setAnswer(QMessageBox::Yes);
    QVERIFY(program.modals().whileShown(Form2, openToAdd, [&] {
        shown = editorFields();
        items = pickerItems();
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    // An add after a change starts from the fields of the book changed last. The picker still has
    // its single item, and saving with it stores place 2 without the list having been opened.
    QCOMPARE(shown, QStringList({"Чехов А. П.", "Рассказы", "Антресоль", "Избранное"}));
    QCOMPARE(items, QStringList{"Антресоль"});
    // The book is there already: the save asked before it added a second one.
    QCOMPARE(program.modals().messages(),
             QStringList{"Эта книга уже есть: Чехов А. П. — Рассказы, место «Антресоль». "
                         "Добавить ещё один экземпляр?"});
    QCOMPARE(program.catalogue().rows(allBooks),
             booksInFile + QStringList{"4|Чехов А. П.|Рассказы|2|Избранное"});
}

void TestEditor::repeatQuestion_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("key");    // the book changed; "" to add
    QTest::addColumn<QStringList>("typed"); // author, title, note
    QTest::addColumn<bool>("copyThere"); // a copy of book 2 stands in "Антресоль" first
    QTest::addColumn<QString>("answer"); // a button's text, or "Escape"
    QTest::addColumn<QString>("question"); // "" when none is asked
    QTest::addColumn<QStringList>("written"); // the changed rows of the file; none when nothing is written

    const QString onegin = "Эта книга уже есть: Пушкин А. С. — Евгений Онегин, место «Кабинет». "
                           "Добавить ещё один экземпляр?";
    // The typed text differs from book 2 in capitals, in the missing space between the initials
    // and in the quotation marks around the title, and must still be recognised as the same book.
    // The question quotes the catalogue's spelling, while a confirmed save writes the text as
    // typed.
    const QStringList typedOnegin = {"пушкин а.с.", "«Евгений Онегин»", "подарок"};
    const QStringList addedOnegin = {"4|пушкин а.с.|«Евгений Онегин»|1|подарок"};
    QTest::newRow("add, Добавить ещё") << true << "" << typedOnegin << false << "Добавить ещё" << onegin
                                       << addedOnegin;
    QTest::newRow("add, Не добавлять") << true << "" << typedOnegin << false << "Не добавлять" << onegin
                                       << QStringList();
    QTest::newRow("add, Escape") << true << "" << typedOnegin << false << "Escape" << onegin << QStringList();
    QTest::newRow("add, two copies there")
        << true << "" << typedOnegin << true << "Не добавлять"
        << "Эта книга уже есть:\nПушкин А. С. — Евгений Онегин, место «Кабинет»;\nПушкин А. С. — "
           "Евгений Онегин, место «Антресоль».\n\nДобавить ещё один экземпляр?"
        << QStringList();
    // The initials count: "Толстой А. Н." with the title of book 1 is another book, so it is saved
    // without a question.
    QTest::newRow("add another Tolstoy") << true << "" << QStringList{"Толстой А. Н.", "Война и мир", ""} << false
                                         << "" << "" << QStringList{"4|Толстой А. Н.|Война и мир|1|"};

    const QString tolstoy = "Такая книга уже есть: Толстой Л. Н. — Война и мир, место «Гостиная, шкаф 1». "
                            "Сохранить всё равно?";
    // Place and note play no part in the comparison: book 3 stands at place 2 and gets a note of
    // its own, yet it is taken for a copy of book 1 at place 3.
    const QStringList typedTolstoy = {"Толстой Л.Н.", "Война и мир", "Избранное"};
    QTest::newRow("change into another, Сохранить")
        << false << "3" << typedTolstoy << false << "Сохранить" << tolstoy
        << QStringList{"3|Толстой Л.Н.|Война и мир|2|Избранное"};
    QTest::newRow("change into another, Вернуться к правке")
        << false << "3" << typedTolstoy << false << "Вернуться к правке" << tolstoy << QStringList();
    QTest::newRow("change into another, Escape")
        << false << "3" << typedTolstoy << false << "Escape" << tolstoy << QStringList();
    // It was the same book before the change: nothing new to ask.
    QTest::newRow("change of a book with copies")
        << false << "2" << QStringList{"Пушкин А. С.", "Евгений Онегин.", "с закладкой"} << true << "" << ""
        << QStringList{"2|Пушкин А. С.|Евгений Онегин.|1|с закладкой"};
}

// The save asks before the catalogue holds a book twice; the answer that
// writes nothing has the focus and Escape, and keeps what was typed.
void TestEditor::repeatQuestion()
{
    QFETCH(bool, adding);
    QFETCH(QString, key);
    QFETCH(QStringList, typed);
    QFETCH(bool, copyThere);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, written);
    ProgramFixture program(places, books);
    QStringList before = booksInFile;
    // The extra copy is put in before the program starts, so the first list already has it. It
    // takes key 4, and an expected row for a newly added book moves from 4 to 5. The pattern is
    // anchored at the start of the row, so rows with other keys stay as they are.
    if (copyThere) {
        program.catalogue().exec("INSERT INTO Books (Avtor, Name, Place, Des) "
                                 "VALUES ('Пушкин А. С.', 'Евгений Онегин', 2, '')");
        before << "4|Пушкин А. С.|Евгений Онегин|2|";
        for (QString &row : written)
            row.replace(QRegularExpression("^4\\|"), "5|");
    }
    program.start();
    if (!adding)
        QVERIFY(selectBookRow(key));

    QString safeButton, escapeButton;
    bool stayedOpen = false;
    QStringList fieldsAfter;
    bool picked = true;
    QVERIFY(program.modals().whileShown(Form2, adding ? openToAdd : openToChange, [&] {
        Form2->Edit1->setText(typed[0]);
        Form2->Edit2->setText(typed[1]);
        Form2->Edit3->setText(typed[2]);
        if (adding)
            picked = pickFromList(Form2->ComboBox1, "Кабинет");
        // A handler is set only where a question is expected. An unexpected one would still be
        // caught by the comparison of the messages with an empty list.
        if (!question.isEmpty())
            program.modals().onNextModal([&](QWidget *window) {
                auto *box = qobject_cast<QMessageBox *>(window);
                if (!box)
                    return;
                // Both buttons are read before the box is answered, and either may be null when
                // the box has none; an empty text then fails the comparison below instead of
                // stopping the test.
                safeButton = box->defaultButton() ? box->defaultButton()->text() : QString();
                escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
                if (answer == "Escape") {
                    QTest::keyClick(box, Qt::Key_Escape);
                    return;
                }
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == answer)
                        button->click();
                }
            });
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        runQueued();
        stayedOpen = Form2->isVisible();
        fieldsAfter = editorFields();
    }));
    QVERIFY(picked);
    QCOMPARE(program.modals().messages(), question.isEmpty() ? QStringList() : QStringList{question});
    if (!question.isEmpty()) {
        const QString safe = adding ? "Не добавлять" : "Вернуться к правке";
        QCOMPARE(safeButton, safe);
        QCOMPARE(escapeButton, safe);
        QCOMPARE(program.modals().boxes().first().icon, QMessageBox::Question);
    }
    // No written rows means that the question was refused, and a refusal has to leave the editor
    // open. Every save that goes through closes it.
    QCOMPARE(stayedOpen, written.isEmpty());
    // Drops the place, at index 2, since the data row holds only author, title and note.
    if (stayedOpen)
        QCOMPARE(fieldsAfter.mid(0, 2) + fieldsAfter.mid(3), typed);

    QStringList expected = before;
    // Builds the expected file from the rows before: a row whose key is already there replaces
    // that row, any other is appended. "3|Толстой Л.Н.|…" takes the place of the third row, while
    // "4|пушкин а.с.|…" finds no key 4 among three rows and goes to the end.
    for (const QString &row : written) {
        const QString rowKey = row.section('|', 0, 0);
        const auto at = std::find_if(expected.begin(), expected.end(),
                                     [&](const QString &r) { return r.section('|', 0, 0) == rowKey; });
        if (at != expected.end())
            *at = row;
        else
            expected << row;
    }
    QCOMPARE(program.catalogue().rows(allBooks), expected);
}

void TestEditor::placeAddedThroughPlacesWindow()
{
    ProgramFixture program(places, books);
    program.start();
    bool placesReadyForNew = false;
    QStringList itemsAfter;
    bool picked = false;
    QVERIFY(program.modals().whileShown(Form2, openToAdd, [&] {
        // The places window comes up inside the editor, ready for a new place.
        program.modals().onNextModal([&](QWidget *window) {
            // Noted at once when the window appears, before any typing, so it shows that the
            // window itself had started a new place and that no button had to be pressed for it.
            placesReadyForNew = window == Form3 && Form3->DBEdit1->isVisible()
                                && Form3->ADOQuery1->State() == dsInsert;
            Form3->DBEdit1->setFocus();
            typeText(Form3->DBEdit1, QStringLiteral("Дача, чердак"));
            QTest::mouseClick(Form3->Button5, Qt::LeftButton);
            Form3->Close();
        });
        QTest::mouseClick(Form2->Button3, Qt::LeftButton);
        Form2->Edit1->setText("Лермонтов М. Ю.");
        Form2->Edit2->setText("Герой нашего времени");
        // Opening the list refills it, and that is how the place just added gets into the picker.
        // It has key 4, the next after the three given, and the saved book must point to it.
        picked = pickFromList(Form2->ComboBox1, "Дача, чердак");
        itemsAfter = pickerItems();
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QVERIFY(placesReadyForNew);
    QVERIFY(picked);
    QCOMPARE(itemsAfter, QStringList({"Кабинет", "Антресоль", "Гостиная, шкаф 1", "Дача, чердак"}));
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows("SELECT IDPlace, Place FROM Place WHERE IDPlace = 4"),
             QStringList{"4|Дача, чердак"});
    QCOMPARE(program.catalogue().rows(allBooks),
             booksInFile + QStringList{"4|Лермонтов М. Ю.|Герой нашего времени|4|"});
}

void TestEditor::keyNotWholeNumberRefused_data()
{
    QTest::addColumn<bool>("emptyList");
    QTest::addColumn<QString>("key"); // put into the hidden key carrier, when set
    // A null string means that the key is left as the editor loaded it; the test asks isNull(), so
    // an empty but non-null text would be put into the carrier.
    QTest::newRow("empty list") << true << QString();
    QTest::newRow("statement text in the key") << false << "2 or 1=1";
}

void TestEditor::keyNotWholeNumberRefused()
{
    QFETCH(bool, emptyList);
    QFETCH(QString, key);
    ProgramFixture program(places, emptyList ? QList<BookRow>{} : books);
    program.start();
    QStringList shown, items;
    // Starts at -2 so that the 0 expected for the empty list has to come from the picker.
    int selected = -2;
    bool stayedOpen = false;
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        shown = editorFields() << Form2->Edit5->text();
        items = pickerItems();
        selected = Form2->ComboBox1->currentIndex();
        if (!key.isNull())
            Form2->Edit5->setText(key);
        Form2->Edit1->setText("Гоголь Н. В.");
        Form2->Edit2->setText("Нос");
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        runQueued();
        stayedOpen = Form2->isVisible();
    }));
    // With no book to load, all fields and the key are blank, and the picker gets one blank item
    // that is selected. Author and title are then typed, so the save is refused over the key and
    // not over an empty field.
    if (emptyList) {
        QCOMPARE(shown, QStringList(5, QString()));
        QCOMPARE(items, QStringList{QString()});
        QCOMPARE(selected, 0);
    }
    QVERIFY(stayedOpen);
    QCOMPARE(program.modals().boxes().size(), 1);
    QCOMPARE(program.modals().boxes().first().icon, QMessageBox::Critical);
    // The whole file is compared and not only book 2, because a condition with "or 1=1" in it
    // would match every row.
    QCOMPARE(program.catalogue().rows(allBooks), emptyList ? QStringList() : booksInFile);
}

void TestEditor::placeRenamedMeanwhile()
{
    ProgramFixture program(places, books);
    program.start();
    // A first book is saved at "Кабинет", leaving its key in the editor.
    QVERIFY(program.modals().whileShown(Form2, openToAdd, [&] {
        Form2->Edit1->setText("Гоголь Н. В.");
        Form2->Edit2->setText("Нос");
        pickFromList(Form2->ComboBox1, "Кабинет");
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    // Edit4 keeps the key of the place after the save. This is the starting point for the rest of
    // the test: a key of 1 left over from an earlier book.
    QCOMPARE(Form2->Edit4->text(), QStringLiteral("1"));
    const QStringList saved = booksInFile + QStringList{"4|Гоголь Н. В.|Нос|1|"};
    QCOMPARE(program.catalogue().rows(allBooks), saved);

    // The places window renames it; the picker still shows the old name.
    program.modals().onNextModal([](QWidget *) {
        // "Кабинет" has key 1 and is the first row of the places window. The old name is selected
        // in full before typing, so the new one replaces it instead of being added to it.
        Form3->ADOQuery1->First();
        QTest::mouseClick(Form3->Button4, Qt::LeftButton);
        Form3->DBEdit1->setFocus();
        Form3->DBEdit1->selectAll();
        typeText(Form3->DBEdit1, QStringLiteral("Кабинет, стол"));
        QTest::mouseClick(Form3->Button5, Qt::LeftButton);
        Form3->Close();
    });
    Form1->N6->trigger();
    QCOMPARE(program.catalogue().rows("SELECT Place FROM Place WHERE IDPlace = 1"),
             QStringList{"Кабинет, стол"});

    bool stayedOpen = false;
    QString keyAfter;
    // Author and place are still there from the first book, so only the title is typed and the
    // picker is not opened, which would have fetched the new name.
    QVERIFY(program.modals().whileShown(Form2, openToAdd, [&] {
        QCOMPARE(Form2->ComboBox1->currentText(), QStringLiteral("Кабинет"));
        Form2->Edit2->setText("Шинель");
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        runQueued();
        stayedOpen = Form2->isVisible();
        keyAfter = Form2->Edit4->text();
    }));
    QCOMPARE(program.modals().messages(), QStringList{placeNotFound});
    QVERIFY(stayedOpen);
    // The failed look-up has to clear the key. Had the 1 from the earlier save remained, the book
    // could have been saved under a place whose name is no longer the one shown. The check that
    // the editor stayed open comes first, so an empty string here is not just a variable never
    // set.
    QCOMPARE(keyAfter, QString());
    QCOMPARE(program.catalogue().rows(allBooks), saved);
}

void TestEditor::longNoteSurvivesTitleChange()
{
    // "Заметка. " has 9 characters, so 778 copies make 7002, cut to 7000, far beyond the 255 that
    // can be typed. The text contains no apostrophe, which lets it stand between quotes in the
    // statements below.
    const QString note = QString("Заметка. ").repeated(778).left(7000);
    ProgramFixture program(places, books);
    program.catalogue().exec("UPDATE Books SET Des = '" + note + "' WHERE IDKey = 1");
    program.start();
    QVERIFY(selectBookRow("1"));
    int noteShown = 0;
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        noteShown = int(Form2->Edit3->text().size());
        Form2->Edit2->setText("Война и мир, том 1");
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QCOMPARE(noteShown, 7000);
    QVERIFY(program.modals().messages().isEmpty());
    // The database compares the note itself and returns 1 when it is equal, so the expected row is
    // short: new title, length 7000, and the 1.
    QCOMPARE(program.catalogue().rows("SELECT Name, length(Des), Des = '" + note + "' FROM Books WHERE IDKey = 1"),
             QStringList{"Война и мир, том 1|7000|1"});
}

void TestEditor::closeWithFailingReloadStaysOpen_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QStringList>("file");
    const QStringList added = booksInFile + QStringList{"4|Гоголь Н. В.|Нос|1|"};
    // For "Сохранить" the book is expected in the file, because the catalogue goes missing only
    // after the book was posted; the failure concerns the reading back. The other two ways write
    // nothing.
    QTest::newRow("Сохранить: the book is written") << "Сохранить" << added;
    QTest::newRow("Отмена") << "Отмена" << booksInFile;
    QTest::newRow("title-bar close") << "title bar" << booksInFile;
}

// The list cannot be rebuilt (the catalogue file has gone from its place): the
// editor stays open with what it holds, every further close tries again, and
// once the file is back the editor closes without writing anything more.
void TestEditor::closeWithFailingReloadStaysOpen()
{
    // The test depends on renaming the file while the program has it open. Where that cannot be
    // done, the function returns the reason, and the test is skipped instead of failing.
    if (const char *why = openCatalogueCannotBeMoved())
        QSKIP(why);
    QFETCH(QString, way);
    QFETCH(QStringList, file);
    ProgramFixture program(places, books);
    program.start();
    const QString path = program.catalogue().path();
    const QString away = path + ".away";
    bool stayedOpen = false;
    QStringList fieldsAfter;
    int failures = 0;
    QVERIFY(program.modals().whileShown(Form2, openToAdd, [&] {
        Form2->Edit1->setText("Гоголь Н. В.");
        Form2->Edit2->setText("Нос");
        if (!pickFromList(Form2->ComboBox1, "Кабинет"))
            return;
        // The file has to vanish at a different moment for each way. For a save it must still be
        // there for the writing, so it is moved from within; for the other two it is moved first,
        // in the condition of the next branch, and a failed move ends the lambda with stayedOpen
        // still false.
        if (way == "Сохранить") {
            // The file goes once the book is posted, before the editor closes.
            bool inserting = false;
            // The change from insert to browse marks the moment when the new book has been posted.
            // The old state is tested before it is overwritten: insert sets the flag, the browse
            // that follows finds it set and moves the file, and a browse without an insert before
            // it does nothing.
            const auto link = QObject::connect(
                Form1->DataSource1, &TDataSource::stateChanged, [&](TDataSetState state) {
                    if (inserting && state == dsBrowse)
                        QFile::rename(path, away);
                    inserting = state == dsInsert;
                });
            QTest::mouseClick(Form2->Button1, Qt::LeftButton);
            // The connected lambda refers to a local flag of this block, so it must be cut off
            // before the block ends; later state changes, as when the list is rebuilt, would
            // otherwise reach a variable that is gone.
            QObject::disconnect(link);
        } else if (!QFile::rename(path, away)) {
            return;
        } else if (way == "Отмена") {
            QTest::mouseClick(Form2->Button2, Qt::LeftButton);
        } else {
            Form2->close();
        }
        if (!QTest::qWaitFor([&] { return program.modals().boxes().size() == 1; }))
            return;
        Form2->close(); // tried again, by another way
        if (!QTest::qWaitFor([&] { return program.modals().boxes().size() == 2; }))
            return;
        // The second box has been recorded but may still be closing. Only when the editor is the
        // active modal window again can its state be read and its button be clicked.
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() == Form2; }))
            return;
        runQueued();
        stayedOpen = Form2->isVisible() && Form2->isModal();
        fieldsAfter = editorFields();
        failures = int(program.modals().boxes().size());
        // With the file back, the same kind of close must now succeed. The count of boxes is still
        // two at the end, so this last try reported nothing.
        QFile::rename(away, path);
        QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    }));
    // Does nothing when the file is already back, since a rename fails without its source. It
    // matters when the lambda returned early with the file still moved away.
    QFile::rename(away, path); // back for the checks below, whatever happened
    QVERIFY(stayedOpen);
    QCOMPARE(failures, 2);
    QCOMPARE(fieldsAfter, QStringList({"Гоголь Н. В.", "Нос", "Кабинет", ""}));
    QCOMPARE(program.modals().boxes().size(), 2);
    for (const ModalDriver::Box &box : program.modals().boxes())
        QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(program.catalogue().rows(allBooks), file);
    QCOMPARE(Form1->ADOQuery1->RecordCount(), file.size());
    QCOMPARE(readerFields(), boundReaders);
}

// Maximising gives the window the screen with every control where it was
// designed; restoring, and any other size it is given, brings the designed
// size back: its border cannot be dragged.
void TestEditor::maximisedAndRestored()
{
    ProgramFixture program(places, books);
    program.start();
    const QSize designed(549, 204); // with the ISBN row
    QList<QRect> before;
    QList<QRect> maximised;
    QVERIFY(program.modals().whileShown(Form2, openToAdd, [&] {
        const QList<QWidget *> controls = {Form2->Label1, Form2->Edit1, Form2->Label2, Form2->Edit2,
                                           Form2->Label3, Form2->ComboBox1, Form2->Button3,
                                           Form2->Label4, Form2->Edit3, Form2->Button1, Form2->Button2};
        // The places are taken from the shown window, so both lists describe controls as laid out
        // on screen and in the same order.
        for (QWidget *control : controls)
            before << control->geometry();
        QVERIFY(bool(Form2->windowFlags() & Qt::WindowMaximizeButtonHint));
        // A window whose maximum size equals its designed size could not be maximised, so the
        // fixed size has to be kept by other means than a size limit.
        QVERIFY(Form2->maximumSize().width() > designed.width());
        Form2->showMaximized();
        QTRY_VERIFY(Form2->isMaximized());
        const QSize screen = Form2->screen()->availableGeometry().size();
        // The window need not fill the available area exactly, which leaves room for a frame and a
        // title bar. On an area of 1000 by 800 it has to be wider than 900 and higher than 640.
        // The size may arrive after the state, hence the second wait.
        QTRY_VERIFY(Form2->width() > screen.width() * 9 / 10 && Form2->height() > screen.height() * 8 / 10);
        for (QWidget *control : controls)
            maximised << control->geometry();
        Form2->showNormal();
        QTRY_COMPARE(Form2->size(), designed);
        // Asks for 700 by 300 by code and waits for 549 by 204 to return, so the designed size
        // holds against calls and not only against dragging.
        Form2->resize(700, 300);
        QTRY_COMPARE(Form2->size(), designed);
    }));
    QCOMPARE(maximised, before);
}

void TestEditor::minimisedWithProgram_data()
{
    QTest::addColumn<QString>("minimised"); // "editor" or "main window"
    QTest::addColumn<QString>("restored");
    // The two columns vary which window is acted on, and the outcome must be the same in each
    // case. The first row restores the other window than the one that was minimised.
    QTest::newRow("editor minimised, main window restored") << "editor" << "main window";
    QTest::newRow("editor minimised and restored") << "editor" << "editor";
    QTest::newRow("main window minimised, editor restored") << "main window" << "editor";
}

// While the editor is shown, it and the main window it blocks are minimised
// together and restored together: a minimised editor alone would leave a main
// window that takes no input.
void TestEditor::minimisedWithProgram()
{
    QFETCH(QString, minimised);
    QFETCH(QString, restored);
    ProgramFixture program(places, books);
    program.start();
    // The title-bar buttons and the task list act on the native window.
    auto window = [](const QString &name) {
        // The casts give both branches the common type TForm, as the conditional operator needs.
        // The handle is asked for at each call and not stored, so it is read when the native
        // window is about to be used.
        return (name == "editor" ? static_cast<TForm *>(Form2) : static_cast<TForm *>(Form1))->windowHandle();
    };
    QVERIFY(program.modals().whileShown(Form2, openToAdd, [&] {
        // Waits until the editor is really active, so that its activation does not fall in with
        // the minimising that follows.
        QTRY_VERIFY(Form2->isActiveWindow());
        window(minimised)->setWindowState(Qt::WindowMinimized);
        // Both windows are waited for, whichever one was minimised; the states may arrive one
        // after the other. The same goes for restoring.
        QTRY_VERIFY(Form1->isMinimized());
        QTRY_VERIFY(Form2->isMinimized());
        window(restored)->setWindowState(Qt::WindowNoState);
        QTRY_VERIFY(!Form1->isMinimized());
        QTRY_VERIFY(!Form2->isMinimized());
        // Which window the offscreen platform then activates varies; under a
        // window manager the editor comes back active.
        QVERIFY(Form2->isVisible());
        // After the round trip the editor must still be the modal window. Were it merely visible,
        // the main window could take input behind it.
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(Form2));
    }));
    // Closed, the editor leaves the main window to minimise on its own.
    Form1->windowHandle()->setWindowState(Qt::WindowMinimized);
    // The hidden editor must be neither shown nor minimised along with the main window, so the
    // coupling has to end when the editor closes.
    QTRY_VERIFY(Form1->isMinimized());
    QVERIFY(!Form2->isVisible());
    QVERIFY(!Form2->isMinimized());
    Form1->windowHandle()->setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(!Form1->isMinimized());
}

// Supplies main() with a QApplication and runs the slots of the class. The moc output is included
// below because a class with Q_OBJECT that is declared in a .cpp file needs its generated code in
// the same unit.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
