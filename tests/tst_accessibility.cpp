// The windows as a screen reader and the keyboard alone meet them: every
// control a user can reach is announced by a name, hidden controls stay hidden
// from the accessibility tree, the grids can be read cell by cell, and every
// command can be given from the keyboard.

#include "Book.h"
#include "BookViews.h"
#include "CoverView.h"
#include "CatalogueDoor.h"
#include "SystemLimits.h"
#include "ProgramFixture.h"
#include "Typing.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"

#include "Backup.h"
#include "BookLending.h"
#include "IsbnLookup.h"
#include "Lending.h"
#include "SchemaVersion.h"
#include "widgets/EitherLayout.h"
#include "CsvImportWindow.h"
#include "ForeignExchange.h"
#include "ProgressWindow.h"
#include "RepeatsWindow.h"
#include "RestoreWindow.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QLabel>
#include <QPointer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>

namespace {

// The places get the keys 1 and 2 in this order, and the books below refer to them by those
// numbers.
const QList<PlaceRow> places = {
    {"Кабинет", "Кабинет, письменный стол"},
    {"Гостиная", "Гостиная, шкаф у окна"},
};

// The expected values of many tests are counted from these rows: three books with the keys 1 to 3,
// two in "Кабинет" and one in "Гостиная". The letter "ы", used as a search, is in the first book's
// note and the third book's title, so it finds two. A change here has to be followed through the
// data tables below.
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Четыре тома"},
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},
    {"Чехов А. П.", "Рассказы", 1, "Избранное"},
};

// Two books in a series, one with labels: what the details' windows list.
void giveDetails(ProgramFixture &program)
{
    // Written through the catalogue's own functions on a second connection, so it has to be done
    // before the window that lists the details is opened.
    const catalogue::Database db = catalogue::openCatalogue(program.catalogue().path(), catalogue::Access::Write);
    catalogue::BookFacts first;
    first.series = QStringLiteral("Собрание сочинений");
    first.volume = QStringLiteral("1");
    first.seriesVolumes = 3;
    first.labels = {QStringLiteral("детские"), QStringLiteral("подарок")};
    catalogue::writeFacts(db.get(), 1, first);
    // The copy keeps the series, its number of volumes and both labels; the volume alone is
    // changed. The series thus has volumes 1 and 3 of 3, with volume 2 held by no book.
    catalogue::BookFacts third = first;
    third.volume = QStringLiteral("3");
    catalogue::writeFacts(db.get(), 3, third);
}

// The data tables carry these values as int and the tests cast them back with Window(window),
// which spares declaring the enum to Qt's meta-type system. Most values stand for a window; the
// places window has two, since it is checked in both of its states.
enum class Window {
    Main, Editor, PlacesBrowse, PlacesEdit, Confirmation, About, Settings, // the first six
    Restore, CsvImport, Progress, Repeats, Summary, MoveBooks, // added since
    Lend, Loans, People, Scan, CatalogueFolder,
    Series, Labels, // a book's details
    ForeignImport // another program's file, its preview
};

QAccessibleInterface *accessible(QObject *object)
{
    // Qt makes the interface on the first request, keeps it and deletes it with the object, so
    // callers must not delete it. The result is null for an object that has no interface, which is
    // why the tests verify it before use.
    return QAccessible::queryAccessibleInterface(object);
}

// What a screen reader says for an object: the label that names it, else its
// own name. (On Linux a combo box's own name is its current text; what it is
// for comes from its label.)
QString announced(QAccessibleInterface *item)
{
    // An object can have several labels, and they are joined with a space. In the import from
    // another program the place box has its own label and the group's title, and is heard as
    // "Место: Место книг (в тех программах мест нет)".
    QStringList labels;
    const auto relations = item->relations(QAccessible::Label);
    for (const auto &relation : relations) {
        if (relation.first)
            labels << relation.first->text(QAccessible::Name).trimmed();
    }
    const QString label = labels.join(QLatin1Char(' ')).trimmed();
    // With neither a label nor a name the result is empty, and that is what walk() reports as a
    // control without a name.
    return label.isEmpty() ? item->text(QAccessible::Name).trimmed() : label;
}

QString describe(QAccessibleInterface *item)
{
    // Used in failure messages only. An item without a QObject behind it, such as a table's cell,
    // is described by its role alone; an object without an object name is described by its class.
    const QObject *object = item->object();
    const QString name = object ? object->objectName() : QString();
    return QStringLiteral("%1 (role %2)")
        .arg(name.isEmpty() && object ? QString::fromLatin1(object->metaObject()->className()) : name)
        .arg(int(item->role()));
}

bool isControl(QAccessibleInterface *item)
{
    // The listed roles count as controls whether or not they take the focus: a toolbar button or a
    // menu entry can be used without it and still needs a name.
    switch (item->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
        return true;
    default:
        // Any other role counts when it can take the focus, so that a widget with an unusual role
        // is not passed over.
        return item->state().focusable;
    }
}

// Walks the accessibility tree under a window the way a screen reader does and
// lists what is wrong: a reachable control that nobody would know the name of,
// or a control hidden from the eye that is still reported as shown.
void walk(QAccessibleInterface *item, QStringList &problems, int depth = 0)
{
    // A limit on the recursion: an interface that gives one of its ancestors as a child would
    // otherwise be walked without end. Reaching the limit is reported as a problem, so the test
    // fails with the item's description.
    if (depth > 30) {
        problems << describe(item) + QStringLiteral(": tree too deep");
        return;
    }
    const QAccessible::State state = item->state();
    const auto *widget = qobject_cast<const QWidget *>(item->object());
    // Compares what Qt shows with what the accessibility tree says. Items that are no widgets,
    // such as menu entries, give a null pointer here and are checked for their name only.
    if (widget && !widget->isVisible() && !state.invisible)
        problems << describe(item) + QStringLiteral(": hidden, but exposed as shown");
    if (!state.invisible && isControl(item) && announced(item).isEmpty())
        problems << describe(item) + QStringLiteral(": no name");
    // A grid's cells are read through its table interface (gridsReadable).
    if (item->tableInterface())
        return;
    // A child interface may be null, and such a child is skipped. Hidden items are walked too,
    // because something under them could still be reported as shown.
    for (int i = 0; i < item->childCount(); ++i) {
        if (QAccessibleInterface *child = item->child(i))
            walk(child, problems, depth + 1);
    }
}

// A CSV file for the import window: a header and three books.
QString writeCsv(const ProgramFixture &program)
{
    // An empty path is returned when the file cannot be written. The QFile closes as the function
    // returns, which flushes the rows before the import window reads them. Of the four rows the
    // last matches book 3 by author and title although its place differs, so an import adds three:
    // 3 + 3 = 6 books.
    const QString path = QDir(program.folder()).filePath(QStringLiteral("ввод.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The last book is in the catalogue already: it is not added again.
    file.write("Notes,Title,Author,Shelf,Year\r\n"
               "Signed,Dead Souls,Gogol,Кабинет,1842\r\n"
               ",Nose,Gogol,Кабинет,1836\r\n"
               ",Poems,Lermontov,Гостиная,1840\r\n"
               ",Рассказы,Чехов А. П.,Гостиная,1900\r\n");
    return path;
}

// Two backups for the restore window: the older one of the three books, the
// newer one of four.
void makeTwoBackups(ProgramFixture &program)
{
    // The order matters: the manual copy is made while the catalogue has three books, then the
    // fourth is added straight in the file, then the automatic copy is made. The catalogue itself
    // is left with four books, the number the restore window's rows expect afterwards.
    backup::makeBackup(program.catalogue().path(), backup::Kind::Manual);
    program.catalogue().exec(QStringLiteral(
        "INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Гоголь Н. В.', 'Нос', 2, '')"));
    backup::makeBackup(program.catalogue().path(), backup::Kind::Automatic);
}

// A view's rows in the order shown, a tree's open branches included.
QModelIndexList rowsAsShown(QAbstractItemView *view)
{
    // indexBelow() steps into open branches and passes over closed ones, while siblingAtRow() goes
    // down a flat list. Both give an invalid index after the last row, which ends the loop; an
    // empty model gives one at once, and the result is empty.
    QModelIndexList rows;
    auto *tree = qobject_cast<QTreeView *>(view);
    for (QModelIndex row = view->model()->index(0, 0); row.isValid();
         row = tree ? tree->indexBelow(row) : row.siblingAtRow(row.row() + 1))
        rows << row;
    return rows;
}

// Two more copies of books the catalogue holds, for "Повторы": two groups.
void addRepeats(ProgramFixture &program)
{
    // The copies differ from the originals in spacing, letter case and punctuation, so that the
    // grouping is tried on more than equal texts. They get the keys 4 and 5: book 4 repeats book
    // 2, and book 5 repeats book 1. The catalogue then has five books.
    program.catalogue().exec(QStringLiteral(
        "INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Пушкин А.С.', 'Евгений Онегин', 1, 'карманное'), "
        "('толстой л. н.', 'Война и мир!', 2, '')"));
}

// "Повторы" as the program shows it, beside the main window.
bool whileRepeatsShown(ProgramFixture &program, const std::function<void(QWidget *)> &inside)
{
    // The copies have to be in the file before the action is triggered, since the window lists
    // what it finds as it opens.
    addRepeats(program);
    // This window is not modal: trigger() returns with it open, and ModalDriver does not see it.
    // It is therefore looked up among the main window's children and waited for here.
    Form1->findChild<QAction *>("ActionRepeats")->trigger();
    auto *window = Form1->findChild<RepeatsWindow *>();
    if (!window || !QTest::qWaitForWindowExposed(window))
        return false;
    inside(window);
    if (window->isVisible())
        window->close();
    return true;
}

// The day the loans' texts are counted from, while this lives.
struct FixedToday
{
    // The day is three days after the first loan's due date of 15 December, which gives
    // "просрочено на 3 дн." in the loan's text. Passing an empty date in the destructor ends the
    // setting, so the next test is not run on this day. Declare it before the fixture, so that it
    // outlives the program's windows.
    FixedToday() { lending::setToday(QDate(2026, 12, 18)); }
    ~FixedToday() { lending::setToday({}); }
    FixedToday(const FixedToday &) = delete;
    FixedToday &operator=(const FixedToday &) = delete;
};

// The first book lent to "Иванов И." and the second to "Петров П.", for the
// loans and people windows.
void lendTwoBooks()
{
    // Written through the program's own connection, so the program has to be started first. The
    // arguments are the person, the day lent, the day due and a note. One loan has a due date and
    // the other has none, which covers both texts of the due column.
    lending::lend(Form1->ADOConnection1->handle(), 1,
                  {QStringLiteral("Иванов И."), QDate(2026, 12, 1), QDate(2026, 12, 15), QString()});
    lending::lend(Form1->ADOConnection1->handle(), 2,
                  {QStringLiteral("Петров П."), QDate(2026, 12, 2), QDate(), QString()});
}

// "Люди…", opened from the loans window as the user opens it.
bool whilePeopleShown(ProgramFixture &program, const std::function<void(QWidget *)> &inside)
{
    // The actions are nested because the windows are. The loans window's action queues the one for
    // the people window before it clicks the button, as the click returns only after the people
    // window has closed. Then the loans window is closed, and trigger() returns to this function.
    lendTwoBooks();
    bool shown = false;
    program.modals().onNextModal([&](QWidget *loans) {
        program.modals().onNextModal([&](QWidget *people) {
            // If some other window came up instead, inside() is not run, the window is closed and
            // the caller gets false.
            shown = people->objectName() == QLatin1String("PeopleWindow");
            if (shown)
                inside(people);
            if (people->isVisible())
                people->close();
        });
        if (auto *button = loans->findChild<QPushButton *>(QStringLiteral("peopleButton")))
            button->click();
        loans->close();
    });
    Form1->findChild<BookLending *>()->ActionLoans->trigger();
    return shown;
}

// The progress window as long work shows it (left open: the work goes on).
QWidget *showProgress(ProgramFixture &program, std::optional<ProgressWindow> &progress)
{
    // The pointer turns null by itself if the window is destroyed. The queued action only stores
    // the window and does not close it, unlike the other actions here, because the caller goes on
    // working with it open.
    QPointer<QWidget> window;
    program.modals().onNextModal([&window](QWidget *modal) { window = modal; });
    // One more than the threshold, so that the amount of work is large enough for the window.
    progress.emplace(Form1, QStringLiteral("Книги добавляются в каталог…"), exchange::progressThreshold + 1);
    // Creating the progress object does not block, so the event loop has to run here until
    // ModalDriver's timer has noticed the window and called the action. When the wait runs out,
    // the result is null and the callers' checks fail.
    if (!QTest::qWaitFor([&window] { return !window.isNull(); }))
        return nullptr;
    return window && window->objectName() == QLatin1String("ProgressWindow") ? window.data() : nullptr;
}

// Shows the window as the program shows it and runs `inside` while it is on
// screen; the window is closed again afterwards. False when it never showed.
bool whileShown(ProgramFixture &program, Window window, const std::function<void(QWidget *)> &inside)
{
    // The main window is on screen already and stays there, so it is neither opened nor closed
    // here. What is returned tells whether it is still visible after inside().
    if (window == Window::Main) {
        inside(Form1);
        return Form1->isVisible();
    }
    if (window == Window::Settings) {
        // Never shown by the program; shown here all the same, so that it is
        // ready the day it is.
        Form6->show();
        const bool shown = QTest::qWaitForWindowExposed(Form6);
        if (shown)
            inside(Form6);
        Form6->hide();
        return shown;
    }
    if (window == Window::Progress) {
        // The optional belongs to this block: the window stays open during inside() and goes when
        // the block is left, after the result has been read.
        std::optional<ProgressWindow> progress;
        QWidget *shown = showProgress(program, progress);
        if (shown)
            inside(shown);
        return shown;
    }
    if (window == Window::Repeats)
        return whileRepeatsShown(program, inside);
    if (window == Window::People)
        return whilePeopleShown(program, inside);
    // The handler below refers to this string and reads it when the window appears. It is filled
    // in just before the action is triggered, and has to be, or no window would be recognised.
    QString expected; // the modal window's object name
    // A window may delete itself when it closes. The pointer is then null, and the check at the
    // end takes that as closed.
    QPointer<QWidget> seen;
    bool shown = false;
    // Runs inside() for the expected window only. A different one, such as an unexpected question,
    // is closed without it, so the function returns false and the test fails instead of waiting on
    // a window.
    const auto handle = [&](QWidget *modal) {
        seen = modal;
        shown = modal->objectName() == expected;
        if (shown) {
            // The places window is opened by the same menu entry for both states; "Добавить" takes
            // it to the editing one before inside() sees it.
            if (window == Window::PlacesEdit)
                QTest::mouseClick(Form3->Button2, Qt::LeftButton); // "Добавить"
            if (window == Window::Scan) { // two lines in the list: books the catalogue lacks
                // Return after each number hands it to the window as a barcode scanner would. Two
                // lines are needed because a test of the list presses Down and expects the current
                // row to change.
                auto *scanField = modal->findChild<QLineEdit *>(QStringLiteral("scanEdit"));
                for (const QString &isbn : {QStringLiteral("9780306406157"), QStringLiteral("9783161484100")}) {
                    typeText(scanField, isbn);
                    QTest::keyClick(scanField, Qt::Key_Return);
                }
            }
            inside(modal);
            // Editing is cancelled before the window is closed. inside() may have ended it
            // already, hence the check that the button is still there.
            if (window == Window::PlacesEdit && Form3->Button6->isVisible())
                QTest::mouseClick(Form3->Button6, Qt::LeftButton); // "Отмена"
        }
        // inside() may have closed the window itself, as the Escape tests do; otherwise it is
        // closed here, since the trigger() call below waits for it.
        if (modal->isVisible())
            modal->close();
    };
    if (window == Window::CsvImport) {
        const QString csv = writeCsv(program);
        // The menu entry shows a file dialog first and the import window after it. Queued actions
        // are used in order, so this one, which picks the file, has to be queued before the
        // handler for the window itself.
        program.modals().onNextModal([csv](QWidget *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(csv);
            static_cast<QDialog *>(dialog)->accept();
        });
    }
    if (window == Window::ForeignImport) {
        const QString file = QFINDTESTDATA("data/foreign/goodreads.csv");
        program.modals().onNextModal([file](QWidget *dialog) {
            // Typing the path into the dialog's field and accepting it stands for choosing the
            // file; the menu handler then goes on to the preview window.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(file);
            static_cast<QDialog *>(dialog)->accept();
        });
    }
    program.modals().onNextModal(handle);
    auto *foreign = Form1->findChild<ForeignExchange *>();
    // Gives the object name by which each window is recognised and the action that opens it. The
    // whole table is built on every call, so the objects looked up in it have to exist in the main
    // window whichever window is asked for. Windows with a branch of their own above are not
    // listed.
    const std::map<Window, std::pair<QString, QAction *>> openers = {
        {Window::Editor, {"Form2", Form1->N7}},
        {Window::PlacesBrowse, {"Form3", Form1->N6}},
        {Window::PlacesEdit, {"Form3", Form1->N6}},
        {Window::Confirmation, {"Form5", Form1->N10}},
        {Window::About, {"Form4", Form1->N4}},
        {Window::Restore, {"RestoreWindow", Form1->findChild<QAction *>("ActionRestore")}},
        {Window::CsvImport, {"CsvImportWindow", Form1->findChild<QAction *>("ActionImportCsv")}},
        {Window::Summary, {"SummaryWindow", Form1->findChild<QAction *>("ActionSummary")}},
        {Window::MoveBooks, {"MoveBooksWindow", Form1->findChild<QAction *>("ActionMoveFound")}},
        {Window::Lend, {"LendWindow", Form1->findChild<BookLending *>()->ActionLend}},
        {Window::Loans, {"LoansWindow", Form1->findChild<BookLending *>()->ActionLoans}},
        {Window::Scan, {"ScanWindow", Form1->findChild<QAction *>("ActionScan")}},
        // No file manager answers on the offscreen platform: the folder's path is shown.
        {Window::CatalogueFolder, {"CatalogueFolderWindow", Form1->findChild<QAction *>("ActionShowFolder")}},
        {Window::Series, {"SeriesWindow", Form1->findChild<BookViews *>()->ActionSeries}},
        {Window::Labels, {"LabelsWindow", Form1->findChild<BookViews *>()->ActionLabels}},
        {Window::ForeignImport, {"ForeignImportWindow", foreign ? foreign->ActionImportForeign : nullptr}},
    };
    // What a window is to list is written before it is opened. This changes the catalogue: a test
    // that compares the folder's contents has to take its first snapshot from within inside().
    if (window == Window::Series || window == Window::Labels)
        giveDetails(program);
    if (window == Window::Restore)
        makeTwoBackups(program);
    if (window == Window::Loans)
        lendTwoBooks();
    if (window == Window::Scan)
        lookup::setConsent(false); // never asked, never online
    // at() throws for a window that has neither a branch above nor an entry in the table, so a new
    // enum value without an opener fails at once.
    expected = openers.at(window).first;
    // For a modal window this call returns after the window has closed, so by the next line the
    // handler has run.
    openers.at(window).second->trigger();
    // True when the expected window appeared and is now gone, whether it was hidden or deleted.
    return shown && (!seen || !seen->isVisible());
}

// Tabs through the window from where its focus is and lists what is announced
// at each stop, until the focus is back where it started.
QStringList tabCycle(QWidget *window)
{
    // The window has to be active for Tab to move the focus as it does for a user; the zero wait
    // lets the pending events through first.
    window->activateWindow();
    QTest::qWait(0);
    QStringList stops;
    QWidget *start = window->focusWidget();
    QWidget *focused = start;
    // Twenty presses are the limit. A window whose focus never comes back to the start, or that
    // has no focus at all, ends with "<no cycle>" in the list. A widget may appear several times
    // in a row: in a date field Tab goes from day to month to year while the focus stays in the
    // same widget.
    for (int i = 0; focused && i < 20; ++i) {
        stops << announced(accessible(focused));
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = window->focusWidget();
        // The start is not listed a second time, so each stop of a full round stands once in the
        // result, beginning with the control that had the focus.
        if (focused == start)
            return stops;
    }
    stops << QStringLiteral("<no cycle>");
    return stops;
}

// A letter key as a keyboard with a Russian layout sends it.
void pressLetter(QWidget *target, QChar letter, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // For letters outside Latin-1 Qt uses the capital's Unicode value as the key code, so "Р" is
    // sent as key U+0420 with the text "р".
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key(letter.toUpper().unicode()),
                        QString(letter.toLower()), modifiers);
}

// The key that carries a Cyrillic letter, as the Latin layout names it.
Qt::Key latinKeyOf(QChar letter)
{
    // The reverse of cyrillicOnSameKey(), found by trying each key. The range takes in all
    // printable ASCII and not just A to Z, because some Cyrillic letters share a key with
    // punctuation: "Э" is on the apostrophe's key. Qt's codes for these keys equal the ASCII
    // values.
    for (int key = 0x20; key < 0x7f; ++key) {
        if (cyrillicOnSameKey(key) == letter.toLower())
            return Qt::Key(key);
    }
    // Reached for a letter no key carries, a Latin one for example; the mnemonics test relies on
    // this to find Latin mnemonics.
    return Qt::Key_unknown;
}

// Takes the mnemonic's event from the control that owns it, so that a
// button is reached without being pressed.
struct ShortcutCatcher : QObject
{
    // The filter sees the owner's events before the owner does. The owner has to outlive the
    // catcher, which removes itself from it in the destructor.
    explicit ShortcutCatcher(QWidget *owner) : owner_(owner) { owner->installEventFilter(this); }
    ~ShortcutCatcher() override { owner_->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only the shortcut event is held back, by returning true; everything else reaches the
        // control as usual.
        if (event->type() != QEvent::Shortcut)
            return false;
        caught = true;
        return true;
    }
    bool caught = false;

private:
    QWidget *owner_;
};

// What the program tells a screen reader while this lives.
class HeardEvents
{
public:
    // The log is shared by all instances and emptied here, so it holds just what was told since
    // this object was made. Make it right before the step to be observed, and do not nest two of
    // them. While the handler is installed Qt gives it the events instead of passing them to the
    // platform.
    HeardEvents()
    {
        log().clear();
        platform()->setActive(true);
        previous_ = QAccessible::installUpdateHandler(&record);
    }
    ~HeardEvents()
    {
        // The earlier handler is put back before accessibility is switched off, so that a
        // following test starts with neither in place.
        QAccessible::installUpdateHandler(previous_);
        platform()->setActive(false);
    }
    HeardEvents(const HeardEvents &) = delete;
    HeardEvents &operator=(const HeardEvents &) = delete;

    // The row of the cell told last to have the focus in a table; -1 when
    // the last focus told was the table's own (that is what a screen reader
    // then reads) or there was none.
    static int focusedRow(QObject *table)
    {
        QAccessibleInterface *cell = focusedCell(table);
        return cell && cell->tableCellInterface() ? cell->tableCellInterface()->rowIndex() : -1;
    }

    // The cell told last to have the focus in a table, as focusedRow().
    static QAccessibleInterface *focusedCell(QObject *table)
    {
        // Goes from the newest event to the oldest, and the first focus event of this table
        // decides. A negative child number means the table itself was told, and gives null
        // although a cell may have been told earlier. Otherwise the number is the cell's place
        // among the table's children.
        for (qsizetype i = log().size() - 1; i >= 0; --i) {
            const Heard &event = log().at(i);
            if (event.object != table || event.type != QAccessible::Focus)
                continue;
            return event.child < 0 ? nullptr : accessible(table)->child(event.child);
        }
        return nullptr;
    }

    // Whether anything was told to have the focus in this object.
    static bool toldFocus(QObject *object)
    {
        return std::any_of(log().cbegin(), log().cend(), [object](const Heard &event) {
            return event.object == object && event.type == QAccessible::Focus;
        });
    }

    // The names or descriptions an object was given, in order.
    static QStringList told(QObject *object, QAccessible::Event type)
    {
        // The text is filled in for name and description changes alone, so asking for another type
        // gives an empty string for each event.
        QStringList texts;
        for (const Heard &event : std::as_const(log())) {
            if (event.object == object && event.type == type)
                texts << event.text;
        }
        return texts;
    }

private:
    // Accessibility is on when an assistive technology asks for it; the
    // offscreen platform never does, so the test switches it on itself.
    static QPlatformAccessibility *platform()
    {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }

    struct Heard
    {
        // The object may be deleted while the log still holds its event; the pointer is then null
        // and matches no object asked for.
        QPointer<QObject> object;
        QAccessible::Event type;
        int child;
        QString text; // the new name or description
    };
    static QList<Heard> &log()
    {
        static QList<Heard> events;
        return events;
    }
    static void record(QAccessibleEvent *event)
    {
        // The text is read at the moment of the event, because by the time a test looks at the log
        // the name or description may have changed again.
        QString text;
        if (QAccessibleInterface *item = event->accessibleInterface()) {
            if (event->type() == QAccessible::NameChanged)
                text = item->text(QAccessible::Name);
            else if (event->type() == QAccessible::DescriptionChanged)
                text = item->text(QAccessible::Description);
        }
        log() << Heard{event->object(), event->type(), event->child(), text};
    }

    QAccessible::UpdateHandler previous_ = nullptr;
};

// The name and caption of the next modal window, which is closed at once.
struct ShownModal
{
    QString name;
    QString caption;
};

void closeNextModal(ModalDriver &modals, ShownModal &shown)
{
    // The action keeps a reference to shown, which has to stay alive until the window has
    // appeared. The names are taken before the window closes. When no modal window comes, shown
    // stays empty, and a test for a command that opens nothing compares against just that.
    modals.onNextModal([&shown](QWidget *modal) {
        shown = {modal->objectName(), modal->windowTitle()};
        modal->close();
    });
}

// Every file under the folder with a digest of its content, to see that nothing was written.
QStringList folderContents(const QString &folder)
{
    // Each line is the path and the content's digest, so a file that was added, removed, renamed
    // or changed makes two lists differ. Hidden files and subfolders are included, which also
    // covers backups and files a database leaves beside itself.
    QStringList files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        QFile file(entries.next());
        // One file that cannot be read replaces the whole list with a line naming it, which shows
        // in the failed comparison.
        if (!file.open(QIODevice::ReadOnly))
            return {file.fileName() + QStringLiteral(": unreadable")};
        const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        files << file.fileName() + QLatin1Char(' ') + QString::fromLatin1(digest.toHex());
    }
    // The iterator promises no order, so the list is sorted to make two snapshots comparable.
    files.sort();
    return files;
}

QStringList bookRows(const TestCatalogue &catalogue)
{
    // Ordered by key, so a book added during the test comes last.
    return catalogue.rows(QStringLiteral(
        "SELECT Avtor, Name, Place, Des FROM Books ORDER BY IDKey"));
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void everyControlNamedNothingHiddenExposed_data();
    void everyControlNamedNothingHiddenExposed();
    void tabStopsAnnounced_data();
    void tabStopsAnnounced();
    void toolbarButtonsNamedByHints();
    void hiddenControlsNeverFocusable_data();
    void hiddenControlsNeverFocusable();
    void gridsReadable_data();
    void gridsReadable();
    void menuFromKeyboard_data();
    void menuFromKeyboard();
    void addBookWithKeyboardOnly();
    void addPlaceWithKeyboardOnly();
    void editorShowingStartsInAuthor_data();
    void editorShowingStartsInAuthor();
    void confirmationDescribesWholeRecord_data();
    void confirmationDescribesWholeRecord();
    void aboutSpokenAndReadLineByLine();
    void placesEditFocusHeardAfterLayout();
    void shortcutsSpokenAndWorking_data();
    void shortcutsSpokenAndWorking();
    void bookCountUnderGrid_data();
    void bookCountUnderGrid();
    void gridKeepsCurrentCell_data();
    void gridKeepsCurrentCell();
    void chosenPlaceHeard_data();
    void chosenPlaceHeard();
    void searchWithEnterLandsOnResults_data();
    void searchWithEnterLandsOnResults();
    void choicesTellTheirValue_data();
    void choicesTellTheirValue();
    void listsTellTheirRowAndLetTabGo_data();
    void listsTellTheirRowAndLetTabGo();
    void numbersHeardWithTheirColumns_data();
    void numbersHeardWithTheirColumns();
    void explanationsHeard_data();
    void explanationsHeard();
    void sortingTellsFirstRow_data();
    void sortingTellsFirstRow();
    void coversViewTellsItsCurrentTile();
    void loanHeardOnItsRow_data();
    void loanHeardOnItsRow();
    void loanHeardWhenLentInPlace();
    void enterAndEscapeInNewWindows_data();
    void enterAndEscapeInNewWindows();
    void newWindowsOpenReady_data();
    void newWindowsOpenReady();
    void progressToldOnceASecond();
    void mnemonicsInEitherLayout_data();
    void mnemonicsInEitherLayout();
    void windowsFitTheScreen_data();
    void windowsFitTheScreen();
};

void TestAccessibility::everyControlNamedNothingHiddenExposed_data()
{
    // The second column is the role expected of the window itself; a screen reader uses it to say
    // what kind of window has opened.
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("role"); // a frame for the main window, else a dialog
    QTest::newRow("main window") << int(Window::Main) << int(QAccessible::Window);
    QTest::newRow("book editor") << int(Window::Editor) << int(QAccessible::Dialog);
    QTest::newRow("places window, browsing") << int(Window::PlacesBrowse) << int(QAccessible::Dialog);
    QTest::newRow("places window, editing") << int(Window::PlacesEdit) << int(QAccessible::Dialog);
    QTest::newRow("delete confirmation") << int(Window::Confirmation) << int(QAccessible::Dialog);
    QTest::newRow("about") << int(Window::About) << int(QAccessible::Dialog);
    QTest::newRow("settings") << int(Window::Settings) << int(QAccessible::Dialog);
    QTest::newRow("restore") << int(Window::Restore) << int(QAccessible::Dialog);
    QTest::newRow("CSV import") << int(Window::CsvImport) << int(QAccessible::Dialog);
    QTest::newRow("progress") << int(Window::Progress) << int(QAccessible::Dialog);
    QTest::newRow("repeats") << int(Window::Repeats) << int(QAccessible::Dialog);
    QTest::newRow("summary") << int(Window::Summary) << int(QAccessible::Dialog);
    QTest::newRow("moving the books found") << int(Window::MoveBooks) << int(QAccessible::Dialog);
    QTest::newRow("lend") << int(Window::Lend) << int(QAccessible::Dialog);
    QTest::newRow("loans") << int(Window::Loans) << int(QAccessible::Dialog);
    QTest::newRow("people") << int(Window::People) << int(QAccessible::Dialog);
    QTest::newRow("scanning") << int(Window::Scan) << int(QAccessible::Dialog);
    QTest::newRow("series") << int(Window::Series) << int(QAccessible::Dialog);
    QTest::newRow("labels") << int(Window::Labels) << int(QAccessible::Dialog);
    QTest::newRow("import from another program") << int(Window::ForeignImport) << int(QAccessible::Dialog);
}

void TestAccessibility::everyControlNamedNothingHiddenExposed()
{
    QFETCH(int, window);
    QFETCH(int, role);
    ProgramFixture program(places, books);
    program.start();
    QStringList problems;
    int controls = 0;
    // A QVERIFY or QCOMPARE in this function leaves only the lambda, so whileShown() still closes
    // the window. That is why what is heard is gathered in variables outside and compared once the
    // window is gone; the later tests do the same.
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) {
        QAccessibleInterface *root = accessible(form);
        QVERIFY(root);
        QCOMPARE(root->text(QAccessible::Name), form->windowTitle());
        QCOMPARE(int(root->role()), role);
        walk(root, problems);
        // Counts the visible widgets that can take the focus. A walk over a tree that came out
        // empty would report no problem, and this number is what shows that there was something to
        // name.
        for (QWidget *child : form->findChildren<QWidget *>())
            controls += child->isVisible() && child->focusPolicy() != Qt::NoFocus;
    }));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    // The settings window is left out, since it has nothing that takes the focus.
    if (Window(window) != Window::Settings)
        QVERIFY(controls > 0); // the walk saw something to check
}

void TestAccessibility::tabStopsAnnounced_data()
{
    // The stops are listed in Tab order from the control that has the focus as the window opens,
    // so a row checks the starting point and the order as well as the names. The window's focus
    // comes from whileShown(), including any steps it takes to prepare the window.
    QTest::addColumn<int>("window");
    QTest::addColumn<QStringList>("stops");
    QTest::newRow("main window") << int(Window::Main) << QStringList{"Книги", "Поиск"};
    QTest::newRow("book editor")
        << int(Window::Editor)
        << QStringList{"Автор", "Название", "Примечание", "Местоположение", "ISBN", "Сохранить", "Отмена",
                       "Добавить местоположение", "Найти по ISBN", "Подробно"};
    QTest::newRow("places window, browsing")
        << int(Window::PlacesBrowse)
        << QStringList{"Местоположения", "Добавить", "Удалить", "Изменить", "Закрыть"};
    QTest::newRow("places window, editing")
        << int(Window::PlacesEdit)
        << QStringList{"Краткое название", "Местоположения", "Полное название", "Сохранить", "Отмена"};
    QTest::newRow("delete confirmation")
        << int(Window::Confirmation)
        << QStringList{"Да, хочу удалить.", "Нет!!! Ни в коем случае!!!",
                       "Вы хотите удалить данную запись из базы данных?!"};
    QTest::newRow("about") << int(Window::About) << QStringList{"Понятно", "О программе"};
    QTest::newRow("restore") << int(Window::Restore) << QStringList{"Резервные копии", "Другой файл…", "Восстановить", "Отмена"};
    QTest::newRow("CSV import")
        << int(Window::CsvImport)
        << QStringList{"Кодировка:", "Разделитель:", "Первая строка — названия столбцов", "Автор:",
                       "Название:", "Местоположение:", "Полное название места:", "Примечание:", "ISBN:",
                       "Первые строки файла", "Не добавлять книги, которые уже есть", "Добавить в каталог",
                       "Отмена"};
    QTest::newRow("progress") << int(Window::Progress) << QStringList{"Выполнено", "Отмена"};
    QTest::newRow("repeats") << int(Window::Repeats) << QStringList{"Повторы", "Обновить", "Закрыть"};
    QTest::newRow("summary") << int(Window::Summary)
                             << QStringList{"Книги по местам", "Печать…", "Сохранить в PDF…", "Закрыть"};
    // The label carries the number of books listed, 3 from the test's data, and the whole text is
    // what names the place box.
    QTest::newRow("moving the books found")
        << int(Window::MoveBooks)
        << QStringList{"В списке все книги каталога (3). Куда их переместить:", "Переместить", "Отмена"};
    // Tab goes through a date's day, month and year, as in every Qt date field.
    QTest::newRow("lend") << int(Window::Lend)
                          << QStringList{"Кому:", "Выдана:", "Выдана:", "Выдана:", "Задать срок возврата",
                                         "Примечание:", "Выдать", "Отмена"};
    QTest::newRow("loans") << int(Window::Loans)
                           << QStringList{"Кому:", "Показать возвращённые", "Выданные книги", "Вернуть", "Люди…",
                                          "Печать…", "Сохранить в PDF…", "Закрыть"};
    QTest::newRow("people") << int(Window::People)
                            << QStringList{"Люди, которым выдавались книги", "Переименовать…", "Удалить", "Закрыть"};
    QTest::newRow("scanning")
        << int(Window::Scan)
        << QStringList{"Номер ISBN:", "Место для новых книг:",
                       "Искать новые книги и их обложки в интернете (сервис Open Library; отправляется только номер ISBN)",
                       "Распознать штрихкоды на фотографиях…", "Сканировать телефоном", "Отсканированные книги", "Добавить в каталог", "Копировать ненайденные", "Закрыть"};
    // The place's box is heard by its label, not by the place it shows (the
    // group's title labels what is inside it as well).
    QTest::newRow("import from another program")
        << int(Window::ForeignImport)
        << QStringList{"Место книг (в тех программах мест нет)", "Место: Место книг (в тех программах мест нет)",
                       "Полка «прочитать» (to-read) — книги, которые хочу купить (иначе — на полке, не прочитаны)",
                       "Перенести остальное в примечание", "Добавить книги", "Отмена"};
}

void TestAccessibility::tabStopsAnnounced()
{
    QFETCH(int, window);
    QFETCH(QStringList, stops);
    ProgramFixture program(places, books);
    program.start();
    QStringList heard;
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) { heard = tabCycle(form); }));
    // On failure the message shows everything that was heard, in order, which is what is needed to
    // correct a row or find the control that moved.
    QVERIFY2(heard == stops, qPrintable(heard.join(QStringLiteral(" | "))));
}

void TestAccessibility::toolbarButtonsNamedByHints()
{
    ProgramFixture program(places, books);
    program.start();
    // The names further down are compared by position, so the two lists have to be kept in the
    // same order.
    const QList<QToolButton *> buttons = {Form1->ToolButton1, Form1->ToolButton2, Form1->ToolButton3,
                                          Form1->ToolButton4, Form1->ToolButton7, Form1->ToolButton10,
                                          Form1->ToolButton9};
    QStringList names;
    for (QToolButton *button : buttons) {
        QAccessibleInterface *item = accessible(button);
        QVERIFY(item);
        QVERIFY(!item->state().invisible);
        // With no text of its own on the button, the name heard has to come from elsewhere, so an
        // empty name would show here at once.
        QVERIFY2(button->text().isEmpty() && button->toolButtonStyle() == Qt::ToolButtonIconOnly,
                 qPrintable(button->objectName())); // the picture only, as before
        names << item->text(QAccessible::Name);
    }
    QCOMPARE(names, (QStringList{"Добавить книгу", "Редактировать книгу", "Обновить список",
                                 "Удалить запись", "Местоположение", "Настройки", "Найти"}));
    QVERIFY(accessible(Form1->ToolButton10)->state().disabled); // announced as unavailable
    QCOMPARE(accessible(Form1->Edit1)->text(QAccessible::Name), QStringLiteral("Поиск"));
}

void TestAccessibility::hiddenControlsNeverFocusable_data()
{
    // Each row names a control that has to stay out of reach in that window. "CheckBox1" of the
    // places window is listed for both states, because changing the layout shows and hides
    // controls.
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("control");
    for (int i = 1; i <= 5; ++i)
        QTest::addRow("Form1 DBEdit%d", i) << int(Window::Main) << QStringLiteral("DBEdit%1").arg(i);
    QTest::newRow("Form1 CheckBox1") << int(Window::Main) << "CheckBox1";
    QTest::newRow("Form2 Edit4") << int(Window::Editor) << "Edit4";
    QTest::newRow("Form2 Edit5") << int(Window::Editor) << "Edit5";
    QTest::newRow("Form3 Button1") << int(Window::PlacesBrowse) << "Button1";
    QTest::newRow("Form3 CheckBox1, browsing") << int(Window::PlacesBrowse) << "CheckBox1";
    QTest::newRow("Form3 CheckBox1, editing") << int(Window::PlacesEdit) << "CheckBox1";
}

void TestAccessibility::hiddenControlsNeverFocusable()
{
    QFETCH(int, window);
    QFETCH(QString, control);
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) {
        // Found by object name, so renaming the control makes the test fail on the next line
        // rather than pass without a check.
        auto *widget = form->findChild<QWidget *>(control);
        QVERIFY(widget);
        QVERIFY(!widget->isVisible());
        // Being hidden already keeps a control out of the Tab order; the focus policy is checked
        // as well, so that it stays unreachable even to a direct request by mouse or Tab. The
        // three states below are what the screen reader is told of the same control.
        QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
        const QAccessible::State state = accessible(widget)->state();
        QVERIFY(state.invisible);
        QVERIFY(!state.focusable);
        QVERIFY(!state.focused);
    }));
}

void TestAccessibility::gridsReadable_data()
{
    // withBooks set to false starts the program on a catalogue without books; the column titles
    // must be readable even then.
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("withBooks");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<QStringList>>("rows");
    const QStringList bookTitles = {"№", "Автор", "Название", "Местоположение", "Примечание"};
    QTest::newRow("books")
        << int(Window::Main) << true << "Книги" << bookTitles
        << QList<QStringList>{{"1", "Толстой Л. Н.", "Война и мир", "Кабинет", "Четыре тома"},
                              {"2", "Пушкин А. С.", "Евгений Онегин", "Гостиная", ""},
                              {"3", "Чехов А. П.", "Рассказы", "Кабинет", "Избранное"}};
    QTest::newRow("no books") << int(Window::Main) << false << "Книги" << bookTitles
                              << QList<QStringList>();
    QTest::newRow("places")
        << int(Window::PlacesBrowse) << true << "Местоположения"
        << QStringList{"№", "Краткое название", "Полное название"}
        << QList<QStringList>{{"1", "Кабинет", "Кабинет, письменный стол"},
                              {"2", "Гостиная", "Гостиная, шкаф у окна"}};
}

void TestAccessibility::gridsReadable()
{
    QFETCH(int, window);
    QFETCH(bool, withBooks);
    QFETCH(QString, name);
    QFETCH(QStringList, titles);
    QFETCH(QList<QStringList>, rows);
    ProgramFixture program(places, withBooks ? books : QList<BookRow>());
    program.start();
    QString heardName;
    QStringList heardTitles;
    QStringList headerCells;
    QList<QStringList> heardRows;
    QStringList firstRow;
    QStringList selectedRow;
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) {
        // Asked for once the list is loaded: offscreen no screen reader listens,
        // so the grid does not report later changes of its rows to a table
        // interface made earlier.
        auto *grid = form->findChild<TDBGrid *>(QStringLiteral("DBGrid1"));
        QVERIFY(grid);
        QAccessibleInterface *item = accessible(grid);
        QVERIFY(item);
        heardName = item->text(QAccessible::Name);
        QAccessibleTableInterface *table = item->tableInterface();
        QVERIFY(table);
        // The titles are read in two ways: from the table's description of a column, which works
        // without rows, and from the header that the first row's cell names as its own. Both have
        // to give the same text, as a screen reader may use either.
        for (int c = 0; c < table->columnCount(); ++c) {
            heardTitles << table->columnDescription(c);
            // Without rows there is no cell to ask, and headerCells stays empty; the comparison
            // below is left out in that case.
            if (table->rowCount() == 0)
                continue;
            QAccessibleInterface *first = table->cellAt(0, c);
            QVERIFY(first && first->tableCellInterface());
            QAccessibleTableCellInterface *cell = first->tableCellInterface();
            const auto headers = cell->columnHeaderCells();
            headerCells << (headers.isEmpty() ? QString() : headers.first()->text(QAccessible::Name));
        }
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c) {
                QAccessibleInterface *cell = table->cellAt(r, c);
                QVERIFY(cell);
                cells << cell->text(QAccessible::Name);
            }
            heardRows << cells;
        }
        // Kept before the rows are sorted for comparison, because the selection is checked against
        // the row shown first. With no rows both lists are empty and the check holds.
        if (!heardRows.isEmpty())
            firstRow = heardRows.first();
        const QList<QAccessibleInterface *> selected = table->selectedCells();
        for (QAccessibleInterface *cell : selected)
            selectedRow << cell->text(QAccessible::Name);
    }));
    QCOMPARE(heardName, name);
    QCOMPARE(heardTitles, titles);
    if (!rows.isEmpty())
        QCOMPARE(headerCells, titles);
    // The rows come in the engine's order; the selected one is the first.
    QCOMPARE(selectedRow, firstRow);
    // Both sides are sorted, so the rows are compared as a set and a different order from the
    // engine does not fail the test. Rows compare cell by cell, which here means by "№" first.
    std::sort(heardRows.begin(), heardRows.end());
    std::sort(rows.begin(), rows.end());
    QCOMPARE(heardRows, rows);
}

void TestAccessibility::menuFromKeyboard_data()
{
    // A row's letters are the keys to press in turn: "РКД" is Alt+Р, then "К", then "Д". An empty
    // window name stands for a command that opens nothing, here the refresh.
    QTest::addColumn<QString>("letters"); // the first with Alt
    QTest::addColumn<bool>("latin");      // the same keys with the Latin layout active
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    const QList<std::array<const char *, 3>> rows = {
        {"РКД", "Form2", "Добавить книгу"},
        {"РКИ", "Form2", "Изменить книгу"},
        {"РКО", "", ""},
        {"РКУ", "Form5", "Удалить"},
        {"РМ", "Form3", "Местоположение"},
        {"О", "Form4", "О программе"},
        // The list shows 3 of the 4 books: the export asks which to save.
        {"КЭ", "ExportQuestion", "Экспорт в CSV"},
        {"КИ", "ImportFileDialog", "Импорт из CSV"},
        {"КП", "PrintDialog", "Печать списка"},
        {"КС", "PdfFileDialog", "Сохранить список в PDF"},
        {"КВ", "RestoreWindow", "Восстановление из копии"},
    };
    // Each command is tried twice, once with the Cyrillic letters and once with the keys that
    // carry them: on the usual Russian layout "РКД" is H, R, L. The names built here serve the
    // row's title; the test works out the keys again from the letters.
    for (const bool latin : {false, true}) {
        for (const auto &[letters, window, caption] : rows) {
            const QString keys = QString::fromUtf8(letters);
            QStringList names;
            for (const QChar letter : keys)
                names << (latin ? QKeySequence(latinKeyOf(letter)).toString() : QString(letter));
            QTest::addRow("%s Alt+%s", latin ? "Latin" : "Russian", qPrintable(names.join(QLatin1Char(' '))))
                << keys << latin << window << caption;
        }
    }
}

void TestAccessibility::menuFromKeyboard()
{
    QFETCH(QString, letters);
    QFETCH(bool, latin);
    QFETCH(QString, window);
    QFETCH(QString, caption);
    // The row is skipped where the system shows its own print dialog: ModalDriver could not see
    // it, and nothing would close it.
    if (const char *why = printDialogIsTheSystems(); why && window == QLatin1String("PrintDialog"))
        QSKIP(why);
    ProgramFixture program(places, books);
    program.start();
    // Added straight in the file after the start, so the list still has three rows. Two commands
    // depend on it: the refresh has to bring the list to four, and the export asks its question
    // because the list and the catalogue differ.
    program.catalogue().exec(QStringLiteral(
        "INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Гоголь Н. В.', 'Нос', 2, '')"));
    ShownModal shown;
    closeNextModal(program.modals(), shown);
    Form1->activateWindow();
    QTRY_VERIFY(Form1->isActiveWindow());
    for (int i = 0; i < letters.size(); ++i) {
        // The first key goes to the control with the focus, as Alt and a letter do; the following
        // ones go to the menu that is open by then.
        QWidget *target = i == 0 ? QApplication::focusWidget() : QApplication::activePopupWidget();
        QVERIFY2(target, qPrintable(QStringLiteral("nothing takes the key %1").arg(letters.at(i))));
        if (!latin)
            pressLetter(target, letters.at(i), i == 0 ? Qt::AltModifier : Qt::NoModifier);
        else if (i == 0) // as the keyboard sends it: through the window
            QTest::keyClick(target->window()->windowHandle(), latinKeyOf(letters.at(i)), Qt::AltModifier);
        else
            QTest::keyClick(target, latinKeyOf(letters.at(i)));
        // Between two keys a menu has to be open. After the last one none is expected, as it
        // chooses the entry.
        if (i + 1 < letters.size())
            QTRY_VERIFY(QApplication::activePopupWidget());
    }
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(shown.name, window);
    QCOMPARE(shown.caption, caption);
    // For the refresh the queued action is still waiting, since no window came, so the rows are
    // counted instead. For the others an empty queue shows that the window was met and closed.
    if (window.isEmpty()) // the refresh: the book added behind the program's back shows
        QCOMPARE(Form1->DBGrid1->model()->rowCount(), 4);
    else
        QCOMPARE(program.modals().pendingActions(), 0);
}

void TestAccessibility::addBookWithKeyboardOnly()
{
    ProgramFixture program(places, books);
    program.start();
    // Every press looks up the focused widget anew, so the keys follow the focus wherever Tab has
    // taken it, and a wrong Tab order puts the text into the wrong field and shows in the saved
    // row.
    program.modals().onNextModal([&](QWidget *) {
        // Keys only, to whatever has the focus.
        auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), k, m);
        };
        Form2->activateWindow();
        typeText(QApplication::focusWidget(), QStringLiteral("Гоголь Н. В."));
        key(Qt::Key_Tab);
        typeText(QApplication::focusWidget(), QStringLiteral("Мёртвые души"));
        key(Qt::Key_Tab);
        typeText(QApplication::focusWidget(), QStringLiteral("Том первый"));
        key(Qt::Key_Tab);
        key(Qt::Key_Down, Qt::AltModifier); // the place list opens, filled
        // The next keys are meant for the open list, so it has to be on screen before they are
        // sent.
        QTRY_VERIFY(Form2->ComboBox1->view()->isVisible());
        key(Qt::Key_Down); // "Кабинет" to "Гостиная"
        key(Qt::Key_Return);
        key(Qt::Key_Tab); // "ISBN", left empty
        key(Qt::Key_Tab); // "Сохранить"
        key(Qt::Key_Return);
        // If the save did not go through, the window is still open; closing it lets the menu
        // handler return, and the comparison of the rows below then fails.
        if (Form2->isVisible())
            Form2->close();
    });
    // The editor is opened by keys as well, through the menu: Alt+Р, "К", "Д".
    pressLetter(QApplication::focusWidget(), QChar(u'Р'), Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    pressLetter(QApplication::activePopupWidget(), QChar(u'К'));
    QTRY_VERIFY(QApplication::activePopupWidget());
    pressLetter(QApplication::activePopupWidget(), QChar(u'Д'));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(program.modals().messages(), QStringList());
    // The new book is last, with place 2, the key of "Гостиная". The three books from the start
    // have to be unchanged.
    QCOMPARE(bookRows(program.catalogue()),
             (QStringList{"Толстой Л. Н.|Война и мир|1|Четыре тома", "Пушкин А. С.|Евгений Онегин|2|",
                          "Чехов А. П.|Рассказы|1|Избранное", "Гоголь Н. В.|Мёртвые души|2|Том первый"}));
}

void TestAccessibility::addPlaceWithKeyboardOnly()
{
    ProgramFixture program(places, books);
    program.start();
    program.modals().onNextModal([&](QWidget *) {
        auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
        Form3->activateWindow();
        // The focus starts on the grid, and the number of Tabs below is counted from there.
        QTRY_VERIFY(QApplication::focusWidget() == Form3->DBGrid1);
        key(Qt::Key_Tab); // "Добавить"
        key(Qt::Key_Return);
        typeText(QApplication::focusWidget(), QStringLiteral("Чулан"));
        key(Qt::Key_Tab); // through the grid
        key(Qt::Key_Tab);
        typeText(QApplication::focusWidget(), QStringLiteral("Чулан, нижняя полка"));
        key(Qt::Key_Tab); // "Сохранить"
        key(Qt::Key_Return);
        // Closes the window whether or not the place was saved; without it the test would wait
        // inside the menu handler.
        if (Form3->isVisible())
            Form3->close();
    });
    pressLetter(QApplication::focusWidget(), QChar(u'Р'), Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    pressLetter(QApplication::activePopupWidget(), QChar(u'М'));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(program.modals().messages(), QStringList());
    // The new place gets the key 3, the next after the two given at the start.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT IDPlace, Place, Des FROM Place ORDER BY IDPlace")),
             (QStringList{"1|Кабинет|Кабинет, письменный стол", "2|Гостиная|Гостиная, шкаф у окна",
                          "3|Чулан|Чулан, нижняя полка"}));
}

void TestAccessibility::editorShowingStartsInAuthor_data()
{
    // The editor is one window used again for each showing, so the focus left from one could carry
    // over to the next. The four rows are all pairs of adding and changing.
    QTest::addColumn<bool>("firstChanges");  // the first showing changes a book, else adds one
    QTest::addColumn<bool>("secondChanges");
    QTest::newRow("add, then add") << false << false;
    QTest::newRow("add, then change") << false << true;
    QTest::newRow("change, then add") << true << false;
    QTest::newRow("change, then change") << true << true;
}

// The first showing is left with "Сохранить" focused; the next one, in either
// mode, must still be heard starting at "Автор".
void TestAccessibility::editorShowingStartsInAuthor()
{
    QFETCH(bool, firstChanges);
    QFETCH(bool, secondChanges);
    ProgramFixture program(places, books);
    program.start();
    QStringList heard;
    for (bool changes : {firstChanges, secondChanges}) {
        program.modals().onNextModal([&](QWidget *modal) {
            Form2->activateWindow();
            QTRY_VERIFY(Form2->isActiveWindow());
            QWidget *focused = QApplication::focusWidget();
            QAccessibleInterface *item = focused ? accessible(focused) : nullptr;
            heard << (item && item->state().focused ? announced(item) : QStringLiteral("<none>"));
            // Five Tabs put the focus on the save button, and the window is closed there without
            // saving. This is the state that the second showing has to recover from.
            for (int i = 0; i < 5; ++i) // Автор, Название, Примечание, Местоположение, ISBN
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form2->Button1));
            modal->close();
        });
        (changes ? Form1->N8 : Form1->N7)->trigger();
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    QCOMPARE(heard, (QStringList{"Автор", "Автор"}));
}

void TestAccessibility::confirmationDescribesWholeRecord_data()
{
    // The same confirmation window serves books and places, so each kind of record is asked about
    // once.
    QTest::addColumn<bool>("place"); // asked from the places window, else for a book
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("book")
        << false
        << QStringList{"Автор: Толстой Л. Н.", "Название: Война и мир", "Местоположение: Кабинет",
                       "Примечание: Четыре тома"};
    QTest::newRow("place") << true
                           << QStringList{"Краткое название: Кабинет",
                                          "Полное название: Кабинет, письменный стол"};
}

// What a screen reader speaks as the confirmation opens: every line the caller
// wrote, each time it asks.
void TestAccessibility::confirmationDescribesWholeRecord()
{
    QFETCH(bool, place);
    QFETCH(QStringList, lines);
    ProgramFixture program(places, books);
    program.start();
    QStringList heard;
    QString memo;
    auto listen = [&](QWidget *) {
        // The description is split into lines so that a failure points at the line that differs.
        heard = accessible(Form5)->text(QAccessible::Description).split(QLatin1Char('\n'));
        memo = Form5->Memo1->toPlainText();
        QTest::mouseClick(Form5->Button2, Qt::LeftButton);
    };
    if (place) {
        // From the places window the confirmation opens on top of another modal window. Its action
        // is queued from within the first one, before the click that opens it; the click returns
        // when the confirmation has been answered.
        program.modals().onNextModal([&](QWidget *) {
            program.modals().onNextModal(listen);
            QTest::mouseClick(Form3->Button3, Qt::LeftButton);
            Form3->close();
        });
        Form1->N6->trigger();
    } else {
        program.modals().onNextModal(listen);
        Form1->N10->trigger();
    }
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(heard, lines);
    // The text spoken and the text on screen have to be the same, so a line added to one of them
    // alone is noticed.
    QCOMPARE(heard.join(QLatin1Char('\n')), memo);
}

// The text is spoken as the window opens, and Tab then the arrows read it a
// line at a time.
void TestAccessibility::aboutSpokenAndReadLineByLine()
{
    ProgramFixture program(places, books);
    program.start();
    QString description;
    QStringList linesHeard;
    QString focusedName;
    program.modals().onNextModal([&](QWidget *) {
        Form4->activateWindow();
        QTRY_VERIFY(Form4->isActiveWindow());
        description = accessible(Form4)->text(QAccessible::Description);
        // Tab goes from the button, which has the focus at first, to the text. The text interface
        // used below belongs to whatever has the focus after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        focusedName = focused ? announced(accessible(focused)) : QString();
        QAccessibleTextInterface *text = focused ? accessible(focused)->textInterface() : nullptr;
        QVERIFY(text);
        // Reads the line under the cursor and then moves down, three times, as a screen reader
        // does after each arrow key. The line boundary may take in the line's end character, so
        // that is removed before comparing.
        for (int i = 0; i < 3; ++i) {
            int start = 0;
            int end = 0;
            linesHeard << text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end)
                              .remove(QLatin1Char('\n'));
            QTest::keyClick(focused, Qt::Key_Down);
        }
        QTest::mouseClick(Form4->Button1, Qt::LeftButton);
    });
    Form1->N4->trigger();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    const QString text = Form4->Memo1->toPlainText();
    QCOMPARE(description, text);
    QCOMPARE(focusedName, accessible(Form4->Memo1)->text(QAccessible::Name));
    // A line longer than the memo is wide is read up to where it wraps.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(linesHeard.size(), 3);
    QCOMPARE(linesHeard.at(0), lines.at(0));
    QCOMPARE(linesHeard.at(1), lines.at(1));
    // Every text starts with the empty one, so the check that follows would pass on silence; this
    // one rules that out.
    QVERIFY(!linesHeard.at(2).isEmpty());
    QVERIFY2(lines.at(2).startsWith(linesHeard.at(2)), qPrintable(linesHeard.at(2)));
}

// "Добавить" and "Изменить" move the focus to the short name only once the
// window has its edit layout, so the one focus change heard is that field's.
void TestAccessibility::placesEditFocusHeardAfterLayout()
{
    ProgramFixture program(places, books);
    program.start();
    QStringList heard;
    bool listening = false;
    // A screen reader hears each focus change as it happens, with the window
    // as it stands at that moment.
    const auto connection = connect(qApp, &QApplication::focusChanged, this, [&](QWidget *, QWidget *now) {
        // Only changes made by the key press are recorded. Moving the focus to the command
        // beforehand and pressing "Отмена" afterwards also change it, and are kept out by the
        // flag. The grid's position is read at that very moment, which shows the layout in force
        // when the focus moved.
        if (listening && now)
            heard << QStringLiteral("%1 (grid at %2)").arg(now->objectName()).arg(Form3->DBGrid1->y());
    });
    program.modals().onNextModal([&](QWidget *) {
        Form3->activateWindow();
        QTRY_VERIFY(Form3->isActiveWindow());
        for (QPushButton *command : {Form3->Button2, Form3->Button4}) {
            command->setFocus(Qt::TabFocusReason);
            listening = true;
            QTest::keyClick(command, Qt::Key_Space);
            listening = false;
            QTest::mouseClick(Form3->Button6, Qt::LeftButton); // "Отмена"
        }
        Form3->close();
    });
    Form1->N6->trigger();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    disconnect(connection);
    // One entry for each of the two commands means the focus moved once each time. The position 93
    // is the grid's top in the editing layout; a different number would mean the focus moved
    // before the window was rearranged.
    QCOMPARE(heard, (QStringList{"DBEdit1 (grid at 93)", "DBEdit1 (grid at 93)"}));
}

void TestAccessibility::shortcutsSpokenAndWorking_data()
{
    // The keys are tried from the grid and, for several of them, from the search box, where typing
    // must not keep the shortcut from working. "Return" has two meanings: in the grid it opens the
    // editor for the book, in the search box it sends the search.
    QTest::addColumn<bool>("fromSearch"); // the key is pressed in the search box, else in the grid
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("entry");   // the menu entry that carries it, if any
    QTest::addColumn<QString>("spoken");  // the shortcut as the entry announces it
    QTest::addColumn<QString>("window");  // what opens; none when empty
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("focus");   // where the focus is afterwards
    QTest::newRow("Ctrl+N") << false << int(Qt::Key_N) << int(Qt::ControlModifier) << "N7" << "Ctrl+N"
                            << "Form2" << "Добавить книгу" << "DBGrid1";
    QTest::newRow("Ctrl+N in the search box") << true << int(Qt::Key_N) << int(Qt::ControlModifier) << "N7"
                                              << "Ctrl+N" << "Form2" << "Добавить книгу" << "Edit1";
    QTest::newRow("Enter") << false << int(Qt::Key_Enter) << int(Qt::NoModifier) << "N8" << "Enter"
                           << "Form2" << "Изменить книгу" << "DBGrid1";
    QTest::newRow("Return") << false << int(Qt::Key_Return) << int(Qt::NoModifier) << "N8" << "Enter"
                            << "Form2" << "Изменить книгу" << "DBGrid1";
    QTest::newRow("Return in the search box searches") << true << int(Qt::Key_Return) << int(Qt::NoModifier)
                                                       << "" << "" << "" << "" << "DBGrid1";
    QTest::newRow("Ctrl+L") << false << int(Qt::Key_L) << int(Qt::ControlModifier) << "N6" << "Ctrl+L"
                            << "Form3" << "Местоположение" << "DBGrid1";
    QTest::newRow("Ctrl+L in the search box") << true << int(Qt::Key_L) << int(Qt::ControlModifier) << "N6"
                                              << "Ctrl+L" << "Form3" << "Местоположение" << "Edit1";
    QTest::newRow("Ctrl+F") << false << int(Qt::Key_F) << int(Qt::ControlModifier) << "" << "Ctrl+F"
                            << "" << "" << "Edit1";
    // With no window and no entry expected, this row checks that the key does nothing: no question
    // appears and the number of books stays at 3.
    QTest::newRow("Delete asks nothing") << false << int(Qt::Key_Delete) << int(Qt::NoModifier) << "" << ""
                                         << "" << "" << "DBGrid1";
}

void TestAccessibility::shortcutsSpokenAndWorking()
{
    QFETCH(bool, fromSearch);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, entry);
    QFETCH(QString, spoken);
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QString, focus);
    ProgramFixture program(places, books);
    program.start();

    if (!entry.isEmpty()) {
        auto *action = Form1->findChild<QAction *>(entry);
        QVERIFY(action);
        QMenu *menu = nullptr;
        // An action can belong to several objects at once, such as a menu and a button; the menu
        // is the one whose accessible items are searched.
        for (QObject *holder : action->associatedObjects()) {
            if (auto *asMenu = qobject_cast<QMenu *>(holder))
                menu = asMenu;
        }
        QVERIFY(menu);
        QAccessibleInterface *menuItem = nullptr;
        QAccessibleInterface *list = accessible(menu);
        // The menu's items carry the action as their object, which is how the entry is found
        // whatever its position.
        for (int i = 0; i < list->childCount(); ++i) {
            if (list->child(i)->object() == action)
                menuItem = list->child(i);
        }
        QVERIFY(menuItem);
        QCOMPARE(menuItem->text(QAccessible::Accelerator), spoken);
        // Told as a screen reader reads it: mnemonic, key path, then the shortcut it says.
        QAccessibleActionInterface *press = menuItem->actionInterface();
        QVERIFY(press && !press->actionNames().isEmpty());
        // The three parts are separated by semicolons, and the first two are empty here: for
        // Ctrl+N the whole text is ";;Ctrl+N".
        QCOMPARE(press->keyBindingsForAction(press->actionNames().first()).join(QLatin1Char(';')),
                 QStringLiteral(";;") + action->shortcut().toString(QKeySequence::PortableText));
    } else if (!spoken.isEmpty()) { // no menu entry: the search box says its key itself
        const QString said = accessible(Form1->Edit1)->text(QAccessible::Description);
        QVERIFY2(said.contains(spoken), qPrintable(said));
    }

    ShownModal shown;
    closeNextModal(program.modals(), shown);
    Form1->activateWindow();
    QTRY_VERIFY(Form1->isActiveWindow());
    // Text is typed first, so a shortcut is tried on a search box in use, and Return has something
    // to search for. A search leaves the focus on the grid, while a closed window has to give it
    // back to the control it was taken from.
    if (fromSearch) {
        Form1->Edit1->setFocus();
        typeText(Form1->Edit1, QStringLiteral("Война"));
    }
    else
        Form1->DBGrid1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCoreApplication::processEvents();
    QCOMPARE(shown.name, window);
    QCOMPARE(shown.caption, caption);
    // No window at all may have appeared, message boxes included, which the empty name alone would
    // not prove.
    if (window.isEmpty())
        QCOMPARE(program.modals().handled(), 0);
    QVERIFY(Form1->focusWidget());
    QCOMPARE(Form1->focusWidget()->objectName(), focus);
    // None of the keys may add or remove a book; the count is read from the file and not from the
    // list.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{"3"});
}

void TestAccessibility::bookCountUnderGrid_data()
{
    QTest::addColumn<bool>("withBooks");
    // The steps run in order on one program, so a row can check that a search starts from the
    // whole catalogue: after "Гоголь" has found nothing, "Чехов" still finds one.
    QTest::addColumn<QStringList>("searches"); // typed and sent with Enter, in turn; "F5" refreshes
    QTest::addColumn<QString>("heard");
    QTest::newRow("start-up") << true << QStringList() << "Книг: 3";
    QTest::newRow("empty catalogue") << false << QStringList()
                                     << "Книг: 0. Каталог пуст: добавьте книгу (Ctrl+N), перенесите книги из "
                                        "старого каталога (Alt+К, Н) или импортируйте CSV (Alt+К, И).";
    QTest::newRow("search finds one") << true << QStringList{"Пушкин"} << "Найдено книг: 1";
    QTest::newRow("search finds two") << true << QStringList{"ы"} << "Найдено книг: 2";
    QTest::newRow("search finds nothing") << true << QStringList{"Гоголь"} << "Ничего не найдено";
    QTest::newRow("nothing, then one") << true << QStringList{"Гоголь", "Чехов"} << "Найдено книг: 1";
    // The refresh drops the search: the count goes back to all three books and to the wording
    // without a search.
    QTest::newRow("search, then F5") << true << QStringList{"Гоголь", "F5"} << "Книг: 3";
}

// The count under the grid is what the grid says of itself when it gets the
// focus; the grid keeps its columns and only ends above the count.
void TestAccessibility::bookCountUnderGrid()
{
    QFETCH(bool, withBooks);
    QFETCH(QStringList, searches);
    QFETCH(QString, heard);
    ProgramFixture program(places, withBooks ? books : QList<BookRow>());
    program.start();
    for (const QString &search : searches) {
        if (search == QLatin1String("F5")) {
            QTest::keyClick(Form1->DBGrid1, Qt::Key_F5);
            continue;
        }
        Form1->Edit1->setFocus();
        // Cleared before each search, since typing adds to what the box already holds.
        Form1->Edit1->clear();
        typeText(Form1->Edit1, search);
        QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    }
    auto *count = Form1->findChild<QLabel *>(QStringLiteral("Label1"));
    QVERIFY(count);
    QVERIFY(count->isVisible());
    QCOMPARE(count->text(), heard);
    // The label and the grid's description have to carry the same text: one is seen, the other is
    // heard.
    QCOMPARE(accessible(Form1->DBGrid1)->text(QAccessible::Description), heard);
    // The label begins at the grid's bottom edge or lower and ends within the window, so neither
    // covers the other.
    QVERIFY(count->geometry().top() >= Form1->DBGrid1->geometry().bottom());
    QVERIFY(count->geometry().bottom() <= Form1->height());
    // The last column takes three tenths of the window's width less 50, cut to a whole number: a
    // width of 850 would give 800 × 0.3 = 240.
    const int w = Form1->Width() - 50;
    QCOMPARE(Form1->DBGrid1->columnWidth(4), int(w * 0.3));
}

void TestAccessibility::searchWithEnterLandsOnResults_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("found");
    QTest::newRow("finds one") << "Пушкин" << 1;
    QTest::newRow("finds two") << "ы" << 2;
    QTest::newRow("finds nothing") << "Гоголь" << 0;
}

// A search sent with Enter takes the focus to the grid, which a screen reader
// then reads: the table with its count, and the first book found, if any.
void TestAccessibility::searchWithEnterLandsOnResults()
{
    QFETCH(QString, search);
    QFETCH(int, found);
    ProgramFixture program(places, books);
    program.start();
    Form1->activateWindow();
    QTRY_VERIFY(Form1->isActiveWindow());
    Form1->Edit1->setFocus(Qt::ShortcutFocusReason);
    typeText(Form1->Edit1, search);
    // Made after the typing, so the log holds what pressing Return brings about and not the focus
    // events from before.
    HeardEvents heard;
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form1->DBGrid1));
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), found);
    QVERIFY(HeardEvents::toldFocus(Form1->DBGrid1));
    // With a book found, its row has to be told, and that may come a little after the key, so it
    // is waited for. With nothing found there is no cell to tell, and the grid's description has
    // to say so.
    if (found > 0)
        QTRY_COMPARE(HeardEvents::focusedRow(Form1->DBGrid1), 0);
    else
        QCOMPARE(accessible(Form1->DBGrid1)->text(QAccessible::Description), QStringLiteral("Ничего не найдено"));
}

void TestAccessibility::gridKeepsCurrentCell_data()
{
    // Each row is an event after which the list is loaded or the focus returns; any of them could
    // leave the grid without a current cell.
    QTest::addColumn<QString>("after");
    QTest::newRow("start-up") << "start-up";
    QTest::newRow("F5") << "F5";
    QTest::newRow("search") << "search";
    QTest::newRow("editor closed") << "editor";
    QTest::newRow("places window closed") << "places";
    QTest::newRow("about closed") << "about";
}

// Landing on the grid, a screen reader reads the current cell's row: there
// must be one, and it is the selected row.
void TestAccessibility::gridKeepsCurrentCell()
{
    QFETCH(QString, after);
    ProgramFixture program(places, books);
    program.start();
    if (after == "F5") {
        QTest::keyClick(Form1->DBGrid1, Qt::Key_F5);
    } else if (after == "search") {
        Form1->Edit1->setFocus();
        typeText(Form1->Edit1, QStringLiteral("ы"));
        QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    } else if (after != "start-up") {
        // The three windows share the same steps, namely opening by the menu entry and closing at
        // once, so only the action differs.
        QAction *opener = after == "editor" ? Form1->N7 : after == "places" ? Form1->N6 : Form1->N4;
        program.modals().onNextModal([](QWidget *modal) { modal->close(); });
        opener->trigger();
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    const QModelIndex current = Form1->DBGrid1->currentIndex();
    QVERIFY(current.isValid());
    const QModelIndexList selected = Form1->DBGrid1->selectionModel()->selectedRows();
    // Exactly one row is selected, and it has to be the current cell's row. If they differed, the
    // row seen as chosen and the row heard would be two different books.
    QCOMPARE(selected.size(), 1);
    QCOMPARE(current.row(), selected.first().row());

    // Tabbing onto the grid, the focus is told to be on that row's cell.
    Form1->activateWindow();
    QTRY_VERIFY(Form1->isActiveWindow());
    // The focus is put on the search box, one Tab before the grid, so that the grid is entered as
    // a user enters it.
    Form1->Edit1->setFocus(Qt::TabFocusReason);
    HeardEvents heard;
    QTest::keyClick(Form1->Edit1, Qt::Key_Tab);
    QTRY_VERIFY(Form1->DBGrid1->hasFocus());
    QTRY_COMPARE(HeardEvents::focusedRow(Form1->DBGrid1), current.row());
}

void TestAccessibility::chosenPlaceHeard_data()
{
    QTest::addColumn<bool>("changes");      // the editor changes the selected book, else adds one
    QTest::addColumn<QList<int>>("keys");   // pressed in the place box
    QTest::addColumn<QString>("heard");
    // The modifier and the key are packed into one number, which works because Qt keeps the
    // modifier bits clear of the key codes. The test takes them apart again with
    // KeyboardModifierMask.
    const int altDown = int(Qt::AltModifier) | Qt::Key_Down;
    QTest::newRow("book opened for change") << true << QList<int>{} << "Кабинет";
    QTest::newRow("list opened, second place taken")
        << false << QList<int>{altDown, Qt::Key_Down, Qt::Key_Return} << "Гостиная";
    QTest::newRow("changed book, list opened and closed")
        << true << QList<int>{altDown, Qt::Key_Escape} << "";
}

// The place box tells a screen reader which place is chosen, when the focus
// arrives and whenever the choice changes.
void TestAccessibility::chosenPlaceHeard()
{
    QFETCH(bool, changes);
    QFETCH(QList<int>, keys);
    QFETCH(QString, heard);
    ProgramFixture program(places, books);
    program.start();
    const auto open = [changes] { (changes ? Form1->N8 : Form1->N7)->trigger(); };
    // The window is closed afterwards even if a check in the lambda fails, and the result is true
    // only if it was Form2 that showed.
    QVERIFY(program.modals().whileShown(Form2, open, [&] {
        Form2->activateWindow();
        HeardEvents events;
        for (int i = 0; i < 3; ++i) // Автор, Название, Примечание
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form2->ComboBox1));
        for (int key : keys) {
            // While the list is open it takes the keys, and otherwise the box does.
            QWidget *target = QApplication::activePopupWidget() ? Form2->ComboBox1->view()
                                                                : QApplication::focusWidget();
            QTest::keyClick(target, Qt::Key(key & ~Qt::KeyboardModifierMask),
                            Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
            // The list has to be open before the next key, or that key would go to the closed box
            // and change the choice there.
            if (key & Qt::AltModifier)
                QTRY_VERIFY(Form2->ComboBox1->view()->isVisible());
        }
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(Form2->ComboBox1->currentText(), heard);
        QCOMPARE(accessible(Form2->ComboBox1)->text(QAccessible::Description), heard);
        if (!keys.isEmpty()) { // a choice made while the box has the focus is told as it is made
            // Moving through the list may tell several changes, so the last one is compared: it
            // has to be the choice that stands at the end.
            const QStringList told = HeardEvents::told(Form2->ComboBox1, QAccessible::DescriptionChanged);
            QVERIFY(!told.isEmpty());
            QCOMPARE(told.last(), heard);
        }
    }));
}

void TestAccessibility::choicesTellTheirValue_data()
{
    // before is what is heard when the focus arrives, after is what is heard following a single
    // press of Down on the closed box. The expected texts therefore depend on the order of each
    // box's items.
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("before"); // heard on landing
    QTest::addColumn<QString>("after");  // heard after Down
    QTest::newRow("CSV encoding") << int(Window::CsvImport) << "encodingBox" << "UTF-8" << "Windows-1251";
    QTest::newRow("CSV separator") << int(Window::CsvImport) << "separatorBox" << "«,»" << "табуляция";
    QTest::newRow("CSV author column") << int(Window::CsvImport) << "columnAuthor" << "3: Author" << "4: Shelf";
    QTest::newRow("CSV full place, not taken")
        << int(Window::CsvImport) << "columnPlaceFull" << "— не брать —" << "1: Notes";
    // The places in the editor's order; none is chosen for the user.
    QTest::newRow("loans' person") << int(Window::Loans) << "personBox" << "Все" << "Иванов И.";
    QTest::newRow("scanning's place") << int(Window::Scan) << "placeBox" << "Гостиная" << "Кабинет";
    QTest::newRow("new place of the books found")
        << int(Window::MoveBooks) << "placeBox" << "выберите место" << "Кабинет";
}

// Each choice box says its chosen item when the focus arrives and as the
// arrows change it (the place box of the editor: chosenPlaceHeard).
void TestAccessibility::choicesTellTheirValue()
{
    QFETCH(int, window);
    QFETCH(QString, control);
    QFETCH(QString, before);
    QFETCH(QString, after);
    ProgramFixture program(places, books);
    program.start();
    QStringList heard;
    QString chosen;
    QStringList toldOnChange;
    // The two starting values differ on purpose: if a check ends the lambda early, comparing them
    // fails rather than passing on variables nobody set.
    int toldItem = -1;
    int chosenRow = -2;
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) {
        auto *box = form->findChild<QComboBox *>(control);
        QVERIFY(box);
        form->activateWindow();
        box->setFocus(Qt::TabFocusReason);
        // Read before the log is started: the value on landing comes from the description, and the
        // log is for the change alone.
        heard << accessible(box)->text(QAccessible::Description);
        HeardEvents events;
        QTest::keyClick(box, Qt::Key_Down);
        chosen = box->currentText();
        heard << accessible(box)->text(QAccessible::Description);
        toldOnChange = HeardEvents::told(box, QAccessible::DescriptionChanged);
        // What is spoken: the chosen item of the closed list, as if focused.
        toldItem = HeardEvents::focusedRow(box->view());
        chosenRow = box->currentIndex();
    }));
    QCOMPARE(chosen, after);
    QCOMPARE(toldItem, chosenRow);
    QCOMPARE(heard, (QStringList{before, after}));
    QVERIFY(!toldOnChange.isEmpty());
    // The change must be told as it happens as well as being there when asked for, so both the
    // events and the description are compared with the new value.
    QCOMPARE(toldOnChange.last(), after);
}

void TestAccessibility::listsTellTheirRowAndLetTabGo_data()
{
    // The row is the one expected on landing, before any arrow key. In the repeats tree it is 1,
    // because row 0 is the first group's line and its first book stands below it.
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("row"); // told on landing, counted as shown (a tree's group lines too)
    QTest::newRow("books") << int(Window::Main) << "DBGrid1" << 0;
    QTest::newRow("places") << int(Window::PlacesBrowse) << "DBGrid1" << 0;
    QTest::newRow("backups") << int(Window::Restore) << "backupList" << 0;
    QTest::newRow("CSV preview") << int(Window::CsvImport) << "previewGrid" << 0;
    QTest::newRow("repeats, first book of the first group") << int(Window::Repeats) << "repeatsTree" << 1;
    QTest::newRow("summary") << int(Window::Summary) << "summaryTable" << 0;
    QTest::newRow("loans") << int(Window::Loans) << "loansTable" << 0;
    QTest::newRow("people") << int(Window::People) << "peopleList" << 0;
    QTest::newRow("scanned lines") << int(Window::Scan) << "scannedList" << 0;
}

// Landing on a list by Tab, a screen reader is told the current row; the
// arrows move inside; Tab and Shift+Tab leave it.
void TestAccessibility::listsTellTheirRowAndLetTabGo()
{
    QFETCH(int, window);
    QFETCH(QString, list);
    QFETCH(int, row);
    ProgramFixture program(places, books);
    program.start();
    // focusedRow() gives -1 or a row, so -2 can only mean that the lambda stopped before asking.
    int toldRow = -2;
    bool toldCurrent = false;
    bool downMoved = false;
    QString afterTab;
    QString afterBackTab;
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) {
        auto *view = form->findChild<QAbstractItemView *>(list);
        QVERIFY(view);
        form->activateWindow();
        QTRY_VERIFY(form->isActiveWindow());
        // Whatever stands before it in the Tab order.
        QWidget *before = view->previousInFocusChain();
        // Goes back along the focus chain past whatever Tab would pass over: hidden, disabled or
        // not meant for Tab. The chain is a ring, so if nothing else qualifies the search ends at
        // the list itself.
        while (before != view && !(before->isVisible() && before->isEnabled()
                                   && (before->focusPolicy() & Qt::TabFocus)))
            before = before->previousInFocusChain();
        before->setFocus(Qt::TabFocusReason);
        HeardEvents events;
        // The list is entered by a real Tab press from its neighbour, since the way the focus
        // arrives can decide what is told.
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(view->hasFocus());
        QTRY_VERIFY(HeardEvents::focusedCell(view));
        toldRow = HeardEvents::focusedRow(view);
        toldCurrent = HeardEvents::focusedCell(view)->state().focused; // the view's current cell
        // A persistent index keeps pointing at the same item should the model shift its rows. Down
        // has to lead to another one, so each list needs at least two rows, and whileShown()
        // prepares them.
        const QPersistentModelIndex landed = view->currentIndex();
        QTest::keyClick(view, Qt::Key_Down);
        downMoved = view->hasFocus() && view->currentIndex() != landed;
        QTest::keyClick(view, Qt::Key_Tab);
        afterTab = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        // The focus is put back on the list, so that leaving backwards is tried from the same
        // place as leaving forwards. Shift+Tab reaches a widget as Key_Backtab with Shift.
        view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
        afterBackTab = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }));
    QCOMPARE(toldRow, row);
    QVERIFY(toldCurrent);
    QVERIFY(downMoved);
    QVERIFY(!afterTab.isEmpty());
    QVERIFY(afterTab != list);
    QVERIFY(!afterBackTab.isEmpty());
    QVERIFY(afterBackTab != list);
}

void TestAccessibility::numbersHeardWithTheirColumns_data()
{
    // For the given columns, shown is the bare text in the model and heard is the accessible name
    // of the same cell. Rows and columns of the two tables correspond one to one.
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QList<QStringList>>("shown"); // row by row, as shown
    QTest::addColumn<QList<QStringList>>("heard");
    // The number is asked of the program, so a new schema version does not make the expected texts
    // out of date.
    const QString version = QString::number(catalogue::schemaVersion());
    // The newer copy comes first, with four books, and then the one with three: the reverse of the
    // order in which makeTwoBackups() makes them.
    QTest::newRow("backups") << int(Window::Restore) << "backupList" << QList<int>{2, 3, 4}
                             << QList<QStringList>{{"4", version, "автоматическая"}, {"3", version, "вручную"}}
                             << QList<QStringList>{{"книг: 4", "версия: " + version, "копия: автоматическая"},
                                                   {"книг: 3", "версия: " + version, "копия: вручную"}};
    QTest::newRow("summary") << int(Window::Summary) << "summaryTable" << QList<int>{0, 2}
                             << QList<QStringList>{{"Гостиная", "1"}, {"Кабинет", "2"}}
                             << QList<QStringList>{{"Гостиная", "книг: 1"}, {"Кабинет", "книг: 2"}};
    QTest::newRow("people") << int(Window::People) << "peopleList" << QList<int>{1, 2}
                            << QList<QStringList>{{"1", "0"}, {"1", "0"}}
                            << QList<QStringList>{{"на руках: 1", "возвращено: 0"}, {"на руках: 1", "возвращено: 0"}};
    // Two dates: which is which, and a due date that is not set.
    QTest::newRow("loans") << int(Window::Loans) << "loansTable" << QList<int>{4, 5}
                           << QList<QStringList>{{"01.12.2026", "15.12.2026"}, {"02.12.2026", ""}}
                           << QList<QStringList>{{"выдана 01.12.2026", "вернуть до 15.12.2026"},
                                                 {"выдана 02.12.2026", "срок не задан"}};
    // A group's line, then its books.
    QTest::newRow("repeats") << int(Window::Repeats) << "repeatsTree" << QList<int>{2, 4}
                             << QList<QStringList>{{"", ""}, {"Гостиная", "2"}, {"Кабинет", "4"}, {"", ""},
                                                   {"Кабинет", "1"}, {"Гостиная", "5"}}
                             << QList<QStringList>{{"", ""}, {"Гостиная", "№ 2"}, {"Кабинет", "№ 4"}, {"", ""},
                                                   {"Кабинет", "№ 1"}, {"Гостиная", "№ 5"}};
}

// A number in a list is read with what it counts; the list shows it bare.
void TestAccessibility::numbersHeardWithTheirColumns()
{
    QFETCH(int, window);
    QFETCH(QString, list);
    QFETCH(QList<int>, columns);
    QFETCH(QList<QStringList>, shown);
    QFETCH(QList<QStringList>, heard);
    ProgramFixture program(places, books);
    program.start();
    QList<QStringList> seen;
    QList<QStringList> told;
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) {
        auto *view = form->findChild<QAbstractItemView *>(list);
        QVERIFY(view);
        QAccessibleTableInterface *table = accessible(view)->tableInterface();
        QVERIFY(table);
        const QModelIndexList rows = rowsAsShown(view);
        // A tree's table interface counts the lines that are open, so it has to agree with the
        // rows gathered from the view; otherwise the two texts below would be taken from different
        // rows.
        QCOMPARE(table->rowCount(), rows.size());
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList seenRow, toldRow;
            for (int column : columns) {
                QAccessibleInterface *cell = table->cellAt(row, column);
                QVERIFY(cell);
                // The two texts are read from the same cell: one as the view paints it, the other
                // as a screen reader gets it.
                seenRow << rows.at(row).siblingAtColumn(column).data().toString();
                toldRow << cell->text(QAccessible::Name);
            }
            seen << seenRow;
            told << toldRow;
        }
    }));
    QCOMPARE(seen, shown);
    QCOMPARE(told, heard);
}

void TestAccessibility::explanationsHeard_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("control"); // the window itself when empty
    QTest::addColumn<QString>("said");    // its description, heard with it
    QTest::newRow("restore, as it opens")
        << int(Window::Restore) << ""
        << "Выберите копию, из которой восстановить каталог. То, что сейчас в каталоге, сначала будет "
           "сохранено в отдельной копии.";
    // The one book already there is the last row of the CSV file, which repeats "Рассказы" by
    // "Чехов А. П.".
    QTest::newRow("CSV, books already there") << int(Window::CsvImport) << "skipExistingCheck"
                                              << "Уже есть в каталоге: 1; во всех столбцах такие же, как строка выше: 0.";
    QTest::newRow("repeats, what the list holds")
        << int(Window::Repeats) << "repeatsTree"
        << "Книги, которые есть в каталоге больше одного раза: групп 2, книг в них 4. Enter на книге — "
           "показать её в главном окне. F5 — прочитать каталог заново.";
    QTest::newRow("summary, the total")
        << int(Window::Summary) << "summaryTable" << "Всего: 3 книги, мест: 2. Мест без книг нет.";
    QTest::newRow("summary, as it opens")
        << int(Window::Summary) << ""
        << "Сколько книг стоит на каждом месте и сколько из них выдано. Ctrl+1, Ctrl+2, Ctrl+3, Ctrl+4 или "
           "щелчок по заголовку сортируют по столбцу, ещё раз — в обратном порядке.";
    QTest::newRow("repeats, as it opens")
        << int(Window::Repeats) << ""
        << "Книги, которые есть в каталоге больше одного раза: групп 2, книг в них 4. Enter на книге — "
           "показать её в главном окне. F5 — прочитать каталог заново.";
}

// What a window shows beside a control, where no label names it, is heard
// with that control (or with the window as it opens).
void TestAccessibility::explanationsHeard()
{
    QFETCH(int, window);
    QFETCH(QString, control);
    QFETCH(QString, said);
    ProgramFixture program(places, books);
    program.start();
    QString heard;
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) {
        // The description is asked of the window itself when the row names no control, which is
        // what is spoken as the window opens.
        QWidget *target = control.isEmpty() ? form : form->findChild<QWidget *>(control);
        QVERIFY(target);
        heard = accessible(target)->text(QAccessible::Description);
    }));
    QCOMPARE(heard, said);
}

void TestAccessibility::sortingTellsFirstRow_data()
{
    QTest::addColumn<QList<int>>("digits"); // pressed with Ctrl
    QTest::addColumn<QString>("heard");     // the cell told last
    // Before any key the places stand by name, "Гостиная" with one book and "Кабинет" with two.
    // Ctrl+3 sorts by the count and puts the 1 first; pressed again it reverses, and the 2 comes
    // first.
    QTest::newRow("by count") << QList<int>{3} << "книг: 1";
    QTest::newRow("by count, reversed") << QList<int>{3, 3} << "книг: 2";
    // One press is enough to reverse here, because the table is sorted by place from the start.
    QTest::newRow("by place, reversed") << QList<int>{1} << "Кабинет";
    QTest::newRow("by full name") << QList<int>{2} << "Гостиная, шкаф у окна";
}

// Sorted from the keyboard, the summary goes to the first row of the new
// order and tells it; the reordering alone would be silent.
void TestAccessibility::sortingTellsFirstRow()
{
    QFETCH(QList<int>, digits);
    QFETCH(QString, heard);
    ProgramFixture program(places, books);
    program.start();
    QString told;
    int current = -1;
    QVERIFY(whileShown(program, Window::Summary, [&](QWidget *form) {
        auto *view = form->findChild<QTableWidget *>(QStringLiteral("summaryTable"));
        QVERIFY(view);
        form->activateWindow();
        view->setFocus(Qt::TabFocusReason);
        // Leaves the first row, so that being on row 0 at the end is the result of the sorting and
        // not of having stayed there.
        QTest::keyClick(view, Qt::Key_Down);
        HeardEvents events;
        for (int digit : digits)
            QTest::keyClick(view, Qt::Key(Qt::Key_0 + digit), Qt::ControlModifier);
        QAccessibleInterface *cell = HeardEvents::focusedCell(view);
        told = cell ? cell->text(QAccessible::Name) : QString();
        current = view->currentRow();
    }));
    QCOMPARE(current, 0);
    QCOMPARE(told, heard);
}

// Switched to (Ctrl+G, either way), the covers view is heard at its current
// tile, the book, before any arrow key.
void TestAccessibility::coversViewTellsItsCurrentTile()
{
    ProgramFixture program(places, books);
    program.start();
    Form1->activateWindow();
    QTRY_VERIFY(Form1->isActiveWindow());
    // The second book is chosen, so that the tile heard is not simply the first one.
    QVERIFY(selectBookRow("2"));
    Form1->DBGrid1->setFocus(Qt::OtherFocusReason);
    QListView *tiles = Form1->findChild<CoverView *>()->Tiles;
    const QString heard = QStringLiteral("Пушкин А. С., Евгений Онегин, Гостиная, без обложки");
    // Done twice, since on the second visit the current tile is the same as before: it has to be
    // told again although the choice has not changed. Each round starts a new log, so the first
    // round's event cannot satisfy the second.
    for (int time = 0; time < 2; ++time) {
        HeardEvents events;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
        QVERIFY(tiles->hasFocus());
        QTRY_VERIFY(HeardEvents::focusedCell(tiles));
        QCOMPARE(HeardEvents::focusedCell(tiles)->text(QAccessible::Name), heard);
        QTest::keyClick(tiles, Qt::Key_G, Qt::ControlModifier);
        QVERIFY(Form1->DBGrid1->hasFocus());
    }
}

void TestAccessibility::loanHeardOnItsRow_data()
{
    QTest::addColumn<QString>("book"); // its № in the list
    QTest::addColumn<int>("column");   // of the current cell
    QTest::addColumn<QString>("heard");
    // The delay is counted from the day FixedToday sets: from 15 to 18 December is 3 days.
    const QString loan = "выдана: Иванов И., с 01.12.2026, вернуть до 15.12.2026, просрочено на 3 дн.";
    QTest::newRow("lent book, author") << "1" << 1 << "Толстой Л. Н., " + loan;
    QTest::newRow("lent book, title") << "1" << 2 << "Война и мир, " + loan;
    // The third book has no loan, so its cell is heard as it is shown, with nothing added.
    QTest::newRow("book not lent") << "3" << 1 << "Чехов А. П.";
}

// A screen reader reads the focused cell, not the grid's description: the
// current cell of a lent book is heard with its loan; the grid shows the
// cell as it is, and the row's other cells are heard bare.
void TestAccessibility::loanHeardOnItsRow()
{
    QFETCH(QString, book);
    QFETCH(int, column);
    QFETCH(QString, heard);
    const FixedToday today;
    ProgramFixture program(places, books);
    program.start();
    lendTwoBooks();
    TDBGrid *grid = Form1->DBGrid1;
    grid->setFocus();
    HeardEvents events;
    // Down and back up: the list's first row is left and landed on anew.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Up);
    // Looks for the book by its "№" in column 0, moving the current cell down step by step as a
    // user would. If it is not there, the loop stops after the last row and the comparison below
    // fails.
    int row = 0;
    for (; row < grid->model()->rowCount() && grid->model()->index(row, 0).data().toString() != book; ++row)
        QTest::keyClick(grid, Qt::Key_Down);
    // Of the two loops at most one does anything: the first moves right to the wanted column, the
    // second moves left.
    for (int c = grid->currentIndex().column(); c < column; ++c)
        QTest::keyClick(grid, Qt::Key_Right);
    for (int c = grid->currentIndex().column(); c > column; --c)
        QTest::keyClick(grid, Qt::Key_Left);
    const QModelIndex current = grid->currentIndex();
    QCOMPARE(current.siblingAtColumn(0).data().toString(), book);
    QCOMPARE(current.column(), column);
    QAccessibleTableInterface *table = accessible(grid)->tableInterface();
    QCOMPARE(table->cellAt(current.row(), column)->text(QAccessible::Name), heard);
    // The loan is added after the cell's own text, so the author or title is heard first; the
    // shown text has no loan in it.
    QVERIFY(heard.startsWith(current.data().toString()));
    // The loan belongs to the current cell alone; added to every cell, it would be repeated each
    // time the row is read across. Column 0, the "№", is not compared here.
    for (int other = 1; other < grid->model()->columnCount(); ++other) {
        if (other != column)
            QCOMPARE(table->cellAt(current.row(), other)->text(QAccessible::Name),
                     current.siblingAtColumn(other).data().toString());
    }
    QCOMPARE(HeardEvents::focusedRow(grid), current.row());
    // Moving is told by the focus alone: the cell is read once.
    QCOMPARE(HeardEvents::told(grid, QAccessible::NameChanged), QStringList());
}

// Lent, the focus comes back from the lend window to the cell, heard with
// its loan; returned with the current row kept (no window), the cell is
// told to be read anew.
void TestAccessibility::loanHeardWhenLentInPlace()
{
    const FixedToday today;
    ProgramFixture program(places, books);
    program.start();
    TDBGrid *grid = Form1->DBGrid1;
    // Kept to show below that the same cell is still current after the book has been lent and
    // returned.
    const QModelIndex cell = grid->currentIndex();
    const QString shown = cell.data().toString();
    const QString title = cell.siblingAtColumn(2).data().toString();
    program.modals().onNextModal([](QWidget *window) {
        auto *name = window->findChild<QLineEdit *>(QStringLiteral("nameEdit"));
        typeText(name, QStringLiteral("Сидоров С."));
        window->findChild<QPushButton *>(QStringLiteral("lendButton"))->click();
    });
    Form1->findChild<BookLending *>()->ActionLend->trigger();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QAccessibleTableInterface *table = accessible(grid)->tableInterface();
    // The loan has no due date, so the text ends with the day lent, which is the day set by
    // FixedToday.
    QCOMPARE(table->cellAt(cell.row(), cell.column())->text(QAccessible::Name),
             shown + ", выдана: Сидоров С., с 18.12.2026");
    Form1->activateWindow();
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    HeardEvents events;
    // The same action now takes the book back, as the current one is lent. No window opens and the
    // focus does not move, so nothing would be read by itself; the change of name is what tells
    // the result.
    Form1->findChild<BookLending *>()->ActionLend->trigger(); // "Вернуть"
    QCOMPARE(grid->currentIndex(), cell);
    // Exactly one change is expected, carrying the cell's text, the book's title, the person and
    // the day it was lent.
    QCOMPARE(HeardEvents::told(grid, QAccessible::NameChanged),
             QStringList{shown + ", возвращена книга «" + title + "» (была у Сидоров С. с 18.12.2026)"});
}

void TestAccessibility::enterAndEscapeInNewWindows_data()
{
    // booksAfter counts what is in the file at the end, including what whileShown() adds to
    // prepare a window: 4 for the restore window and 5 for the repeats. Anything above that would
    // mean the key had started the window's work.
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("booksAfter"); // in the catalogue
    QTest::newRow("CSV preview, Enter") << int(Window::CsvImport) << "previewGrid" << int(Qt::Key_Return)
                                        << false << 3;
    QTest::newRow("CSV column choice, Enter") << int(Window::CsvImport) << "columnAuthor"
                                              << int(Qt::Key_Return) << false << 3;
    QTest::newRow("CSV header box, Enter") << int(Window::CsvImport) << "headerCheck" << int(Qt::Key_Enter)
                                           << false << 3;
    // The one row that imports: three of the file's four books are new, so 3 + 3 = 6.
    QTest::newRow("CSV add button, Enter") << int(Window::CsvImport) << "importButton" << int(Qt::Key_Return)
                                           << true << 6;
    QTest::newRow("CSV preview, Escape") << int(Window::CsvImport) << "previewGrid" << int(Qt::Key_Escape)
                                         << true << 3;
    QTest::newRow("backups, Escape") << int(Window::Restore) << "backupList" << int(Qt::Key_Escape) << true << 4;
    QTest::newRow("backups' restore button, Escape")
        << int(Window::Restore) << "restoreButton" << int(Qt::Key_Escape) << true << 4;
    QTest::newRow("repeats, Escape") << int(Window::Repeats) << "repeatsTree" << int(Qt::Key_Escape) << true << 5;
    QTest::newRow("repeats' F5 button, Escape")
        << int(Window::Repeats) << "refreshButton" << int(Qt::Key_Escape) << true << 5;
    QTest::newRow("summary, Enter") << int(Window::Summary) << "summaryTable" << int(Qt::Key_Return) << false << 3;
    QTest::newRow("summary, Escape") << int(Window::Summary) << "summaryTable" << int(Qt::Key_Escape) << true << 3;
    QTest::newRow("summary's print button, Escape")
        << int(Window::Summary) << "printButton" << int(Qt::Key_Escape) << true << 3;
    QTest::newRow("lend, name, Escape") << int(Window::Lend) << "nameEdit" << int(Qt::Key_Escape) << true << 3;
    QTest::newRow("loans' person, Escape") << int(Window::Loans) << "personBox" << int(Qt::Key_Escape) << true << 3;
    QTest::newRow("loans, Escape") << int(Window::Loans) << "loansTable" << int(Qt::Key_Escape) << true << 3;
    QTest::newRow("people, Escape") << int(Window::People) << "peopleList" << int(Qt::Key_Escape) << true << 3;
    QTest::newRow("series, Escape") << int(Window::Series) << "seriesTable" << int(Qt::Key_Escape) << true << 3;
    QTest::newRow("labels, Escape") << int(Window::Labels) << "labelsList" << int(Qt::Key_Escape) << true << 3;
    QTest::newRow("labels, Enter") << int(Window::Labels) << "labelsList" << int(Qt::Key_Return) << false << 3;
    QTest::newRow("scan field, Escape") << int(Window::Scan) << "scanEdit" << int(Qt::Key_Escape) << true << 3;
    QTest::newRow("place of the books found, Escape")
        << int(Window::MoveBooks) << "placeBox" << int(Qt::Key_Escape) << true << 3;
}

// Enter presses only the focused button; Escape cancels.
void TestAccessibility::enterAndEscapeInNewWindows()
{
    QFETCH(int, window);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(int, booksAfter);
    ProgramFixture program(places, books);
    program.start();
    // Starts as the opposite of what is expected, so a lambda that stops early cannot pass for a
    // correct result.
    bool closed = !closes;
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) {
        auto *target = form->findChild<QWidget *>(control);
        QVERIFY(target);
        form->activateWindow();
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key(key));
        // Lets a close that was put off to the event loop happen before the window's state is
        // read.
        QCoreApplication::processEvents();
        closed = !form->isVisible();
    }));
    QCOMPARE(closed, closes);
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books")),
             QStringList{QString::number(booksAfter)});
}

void TestAccessibility::newWindowsOpenReady_data()
{
    // The second column is where typing goes as the window opens, the third the button Enter would
    // press from a field.
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("focus");         // the control that has the focus as the window opens
    QTest::addColumn<QString>("defaultButton"); // none where Enter belongs to a list or the scan field
    QTest::newRow("restore") << int(Window::Restore) << "backupList" << "";
    QTest::newRow("CSV import") << int(Window::CsvImport) << "encodingBox" << "";
    QTest::newRow("progress") << int(Window::Progress) << "progressBar" << "cancelButton";
    QTest::newRow("lend") << int(Window::Lend) << "nameEdit" << "lendButton";
    QTest::newRow("loans") << int(Window::Loans) << "personBox" << "";
    QTest::newRow("people") << int(Window::People) << "peopleList" << "";
    QTest::newRow("repeats") << int(Window::Repeats) << "repeatsTree" << "";
    QTest::newRow("summary") << int(Window::Summary) << "summaryTable" << "";
    QTest::newRow("moving the books found") << int(Window::MoveBooks) << "placeBox" << "moveButton";
    QTest::newRow("scanning") << int(Window::Scan) << "scanEdit" << "";
    QTest::newRow("catalogue's folder") << int(Window::CatalogueFolder) << "yesButton" << "yesButton";
    QTest::newRow("series") << int(Window::Series) << "seriesTable" << "";
    QTest::newRow("labels") << int(Window::Labels) << "labelsList" << "";
    QTest::newRow("import from another program") << int(Window::ForeignImport) << "OnePlace" << "addButton";
}

// Each window opens on its first field, with one default button or none (kept
// once the focus has been round the window), and Escape closes it leaving the
// catalogue's folder as it was.
void TestAccessibility::newWindowsOpenReady()
{
    QFETCH(int, window);
    QFETCH(QString, focus);
    QFETCH(QString, defaultButton);
    ProgramFixture program(places, books);
    program.start();
    // In a dialog a push button can become the default simply by getting the focus. The list is
    // therefore taken twice, before and after a round of Tabs, to see that no button has taken the
    // role on the way.
    const auto defaultsOf = [](QWidget *form) {
        QStringList names;
        for (QPushButton *button : form->findChildren<QPushButton *>())
            if (button->isDefault())
                names << button->objectName();
        return names;
    };
    QStringList before; // as the window opened (the repeats are added as it opens)
    QString focused;
    QStringList defaults, defaultsAfterTabs;
    bool closed = false;
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) {
        // Taken with the window open and not earlier, because whileShown() writes files and rows
        // to prepare some windows, and those are not what is being checked.
        before = folderContents(program.folder());
        QWidget *first = form->focusWidget();
        focused = first ? first->objectName() : QString();
        defaults = defaultsOf(form);
        form->activateWindow();
        QTRY_VERIFY(form->isActiveWindow());
        // The round also leaves the focus where it began, so Escape is pressed from the window's
        // first control.
        tabCycle(form);
        defaultsAfterTabs = defaultsOf(form);
        QTest::keyClick(form->focusWidget() ? form->focusWidget() : form, Qt::Key_Escape);
        QCoreApplication::processEvents();
        closed = !form->isVisible();
    }));
    // An empty name in the table means that no button may be the default, so it becomes an empty
    // list and not a list with an empty name.
    const QStringList expected = defaultButton.isEmpty() ? QStringList() : QStringList{defaultButton};
    QCOMPARE(focused, focus);
    QCOMPARE(defaults, expected);
    QCOMPARE(defaultsAfterTabs, expected);
    QVERIFY(closed);
    QVERIFY(!QApplication::activeModalWidget());
    // Opening, tabbing through and leaving a window must not write anything: every file has to be
    // there with the same content.
    QCOMPARE(folderContents(program.folder()), before);
    QVERIFY(program.modals().messages().isEmpty());
}

// What is done is said under the label and in the bar's description, and the
// bar moves, no more often than once a second.
void TestAccessibility::progressToldOnceASecond()
{
    ProgramFixture program(places, books);
    program.start();
    std::optional<ProgressWindow> progress;
    QWidget *window = showProgress(program, progress);
    QVERIFY(window);
    // The function the program calls while it works; here the test calls it with numbers of its
    // own, the books done and the total.
    const exchange::Progress report = progress->progress();
    auto *bar = window->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QVERIFY(bar);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar));
    HeardEvents events;
    QTest::qWait(50);
    // Comes well within the first second, so the bar stays at 0 and no description is told.
    QVERIFY(report(512, 2001)); // too soon to move or say anything
    QCOMPARE(bar->value(), 0);
    QCOMPARE(HeardEvents::told(bar, QAccessible::DescriptionChanged), QStringList());
    // Lets the second pass, so that the next report is due to be shown.
    QTest::qWait(1000);
    QVERIFY(report(1024, 2001));
    QTest::qWait(50);
    QVERIFY(report(1536, 2001)); // too soon to say again
    // 1024 of 2001 is 511.7 thousandths, cut to 511. The later report of 1536 would have given
    // 767, so this value shows that it was held back.
    QCOMPARE(bar->value(), 511);
    // The thousands are set apart with a non-breaking space, U+00A0, which has to be matched
    // exactly.
    const QString told = QStringLiteral("Книги добавляются в каталог…\nГотово книг: 1\u00A0024 из 2\u00A0001.");
    QCOMPARE(HeardEvents::told(bar, QAccessible::DescriptionChanged), QStringList{told});
    QCOMPARE(accessible(bar)->text(QAccessible::Description), told);
    QCOMPARE(bar->parentWidget()->findChild<QLabel *>()->text(), told);
}

// The macro needs just the class declared above, so the functions defined below it belong to the
// same test program and run in the order of their declaration.
QTEST_MAIN(TestAccessibility)
void TestAccessibility::mnemonicsInEitherLayout_data()
{
    QTest::addColumn<int>("window");
    // The exact number is compared, so a new button with a mnemonic, or one that is enabled at
    // another time, needs its row changed. Zero is for windows where no mnemonic is expected.
    QTest::addColumn<int>("reachable"); // buttons and labelled fields that can be used now
    QTest::newRow("restore") << int(Window::Restore) << 3;
    QTest::newRow("CSV import") << int(Window::CsvImport) << 4;
    QTest::newRow("progress") << int(Window::Progress) << 0;
    QTest::newRow("repeats") << int(Window::Repeats) << 2;
    QTest::newRow("summary") << int(Window::Summary) << 3;
    QTest::newRow("moving the books found") << int(Window::MoveBooks) << 3;
    QTest::newRow("lend") << int(Window::Lend) << 4;
    QTest::newRow("loans") << int(Window::Loans) << 7;
    QTest::newRow("people") << int(Window::People) << 3;
    QTest::newRow("scanning") << int(Window::Scan) << 8;
    QTest::newRow("catalogue's folder") << int(Window::CatalogueFolder) << 0;
    QTest::newRow("series") << int(Window::Series) << 4;
    QTest::newRow("labels") << int(Window::Labels) << 3;
    QTest::newRow("import from another program") << int(Window::ForeignImport) << 5; // the place's field by its label too
}

// Every mnemonic of a newer window is a Cyrillic letter, and Alt with the key
// that carries it answers with the Latin layout active too (the button or the
// label's field takes it; here it is caught before it acts).
void TestAccessibility::mnemonicsInEitherLayout()
{
    QFETCH(int, window);
    QFETCH(int, reachable);
    ProgramFixture program(places, books);
    program.start();
    QStringList latin;
    QStringList missed;
    int reached = 0;
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) {
        QList<QWidget *> owners;
        for (QWidget *widget : form->findChildren<QWidget *>()) {
            const auto *button = qobject_cast<QAbstractButton *>(widget);
            const auto *label = qobject_cast<QLabel *>(widget);
            // A label counts only if it has a buddy, the field its mnemonic leads to; any other
            // widget gives an empty text and drops out on the next check.
            const QString text = button ? button->text() : label && label->buddy() ? label->text() : QString();
            const QKeySequence mnemonic = QKeySequence::mnemonic(text);
            if (mnemonic.isEmpty())
                continue;
            // For a letter the key code is its Unicode value, so it converts straight back to the
            // character.
            const QChar letter = QChar(char16_t(mnemonic[0].key()));
            // Asks whether some key carries this letter. For a Latin letter latinKeyOf() finds
            // none and gives Key_unknown, to which no Cyrillic letter belongs, so the text is
            // listed as wrong.
            if (cyrillicOnSameKey(latinKeyOf(letter)).isNull())
                latin << text;
            else if (widget->isVisible() && (button ? button->isEnabled() : label->buddy()->isEnabled()))
                owners << widget;
        }
        // The owners are collected first and pressed afterwards, so the keys are sent only when
        // the whole window has been looked through.
        for (QWidget *owner : std::as_const(owners)) {
            const auto *button = qobject_cast<QAbstractButton *>(owner);
            const QString text = button ? button->text() : static_cast<QLabel *>(owner)->text();
            const QChar letter = QChar(char16_t(QKeySequence::mnemonic(text)[0].key()));
            // Made anew for each owner: the event is taken before the button acts, so the window
            // stays as it was for the next mnemonic.
            ShortcutCatcher catcher(owner);
            // Sent to the window rather than to a widget, the way a keyboard's event arrives, so
            // that whatever translates the layout gets to see it.
            QTest::keyClick(form->windowHandle(), latinKeyOf(letter), Qt::AltModifier);
            if (catcher.caught)
                ++reached;
            else
                missed << text;
        }
    }));
    QVERIFY2(latin.isEmpty(), qPrintable(latin.join(QStringLiteral(" | "))));
    QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QStringLiteral(" | "))));
    // Two empty lists would also result from finding no mnemonic at all; the count rules that out.
    QCOMPARE(reached, reachable);
}

void TestAccessibility::windowsFitTheScreen_data()
{
    // The flag is false for windows whose buttons may lie in the scrolled area, and true for those
    // that must keep them outside it.
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("buttonsInView"); // its buttons stay out of what scrolls
    const QList<std::pair<const char *, Window>> windows = {
        {"main window", Window::Main}, {"book editor", Window::Editor},
        {"places window", Window::PlacesBrowse}, {"delete confirmation", Window::Confirmation},
        {"about", Window::About}, {"restore", Window::Restore}, {"CSV import", Window::CsvImport},
        {"progress", Window::Progress}, {"repeats", Window::Repeats}, {"summary", Window::Summary},
        {"moving the books found", Window::MoveBooks}, {"lend", Window::Lend}, {"loans", Window::Loans},
        {"people", Window::People}, {"scanning", Window::Scan}, {"catalogue's folder", Window::CatalogueFolder},
    };
    for (const auto &[name, window] : windows) {
        // The first windows keep their controls where they were designed.
        const bool placed = window == Window::Main || window == Window::Editor || window == Window::PlacesBrowse
                            || window == Window::Confirmation || window == Window::About;
        QTest::newRow(name) << int(window) << !placed;
    }
}

// Every window is on the screen whole, with the buttons it has (also run at
// a scale of 2, where the screen is 640 × 512 of the program's pixels).
void TestAccessibility::windowsFitTheScreen()
{
    QFETCH(int, window);
    QFETCH(bool, buttonsInView);
    ProgramFixture program(places, books);
    program.start();
    QStringList outside;
    QRect screen, frame;
    QVERIFY(whileShown(program, Window(window), [&](QWidget *form) {
        // Gives the window time to take its final size and position before it is measured.
        QTest::qWait(20);
        screen = form->screen()->availableGeometry();
        // The frame includes the title bar and borders where the platform draws them, so the
        // comparison is for the window as a user sees it.
        frame = form->frameGeometry();
        // Null for a window without a scrolled page; its buttons are then checked against the
        // window's edges alone.
        const auto *scrolled = form->findChild<QWidget *>(QStringLiteral("fittedPage"));
        for (QAbstractButton *button : form->findChildren<QAbstractButton *>()) {
            // Buttons the window itself hides are skipped, and so are check boxes, radio buttons
            // and tool buttons, as only push buttons are looked at.
            if (!button->isVisibleTo(form) || !qobject_cast<QPushButton *>(button))
                continue;
            // The button's rectangle in the window's coordinates, whatever containers lie between
            // them, so it can be compared with the window's own.
            const QRect at(button->mapTo(form, QPoint(0, 0)), button->size());
            // A button fails if any part of it is beyond the window, or if it sits in the page
            // that scrolls where that is not allowed: it could then be scrolled out of view.
            if (!form->rect().contains(at) || (buttonsInView && scrolled && scrolled->isAncestorOf(button)))
                outside << button->text();
        }
    }));
    // The message gives the window's position and size and the screen's size, so a failure shows
    // by how much it does not fit.
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3×%4 on %5×%6")
                                                     .arg(frame.x()).arg(frame.y()).arg(frame.width())
                                                     .arg(frame.height()).arg(screen.width()).arg(screen.height())));
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(" | "))));
}

#include "tst_accessibility.moc"
