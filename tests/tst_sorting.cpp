// Sorting the lists by a click on a column title, in Russian order, and the
// main list keeping the selected book through every rebuild: the real windows
// on catalogue files made for each test, driven by clicks and keys.

#include "ProgramFixture.h"
#include "Typing.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit5.h"
#include "data/RussianOrder.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// Keys follow list order, so the places are 1, 2 and 3, while by name the order is Антресоль,
// Гостиная, Кабинет. Sorting by place therefore can't be mistaken for sorting by the place's key.
const QList<PlaceRow> places = {
    {"Кабинет", ""},
    {"Антресоль", ""},
    {"Гостиная", ""},
};

// Books by these authors, all at the first place, in this order (keys 1, 2, ...).
QList<BookRow> booksBy(const QStringList &authors)
{
    QList<BookRow> books;
    // Title and place are the same for every book, so the author alone decides where a book is
    // sorted, and the key is the author's position in the list plus one.
    for (const QString &author : authors)
        books.append({author, QStringLiteral("Книга"), 1, QString()});
    return books;
}

// Many books, so that most of the list is out of view: authors in an order of
// their own, never alphabetical.
QList<BookRow> manyBooks(int count)
{
    // Book i gets surname i % 8 followed by i, and key i + 1: key 1 is "Чехов 0", key 5 is "Яшин
    // 4", key 9 is "Чехов 8". The number makes every author text different. Several tests name
    // these texts and keys directly, so changing this list changes their expected values.
    const QStringList surnames = {"Чехов", "Бунин", "Ёлкин", "Лесков", "Яшин", "Айтматов", "Ершов", "Иванов"};
    QList<BookRow> books;
    for (int i = 0; i < count; ++i)
        books.append({QStringLiteral("%1 %2").arg(surnames[i % surnames.size()]).arg(i),
                      QStringLiteral("Том %1").arg(i), 1 + i % 3, QString()});
    return books;
}

// Form1 is read at each call rather than kept, because every test starts a program of its own and
// with it a new main window.
TDBGrid *grid()
{
    return Form1->DBGrid1;
}

QStringList column(TDBGrid *grid, int column)
{
    QStringList values;
    // Rows are read from the grid's model in the order shown, so after a click on a title this
    // gives the sorted order, not the order of the data set.
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        values << grid->model()->index(r, column).data().toString();
    return values;
}

// A click on a column title, without moving the mouse.
void clickTitle(TDBGrid *grid, int logical)
{
    QHeaderView *titles = grid->horizontalHeader();
    // The position is looked up by logical index, so the click reaches the right title even after
    // the column has been dragged elsewhere. It lands in the middle of the title, away from the
    // edges where a press would resize the column.
    const QPoint at(titles->sectionViewportPosition(logical) + titles->sectionSize(logical) / 2,
                    titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
}

QStringList readers()
{
    // The five fields are listed in the order of the grid's columns, which lets verifySelected()
    // compare them with shownRow() as whole lists.
    return {Form1->DBEdit1->text(), Form1->DBEdit2->text(), Form1->DBEdit3->text(),
            Form1->DBEdit4->text(), Form1->DBEdit5->text()};
}

QStringList shownRow(TDBGrid *grid, int row)
{
    QStringList cells;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        cells << grid->model()->index(row, c).data().toString();
    return cells;
}

// The row the grid shows selected, and whether it is fully in view.
int selectedRow(TDBGrid *grid)
{
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    // No selected row and several selected rows both give -1, so a caller that gets 0 or more
    // knows there is exactly one.
    return rows.size() == 1 ? rows.first().row() : -1;
}

bool inView(TDBGrid *grid, int row)
{
    // The author's cell stands for the row. Its whole rectangle must lie within the viewport, so a
    // row cut off at the top or bottom edge does not count as in view.
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    return cell.isValid() && grid->viewport()->rect().contains(cell);
}

// Clicks the book with this key in the main grid, as the user selects it.
void selectBook(const QString &key)
{
    for (int r = 0; r < grid()->model()->rowCount(); ++r) {
        if (grid()->model()->index(r, 0).data().toString() == key) {
            // The click goes to viewport coordinates, so the row has to be scrolled into view
            // before its rectangle is taken. If no row has the key, nothing is clicked and the
            // selection stays as it was, which a following verifySelected() reports.
            grid()->scrollTo(grid()->model()->index(r, 1));
            QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                              grid()->visualRect(grid()->model()->index(r, 1)).center());
            return;
        }
    }
}

// The book with this key is the one selected, in view, and the one the readers give.
void verifySelected(const QString &key)
{
    // A failed check here returns from this helper, not from the test that called it: the test is
    // marked as failed, but its next lines still run.
    const int row = selectedRow(grid());
    QVERIFY(row >= 0);
    QCOMPARE(grid()->model()->index(row, 0).data().toString(), key);
    QCOMPARE(grid()->currentIndex().row(), row);
    QCOMPARE(readers(), shownRow(grid(), row));
    // Retried while the event loop runs, because scrolling and layout after a rebuild or a resize
    // may still be pending when the selection itself is already right.
    QTRY_VERIFY(inView(grid(), row));
}

// Runs `inside` while the modal window opened by `open` is shown; the window
// is closed afterwards whatever `inside` did.
void whileShown(ModalDriver &modals, TForm *window, const std::function<void()> &open,
                const std::function<void()> &inside)
{
    QVERIFY(modals.whileShown(window, open, inside));
}

// Fills the editor and saves: author, title, the place picked from the list.
void saveInEditor(const QString &author, const QString &title, const QString &place)
{
    Form2->Edit1->setText(author);
    Form2->Edit2->setText(title);
    // The list is dropped down and closed before the place is looked up, so findText() searches
    // the entries the combo box has after being opened. A place it doesn't find gives -1, which
    // leaves nothing picked.
    Form2->ComboBox1->showPopup();
    QTRY_VERIFY(Form2->ComboBox1->view()->isVisible());
    Form2->ComboBox1->hidePopup();
    Form2->ComboBox1->setCurrentIndex(Form2->ComboBox1->findText(place));
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
}

// Books that share authors, titles and places; keys in the comments.
const QList<BookRow> tiedBooks = {
    {"Пушкин", "Повести", 1, ""},       // 1
    {"Гоголь", "Нос", 2, ""},           // 2
    {"Пушкин", "Дубровский", 1, ""},    // 3
    {"Ахматова", "Стихи", 1, ""},       // 4
    {"Пушкин", "Дубровский", 1, "2"},   // 5
    {"Гоголь", "Шинель", 1, ""},        // 6
};

} // namespace

// Qt Test runs the slots in the order declared and takes the rows for a test from the slot of the
// same name ending in _data. Each test builds its own catalogue and program, so none depends on
// what an earlier one left behind.
class TestSorting : public QObject
{
    Q_OBJECT
private slots:
    void russianOrder_data();
    void russianOrder();
    void keyColumnByNumber();
    void equalValuesByAuthorTitleKey();
    void startsInEngineOrder();
    void dragMovesClickSorts();
    void sortLasts_data();
    void sortLasts();
    void rebuildAfterChangeElsewhere_data();
    void rebuildAfterChangeElsewhere();
    void fewNewTextsAmongKnown_data();
    void fewNewTextsAmongKnown();
    void keepsPlace_data();
    void keepsPlace();
    void searchWithoutTheBookShowsFirstRow();
    void addSelectsNewBook_data();
    void addSelectsNewBook();
    void changeKeepsBook();
    void deletionSelectsNeighbour_data();
    void deletionSelectsNeighbour();
    void readersFollowSortedSelection();
    void placesSortAndNewPlaceAtCurrentRow();
};

void TestSorting::russianOrder_data()
{
    QTest::addColumn<QStringList>("authors");
    QTest::addColumn<QStringList>("sorted");
    // Ё counts as Е here: "Ёлкин" comes before "Ершов" because л precedes р. As a separate letter
    // after Е it would come second.
    QTest::newRow("Дельвиг, Ёлкин, Ершов, Жуков")
        << QStringList{"Жуков", "Ершов", "Дельвиг", "Ёлкин"}
        << QStringList{"Дельвиг", "Ёлкин", "Ершов", "Жуков"};
    // Й, unlike Ё, is a letter of its own after И. Read as И, "Йоркин" would come before "Исаев",
    // since о precedes с.
    QTest::newRow("Иванов, Исаев, Йоркин, Карпов")
        << QStringList{"Йоркин", "Карпов", "Исаев", "Иванов"}
        << QStringList{"Иванов", "Исаев", "Йоркин", "Карпов"};
    // Digits compare as numbers; character by character "Том 10" would come before "Том 2".
    QTest::newRow("Том 1, Том 2, Том 10")
        << QStringList{"Том 10", "Том 2", "Том 1"} << QStringList{"Том 1", "Том 2", "Том 10"};
    QTest::newRow("mixed case")
        << QStringList{"жуков", "ЕРШОВ", "ёлкин", "Дельвиг", "абрамов"}
        << QStringList{"абрамов", "Дельвиг", "ёлкин", "ЕРШОВ", "жуков"};
    // Cyrillic comes before Latin as a whole, and "Böll" takes its place among the Latin names as
    // if written with a plain o.
    QTest::newRow("Latin and Cyrillic")
        << QStringList{"Zweig", "Яшин", "abbott", "Абрамов", "Böll"}
        << QStringList{"Абрамов", "Яшин", "abbott", "Böll", "Zweig"};
}

void TestSorting::russianOrder()
{
    QFETCH(QStringList, authors);
    QFETCH(QStringList, sorted);
    ProgramFixture program(places, booksBy(authors));
    program.start();
    // Before any click the grid shows the books in the order they were put into the catalogue,
    // which in each data row differs from the sorted one.
    QCOMPARE(column(grid(), 1), authors);

    clickTitle(grid(), 1);
    QCOMPARE(column(grid(), 1), sorted);
    QCOMPARE(grid()->horizontalHeader()->sortIndicatorSection(), 1);
    QCOMPARE(grid()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

    // A second click, the other way round.
    clickTitle(grid(), 1);
    // The plain reverse is right because no two authors in a data row are equal. Books with equal
    // values would keep their order among themselves, as equalValuesByAuthorTitleKey() shows.
    QStringList reversed(sorted.rbegin(), sorted.rend());
    QCOMPARE(column(grid(), 1), reversed);
    QCOMPARE(grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // The books in the catalogue are untouched, in their order.
    QCOMPARE(Form1->ADOQuery1->displayText(0, 1), authors.first());
}

void TestSorting::keyColumnByNumber()
{
    // Twelve books give keys of one and two digits: sorted as text, "10", "11" and "12" would come
    // before "2".
    ProgramFixture program(places, manyBooks(12));
    program.start();
    clickTitle(grid(), 0);
    QStringList keys;
    for (int k = 1; k <= 12; ++k)
        keys << QString::number(k);
    QCOMPARE(column(grid(), 0), keys);
    clickTitle(grid(), 0);
    std::reverse(keys.begin(), keys.end());
    QCOMPARE(column(grid(), 0), keys);
}

void TestSorting::equalValuesByAuthorTitleKey()
{
    ProgramFixture program(places, tiedBooks);
    program.start();
    clickTitle(grid(), 3); // "Местоположение"
    // Book 2 is alone in "Антресоль", which comes first. The others share "Кабинет" and go by
    // author: Ахматова (4), Гоголь (6), then Пушкин, whose two copies of "Дубровский" go by key
    // (3, 5) before "Повести" (1).
    QCOMPARE(column(grid(), 0), (QStringList{"2", "4", "6", "3", "5", "1"}));
    // The other way round the places are reversed, the books of one place not.
    clickTitle(grid(), 3);
    QCOMPARE(column(grid(), 0), (QStringList{"4", "6", "3", "5", "1", "2"}));
}

void TestSorting::startsInEngineOrder()
{
    ProgramFixture program(places, booksBy({"Жуков", "Агеев", "Дельвиг"}));
    program.start();
    QCOMPARE(grid()->SortField(), QString());
    // A sort indicator section of -1 means that no column title carries the arrow, which goes with
    // the empty SortField().
    QCOMPARE(grid()->horizontalHeader()->sortIndicatorSection(), -1);
    QCOMPARE(column(grid(), 1), (QStringList{"Жуков", "Агеев", "Дельвиг"}));
    QCOMPARE(selectedRow(grid()), 0);
}

void TestSorting::dragMovesClickSorts()
{
    ProgramFixture program(places, booksBy({"Жуков", "Агеев", "Дельвиг"}));
    program.start();
    QHeaderView *titles = grid()->horizontalHeader();
    // A drag of "Автор" onto the last column moves it and sorts nothing.
    const int y = titles->height() / 2;
    const QPoint from(titles->sectionViewportPosition(1) + titles->sectionSize(1) / 2, y);
    // The drop point is 5 pixels inside the right edge of the last column, well past its middle,
    // so that the dragged title ends up behind it and not in front.
    const QPoint to(titles->sectionViewportPosition(4) + titles->sectionSize(4) - 5, y);
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) {
        const QPoint at = from + (to - from) * step / 10;
        // The event is made by hand so that it carries the left button as held down, which is what
        // makes the header take the movement for a drag. Ten steps give it a path to follow
        // instead of a single jump.
        QMouseEvent move(QEvent::MouseMove, at, titles->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(titles->viewport(), &move);
    }
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, to);
    // Moving a column changes its visual index only. Its logical index stays 1, so column() and
    // clickTitle() go on using 1 for "Автор".
    QCOMPARE(titles->visualIndex(1), 4);
    QCOMPARE(grid()->SortField(), QString());
    QCOMPARE(column(grid(), 1), (QStringList{"Жуков", "Агеев", "Дельвиг"}));

    // A click on it where it now stands sorts by its field, and it stays there.
    clickTitle(grid(), 1);
    QCOMPARE(grid()->SortField(), QStringLiteral("Автор"));
    QCOMPARE(column(grid(), 1), (QStringList{"Агеев", "Дельвиг", "Жуков"}));
    QCOMPARE(titles->visualIndex(1), 4);
    QCOMPARE(titles->sortIndicatorSection(), 1);
}

void TestSorting::sortLasts_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("F5") << "F5";
    QTest::newRow("resize") << "resize";
    QTest::newRow("search") << "search";
    QTest::newRow("editor closed") << "editor closed";
    QTest::newRow("places window closed") << "places window closed";
}

void TestSorting::sortLasts()
{
    QFETCH(QString, way);
    ProgramFixture program(places, booksBy({"Жуков", "Агеев", "Ёлкин", "Дельвиг"}));
    program.start();
    clickTitle(grid(), 1);
    // The second click makes the order descending, so a rebuild that fell back to the first-click
    // order would be noticed as well as one that lost the sort.
    clickTitle(grid(), 1);
    const QStringList sorted = {"Жуков", "Ёлкин", "Дельвиг", "Агеев"};
    QCOMPARE(column(grid(), 1), sorted);
    // The book is added directly in the catalogue, without the program knowing. That it turns up
    // in the grid, in its sorted place, proves that the list was really read again.
    program.catalogue().exec(QStringLiteral(
        "INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Ершов', 'Конёк-Горбунок', 2, '')"));

    if (way == "F5") {
        QTest::keyClick(grid(), Qt::Key_F5);
    } else if (way == "resize") {
        Form1->resize(Form1->width() + 17, Form1->height());
    } else if (way == "search") {
        // Of the five authors "Жуков", "Агеев", "Дельвиг" and "Ершов" contain "в", and neither
        // title does, so four books remain.
        Form1->Edit1->setText(QStringLiteral("в")); // all but Ёлкин
        QTest::mouseClick(Form1->ToolButton9, Qt::LeftButton);
    } else if (way == "editor closed") {
        // Button2 closes the editor without saving: the list must come back with the five books of
        // the catalogue, not six.
        whileShown(program.modals(), Form2, [] { Form1->N7->trigger(); },
                   [] { QTest::mouseClick(Form2->Button2, Qt::LeftButton); });
    } else {
        whileShown(program.modals(), Form3, [] { Form1->N6->trigger(); },
                   [] { QTest::mouseClick(Form3->Button7, Qt::LeftButton); });
    }
    QTRY_COMPARE(grid()->model()->rowCount(), way == "search" ? 4 : 5);
    const QStringList expected = way == "search"
        ? QStringList{"Жуков", "Ершов", "Дельвиг", "Агеев"}
        : QStringList{"Жуков", "Ершов", "Ёлкин", "Дельвиг", "Агеев"};
    QCOMPARE(column(grid(), 1), expected);
    QCOMPARE(grid()->horizontalHeader()->sortIndicatorSection(), 1);
    QCOMPARE(grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(program.modals().messages().isEmpty());
}

// The same list comes back in the order already built; anything another copy
// of the program changed in it must still come back sorted.
void TestSorting::rebuildAfterChangeElsewhere_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("keys");
    // The order by author, then title, then key: Ахматова (4), Гоголь with "Нос" (2) and "Шинель"
    // (6), Пушкин with "Дубровский" twice (3, 5) and "Повести" (1).
    const QStringList unchanged = {"4", "2", "6", "3", "5", "1"};
    QTest::newRow("nothing") << 1 << "" << unchanged;
    QTest::newRow("a note") << 1 << "UPDATE Books SET Des = 'новое' WHERE IDKey = 4" << unchanged;
    QTest::newRow("an author") << 1 << "UPDATE Books SET Avtor = 'Ёлкин' WHERE IDKey = 1"
                               << QStringList{"4", "2", "6", "1", "3", "5"};
    // "гоголь" still equals "Гоголь", so the title decides between books 2 and 6 as before, and
    // the order stays.
    QTest::newRow("an author, case only") << 1 << "UPDATE Books SET Avtor = 'гоголь' WHERE IDKey = 6"
                                          << unchanged;
    QTest::newRow("a title") << 1 << "UPDATE Books SET Name = 'Арап Петра Великого' WHERE IDKey = 1"
                             << QStringList{"4", "2", "6", "1", "3", "5"};
    // The same author texts remain in the catalogue and just change owners, so comparing the set
    // of texts would show no difference. Book 4, now by Гоголь, still precedes book 6 because
    // "Стихи" comes before "Шинель".
    QTest::newRow("two authors swapped")
        << 1
        << "UPDATE Books SET Avtor = CASE IDKey WHEN 2 THEN 'Ахматова' ELSE 'Гоголь' END "
           "WHERE IDKey IN (2, 4)"
        << QStringList{"2", "4", "6", "3", "5", "1"};
    QTest::newRow("a book added")
        << 1 << "INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Бунин', 'Тёмные аллеи', 1, '')"
        << QStringList{"4", "7", "2", "6", "3", "5", "1"};
    QTest::newRow("a book deleted") << 1 << "DELETE FROM Books WHERE IDKey = 2"
                                    << QStringList{"4", "6", "3", "5", "1"};
    // The number of books and their texts end up as they were; only the key is new. Book 7 takes
    // the place book 1 had.
    QTest::newRow("a book deleted and added again")
        << 1
        << "DELETE FROM Books WHERE IDKey = 1; "
           "INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Пушкин', 'Повести', 1, '')"
        << QStringList{"4", "2", "6", "3", "5", "7"};
    // No row of Books is touched, yet book 2 moves from first to last, because the column shows
    // the name from the Place table.
    QTest::newRow("by place, a place renamed") << 3 << "UPDATE Place SET Place = 'Шкаф' WHERE IDPlace = 2"
                                               << QStringList{"4", "6", "3", "5", "1", "2"};
}

void TestSorting::rebuildAfterChangeElsewhere()
{
    QFETCH(int, column);
    QFETCH(QString, change);
    QFETCH(QStringList, keys);
    ProgramFixture program(places, tiedBooks);
    program.start();
    clickTitle(grid(), column);
    // This refresh rebuilds the list with nothing changed, so the next one starts from an order
    // that has already been used again once.
    QTest::keyClick(grid(), Qt::Key_F5);
    if (!change.isEmpty())
        program.catalogue().exec(change);
    QTest::keyClick(grid(), Qt::Key_F5);
    // The fetched value named column hides the helper of that name, hence the leading colons.
    QCOMPARE(::column(grid(), 0), keys);
    // What is shown is what the catalogue holds now, whatever the order.
    QCOMPARE(shownRow(grid(), int(keys.indexOf("4"))).at(4),
             change.contains("Des = 'новое'") ? QStringLiteral("новое") : QString());
    QVERIFY(program.modals().messages().isEmpty());
}

// A few texts the sorted list has not shown before are placed among those it
// has; each step below is a change in another copy of the program, then F5.
void TestSorting::fewNewTextsAmongKnown_data()
{
    QTest::addColumn<QStringList>("steps");
    // Books changed here get the title {title}.
    const auto add = [](const char *author) {
        // The title stays a placeholder because the test runs the same steps twice, filling in
        // another title each time.
        return QStringLiteral("INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('%1', {title}, 1, '')")
            .arg(QString::fromUtf8(author));
    };
    const auto rename = [](int key, const char *author) {
        return QStringLiteral("UPDATE Books SET Avtor = '%1', Name = {title} WHERE IDKey = %2")
            .arg(QString::fromUtf8(author))
            .arg(key);
    };
    QTest::newRow("first") << QStringList{add("Аверин")};
    QTest::newRow("last") << QStringList{add("Zola")};
    // These names fall between the last "Бунин" and the first "Ёлкин", so each step has to place
    // its text among those the earlier steps put there. The result runs Ёжиков, Ежов 2, Ежов 3,
    // Ежов 10.
    QTest::newRow("between, one after another")
        << QStringList{rename(3, "Ежов"), rename(5, "Ёжиков"), add("Ежов 2"), add("Ежов 10"), rename(3, "Ежов 3")};
    // "Чехов 8" is the author of book 9 in manyBooks(), so both texts must be treated as equal to
    // it and be ordered by title.
    QTest::newRow("equal to a known one but for case") << QStringList{rename(1, "чехов 8"), add("ЧЕХОВ 8")};
    // The fixed title "Мост" lies between the two titles the test fills in, so the order of this
    // pair is different in the two runs.
    QTest::newRow("two new, equal to each other")
        << QStringList{QStringLiteral("INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('ШИШКИН', 'Мост', 1, ''); ")
                       + add("Шишкин")};
    QTest::newRow("several at once, same gap")
        << QStringList{add("Ивин") + "; " + add("Ивлев") + "; " + add("Ивакин") + "; " + add("Йодин"),
                       add("иванов 7")};
    // "Бунин 1" is the author book 2 starts with. "Фет" is thus shown, disappears, and comes back
    // with a different book.
    QTest::newRow("new, then gone again") << QStringList{rename(2, "Фет"), rename(2, "Бунин 1"), add("Фет")};
    QTest::newRow("placed, then looked up again") << QStringList{add("Ежов"), rename(2, "Чехов 0")};
    QTest::newRow("placed, then placed last") << QStringList{add("Ежов"), add("Zola")};
    QTest::newRow("placed, then placed among")
        << QStringList{add("Ежов"), add("Ежова"), add("Еж"), add("Ежов 7"), rename(2, "Ёлкин 2")};
}

void TestSorting::fewNewTextsAmongKnown()
{
    QFETCH(QStringList, steps);
    const RussianOrder order;
    // A book given the place of its neighbour would be sorted next to it by
    // title: before all others once, after all others the other time.
    for (const char *title : {"'Азбука'", "'Ящик'"}) {
        // The titles of manyBooks() begin with "Том", so 'Азбука' sorts before them and 'Ящик'
        // after them. The steps alter the catalogue, so each title needs a new one.
        ProgramFixture program(places, manyBooks(48));
        program.start();
        clickTitle(grid(), 1);
        int books = 48;
        // The step is copied because the placeholder is replaced in it; the fetched list must keep
        // the placeholder for the second title.
        for (QString step : steps) {
            step.replace(QStringLiteral("{title}"), QString::fromUtf8(title));
            program.catalogue().exec(step);
            // A step may hold several statements. Four inserts in one step take the count from 48
            // to 52, while an update leaves it alone.
            books += int(step.count(QStringLiteral("INSERT")));
            QTest::keyClick(grid(), Qt::Key_F5);
            QCOMPARE(grid()->model()->rowCount(), books);
            // By author, then title, then key.
            for (int r = 1; r < books; ++r) {
                const QStringList above = shownRow(grid(), r - 1), below = shownRow(grid(), r);
                const int byAuthor = order.compare(above[1], below[1]);
                const int byTitle = order.compare(above[2], below[2]);
                // Each neighbouring pair must be strictly in order, which is enough to prove the
                // whole list sorted. Keys are unique and compared as numbers, so two rows can't
                // tie.
                QVERIFY2(byAuthor < 0
                             || (byAuthor == 0
                                 && (byTitle < 0 || (byTitle == 0 && above[0].toInt() < below[0].toInt()))),
                         qPrintable(above.join(", ") + " / " + below.join(", ")));
            }
        }
    }
}

void TestSorting::keepsPlace_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("sorted");
    for (const bool sorted : {false, true}) {
        const char *suffix = sorted ? ", sorted" : "";
        // Six ways, each in both orders, make twelve data rows; the suffix keeps their names
        // distinct.
        for (const char *way : {"F5", "toolbar", "resize", "search", "editor closed", "places window closed"})
            QTest::newRow(qPrintable(QString::fromUtf8(way) + QString::fromUtf8(suffix))) << way << sorted;
    }
}

void TestSorting::keepsPlace()
{
    QFETCH(QString, way);
    QFETCH(bool, sorted);
    ProgramFixture program(places, manyBooks(300));
    program.start();
    if (sorted)
        clickTitle(grid(), 1);
    // A book far down the list as shown.
    grid()->scrollToBottom();
    // With 300 books this is row 280, so a grid that went back to its top after the rebuild would
    // leave the book out of view.
    const int row = grid()->model()->rowCount() - 20;
    const QString key = grid()->model()->index(row, 0).data().toString();
    selectBook(key);
    verifySelected(key);

    if (way == "F5") {
        QTest::keyClick(grid(), Qt::Key_F5);
    } else if (way == "toolbar") {
        QTest::mouseClick(Form1->ToolButton3, Qt::LeftButton);
    } else if (way == "resize") {
        // The window gets smaller here, which can push the selected row out of the viewport;
        // verifySelected() below requires it to be fully visible again.
        Form1->resize(Form1->width() - 60, Form1->height() - 90);
    } else if (way == "search") {
        // The search matches all 300 books, so the list is rebuilt by the search without the
        // selected book dropping out of it.
        Form1->Edit1->setText(QStringLiteral("о")); // in every title: "Том"
        QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    } else if (way == "editor closed") {
        whileShown(program.modals(), Form2, [] { Form1->N8->trigger(); },
                   [] { QTest::mouseClick(Form2->Button2, Qt::LeftButton); });
    } else {
        whileShown(program.modals(), Form3, [] { Form1->N6->trigger(); },
                   [] { QTest::mouseClick(Form3->Button7, Qt::LeftButton); });
    }
    QTRY_COMPARE(grid()->model()->rowCount(), 300);
    verifySelected(key);
    QCOMPARE(grid()->SortField(), sorted ? QStringLiteral("Автор") : QString());
    if (sorted) {
        const QStringList authors = column(grid(), 1);
        const RussianOrder order;
        for (int r = 1; r < authors.size(); ++r)
            QVERIFY2(order.compare(authors[r - 1], authors[r]) <= 0, qPrintable(authors[r]));
    }
    QVERIFY(program.modals().messages().isEmpty());
}

void TestSorting::searchWithoutTheBookShowsFirstRow()
{
    ProgramFixture program(places, booksBy({"Жуков", "Агеев", "Дельвиг", "Ершов"}));
    program.start();
    clickTitle(grid(), 1);
    selectBook(QStringLiteral("2")); // Агеев
    verifySelected(QStringLiteral("2"));
    // "ов" is in "Жуков" and "Ершов" but not in "Агеев", so the selected book is no longer among
    // those found.
    Form1->Edit1->setText(QStringLiteral("ов"));
    QTest::mouseClick(Form1->ToolButton9, Qt::LeftButton);
    QCOMPARE(column(grid(), 1), (QStringList{"Ершов", "Жуков"}));
    // The first row as shown is "Ершов", key 4. In the data set's order it would have been
    // "Жуков", key 1.
    verifySelected(QStringLiteral("4"));
    // The first row as shown is kept from then on.
    Form1->Edit1->clear();
    QTest::mouseClick(Form1->ToolButton9, Qt::LeftButton);
    QCOMPARE(grid()->model()->rowCount(), 4);
    // The full list is back, and "Ершов" is now its third row: the selection follows the book,
    // neither returning to "Агеев" nor staying at the first row.
    verifySelected(QStringLiteral("4"));
}

void TestSorting::addSelectsNewBook_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::newRow("data set order") << false;
    QTest::newRow("sorted by author") << true;
}

void TestSorting::addSelectsNewBook()
{
    QFETCH(bool, sorted);
    ProgramFixture program(places, manyBooks(300));
    program.start();
    if (sorted)
        clickTitle(grid(), 1);
    // Book 1 is selected first, so the selection has to move for book 301 to be found selected
    // below.
    selectBook(QStringLiteral("1"));
    whileShown(program.modals(), Form2, [] { Form1->N7->trigger(); },
               [] { saveInEditor(QStringLiteral("Ёжиков"), QStringLiteral("Новая книга"),
                                 QStringLiteral("Гостиная")); });
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT IDKey FROM Books WHERE Avtor = 'Ёжиков'")),
             QStringList{"301"});
    QTRY_COMPARE(grid()->model()->rowCount(), 301);
    verifySelected(QStringLiteral("301"));
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("Ёжиков"));
    if (sorted) {
        // In its place: "Ёж" after the last "Бунин", before the first "Ёлкин".
        const int row = selectedRow(grid());
        QVERIFY(grid()->model()->index(row - 1, 1).data().toString().startsWith(QStringLiteral("Бунин")));
        QVERIFY(grid()->model()->index(row + 1, 1).data().toString().startsWith(QStringLiteral("Ёлкин")));
    }
    QVERIFY(program.modals().messages().isEmpty());
}

void TestSorting::changeKeepsBook()
{
    ProgramFixture program(places, manyBooks(300));
    program.start();
    clickTitle(grid(), 1);
    selectBook(QStringLiteral("5")); // "Яшин 4", near the bottom as sorted
    verifySelected(QStringLiteral("5"));
    whileShown(program.modals(), Form2, [] { Form1->N8->trigger(); }, [] {
        Form2->Edit1->setText(QStringLiteral("Абрамов"));
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    });
    QTRY_COMPARE(Form1->DBEdit2->text(), QStringLiteral("Абрамов"));
    verifySelected(QStringLiteral("5"));
    // "Абрамов" comes before "Айтматов 5", the first of the authors until now, so the book goes
    // from near the bottom to the very top and the grid has to scroll after it.
    QCOMPARE(selectedRow(grid()), 0); // its new place as sorted
    QVERIFY(program.modals().messages().isEmpty());
}

void TestSorting::deletionSelectsNeighbour_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("neighbour");
    // Shown in the data set's order: 1..6; sorted by author: 6, 2, 5, 4, 3, 1.
    QTest::newRow("middle") << false << "3" << "4";
    // After a deletion the row that followed is selected, and the row before it if the last one
    // was deleted. It is the order shown that counts: sorted, deleting book 5 selects 4, not 6.
    QTest::newRow("last") << false << "6" << "5";
    QTest::newRow("middle, sorted") << true << "5" << "4";
    QTest::newRow("last, sorted") << true << "1" << "3";
    QTest::newRow("first, sorted") << true << "6" << "2";
}

void TestSorting::deletionSelectsNeighbour()
{
    QFETCH(bool, sorted);
    QFETCH(QString, deleted);
    QFETCH(QString, neighbour);
    ProgramFixture program(places, booksBy({"Яшин", "Бунин", "Фет", "Ершов", "Ёлкин-Ершов", "Агеев"}));
    program.start();
    if (sorted) {
        clickTitle(grid(), 1);
        QCOMPARE(column(grid(), 0), (QStringList{"6", "2", "5", "4", "3", "1"}));
    }
    selectBook(deleted);
    verifySelected(deleted);
    // The answer is set up before the action is triggered, because the confirmation window opens
    // during trigger() and the lines after it expect the deletion to be done. Button1 confirms.
    program.modals().onNextModal([](QWidget *) { QTest::mouseClick(Form5->Button1, Qt::LeftButton); });
    Form1->N10->trigger();
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books WHERE IDKey = ") + deleted),
             QStringList{"0"});
    QCOMPARE(grid()->model()->rowCount(), 5);
    verifySelected(neighbour);
}

void TestSorting::readersFollowSortedSelection()
{
    ProgramFixture program(places, booksBy({"Жуков", "Агеев", "Ёлкин", "Дельвиг"}));
    program.start();
    clickTitle(grid(), 1);
    // The selected book stays selected through the sort: the first one listed.
    verifySelected(QStringLiteral("1"));
    // Sorted, the list is Агеев, Дельвиг, Ёлкин, Жуков, so the book that was in row 0 is now in
    // row 3 and still selected.
    QCOMPARE(selectedRow(grid()), 3);
    grid()->setFocus();
    // Ctrl+Home, Down and then a click go through rows 0, 1 and 2 as shown; the reader fields must
    // follow both the keyboard and the mouse.
    QTest::keyClick(grid(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(readers(), shownRow(grid(), 0));
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("Агеев"));
    QTest::keyClick(grid(), Qt::Key_Down);
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("Дельвиг"));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                      grid()->visualRect(grid()->model()->index(2, 2)).center());
    QCOMPARE(Form1->DBEdit2->text(), QStringLiteral("Ёлкин"));
    QCOMPARE(readers(), shownRow(grid(), 2));

    // "Изменить книгу" and "Уничтожить запись" act on the book shown selected.
    QString edited;
    whileShown(program.modals(), Form2, [] { Form1->N8->trigger(); },
               [&edited] { edited = Form2->Edit5->text() + "|" + Form2->Edit1->text(); });
    // The editor's key and author are joined by a bar, so one comparison covers both.
    QCOMPARE(edited, QStringLiteral("3|Ёлкин"));
    verifySelected(QStringLiteral("3"));
    QString asked;
    program.modals().onNextModal([&asked](QWidget *) {
        asked = Form5->Memo1->toPlainText();
        // Button2 declines the deletion, so the catalogue must still hold its four books at the
        // end. The question's text is copied first and compared after the window has closed.
        QTest::mouseClick(Form5->Button2, Qt::LeftButton);
    });
    Form1->N10->trigger();
    QVERIFY2(asked.startsWith(QStringLiteral("Автор: Ёлкин\n")), qPrintable(asked));
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{"4"});
}

void TestSorting::placesSortAndNewPlaceAtCurrentRow()
{
    ProgramFixture program({{"Кабинет", ""}, {"антресоль", ""}, {"Ёмкость", ""}, {"Гостиная", ""}},
                           booksBy({"Агеев"}));
    program.start();
    whileShown(program.modals(), Form3, [] { Form1->N6->trigger(); }, [&program] {
        // This local name hides the list of places at the top, which this test doesn't use: it has
        // four places of its own, with keys 1 to 4.
        TDBGrid *places = Form3->DBGrid1;
        clickTitle(places, 1);
        QCOMPARE(column(places, 1), (QStringList{"антресоль", "Гостиная", "Ёмкость", "Кабинет"}));
        QCOMPARE(places->horizontalHeader()->sortIndicatorSection(), 1);
        // "Добавить" starts the new place at the row selected, as shown.
        QTest::mouseClick(places->viewport(), Qt::LeftButton, {},
                          places->visualRect(places->model()->index(2, 1)).center());
        QCOMPARE(Form3->DBEdit1->text(), QStringLiteral("Ёмкость"));
        QTest::mouseClick(Form3->Button2, Qt::LeftButton);
        // The empty place is inserted at row 2, above "Ёмкость", and becomes the selected row. It
        // is not sorted to the top as an empty text.
        QCOMPARE(column(places, 1), (QStringList{"антресоль", "Гостиная", "", "Ёмкость", "Кабинет"}));
        QCOMPARE(selectedRow(places), 2);
        typeText(Form3->DBEdit1, QStringLiteral("Чердак"));
        QTest::mouseClick(Form3->Button5, Qt::LeftButton);
        // Saving leaves the new place where it was inserted, though by name "Чердак" belongs after
        // "Кабинет". It has key 5, the next after the four given.
        QCOMPARE(column(places, 1), (QStringList{"антресоль", "Гостиная", "Чердак", "Ёмкость", "Кабинет"}));
        QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Place FROM Place WHERE IDPlace = 5")),
                 QStringList{"Чердак"});
        // Its sorted place at the next click.
        clickTitle(places, 1);
        // The column is already sorted in ascending order, so the first click turns it round and
        // this second one brings it back, now with "Чердак" last.
        clickTitle(places, 1);
        QCOMPARE(column(places, 1),
                 (QStringList{"антресоль", "Гостиная", "Ёмкость", "Кабинет", "Чердак"}));
        // The new place stays the current one through both sorts, although its row has changed.
        QCOMPARE(Form3->DBEdit1->text(), QStringLiteral("Чердак"));
    });
}

// Creates the application object and runs the test class. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestSorting)
#include "tst_sorting.moc"
