// "Каталог" → "Объединить с другим каталогом…" in the running program: the
// file chosen, the preview with a conflict shown field by field and decided
// per row, the merge written after a backup; Escape writes nothing.

#include "Backup.h"
#include "CatalogueDoor.h"
#include "ProgramFixture.h"
#include "RowIdentity.h"
#include "Unit1.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Rows are referred to by position, counted from 1: a book's third value 1 means "Кабинет" and 2
// means "Дача". The SQL in the tests relies on the same order, with IDKey = 1 being "Война и мир",
// so new rows belong at the end.
const QList<PlaceRow> places = {{"Кабинет", "Стеллаж над столом"}, {"Дача", "Веранда"}};
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Четыре тома"},
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},
};

// A file that can't be opened gives an empty array, the same result as a file with nothing in it.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The action runs later, inside trigger(), when this function has long returned; path is therefore
// captured by value.
std::function<void(QWidget *)> chooseFile(const QString &path)
{
    return [path](QWidget *window) {
        auto *dialog = qobject_cast<QFileDialog *>(window);
        // A failed check inside a lambda leaves just the lambda, and the test function goes on
        // after it.
        QVERIFY2(dialog, qPrintable(window->metaObject()->className()));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        // QFileDialog makes accept() protected while QDialog has it public. The call is virtual,
        // so the cast still reaches the file dialog's own accept().
        static_cast<QDialog *>(dialog)->accept();
    };
}

// The other computer's copy: saved from this catalogue, then changed there
// (the note of the first book, a new book); here the same note changed too.
QString otherComputer(ProgramFixture &program)
{
    const QString other = program.folder() + QStringLiteral("/other.mdb");
    // The copy has to come before either edit: both files then hold the same row identities, and
    // the two changes to one note count as a conflict on one book.
    backup::saveCopy(program.catalogue().path(), other, false);
    {
        // The inner block ends the life of the handle before the program is asked to read this
        // file.
        const catalogue::Database db = catalogue::openCatalogue(other, catalogue::Access::Write);
        catalogue::execute(db.get(),
                           "UPDATE Books SET Des = 'заметка там' WHERE IDKey = 1;"
                           "INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Гоголь Н. В.', 'Мёртвые души', 2, '')",
                           QStringLiteral("изменить копию"));
    }
    program.catalogue().exec(QStringLiteral("UPDATE Books SET Des = 'заметка здесь' WHERE IDKey = 1"));
    return other;
}

// Looks in column 2, the book's text, for a part of it and returns the first match, or nullptr,
// which callers check before use. Column 1 holds the kind of difference and column 3 the decision.
QTreeWidgetItem *rowWith(QTreeWidget *list, const QString &text)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(2).contains(text))
            return list->topLevelItem(i);
    return nullptr;
}

} // namespace

// Each test builds its own ProgramFixture and so starts from the same two books, whatever another
// test merged.
class TestMergeWindow : public QObject
{
    Q_OBJECT

private slots:
    void conflictDecidedInThePreview();
    void escapeWritesNothing();
    void maybeSameBookChoiceExplained();
};

void TestMergeWindow::conflictDecidedInThePreview()
{
    ProgramFixture program(places, books);
    program.start();
    const QString other = otherComputer(program);
    // Both actions are queued before trigger(), which doesn't return until the modal windows are
    // done. They are used up in order: first the file dialog, then the preview.
    program.modals().onNextModal(chooseFile(other));
    // Set near the end of the preview's action. If a check in there fails or the preview never
    // opens, it stays false and the check after trigger() stops the test.
    bool previewed = false;
    program.modals().onNextModal([&](QWidget *window) {
        auto *list = window->findChild<QTreeWidget *>(QStringLiteral("changesList"));
        QVERIFY(list);
        // The two rows are the note changed on both sides and the new "Мёртвые души"; "Евгений
        // Онегин" is equal in both files and isn't listed.
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(window->focusWidget(), static_cast<QWidget *>(list));
        QTreeWidgetItem *conflict = rowWith(list, QStringLiteral("Война и мир"));
        QVERIFY(conflict);
        // Until someone decides, a conflict keeps the value of this computer.
        QCOMPARE(conflict->text(3), QStringLiteral("оставить здесь"));
        list->setCurrentItem(conflict);
        // The fields side by side: the note differs.
        auto *fields = window->findChild<QTreeWidget *>(QStringLiteral("fieldsTable"));
        // Collects "here" and "there" from the note's row. Comparing the whole list also proves
        // there is exactly one such row: none would give an empty list, two would give four
        // strings.
        QStringList notes;
        for (int i = 0; i < fields->topLevelItemCount(); ++i)
            if (fields->topLevelItem(i)->text(0) == QStringLiteral("Примечание"))
                notes << fields->topLevelItem(i)->text(1) << fields->topLevelItem(i)->text(2);
        QCOMPARE(notes, (QStringList{QStringLiteral("заметка здесь"), QStringLiteral("заметка там")}));
        window->findChild<QPushButton *>(QStringLiteral("takeThereButton"))->click();
        QCOMPARE(conflict->text(3), QStringLiteral("взять оттуда"));
        // Enter in the list merges nothing.
        QTest::keyClick(list, Qt::Key_Return);
        // Had Enter pressed a default button, the window would be gone before the merge button is
        // clicked on purpose.
        QVERIFY(window->isVisible());
        previewed = true;
        window->findChild<QPushButton *>(QStringLiteral("mergeButton"))->click();
    });
    Form1->findChild<QAction *>("ActionMergeCatalogue")->trigger();
    QVERIFY(previewed);
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Des FROM Books WHERE IDKey = 1")),
             QStringList{QStringLiteral("заметка там")});
    // The new book needed no decision: it's added once although its row was never touched.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books WHERE Name = 'Мёртвые души'")),
             QStringList{QStringLiteral("1")});
    QCOMPARE(program.modals().messages().size(), 1);
    QVERIFY2(program.modals().messages().first().startsWith(QStringLiteral("Каталог объединён")),
             qPrintable(program.modals().messages().first()));
    // One merge leaves one backup, marked as taken before the merge.
    QCOMPARE(backup::list(program.catalogue().path()).size(), 1);
    QCOMPARE(backup::list(program.catalogue().path()).first().kind, backup::Kind::BeforeMerge);
    // The list shows the merged books.
    QCOMPARE(Form1->ADOQuery1->RecordCount(), 3);
}

void TestMergeWindow::escapeWritesNothing()
{
    ProgramFixture program(places, books);
    program.start();
    const QString other = otherComputer(program);
    // Read after otherComputer(), which itself writes a note into this catalogue; earlier bytes
    // would differ even without a merge.
    const QByteArray before = fileBytes(program.catalogue().path());
    program.modals().onNextModal(chooseFile(other));
    program.modals().onNextModal([](QWidget *window) {
        QTest::keyClick(window, Qt::Key_Escape);
    });
    Form1->findChild<QAction *>("ActionMergeCatalogue")->trigger();
    // Zero means both the file dialog and the preview did appear. Without this, a menu command
    // that opens nothing would pass the checks below.
    QCOMPARE(program.modals().pendingActions(), 0);
    QCOMPARE(fileBytes(program.catalogue().path()), before);
    QVERIFY(backup::list(program.catalogue().path()).isEmpty());
    QVERIFY(program.modals().messages().isEmpty());
}

// A book entered on both computers apart (no shared identity) that the
// same-book rule calls the same: each button says what it does with it,
// under the buttons and as its description; joined, one book stays.
void TestMergeWindow::maybeSameBookChoiceExplained()
{
    ProgramFixture program(places, books);
    program.start();
    // otherComputer() doesn't fit here, as the rows it leaves share their identity. This copy
    // loses the identity of book 1 and gets another note, while author and title stay equal.
    const QString other = program.folder() + QStringLiteral("/other.mdb");
    backup::saveCopy(program.catalogue().path(), other, false);
    {
        const catalogue::Database db = catalogue::openCatalogue(other, catalogue::Access::Write);
        catalogue::execute(db.get(),
                           "DELETE FROM RowIdentity WHERE Kind = 'book' AND RowKey = 1;"
                           "UPDATE Books SET Des = 'другое издание' WHERE IDKey = 1",
                           QStringLiteral("изменить копию"));
    }
    program.modals().onNextModal(chooseFile(other));
    bool previewed = false;
    program.modals().onNextModal([&](QWidget *window) {
        auto *list = window->findChild<QTreeWidget *>(QStringLiteral("changesList"));
        QTreeWidgetItem *same = rowWith(list, QStringLiteral("Война и мир"));
        QVERIFY(same);
        QCOMPARE(same->text(1), QStringLiteral("возможно, одна и та же книга"));
        // The cautious choice stands first: until told otherwise, the merge would keep two books.
        QCOMPARE(same->text(3), QStringLiteral("оставить обе"));
        list->setCurrentItem(same);
        auto *join = window->findChild<QPushButton *>(QStringLiteral("takeThereButton"));
        auto *both = window->findChild<QPushButton *>(QStringLiteral("keepHereButton"));
        const QString words = window->findChild<QLabel *>(QStringLiteral("choiceLabel"))->text();
        // The ampersand marks the shortcut letter and is part of text(), though not of the words
        // quoted in choiceLabel.
        QCOMPARE(join->text(), QStringLiteral("&Считать одной книгой"));
        QVERIFY2(join->accessibleDescription().startsWith(QStringLiteral("Это одна и та же книга")),
                 qPrintable(join->accessibleDescription()));
        QVERIFY2(both->accessibleDescription().startsWith(QStringLiteral("Это разные книги")),
                 qPrintable(both->accessibleDescription()));
        QCOMPARE(join->toolTip(), join->accessibleDescription());
        QVERIFY2(words.startsWith(QStringLiteral("«Считать одной книгой» — это одна и та же книга")), qPrintable(words));
        QVERIFY2(words.contains(QStringLiteral("«Оставить обе» — это разные книги")), qPrintable(words));
        join->click();
        QCOMPARE(same->text(3), QStringLiteral("считать одной книгой"));
        previewed = true;
        window->findChild<QPushButton *>(QStringLiteral("mergeButton"))->click();
    });
    Form1->findChild<QAction *>("ActionMergeCatalogue")->trigger();
    QVERIFY(previewed);
    // One string proves two things: the books were joined, since keeping both would give two rows,
    // and the note of this computer won over "другое издание".
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Des FROM Books WHERE Name = 'Война и мир'")),
             QStringList{QStringLiteral("Четыре тома")});
}

// The class with Q_OBJECT is declared in this .cpp, so its generated code is included here, after
// the declaration.
QTEST_MAIN(TestMergeWindow)
#include "tst_mergewindow.moc"
