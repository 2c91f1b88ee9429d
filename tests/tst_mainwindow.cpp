// The main window on catalogues made for each test: start-up shows the book
// list under its five captions, the readers follow the selected row, the
// column layout follows the window's width, and the grid changes nothing.

#include "ProgramFixture.h"
#include "ToldResults.h"
#include "Unit1.h"
#include "Unit4.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

namespace {

// The order matters twice: these are the grid's header titles from left to right, and also the
// DataField names of DBEdit1 to DBEdit5.
const QStringList captions = {"№", "Автор", "Название", "Местоположение", "Примечание"};

// Places are numbered from 1 in this order, so a book with place 2 is listed under "Кабинет". The
// second one has an empty description.
const QList<PlaceRow> places = {
    {"Гостиная, шкаф 1", "Книжный шкаф у окна"},
    {"Кабинет", ""},
};

// The number in each row is the key of a place. The books themselves get the keys 1, 2 and 3 in
// this order, shown as text in the grid's first column.
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Четыре тома"},
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},
    {"Чехов А. П.", "Рассказы", 1, "Избранное"},
};

QStringList headerTitles(TDBGrid *grid)
{
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    return titles;
}

// Cells are read as display text through the model, so a row can be compared directly with
// readers(), which gives the same five values in the same order.
QStringList gridRow(TDBGrid *grid, int row)
{
    QStringList cells;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        cells << grid->model()->index(row, c).data().toString();
    return cells;
}

// Sorting makes the comparison independent of the order in which the list is loaded. Rows compare
// as text, key first, so "10" would come before "2"; with three books this does not show.
QList<QStringList> sortedRows(TDBGrid *grid)
{
    QList<QStringList> rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        rows << gridRow(grid, r);
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList readers()
{
    return {Form1->DBEdit1->text(), Form1->DBEdit2->text(), Form1->DBEdit3->text(),
            Form1->DBEdit4->text(), Form1->DBEdit5->text()};
}

// columnWidth takes the logical column, so the result stays in caption order even after the user
// has moved the headers.
QList<int> widthsOfColumns()
{
    QList<int> widths;
    for (int c = 0; c < 5; ++c)
        widths << Form1->DBGrid1->columnWidth(c);
    return widths;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, if there is one. Every test builds its own ProgramFixture, changes the catalogue if
// it needs to, and then calls start(), so no test depends on what another one left behind.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void startupShowsCatalogue();
    void readersFollowSelectedRow();
    void emptyCatalogue();
    void bookWithRemovedPlaceNotListed();
    void columnWidths_data();
    void columnWidths();
    void movedColumnsRestoredByRebuild();
    void keyColumnFitsLongestKey_data();
    void keyColumnFitsLongestKey();
    void gridIsReadOnly_data();
    void gridIsReadOnly();
    void refreshReloads_data();
    void refreshReloads();
    void toolbarAndMenu();
    void aboutShownModally();
    void gridInsideWindow();
    void hintsShownOnHover_data();
    void hintsShownOnHover();
};

void TestMainWindow::startupShowsCatalogue()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(Form1->Caption(), QStringLiteral("Стеллана"));
    QCOMPARE(headerTitles(Form1->DBGrid1), captions);
    // Place keys come out as place names: books 1 and 3 both have place 1 and show "Гостиная, шкаф
    // 1". An empty note stays an empty cell.
    QCOMPARE(sortedRows(Form1->DBGrid1),
             QList<QStringList>({{"1", "Толстой Л. Н.", "Война и мир", "Гостиная, шкаф 1", "Четыре тома"},
                                 {"2", "Пушкин А. С.", "Евгений Онегин", "Кабинет", ""},
                                 {"3", "Чехов А. П.", "Рассказы", "Гостиная, шкаф 1", "Избранное"}}));
    // The application has a focus widget only while one of its windows is active.
    // Form1->focusWidget() also answers for an inactive window, so the check does not depend on
    // the desktop activating it.
    QVERIFY(Form1->DBGrid1->hasFocus() || QApplication::focusWidget() == Form1->DBGrid1
            || Form1->focusWidget() == Form1->DBGrid1);
    // The readers are hidden and bound to the five captions.
    for (TDBEdit *reader : {Form1->DBEdit1, Form1->DBEdit2, Form1->DBEdit3, Form1->DBEdit4, Form1->DBEdit5})
        QVERIFY(!reader->isVisible());
    QCOMPARE(QStringList({Form1->DBEdit1->DataField(), Form1->DBEdit2->DataField(),
                          Form1->DBEdit3->DataField(), Form1->DBEdit4->DataField(),
                          Form1->DBEdit5->DataField()}),
             captions);
}

void TestMainWindow::readersFollowSelectedRow()
{
    ProgramFixture program(places, books);
    program.start();
    TDBGrid *grid = Form1->DBGrid1;
    // The steps below use rows 0, 1 and 2, so all three must be there first.
    QCOMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(readers(), gridRow(grid, 0));
    QCOMPARE(grid->currentIndex().row(), 0);
    // Keys move the grid's row and the data set's row together.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    // RecNo counts from 0 here, like the model's rows: one Down from the first row gives 1.
    QCOMPARE(Form1->ADOQuery1->RecNo(), 1);
    QCOMPARE(readers(), gridRow(grid, 1));
    // A click on a cell too.
    const QRect cell = grid->visualRect(grid->model()->index(2, 3));
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
    // grid. The cell is in column 3, which shows that the row is taken from a click outside the
    // first column too.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(Form1->ADOQuery1->RecNo(), 2);
    QCOMPARE(readers(), gridRow(grid, 2));
    // The whole row has to be selected, not just the clicked cell.
    QVERIFY(grid->selectionModel()->isRowSelected(2, {}));
    // And the data set moving moves the grid.
    Form1->ADOQuery1->First();
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(readers(), gridRow(grid, 0));
}

void TestMainWindow::emptyCatalogue()
{
    ProgramFixture program;
    // Created before start(), so that what is told during start-up is recorded as well.
    const ToldResults results;
    program.start();
    QVERIFY(program.modals().messages().isEmpty());
    // What to do, in the line under the list and to a screen reader, once.
    const QString line = QStringLiteral("Книг: 0. Каталог пуст: добавьте книгу (Ctrl+N), перенесите книги из "
                                        "старого каталога (Alt+К, Н) или импортируйте CSV (Alt+К, И).");
    QCOMPARE(Form1->Label1->text(), line);
    QTRY_COMPARE(results.texts(), QStringList{line});
    QTest::keyClick(Form1->DBGrid1, Qt::Key_F5);
    // A second announcement could arrive some time after F5. Without this wait the next comparison
    // would pass before it had a chance to come.
    QTest::qWait(300);
    QCOMPARE(results.texts(), QStringList{line});
    QCOMPARE(headerTitles(Form1->DBGrid1), captions);
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 0);
    QCOMPARE(readers(), QStringList(5, QString()));
    QCOMPARE(Form1->DBGrid1->columnWidth(0), 50);
    // The width rule holds without books too: the first column has 50 pixels and the second a
    // fifth of the remaining width, truncated.
    QCOMPARE(Form1->DBGrid1->columnWidth(1), int((Form1->Width() - 50) * 0.2));
}

void TestMainWindow::bookWithRemovedPlaceNotListed()
{
    ProgramFixture program(places, books);
    // Removed straight in the file, as another program could (the engine's
    // own checks are off on a bare connection).
    program.catalogue().exec(QStringLiteral("DELETE FROM Place WHERE IDPlace = 2"));
    // The book is still stored, so its absence from the grid below comes from how the list is
    // loaded and not from a deletion along with its place.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{"3"});
    program.start();
    const QList<QStringList> rows = sortedRows(Form1->DBGrid1);
    QCOMPARE(rows.size(), 2);
    // Cell 1 is the author. Pushkin's book is the only one kept in place 2.
    for (const QStringList &row : rows)
        QVERIFY2(row.at(1) != QStringLiteral("Пушкин А. С."), qPrintable(row.join('|')));
}

void TestMainWindow::columnWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("widths");
    // W = width - 50; 50, W*0.2 three times, W*0.3, truncated.
    QTest::newRow("898") << 898 << QList<int>{50, 169, 169, 169, 254};
    QTest::newRow("457") << 457 << QList<int>{50, 81, 81, 81, 122};
    QTest::newRow("1111") << 1111 << QList<int>{50, 212, 212, 212, 318};
    QTest::newRow("733") << 733 << QList<int>{50, 136, 136, 136, 204};
}

void TestMainWindow::columnWidths()
{
    QFETCH(int, width);
    QFETCH(QList<int>, widths);
    ProgramFixture program(places, books);
    program.start();
    // Width() is the figure the layout is calculated from, while resize() takes the size that
    // width() reports. The difference is subtracted so that Width() ends up at the value in the
    // test row.
    const int frame = Form1->Width() - Form1->width();
    Form1->resize(width - frame, Form1->height());
    // A window system may apply the new size later, so the test waits for it before reading the
    // columns.
    QTRY_COMPARE(Form1->Width(), width);
    QCOMPARE(widthsOfColumns(), widths);
    // The user's dragging lasts until the next rebuild.
    Form1->DBGrid1->horizontalHeader()->resizeSection(1, 20);
    QCOMPARE(Form1->DBGrid1->columnWidth(1), 20);
    Form1->N9Click(Form1);
    QCOMPARE(widthsOfColumns(), widths);
}

void TestMainWindow::keyColumnFitsLongestKey_data()
{
    QTest::addColumn<qint64>("count"); // books added with consecutive keys
    QTest::addColumn<qint64>("last");  // the last key, another book
    QTest::addColumn<bool>("fifty");   // the column keeps its 50 pixels
    // 9999 and 10000 are the two sides of the limit: four digits fit in 50 pixels, five do not.
    QTest::newRow("9999") << qint64(0) << qint64(9999) << true;
    QTest::newRow("10000") << qint64(0) << qint64(10000) << false;
    QTest::newRow("100001") << qint64(0) << qint64(100001) << false;
    QTest::newRow("1000000 books") << qint64(1000000) << qint64(0) << false;
}

// No key is shown cut (book 100001 read "10000", another book's number): the
// № column widens to the longest key, and keeps 50 pixels while every key fits.
void TestMainWindow::keyColumnFitsLongestKey()
{
    QFETCH(qint64, count);
    QFETCH(qint64, last);
    QFETCH(bool, fifty);
    ProgramFixture program(places, books);
    // The new keys start at 4 because the fixture's books hold 1 to 3. Counting up to 1000000
    // therefore adds 999997 books and makes exactly 1000000 in all, which is the row count
    // expected below.
    if (count > 0)
        program.catalogue().exec(QStringLiteral(
            "WITH RECURSIVE n(k) AS (SELECT 4 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
            "INSERT INTO Books (IDKey, Avtor, Name, Place, Des) SELECT k, 'Автор', 'Название', 1, '' FROM n")
                                     .arg(count));
    if (last > 0)
        program.catalogue().exec(QStringLiteral(
            "INSERT INTO Books (IDKey, Avtor, Name, Place, Des) VALUES (%1, 'Гоголь Н. В.', 'Нос', 2, '')").arg(last));
    program.start();
    TDBGrid *grid = Form1->DBGrid1;
    // Each test row sets either count or last and leaves the other at 0, so the larger one is the
    // longest key in the catalogue.
    const QString longest = QString::number(std::max(count, last));
    QCOMPARE(grid->model()->rowCount(), count > 0 ? count : 4);
    // Checked both ways: the column must stay at 50 when the key fits, and must differ from 50
    // when it does not.
    QCOMPARE(grid->columnWidth(0) == 50, fifty);
    // The text of the cell fits inside the margins the view draws it with.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int room = grid->columnWidth(0) - 2 * margin;
    QVERIFY2(QFontMetrics(grid->font()).horizontalAdvance(longest) <= room,
             qPrintable(QStringLiteral("%1 in %2 px").arg(longest).arg(room)));
    // Widening the first column takes nothing from the others: they are still calculated from the
    // width minus 50, not minus the real width of the first column.
    QCOMPARE(grid->columnWidth(1), int((Form1->Width() - 50) * 0.2));
}

void TestMainWindow::movedColumnsRestoredByRebuild()
{
    ProgramFixture program(places, books);
    program.start();
    QHeaderView *titles = Form1->DBGrid1->horizontalHeader();
    QVERIFY(titles->sectionsMovable());
    // Moves the last column to the front. logicalIndex(0) then gives 4, the logical number of the
    // column now shown first.
    titles->moveSection(4, 0);
    QCOMPARE(titles->logicalIndex(0), 4);
    QTest::keyClick(Form1, Qt::Key_F5);
    QCOMPARE(titles->logicalIndex(0), 0);
    QCOMPARE(titles->logicalIndex(4), 4);
}

void TestMainWindow::gridIsReadOnly_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("row");
    QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << 0;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << 0;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << 0;
    QTest::newRow("Insert") << int(Qt::Key_Insert) << int(Qt::NoModifier) << 0;
    QTest::newRow("F2") << int(Qt::Key_F2) << int(Qt::NoModifier) << 1;
    // Row 2 is the last of three. Down must neither leave it nor append a new record.
    QTest::newRow("Down on the last row") << int(Qt::Key_Down) << int(Qt::NoModifier) << 2;
}

void TestMainWindow::gridIsReadOnly()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, row);
    ProgramFixture program(places, books);
    program.start();
    TDBGrid *grid = Form1->DBGrid1;
    // The row is set through the data set, and the grid follows it, so the key acts on the row
    // under test.
    Form1->ADOQuery1->setRecNo(row);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCoreApplication::processEvents(); // anything the key queued has run
    QCOMPARE(program.modals().handled(), 0); // nothing asked
    // Browse state means the key has started neither an edit nor an insert that is still waiting
    // to be posted.
    QCOMPARE(Form1->ADOQuery1->State(), dsBrowse);
    QCOMPARE(Form1->ADOQuery1->RecordCount(), 3);
    QCOMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(grid->currentIndex().row(), row);
    // The database is counted as well, since the grid's own rows say nothing about a change made
    // in the file.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{"3"});
}

void TestMainWindow::refreshReloads_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("F5") << "F5";
    QTest::newRow("menu") << "menu";
    QTest::newRow("toolbar") << "toolbar";
    QTest::newRow("resize") << "resize";
}

void TestMainWindow::refreshReloads()
{
    QFETCH(QString, way);
    ProgramFixture program(places, books);
    program.start();
    program.catalogue().exec(QStringLiteral(
        "INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Гоголь Н. В.', 'Нос', 2, '')"));
    // The book is already stored but the grid still shows three. This proves that the fourth row
    // seen later comes from the reload and not from the insert itself.
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 3);
    if (way == "F5")
        QTest::keyClick(Form1->DBGrid1, Qt::Key_F5);
    else if (way == "menu")
        Form1->N9->trigger();
    else if (way == "toolbar")
        QTest::mouseClick(Form1->ToolButton3, Qt::LeftButton);
    else
        Form1->resize(Form1->width() + 13, Form1->height());
    // Waiting covers a reload that follows the action with a delay, as a resize may.
    QTRY_COMPARE(Form1->DBGrid1->model()->rowCount(), 4);
    QVERIFY(program.modals().messages().isEmpty());
}

void TestMainWindow::toolbarAndMenu()
{
    ProgramFixture program(places, books);
    program.start();
    // Hints are compared exactly, so the leading space in " Местоположение" counts.
    const QList<QPair<QToolButton *, QString>> buttons = {
        {Form1->ToolButton1, "Добавить книгу"}, {Form1->ToolButton2, "Редактировать книгу"},
        {Form1->ToolButton3, "Обновить список"}, {Form1->ToolButton4, "Удалить запись"},
        {Form1->ToolButton7, " Местоположение"}, {Form1->ToolButton10, "Настройки"},
        {Form1->ToolButton9, "Найти"}};
    for (const auto &[button, hint] : buttons) {
        QCOMPARE(button->toolTip(), hint);
        QVERIFY2(!button->icon().pixmap(16, 16).isNull(), qPrintable(hint)); // never blank
        QVERIFY(button->isVisible());
    }
    QVERIFY(!Form1->ToolButton10->isEnabled());
    QCOMPARE(Form1->N9->shortcut(), QKeySequence(Qt::Key_F5));
    QCOMPARE(Form1->Edit1->size(), QSize(206, 22));
    // Tab moves between the grid and the search box only.
    Form1->activateWindow();
    Form1->DBGrid1->setFocus();
    // Two presses make a full circle, grid to search box and back, so no toolbar button can be a
    // stop in between.
    QTest::keyClick(Form1->DBGrid1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form1->Edit1));
    QTest::keyClick(Form1->Edit1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form1->DBGrid1));
}

void TestMainWindow::aboutShownModally()
{
    ProgramFixture program(places, books);
    program.start();
    bool modal = false;
    // The handler is set before the action is triggered, because it has to act while the modal
    // window is open. It notes what it sees and closes the window, which lets the test go on.
    program.modals().onNextModal([&](QWidget *window) {
        modal = window == Form4 && Form4->isModal();
        Form4->Close();
    });
    Form1->N4->trigger();
    QVERIFY(modal);
    QVERIFY(!Form4->isVisible());
}

// The grid ends inside the window: no scroll bar beyond its edge, and the last
// book, scrolled to, is shown whole. Start-up and F5 lay the columns out alike.
void TestMainWindow::gridInsideWindow()
{
    // All eighty books have place 1, which exists, so every one of them is listed.
    QList<BookRow> many;
    for (int i = 0; i < 80; ++i)
        many << BookRow{QStringLiteral("Автор %1").arg(i), QStringLiteral("Книга %1").arg(i), 1, QString()};
    ProgramFixture program(places, many);
    program.start();
    TDBGrid *grid = Form1->DBGrid1;
    QVERIFY(Form1->rect().contains(grid->geometry()));
    QVERIFY(!grid->horizontalScrollBar()->isVisible());
    const QList<int> atStart = widthsOfColumns();
    QTest::keyClick(Form1, Qt::Key_F5);
    QCOMPARE(widthsOfColumns(), atStart);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    const QModelIndex last = grid->model()->index(grid->model()->rowCount() - 1, 1);
    QCOMPARE(grid->currentIndex().row(), last.row());
    // A row cut off at the lower edge would have a rectangle reaching past the viewport, and
    // contains() would fail.
    QVERIFY(grid->viewport()->rect().contains(grid->visualRect(last)));
}

void TestMainWindow::hintsShownOnHover_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("hint");
    // The first value is the button's object name, by which findChild looks it up.
    QTest::newRow("refresh") << "ToolButton3" << "Обновить список";
    QTest::newRow("disabled settings") << "ToolButton10" << "Настройки";
}

// Every toolbar button shows its hint when the pointer rests on it, the
// disabled settings button too.
void TestMainWindow::hintsShownOnHover()
{
    QFETCH(QString, button);
    QFETCH(QString, hint);
    ProgramFixture program(places, books);
    program.start();
    Form1->activateWindow();
    // Qt normally shows tooltips only in an active window, so the pointer is not moved until the
    // window is active.
    QTRY_VERIFY(Form1->isActiveWindow());
    auto *target = Form1->findChild<QToolButton *>(button);
    QVERIFY(target);
    // Two different points make sure that the pointer really moves inside the button, even if it
    // was already resting on one of them.
    QTest::mouseMove(target, QPoint(3, 3));
    QTest::mouseMove(target, target->rect().center());
    // A tooltip appears only after a delay, hence the waiting comparison.
    QTRY_COMPARE(QToolTip::text(), hint);
    // The tooltip is shared by the whole application, so it is hidden here and not left over for
    // the next test row.
    QToolTip::hideText();
}

// Creates the QApplication the widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
