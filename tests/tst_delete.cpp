// Deleting a book from the main window: the confirmation window shows the
// selected book, only "Да, хочу удалить." deletes it, and the full list comes
// back afterwards. Every outcome is checked in the catalogue file itself.

#include "ProgramFixture.h"
#include "SystemLimits.h"
#include "Unit1.h"
#include "Unit3.h"
#include "Unit5.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// The rows' order matters: the number in a book row picks a place by its position here, counted
// from one. Book 2 carries 2, so its description is expected to read "Кабинет".
const QList<PlaceRow> places = {
    {"Гостиная", "Шкаф у окна"},
    {"Кабинет", ""},
};

// The tests name books by literal keys "1" to "3", so reordering or inserting rows shifts the
// expected keys, memo lines and search results. The third value is the place number.
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Четыре тома"}, // 1
    {"Гоголь Н. В.", "Мёртвые души", 2, ""},           // 2
    {"Пушкин А. С.", "Евгений Онегин", 1, "Подарок"},   // 3
};

const QString allKeys = QStringLiteral("select IDKey from Books order by IDKey");

// Reads the keys from column 0 of the grid's model, so it reports what the window lists, whatever
// the catalogue file holds. Comparing it with the rows of allKeys shows whether the two agree.
QStringList listedKeys()
{
    QStringList keys;
    QAbstractItemModel *model = Form1->DBGrid1->model();
    for (int r = 0; r < model->rowCount(); ++r)
        keys << model->index(r, 0).data().toString();
    // Sorting makes the result independent of the order on screen. Keys are compared as text,
    // which matches the numeric order of allKeys for one-digit keys; a key "10" would come before
    // "2".
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Clicks the grid row of the book with this key, as the user selects it.
void selectBook(const QString &key)
{
    TDBGrid *grid = Form1->DBGrid1;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        // The key is looked up in column 0, but the click lands on the cell in column 1 of the
        // same row.
        const QModelIndex cell = grid->model()->index(r, 1);
        if (grid->model()->index(r, 0).data().toString() == key) {
            // visualRect() gives viewport coordinates, so the click has to go to the viewport, not
            // to the grid itself.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
            // Proves that the click moved the current record. A failed check here marks the test
            // as failed but returns from this helper alone; the calling test carries on.
            QCOMPARE(Form1->DBEdit1->text(), key);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("book %1 is not listed").arg(key)));
}

// Empty parts are kept, so an empty memo gives a list with one empty string, and calling first()
// on the result is valid.
QStringList memoLines()
{
    return Form5->Memo1->toPlainText().split(QLatin1Char('\n'));
}

// Starts a deletion the way the user does: menu entry or toolbar button.
void startDeletion(const QString &route)
{
    // Any route other than "menu" takes the toolbar button.
    if (route == QLatin1String("menu"))
        Form1->N10->trigger();
    else
        QTest::mouseClick(Form1->ToolButton4, Qt::LeftButton);
}

} // namespace

// QTest runs the private slots, pairing each one with the slot of the same name plus "_data" and
// running it once per row. Each test builds and starts its own ProgramFixture before touching the
// forms, so no test depends on what another did to the catalogue.
class TestDelete : public QObject
{
    Q_OBJECT
private slots:
    void confirmation_data();
    void confirmation();
    void memoDescribesSelectedBook_data();
    void memoDescribesSelectedBook();
    void nothingSelected_data();
    void nothingSelected();
    void bookChangedOrGoneMeanwhile_data();
    void bookChangedOrGoneMeanwhile();
    void fullListBackAfterSearch();
    void focusAndEnter();
    void questionShowsWhole();
    void longDescriptionShownFromFirstLine();
};

void TestDelete::confirmation_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("flagLeftChecked");
    QTest::addColumn<QStringList>("keysInFile");

    const QStringList all = {"1", "2", "3"};
    const QStringList withoutSecond = {"1", "3"};
    QTest::newRow("menu, yes") << "menu" << "yes" << false << withoutSecond;
    QTest::newRow("toolbar, yes") << "toolbar" << "yes" << false << withoutSecond;
    QTest::newRow("menu, no") << "menu" << "no" << false << all;
    QTest::newRow("toolbar, no") << "toolbar" << "no" << false << all;
    QTest::newRow("menu, title-bar close") << "menu" << "close" << false << all;
    QTest::newRow("toolbar, title-bar close") << "toolbar" << "close" << false << all;
    // This row and the next start with the flag already checked. If refusing did not clear it, the
    // book would be deleted on the strength of an earlier answer.
    QTest::newRow("no after an earlier yes left the flag") << "menu" << "no" << true << all;
    QTest::newRow("title-bar close after an earlier yes left the flag")
        << "toolbar" << "close" << true << all;
}

void TestDelete::confirmation()
{
    QFETCH(QString, route);
    QFETCH(QString, answer);
    QFETCH(bool, flagLeftChecked);
    QFETCH(QStringList, keysInFile);
    ProgramFixture program(places, books);
    program.start();
    selectBook(QStringLiteral("2"));
    Form1->CheckBox1->setChecked(flagLeftChecked);

    // Starts false, so a confirmation window that never opens fails the check below instead of
    // passing unnoticed.
    bool shownModally = false;
    // The handler has to be registered before the deletion starts, because it answers the window
    // while startDeletion() is still running. Capturing locals by reference works since they
    // outlive that call.
    program.modals().onNextModal([&](QWidget *window) {
        shownModally = window == Form5;
        if (answer == QLatin1String("yes"))
            QTest::mouseClick(Form5->Button1, Qt::LeftButton);
        else if (answer == QLatin1String("no"))
            QTest::mouseClick(Form5->Button2, Qt::LeftButton);
        else
            window->close();
    });
    startDeletion(route);

    QVERIFY(shownModally);
    QVERIFY(!Form5->isVisible());
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows(allKeys), keysInFile);
    // Derived from the expected keys: after "yes" 2 < 3 gives true, after a refusal 3 < 3 gives
    // false.
    const bool deleted = keysInFile.size() < books.size();
    // "Да" sets both windows' flags; the other answers leave the caller's
    // flag cleared and the places window's untouched.
    QCOMPARE(Form1->CheckBox1->isChecked(), deleted);
    QCOMPARE(Form3->CheckBox1->isChecked(), deleted);
    // The list shows what the file holds; a refused deletion keeps the selection.
    QCOMPARE(listedKeys(), keysInFile);
    // The key field must still be bound to its column after the list has been refreshed, or later
    // deletions would find no selected book.
    QCOMPARE(Form1->DBEdit1->DataField(), QStringLiteral("№"));
    if (!deleted)
        QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("2"));
}

void TestDelete::memoDescribesSelectedBook_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("book with a note")
        << "1"
        << QStringList{"Автор: Толстой Л. Н.", "Название: Война и мир", "Местоположение: Гостиная",
                       "Примечание: Четыре тома"};
    // An empty note still gets its line: the label with its trailing space and nothing after it.
    QTest::newRow("book with an empty note")
        << "2"
        << QStringList{"Автор: Гоголь Н. В.", "Название: Мёртвые души", "Местоположение: Кабинет",
                       "Примечание: "};
}

void TestDelete::memoDescribesSelectedBook()
{
    QFETCH(QString, key);
    QFETCH(QStringList, lines);
    ProgramFixture program(places, books);
    program.start();
    // Another book was described before: its lines must not stay behind.
    selectBook(QStringLiteral("3"));
    // Describes book 3 first and refuses, which fills the memo while leaving all three books in
    // the file.
    program.modals().onNextModal([](QWidget *) { QTest::mouseClick(Form5->Button2, Qt::LeftButton); });
    Form1->N10->trigger();

    selectBook(key);
    QStringList shown;
    // The lines are copied while the window is open, before the answer is given.
    program.modals().onNextModal([&](QWidget *) {
        shown = memoLines();
        QTest::mouseClick(Form5->Button2, Qt::LeftButton);
    });
    Form1->N10->trigger();
    // Compares the whole list, so lines left over from book 3 would fail by their number alone.
    QCOMPARE(shown, lines);
    QCOMPARE(program.catalogue().rows(allKeys).size(), books.size());
}

void TestDelete::nothingSelected_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("empty list") << "empty";
    QTest::newRow("readers unbound after a failed search") << "failed search";
}

void TestDelete::nothingSelected()
{
    QFETCH(QString, situation);
    // The fourth book stands at a place that is gone, so it is never listed
    // but stays in the file.
    QList<BookRow> catalogueBooks = books;
    // Place 7 does not exist, as the fixture has two places.
    catalogueBooks << BookRow{"Чехов А. П.", "Рассказы", 7, ""};
    if (situation == QLatin1String("empty"))
        catalogueBooks = {catalogueBooks.last()};
    // Only the failed-search row renames the catalogue while the program runs, so only that row is
    // skipped where this is impossible; the empty-list row still runs.
    if (const char *why = openCatalogueCannotBeMoved(); why && situation == QLatin1String("failed search"))
        QSKIP(why);
    ProgramFixture program(places, catalogueBooks);
    program.start();
    const QStringList before = program.catalogue().rows(allKeys);

    if (situation == QLatin1String("failed search")) {
        // With the file out of the way the search cannot succeed, which brings the window into the
        // state this row needs.
        QVERIFY(QFile::rename(QStringLiteral("db.mdb"), QStringLiteral("moved.mdb")));
        QTest::mouseClick(Form1->ToolButton9, Qt::LeftButton);
        // Taking the message also removes it, so the count after the deletion covers the deletion
        // alone.
        QCOMPARE(program.modals().takeMessages().size(), 1);
        // The file is put back before the deletion, so the error below comes from the missing
        // selection, and the file can be read again for the comparison with the earlier keys.
        QVERIFY(QFile::rename(QStringLiteral("moved.mdb"), QStringLiteral("db.mdb")));
    }
    // The state both rows must reach before deleting: no key in the field.
    QCOMPARE(Form1->DBEdit1->text(), QString());

    QStringList shown;
    // The answer is "yes" on purpose: the file must stay as it was even though the deletion was
    // confirmed.
    program.modals().onNextModal([&](QWidget *) {
        shown = memoLines();
        QTest::mouseClick(Form5->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(Form1->ToolButton4, Qt::LeftButton);

    QCOMPARE(shown, (QStringList{"Автор: ", "Название: ", "Местоположение: ", "Примечание: "}));
    const QStringList messages = program.modals().messages();
    QCOMPARE(messages.size(), 1); // the error box
    QVERIFY(!messages.first().isEmpty());
    QCOMPARE(program.modals().boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(program.catalogue().rows(allKeys), before);
    // The next refresh lists what is there.
    QTest::mouseClick(Form1->ToolButton3, Qt::LeftButton);
    // Three of the four books are listed after the failed search, since the one at place 7 does
    // not show; with that book alone in the file the list is empty.
    QCOMPARE(listedKeys().size(), situation == QLatin1String("empty") ? 0 : 3);
}

void TestDelete::bookChangedOrGoneMeanwhile_data()
{
    QTest::addColumn<QString>("elsewhere"); // what another copy does while the list shows book 2
    QTest::addColumn<QStringList>("told");  // what the message says
    QTest::addColumn<QStringList>("keysInFile");

    // The one row whose remaining keys lack "2", so the test ends early for it, with no second
    // deletion to try.
    QTest::newRow("deleted")
        << "DELETE FROM Books WHERE IDKey = 2"
        << QStringList{"Книга не удалена: её уже нет в каталоге"} << QStringList{"1", "3"};
    QTest::newRow("title changed")
        << "UPDATE Books SET Name = 'Мёртвые души, том второй' WHERE IDKey = 2"
        << QStringList{"Книга не удалена", "Название: Мёртвые души, том второй"}
        << QStringList{"1", "2", "3"};
    QTest::newRow("note written")
        << "UPDATE Books SET Des = 'Не отдавать' WHERE IDKey = 2"
        << QStringList{"Книга не удалена", "Примечание: Не отдавать"} << QStringList{"1", "2", "3"};
    QTest::newRow("moved to another place")
        << "UPDATE Books SET Place = 1 WHERE IDKey = 2"
        << QStringList{"Книга не удалена", "Местоположение: Гостиная"} << QStringList{"1", "2", "3"};
    // This changes no row of Books, yet the deletion must still be refused, because the place name
    // shown to the user is no longer current.
    QTest::newRow("its place renamed")
        << "UPDATE Place SET Place = 'Кабинет, стол' WHERE IDPlace = 2"
        << QStringList{"Книга не удалена", "Местоположение: Кабинет, стол"}
        << QStringList{"1", "2", "3"};
}

// Another copy of the program deletes or changes the book after this copy
// loaded its list: confirming the deletion here deletes nothing, says so, and
// rebuilds the list, from which a book still there can be deleted again.
void TestDelete::bookChangedOrGoneMeanwhile()
{
    QFETCH(QString, elsewhere);
    QFETCH(QStringList, told);
    QFETCH(QStringList, keysInFile);
    ProgramFixture program(places, books);
    program.start();
    selectBook(QStringLiteral("2"));
    // Runs after the selection, so the window still holds the old values when the deletion is
    // confirmed.
    program.catalogue().exec(elsewhere);
    const QString wholeFile = QStringLiteral("select * from Books order by IDKey");
    // Read after the outside change, with all columns: equality later proves that the other copy's
    // edit survived, which the keys alone could not show.
    const QStringList fileBefore = program.catalogue().rows(wholeFile);

    program.modals().onNextModal([](QWidget *) { QTest::mouseClick(Form5->Button1, Qt::LeftButton); });
    Form1->N10->trigger();

    const QList<ModalDriver::Box> boxes = program.modals().boxes();
    QCOMPARE(boxes.size(), 1);
    // Tells this refusal apart from the error box of a deletion with nothing selected, which has
    // the Critical icon.
    QCOMPARE(boxes.first().icon, QMessageBox::NoIcon);
    for (const QString &line : told)
        QVERIFY2(boxes.first().text.contains(line), qPrintable(boxes.first().text));
    QCOMPARE(program.catalogue().rows(wholeFile), fileBefore);
    QCOMPARE(program.catalogue().rows(allKeys), keysInFile);
    // The list shows the catalogue as it is now.
    QCOMPARE(listedKeys(), keysInFile);
    QCOMPARE(Form1->DBEdit1->DataField(), QStringLiteral("№"));
    if (!keysInFile.contains(QStringLiteral("2")))
        return;

    // Drops the refusal message so that the emptiness check below speaks for the second attempt
    // only.
    program.modals().takeMessages();
    selectBook(QStringLiteral("2"));
    program.modals().onNextModal([](QWidget *) { QTest::mouseClick(Form5->Button1, Qt::LeftButton); });
    Form1->N10->trigger();
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows(allKeys), (QStringList{"1", "3"}));
    QCOMPARE(listedKeys(), (QStringList{"1", "3"}));
}

void TestDelete::fullListBackAfterSearch()
{
    ProgramFixture program(places, books);
    program.start();
    Form1->Edit1->setText(QStringLiteral("Пушкин"));
    QTest::mouseClick(Form1->ToolButton9, Qt::LeftButton);
    QCOMPARE(listedKeys(), QStringList{"3"});

    // No row is clicked here: the search result itself must leave book 3 selected for the
    // deletion.
    program.modals().onNextModal([](QWidget *) { QTest::mouseClick(Form5->Button1, Qt::LeftButton); });
    QTest::mouseClick(Form1->ToolButton4, Qt::LeftButton);

    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(program.catalogue().rows(allKeys), (QStringList{"1", "2"}));
    QCOMPARE(listedKeys(), (QStringList{"1", "2"}));
    // The column width has to be in place after the full list returns. The product is truncated: a
    // width of 855 gives 805 * 0.3 = 241.5, so 241.
    QCOMPARE(Form1->DBGrid1->columnWidth(4), int((Form1->Width() - 50) * 0.3));
    QCOMPARE(Form1->DBEdit1->DataField(), QStringLiteral("№"));
    QVERIFY(!Form1->DBEdit1->text().isEmpty());
    // The search text stays in its field even though the list is no longer filtered by it.
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("Пушкин"));
}

void TestDelete::focusAndEnter()
{
    ProgramFixture program(places, books);
    program.start();
    QWidget *focused = nullptr;
    // Builds a handler for one showing. The flag is captured by value because this call has ended
    // by the time the window opens, whereas the focused widget is written through a reference to
    // the test's local.
    auto pressEnter = [&](bool tabFirst) {
        return [&focused, tabFirst](QWidget *window) {
            // Recorded before Tab is pressed, so it tells where the focus was when the window
            // opened, not where Enter went.
            focused = window->focusWidget();
            if (tabFirst)
                QTest::keyClick(focused, Qt::Key_Tab);
            // The focus is asked for again, since Tab may have moved it to the other button.
            QTest::keyClick(window->focusWidget(), Qt::Key_Return);
        };
    };

    // First showing: "Да, хочу удалить." has the focus and Enter confirms.
    selectBook(QStringLiteral("1"));
    program.modals().onNextModal(pressEnter(false));
    Form1->N10->trigger();
    QCOMPARE(focused, static_cast<QWidget *>(Form5->Button1));
    QCOMPARE(program.catalogue().rows(allKeys), (QStringList{"2", "3"}));

    // Tab moves to "Нет!!!", and Enter there refuses.
    selectBook(QStringLiteral("2"));
    program.modals().onNextModal(pressEnter(true));
    Form1->N10->trigger();
    // Still the first button, because the record predates Tab; that Enter reached the second one
    // shows in the cleared flag and the unchanged file.
    QCOMPARE(focused, static_cast<QWidget *>(Form5->Button1));
    QVERIFY(!Form1->CheckBox1->isChecked());
    QCOMPARE(program.catalogue().rows(allKeys), (QStringList{"2", "3"}));

    // The window comes back with "Нет!!!" still focused: Enter refuses again.
    program.modals().onNextModal(pressEnter(false));
    // Book 2 needs no new click, as a refused deletion keeps the selection. The three showings
    // must stay in this order within one program, because the focus carries over from one to the
    // next.
    Form1->N10->trigger();
    QCOMPARE(focused, static_cast<QWidget *>(Form5->Button2));
    QCOMPARE(program.catalogue().rows(allKeys), (QStringList{"2", "3"}));
    QVERIFY(program.modals().messages().isEmpty());
}

void TestDelete::questionShowsWhole()
{
    ProgramFixture program(places, books);
    program.start();
    QLabel *question = Form5->Label1;
    QCOMPARE(question->text(), QStringLiteral("Вы хотите удалить данную запись из базы данных?!"));
    QVERIFY(question->font().pixelSize() >= Form5->font().pixelSize());
    // Measures the text as a single line in the label's own font, so a substituted wider font that
    // cuts the question off fails here and is named in the message.
    QVERIFY2(question->fontMetrics().horizontalAdvance(question->text()) <= question->width(),
             qPrintable(question->font().toString()));
    QVERIFY(Form5->rect().contains(question->geometry()));
}

// A book with long fields fills more than the memo holds; the confirmation
// still opens at "Автор:", each time.
void TestDelete::longDescriptionShownFromFirstLine()
{
    // 23 characters repeated ten times make 230 per field, enough to wrap over several lines of
    // the memo.
    const QString longText = QString(QStringLiteral("очень длинное значение ")).repeated(10);
    ProgramFixture program(places, {{longText, longText, 1, longText}});
    program.start();
    for (int showing = 0; showing < 2; ++showing) {
        // No text block has the number -1, so a handler that never ran cannot pass for a memo
        // showing its first line.
        int topLine = -1;
        bool scrolls = false;
        program.modals().onNextModal([&](QWidget *window) {
            QPlainTextEdit *memo = Form5->Memo1;
            // Without a scroll range the text would fit completely, and the check of the top line
            // would prove nothing.
            scrolls = memo->verticalScrollBar()->maximum() > 0;
            // Block numbers count paragraphs, not wrapped lines, so 0 means the author's paragraph
            // is at the top however many lines it takes.
            topLine = memo->cursorForPosition(QPoint(2, 2)).blockNumber();
            window->close();
        });
        startDeletion(QStringLiteral("menu"));
        QTRY_VERIFY(!Form5->isVisible());
        QVERIFY(scrolls);
        QCOMPARE(topLine, 0);
        QVERIFY(memoLines().first().startsWith(QStringLiteral("Автор: ")));
    }
}

// Supplies main() with an application object for the widgets. The generated file included after it
// is needed because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestDelete)
#include "tst_delete.moc"
