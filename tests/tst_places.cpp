// The places window on catalogues made for each test: opened from the main
// window's menu and toolbar, its two layouts, adding, changing and cancelling
// a place, deleting through the confirmation and with Ctrl+Delete, saves the
// catalogue refuses, and the main list rebuilt whenever it closes.

#include "ProgramFixture.h"
#include "SystemLimits.h"
#include "Typing.h"
#include "Unit1.h"
#include "Unit3.h"
#include "Unit5.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// Drives the places window, Form3, with real clicks and keys against a catalogue built from these
// rows, or from none, in each test's own ProgramFixture. whilePlacesShown opens the modal window
// from the main one and runs the steps given to it, which work through click, retype and clickRow.
// Outcomes are checked in Form3's layout and dataset state, in the messages gathered by modals(),
// and in the Place table read straight from the catalogue. A failed check inside the steps leaves
// just their lambda, so values needed later are kept in locals and compared once the window has
// closed.
const QList<PlaceRow> places = {
    {"Кабинет", "Кабинет, письменный стол"},
    {"Гостиная", "Гостиная, шкаф у окна"},
    {"Чулан", "Чулан, нижняя полка"},
};

// Places 1 and 2 are in use, place 3 is not.
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Четыре тома"},
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},
    {"Чехов А. П.", "Рассказы", 1, ""},
};

// Sorted by id, so a new place comes last here whatever its position in the grid.
const QString allPlaces = QStringLiteral("SELECT IDPlace, Place, Des FROM Place ORDER BY IDPlace");

// The starting table as rows() gives it, with columns joined by a bar and ids following the order
// of the list above. Data rows build their expected table from these lines; a null column is
// written differently from an empty one, and several rows depend on that.
const QStringList placesInFile = {
    "1|Кабинет|Кабинет, письменный стол",
    "2|Гостиная|Гостиная, шкаф у окна",
    "3|Чулан|Чулан, нижняя полка",
};

enum class Opener { Menu, Toolbar };

// Opens the places window from the main window and runs `inside` while it is
// shown. The window is closed by its title-bar button afterwards if `inside`
// left it open, so a failed check cannot leave the test waiting on it.
bool whilePlacesShown(ModalDriver &modals, const std::function<void()> &inside,
                      Opener opener = Opener::Menu)
{
    // Becomes true only if the window that comes up is Form3 and modal. If something else appears
    // first, such as an error box, the steps are not run and the false result fails the caller's
    // QVERIFY.
    bool shown = false;
    // Has to be set before the window is opened: the trigger or click below comes back only when
    // the modal window has closed.
    modals.onNextModal([&](QWidget *window) {
        shown = window == Form3 && Form3->isModal();
        if (shown)
            inside();
        if (Form3->isVisible())
            Form3->close();
    });
    if (opener == Opener::Menu)
        Form1->N6->trigger();
    else
        QTest::mouseClick(Form1->ToolButton7, Qt::LeftButton);
    return shown && !Form3->isVisible();
}

// Returns false for a hidden button without clicking it. Callers that ignore the result rely on
// the checks after it: a press that did not happen leaves the old layout or state.
bool click(QPushButton *button)
{
    // A hidden button cannot be pressed by the user.
    if (!button->isVisible())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Replaces the text of a name field by typing, the way the user does.
void retype(TDBEdit *edit, const QString &text)
{
    // The click brings the focus and selectAll makes the first key replace the old text. Typing an
    // empty string would send no key and leave that text in place, hence the Backspace for it.
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        typeText(edit, text);
}

// Clicks a row of the places grid.
void clickRow(int row)
{
    // Rows count from 0, and the click goes to the short name column. visualRect answers in the
    // viewport's coordinates, so the viewport has to receive the click, not the grid.
    TDBGrid *grid = Form3->DBGrid1;
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// Reads the model, not the screen: rows scrolled out of view are included, and a column dragged
// elsewhere by its header keeps its number.
QStringList gridColumn(TDBGrid *grid, int column)
{
    QStringList cells;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        cells << grid->model()->index(r, column).data().toString();
    return cells;
}

QStringList gridTitles(TDBGrid *grid)
{
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    return titles;
}

// The place names the main list shows, sorted.
QStringList listedPlaces()
{
    // Column 3 of the main list is the book's place, so there is one name for each book, not for
    // each place. The three books above give "Гостиная", "Кабинет", "Кабинет"; "Чулан" holds no
    // book and is missing. Sorting makes the order of the books irrelevant.
    QStringList names = gridColumn(Form1->DBGrid1, 3);
    names.sort();
    return names;
}

enum class Layout { Browse, Edit };

// Which layout the window shows; fails the test on a mix of the two.
void checkLayout(Layout expected)
{
    // The two groups of widgets are exact opposites, while the grid is shown and Button1 and
    // CheckBox1 are hidden in both layouts. A failed check here returns from this function alone:
    // the caller goes on, and learns of it by asking QTest::currentTestFailed().
    const bool edit = expected == Layout::Edit;
    for (QWidget *w : std::initializer_list<QWidget *>{Form3->Label1, Form3->Label2, Form3->Button5,
                                                        Form3->Button6, Form3->DBEdit1, Form3->DBEdit2})
        QVERIFY2(w->isVisible() == edit, qPrintable(w->objectName()));
    for (QWidget *w : std::initializer_list<QWidget *>{Form3->Button2, Form3->Button3,
                                                        Form3->Button4, Form3->Button7})
        QVERIFY2(w->isVisible() == !edit, qPrintable(w->objectName()));
    QVERIFY(Form3->DBGrid1->isVisible());
    QVERIFY(!Form3->Button1->isVisible());
    QVERIFY(!Form3->CheckBox1->isVisible());
    // The bottom edge stays at 377 in both layouts (93 + 284 and 44 + 333); the edit layout takes
    // 49 pixels from the top of the grid for the name fields.
    QCOMPARE(Form3->DBGrid1->geometry(), edit ? QRect(0, 93, 945, 284) : QRect(0, 44, 945, 333));
}

} // namespace

class TestPlaces : public QObject
{
    Q_OBJECT
private slots:
    void windowAsDesigned();
    void layouts_data();
    void layouts();
    void readyForNewPlaceFromEditor();
    void addChangeCancel_data();
    void addChangeCancel();
    void changeWithNoPlacesStartsNewRow();
    void refusedSave_data();
    void refusedSave();
    void saveWithNothingPending();
    void movingRowsSettlesPendingRow_data();
    void movingRowsSettlesPendingRow();
    void movingFromRefusedRowKeepsIt_data();
    void movingFromRefusedRowKeepsIt();
    void passingThroughGridKeepsPendingRow_data();
    void passingThroughGridKeepsPendingRow();
    void assistiveTextIsSaved_data();
    void assistiveTextIsSaved();
    void nameFieldsTakeAtMost255Typed();
    void deletion_data();
    void deletion();
    void deletionWithNoPlaces();
    void ctrlDelete_data();
    void ctrlDelete();
    void ctrlDeleteOnNewRow_data();
    void ctrlDeleteOnNewRow();
    void columnWidthsAfterRefresh();
    void closingReloadsMainList_data();
    void closingReloadsMainList();
    void closeWithFailingReloadStaysOpen();
    void openingFailsWhenPlacesCannotBeRead();
};

void TestPlaces::windowAsDesigned()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(Form3->Caption(), QStringLiteral("Местоположение"));
    QCOMPARE(Form3->BorderStyle(), bsDialog);
    QStringList captions;
    for (QPushButton *b : {Form3->Button1, Form3->Button2, Form3->Button3, Form3->Button4,
                           Form3->Button5, Form3->Button6, Form3->Button7})
        captions << b->text();
    QCOMPARE(captions, QStringList({"Обновить", "Добавить", "Удалить", "Изменить", "Сохранить",
                                    "Отмена", "Закрыть"}));
    QCOMPARE(Form3->Label1->text(), QStringLiteral("Краткое название"));
    QCOMPARE(Form3->Label2->text(), QStringLiteral("Полное название"));
    // Each label wholly readable at its designed top and clear of its name
    // field whatever font the system gives; at the designed width it starts
    // where designed.
    const QList<QPair<QLabel *, QPoint>> labels = {{Form3->Label1, {9, 16}},
                                                   {Form3->Label2, {15, 44}}};
    for (const auto &[label, corner] : labels) {
        QCOMPARE(label->y(), corner.y());
        QVERIFY2(label->geometry().right() < Form3->DBEdit1->x(), qPrintable(label->text()));
        QVERIFY2(label->x() >= 0, qPrintable(label->text()));
        QVERIFY(label->width() >= label->sizeHint().width());
        // A label wider than designed has to grow to the left, since its right side is held clear
        // of the field. Its left edge may therefore lie before the designed one, down to 0, but
        // not after it.
        QVERIFY(label->x() <= corner.x());
    }
    QVERIFY(!Form3->DBGrid1->ReadOnly());
    QCOMPARE(Form3->DBEdit1->MaxLength(), 255);
    QCOMPARE(Form3->DBEdit2->MaxLength(), 255);

    QList<QWidget *> order;
    bool layoutOk = false;
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        QCOMPARE(Form3->size(), QSize(945, 379));
        QCOMPARE(gridTitles(Form3->DBGrid1),
                 QStringList({"№", "Краткое название", "Полное название"}));
        QCOMPARE(gridColumn(Form3->DBGrid1, 1), QStringList({"Кабинет", "Гостиная", "Чулан"}));
        // Opened in the browse layout with the grid focused, ready for Ctrl+Delete.
        checkLayout(Layout::Browse);
        // Stays false when checkLayout fails, and also when an earlier check leaves the lambda
        // before this point; the QVERIFY after the window has closed catches both.
        layoutOk = !QTest::currentTestFailed();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form3->DBGrid1));
        // The focus chain is a ring that leads back to the form, which ends the walk. The limit of
        // 20 keeps the list from growing on if it did not.
        for (QWidget *w = Form3->nextInFocusChain(); w != Form3 && order.size() < 20;
             w = w->nextInFocusChain()) {
            // The always-hidden refresh button and flag keep their place in
            // the order, though they take no focus.
            if ((w->focusPolicy() & Qt::TabFocus) || w == Form3->Button1 || w == Form3->CheckBox1)
                order << w;
        }
    }));
    QVERIFY(layoutOk);
    // The full name comes after the grid and the browse buttons. In the edit layout those buttons
    // are hidden and passed over, so Tab goes from the short name to the grid and then to the full
    // name, the path that passingThroughGridKeepsPendingRow() walks.
    QCOMPARE(order, (QList<QWidget *>{Form3->DBEdit1, Form3->DBGrid1, Form3->Button1,
                                      Form3->Button2, Form3->Button3, Form3->Button4,
                                      Form3->DBEdit2, Form3->Button5, Form3->Button6,
                                      Form3->CheckBox1, Form3->Button7}));
}

void TestPlaces::layouts_data()
{
    // The enumerations travel as plain numbers and are cast back in layouts().
    QTest::addColumn<int>("opener");
    QTest::addColumn<QStringList>("buttons"); // pressed in order; "type" types a new short name
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("state");
    QTest::newRow("opened from the menu") << int(Opener::Menu) << QStringList() << int(Layout::Browse) << int(dsBrowse);
    QTest::newRow("opened from the toolbar") << int(Opener::Toolbar) << QStringList() << int(Layout::Browse) << int(dsBrowse);
    QTest::newRow("Добавить") << int(Opener::Menu) << QStringList{"Добавить"} << int(Layout::Edit) << int(dsInsert);
    QTest::newRow("Изменить") << int(Opener::Menu) << QStringList{"Изменить"} << int(Layout::Edit) << int(dsEdit);
    QTest::newRow("Добавить, Сохранить")
        << int(Opener::Menu) << QStringList{"Добавить", "type", "Сохранить"} << int(Layout::Browse) << int(dsBrowse);
    QTest::newRow("Изменить, Сохранить")
        << int(Opener::Menu) << QStringList{"Изменить", "type", "Сохранить"} << int(Layout::Browse) << int(dsBrowse);
    QTest::newRow("Добавить, Отмена") << int(Opener::Menu) << QStringList{"Добавить", "type", "Отмена"} << int(Layout::Browse) << int(dsBrowse);
    QTest::newRow("Изменить, Отмена") << int(Opener::Menu) << QStringList{"Изменить", "Отмена"} << int(Layout::Browse) << int(dsBrowse);
}

void TestPlaces::layouts()
{
    QFETCH(int, opener);
    QFETCH(QStringList, buttons);
    QFETCH(int, layout);
    QFETCH(int, state);
    ProgramFixture program(places, books);
    program.start();
    // A step is found by its exact caption. One that is not listed would come out as a null
    // button, so a data row that presses another button needs an entry here first.
    const QHash<QString, QPushButton *> byCaption = {
        {"Добавить", Form3->Button2}, {"Изменить", Form3->Button4},
        {"Сохранить", Form3->Button5}, {"Отмена", Form3->Button6}};
    // Numbers the typed names ("Прихожая 1", "Прихожая 2"), so that a row with several "type"
    // steps would not run into the refusal of duplicate names.
    int typed = 0;
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        for (const QString &step : buttons) {
            if (step == "type")
                retype(Form3->DBEdit1, QStringLiteral("Прихожая %1").arg(++typed));
            else
                QVERIFY2(click(byCaption.value(step)), qPrintable(step));
        }
        checkLayout(Layout(layout));
        QCOMPARE(int(Form3->ADOQuery1->State()), state);
        // Switching the layout moves the focus too: to the short name for typing, and back to the
        // grid for browsing.
        QCOMPARE(QApplication::focusWidget(),
                 Layout(layout) == Layout::Edit ? static_cast<QWidget *>(Form3->DBEdit1)
                                                : static_cast<QWidget *>(Form3->DBGrid1));
        // Left in the edit layout, the window still comes back browsing.
    }, Opener(opener)));
    QVERIFY(program.modals().messages().isEmpty());
    // The data rows that stop after "Добавить" or "Изменить" closed the window with a row still
    // pending. This second opening shows that neither that row nor its layout comes back.
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        checkLayout(Layout::Browse);
        QCOMPARE(Form3->ADOQuery1->State(), dsBrowse);
    }));
}

// The book editor's "Добавить" opens the window this way. The focus waits in
// the short name even when the grid had it last time: clicking out of the grid
// would drop the new row, and the typing would rename the current place.
void TestPlaces::readyForNewPlaceFromEditor()
{
    ProgramFixture program(places, books);
    program.start();
    // This first visit exists to leave the focus in the grid at closing; starting and cancelling a
    // change beforehand takes it through the name field and back.
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        click(Form3->Button4);
        click(Form3->Button6);
        clickRow(2);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form3->DBGrid1));
    }));
    bool shown = false;
    program.modals().onNextModal([&](QWidget *window) {
        shown = window == Form3;
        // The checks sit in a lambda called on the spot: a failing one returns from it alone, and
        // the Close() after it still runs.
        [&] {
            checkLayout(Layout::Edit);
            QCOMPARE(Form3->ADOQuery1->State(), dsInsert);
            QCOMPARE(Form3->DBEdit1->text(), QString());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form3->DBEdit1));
            retype(Form3->DBEdit1, QStringLiteral("Дача"));
            click(Form3->Button5);
        }();
        Form3->Close(); // also after a failed check, so the test cannot hang
    });
    // The new row is begun before the window is shown. ShowModal therefore has to keep the insert
    // state and the edit layout, unlike an opening from the main window, which comes up browsing.
    QVERIFY(guarded([] {
        Form3->Button1Click(Form1);
        Form3->Button2Click(Form1);
        Form3->ShowModal();
    }));
    QVERIFY(shown);
    QVERIFY(!Form3->isVisible());
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows(allPlaces), placesInFile + QStringList{"4|Дача|<null>"});
}

void TestPlaces::addChangeCancel_data()
{
    QTest::addColumn<QString>("button"); // "Добавить" or "Изменить"
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("shortName"); // typed when not null
    // Here too a null string leaves the field alone, while an empty one erases it. That is why
    // "change full name emptied" ends with an empty full name, and "add short name only" with a
    // null one.
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("finish"); // "Сохранить" or "Отмена"
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("grid"); // short names the window shows afterwards

    // Started on row 1, the new place is shown at row 1, between "Кабинет" and "Гостиная", and
    // stays there after saving, though in the table it is number 4 and last.
    QTest::newRow("add both names")
        << "Добавить" << 1 << "Прихожая" << "Прихожая, полка у двери" << "Сохранить"
        << placesInFile + QStringList{"4|Прихожая|Прихожая, полка у двери"}
        << QStringList{"Кабинет", "Прихожая", "Гостиная", "Чулан"};
    QTest::newRow("add short name only")
        << "Добавить" << 0 << "Прихожая" << QString() << "Сохранить"
        << placesInFile + QStringList{"4|Прихожая|<null>"}
        << QStringList{"Прихожая", "Кабинет", "Гостиная", "Чулан"};
    QTest::newRow("add cancelled")
        << "Добавить" << 2 << "Прихожая" << "Прихожая, полка у двери" << "Отмена" << placesInFile
        << QStringList{"Кабинет", "Гостиная", "Чулан"};
    QTest::newRow("change both names")
        << "Изменить" << 1 << "Зал" << "Зал, шкаф у окна" << "Сохранить"
        << QStringList{placesInFile[0], "2|Зал|Зал, шкаф у окна", placesInFile[2]}
        << QStringList{"Кабинет", "Зал", "Чулан"};
    QTest::newRow("change full name emptied")
        << "Изменить" << 2 << QString() << "" << "Сохранить"
        << QStringList{placesInFile[0], placesInFile[1], "3|Чулан|"}
        << QStringList{"Кабинет", "Гостиная", "Чулан"};
    QTest::newRow("change cancelled")
        << "Изменить" << 0 << "Зал" << "Зал, шкаф у окна" << "Отмена" << placesInFile
        << QStringList{"Кабинет", "Гостиная", "Чулан"};
}

void TestPlaces::addChangeCancel()
{
    QFETCH(QString, button);
    QFETCH(int, row);
    QFETCH(QString, shortName);
    QFETCH(QString, fullName);
    QFETCH(QString, finish);
    QFETCH(QStringList, file);
    QFETCH(QStringList, grid);
    ProgramFixture program(places, books);
    program.start();
    QStringList shownAfter;
    QString fieldsWhileEditing;
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        clickRow(row);
        QCOMPARE(Form3->ADOQuery1->RecNo(), row);
        click(button == "Добавить" ? Form3->Button2 : Form3->Button4);
        QCOMPARE(Form3->ADOQuery1->RecNo(), row); // a new row stands where the current one was
        // Taken before anything is typed: a new row must start with both names empty, a change
        // with the names of the row that was clicked.
        fieldsWhileEditing = Form3->DBEdit1->text() + "|" + Form3->DBEdit2->text();
        if (!shortName.isNull())
            retype(Form3->DBEdit1, shortName);
        if (!fullName.isNull())
            retype(Form3->DBEdit2, fullName);
        click(finish == "Сохранить" ? Form3->Button5 : Form3->Button6);
        checkLayout(Layout::Browse);
        QCOMPARE(Form3->ADOQuery1->State(), dsBrowse);
        shownAfter = gridColumn(Form3->DBGrid1, 1);
    }));
    QVERIFY(program.modals().messages().isEmpty());
    // For a change the expected fields come from the table line: "2|Гостиная|Гостиная, шкаф у
    // окна" is split at the bars and mid(1) drops the id, leaving the two names.
    const QStringList before = button == "Добавить" ? QStringList{"", ""}
                                                    : placesInFile[row].split('|').mid(1);
    QCOMPARE(fieldsWhileEditing, before.join('|'));
    QCOMPARE(shownAfter, grid);
    QCOMPARE(program.catalogue().rows(allPlaces), file);
}

// "Изменить" with no row to change begins a new one, just as "Добавить" does, so what is typed is
// still saved, here as place 1.
void TestPlaces::changeWithNoPlacesStartsNewRow()
{
    ProgramFixture program;
    program.start();
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        QCOMPARE(Form3->DBGrid1->model()->rowCount(), 0);
        click(Form3->Button4);
        checkLayout(Layout::Edit);
        QCOMPARE(Form3->ADOQuery1->State(), dsInsert);
        retype(Form3->DBEdit1, QStringLiteral("Кабинет"));
        click(Form3->Button5);
        QCOMPARE(gridColumn(Form3->DBGrid1, 1), QStringList{"Кабинет"});
    }));
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows(allPlaces), QStringList{"1|Кабинет|<null>"});
}

void TestPlaces::refusedSave_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("shortName"); // typed when not null
    QTest::addColumn<QString>("fullName");
    // Null and empty differ here as well: null ends the refused row with "Отмена", and any other
    // text is typed into the short name and saved.
    QTest::addColumn<QString>("correction"); // typed before saving again; null: "Отмена"
    QTest::addColumn<QStringList>("file");   // after the correction or the cancel

    QTest::newRow("new, nothing typed") << "Добавить" << 0 << QString() << QString() << QString() << placesInFile;
    QTest::newRow("new, full name only") << "Добавить" << 0 << QString() << "Где-то" << QString() << placesInFile;
    // refusedSave() treats this single letter as a sign: it types it and then erases it. The field
    // has then been touched and emptied, unlike in "new, nothing typed".
    QTest::newRow("new, short name erased") << "Добавить" << 1 << "П" << QString() << QString() << placesInFile;
    QTest::newRow("new, duplicate") << "Добавить" << 2 << "Гостиная" << "Другая гостиная" << QString() << placesInFile;
    QTest::newRow("changed, emptied") << "Изменить" << 0 << "" << QString() << QString() << placesInFile;
    QTest::newRow("changed, duplicate") << "Изменить" << 0 << "Чулан" << QString() << QString() << placesInFile;
    // Only the short name is typed again. The full name entered before the refusal has to survive
    // it, and so "Другая гостиная" is expected in the table.
    QTest::newRow("new, duplicate corrected")
        << "Добавить" << 2 << "Гостиная" << "Другая гостиная" << "Гостиная 2"
        << placesInFile + QStringList{"4|Гостиная 2|Другая гостиная"};
    QTest::newRow("changed, duplicate corrected")
        << "Изменить" << 0 << "Чулан" << QString() << "Кабинет 2"
        << QStringList{"1|Кабинет 2|Кабинет, письменный стол", placesInFile[1], placesInFile[2]};
}

void TestPlaces::refusedSave()
{
    QFETCH(QString, button);
    QFETCH(int, row);
    QFETCH(QString, shortName);
    QFETCH(QString, fullName);
    QFETCH(QString, correction);
    QFETCH(QStringList, file);
    ProgramFixture program(places, books);
    program.start();
    const TDataSetState pending = button == "Добавить" ? dsInsert : dsEdit;
    QStringList typedAfterRefusal;
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        clickRow(row);
        click(button == "Добавить" ? Form3->Button2 : Form3->Button4);
        if (!shortName.isNull())
            retype(Form3->DBEdit1, shortName);
        if (shortName == "П")
            retype(Form3->DBEdit1, QString());
        if (!fullName.isNull())
            retype(Form3->DBEdit2, fullName);
        // Read back from the fields, not taken from the data row, because a name that was not
        // typed still shows its earlier text.
        const QStringList typed = {Form3->DBEdit1->text(), Form3->DBEdit2->text()};
        click(Form3->Button5);
        QCOMPARE(program.modals().boxes().size(), 1);
        QCOMPARE(program.modals().boxes().first().icon, QMessageBox::Critical);
        // Still being added or changed, shown to be corrected.
        checkLayout(Layout::Edit);
        QCOMPARE(Form3->ADOQuery1->State(), pending);
        QCOMPARE(QStringList({Form3->DBEdit1->text(), Form3->DBEdit2->text()}), typed);
        // A refused save writes nothing, not even the full name, which was acceptable by itself.
        QCOMPARE(program.catalogue().rows(allPlaces), placesInFile);
        if (correction.isNull()) {
            click(Form3->Button6);
        } else {
            retype(Form3->DBEdit1, correction);
            click(Form3->Button5);
        }
        checkLayout(Layout::Browse);
        QCOMPARE(Form3->ADOQuery1->State(), dsBrowse);
    }));
    // Still the one refusal: neither the corrected save nor the cancel may bring another message.
    QCOMPARE(program.modals().boxes().size(), 1);
    QCOMPARE(program.catalogue().rows(allPlaces), file);
}

// With the row settled by moving in the grid, "Сохранить" has nothing to write.
void TestPlaces::saveWithNothingPending()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        // The change is begun but nothing is typed, so moving to row 2 drops it. This leaves the
        // mixed state the test needs: the edit layout is still shown while the dataset is only
        // browsing.
        click(Form3->Button4);
        clickRow(2);
        QCOMPARE(Form3->ADOQuery1->State(), dsBrowse);
        checkLayout(Layout::Edit);
        click(Form3->Button5);
        checkLayout(Layout::Browse);
    }));
    QCOMPARE(program.modals().boxes().size(), 1);
    QVERIFY2(program.modals().messages().first().startsWith("Сохранять нечего"),
             qPrintable(program.modals().messages().first()));
    QCOMPARE(program.catalogue().rows(allPlaces), placesInFile);
}

void TestPlaces::movingRowsSettlesPendingRow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed"); // into the short name before moving; null: nothing
    // Two tables are expected: one right after the move, which shows whether the pending row was
    // written or dropped, and one after the row moved to has been renamed and saved.
    QTest::addColumn<QStringList>("settled"); // the file once the grid moved to row 2
    QTest::addColumn<QStringList>("file");    // after typing into row 2's name and saving

    const QStringList renamed3 = {"3|Кладовка|Чулан, нижняя полка"};
    QTest::newRow("untouched change abandoned")
        << "Изменить" << QString() << placesInFile
        << placesInFile.mid(0, 2) + renamed3;
    QTest::newRow("typed change posted")
        << "Изменить" << "Кабинет 2"
        << QStringList{"1|Кабинет 2|Кабинет, письменный стол", placesInFile[1], placesInFile[2]}
        << QStringList{"1|Кабинет 2|Кабинет, письменный стол", placesInFile[1]} + renamed3;
    // The click falls on index 2 while the empty new row still takes index 0. Once that row is
    // dropped, index 2 is "Чулан", so place 3 is the one renamed.
    QTest::newRow("untouched new row abandoned")
        << "Добавить" << QString() << placesInFile
        << placesInFile.mid(0, 2) + renamed3;
    // The new row is kept at index 0 and pushes the others down: "Кабинет" is 1, "Гостиная" 2,
    // "Чулан" 3. Row 2 is then place 2, and that is the one renamed.
    QTest::newRow("typed new row posted")
        << "Добавить" << "Прихожая" << placesInFile + QStringList{"4|Прихожая|<null>"}
        << QStringList{placesInFile[0], "2|Кладовка|Гостиная, шкаф у окна", placesInFile[2],
                       "4|Прихожая|<null>"};
}

// In the edit layout the grid still works: moving to another row settles the
// pending one, and typing into a name field edits the row now current.
void TestPlaces::movingRowsSettlesPendingRow()
{
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QStringList, settled);
    QFETCH(QStringList, file);
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        // No row is clicked before this, so the change applies to row 0, "Кабинет", and a new row
        // is put in above it.
        click(button == "Добавить" ? Form3->Button2 : Form3->Button4);
        if (!typed.isNull())
            retype(Form3->DBEdit1, typed);
        clickRow(2);
        checkLayout(Layout::Edit);
        QCOMPARE(Form3->ADOQuery1->State(), dsBrowse);
        QCOMPARE(program.catalogue().rows(allPlaces), settled);
        // Row 2 is "Чулан", or "Гостиная" below a new row that was kept.
        retype(Form3->DBEdit1, QStringLiteral("Кладовка"));
        // The move had left the dataset browsing; typing into a name field is enough to start a
        // change, without pressing "Изменить" again.
        QCOMPARE(Form3->ADOQuery1->State(), dsEdit);
        click(Form3->Button5);
        QCOMPARE(Form3->ADOQuery1->State(), dsBrowse);
    }));
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows(allPlaces), file);
}

void TestPlaces::movingFromRefusedRowKeepsIt_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed");
    QTest::newRow("new row, duplicate name") << "Добавить" << "Чулан";
    QTest::newRow("changed row, duplicate name") << "Изменить" << "Чулан";
    QTest::newRow("changed row, name erased") << "Изменить" << "";
}

// A pending row the catalogue refuses does not let the grid move away from it:
// the refusal is shown and the row is still there to be corrected or cancelled.
void TestPlaces::movingFromRefusedRowKeepsIt()
{
    QFETCH(QString, button);
    QFETCH(QString, typed);
    ProgramFixture program(places, books);
    program.start();
    const TDataSetState pending = button == "Добавить" ? dsInsert : dsEdit;
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        click(button == "Добавить" ? Form3->Button2 : Form3->Button4);
        retype(Form3->DBEdit1, typed);
        clickRow(2);
        QCOMPARE(program.modals().boxes().size(), 1);
        QCOMPARE(program.modals().boxes().first().icon, QMessageBox::Critical);
        checkLayout(Layout::Edit);
        QCOMPARE(Form3->ADOQuery1->State(), pending);
        // The dataset has not moved. RecNo counts from 0 here, like the rows of the grid.
        QCOMPARE(Form3->ADOQuery1->RecNo(), 0);
        // Polled, because the grid may return its highlight to the refused row only once events
        // are handled. A highlight left on row 2 would show one place while the fields edit
        // another.
        QTRY_COMPARE(Form3->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(Form3->DBEdit1->text(), typed);
        QCOMPARE(program.catalogue().rows(allPlaces), placesInFile);
        click(Form3->Button6);
        checkLayout(Layout::Browse);
        QCOMPARE(Form3->ADOQuery1->State(), dsBrowse);
    }));
    // Cancelling the refused row does not try to save it again, so the number of messages stays at
    // one.
    QCOMPARE(program.modals().boxes().size(), 1);
    QCOMPARE(program.catalogue().rows(allPlaces), placesInFile);
}

void TestPlaces::passingThroughGridKeepsPendingRow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("start"); // the name field clicked first
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("landed"); // the name field that has the focus afterwards

    const QString shortName = QStringLiteral("short name");
    const QString fullName = QStringLiteral("full name");
    // Every path is walked with a new row and with a changed one, which makes eight data rows out
    // of four.
    for (const QString &button : {QStringLiteral("Добавить"), QStringLiteral("Изменить")}) {
        const QByteArray row = button.toUtf8() + ", ";
        QTest::newRow(row + "Tab, Tab") << button << shortName << QStringList{"Tab", "Tab"} << fullName;
        QTest::newRow(row + "Shift+Tab, Shift+Tab")
            << button << fullName << QStringList{"Backtab", "Backtab"} << shortName;
        QTest::newRow(row + "Tab, Shift+Tab") << button << shortName << QStringList{"Tab", "Backtab"} << shortName;
        QTest::newRow(row + "click on the row itself, then the full name")
            << button << shortName << QStringList{"click the row", "click full name"} << fullName;
    }
}

// Passing through the grid on the way between the name fields, by Tab or by
// clicking the row being edited, chooses no other row: the pending row stays,
// untouched or not, and the name fields stay on it. The keyboard path of the
// issue ended with the full name of the place under the new row rewritten.
void TestPlaces::passingThroughGridKeepsPendingRow()
{
    QFETCH(QString, button);
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    QFETCH(QString, landed);
    ProgramFixture program(places, books);
    program.start();
    const bool adding = button == "Добавить";
    auto field = [](const QString &name) {
        return name == "short name" ? Form3->DBEdit1 : Form3->DBEdit2;
    };
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        // Tab moves the focus only within an active window, and the steps below send their keys to
        // QApplication::focusWidget(), which has to exist.
        Form3->activateWindow();
        QTRY_VERIFY(Form3->isActiveWindow());
        clickRow(1);
        click(adding ? Form3->Button2 : Form3->Button4);
        QTest::mouseClick(field(start), Qt::LeftButton);
        // Both names empty for a new row, or those of "Гостиная" for a change. Had the dataset
        // moved on to another place while the focus passed through the grid, the fields would show
        // that place's names.
        const QStringList shown = {Form3->DBEdit1->text(), Form3->DBEdit2->text()};
        for (const QString &step : steps) {
            if (step == "Tab" || step == "Backtab") {
                // The key goes to whatever has the focus at that moment: the first Tab leaves the
                // name field for the grid, and the second is pressed in the grid itself.
                QTest::keyClick(QApplication::focusWidget(), step == "Tab" ? Qt::Key_Tab : Qt::Key_Backtab,
                                step == "Tab" ? Qt::NoModifier : Qt::ShiftModifier);
            } else if (step == "click the row") {
                // The row being edited is the grid's current one, so this click gives the grid the
                // focus without choosing another row.
                const QRect cell = Form3->DBGrid1->visualRect(Form3->DBGrid1->currentIndex());
                QTest::mouseClick(Form3->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
            } else {
                // mid(6) cuts off "click ", six characters, and leaves the field's name, such as
                // "full name".
                QTest::mouseClick(field(step.mid(6)), Qt::LeftButton);
            }
            // Checked after each step and not just at the end, so a row that is settled while the
            // grid has the focus is caught there.
            QCOMPARE(Form3->ADOQuery1->State(), adding ? dsInsert : dsEdit);
            QCOMPARE(Form3->ADOQuery1->RecNo(), 1);
            QCOMPARE(QStringList({Form3->DBEdit1->text(), Form3->DBEdit2->text()}), shown);
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field(landed)));
        checkLayout(Layout::Edit);
        // The rest of the path: what is typed goes to the pending row.
        field(landed)->selectAll();
        // Typed without clicking the field first, so the keys go where Tab or the last click has
        // left the focus. The other field is then reached with the mouse by retype.
        typeText(field(landed), landed == "short name" ? QStringLiteral("Прихожая")
                                                       : QStringLiteral("Прихожая, у двери"));
        retype(field(landed == "short name" ? "full name" : "short name"),
               landed == "short name" ? QStringLiteral("Прихожая, у двери") : QStringLiteral("Прихожая"));
        click(Form3->Button5);
        checkLayout(Layout::Browse);
    }));
    QVERIFY(program.modals().messages().isEmpty());
    const QString written = QStringLiteral("Прихожая|Прихожая, у двери");
    // Both kinds of row get the same two names: as place 4 when adding, in place 2 when changing.
    // The place next to the pending row must come out untouched.
    const QStringList file = adding ? placesInFile + QStringList{"4|" + written}
                                    : QStringList{placesInFile[0], "2|" + written, placesInFile[2]};
    QCOMPARE(program.catalogue().rows(allPlaces), file);
}

void TestPlaces::assistiveTextIsSaved_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field"); // "short" or "full"
    QTest::addColumn<QString>("how");   // the call on the name field's accessible interface
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("file");

    const QString box = QStringLiteral("Коробка");
    const QString longName = QString(QStringLiteral("Коробка ")).repeated(40); // 320 characters
    QTest::newRow("new place, short name set as the value")
        << "Добавить" << "short" << "setText" << box << placesInFile + QStringList{"4|Коробка|<null>"};
    QTest::newRow("new place, short name inserted")
        << "Добавить" << "short" << "insertText" << box << placesInFile + QStringList{"4|Коробка|<null>"};
    // The 320 characters are cut to the first 255 without a message, and the shortened name is
    // what the table must hold.
    QTest::newRow("new place, 320 characters set")
        << "Добавить" << "short" << "setText" << longName
        << placesInFile + QStringList{"4|" + longName.left(255) + "|<null>"};
    QTest::newRow("changed place, full name replaced")
        << "Изменить" << "full" << "replaceText" << box
        << QStringList{placesInFile[0], "2|Гостиная|Коробка", placesInFile[2]};
    // A full name deleted from an existing place is saved as empty, not as null; null is left for
    // a name that was not filled in.
    QTest::newRow("changed place, full name deleted")
        << "Изменить" << "full" << "deleteText" << QString()
        << QStringList{placesInFile[0], "2|Гостиная|", placesInFile[2]};
}

// Assistive technology and test tools set a name field's text through its
// accessible interface. What the field then shows is what is saved, within
// the same 255 characters as typing.
void TestPlaces::assistiveTextIsSaved()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QStringList, file);
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        clickRow(1);
        click(button == "Добавить" ? Form3->Button2 : Form3->Button4);
        TDBEdit *edit = field == "short" ? Form3->DBEdit1 : Form3->DBEdit2;
        // Qt keeps and owns the interface it returns, so the test must not delete it.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(accessible);
        QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
        QVERIFY(editable);
        // The text calls work by offsets. From 0 to this length covers the whole old text, 21
        // characters for "Гостиная, шкаф у окна"; for a new row it is 0, and the insertion starts
        // at the beginning.
        const int length = int(edit->text().size());
        if (how == "setText")
            accessible->setText(QAccessible::Value, text);
        else if (how == "insertText")
            editable->insertText(length, text);
        else if (how == "replaceText")
            editable->replaceText(0, length, text);
        else
            editable->deleteText(0, length);
        // The field and the accessible value must agree on the shortened text; for the deletion
        // both are empty.
        QCOMPARE(edit->text(), text.left(255));
        QCOMPARE(accessible->text(QAccessible::Value), text.left(255));
        // No key was pressed in the field before this. The save can only write the text if a
        // change made through the interface reaches the dataset as typing does.
        click(Form3->Button5);
        checkLayout(Layout::Browse);
    }));
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows(allPlaces), file);
}

void TestPlaces::nameFieldsTakeAtMost255Typed()
{
    ProgramFixture program(places, books);
    program.start();
    const QString longName = QString(QStringLiteral("Полка ")).repeated(50); // 300 characters
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        click(Form3->Button2);
        retype(Form3->DBEdit1, longName);
        retype(Form3->DBEdit2, longName);
        QCOMPARE(Form3->DBEdit1->text(), longName.left(255));
        click(Form3->Button5);
    }));
    QVERIFY(program.modals().messages().isEmpty());
    // Place 4 is the new one. Its lengths count characters, and the third column is 1 when both
    // names were cut at the same place.
    QCOMPARE(program.catalogue().rows("SELECT length(Place), length(Des), Place = Des FROM Place WHERE IDPlace = 4"),
             QStringList{"255|255|1"});
}

void TestPlaces::deletion_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("answer"); // on the confirmation: "yes", "no", "title bar"
    QTest::addColumn<QStringList>("memo");
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<bool>("refused");

    const QStringList memo3 = {"Краткое название: Чулан", "Полное название: Чулан, нижняя полка"};
    QTest::newRow("confirmed") << 2 << "yes" << memo3 << placesInFile.mid(0, 2) << false;
    QTest::newRow("declined") << 2 << "no" << memo3 << placesInFile << false;
    QTest::newRow("confirmation closed") << 2 << "title bar" << memo3 << placesInFile << false;
    // One book, by Пушкин, stands in "Гостиная", so the catalogue refuses even after the answer
    // "yes" and the place stays. The other data rows use "Чулан", which holds no book.
    QTest::newRow("confirmed, place in use")
        << 1 << "yes"
        << QStringList{"Краткое название: Гостиная", "Полное название: Гостиная, шкаф у окна"}
        << placesInFile << true;
}

void TestPlaces::deletion()
{
    QFETCH(int, row);
    QFETCH(QString, answer);
    QFETCH(QStringList, memo);
    QFETCH(QStringList, file);
    QFETCH(bool, refused);
    ProgramFixture program(places, books);
    program.start();
    // Taken before the window opens, to be compared with the main list after closing has rebuilt
    // it.
    const QStringList placesListed = listedPlaces();
    QStringList memoShown;
    bool flagClearedWhileAsking = false;
    bool askedByForm5 = false;
    QStringList shownAfter;
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        clickRow(row);
        // Left over from an earlier confirmation; must not count now.
        Form3->CheckBox1->setChecked(true);
        // Set from within the steps of the outer window, because Button3 comes back only after the
        // confirmation it opens has been answered.
        program.modals().onNextModal([&](QWidget *window) {
            askedByForm5 = window == Form5;
            memoShown = Form5->Memo1->toPlainText().split('\n');
            // Looked at while Form5 is still open: the flag set a moment ago has to be down before
            // any answer is given, or a declined deletion could pass for a confirmed one.
            flagClearedWhileAsking = !Form3->CheckBox1->isChecked();
            if (answer == "yes")
                click(Form5->Button1);
            else if (answer == "no")
                click(Form5->Button2);
            else
                Form5->close();
        });
        click(Form3->Button3);
        // Zero means that the action above was used up by the confirmation. One still waiting
        // would run on some later window.
        QCOMPARE(program.modals().pendingActions(), 0);
        checkLayout(Layout::Browse);
        shownAfter = gridColumn(Form3->DBGrid1, 1);
    }));
    QVERIFY(askedByForm5);
    QVERIFY(flagClearedWhileAsking);
    QCOMPARE(memoShown, memo);
    QCOMPARE(program.catalogue().rows(allPlaces), file);
    // The names expected in the grid are cut out of the expected table: section 1 of
    // "1|Кабинет|Кабинет, письменный стол" is "Кабинет". Nothing is inserted in this test, so grid
    // and table have the same order.
    QStringList namesInFile;
    for (const QString &line : file)
        namesInFile << line.section('|', 1, 1);
    QCOMPARE(shownAfter, namesInFile);
    if (refused) {
        QCOMPARE(program.modals().boxes().size(), 1);
        // Said in the place's terms, with its books counted.
        QVERIFY2(program.modals().messages().first().startsWith("Место «Гостиная» нельзя удалить: "
                                                                "на нём стоят книги (1)."),
                 qPrintable(program.modals().messages().first()));
    } else {
        QVERIFY(program.modals().messages().isEmpty());
    }
    // The books stay, and stay listed.
    QCOMPARE(program.catalogue().rows("SELECT count(*) FROM Books"), QStringList{"3"});
    QCOMPARE(listedPlaces(), placesListed);
}

// The confirmation is asked even when the list is empty, with both names blank; the message that
// there is nothing to delete follows only after the answer "yes".
void TestPlaces::deletionWithNoPlaces()
{
    ProgramFixture program;
    program.start();
    QStringList memoShown;
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        program.modals().onNextModal([&](QWidget *) {
            memoShown = Form5->Memo1->toPlainText().split('\n');
            click(Form5->Button1);
        });
        click(Form3->Button3);
        checkLayout(Layout::Browse);
    }));
    QCOMPARE(memoShown, QStringList({"Краткое название: ", "Полное название: "}));
    QCOMPARE(program.modals().boxes().size(), 1);
    QVERIFY2(program.modals().messages().first().startsWith("Удалять нечего: в списке нет ни одного места"),
             qPrintable(program.modals().messages().first()));
    QCOMPARE(program.catalogue().rows(allPlaces), QStringList());
}

void TestPlaces::ctrlDelete_data()
{
    QTest::addColumn<bool>("empty");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<bool>("refused");

    QTest::newRow("OK") << false << 2 << int(QMessageBox::Ok) << placesInFile.mid(0, 2) << false;
    QTest::newRow("Cancel") << false << 2 << int(QMessageBox::Cancel) << placesInFile << false;
    QTest::newRow("OK, place in use") << false << 0 << int(QMessageBox::Ok) << placesInFile << true;
    // Row -1 means that no row is clicked. The answer would be OK, but with nothing to delete the
    // question must not be asked at all.
    QTest::newRow("empty grid") << true << -1 << int(QMessageBox::Ok) << QStringList() << false;
}

void TestPlaces::ctrlDelete()
{
    QFETCH(bool, empty);
    QFETCH(int, row);
    QFETCH(int, answer);
    QFETCH(QStringList, file);
    QFETCH(bool, refused);
    ProgramFixture program(empty ? QList<PlaceRow>{} : places, empty ? QList<BookRow>{} : books);
    program.start();
    // Given before the window opens, since the question waits for an answer while the key press is
    // still being handled.
    program.modals().setAnswer(QMessageBox::StandardButton(answer));
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        if (row >= 0)
            clickRow(row);
        // In the empty case nothing was clicked, so this also shows that the window opens with the
        // focus already in the grid.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form3->DBGrid1));
        QTest::keyClick(Form3->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    }));
    const QStringList messages = program.modals().messages();
    // None for an empty grid, one for the question alone, and two when the refusal follows the
    // question.
    QCOMPARE(messages.size(), empty ? 0 : refused ? 2 : 1);
    if (!empty)
        QCOMPARE(messages.first(), QStringLiteral("Удалить запись?"));
    // "Кабинет" holds two of the three books, those by Толстой and Чехов, hence the 2 in the
    // message.
    if (refused)
        QVERIFY2(messages.last().startsWith("Место «Кабинет» нельзя удалить: на нём стоят книги (2)."),
                 qPrintable(messages.last()));
    // This way of deleting asks with a plain message box; Form5 is the confirmation of Button3.
    QVERIFY(!Form5->isVisible());
    QCOMPARE(program.catalogue().rows(allPlaces), file);
    QCOMPARE(program.catalogue().rows("SELECT count(*) FROM Books"), QStringList{empty ? "0" : "3"});
}

void TestPlaces::ctrlDeleteOnNewRow_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("file");
    // The new row counts in the grid while it is pending: 4 rows with it, and back to 3 once OK
    // has dropped it.
    QTest::newRow("OK") << int(QMessageBox::Ok) << int(dsBrowse) << 3 << placesInFile;
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << int(dsInsert) << 4
                            << placesInFile + QStringList{"4|Прихожая|<null>"};
}

// A new row not typed into yet, with the focus in the grid: OK drops it
// unwritten, Cancel keeps it to be filled in.
void TestPlaces::ctrlDeleteOnNewRow()
{
    QFETCH(int, answer);
    QFETCH(int, state);
    QFETCH(int, rows);
    QFETCH(QStringList, file);
    ProgramFixture program(places, books);
    program.start();
    program.modals().setAnswer(QMessageBox::StandardButton(answer));
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        click(Form3->Button2);
        // The new row stands at row 0, where the current one was. Clicking it moves the focus to
        // the grid without leaving the row, so the insert is still pending.
        clickRow(0);
        QCOMPARE(Form3->ADOQuery1->State(), dsInsert);
        QTest::keyClick(Form3->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(program.modals().messages(), QStringList{"Удалить запись?"});
        QCOMPARE(int(Form3->ADOQuery1->State()), state);
        QCOMPARE(Form3->DBGrid1->model()->rowCount(), rows);
        // The layout does not follow the dropped row: even after OK, with the dataset browsing
        // again, the name fields stay on show.
        checkLayout(Layout::Edit);
        if (state == dsInsert) {
            retype(Form3->DBEdit1, QStringLiteral("Прихожая"));
            click(Form3->Button5);
        }
    }));
    // Neither the key press nor the later save brought anything beyond the one question.
    QCOMPARE(program.modals().messages(), QStringList{"Удалить запись?"});
    QCOMPARE(program.catalogue().rows(allPlaces), file);
}

void TestPlaces::columnWidthsAfterRefresh()
{
    ProgramFixture program(places, books);
    program.start();
    auto widths = [] {
        QList<int> list;
        for (int c = 0; c < 3; ++c)
            list << Form3->DBGrid1->columnWidth(c);
        return list;
    };
    QList<int> first, afterDragging, second;
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        // The offscreen platform draws a frame of 2 pixels.
        QCOMPARE(Form3->Width(), 949);
        // Measured inside the steps, while the window is shown and its columns have been laid out.
        first = widths();
        // Dragged and moved by the user: lasts until the next refresh.
        Form3->DBGrid1->horizontalHeader()->resizeSection(1, 30);
        // Puts the full name column in front, so that the second opening has an order to restore
        // as well as a width.
        Form3->DBGrid1->horizontalHeader()->moveSection(2, 0);
        afterDragging = widths();
    }));
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        second = widths();
        // After the drag the first position held column 2; opening the window again has to put
        // column 0 back there.
        QCOMPARE(Form3->DBGrid1->horizontalHeader()->logicalIndex(0), 0);
    }));
    // W = 949 - 50: 50, W * 0.25 - 20 and W * 0.75 - 20, truncated.
    QCOMPARE(first, (QList<int>{50, 204, 654}));
    // columnWidth goes by the column's own number, not by its position, so moving column 2 to the
    // front changes nothing in this list; just the width set to 30 differs.
    QCOMPARE(afterDragging, (QList<int>{50, 30, 654}));
    // The second opening works the widths out again. From W = 899 the short name gets 224.75 - 20,
    // cut to 204, in place of the dragged 30, and the full name gets 674.25 - 20, cut to 654.
    QCOMPARE(second, first);
}

void TestPlaces::closingReloadsMainList_data()
{
    QTest::addColumn<QString>("way"); // "Закрыть" or "title bar"
    QTest::addColumn<QString>("button"); // starts the row the name is typed into
    QTest::addColumn<bool>("pending"); // closed while that row is not saved
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("file");

    // The renamed place appears twice because two books stand in it, so the list shows that both
    // took the new name.
    const QStringList renamed = {"Гостиная", "Кабинет, стол", "Кабинет, стол"};
    const QStringList fileRenamed = {"1|Кабинет, стол|Кабинет, письменный стол", placesInFile[1],
                                     placesInFile[2]};
    const QStringList unchanged = {"Гостиная", "Кабинет", "Кабинет"};
    QTest::newRow("Закрыть") << "Закрыть" << "Изменить" << false << renamed << fileRenamed;
    QTest::newRow("title bar") << "title bar" << "Изменить" << false << renamed << fileRenamed;
    // Closing with a row still pending drops it: the typed name reaches neither the table nor the
    // main list.
    QTest::newRow("title bar while changing")
        << "title bar" << "Изменить" << true << unchanged << placesInFile;
    QTest::newRow("title bar while adding")
        << "title bar" << "Добавить" << true << unchanged << placesInFile;
}

void TestPlaces::closingReloadsMainList()
{
    QFETCH(QString, way);
    QFETCH(QString, button);
    QFETCH(bool, pending);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, file);
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        // No row is clicked before this, so a change applies to row 0, which is place 1,
        // "Кабинет".
        click(button == "Добавить" ? Form3->Button2 : Form3->Button4);
        retype(Form3->DBEdit1, QStringLiteral("Кабинет, стол"));
        if (!pending)
            click(Form3->Button5);
        if (way == "Закрыть")
            click(Form3->Button7);
        else
            Form3->close();
        // Waits for the closing to take effect before the steps end; otherwise whilePlacesShown
        // would close the window itself and hide a button that did not.
        QTRY_VERIFY(!Form3->isVisible());
    }));
    // A pending row is dropped without a question or an error.
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(listedPlaces(), listed);
    // The main window's place field has to be bound to its column still, after the list behind it
    // has been rebuilt.
    QCOMPARE(Form1->DBEdit4->DataField(), QStringLiteral("Местоположение"));
    QCOMPARE(program.catalogue().rows(allPlaces), file);
}

void TestPlaces::closeWithFailingReloadStaysOpen()
{
    // The function gives a reason where the file of an open catalogue cannot be renamed, and null
    // where it can. The test depends on renaming it.
    if (const char *why = openCatalogueCannotBeMoved())
        QSKIP(why);
    ProgramFixture program(places, books);
    program.start();
    const QString path = program.catalogue().path();
    const QString away = path + ".away";
    bool stayedOpen = false;
    int failures = 0;
    QVERIFY(whilePlacesShown(program.modals(), [&] {
        // With the file gone from its path the reload at closing fails, and that failure has to
        // keep the window open.
        QVERIFY(QFile::rename(path, away));
        click(Form3->Button7);
        QTRY_COMPARE(program.modals().boxes().size(), 1);
        // The error box is modal as well. Waiting until Form3 is the active modal window again
        // makes sure that the box is gone before the next attempt.
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(Form3));
        Form3->close(); // every further attempt runs the reload again
        QTRY_COMPARE(program.modals().boxes().size(), 2);
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(Form3));
        stayedOpen = Form3->isVisible() && Form3->isModal();
        checkLayout(Layout::Browse);
        // The failed reload closed the places too: starting a new one fails
        // after the layout has switched, and "Отмена" switches it back.
        click(Form3->Button2);
        // The third message: after the two failed closings, this one comes from starting a new row
        // on the closed dataset.
        QCOMPARE(program.modals().boxes().size(), 3);
        checkLayout(Layout::Edit);
        QCOMPARE(Form3->ADOQuery1->State(), dsInactive);
        click(Form3->Button6);
        checkLayout(Layout::Browse);
        failures = int(program.modals().boxes().size());
        // With the file back at its path the next reload can succeed, so the same button now
        // closes the window.
        QVERIFY(QFile::rename(away, path));
        click(Form3->Button7);
        QTRY_VERIFY(!Form3->isVisible());
    }));
    QVERIFY(stayedOpen);
    QCOMPARE(failures, 3);
    // The same count as before the file was put back: the attempt that worked brought no message.
    QCOMPARE(program.modals().boxes().size(), 3);
    for (const ModalDriver::Box &box : program.modals().boxes())
        QCOMPARE(box.icon, QMessageBox::Critical);
    // The earlier failures leave no trace: the last reload fills the main list again, one name for
    // each of the three books.
    QCOMPARE(listedPlaces(), QStringList({"Гостиная", "Кабинет", "Кабинет"}));
}

// Renaming the table under a running program makes reading the places fail at opening. The menu
// item is triggered directly, not through whilePlacesShown, because the window must not appear:
// one message that names the table is all that may come up.
void TestPlaces::openingFailsWhenPlacesCannotBeRead()
{
    ProgramFixture program(places, books);
    program.start();
    program.catalogue().exec(QStringLiteral("ALTER TABLE Place RENAME TO Rooms"));
    Form1->N6->trigger();
    QCOMPARE(program.modals().boxes().size(), 1);
    QVERIFY2(program.modals().messages().first().contains("Place"),
             qPrintable(program.modals().messages().first()));
    QVERIFY(!Form3->isVisible());
}

QTEST_MAIN(TestPlaces)
#include "tst_places.moc"
