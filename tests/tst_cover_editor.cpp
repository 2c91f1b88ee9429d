// The editor's cover: from a file, the clipboard or a drop, removed, and
// written with the book in its save; a picture that is none is refused with
// its name and the book keeps what it had.

#include "Book.h"
#include "BookDetailsPart.h"
#include "CatalogueDoor.h"
#include "Controls.h"
#include "CoverBox.h"
#include "CoverPane.h"
#include "CoverView.h"
#include "CoverPicture.h"
#include "CoverStore.h"
#include "ProgramFixture.h"
#include "Typing.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

// Both books stand in the one place, and their keys follow this order: the tests reach Толстой as
// "1" and Пушкин as "2". Neither has a cover until a test gives it one.
const QList<PlaceRow> places = {{"Кабинет", ""}};
const QList<BookRow> books = {{"Толстой Л. Н.", "Война и мир", 1, ""}, {"Пушкин А. С.", "Евгений Онегин", 1, ""}};

// Acts on the list's current book, so a row must be selected first. It is passed to whileShown as
// the step that brings up Form2.
void openToChange()
{
    Form1->N8->trigger();
}

// The number picks both the red part of the fill and the text, so two numbers give two different
// pictures. The remainder keeps red within range: 3 gives 120, while 8 gives 320 and so 65. From 1
// to 9 no red value repeats.
QImage drawnCover(int number)
{
    QImage image(300, 450, QImage::Format_RGB32);
    image.fill(QColor(40 * number % 255, 90, 160));
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
    return image;
}

// QImageWriter takes the format from the ending of the name, so "обложка.png" is written as PNG
// and "скан.jpg" as JPEG. The path comes back ready for addFromFile or a drop.
QString pictureFile(const QString &folder, const QString &fileName, int number)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    QImageWriter(path).write(drawnCover(number));
    return path;
}

// Opens the catalogue afresh on each call, so the answer is what has been written and not what the
// editor still holds. An empty string means that the book has no cover. The inner call needs its
// namespace, being a different function of the same name.
QString storedCover(ProgramFixture &program, qint64 key)
{
    const catalogue::Database db = catalogue::openCatalogue(program.catalogue().path(), catalogue::Access::Read);
    return catalogue::storedCover(db.get(), key);
}

// Looked up through Form2 at each call, so the tests keep no pointer of their own between two
// openings of the editor.
CoverBox *box()
{
    return Form2->Details->coverBox();
}

// One label serves three ends in these tests: it shows the picture or the words "Нет обложки", it
// takes the Ctrl+V, and it is where files are dropped.
QLabel *shownPicture()
{
    return control<QLabel>(box(), "coverPicture");
}

// Plays a drag that ends in the middle of the widget. The drop is sent whether or not the enter
// event was accepted. Both events are handled before sendEvent returns, so the caller keeps
// ownership of the data and may hold it on the stack.
void drop(QWidget *target, QMimeData *data)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

} // namespace

// Qt Test runs the slots in the order they are declared. Each builds its own ProgramFixture with
// the same two books, so no slot relies on a cover saved by another.
class TestCoverEditor : public QObject
{
    Q_OBJECT
private slots:
    void fromFileSavedAndShownAgain();
    void fromClipboardAndDrop();
    void removedInTheSave();
    void refusedFileLeavesTheBook();
    void paneShowsTheCurrentBooksCover();
    void droppedOnARowOfTheList();
    void coversViewByKeyAndMenu();
    void coversViewOpensAndSearches();
};

namespace {

// The catalogue of `books` with a cover for book 1.
void giveFirstBookACover(ProgramFixture &program)
{
    // Call this before program.start(), so that the cover is already there when the list is first
    // read. The picture goes into the covers' folder first, because the name returned by keep is
    // what the book's facts must hold.
    const QString folder = covers::folderOf(program.catalogue().path());
    const catalogue::Database db = catalogue::openCatalogue(program.catalogue().path(), catalogue::Access::Write);
    catalogue::BookFacts facts;
    facts.cover = covers::keep(folder, picture::coverFromImage(drawnCover(3)));
    catalogue::writeFacts(db.get(), 1, facts);
}

// What a screen reader hears for each tile, in the covers' order.
QStringList tilesHeard()
{
    // Reads the model in the column the view displays, under the role meant for assistive
    // technology, so it needs neither painting nor a visible view.
    QStringList heard;
    const QListView *tiles = Form1->findChild<CoverView *>()->Tiles;
    for (int row = 0; row < tiles->model()->rowCount(); ++row)
        heard << tiles->model()->index(row, tiles->modelColumn()).data(Qt::AccessibleTextRole).toString();
    return heard;
}

// Column 2 of the list's model holds the title and column 0 the key. The titles come in the order
// shown, so a comparison checks the order too.
QStringList listedTitles()
{
    QStringList titles;
    for (int row = 0; row < Form1->DBGrid1->model()->rowCount(); ++row)
        titles << Form1->DBGrid1->model()->index(row, 2).data().toString();
    return titles;
}

} // namespace

void TestCoverEditor::fromFileSavedAndShownAgain()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    const QString path = pictureFile(program.folder(), QStringLiteral("обложка.png"), 1);
    // The checks inside the lambda return from the lambda alone when they fail: the failure is
    // recorded, but the code after whileShown still runs.
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        box()->addFromFile(path);
        // The box already has a name for the new picture here, while the catalogue has none: the
        // choice belongs to the open editor until Button1 saves it.
        QVERIFY(!box()->coverName().isEmpty());
        // Not in the catalogue before the save.
        QCOMPARE(storedCover(program, 1), QString());
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QCOMPARE(program.modals().messages(), QStringList());
    const QString name = storedCover(program, 1);
    // A cover is kept in two halves, the name in the catalogue and the picture in the covers'
    // folder. Both are checked, since a name without its picture would show nothing.
    QVERIFY(covers::isCoverName(name));
    QVERIFY(!covers::read(covers::folderOf(program.catalogue().path()), name).isEmpty());
    QVERIFY(selectBookRow("1"));
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QCOMPARE(box()->coverName(), name);
        // The name is there as soon as the editor opens, but the pixmap may come later, so this
        // check is repeated until it holds or times out.
        QTRY_VERIFY(!shownPicture()->pixmap().isNull());
        // A pixmap's height counts device pixels and a label's height logical ones, hence the
        // ratio: at a ratio of 2, a label 200 high has room for a pixmap 400 high.
        QVERIFY(shownPicture()->pixmap().height() <= shownPicture()->height() * shownPicture()->devicePixelRatioF());
    }));
    // The other book has none.
    QVERIFY(selectBookRow("2"));
    // Book 2 is opened after book 1, so a name or picture left over from the previous book would
    // be caught here.
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QCOMPARE(box()->coverName(), QString());
        QCOMPARE(shownPicture()->text(), QStringLiteral("Нет обложки"));
    }));
}

void TestCoverEditor::fromClipboardAndDrop()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    QApplication::clipboard()->setImage(drawnCover(2));
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        // Focus goes to the picture before the keys are sent, as it would for a user: in a text
        // field the same Ctrl+V would paste text.
        shownPicture()->setFocus();
        QTest::keyClick(shownPicture(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!box()->coverName().isEmpty());
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    const QString pasted = storedCover(program, 1);
    QVERIFY(covers::isCoverName(pasted));

    QVERIFY(selectBookRow("2"));
    // Number 3 and not 2 again, so the dropped picture differs from the pasted one and the two
    // stored names can be expected to differ at the end.
    const QString path = pictureFile(program.folder(), QStringLiteral("скан.jpg"), 3);
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        drop(shownPicture(), &data);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QCOMPARE(program.modals().messages(), QStringList());
    const QString dropped = storedCover(program, 2);
    QVERIFY(covers::isCoverName(dropped));
    QVERIFY(dropped != pasted);
}

// Opens the editor three times on one book: add and save, remove and cancel, remove and save. The
// middle round shows that emptying the box alone does not touch the catalogue.
void TestCoverEditor::removedInTheSave()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    const QString path = pictureFile(program.folder(), QStringLiteral("обложка.png"), 4);
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        box()->addFromFile(path);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QVERIFY(!storedCover(program, 1).isEmpty());
    QVERIFY(selectBookRow("1"));
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        // The box loses its name at once, before any save, which is why the catalogue has to be
        // asked separately after the editor closes.
        QTest::mouseClick(control<QPushButton>(box(), "removeCoverButton"), Qt::LeftButton);
        QCOMPARE(box()->coverName(), QString());
        // Cancelled: the book keeps it.
        QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    }));
    QVERIFY(!storedCover(program, 1).isEmpty());
    QVERIFY(selectBookRow("1"));
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QTest::mouseClick(control<QPushButton>(box(), "removeCoverButton"), Qt::LeftButton);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QCOMPARE(storedCover(program, 1), QString());
}

void TestCoverEditor::refusedFileLeavesTheBook()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    const QString good = pictureFile(program.folder(), QStringLiteral("обложка.png"), 5);
    // The name promises a picture and the content is plain text, so the refusal has to come from
    // reading the file and not from its ending.
    const QString text = program.folder() + QStringLiteral("/список.jpg");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Толстой; Война и мир\n");
    // Closing writes out what is still buffered, so the drop finds the whole text on disk.
    file.close();
    QVERIFY(program.modals().whileShown(Form2, openToChange, [&] {
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        box()->addFromFile(good);
        // A good cover is put in first, so that there is something to lose: the refused drop must
        // leave exactly this name in the box.
        const QString kept = box()->coverName();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(text)});
        drop(shownPicture(), &data);
        QCOMPARE(box()->coverName(), kept);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    const QStringList messages = program.modals().messages();
    // One message for one refused file: neither the good picture before it nor the save after it
    // may add another.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Обложка не добавлена: список.jpg: это не фотография")),
             qPrintable(messages.first()));
    // The refusal does not spoil the rest of the edit: Button1 still saves the cover taken
    // earlier.
    QVERIFY(!storedCover(program, 1).isEmpty());
}

void TestCoverEditor::paneShowsTheCurrentBooksCover()
{
    ProgramFixture program(places, books);
    {
        // The block ends the life of the database handle before the program starts on the same
        // file.
        const QString folder = covers::folderOf(program.catalogue().path());
        const catalogue::Database db = catalogue::openCatalogue(program.catalogue().path(), catalogue::Access::Write);
        catalogue::BookFacts facts;
        facts.cover = covers::keep(folder, picture::coverFromImage(drawnCover(6)));
        catalogue::writeFacts(db.get(), 1, facts);
    }
    program.start();
    QLabel *pane = Form1->findChild<CoverPane *>()->Pane;
    QVERIFY(!pane->isVisible());
    // Kept for two checks. With the pane open, column 4 must shrink by three tenths of the width
    // the pane takes, within a pixel for rounding: a pane taking 200 makes it 60 narrower. With
    // the pane closed, it must return to exactly this width.
    const int listOnly = Form1->DBGrid1->columnWidth(4);
    Form1->findChild<CoverPane *>()->ActionCoverPane->trigger();
    QVERIFY(pane->isVisible());
    // The columns follow the list's width now, narrower by the pane's.
    QVERIFY(qAbs(Form1->DBGrid1->columnWidth(4) - (listOnly - Form1->findChild<CoverPane *>()->takenWidth() * 0.3)) <= 1);
    QVERIFY(selectBookRow("1"));
    QTRY_VERIFY(!pane->pixmap().isNull());
    QCOMPARE(pane->accessibleName(), QStringLiteral("Обложка книги"));
    // A book without one: nothing shown, nothing said.
    QVERIFY(selectBookRow("2"));
    // Checked at once, without waiting: the old picture has to go as the selection changes, or
    // book 1's cover would stand beside book 2 for a while.
    QVERIFY(pane->pixmap().isNull());
    QCOMPARE(pane->accessibleName(), QString());
    QVERIFY(selectBookRow("1"));
    QTRY_VERIFY(!pane->pixmap().isNull());
    Form1->findChild<CoverPane *>()->ActionCoverPane->trigger();
    QVERIFY(!pane->isVisible());
    QCOMPARE(Form1->DBGrid1->columnWidth(4), listOnly);
}

void TestCoverEditor::droppedOnARowOfTheList()
{
    ProgramFixture program(places, books);
    program.start();
    // An item view receives its drops on the viewport, and rowViewportPosition counts from the
    // viewport's top, so the events go there and not to the grid itself.
    QWidget *list = Form1->DBGrid1->viewport();
    // Aims at the middle of the row's height: with rows 20 high, row 1 starts at 20 and the point
    // lies at 30. Unlike drop above, this also requires the list to accept the drag.
    const auto dropOn = [list](int row, const QString &path) {
        const QPointF at(40, Form1->DBGrid1->rowViewportPosition(row) + Form1->DBGrid1->rowHeight(row) / 2.0);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &dropped);
    };
    // What the offer showed, and its answer.
    QString asked;
    bool pictureShown = false;
    // Must be called before the drop it answers, since it only registers what to do with the next
    // modal window. It notes the offer's text and picture before closing it, as they can't be read
    // afterwards.
    const auto answer = [&](const char *button) {
        program.modals().onNextModal([&, button](QWidget *offer) {
            asked = offer->accessibleDescription();
            const auto *picture = offer->findChild<QLabel *>(QStringLiteral("pictureLabel"));
            pictureShown = picture && !picture->pixmap().isNull();
            if (QLatin1String(button) == QLatin1String("take"))
                QTest::mouseClick(offer->findChild<QPushButton *>(QStringLiteral("takeButton")), Qt::LeftButton);
            else
                QTest::keyClick(offer, Qt::Key_Escape);
        });
    };
    // The key is read from the row and not assumed, so the test does not depend on how the list is
    // sorted. If row 1 holds "2", the other book is 1, and the reverse.
    const QString key = Form1->DBGrid1->model()->index(1, 0).data().toString();
    const qint64 other = key == QLatin1String("1") ? 2 : 1;
    const QString title = Form1->DBGrid1->model()->index(1, 2).data().toString();

    // Offered first, shown as it will be kept, and nothing written until taken.
    answer("take");
    dropOn(1, pictureFile(program.folder(), QStringLiteral("скан.png"), 8));
    // The offer may open after the drop event has returned, so this waits until the registered
    // answer has been used. Only then do the noted text and picture belong to this drop.
    QTRY_COMPARE(program.modals().pendingActions(), 0);
    QVERIFY2(asked.startsWith(QStringLiteral("Дать книге «%1»").arg(title)), qPrintable(asked));
    QVERIFY(asked.contains(QStringLiteral("файла «скан.png»")));
    // This book had no cover, so the offer must not speak of replacing one.
    QVERIFY(!asked.contains(QStringLiteral("заменена")));
    QVERIFY(pictureShown);
    QTRY_VERIFY(covers::isCoverName(storedCover(program, key.toLongLong())));
    QCOMPARE(storedCover(program, other), QString());
    QCOMPARE(program.modals().messages(), QStringList());
    const QString before = storedCover(program, key.toLongLong());
    // The row is looked up again by key, in case the list stands in another order after the cover
    // was written. With two books, a key that is not in row 0 is in row 1.
    const int row = Form1->DBGrid1->model()->index(0, 0).data().toString() == key ? 0 : 1;

    // Another picture on the same book: the offer says it replaces the
    // cover; "Отмена" keeps the book as it was.
    answer("cancel");
    dropOn(row, pictureFile(program.folder(), QStringLiteral("другая.png"), 9));
    QTRY_COMPARE(program.modals().pendingActions(), 0);
    QVERIFY2(asked.contains(QStringLiteral("Прежняя обложка книги будет заменена")), qPrintable(asked));
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a late
    // write time to show itself before the comparison.
    QTest::qWait(50);
    QCOMPARE(storedCover(program, key.toLongLong()), before);

    // A file that is no picture: refused, naming it, with no offer; the book
    // keeps its cover.
    const QString text = program.folder() + QStringLiteral("/заметки.png");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("просто текст");
    file.close();
    // The refusal's own message counts as one handled window. Had an offer been shown as well, the
    // count would rise by more than one.
    const int handled = program.modals().handled();
    dropOn(row, text);
    QTRY_COMPARE(program.modals().messages().size(), 1);
    QCOMPARE(program.modals().handled(), handled + 1);
    QVERIFY2(program.modals().messages().first().contains(QStringLiteral("заметки.png: это не фотография")),
             qPrintable(program.modals().messages().first()));
    QCOMPARE(storedCover(program, key.toLongLong()), before);
}

void TestCoverEditor::coversViewByKeyAndMenu()
{
    ProgramFixture program(places, books);
    giveFirstBookACover(program);
    program.start();
    QListView *tiles = Form1->findChild<CoverView *>()->Tiles;
    QVERIFY(!tiles->isVisible());
    QVERIFY(selectBookRow("2"));
    QTest::keyClick(Form1->DBGrid1, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(tiles->isVisible());
    QVERIFY(!Form1->DBGrid1->isVisible());
    QVERIFY(Form1->findChild<CoverView *>()->ActionCovers->isChecked());
    // The same rows in the same order, each heard as its book (a list of
    // books, not of their cells).
    QCOMPARE(tiles->model()->columnCount(), 1);
    QCOMPARE(tiles->model()->rowCount(), Form1->DBGrid1->model()->rowCount());
    QStringList heard = tilesHeard();
    // Sorted so that the comparison does not depend on the list's order: "П" comes before "Т".
    // Only the book without a cover has "без обложки" at its end.
    heard.sort();
    QCOMPARE(heard, QStringList({QStringLiteral("Пушкин А. С., Евгений Онегин, Кабинет, без обложки"),
                                 QStringLiteral("Толстой Л. Н., Война и мир, Кабинет")}));
    // The list's current book is the current tile, and back.
    QCOMPARE(tiles->currentIndex().row(), Form1->DBGrid1->currentIndex().row());
    // DBEdit1 shows the current book's key, so it tells whether the choice made in either view has
    // reached the rest of the form.
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("2"));
    // With two rows, 1 minus the current row is the other one. From row 0 that is row 1, reached
    // with the right arrow; from row 1 it is row 0, reached with the left.
    const int other = 1 - tiles->currentIndex().row();
    QTest::keyClick(tiles, other ? Qt::Key_Right : Qt::Key_Left);
    QCOMPARE(tiles->currentIndex().row(), other);
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("1"));
    // The cover is made in the background and then shown.
    const QString name = Form1->findChild<CoverView *>()->Model->coverName(other);
    // The model knows the cover's name at once, and the thumbnail follows later. That is why the
    // name is checked directly and the thumbnail is waited for.
    QVERIFY(covers::isCoverName(name));
    QTRY_VERIFY(!Form1->findChild<CoverView *>()->Model->thumbnail(name).isNull());
    QCOMPARE(Form1->findChild<CoverView *>()->Model->coverName(1 - other), QString());
    tiles->grab(); // painted with and without a cover
    // Ctrl+G again, and the menu, go back and forth.
    QTest::keyClick(tiles, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(!tiles->isVisible());
    QVERIFY(Form1->DBGrid1->isVisible());
    // The book chosen among the tiles is still the current one after the return to the list; book
    // 2, chosen before, does not come back.
    QCOMPARE(Form1->DBEdit1->text(), QStringLiteral("1"));
    Form1->findChild<CoverView *>()->ActionCovers->trigger();
    QVERIFY(tiles->isVisible());
    Form1->findChild<CoverView *>()->ActionCovers->trigger();
    QVERIFY(Form1->DBGrid1->isVisible());
}

void TestCoverEditor::coversViewOpensAndSearches()
{
    ProgramFixture program(places, books);
    program.start();
    Form1->findChild<CoverView *>()->ActionCovers->trigger();
    QListView *tiles = Form1->findChild<CoverView *>()->Tiles;
    // The search builds the rows of both views; Enter goes to what was found.
    Form1->activateWindow();
    // QApplication::focusWidget gives a widget only while one of the program's windows is active,
    // so the focus check further down depends on this wait.
    QTRY_VERIFY(Form1->isActiveWindow());
    Form1->Edit1->setFocus(Qt::ShortcutFocusReason);
    typeText(Form1->Edit1, QStringLiteral("Пушкин"));
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    QCOMPARE(listedTitles(), QStringList{QStringLiteral("Евгений Онегин")});
    QCOMPARE(tilesHeard(), QStringList{QStringLiteral("Пушкин А. С., Евгений Онегин, Кабинет, без обложки")});
    // QCOMPARE wants both sides of one type, hence the cast. With the covers shown, Enter in the
    // search has to move the focus to the tiles and not to the hidden list.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tiles));
    // Enter on a tile opens its book, as in the list.
    QVERIFY(program.modals().whileShown(
        Form2, [tiles] { QTest::keyClick(tiles, Qt::Key_Return); },
        [tiles] {
            // The search left a single tile, so this is the book that Enter must open. Meanwhile
            // the covers stay in view behind the editor.
            QCOMPARE(Form2->Edit2->text(), QStringLiteral("Евгений Онегин"));
            QVERIFY(tiles->isVisible());
            QVERIFY(!Form1->DBGrid1->isVisible());
        }));
    QVERIFY(tiles->isVisible());
    QVERIFY(!Form1->DBGrid1->isVisible());
    // The refresh shows every book in both.
    QTest::keyClick(tiles, Qt::Key_F5);
    // The search had left one row, so two rows in both views show that F5 dropped the filter and
    // did not just read the found book again.
    QCOMPARE(tiles->model()->rowCount(), 2);
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 2);
    Form1->findChild<CoverView *>()->ActionCovers->trigger();
}

// Builds a full QApplication, which the forms, the clipboard and the synthetic mouse and key
// events need.
QTEST_MAIN(TestCoverEditor)
#include "tst_cover_editor.moc"
