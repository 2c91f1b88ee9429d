// Looking over the catalogue as a whole: the "Повторы" window, the "Сводка"
// window and its PDF, and moving the books found, on catalogues made for
// each test.

#include "CatalogueReview.h"
#include "SystemLimits.h"
#include "MoveBooksWindow.h"
#include "PlaceSummary.h"
#include "ProgramFixture.h"
#include "RepeatsWindow.h"
#include "ShelfList.h"
#include "SummaryWindow.h"
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Keys follow from the order here: Полка is 1, Шкаф 2, Антресоль 3, Подвал 4. The tests write
// these numbers straight into SQL and expected rows, so inserting or reordering a place breaks
// them. No book below stands in Подвал, which makes it both the empty place and the target of most
// moves.
const QList<PlaceRow> places = {{"Полка", "Над столом"}, {"Шкаф", ""}, {"Антресоль", "Коробки"}, {"Подвал", ""}};

// Keys run from 1 to 7 in this order, and the third value is the place key. Books 1 and 3, and
// books 5 and 7, differ just in case, spacing or punctuation, so they count as the same book.
// Books 2 and 4 share a title but not the author's initials, and book 6 adds a volume to the
// title, so these three must stay out of every group.
const QList<BookRow> books = {
    {"Пушкин А.С.", "Евгений Онегин", 1, ""},
    {"Толстой Л. Н.", "Война и мир", 2, ""},
    {"пушкин а. с.", "Евгений Онегин!", 2, "карманное"},
    {"Толстой А. Н.", "Война и мир", 2, ""},
    {"Чехов А. П.", "Рассказы", 3, "Избранное"},
    {"Чехов А. П.", "Рассказы, том 2", 1, ""},
    {"Чехов А.П.", "«Рассказы»", 3, ""},
};

// Book 2 ("Шкаф") and book 4 are out; book 5 came back.
const QString loans = QStringLiteral(
    "INSERT INTO People (Name, FoldedName) VALUES ('Иван', 'иван'); "
    "INSERT INTO Loans (Book, Person, LentOn) VALUES (2, 1, '2026-01-01'), (4, 1, '2026-01-02'); "
    "INSERT INTO Loans (Book, Person, LentOn, ReturnedOn) VALUES (5, 1, '2026-01-01', '2026-01-05')");

// The ORDER BY keeps the rows comparable with a fixed list; each row comes back as its fields
// joined by "|", for example "4|Толстой А. Н.|Война и мир|2|" with an empty last field.
const QString allBooks = QStringLiteral("SELECT IDKey, Avtor, Name, Place, Des FROM Books ORDER BY IDKey");

// Looks the window up through the running main form, so program.start() has to come first.
RepeatsWindow *repeatsWindow()
{
    return Form1->findChild<CatalogueReview *>()->repeatsWindow();
}

// What the list shows: a line per group, each book under it as "key place".
QStringList repeatsShown(QTreeWidget *tree)
{
    // Reads the tree in display order, so the result also checks the order of the groups and of
    // the books inside them. Column 4 holds the book's key and column 2 its place.
    QStringList lines;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = tree->topLevelItem(g);
        lines << group->text(0);
        for (int b = 0; b < group->childCount(); ++b)
            lines << QStringLiteral("  %1 %2").arg(group->child(b)->text(4), group->child(b)->text(2));
    }
    return lines;
}

// Gives the rows in the order the table shows them now, which lets a test call it again after each
// sort. Every cell in the four columns must have an item, because item() returns null for a cell
// without one.
QStringList summaryRows(QTableWidget *table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << QStringLiteral("%1|%2|%3|%4").arg(table->item(row, 0)->text(), table->item(row, 1)->text(),
                                                 table->item(row, 2)->text(), table->item(row, 3)->text());
    return rows;
}

// Goes through the form's own search box and button rather than the query, so the list, label and
// current book change as they would for a user.
void search(const QString &text)
{
    Form1->Edit1->setText(text);
    Form1->ToolButton9->click();
}

} // namespace

// Each test builds its own catalogue, so none depends on what another left behind. Modal windows
// hold up the call that opens them until they close; the tests therefore queue handlers with
// onNextModal() before the key or action, in the order the windows will appear. A slot ending in
// _data supplies the rows for the slot of the same name without that ending.
class TestReview : public QObject
{
    Q_OBJECT
private slots:
    void menuEntries();
    void repeatsWindow();
    void repeatsWindowWithoutRepeats();
    void summaryWindow();
    void summaryPdf();
    void moveFound_data();
    void moveFound();
    void moveFoundAnswerCancel();
    void moveAfterRefreshSaysWholeCatalogue_data();
    void moveAfterRefreshSaysWholeCatalogue();
};

void TestReview::menuEntries()
{
    ProgramFixture program(places, books);
    program.start();
    // Each entry ties an action to the menu that must hold it, its text with the mnemonic mark,
    // and its shortcut. Two belong to MenuCatalogue, while moving the books found sits in N5.
    const struct
    {
        QAction *entry;
        QMenu *menu;
        QString text;
        QString keys;
    } entries[] = {
        {Form1->findChild<QAction *>("ActionRepeats"), Form1->findChild<QMenu *>("MenuCatalogue"), "Пов&торы", "Ctrl+J"},
        {Form1->findChild<QAction *>("ActionSummary"), Form1->findChild<QMenu *>("MenuCatalogue"), "Св&одка", "Ctrl+I"},
        {Form1->findChild<QAction *>("ActionMoveFound"), Form1->N5, "&Переместить найденные…", "Ctrl+M"},
    };
    for (const auto &e : entries) {
        QCOMPARE(e.entry->text(), e.text);
        QCOMPARE(e.entry->shortcut(), QKeySequence(e.keys));
        QVERIFY(e.menu->actions().contains(e.entry));
    }
    // The keys work from the search box too, which keeps none of them.
    Form1->Edit1->setFocus();
    QString opened;
    // Records which window opened, then closes it; without the Close() the key press below would
    // not return.
    program.modals().onNextModal([&opened](QWidget *modal) {
        opened = modal->objectName();
        if (auto *form = qobject_cast<TForm *>(modal))
            form->Close();
    });
    QTest::keyClick(Form1->Edit1, Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(opened, QStringLiteral("SummaryWindow"));
    QCOMPARE(Form1->Edit1->text(), QString());
}

// Groups by the same-book rule; Enter shows the book in the main list, even
// when a search hides it; F5 reads again; Escape closes; it is no modal window.
void TestReview::repeatsWindow()
{
    ProgramFixture program(places, books);
    program.start();
    QTest::keyClick(Form1, Qt::Key_J, Qt::ControlModifier);
    // The leading :: is needed: inside this class the plain name means the test slot itself, which
    // hides the helper function.
    RepeatsWindow *window = ::repeatsWindow();
    QVERIFY(window);
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("repeatsTree"));
    auto *explanation = window->findChild<QLabel *>(QStringLiteral("explanationLabel"));
    QVERIFY(tree && explanation);
    // Waits for the window instead of checking once, since showing it may need a turn of the event
    // loop.
    QTRY_VERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    // Each heading uses the spelling of the group's first book: book 1 for Пушкин, book 5 for
    // Чехов. Books 2, 4 and 6 appear nowhere.
    QCOMPARE(repeatsShown(tree),
             (QStringList{"Пушкин А.С. — Евгений Онегин: 2 книги", "  1 Полка", "  3 Шкаф",
                          "Чехов А. П. — Рассказы: 2 книги", "  5 Антресоль", "  7 Антресоль"}));
    QVERIFY2(explanation->text().contains(QStringLiteral("групп 2, книг в них 4")), qPrintable(explanation->text()));
    QCOMPARE(window->focusWidget(), tree);
    QCOMPARE(tree->currentItem()->text(4), QStringLiteral("1"));
    // A default button in a dialog is pressed by Enter, which here has to reach the list and open
    // the book.
    for (QPushButton *button : window->findChildren<QPushButton *>())
        QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));

    // Enter on a book the search hides: the whole list comes back on it.
    search(QStringLiteral("Толстой"));
    // The search leaves books 2 and 4, neither of them in a repeat group, so whichever book is
    // picked in the tree is hidden in the main list.
    QCOMPARE(Form1->ADOQuery1->RecordCount(), 2);
    // The search worked on the main form. Keyboard focus belongs to the active window, so this
    // window is made active before the tree takes focus and receives Enter.
    QApplication::setActiveWindow(window);
    tree->setFocus();
    QCOMPARE(QApplication::focusWidget(), tree);
    // Second group, second book: the key is 7.
    tree->setCurrentItem(tree->topLevelItem(1)->child(1));
    QTest::keyClick(tree, Qt::Key_Return);
    // All seven books are back, so the search was dropped to reach the hidden book, and DBEdit1
    // shows that the main list stands on it.
    QCOMPARE(Form1->ADOQuery1->RecordCount(), 7);
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("7"));

    // Another copy adds a book: F5 in the window shows it, on the same book.
    program.catalogue().exec("INSERT INTO Books (Avtor, Name, Place) VALUES ('ПУШКИН А С', 'Евгений Онегин', 4)");
    // The added book differs from book 1 in capitals and missing dots, so the first group must
    // grow from 2 to 3.
    QTest::keyClick(window, Qt::Key_F5);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Пушкин А.С. — Евгений Онегин: 3 книги"));
    // The selection is kept by book, not lost when the tree is filled again: book 7 was current
    // before F5.
    QCOMPARE(tree->currentItem()->text(4), QStringLiteral("7"));

    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(program.modals().messages().isEmpty());
}

void TestReview::repeatsWindowWithoutRepeats()
{
    // Takes books 2, 4 and 6 of the full list. The two titled "Война и мир" have authors with
    // different initials, so an equal title alone must not make a group.
    ProgramFixture program(places, {books[1], books[3], books[5]});
    program.start();
    Form1->findChild<QAction *>("ActionRepeats")->trigger();
    RepeatsWindow *window = ::repeatsWindow();
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("repeatsTree"));
    auto *explanation = window->findChild<QLabel *>(QStringLiteral("explanationLabel"));
    QVERIFY(tree && explanation);
    QCOMPARE(tree->topLevelItemCount(), 0);
    QVERIFY2(explanation->text().startsWith(QStringLiteral("Повторов нет")), qPrintable(explanation->text()));
}

// Every place with its count and the books lent from it, places without
// books too, books whose place is gone; sorting by a column; Escape closes.
void TestReview::summaryWindow()
{
    ProgramFixture program(places, books);
    // Place 99 does not exist, so foreign keys are switched off to let the update through. Book 4
    // then counts under "Место не указано", and Шкаф drops from three books to two.
    program.catalogue().exec("PRAGMA foreign_keys=OFF; UPDATE Books SET Place = 99 WHERE IDKey = 4");
    program.catalogue().exec(loans);
    program.start();
    // The handler fills these and the checks come after the window has closed. A failing QCOMPARE
    // inside the lambda would return from the lambda alone and leave the modal window open.
    QStringList rows, byCount, descending, byLent;
    QString lentSaid;
    QString total;
    QWidget *focused = nullptr;
    bool closedByEscape = false;
    program.modals().onNextModal([&](QWidget *modal) {
        auto *window = qobject_cast<SummaryWindow *>(modal);
        if (!window)
            return;
        auto *table = window->findChild<QTableWidget *>(QStringLiteral("summaryTable"));
        auto *totalLabel = window->findChild<QLabel *>(QStringLiteral("totalLabel"));
        // The window is closed even when a widget is not found; otherwise the key press that
        // opened it would keep waiting.
        if (!table || !totalLabel)
            return window->Close();
        rows = summaryRows(table);
        total = totalLabel->text();
        focused = window->focusWidget() == table ? table : nullptr;
        // Ctrl+3 sorts by the third column, the number of books, ascending at first; pressing it
        // again reverses the order.
        QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
        byCount = summaryRows(table);
        QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
        descending = summaryRows(table);
        // Pressed twice to get the lent column in descending order.
        QTest::keyClick(window, Qt::Key_4, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_4, Qt::ControlModifier);
        byLent = summaryRows(table);
        // The spoken text of the cell carries its meaning, not a bare number. Both places that can
        // be on top here have one book lent, so the expected text holds whichever comes first.
        lentSaid = table->item(0, 3)->data(Qt::AccessibleTextRole).toString();
        QTest::keyClick(window, Qt::Key_Escape);
        // Lets pending events run before visibility is read. If Escape did not work, the window is
        // closed by hand so that the test fails instead of hanging.
        QCoreApplication::processEvents();
        closedByEscape = !window->isVisible();
        if (!closedByEscape)
            window->Close();
    });
    QTest::keyClick(Form1, Qt::Key_I, Qt::ControlModifier);
    // Names are in alphabetical order, with "Место не указано" sorted among the real places.
    // Антресоль shows 0 lent although book 5 has a loan, because that loan has a return date.
    QCOMPARE(rows, (QStringList{"Антресоль|Коробки|2|0", "Место не указано||1|1", "Подвал||0|0",
                                "Полка|Над столом|2|0", "Шкаф||2|1"}));
    QCOMPARE(byCount.first(), QStringLiteral("Подвал||0|0"));
    // Just the first two rows are fixed when sorting by count: 0, then 1. The other three places
    // hold two books each, so their order among themselves is left unchecked.
    QCOMPARE(byCount.at(1), QStringLiteral("Место не указано||1|1"));
    QCOMPARE(descending.last(), QStringLiteral("Подвал||0|0"));
    // Most lent first (the two alike in either order).
    QStringList mostLent = byLent.mid(0, 2);
    mostLent.sort();
    QCOMPARE(mostLent, (QStringList{"Место не указано||1|1", "Шкаф||2|1"}));
    QCOMPARE(lentSaid, QStringLiteral("выдано: 1"));
    // Four places are counted, although the table has five rows: the line for books without a
    // place is not a place.
    QCOMPARE(total, QStringLiteral("Всего: 7 книг, мест: 4. Без книг: 1 (Подвал)."));
    QVERIFY(focused);
    QVERIFY(closedByEscape);
}

// The PDF of the summary: the shelf list's page head and foot, every place.
void TestReview::summaryPdf()
{
    // The helper's result serves both as the condition and as the reason printed for the skip.
    if (pdfCannotBeReadBack())
        QSKIP(pdfCannotBeReadBack());
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is missing: install poppler-utils (scripts/setup.sh does)");
    // Works on the catalogue file directly, without starting the program. Book 4 keeps its place
    // here, so Шкаф has 3 books and 2 lent, unlike in the window test.
    TestCatalogue file(places, books);
    file.exec(loans);
    const exchange::PlaceSummary summary = exchange::readPlaceSummary(file.path());
    const QString pdf = file.folder() + QStringLiteral("/Сводка.pdf");
    const exchange::PrintResult result = exchange::savePlaceSummaryPdf(summary, pdf);
    QCOMPARE(result.pages, 1);
    QProcess process;
    // With -layout the cells of a table row stay on one text line, and "-" sends the text to
    // standard output.
    process.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(60000));
    QStringList lines;
    // Runs of spaces between columns shrink to one and blank lines are dropped. An empty full name
    // therefore vanishes from its line: Шкаф reads "Шкаф 3 2".
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.simplified().isEmpty())
            lines << line.simplified();
    QVERIFY2(lines.first().startsWith(QStringLiteral("Каталог «db.mdb»")), qPrintable(lines.first()));
    QVERIFY(lines.contains(QStringLiteral("Сводка по местам")));
    QVERIFY(lines.contains(QStringLiteral("Всего: 7 книг, мест: 4, из них без книг: 1.")));
    QVERIFY(lines.contains(QStringLiteral("Место Полное название Книг Выдано")));
    QVERIFY(lines.contains(QStringLiteral("Антресоль Коробки 2 0")));
    QVERIFY(lines.contains(QStringLiteral("Шкаф 3 2")));
    QVERIFY(lines.contains(QStringLiteral("Подвал 0 0")));
    // With a single page, the last line of text is the page foot.
    QCOMPARE(lines.last(), QStringLiteral("Страница 1 из 1"));
}

void TestReview::moveFound_data()
{
    QTest::addColumn<QString>("elsewhere"); // what another copy does while the place is chosen
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<int>("found"); // the books the search finds afterwards

    // Books 1 to 4 do not match the search for Чехов, so they must stay the same in every row
    // below.
    const QStringList untouched = {"1|Пушкин А.С.|Евгений Онегин|1|", "2|Толстой Л. Н.|Война и мир|2|",
                                   "3|пушкин а. с.|Евгений Онегин!|2|карманное", "4|Толстой А. Н.|Война и мир|2|"};
    QTest::newRow("every book found moves")
        << "" << "В место «Подвал» перемещено: 3 книги."
        << untouched + QStringList{"5|Чехов А. П.|Рассказы|4|Избранное", "6|Чехов А. П.|Рассказы, том 2|4|",
                                   "7|Чехов А.П.|«Рассказы»|4|"}
        << 3;
    // A change to the description alone is enough to hold a book back: book 5 keeps place 3 and
    // its new text, book 7 is gone, and book 6 alone moves. The search then finds two books.
    QTest::newRow("one changed, one deleted meanwhile")
        << "UPDATE Books SET Des = 'подарок' WHERE IDKey = 5; DELETE FROM Books WHERE IDKey = 7"
        << "В место «Подвал» перемещено: 1 книга.\n\nНе перемещены, потому что после того как список был "
           "загружен, их изменили или удалили в другом окне программы:\nЧехов А. П. — Рассказы (изменена)\n"
           "Чехов А.П. — «Рассказы» (удалена)"
        << untouched + QStringList{"5|Чехов А. П.|Рассказы|3|подарок", "6|Чехов А. П.|Рассказы, том 2|4|"} << 2;
    // The other copy's choice of place wins: book 6 stays in place 2 and is reported as changed,
    // while books 5 and 7 move.
    QTest::newRow("moved elsewhere meanwhile")
        << "UPDATE Books SET Place = 2 WHERE IDKey = 6"
        << "В место «Подвал» перемещено: 2 книги.\n\nНе перемещены, потому что после того как список был "
           "загружен, их изменили или удалили в другом окне программы:\nЧехов А. П. — Рассказы, том 2 (изменена)"
        << untouched + QStringList{"5|Чехов А. П.|Рассказы|4|Избранное", "6|Чехов А. П.|Рассказы, том 2|2|",
                                   "7|Чехов А.П.|«Рассказы»|4|"}
        << 3;
    // The target disappears after it was offered, so none of the three books may move, and the
    // message replaces the usual count.
    QTest::newRow("place deleted meanwhile")
        << "DELETE FROM Place WHERE IDPlace = 4"
        << "Места «Подвал» больше нет: его удалили или переименовали в другом окне программы. Книги не "
           "перемещены. Список обновлён."
        << untouched + QStringList{"5|Чехов А. П.|Рассказы|3|Избранное", "6|Чехов А. П.|Рассказы, том 2|1|",
                                   "7|Чехов А.П.|«Рассказы»|3|"}
        << 3;
}

// The books a search shows move in one go, each only while it still holds
// what the list showed; the list comes back by the same search, on the
// current book.
void TestReview::moveFound()
{
    QFETCH(QString, elsewhere);
    QFETCH(QString, message);
    QFETCH(QStringList, file);
    QFETCH(int, found);
    ProgramFixture program(places, books);
    program.start();
    search(QStringLiteral("Чехов"));
    QCOMPARE(Form1->ADOQuery1->RecordCount(), 3);
    // Book 6 is made current because it survives in every data row, which lets the check on
    // DBEdit1 below hold for all of them.
    QVERIFY(selectBookRow("6"));

    QString label;
    QStringList offered;
    bool focusedOnPlace = false;
    // Handles the window where the place is chosen; the question that follows it has its own
    // handler below.
    program.modals().onNextModal([&](QWidget *modal) {
        auto *window = qobject_cast<MoveBooksWindow *>(modal);
        if (!window)
            return;
        auto *placeLabel = window->findChild<QLabel *>(QStringLiteral("placeLabel"));
        auto *placeBox = window->findChild<QComboBox *>(QStringLiteral("placeBox"));
        if (!placeLabel || !placeBox)
            return window->Close();
        label = placeLabel->text();
        focusedOnPlace = window->focusWidget() == placeBox;
        for (int i = 0; i < placeBox->count(); ++i)
            offered << placeBox->itemText(i);
        placeBox->setCurrentIndex(placeBox->findText(QStringLiteral("Подвал")));
        // The timing is the point of the test: the main list is already loaded and the place
        // chosen, but the move has not begun. Running this earlier, before the search, would put
        // the change into the list and leave no conflict.
        if (!elsewhere.isEmpty())
            program.catalogue().exec(elsewhere);
        QTest::keyClick(placeBox, Qt::Key_Return);
    });
    // Second in the queue, so it answers the question whether to move. No handler is queued for
    // the closing message, yet messages() holds it as the second entry.
    program.modals().onNextModal([](QWidget *modal) { ModalDriver::answerBox(modal, QMessageBox::Yes); });
    QTest::keyClick(Form1, Qt::Key_M, Qt::ControlModifier);

    QCOMPARE(label, QStringLiteral("В списке 3 книги. &Куда их переместить:"));
    QCOMPARE(offered, (QStringList{"Полка", "Шкаф", "Антресоль", "Подвал"}));
    QVERIFY(focusedOnPlace);
    QCOMPARE(program.modals().messages(), (QStringList{"Переместить 3 книги в место «Подвал»?", message}));
    QCOMPARE(program.catalogue().rows(allBooks), file);
    // The list was read again after the move, and still stands on the book that was current
    // before.
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("6"));
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("Чехов"));
    QCOMPARE(Form1->ADOQuery1->RecordCount(), found);
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Найдено книг: %1").arg(found));
}

// Cancelling at the question, or closing the choice with Escape, moves nothing.
void TestReview::moveFoundAnswerCancel()
{
    ProgramFixture program(places, books);
    program.start();
    // Taken before either attempt and compared once at the end, so it covers both ways of
    // cancelling.
    const QStringList before = program.catalogue().rows(allBooks);
    // First attempt: the first place, Полка, is chosen and confirmed, and the next handler answers
    // the question with Escape.
    program.modals().onNextModal([](QWidget *modal) {
        modal->findChild<QComboBox *>(QStringLiteral("placeBox"))->setCurrentIndex(0);
        modal->findChild<QPushButton *>(QStringLiteral("moveButton"))->click();
    });
    program.modals().onNextModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    Form1->findChild<QAction *>("ActionMoveFound")->trigger();
    // Second attempt: Escape closes the choice of place itself, so no question follows. That is
    // why a single message is expected for two attempts. It names 7 books because no search
    // narrowed the list.
    program.modals().onNextModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    Form1->findChild<QAction *>("ActionMoveFound")->trigger();
    QCOMPARE(program.modals().messages(), QStringList{"Переместить 7 книг в место «Полка»?"});
    QCOMPARE(program.catalogue().rows(allBooks), before);
}

void TestReview::moveAfterRefreshSaysWholeCatalogue_data()
{
    QTest::addColumn<int>("added");     // books added to the seven
    QTest::addColumn<QString>("second"); // the second question; empty: none
    QTest::addColumn<bool>("yes");      // its answer
    // The rows sit on both sides of the limit: 7 + 93 = 100 books pass with one question, 7 + 94 =
    // 101 bring the second. The larger catalogue is tried with both answers.
    QTest::newRow("7 books: no second question") << 0 << "" << true;
    QTest::newRow("100 books: no second question") << 93 << "" << true;
    const QString twice = QStringLiteral("В списке все книги каталога (101): их не отбирал поиск. Переместить "
                                         "весь каталог в место «Подвал»?");
    QTest::newRow("101 books, moved") << 94 << twice << true;
    QTest::newRow("101 books, not moved") << 94 << twice << false;
}

// F5 after a search shows every book while the search box keeps its text:
// the move says the list is the whole catalogue, and asks once more before
// moving more than 100 books that no search picked.
void TestReview::moveAfterRefreshSaysWholeCatalogue()
{
    QFETCH(int, added);
    QFETCH(QString, second);
    QFETCH(bool, yes);
    ProgramFixture program(places, books);
    // The guard matters: the recursive query always yields its first row, so with 0 it would still
    // insert one book. With 94 it yields 1 to 94. The new books go to place 1, leaving Подвал
    // empty.
    if (added > 0)
        program.catalogue().exec(QStringLiteral(
            "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
            "INSERT INTO Books (Avtor, Name, Place, Des) SELECT 'Автор ' || k, 'Книга', 1, '' FROM n").arg(added));
    program.start();
    search(QStringLiteral("Чехов"));
    // Brings back the whole list while "Чехов" remains in the box, so the box text no longer tells
    // what the list holds.
    QTest::keyClick(Form1->DBGrid1, Qt::Key_F5);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("Чехов"));
    const int all = 7 + added;
    QCOMPARE(Form1->ADOQuery1->RecordCount(), all);
    QString label;
    program.modals().onNextModal([&label](QWidget *modal) {
        label = modal->findChild<QLabel *>(QStringLiteral("placeLabel"))->text();
        auto *placeBox = modal->findChild<QComboBox *>(QStringLiteral("placeBox"));
        placeBox->setCurrentIndex(placeBox->findText(QStringLiteral("Подвал")));
        QTest::keyClick(placeBox, Qt::Key_Return);
    });
    program.modals().onNextModal([](QWidget *modal) { ModalDriver::answerBox(modal, QMessageBox::Yes); });
    QString secondName;
    // Queued just for the rows that expect a second question. In the others this handler would be
    // left to meet whatever modal window came next.
    if (!second.isEmpty())
        program.modals().onNextModal([&secondName, yes](QWidget *modal) {
            secondName = modal->objectName();
            ModalDriver::answerBox(modal, yes ? QMessageBox::Yes : QMessageBox::Cancel);
        });
    Form1->findChild<QAction *>("ActionMoveFound")->trigger();
    QCOMPARE(label, QStringLiteral("В списке все книги каталога (%1). &Куда их переместить:").arg(all));
    // value() gives an empty string when fewer messages were shown, so a missing question fails
    // the comparison instead of reading past the end of the list.
    const QStringList asked = program.modals().messages();
    QCOMPARE(asked.value(0), QStringLiteral("Переместить %1 в место «Подвал»?").arg(exchange::bookCount(all)));
    if (!second.isEmpty()) {
        QCOMPARE(asked.value(1), second);
        // The object name confirms that the second answer went to the whole-catalogue question and
        // not to another box.
        QCOMPARE(secondName, QStringLiteral("MoveWholeCatalogueQuestion"));
    }
    // Place 4 starts out empty, so its count equals the number of books moved: all of them after
    // Yes, 0 after Cancel, with nothing moved in part.
    const int moved = yes ? all : 0;
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books WHERE Place = 4")),
             QStringList{QString::number(moved)});
}

// Supplies main() with a QApplication and runs the private slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestReview)
#include "tst_review.moc"
