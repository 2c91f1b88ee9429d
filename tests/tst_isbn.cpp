// The ISBN: reading the number in every form a person or a scanner gives it,
// keeping it beside the book, and finding books by it.

#include "BookIsbn.h"
#include "CatalogueDoor.h"
#include "Isbn.h"
#include "ProgramFixture.h"
#include "TestCatalogue.h"
#include "Typing.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using catalogue::parseIsbn;

namespace {

// A BookRow names its place by position in this list, counted from 1: book 2 has place 2, so the
// repeat question calls it «Дача».
const QList<PlaceRow> places = {{"Кабинет", ""}, {"Дача", ""}};

// Keys follow the order of the rows, 1 to 4, and the tests select books by them. Two notes are
// bait for the search: book 1's holds the word ISBN and book 3's holds ten digits of a number.
// Changing either note changes the keys search_data() expects.
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "ISBN на обложке стёрт"}, // 1
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},                     // 2
    {"Чехов А. П.", "Рассказы", 1, "5170904347 в примечании"},     // 3
    {"Гоголь Н. В.", "Мёртвые души", 2, ""},                       // 4
};

// The catalogue helper returns a row as its fields joined with "|", such as
// "2|080442957X|9780804429573". The ORDER BY keeps whole lists comparable.
const QString isbnRows = QStringLiteral("SELECT Book, Typed, Isbn13 FROM BookIsbn ORDER BY Book");
// The note (Des) is not selected here, so tests that depend on it run a query of their own.
const QString bookRows = QStringLiteral("SELECT IDKey, Avtor, Name, Place FROM Books ORDER BY IDKey");

// Lets work that a click or key left in the event queue run before the test looks at the editor.
// Without it, isVisible() could be read ahead of a queued save or close.
void runQueued()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Reads the keys from column 0 of the main grid, that is, what the user sees and not what the
// database holds.
QStringList listedKeys()
{
    QStringList keys;
    for (int r = 0; r < Form1->DBGrid1->model()->rowCount(); ++r)
        keys << Form1->DBGrid1->model()->index(r, 0).data().toString();
    // Sorted so that the comparison does not depend on the grid's own order. The sort is by text,
    // which would put "10" before "2"; the four one-digit keys here are not affected.
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot named with _data fills the
// table for the test of the same name, which then runs once per row. parse() and stored() work
// without windows; the others start the program on a new catalogue, drive Form1 and Form2, then
// compare the tables and the messages shown. Rows a test needs in BookIsbn are put there by that
// test, so no test relies on what another left behind.
class TestIsbn : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void stored();
    void editorSaves_data();
    void editorSaves();
    void editorShowsStoredAndRemoves();
    void enterInIsbnDoesNotSave();
    void bookAndIsbnWrittenTogether();
    void isbnChangedElsewhere();
    void repeatByIsbn_data();
    void repeatByIsbn();
    void search_data();
    void search();
};

void TestIsbn::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed"); // empty: not an ISBN
    // The form books are matched by. A ten-digit number becomes 978, its first nine digits and a
    // newly computed check digit, so both forms of one number end up equal.
    QTest::addColumn<QString>("isbn13");
    QTest::addColumn<bool>("checkOk");

    QTest::newRow("13 digits") << "9785170904341" << "9785170904341" << "9785170904341" << true;
    QTest::newRow("13 with hyphens") << "978-5-17-090434-1" << "9785170904341" << "9785170904341" << true;
    QTest::newRow("13 with spaces") << " 978 5 17 090434 1 " << "9785170904341" << "9785170904341" << true;
    // A wrong check digit is reported, not refused or corrected: the last digit stays 7 in both
    // forms, though 1 would be right.
    QTest::newRow("13 wrong check digit") << "9785170904347" << "9785170904347" << "9785170904347" << false;
    QTest::newRow("979 prefix") << "979-10-90636-07-1" << "9791090636071" << "9791090636071" << true;
    // The ten-digit check digit 7 is dropped. The digits 978517090434 weighted 1, 3, 1, 3 and so
    // on add up to 129, and 1 more makes 130, a multiple of ten, hence the final 1.
    QTest::newRow("10 digits") << "5170904347" << "5170904347" << "9785170904341" << true;
    QTest::newRow("10 with hyphens") << "5-17-090434-7" << "5170904347" << "9785170904341" << true;
    // The 13-digit form is built from the first nine digits alone, so the wrong 0 leaves no trace
    // in it and the result equals that of 5170904347. Only checkOk tells the two apart.
    QTest::newRow("10 wrong check digit gets a new 13 check")
        << "5170904340" << "5170904340" << "9785170904341" << false;
    // X stands for ten. The first nine digits weighted 10 down to 2 add up to 199, and 199 + 10 =
    // 209 = 19 × 11.
    QTest::newRow("X") << "0-8044-2957-X" << "080442957X" << "9780804429573" << true;
    // Whatever letter was used for the check digit, the typed form keeps a Latin capital X, so the
    // same number is stored one way.
    QTest::newRow("x") << "080442957x" << "080442957X" << "9780804429573" << true;
    QTest::newRow("Cyrillic Х") << "080442957Х" << "080442957X" << "9780804429573" << true;
    QTest::newRow("Cyrillic х") << "080442957х" << "080442957X" << "9780804429573" << true;
    QTest::newRow("Ч, the X key on the Russian layout") << "080442957Ч" << "080442957X" << "9780804429573" << true;
    QTest::newRow("ч") << "080442957ч" << "080442957X" << "9780804429573" << true;
    QTest::newRow("X where 0 belongs") << "080442957X" << "080442957X" << "9780804429573" << true;
    // 199 + 0 is no multiple of 11, so the number is flagged; the 13-digit form still comes out
    // right, as it does not use that digit.
    QTest::newRow("0 where X belongs is a wrong check digit")
        << "0804429570" << "0804429570" << "9780804429573" << false;
    QTest::newRow("en dash from a web page") << "978–5–17–090434–1" << "9785170904341" << "9785170904341" << true;

    // From here on typed is empty: parse() expects a refusal with a reason and does not look at
    // the last two columns.
    QTest::newRow("empty") << "" << "" << "" << false;
    QTest::newRow("only hyphens") << "- -" << "" << "" << false;
    QTest::newRow("too short") << "978517090434" << "" << "" << false;
    QTest::newRow("11 digits") << "51709043475" << "" << "" << false;
    QTest::newRow("too long") << "97851709043410" << "" << "" << false;
    // Separators are skipped but words are not, so even a correct number is refused when "ISBN"
    // stands before it.
    QTest::newRow("letters") << "ISBN 9785170904341" << "" << "" << false;
    // X counts only as the tenth character of a ten-digit number. Here it comes sixth, though the
    // length is right.
    QTest::newRow("X in the middle") << "08044X9573" << "" << "" << false;
    // The 13-digit check is taken modulo ten, so it is a plain digit and X cannot occur.
    QTest::newRow("X ending 13") << "978517090434X" << "" << "" << false;
    // The length fits, but the number begins with 460 and not with 978 or 979.
    QTest::newRow("13 digits of another product") << "4607001234563" << "" << "" << false;
    QTest::newRow("a word") << "Толстой" << "" << "" << false;
}

// An empty typed column selects the refusal branch, which also demands an explanation, since the
// caller has nothing else to show the user.
void TestIsbn::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QString, isbn13);
    QFETCH(bool, checkOk);
    QString why;
    const auto isbn = parseIsbn(text, &why);
    if (typed.isEmpty()) {
        QVERIFY(!isbn);
        QVERIFY(!why.isEmpty());
        return;
    }
    // QVERIFY2 leaves the function when the number was refused, so the lines below do not read an
    // empty optional.
    QVERIFY2(isbn, qPrintable(why));
    QCOMPARE(isbn->typed, typed);
    QCOMPARE(isbn->isbn13, isbn13);
    QCOMPARE(isbn->checkDigitOk, checkOk);
}

// Several books share a number; a deleted book takes its number with it; the
// table refuses what is not a stored number.
void TestIsbn::stored()
{
    TestCatalogue file({{"Кабинет", ""}},
                       {{"А", "Первая", 1, ""}, {"Б", "Вторая", 1, ""}, {"В", "Третья", 1, ""}});
    const catalogue::Database db = catalogue::openCatalogue(file.path(), catalogue::Access::Write);
    // Books 1 and 2 get one number in its two forms. The lookup by the 13-digit form must return
    // both, while storedIsbn() gives back the form that was entered, without its hyphens.
    catalogue::writeIsbn(db.get(), 1, parseIsbn(QStringLiteral("5-17-090434-7")));
    catalogue::writeIsbn(db.get(), 2, parseIsbn(QStringLiteral("9785170904341")));
    catalogue::writeIsbn(db.get(), 3, parseIsbn(QStringLiteral("080442957x")));
    QCOMPARE(catalogue::booksWithIsbn(db.get(), QStringLiteral("9785170904341")), (QList<qint64>{1, 2}));
    QCOMPARE(catalogue::storedIsbn(db.get(), 1), QStringLiteral("5170904347"));

    // A second write replaces the first: book 1 leaves the number it shared with book 2 and joins
    // book 3.
    catalogue::writeIsbn(db.get(), 1, parseIsbn(QStringLiteral("080442957X")));
    QCOMPARE(catalogue::booksWithIsbn(db.get(), QStringLiteral("9780804429573")), (QList<qint64>{1, 3}));
    // An empty optional removes the number, and storedIsbn() then returns an empty string.
    catalogue::writeIsbn(db.get(), 3, std::nullopt);
    QCOMPARE(catalogue::storedIsbn(db.get(), 3), QString());

    // The statement touches Books alone, yet the number of book 1 must go too. Book 3 lost its
    // number just above, so the row of book 2 is all that remains.
    catalogue::execute(db.get(), "DELETE FROM Books WHERE IDKey = 1", QStringLiteral("удалить"));
    QCOMPARE(file.rows(QStringLiteral("SELECT Book, Typed FROM BookIsbn")), QStringList{"2|9785170904341"});

    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             catalogue::execute(db.get(),
                                                "INSERT INTO BookIsbn VALUES (2, '12345', '9785170904341')",
                                                QStringLiteral("записать")));
    // The two forms agree with each other here; what is wrong is that no book has key 99.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             catalogue::execute(db.get(),
                                                "INSERT INTO BookIsbn VALUES (99, '5170904347', '9785170904341')",
                                                QStringLiteral("записать")));
}

// Stored rows begin with 5 because the new book follows the four in the list. The answer matters
// only in the rows with the check-digit warning; the others show no question.
void TestIsbn::editorSaves_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QMessageBox::StandardButton>("answer"); // to the check-digit warning
    QTest::addColumn<QStringList>("stored");                 // BookIsbn after the save
    QTest::addColumn<QString>("message");                    // what the user was told, in part
    QTest::addColumn<bool>("staysOpen");

    QTest::newRow("13 with hyphens") << "978-5-17-090434-1" << QMessageBox::Ok
                                     << QStringList{"5|9785170904341|9785170904341"} << "" << false;
    QTest::newRow("10 with Cyrillic Х") << "0-8044-2957-Х" << QMessageBox::Ok
                                        << QStringList{"5|080442957X|9780804429573"} << "" << false;
    // The number goes in exactly as typed, final 7 included, in both columns.
    QTest::newRow("wrong check digit kept")
        << "9785170904347" << QMessageBox::Yes << QStringList{"5|9785170904347|9785170904347"}
        << "Контрольная цифра не сходится — проверьте номер" << false;
    QTest::newRow("wrong check digit to correct")
        << "9785170904347" << QMessageBox::No << QStringList{}
        << "Контрольная цифра не сходится — проверьте номер" << true;
    QTest::newRow("too short refused") << "97851709" << QMessageBox::Ok << QStringList{}
                                       << "в поле ISBN не номер ISBN" << true;
    // Nothing but separators counts as an empty field: the book is saved, without a row in
    // BookIsbn and without a message.
    QTest::newRow("spaces only is no ISBN") << "   " << QMessageBox::Ok << QStringList{} << "" << false;
}

// A new book with its ISBN: one save writes both; a warned number is saved
// when the user keeps it; a text that is no ISBN keeps the editor open.
void TestIsbn::editorSaves()
{
    QFETCH(QString, typed);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QStringList, stored);
    QFETCH(QString, message);
    QFETCH(bool, staysOpen);
    ProgramFixture program(places, books);
    program.start();
    // Set before the editor opens, because the warning box comes up, and has to be answered, while
    // the click on Button1 is still being handled.
    program.modals().setAnswer(answer);
    bool open = false;
    // The first function opens the editor and the second acts while it is shown. Whether it stayed
    // open has to be noted inside the second, since the call returns only after the editor is done
    // with.
    QVERIFY(program.modals().whileShown(Form2, [] { Form1->N7->trigger(); }, [&] {
        Form2->Edit1->setText(QStringLiteral("Булгаков М. А."));
        Form2->Edit2->setText(QStringLiteral("Мастер и Маргарита"));
        // Inside the lambda a failed QVERIFY leaves only the lambda; the test is still marked as
        // failed.
        QVERIFY(pickFromList(Form2->ComboBox1, QStringLiteral("Дача")));
        // The number is typed key by key and not set as text, so the field's own handling of input
        // takes part.
        Form2->Edit6->setFocus();
        typeText(Form2->Edit6, typed);
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        runQueued();
        open = Form2->isVisible();
    }));
    QCOMPARE(open, staysOpen);
    QCOMPARE(program.catalogue().rows(isbnRows), stored);
    // A refused save must leave the book out as well, not only its number: four rows stay four.
    QCOMPARE(program.catalogue().rows(bookRows).size(), staysOpen ? 4 : 5);
    const QStringList told = program.modals().messages();
    if (message.isEmpty()) {
        QVERIFY2(told.isEmpty(), qPrintable(told.join('\n')));
    } else {
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(message), qPrintable(told.first()));
    }
}

// "Изменить книгу" shows the number as typed; erasing it takes it away.
void TestIsbn::editorShowsStoredAndRemoves()
{
    ProgramFixture program(places, books);
    // Written to the table before the program starts, so the editor has to read it from the
    // catalogue.
    program.catalogue().exec(QStringLiteral("INSERT INTO BookIsbn VALUES (2, '080442957X', '9780804429573')"));
    program.start();
    QVERIFY(selectBookRow("2"));
    QString shown;
    QVERIFY(program.modals().whileShown(Form2, [] { Form1->N8->trigger(); }, [&] {
        // Read before the field is erased; the save that follows has to turn the empty field into
        // a removed row.
        shown = Form2->Edit6->text();
        Form2->Edit6->clear();
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    QCOMPARE(shown, QStringLiteral("080442957X"));
    QVERIFY(program.catalogue().rows(isbnRows).isEmpty());
    // Another book shows no number from the one before.
    QVERIFY(selectBookRow("1"));
    // Form2 is opened a second time, so text left in the field from book 2 would show up here.
    QVERIFY(program.modals().whileShown(Form2, [] { Form1->N8->trigger(); }, [&] { shown = Form2->Edit6->text(); }));
    QCOMPARE(shown, QString());
}

// A scanner ends the number with Enter: in the ISBN field it saves nothing.
void TestIsbn::enterInIsbnDoesNotSave()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    bool open = false;
    QVERIFY(program.modals().whileShown(Form2, [] { Form1->N8->trigger(); }, [&] {
        Form2->activateWindow();
        Form2->Edit6->setFocus();
        typeText(Form2->Edit6, QStringLiteral("9785170904341"));
        // Return on the main keys and Enter on the number pad are different keys in Qt, and a
        // dialog's default button reacts to both, so each is tried.
        QTest::keyClick(Form2->Edit6, Qt::Key_Return);
        QTest::keyClick(Form2->Edit6, Qt::Key_Enter);
        runQueued();
        open = Form2->isVisible();
    }));
    QVERIFY(open);
    QVERIFY(program.catalogue().rows(isbnRows).isEmpty());
    QVERIFY(program.modals().messages().isEmpty());
}

// When the number cannot be written, the book is not written either.
void TestIsbn::bookAndIsbnWrittenTogether()
{
    ProgramFixture program(places, books);
    // A table that refuses every number (a trigger would keep the catalogue from opening at all).
    program.catalogue().exec(QStringLiteral("DROP TABLE BookIsbn; CREATE TABLE BookIsbn (Book INTEGER PRIMARY KEY "
                                            "REFERENCES Books (IDKey), Typed TEXT NOT NULL CHECK (Typed = 'запрещено'), "
                                            "Isbn13 TEXT NOT NULL)"));
    program.start();
    QVERIFY(selectBookRow("1"));
    bool open = false;
    QVERIFY(program.modals().whileShown(Form2, [] { Form1->N8->trigger(); }, [&] {
        // The title changes together with the number. Had the book been written on its own, the
        // new title would show in the comparison of the first row below.
        Form2->Edit2->setText(QStringLiteral("Война и мир, том 1"));
        Form2->Edit6->setText(QStringLiteral("9785170904341"));
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        runQueued();
        open = Form2->isVisible();
        Form2->Edit6->clear();
    }));
    QVERIFY(open);
    QCOMPARE(program.modals().messages().size(), 1);
    QCOMPARE(program.catalogue().rows(bookRows).first(), QStringLiteral("1|Толстой Л. Н.|Война и мир|1"));
    QVERIFY(program.catalogue().rows(isbnRows).isEmpty());
}

// Another copy gives the book a number while it is open here: the save is
// refused like any other change made meanwhile, and tells the number.
void TestIsbn::isbnChangedElsewhere()
{
    ProgramFixture program(places, books);
    program.start();
    QVERIFY(selectBookRow("1"));
    QStringList told;
    QVERIFY(program.modals().whileShown(Form2, [] { Form1->N8->trigger(); }, [&] {
        // Added after the editor has loaded the book, so what it loaded, no number, no longer
        // matches the catalogue.
        program.catalogue().exec(
            QStringLiteral("INSERT INTO BookIsbn VALUES (1, '5170904347', '9785170904341')"));
        // Only the note is edited. The Books row is unchanged elsewhere, so the refusal can come
        // from the number alone.
        Form2->Edit3->setText(QStringLiteral("Подарок"));
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        runQueued();
        told = program.modals().takeMessages();
    }));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("изменили в другом окне")), qPrintable(told.first()));
    QVERIFY2(told.first().contains(QStringLiteral("ISBN: 5170904347")), qPrintable(told.first()));
    // The number given meanwhile survives, and the note typed here is not written.
    QCOMPARE(program.catalogue().rows(isbnRows), QStringList{"1|5170904347|9785170904341"});
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Des FROM Books WHERE IDKey = 1")),
             QStringList{"ISBN на обложке стёрт"});
}

void TestIsbn::repeatByIsbn_data()
{
    QTest::addColumn<QString>("key");      // the book changed; "" to add
    QTest::addColumn<QString>("typed");    // into the ISBN field
    QTest::addColumn<QString>("question"); // "" when none is asked

    // Books 2 and 3 have the number, in its two forms.
    const QString both = QStringLiteral("Пушкин А. С. — Евгений Онегин, место «Дача»;\n"
                                        "Чехов А. П. — Рассказы, место «Кабинет»");
    // The question lists the books having the number in key order, 2 and then 3, although they
    // store it in different forms.
    QTest::newRow("add with another book's number")
        << "" << "978-5-17-090434-1" << "Эта книга уже есть:\n" + both + ".\n\nДобавить ещё один экземпляр?";
    QTest::newRow("add with the ISBN-10 of another book's number")
        << "" << "5-17-090434-7" << "Эта книга уже есть:\n" + both + ".\n\nДобавить ещё один экземпляр?";
    QTest::newRow("add with a number no book has") << "" << "9780804429573" << "";
    // Changing a book words the question differently from adding one, both at the start and at the
    // end.
    QTest::newRow("change into another book's number")
        << "1" << "9785170904341" << "Такая книга уже есть:\n" + both + ".\n\nСохранить всё равно?";
    // Book 3 stores 5170904347 and now gets 9785170904341. The typed form differs but the 13-digit
    // form is the same, so sharing it with book 2 is nothing new and nothing is asked.
    QTest::newRow("change keeping a shared number") << "3" << "9785170904341" << "";
}

// Equal ISBNs make books the same whatever their authors and titles: the
// save asks, naming the book with the number, and "no" writes nothing.
void TestIsbn::repeatByIsbn()
{
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(QString, question);
    ProgramFixture program(places, books);
    program.catalogue().exec(QStringLiteral("INSERT INTO BookIsbn VALUES (2, '9785170904341', '9785170904341'), "
                                            "(3, '5170904347', '9785170904341')"));
    // Taken after the numbers are inserted and before the program starts, so any later difference
    // comes from the save.
    const QStringList booksBefore = program.catalogue().rows(bookRows);
    const QStringList isbnsBefore = program.catalogue().rows(isbnRows);
    program.start();
    program.modals().setAnswer(QMessageBox::No);
    if (!key.isEmpty())
        QVERIFY(selectBookRow(key));
    QVERIFY(program.modals().whileShown(
        Form2, [&] { (key.isEmpty() ? Form1->N7 : Form1->N8)->trigger(); }, [&] {
            if (key.isEmpty()) {
                Form2->Edit1->setText(QStringLiteral("Булгаков М. А."));
                Form2->Edit2->setText(QStringLiteral("Мастер и Маргарита"));
                QVERIFY(pickFromList(Form2->ComboBox1, QStringLiteral("Кабинет")));
            }
            // Serves as a mark: when no question is expected, finding this note in Books proves
            // that the save went through.
            Form2->Edit3->setText(QStringLiteral("сверено"));
            Form2->Edit6->setText(typed);
            QTest::mouseClick(Form2->Button1, Qt::LeftButton);
            runQueued();
            // After "no" the editor stays on the screen and has to be closed for the test to go
            // on.
            if (Form2->isVisible())
                Form2->close();
        }));
    // The whole list is compared, so a second box, or one shown where none is expected, fails the
    // row.
    QCOMPARE(program.modals().messages(), question.isEmpty() ? QStringList() : QStringList{question});
    if (!question.isEmpty()) {
        QCOMPARE(program.catalogue().rows(bookRows), booksBefore);
        QCOMPARE(program.catalogue().rows(isbnRows), isbnsBefore);
    } else {
        QVERIFY(program.catalogue().rows(QStringLiteral("SELECT Des FROM Books")).contains("сверено"));
    }
}

void TestIsbn::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("isbn"); // the box keeps the focus and its text selected

    // Book 2 has 5170904347 (ISBN-10), book 4 its 13-digit form with hyphens;
    // book 3 has the ten digits in its note.
    QTest::newRow("ISBN-10") << "5170904347" << QStringList{"2", "3", "4"} << true;
    // With hyphens the text matches no note, so book 3 drops out and only the books that store the
    // number remain.
    QTest::newRow("ISBN-10 with hyphens") << "5-17-090434-7" << QStringList{"2", "4"} << true;
    QTest::newRow("ISBN-13") << "9785170904341" << QStringList{"2", "4"} << true;
    QTest::newRow("ISBN-13 with spaces") << "978 5 17 090434 1" << QStringList{"2", "4"} << true;
    QTest::newRow("X as Ч") << "080442957ч" << QStringList{"1"} << true;
    // The number is accepted despite its check digit and looked up ending in 7, which no book has.
    // The list is empty, but the box still behaves as after a scan.
    QTest::newRow("wrong check digit as stored") << "9785170904347" << QStringList{} << true;
    QTest::newRow("text") << "ISBN" << QStringList{"1"} << false;
    // Nine digits are searched for as text and match the note of book 3. Book 2's stored
    // 5170904347 begins with them too and is not listed: stored numbers are matched whole, not in
    // part.
    QTest::newRow("too short is text") << "517090434" << QStringList{"3"} << false;
}

// A scanned number finds the books with it as well as what the text finds,
// and the next scan replaces it.
void TestIsbn::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    QFETCH(bool, isbn);
    ProgramFixture program(places, books);
    program.catalogue().exec(QStringLiteral("INSERT INTO BookIsbn VALUES (1, '080442957X', '9780804429573'), "
                                            "(2, '5170904347', '9785170904341'), "
                                            "(4, '9785170904341', '9785170904341')"));
    program.start();
    Form1->activateWindow();
    // The focus checks below mean something only in an active window, as
    // QApplication::focusWidget() gives nothing otherwise.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Form1->Edit1->setFocus();
    Form1->Edit1->clear();
    typeText(Form1->Edit1, text);
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    QCOMPARE(listedKeys(), keys);
    // Compared with the flag, not merely checked for true: after a search for plain text the focus
    // must have left the box.
    QCOMPARE(QApplication::focusWidget() == Form1->Edit1, isbn);
    // With the whole text selected, the first character of the next scan overwrites it.
    QCOMPARE(Form1->Edit1->selectedText() == text, isbn);
}

// Supplies main() with the application object that the windows need. The moc file is included
// after it because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestIsbn)
#include "tst_isbn.moc"
