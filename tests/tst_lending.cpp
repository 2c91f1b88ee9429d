// Lending: the lend window and the return from the main window, the loan in
// the status line on a fixed today, the loans window (return, undo, history,
// Enter to the book, the PDF read back), people renamed, merged and deleted,
// a lent book deleted, two copies lending one book, a file of version 1
// upgraded with every book kept, and backups that see a lend-only run.

#include "Backup.h"
#include "SystemLimits.h"
#include "data/EngineCalls.h"
#include "BookLending.h"
#include "CatalogueDoor.h"
#include "Controls.h"
#include "LendWindow.h"
#include "Lending.h"
#include "LoansWindow.h"
#include "PeopleWindow.h"
#include "ProgramFixture.h"
#include "ToldResults.h"
#include "Typing.h"
#include "SchemaVersion.h"
#include "ShelfList.h"
#include "Unit1.h"
#include "Unit5.h"
#include "Upgrade.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QDateEdit>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <sqlite3.h>

namespace {

// The day the tests run on. Dates and day counts are written out in the expected texts, so they
// hold for this day alone: a book due 15.12.2026 is "просрочено на 3 дн." because 18 - 15 = 3.
// Moving it means rewriting those literals too.
const QDate today(2026, 12, 18);

const QList<PlaceRow> places = {{"Кабинет", "Стеллаж"}, {"Дача", ""}};
// The number after a row is the book's key, and the tests use it as a literal: lending book 2 must
// speak of «Мёртвые души». Add new rows at the end, or the keys in the tests point at other books.
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, ""},   // 1
    {"Гоголь Н. В.", "Мёртвые души", 2, ""},   // 2
    {"Пушкин А. С.", "Евгений Онегин", 1, ""}, // 3
};

// Opens a connection of its own, separate from the one Form1 uses. Tests that need loans before
// the program starts keep it in an inner block, so the handle goes out of scope before
// program.start(). The tests about a second copy use it while the program is running.
catalogue::Database openFile(const QString &path)
{
    return catalogue::openCatalogue(path, catalogue::Access::Write);
}

// By default the loan began on 1 December, before the fixed today, and has no due date: the
// default QDate is invalid, which stands for "none" here. The last field of the loan is left
// empty.
lending::NewLoan loanTo(const QString &person, const QDate &lentOn = QDate(2026, 12, 1), const QDate &dueOn = {})
{
    return {person, lentOn, dueOn, QString()};
}

// Looks the book up by the key shown in column 0, so callers don't depend on how the list is
// sorted. A failed check here returns from this helper, not from the calling test, which goes on
// with the failure recorded.
void selectBook(const QString &key)
{
    TDBGrid *grid = Form1->DBGrid1;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        if (grid->model()->index(r, 0).data().toString() == key) {
            grid->setCurrentIndex(grid->model()->index(r, 1));
            // The edit must show the same key, which proves that the current record moved along
            // with the grid's cursor. The status line and the lend action are checked on that
            // basis afterwards.
            QCOMPARE(Form1->DBEdit1->text(), key);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("book %1 is not listed").arg(key)));
}

// Fills the lend window as a user would and presses "Выдать".
std::function<void(QWidget *)> lendAs(const QString &person, const QDate &dueOn = {})
{
    // The arguments are captured by value because the function runs later, when the lend window
    // opens, and lendAs has returned by then. The window arrives as a plain QWidget, so a
    // different modal window fails the cast check instead of being driven blindly.
    return [person, dueOn](QWidget *window) {
        auto *lend = qobject_cast<LendWindow *>(window);
        QVERIFY(lend);
        auto *name = control<QLineEdit>(lend, "nameEdit");
        // The name field must have the focus as the window opens, so that a user can type at once.
        // The cast gives both sides one type, which QCOMPARE needs.
        QCOMPARE(lend->focusWidget(), static_cast<QWidget *>(name));
        typeText(name, person);
        name->completer()->popup()->hide(); // the known names offered
        // An invalid dueOn skips this block, so the box stays as the window set it and the loan is
        // stored without a due date.
        if (dueOn.isValid()) {
            control<QCheckBox>(lend, "dueCheck")->setChecked(true);
            control<QDateEdit>(lend, "dueDate")->setDate(dueOn);
        }
        QTest::mouseClick(control<QPushButton>(lend, "lendButton"), Qt::LeftButton);
    };
}

// Ctrl+B (or Ctrl+Shift+B) on the main window, as active as after a modal window.
void pressOnMainWindow(Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    // The key press needs an active window, and after a modal window has closed the main window
    // may not be active again yet. Callers queue their modal action before calling this, because
    // the window is opened and worked during the key press and the checks straight after it count
    // on the result.
    QApplication::setActiveWindow(Form1);
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTest::keyClick(Form1, Qt::Key_B, modifiers);
}

// Returns the PDF's text as lines that can be compared literally. "-layout" keeps the cells of a
// table row on one line, and the last "-" sends the text to standard output. If the tool gives
// nothing, the list is empty, and the caller has to check its size before indexing.
QStringList pdfLines(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    process.waitForFinished(30000);
    QStringList lines;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // simplified() turns the padding between columns into single spaces, so "1   Гоголь Н. В.
        // Мёртвые души" becomes "1 Гоголь Н. В. Мёртвые души". It also strips the form feed at a
        // page end, and lines left empty are dropped.
        if (!line.simplified().isEmpty())
            lines << line.simplified();
    }
    return lines;
}

} // namespace

// Tests share nothing but the fixed today, set before the first and taken back after the last.
// Each builds its own catalogue: ProgramFixture where Form1 is needed, TestCatalogue where
// connections are enough, and a temporary folder for the upgrade. Form1 may be used after
// program.start(). Results are mostly read back from the file with SQL, so a check doesn't rest on
// what the windows show.
class TestLending : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { lending::setToday(today); }
    void cleanupTestCase() { lending::setToday({}); }

    void names_data();
    void names();
    void loanLine_data();
    void loanLine();
    void lendAndReturnFromMainWindow();
    void lendWindowRefusesWrongDates();
    void escapeCancelsLending();
    void overdueNoteOnceAtStartUp();
    void oneOpenLoanAcrossConnections();
    void otherCopyLentMeanwhile();
    void loansWindowReturnUndoHistory();
    void loansWindowEnterGoesToBook();
    void loansWindowSortsInRussianOrder();
    void loansPdfGroupedByPerson();
    void deletingLentBookAsksFirst_data();
    void deletingLentBookAsksFirst();
    void bookDeletedWithoutForeignKeys();
    void peopleRenamedMergedDeleted();
    void peopleWindowMergesAfterQuestion();
    void upgradeFromVersionOneKeepsBooks();
    void backupSeesLendOnlyRun();
};

// Pairs of names that must, or must not, count as one person. The row for "й" guards against
// folding by dropping all marks: that would turn "ё" into "е" as wanted, but also "й" into "и",
// and Йорк and Иорк would become one person.
void TestLending::names_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("case") << "Иванов И." << "иВАНОВ и." << true;
    QTest::newRow("ё and е") << "Ёлкин П." << "елкин п." << true;
    QTest::newRow("spaces") << "  Иванов   И. " << "Иванов И." << true;
    QTest::newRow("й is not и") << "Йорк" << "Иорк" << false;
    QTest::newRow("Latin case") << "Smith J." << "SMITH j." << true;
}

void TestLending::names()
{
    QFETCH(QString, one);
    QFETCH(QString, other);
    QFETCH(bool, same);
    QCOMPARE(lending::foldedName(one) == lending::foldedName(other), same);
}

// The days late are today minus the due date: 18 - 17 = 1 and 18 - 15 = 3. On the due day itself
// the expected text has no overdue part, and without a due date it ends after the day of lending.
void TestLending::loanLine_data()
{
    QTest::addColumn<QDate>("dueOn");
    QTest::addColumn<QString>("line");
    QTest::newRow("no due date") << QDate() << "выдана: Иванов И., с 01.12.2026";
    QTest::newRow("due tomorrow") << today.addDays(1) << "выдана: Иванов И., с 01.12.2026, вернуть до 19.12.2026";
    QTest::newRow("due today") << today << "выдана: Иванов И., с 01.12.2026, вернуть до 18.12.2026";
    QTest::newRow("due yesterday")
        << today.addDays(-1) << "выдана: Иванов И., с 01.12.2026, вернуть до 17.12.2026, просрочено на 1 дн.";
    QTest::newRow("three days late")
        << QDate(2026, 12, 15) << "выдана: Иванов И., с 01.12.2026, вернуть до 15.12.2026, просрочено на 3 дн.";
}

// The loan is written before the program starts, so the status line has to come from the file and
// not from anything the program remembers of lending it.
void TestLending::loanLine()
{
    QFETCH(QDate, dueOn);
    QFETCH(QString, line);
    ProgramFixture program(places, books);
    {
        const catalogue::Database db = openFile(program.catalogue().path());
        lending::lend(db.get(), 1, loanTo(QStringLiteral("Иванов И."), QDate(2026, 12, 1), dueOn));
    }
    program.start();
    selectBook(QStringLiteral("1"));
    QVERIFY2(Form1->Label1->text().startsWith(QStringLiteral("Книг: 3 · ") + line), qPrintable(Form1->Label1->text()));
    // The grid carries the status line as its accessible description, so a screen reader on the
    // list can tell of the loan. The two texts must change together.
    QCOMPARE(Form1->DBGrid1->accessibleDescription(), Form1->Label1->text());
    QCOMPARE(Form1->findChild<BookLending *>()->ActionLend->text(), QStringLiteral("&Вернуть"));
    // Moving to a book that is not lent must clear the loan from the status line and turn the same
    // action from "Вернуть" back to "Выдать…".
    selectBook(QStringLiteral("2"));
    QVERIFY2(!Form1->Label1->text().contains(QStringLiteral("выдана")), qPrintable(Form1->Label1->text()));
    QCOMPARE(Form1->findChild<BookLending *>()->ActionLend->text(), QStringLiteral("&Выдать…"));
}

void TestLending::lendAndReturnFromMainWindow()
{
    ProgramFixture program(places, books);
    program.start();
    selectBook(QStringLiteral("2"));
    // Must exist before the lending starts, as it gathers what is announced from then on.
    // Announcements may come a little after the key press, hence the waiting QTRY checks on them.
    const ToldResults results; // said with the focus still on the list
    program.modals().onNextModal(lendAs(QStringLiteral("Петров П."), QDate(2026, 12, 25)));
    pressOnMainWindow();
    QTRY_COMPARE(results.texts(),
                 QStringList{"книга «Мёртвые души» выдана: Петров П., с 18.12.2026, вернуть до 25.12.2026"});
    // Name keeps the spelling as typed and FoldedName holds the form used to recognise the person.
    // Dates are stored as year-month-day, while the screen shows day.month.year. An empty
    // ReturnedOn is what marks a loan as open.
    QCOMPARE(program.catalogue().rows(QStringLiteral("select Book, People.Name, FoldedName, LentOn, DueOn, ReturnedOn "
                                                     "from Loans join People on IDPerson = Person")),
             QStringList{"2|Петров П.|петров п.|2026-12-18|2026-12-25|<null>"});
    QVERIFY2(Form1->Label1->text().endsWith(QStringLiteral("выдана: Петров П., с 18.12.2026, вернуть до 25.12.2026")),
             qPrintable(Form1->Label1->text()));
    QCOMPARE(Form1->findChild<BookLending *>()->ActionLend->text(), QStringLiteral("&Вернуть"));

    // "Вернуть" asks nothing and says what it did.
    const int boxes = program.modals().handled();
    pressOnMainWindow();
    // An unchanged count of handled modal windows proves that returning the book opened no
    // question or message.
    QCOMPARE(program.modals().handled(), boxes);
    QCOMPARE(program.catalogue().rows(QStringLiteral("select ReturnedOn from Loans")), QStringList{"2026-12-18"});
    QVERIFY2(Form1->Label1->text().contains(QStringLiteral("возвращена книга «Мёртвые души» (была у Петров П. с 18.12.2026)")),
             qPrintable(Form1->Label1->text()));
    // Waits for the second text before reading last(); until it arrives, last() would still be the
    // announcement of the lending.
    QTRY_COMPARE(results.texts().size(), 2);
    QCOMPARE(results.texts().last(), QStringLiteral("возвращена книга «Мёртвые души» (была у Петров П. с 18.12.2026)"));
    QCOMPARE(Form1->findChild<BookLending *>()->ActionLend->text(), QStringLiteral("&Выдать…"));

    // The same person again, typed otherwise: no second person.
    program.modals().onNextModal(lendAs(QStringLiteral("петров  п.")));
    pressOnMainWindow();
    // "петров  п." with small letters and two spaces folds to "петров п.", which is already
    // stored, so the new loan goes to the existing person.
    QCOMPARE(program.catalogue().rows(QStringLiteral("select count(*) from People")), QStringList{"1"});
    QCOMPARE(program.catalogue().rows(QStringLiteral("select count(*) from Loans where ReturnedOn is null")),
             QStringList{"1"});
}

void TestLending::lendWindowRefusesWrongDates()
{
    ProgramFixture program(places, books);
    program.start();
    selectBook(QStringLiteral("1"));
    QStringList refusals;
    // Both refusals happen inside one opening of the window. takeMessages() hands over the
    // messages and empties the store, so the second call returns the second refusal alone and the
    // total of two is exact.
    program.modals().onNextModal([&](QWidget *window) {
        auto *lend = qobject_cast<LendWindow *>(window);
        auto *lendButton = control<QPushButton>(lend, "lendButton");
        auto *dueDate = control<QDateEdit>(lend, "dueDate");
        typeText(control<QLineEdit>(lend, "nameEdit"), QStringLiteral("Иванов"));
        control<QCheckBox>(lend, "dueCheck")->setChecked(true);
        // The window starts with today as the day of lending, so a due date of 15.12 lies before
        // 18.12 and must be refused.
        dueDate->setDate(today.addDays(-3));
        lend->lendButtonClick(lendButton); // the refusal is answered by the driver
        refusals = program.modals().takeMessages();
        // Lent on 19.12 and due on 21.12 is a correct order, so the one thing left to refuse is
        // that the day of lending lies in the future.
        control<QDateEdit>(lend, "lentOnDate")->setDate(today.addDays(1));
        dueDate->setDate(today.addDays(3));
        lend->lendButtonClick(lendButton);
        refusals += program.modals().takeMessages();
        // A refusal must leave the window open with the input in place for correction. Cancelling
        // then closes it, so that the key press on the main window can return.
        QVERIFY(lend->isVisible());
        QTest::mouseClick(control<QPushButton>(lend, "cancelButton"), Qt::LeftButton);
    });
    pressOnMainWindow();
    QCOMPARE(refusals.size(), 2);
    QVERIFY2(refusals[0].startsWith(QStringLiteral("Срок возврата (15.12.2026) раньше даты выдачи (18.12.2026)")),
             qPrintable(refusals[0]));
    QVERIFY2(refusals[1].startsWith(QStringLiteral("Дата выдачи (19.12.2026) ещё не наступила")), qPrintable(refusals[1]));
    QCOMPARE(program.catalogue().rows(QStringLiteral("select count(*) from Loans")), QStringList{"0"});
}

void TestLending::escapeCancelsLending()
{
    ProgramFixture program(places, books);
    program.start();
    selectBook(QStringLiteral("1"));
    program.modals().onNextModal([](QWidget *window) {
        auto *name = control<QLineEdit>(qobject_cast<LendWindow *>(window), "nameEdit");
        typeText(name, QStringLiteral("Иванов"));
        QTest::keyClick(name, Qt::Key_Escape);
    });
    pressOnMainWindow();
    // No pending action means the lend window did open and the function above ran. Without this
    // check, the zero counts below would also pass if Ctrl+B had done nothing.
    QCOMPARE(program.modals().pendingActions(), 0);
    QCOMPARE(program.catalogue().rows(QStringLiteral("select count(*) from Loans")), QStringList{"0"});
    // A typed name must not become a person until the loan itself is made.
    QCOMPARE(program.catalogue().rows(QStringLiteral("select count(*) from People")), QStringList{"0"});
}

void TestLending::overdueNoteOnceAtStartUp()
{
    ProgramFixture program(places, books);
    {
        const catalogue::Database db = openFile(program.catalogue().path());
        lending::lend(db.get(), 2, loanTo(QStringLiteral("Иванов И."), QDate(2026, 12, 1), today.addDays(-1)));
        lending::lend(db.get(), 3, loanTo(QStringLiteral("Петров П."), QDate(2026, 12, 1), today.addDays(-5)));
        // Due today is not overdue yet. With the two loans above, due yesterday and five days ago,
        // the expected count is therefore 2 and not 3.
        lending::lend(db.get(), 1, loanTo(QStringLiteral("Петров П."), QDate(2026, 12, 1), today));
    }
    program.start();
    Form1->tellCatalogueNotices();
    QVERIFY2(Form1->Label1->text().endsWith(QStringLiteral(" · просрочено книг: 2")), qPrintable(Form1->Label1->text()));
    QCOMPARE(program.modals().handled(), 0); // never a box to dismiss
    // The program may start on any book, so the test picks one that is certainly not current.
    // Selecting the current one again would move nothing, and the note is meant to go with the
    // first move.
    const QString first = Form1->currentBookKey();
    selectBook(first == QStringLiteral("1") ? QStringLiteral("2") : QStringLiteral("1"));
    QVERIFY2(!Form1->Label1->text().contains(QStringLiteral("просрочено книг")), qPrintable(Form1->Label1->text()));
}

// Checks the rule of one open loan a book at both levels: the message lending::lend gives, and the
// constraint in the file that also stops a plain INSERT.
void TestLending::oneOpenLoanAcrossConnections()
{
    const TestCatalogue file(places, books);
    const catalogue::Database one = openFile(file.path());
    const catalogue::Database other = openFile(file.path());
    lending::lend(one.get(), 1, loanTo(QStringLiteral("Иванов И.")));
    try {
        lending::lend(other.get(), 1, loanTo(QStringLiteral("Петров П.")));
        QFAIL("lent twice");
    } catch (const Exception &refusal) {
        QVERIFY2(refusal.Message().startsWith(QStringLiteral("Книга уже выдана: Иванов И. с 01.12.2026 — ")),
                 qPrintable(refusal.Message()));
    }
    // The file itself refuses a second open loan, whoever writes it.
    QCOMPARE(0xff & sqlite3_exec(other.get(),
                          "INSERT INTO Loans (Book, Person, LentOn) VALUES (1, 1, '2026-12-02')", nullptr, nullptr,
                          nullptr),
             SQLITE_CONSTRAINT);
    QCOMPARE(sqlite3_extended_errcode(other.get()), SQLITE_CONSTRAINT_UNIQUE);
    QCOMPARE(file.rows(QStringLiteral("select count(*) from Loans")), QStringList{"1"});
    // Returned, the book can go out again; the history stays.
    lending::giveBack(other.get(), lending::openLoan(other.get(), 1)->id, today);
    // Loan 1 has just been returned through the other connection. This one must look at the file
    // again and refuse, or a second return could overwrite the date of the first.
    try {
        lending::giveBack(one.get(), 1, today);
        QFAIL("returned twice");
    } catch (const Exception &refusal) {
        QVERIFY(refusal.Message().startsWith(QStringLiteral("Книга уже возвращена")));
    }
    lending::lend(other.get(), 1, loanTo(QStringLiteral("Петров П."), today));
    QCOMPARE(file.rows(QStringLiteral("select Person, ReturnedOn from Loans order by IDLoan")),
             (QStringList{"1|2026-12-18", "2|<null>"}));
}

void TestLending::otherCopyLentMeanwhile()
{
    ProgramFixture program(places, books);
    program.start();
    selectBook(QStringLiteral("3"));
    QCOMPARE(Form1->findChild<BookLending *>()->ActionLend->text(), QStringLiteral("&Выдать…"));
    // The main window decided on "Выдать…" while the book was free. The loan by the other
    // connection falls between that decision and the press on the button, so the refusal has to
    // come at the moment of saving.
    program.modals().onNextModal([&](QWidget *window) {
        // While the window is open, the other copy lends the book.
        const catalogue::Database other = openFile(program.catalogue().path());
        lending::lend(other.get(), 3, loanTo(QStringLiteral("Сидоров С.")));
        // lendAs returns a function; here it is called at once on the window that is already open.
        lendAs(QStringLiteral("Иванов И."))(window);
    });
    pressOnMainWindow();
    QVERIFY(QTest::qWaitFor([&] { return !program.modals().messages().isEmpty(); }));
    QCOMPARE(program.modals().messages().first(),
             QStringLiteral("Книга уже выдана: Сидоров С. с 01.12.2026 — её выдали в другом окне программы. "
                            "Список обновлён."));
    // Иванов И. is missing from People: the refused loan must not leave behind the person it would
    // have added.
    QCOMPARE(program.catalogue().rows(QStringLiteral("select Name from People")), QStringList{"Сидоров С."});
    // Refreshing the list must keep the user on book 3, now with the other copy's loan in the
    // status line and "Вернуть" as the action.
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("3"));
    QVERIFY(Form1->Label1->text().contains(QStringLiteral("выдана: Сидоров С.")));
    QCOMPARE(Form1->findChild<BookLending *>()->ActionLend->text(), QStringLiteral("&Вернуть"));

    // The caption says "Вернуть", but the other copy has returned it and lent
    // it again: nothing is returned behind the user's back.
    {
        const catalogue::Database other = openFile(program.catalogue().path());
        lending::giveBack(other.get(), lending::openLoan(other.get(), 3)->id, today);
    }
    // Drops the messages of the first part, so the comparison below sees just what this key press
    // brings.
    program.modals().takeMessages();
    pressOnMainWindow();
    QCOMPARE(program.modals().takeMessages(), QStringList{lending::returnedMeanwhileText()});
    QCOMPARE(Form1->findChild<BookLending *>()->ActionLend->text(), QStringLiteral("&Выдать…"));
    {
        const catalogue::Database other = openFile(program.catalogue().path());
        lending::lend(other.get(), 3, loanTo(QStringLiteral("Петров П."), today));
    }
    // Now the opposite case: the caption says "Выдать…", but the book has gone to Петров П.
    // meanwhile. One message is expected, and the open loan stays the single one.
    pressOnMainWindow();
    QCOMPARE(program.modals().takeMessages().size(), 1);
    QCOMPARE(program.catalogue().rows(QStringLiteral("select count(*) from Loans where ReturnedOn is null")),
             QStringList{"1"});
}

void TestLending::loansWindowReturnUndoHistory()
{
    ProgramFixture program(places, books);
    {
        const catalogue::Database db = openFile(program.catalogue().path());
        lending::lend(db.get(), 1, loanTo(QStringLiteral("Иванов И."), QDate(2026, 12, 1), QDate(2026, 12, 15)));
        lending::lend(db.get(), 2, loanTo(QStringLiteral("Петров П."), QDate(2026, 12, 2)));
    }
    program.start();
    LoansWindow window(*Form1);
    auto *person = control<QComboBox>(&window, "personBox");
    auto *table = control<QTableView>(&window, "loansTable");
    auto *returnButton = control<QPushButton>(&window, "returnButton");
    auto *undoReturnButton = control<QPushButton>(&window, "undoReturnButton");
    QCOMPARE(window.focusWidget(), static_cast<QWidget *>(person));
    QCOMPARE(window.model()->rowCount(), 2);
    // Row 0 is the loan of Иванов И., due on 15.12, so 18 - 15 = 3 days. The loan of Петров П. has
    // no due date and can't be overdue, which gives the 1 in the count below.
    QCOMPARE(window.model()->index(0, LoansModel::Overdue).data().toString(), QStringLiteral("просрочено на 3 дн."));
    QCOMPARE(control<QLabel>(&window, "countLabel")->text(), QStringLiteral("Выдано книг: 2, просрочено: 1"));

    table->setCurrentIndex(window.model()->index(0, 0));
    const ToldResults results; // the buttons' work said where the focus is
    QTest::mouseClick(returnButton, Qt::LeftButton);
    // A returned loan leaves the list at once, as the window shows open loans until the history is
    // switched on.
    QCOMPARE(window.model()->rowCount(), 1);
    QTRY_COMPARE(results.texts(), QStringList{"возвращена книга «Война и мир» (была у Иванов И. с 01.12.2026)"});
    QCOMPARE(program.catalogue().rows(QStringLiteral("select Book, ReturnedOn from Loans order by IDLoan")),
             (QStringList{"1|2026-12-18", "2|<null>"}));

    control<QCheckBox>(&window, "historyCheck")->setChecked(true);
    QCOMPARE(window.model()->rowCount(), 2);
    // The row is found by the loan's id, since the order with the history shown need not match the
    // order before.
    const int returned = window.model()->rowOfLoan(1);
    QCOMPARE(window.model()->index(returned, LoansModel::ReturnedOn).data().toString(), QStringLiteral("18.12.2026"));
    QVERIFY(!table->isColumnHidden(LoansModel::ReturnedOn));
    table->setCurrentIndex(window.model()->index(returned, 0));
    // The two buttons exclude each other on a returned loan: its return can be undone, but it
    // can't be returned again.
    QVERIFY(undoReturnButton->isEnabled());
    QVERIFY(!returnButton->isEnabled());
    QTest::mouseClick(undoReturnButton, Qt::LeftButton);
    // Undoing clears ReturnedOn and nothing else. The days of lending and return due are those of
    // the original loan, so it is the same row again and not a new loan.
    QCOMPARE(program.catalogue().rows(QStringLiteral("select Book, LentOn, DueOn, ReturnedOn from Loans order by IDLoan")),
             (QStringList{"1|2026-12-01|2026-12-15|<null>", "2|2026-12-02|<null>|<null>"}));
    QTRY_COMPARE(results.texts().size(), 2);
    QCOMPARE(results.texts().last(), QStringLiteral("возврат отменён: книга «Война и мир» снова у Иванов И. с 01.12.2026"));

    // The filter by person.
    person->setCurrentIndex(person->findText(QStringLiteral("Петров П.")));
    QCOMPARE(window.model()->rowCount(), 1);
    QCOMPARE(window.model()->row(0).title, QStringLiteral("Мёртвые души"));

    // Undoing a return is refused while the book is out again.
    {
        // Loan 2 is closed and its book goes out again as loan 3. Reopening loan 2 would give one
        // book two open loans.
        const catalogue::Database db = openFile(program.catalogue().path());
        lending::giveBack(db.get(), 2, today);
        lending::lend(db.get(), 2, loanTo(QStringLiteral("Сидоров С."), today));
    }
    QVERIFY_THROWS_EXCEPTION(Exception, lending::undoReturn(Form1->ADOConnection1->handle(), 2));
}

void TestLending::loansWindowEnterGoesToBook()
{
    ProgramFixture program(places, books);
    {
        const catalogue::Database db = openFile(program.catalogue().path());
        lending::lend(db.get(), 3, loanTo(QStringLiteral("Иванов И.")));
    }
    program.start();
    selectBook(QStringLiteral("1"));
    program.modals().onNextModal([](QWidget *window) {
        auto *loans = qobject_cast<LoansWindow *>(window);
        QVERIFY(loans);
        auto *table = control<QTableView>(loans, "loansTable");
        // The window opens with the focus on the person box, so the table has to take it before
        // Enter can mean "go to this book". The catalogue has one loan, for book 3, while the main
        // window stands on book 1; a move is thus visible.
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Return);
    });
    pressOnMainWindow(Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("3"));
    QCOMPARE(program.modals().pendingActions(), 0);

    // Escape closes, and nothing is chosen.
    program.modals().onNextModal([](QWidget *window) { QTest::keyClick(window, Qt::Key_Escape); });
    selectBook(QStringLiteral("1"));
    pressOnMainWindow(Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("1"));
}

void TestLending::loansWindowSortsInRussianOrder()
{
    ProgramFixture program(places, {{"Яковлев", "А", 1, ""}, {"Ёлкин", "Б", 1, ""}, {"Ежов", "В", 1, ""},
                                    {"Иванов", "Г", 1, ""}, {"Adams", "Д", 1, ""}, {"йогурт", "Е", 1, ""}});
    {
        const catalogue::Database db = openFile(program.catalogue().path());
        // Book n is lent on day n of December, so the expected order by date is known: book 6 on
        // 06.12 comes first when sorted downwards.
        for (int book = 1; book <= 6; ++book)
            lending::lend(db.get(), book, loanTo(QStringLiteral("Иванов И."), QDate(2026, 12, book)));
    }
    program.start();
    LoansWindow window(*Form1);
    auto *table = control<QTableView>(&window, "loansTable");
    table->sortByColumn(LoansModel::Author, Qt::AscendingOrder);
    QStringList authors;
    for (int row = 0; row < window.model()->rowCount(); ++row)
        authors << window.model()->index(row, LoansModel::Author).data().toString();
    // Plain code point order would give Adams, Ёлкин, Ежов, Иванов, Яковлев, йогурт. Russian order
    // places "ё" with "е", so "Еж" comes before "Ёл", puts "й" after "и" whatever the case, and
    // here leaves Latin names to the end.
    QCOMPARE(authors, (QStringList{"Ежов", "Ёлкин", "Иванов", "йогурт", "Яковлев", "Adams"}));
    table->sortByColumn(LoansModel::LentOn, Qt::DescendingOrder);
    QCOMPARE(window.model()->index(0, LoansModel::LentOn).data().toString(), QStringLiteral("06.12.2026"));
}

void TestLending::loansPdfGroupedByPerson()
{
    if (pdfCannotBeReadBack())
        QSKIP(pdfCannotBeReadBack());
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    ProgramFixture program(places, books);
    {
        const catalogue::Database db = openFile(program.catalogue().path());
        lending::lend(db.get(), 1, loanTo(QStringLiteral("Петров П."), QDate(2026, 12, 1), QDate(2026, 12, 15)));
        lending::lend(db.get(), 2, loanTo(QStringLiteral("Абрамов А."), QDate(2026, 12, 3)));
        lending::lend(db.get(), 3, loanTo(QStringLiteral("Петров П."), QDate(2026, 12, 4)));
    }
    program.start();
    LoansWindow window(*Form1);
    const QString pdf = program.folder() + QStringLiteral("/Выданные книги.pdf");
    const exchange::PrintResult result = exchange::saveShelfListPdf(window.printedList(), pdf);
    QCOMPARE(result.pages, 1);
    const QStringList lines = pdfLines(pdf);
    QVERIFY2(lines.size() > 8, qPrintable(lines.join('\n')));
    QVERIFY2(lines[0].startsWith(QStringLiteral("Каталог «db.mdb»")) && lines[0].endsWith(QStringLiteral("18.12.2026")),
             qPrintable(lines[0]));
    // People come in order of name, so Абрамов А. stands first although his book went out later
    // than one of Петров П.'s. Numbering starts again at 1 for each person, and Пушкин precedes
    // Толстой by author, against the order of lending. The word for "book" agrees with its number:
    // 1 книга, 2 книги.
    const QStringList expected = {
        QStringLiteral("Выданные книги"),
        QStringLiteral("Всего: 3 книги, людей: 2."),
        QStringLiteral("Абрамов А. (1 книга)"),
        QStringLiteral("№ Автор Название Выдана"),
        QStringLiteral("1 Гоголь Н. В. Мёртвые души с 03.12.2026"),
        QStringLiteral("Петров П. (2 книги)"),
        QStringLiteral("№ Автор Название Выдана"),
        QStringLiteral("1 Пушкин А. С. Евгений Онегин с 04.12.2026"),
    };
    QCOMPARE(lines.mid(1, expected.size()), expected);
    // The second book of Петров П. is looked for in pieces, because its long loan text may wrap
    // and the due date need not stand on the same line.
    QVERIFY2(lines.join('\n').contains(QStringLiteral("2 Толстой Л. Н. Война и мир с 01.12.2026, вернуть до")),
             qPrintable(lines.join('\n')));
    QVERIFY2(lines.join('\n').contains(QStringLiteral("просрочено на 3 дн.")), qPrintable(lines.join('\n')));
    QCOMPARE(lines.last(), QStringLiteral("Страница 1 из 1"));
}

void TestLending::deletingLentBookAsksFirst_data()
{
    QTest::addColumn<bool>("deleteAnyway");
    QTest::newRow("no") << false;
    QTest::newRow("yes, then confirmed") << true;
}

void TestLending::deletingLentBookAsksFirst()
{
    QFETCH(bool, deleteAnyway);
    ProgramFixture program(places, books);
    {
        const catalogue::Database db = openFile(program.catalogue().path());
        // Book 2 gets one finished loan and one open one. The question must name the open one,
        // lent on 18.12 and not on 01.12, and deleting the book must take both rows, hence 0 or 2
        // below.
        lending::lend(db.get(), 2, loanTo(QStringLiteral("Иванов И.")));
        lending::giveBack(db.get(), 1, today);
        lending::lend(db.get(), 2, loanTo(QStringLiteral("Иванов И."), today));
    }
    program.start();
    selectBook(QStringLiteral("2"));
    QString question;
    bool confirmationShown = false;
    program.modals().onNextModal([&](QWidget *box) {
        question = qobject_cast<QMessageBox *>(box)->text();
        ModalDriver::answerBox(box, deleteAnyway ? QMessageBox::Yes : QMessageBox::No);
    });
    // The second action is queued just for the answer "yes", after the one for the question, as
    // the windows appear in that order. After "no", Form5 must not come up.
    if (deleteAnyway) {
        program.modals().onNextModal([&](QWidget *window) {
            confirmationShown = window == Form5;
            QTest::mouseClick(Form5->Button1, Qt::LeftButton);
        });
    }
    Form1->N10->trigger();
    QCOMPARE(question, QStringLiteral("Книга выдана: Иванов И. с 18.12.2026. Всё равно удалить?"));
    QCOMPARE(confirmationShown, deleteAnyway);
    QCOMPARE(program.catalogue().rows(QStringLiteral("select count(*) from Books where IDKey = 2")),
             QStringList{deleteAnyway ? "0" : "1"});
    QCOMPARE(program.catalogue().rows(QStringLiteral("select count(*) from Loans")),
             QStringList{deleteAnyway ? "0" : "2"});
}

// Checks that a loan whose book is gone is left out of lists, counts and notes, and goes when its
// person is deleted.
void TestLending::bookDeletedWithoutForeignKeys()
{
    ProgramFixture program(places, books);
    {
        const catalogue::Database db = openFile(program.catalogue().path());
        lending::lend(db.get(), 2, loanTo(QStringLiteral("Иванов И."), QDate(2026, 12, 1), QDate(2026, 12, 2)));
    }
    // A copy whose connection leaves foreign keys off deletes the book alone.
    program.catalogue().exec(QStringLiteral("PRAGMA foreign_keys = OFF; DELETE FROM Books WHERE IDKey = 2"));
    // The loan row is still there without its book. The rest of the test means nothing unless this
    // holds.
    QCOMPARE(program.catalogue().rows(QStringLiteral("select count(*) from Loans")), QStringList{"1"});
    program.start();
    Form1->tellCatalogueNotices();
    // The leftover loan was due on 02.12, so counting it would add the overdue note to the
    // start-up line.
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Книг: 2"));
    sqlite3 *db = Form1->ADOConnection1->handle();
    QVERIFY(lending::loanRows(db, true).empty());
    QCOMPARE(lending::overdueCount(db, today), 0);
    QVERIFY(lending::lentBooksByPlace(db).isEmpty());
    // With no books counted as out, deleting the person is not refused, and the leftover loan goes
    // with the person's history.
    QCOMPARE(lending::people(db).front().out, 0);
    lending::deletePerson(db, lending::people(db).front().id);
    QCOMPARE(program.catalogue().rows(QStringLiteral("select count(*) from Loans")), QStringList{"0"});
}

void TestLending::peopleRenamedMergedDeleted()
{
    const TestCatalogue file(places, books);
    const catalogue::Database db = openFile(file.path());
    lending::lend(db.get(), 1, loanTo(QStringLiteral("Иванов")));
    lending::giveBack(db.get(), 1, today);
    lending::lend(db.get(), 2, loanTo(QStringLiteral("Иванов И. И.")));
    lending::lend(db.get(), 3, loanTo(QStringLiteral("Петров")));
    const qint64 ivanov = lending::personNamed(db.get(), QStringLiteral("иванов"))->id;
    const qint64 ivanovFull = lending::personNamed(db.get(), QStringLiteral("Иванов И. И."))->id;

    // A change of case only is a rename of the same person.
    lending::renamePerson(db.get(), ivanov, QStringLiteral("ИВАНОВ"));
    QCOMPARE(lending::personNamed(db.get(), QStringLiteral("иванов"))->name, QStringLiteral("ИВАНОВ"));
    // Onto another's name: one person with both loans.
    lending::renamePerson(db.get(), ivanov, QStringLiteral("иванов и. и."));
    // On a merge the row of the person already bearing the name survives, with the spelling just
    // typed. Person 1 disappears and the loan rows below move to the survivor's id, the returned
    // loan included.
    QCOMPARE(file.rows(QStringLiteral("select IDPerson, Name, FoldedName from People order by IDPerson")),
             (QStringList{QStringLiteral("%1|иванов и. и.|иванов и. и.").arg(ivanovFull), "3|Петров|петров"}));
    QCOMPARE(file.rows(QStringLiteral("select Person from Loans order by IDLoan")),
             (QStringList{QString::number(ivanovFull), QString::number(ivanovFull), "3"}));

    // With a book out: refused, naming the book.
    try {
        lending::deletePerson(db.get(), ivanovFull);
        QFAIL("deleted a person with a book out");
    } catch (const Exception &refusal) {
        QVERIFY2(refusal.Message().contains(QStringLiteral("Гоголь Н. В. — Мёртвые души")), qPrintable(refusal.Message()));
    }
    // Returned: the person goes with the history.
    lending::giveBack(db.get(), lending::openLoan(db.get(), 2)->id, today);
    lending::deletePerson(db.get(), ivanovFull);
    QCOMPARE(file.rows(QStringLiteral("select Book from Loans")), QStringList{"3"});
    // Three spaces fold to nothing, and a person must not be left without a name.
    QVERIFY_THROWS_EXCEPTION(Exception, lending::renamePerson(db.get(), 3, QStringLiteral("   ")));
}

void TestLending::peopleWindowMergesAfterQuestion()
{
    ProgramFixture program(places, books);
    {
        const catalogue::Database db = openFile(program.catalogue().path());
        lending::lend(db.get(), 1, loanTo(QStringLiteral("Ёлкин")));
        lending::lend(db.get(), 2, loanTo(QStringLiteral("Елкин П.")));
    }
    program.start();
    PeopleWindow window(Form1->ADOConnection1->handle());
    auto *people = control<QTreeWidget>(&window, "peopleList");
    QCOMPARE(window.focusWidget(), static_cast<QWidget *>(people));
    QCOMPARE(people->topLevelItemCount(), 2);
    people->setCurrentItem(people->findItems(QStringLiteral("Ёлкин"), Qt::MatchExactly).first());
    // Two windows follow the press on "renameButton", so both actions are queued before it and in
    // this order: the input of the new name, then the question about merging.
    program.modals().onNextModal([](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        QVERIFY(input);
        // "ЁЛКИН п." folds to "елкин п.", the same as the stored "Елкин П.", so this renaming is a
        // merge. "Ёлкин" alone folds to "елкин", which is why the two were separate people until
        // now.
        input->setTextValue(QStringLiteral("ЁЛКИН п."));
        input->accept();
    });
    QString question;
    program.modals().onNextModal([&](QWidget *box) {
        question = qobject_cast<QMessageBox *>(box)->text();
        ModalDriver::answerBox(box, QMessageBox::Yes);
    });
    QTest::mouseClick(control<QPushButton>(&window, "renameButton"), Qt::LeftButton);
    QCOMPARE(question, QStringLiteral("«Елкин П.» уже есть в списке. Объединить «Ёлкин» с «Елкин П.»? Все выдачи "
                                      "«Ёлкин» перейдут к «Елкин П.»."));
    QCOMPARE(people->topLevelItemCount(), 1);
    // The question spoke of the stored "Елкин П.", but after the merge the row carries the
    // spelling the user typed. The 2 in the next column counts the books of both former people.
    QCOMPARE(people->topLevelItem(0)->text(0), QStringLiteral("ЁЛКИН п."));
    QCOMPARE(people->topLevelItem(0)->text(1), QStringLiteral("2"));

    // A person with books out is not deleted; the books are named.
    QTest::mouseClick(control<QPushButton>(&window, "deleteButton"), Qt::LeftButton);
    QVERIFY2(program.modals().messages().last().contains(QStringLiteral("Толстой Л. Н. — Война и мир")),
             qPrintable(program.modals().messages().last()));
    QCOMPARE(program.catalogue().rows(QStringLiteral("select count(*) from People")), QStringList{"1"});
}

void TestLending::upgradeFromVersionOneKeepsBooks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    {
        // The old file is made through plain SQLite from the saved schema, not through
        // openCatalogue, so that it really has the structure of version 1. SqliteConnection takes
        // over the raw handle, and the block ends its life before the upgrade opens the file.
        sqlite3 *raw = nullptr;
        sqlite3_open_v2(engine::filePath(path).constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        const SqliteConnection db(raw);
        QFile schema(QFINDTESTDATA("data/schema-version-1.sql"));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        QCOMPARE(sqlite3_exec(raw, schema.readAll().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        QString insert = QStringLiteral("INSERT INTO Place (Place) VALUES ('Кабинет');");
        // The first arg(i) fills both places of %1, the second one fills %2. Rows whose number
        // divides by 3 get a note and the others NULL, so 166 of the 500 books have text in Des
        // and the upgrade must keep both kinds.
        for (int i = 1; i <= 500; ++i)
            insert += QStringLiteral("INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Автор %1', 'Книга %1', 1, %2);")
                          .arg(i)
                          .arg(i % 3 ? QStringLiteral("NULL") : QStringLiteral("'заметка'"));
        QCOMPARE(sqlite3_exec(raw, insert.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Reads the books before and after the upgrade in the same way, ordered by key so the lists
    // can be compared. ifnull keeps NULL apart from an empty text, which would look the same as
    // cells otherwise.
    const auto booksOf = [&path] {
        QStringList rows;
        const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Read);
        const catalogue::Statement all = catalogue::prepare(
            db.get(), "SELECT IDKey, Avtor, Name, Place, ifnull(Des, '<null>') FROM Books ORDER BY IDKey", {});
        while (catalogue::step(db.get(), all.get(), {})) {
            QStringList cells;
            for (int c = 0; c < 5; ++c)
                cells << catalogue::columnText(all.get(), c);
            rows << cells.join('|');
        }
        return rows;
    };
    const QStringList before = booksOf();
    QCOMPARE(before.size(), 500);
    const std::optional<catalogue::Upgraded> upgraded = catalogue::upgradeCatalogue(path);
    QVERIFY(upgraded);
    QCOMPARE(upgraded->from, 1);
    QCOMPARE(upgraded->to, catalogue::schemaVersion());
    QCOMPARE(booksOf(), before);
    const catalogue::Database db = openFile(path);
    // The upgraded file must have the same structure as a catalogue created new at the current
    // version. A table, index or column that an upgrade step leaves different shows up here.
    QCOMPARE(catalogue::structureOf(db.get()),
             catalogue::structureOf(catalogue::catalogueInMemory(catalogue::schemaVersion()).get()));
    lending::lend(db.get(), 500, loanTo(QStringLiteral("Иванов И.")));
    QCOMPARE(lending::openLoan(db.get(), 500)->personName, QStringLiteral("Иванов И."));
}

void TestLending::backupSeesLendOnlyRun()
{
    ProgramFixture program(places, books);
    // The first backup sets the state the later ones are measured against. A non-empty path stands
    // for a copy made, so the later checks show that a loan, and then a return, counts as a
    // change.
    QVERIFY(!backup::makeBackup(program.catalogue().path(), backup::Kind::Automatic).isEmpty());
    program.start();
    const qint64 written = Form1->ADOConnection1->rowsWritten();
    selectBook(QStringLiteral("1"));
    program.modals().onNextModal(lendAs(QStringLiteral("Иванов И.")));
    pressOnMainWindow();
    QVERIFY(Form1->ADOConnection1->rowsWritten() > written); // the run ends with a backup
    const QString lent = backup::makeBackup(program.catalogue().path(), backup::Kind::Automatic);
    QVERIFY(!lent.isEmpty());
    pressOnMainWindow(); // a return alone is a change too
    QVERIFY(!backup::makeBackup(program.catalogue().path(), backup::Kind::Automatic).isEmpty());

    // The copy carries the loan back.
    const catalogue::Database copy = catalogue::openCatalogue(lent, catalogue::Access::Read);
    QCOMPARE(lending::openLoan(copy.get(), 1)->personName, QStringLiteral("Иванов И."));
}

QTEST_MAIN(TestLending)
#include "tst_lending.moc"
