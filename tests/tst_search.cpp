// The search: the book list narrowed to the books whose author, title or note
// contain the text of the search box, the text going to the engine as a bound
// value.

#include "ProgramFixture.h"
#include "SystemLimits.h"
#include "Typing.h"
#include "Unit1.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// "Тверью" occurs in a place name but in no author, title or note below, so an empty result for it
// shows that places stay out of the search.
const QList<PlaceRow> places = {
    {"Гостиная", ""},
    {"Дача под Тверью", "Старый дом"},
};

// The expected results name books by their position here, counted from 1, so a row added anywhere
// but at the end shifts the keys that the tests expect. The number inside a row picks its place,
// also counted from 1.
const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, "Собрание сочинений"},     // 1
    {"ТОЛСТОЙ А. Н.", "Хождение по мукам", 2, ""},                 // 2
    {"Пушкин А. С.", "Ёжик в тумане", 1, "50% скидка"},            // 3
    {"O'Brien F.", "The Third Policeman", 2, "на английском"},     // 4
    {"Носов Н. Н.", "Незнайка", 1, "Ещё не читана"},               // 5
};

// Reads the first column of the grid's rows and sorts it, so the tests don't depend on the grid's
// own order. The sort compares text: a tenth book would put "10" before "2".
QStringList listedKeys()
{
    QStringList keys;
    TDBGrid *grid = Form1->DBGrid1;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        keys << grid->model()->index(r, 0).data().toString();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this first and then runs search() once for each row it adds.
    void search_data();
    void search();
    void enterRunsSearchAndReachesBox();
    void resizeBringsBackFullList();
    void failedSearchLeavesReadersUnbound();
};

void TestSearch::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("empty text lists every book") << "" << QStringList{"1", "2", "3", "4", "5"};
    QTest::newRow("Cyrillic case folded") << "толстой" << QStringList{"1", "2"};
    QTest::newRow("upper case finds lower") << "ВОЙНА" << QStringList{"1"};
    // Matches "Ёжик", so this row needs the case and the letter ё folded together.
    QTest::newRow("е finds ё") << "ежик" << QStringList{"3"};
    QTest::newRow("ё finds е") << "нёзнайка" << QStringList{"5"};
    // The wildcard stands for " и " in "Война и мир".
    QTest::newRow("percent is a wildcard") << "Война%мир" << QStringList{"1"};
    QTest::newRow("percent typed as text") << "50%" << QStringList{"3"};
    // The underscore takes the place of the "h" in "The Third".
    QTest::newRow("underscore is one character") << "T_e Third" << QStringList{"4"};
    QTest::newRow("apostrophe") << "O'Brien" << QStringList{"4"};
    // Spliced into the statement, the quote would end the literal and "or 1=1" would list all five
    // books; as a bound value it is text that no book contains.
    QTest::newRow("statement text is not spliced") << "' or 1=1 --" << QStringList{};
    QTest::newRow("found in the note") << "английском" << QStringList{"4"};
    QTest::newRow("place name is not searched") << "Тверью" << QStringList{};
    // "Война и мир" ends right after "мир", so the trailing space prevents a match; trimmed, the
    // text would find book 1.
    QTest::newRow("not trimmed") << " мир " << QStringList{};
    QTest::newRow("nothing found") << "Гоголь" << QStringList{};
}

void TestSearch::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    ProgramFixture program(places, books);
    program.start();
    Form1->Edit1->setText(text);
    QTest::mouseClick(Form1->ToolButton9, Qt::LeftButton);
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(listedKeys(), keys);
    QCOMPARE(Form1->DBGrid1->model()->columnCount(), 5);
    // The cast cuts the fraction off: a Width() of 801 gives 225.3 and so 225.
    QCOMPARE(Form1->DBGrid1->columnWidth(4), int((Form1->Width() - 50) * 0.3));
    // The readers are bound again: the first listed row, or nothing.
    QCOMPARE(Form1->DBEdit1->DataField(), QStringLiteral("№"));
    QCOMPARE(Form1->DBEdit5->DataField(), QStringLiteral("Примечание"));
    // Compares with the grid's own first row and not with the first of the sorted keys, which may
    // belong to another row.
    if (!keys.isEmpty())
        QCOMPARE(Form1->DBEdit1->text(), Form1->DBGrid1->model()->index(0, 0).data().toString());
    else
        QCOMPARE(Form1->DBEdit1->text(), QString());
    // The text stays in the box.
    QCOMPARE(Form1->Edit1->text(), text);
}

void TestSearch::enterRunsSearchAndReachesBox()
{
    ProgramFixture program(places, books);
    program.start();
    Form1->Edit1->setFocus();
    // The spy has to exist before the key is sent, as it records only later signals.
    QSignalSpy returns(Form1->Edit1, &QLineEdit::returnPressed);
    typeText(Form1->Edit1, QStringLiteral("мук"));
    QCOMPARE(listedKeys().size(), 5); // typing alone does not search
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    QCOMPARE(listedKeys(), QStringList{"2"});
    QCOMPARE(returns.count(), 1); // the box got the key as well
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("мук"));
    QCOMPARE(Form1->DBEdit3->text(), QStringLiteral("Хождение по мукам"));
}

void TestSearch::resizeBringsBackFullList()
{
    ProgramFixture program(places, books);
    program.start();
    Form1->Edit1->setText(QStringLiteral("Пушкин"));
    Form1->ToolButton9Click(Form1);
    QCOMPARE(listedKeys(), QStringList{"3"});
    Form1->resize(Form1->width() - 21, Form1->height());
    // The reload may come after resize() returns, so the check is retried while events are
    // processed.
    QTRY_COMPARE(listedKeys().size(), 5);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("Пушкин"));
}

void TestSearch::failedSearchLeavesReadersUnbound()
{
    if (const char *why = openCatalogueCannotBeMoved())
        QSKIP(why);
    ProgramFixture program(places, books);
    program.start();
    // The relative name works because the program runs with the catalogue's folder as its current
    // directory.
    QVERIFY(QFile::rename(QStringLiteral("db.mdb"), QStringLiteral("moved.mdb")));
    Form1->Edit1->setText(QStringLiteral("Толстой"));
    QTest::mouseClick(Form1->ToolButton9, Qt::LeftButton);
    const QStringList messages = program.modals().messages();
    // A failed comparison leaves the test here, so first() below is not called on an empty list.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QStringLiteral("db.mdb")), qPrintable(messages.first()));
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 0);
    QCOMPARE(Form1->DBGrid1->FieldCount(), 0);
    for (TDBEdit *reader : {Form1->DBEdit1, Form1->DBEdit2, Form1->DBEdit3, Form1->DBEdit4, Form1->DBEdit5}) {
        QCOMPARE(reader->DataField(), QString());
        QCOMPARE(reader->text(), QString());
    }
    QVERIFY(!QFile::exists(QStringLiteral("db.mdb"))); // nothing was created
    // Once the file is back, the next refresh lists the books again.
    QVERIFY(QFile::rename(QStringLiteral("moved.mdb"), QStringLiteral("db.mdb")));
    QTest::mouseClick(Form1->ToolButton3, Qt::LeftButton);
    QCOMPARE(listedKeys().size(), 5);
    QCOMPARE(Form1->DBEdit1->DataField(), QStringLiteral("№"));
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
