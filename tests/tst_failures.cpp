// What the user is told when the catalogue fails or refuses: the cause in
// Russian, in the catalogue's terms, naming the file where the file is the
// problem, with the engine's own words only behind the details button; at
// start-up once; a window whose list rebuild keeps failing can still be left;
// Qt's own texts in Russian.

#include "ProgramFixture.h"
#include "SystemLimits.h"
#include "data/EngineCalls.h"
#include "Typing.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a comparison of two
// results means something only where the file is known to be readable.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The short name "Кабинет" is reused by refusals(): once as the name that is already taken, once
// as the place picked in the editor. Renaming it here breaks both.
const QList<PlaceRow> places = {
    {"Кабинет", "Кабинет, письменный стол"},
    {"Гостиная", "Гостиная, шкаф у окна"},
};

const QList<BookRow> books = {
    {"Толстой Л. Н.", "Война и мир", 1, ""},
    {"Пушкин А. С.", "Евгений Онегин", 2, ""},
};

// The fixed order by IDKey lets two results be compared as plain lists: they differ only if the
// rows themselves differ.
const QString allBooks = QStringLiteral("SELECT IDKey, Avtor, Name, Place, Des FROM Books ORDER BY IDKey");

// Messages are searched for this exact spelling, so it has to be absolute and use the platform's
// own separators.
QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Straight to the file, beside the program: a lock another program holds.
class OtherProgram
{
public:
    // Opened without SQLITE_OPEN_CREATE, so a wrong path makes the later exec() return false
    // instead of leaving a new empty database behind.
    explicit OtherProgram(const QString &path)
    {
        sqlite3_open_v2(engine::filePath(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    }
    // Ends the transaction that exec("BEGIN IMMEDIATE") left open, and with it the lock. With no
    // transaction open the ROLLBACK fails harmlessly, so its result is ignored.
    ~OtherProgram()
    {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
    bool exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3 *db_ = nullptr;
};

// Runs on a connection that the caller owns; it is neither opened nor closed here. Needed for
// settings that live in one connection and not in the file.
bool execOn(sqlite3 *db, const QString &sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Every page after the first overwritten: the schema still reads, the rows do not.
bool damage(const QString &path)
{
    QFile file(path);
    // ReadWrite keeps the existing content, where WriteOnly would truncate it. A file of 4096
    // bytes or less has nothing after its first page, so it counts as a failure.
    if (!file.open(QIODevice::ReadWrite) || file.size() <= 4096)
        return false;
    file.seek(4096);
    // The length stays the same: in a file of 12288 bytes the last 8192 are overwritten and the
    // first 4096 stay as they were. A short write returns false.
    return file.write(QByteArray(int(file.size() - 4096), char(0xA5))) == file.size() - 4096;
}

} // namespace

// Qt Test pairs each slot with the one named like it plus _data and runs it once per row. Every
// run builds its own ProgramFixture, so what one row does to its catalogue does not reach the
// next.
class TestFailures : public QObject
{
    Q_OBJECT
private slots:
    void opening_data();
    void opening();
    void refusals_data();
    void refusals();
    void wayOut_data();
    void wayOut();
    void qtTextsInRussian();
};

// The catalogue file is not usable when the program starts: one box, the cause
// and the file, the engine's words behind the details button; the program runs on.
void TestFailures::opening_data()
{
    // The column names must match the QFETCH names in opening(). Each of the key words has to
    // occur in the box text, not just one of them.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("keyWords");
    // This row has no branch in opening(): the fixture's catalogue lies under another name, and
    // that alone leaves db.mdb missing.
    QTest::newRow("missing") << "missing" << QStringList{"не найден", "stellana-catalogue", "stellana-import"};
    QTest::newRow("a folder") << "folder" << QStringList{"лежит папка", "stellana-catalogue"};
    QTest::newRow("unreadable") << "unreadable" << QStringList{"Нет права читать", "chmod"};
    QTest::newRow("zero-length file") << "empty" << QStringList{"не каталог книг", "нет ни одной таблицы"};
    QTest::newRow("not SQLite") << "text" << QStringList{"не каталог книг", "не база данных SQLite"};
    QTest::newRow("another SQLite database") << "other" << QStringList{"не каталог книг", "нет таблицы Books"};
    QTest::newRow("a column missing") << "column" << QStringList{"не каталог книг", "нет столбца Des"};
    QTest::newRow("damaged") << "damaged" << QStringList{"повреждён", "резервной копии"};
    // Refused before the first write: it would delete books at every insert.
    QTest::newRow("a trigger on Books") << "trigger"
                                        << QStringList{"не открыт", "лишний объект: триггер keep_one (на таблице Books)",
                                                       "резервной копии"};
}

void TestFailures::opening()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, keyWords);
    // These situations start from a good catalogue at db.mdb and then spoil it. The others need
    // that name free, since mkdir, for one, would fail on an existing file; their catalogue is
    // created as elsewhere.mdb.
    const bool catalogueFirst = situation == "unreadable" || situation == "other"
                                || situation == "column" || situation == "damaged" || situation == "trigger";
    ProgramFixture program(places, books,
                           catalogueFirst ? QStringLiteral("db.mdb") : QStringLiteral("elsewhere.mdb"));
    const QString path = QDir(program.folder()).filePath(QStringLiteral("db.mdb"));
    if (situation == "folder") {
        QVERIFY(QDir(program.folder()).mkdir(QStringLiteral("db.mdb")));
    } else if (situation == "unreadable") {
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        // Permission bits do not hold back root, so the probe tries the read itself. If it
        // succeeds, the situation cannot be produced and the row is skipped.
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("this user reads any file (root)");
    } else if (situation == "empty" || situation == "text") {
        QFile file(path);
        // Opening for writing already creates the zero-length file that the "empty" row needs;
        // only "text" goes on to write. Its line is 22 bytes in UTF-8, so 200 of them make 4400
        // bytes, well past the 100-byte header by which SQLite knows its files.
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (situation == "text")
            file.write(QByteArray("Список книг\n").repeated(200));
    } else if (situation == "other") {
        // What remains is a valid SQLite database with only a foreign table in it, so the
        // complaint has to be about the missing Books and not about the file format.
        program.catalogue().exec(QStringLiteral("DROP TABLE Books"));
        program.catalogue().exec(QStringLiteral("DROP TABLE Place"));
        program.catalogue().exec(QStringLiteral("CREATE TABLE Notes (Text TEXT)"));
    } else if (situation == "column") {
        program.catalogue().exec(QStringLiteral("ALTER TABLE Books DROP COLUMN Des"));
    } else if (situation == "damaged") {
        QVERIFY(damage(path));
    } else if (situation == "trigger") {
        // Creating the trigger changes no rows; it would fire on the next insert and leave just
        // the new book, deleting the two that are there.
        program.catalogue().exec(QStringLiteral("CREATE TRIGGER keep_one AFTER INSERT ON Books BEGIN "
                                                "DELETE FROM Books WHERE IDKey <> new.IDKey; END"));
    }
    // Must be read before start(), as it is the reference for the check that opening the file
    // wrote nothing to it.
    const QByteArray before = situation == "trigger" ? fileBytes(path) : QByteArray();

    program.start();
    QTRY_COMPARE(program.modals().boxes().size(), 1);
    const ModalDriver::Box box = program.modals().boxes().first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, Application->Title());
    QVERIFY2(box.text.contains(QStringLiteral("«%1»").arg(shownPath(path))), qPrintable(box.text));
    for (const QString &words : keyWords)
        QVERIFY2(box.text.contains(words), qPrintable(words + " / " + box.text));
    QVERIFY2(!box.details.isEmpty() && !box.text.contains(box.details), qPrintable(box.details));
    // The program runs on with an empty list, and the file is left as it was.
    QVERIFY(Form1->isVisible());
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 0);
    // SQLite can create a missing database on opening; the program must not leave an empty
    // catalogue where there was none.
    if (situation == "missing")
        QVERIFY(!QFileInfo::exists(path));
    // Comparing bytes is stricter than comparing rows: it also catches a change in the file header
    // or the schema.
    if (situation == "trigger")
        QCOMPARE(fileBytes(path), before);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Refusals and failures while the program runs, each through the window where
// the user meets it.
void TestFailures::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("keyWords");
    QTest::addColumn<QString>("named"); // what the text must name: "file", "folder" or nothing
    QTest::newRow("author over 255 characters")
        << "long author" << QStringList{"Автор книги", "256 знаков", "не больше 255"} << "";
    QTest::newRow("empty short name") << "empty short name" << QStringList{"Не заполнено краткое название места"} << "";
    QTest::newRow("short name taken")
        << "short name taken" << QStringList{"Место с кратким названием «Кабинет» уже есть", "другое название"} << "";
    QTest::newRow("held by another program")
        << "busy" << QStringList{"занят другой программой", "Изменение не записано", "повторите"} << "file";
    QTest::newRow("disk full") << "full" << QStringList{"не хватает места", "Изменение не записано"} << "file";
    QTest::newRow("replaced while open")
        << "replaced" << QStringList{"переместили или заменили", "Изменение не записано", "F5"} << "file";
    QTest::newRow("journal name taken by a folder")
        << "journal folder" << QStringList{"db.mdb-journal", "это не файл", "Уберите"} << "file";
    QTest::newRow("folder not writable")
        << "folder read-only" << QStringList{"нельзя записывать", "db.mdb-journal", "Разрешите запись"} << "folder";
}

void TestFailures::refusals()
{
    QFETCH(QString, situation);
    // A non-null reason concerns only the "replaced" row, which renames another file over the open
    // one; the other rows run regardless.
    if (const char *why = openCatalogueCannotBeMoved(); why && situation == "replaced")
        QSKIP(why);
    QFETCH(QStringList, keyWords);
    QFETCH(QString, named);
    ProgramFixture program(places, books);
    const QString path = program.catalogue().path();
    const QStringList before = program.catalogue().rows(allBooks);
    if (situation == "folder read-only") {
        // Read and enter, but no write: the catalogue inside can still be opened, while no new
        // file, such as the journal, can be created next to it.
        QFile::setPermissions(program.folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (QFileInfo(program.folder()).isWritable()) {
            QFile::setPermissions(program.folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ExeOwner);
            QSKIP("this user writes into any folder (root)");
        }
    }
    program.start();
    // The start must be silent even in a read-only folder. It also means that the single box
    // counted at the end comes from the refused change.
    QVERIFY(program.modals().boxes().isEmpty());

    if (situation.contains("short name")) {
        QVERIFY(program.modals().whileShown(Form3, [] { Form1->N6->trigger(); }, [&] {
            QTest::mouseClick(Form3->Button2, Qt::LeftButton);
            // In the "empty short name" row nothing is typed, and the save is tried with the field
            // as it stands.
            if (situation == "short name taken")
                typeText(Form3->DBEdit1, QStringLiteral("Кабинет"));
            QTest::mouseClick(Form3->Button5, Qt::LeftButton);
            QTest::mouseClick(Form3->Button6, Qt::LeftButton);
        }));
    } else {
        // Declared outside the lambda so that the lock is released even if a failed check leaves
        // the lambda early. A failing QVERIFY in there returns from the lambda only, not from the
        // test.
        std::unique_ptr<OtherProgram> other;
        QVERIFY(program.modals().whileShown(Form2, [] { Form1->N7->trigger(); }, [&] {
            // 256 characters are one more than the 255 allowed. In UTF-8 they take 512 bytes, so
            // the number in the message shows that characters are counted and not bytes.
            Form2->Edit1->setText(situation == "long author" ? QString(256, QChar(0x0416))
                                                             : QStringLiteral("Гоголь Н. В."));
            Form2->Edit2->setText(QStringLiteral("Нос"));
            // A long note needs pages the file does not have yet.
            Form2->Edit3->setText(QString(20000, QChar(0x044F)));
            QVERIFY(pickFromList(Form2->ComboBox1, QStringLiteral("Кабинет")));
            if (situation == "busy") {
                other = std::make_unique<OtherProgram>(path);
                // BEGIN IMMEDIATE takes the write lock at once, without changing anything, so the
                // program's own attempt to write finds the file busy.
                QVERIFY(other->exec("BEGIN IMMEDIATE"));
            } else if (situation == "full") {
                // max_page_count holds for one connection, so it has to be set on the program's
                // own handle. The limit equals the present size, for example 12288 / 4096 = 3
                // pages, and the first additional page fails as on a full disk.
                sqlite3 *db = Form1->ADOConnection1->handle();
                QVERIFY(execOn(db, QStringLiteral("PRAGMA max_page_count = %1")
                                       .arg(QFileInfo(path).size() / 4096)));
            } else if (situation == "replaced") {
                // The copy has the same content, so only the identity of the file changes: the
                // program still holds the old one while the path leads to the new one. std::rename
                // is used because QFile::rename refuses to replace an existing file.
                QVERIFY(QFile::copy(path, path + ".copy"));
                QCOMPARE(std::rename(QFile::encodeName(path + ".copy").constData(),
                                     QFile::encodeName(path).constData()),
                         0);
            } else if (situation == "journal folder") {
                // This is the name SQLite gives its rollback journal, so the journal cannot be
                // created while the folder is there.
                QVERIFY(QDir(program.folder()).mkdir(QStringLiteral("db.mdb-journal")));
            }
            QTest::mouseClick(Form2->Button1, Qt::LeftButton);
            // The editor stays open with what it holds; put things right and leave.
            QVERIFY(Form2->isVisible());
            QCOMPARE(Form2->Edit2->text(), QStringLiteral("Нос"));
            // The cause has to be gone before the window is left, because closing reads the
            // catalogue again and a second box would break the count below. The steps that do not
            // apply to the current row change nothing.
            other.reset();
            QDir(program.folder()).rmdir(QStringLiteral("db.mdb-journal"));
            QFile::setPermissions(program.folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ExeOwner);
            QTest::mouseClick(Form2->Button2, Qt::LeftButton);
        }));
    }
    QCOMPARE(program.modals().boxes().size(), 1);
    const ModalDriver::Box box = program.modals().boxes().first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    for (const QString &words : keyWords)
        QVERIFY2(box.text.contains(words), qPrintable(words + " / " + box.text));
    // The folder is looked for with its closing quote, because its bare path is also the beginning
    // of every file path inside it. The file is looked for without quotes, so a longer name such
    // as db.mdb-journal counts too. An empty value asks for no path.
    if (named == "file")
        QVERIFY2(box.text.contains(shownPath(path)), qPrintable(box.text));
    else if (named == "folder")
        QVERIFY2(box.text.contains(QStringLiteral("«%1»").arg(shownPath(program.folder()))),
                 qPrintable(box.text));
    // The engine's words are kept, but only as the details.
    QVERIFY2(!box.details.isEmpty() && !box.text.contains(box.details), qPrintable(box.details));
    // Nothing was written, and nothing was reported as written.
    QCOMPARE(program.catalogue().rows(allBooks), before);
}

void TestFailures::wayOut_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("closeAnyway");
    QTest::newRow("editor, started without a catalogue, closed anyway") << "editor" << true;
    QTest::newRow("editor, kept open") << "editor" << false;
    QTest::newRow("places window, closed anyway") << "places" << true;
    QTest::newRow("places window, kept open") << "places" << false;
}

// The list rebuild that closing runs keeps failing: the first failure keeps
// the window open; from the second on, the error box also offers to close it
// anyway, saying that unsaved text will be lost.
void TestFailures::wayOut()
{
    QFETCH(QString, window);
    QFETCH(bool, closeAnyway);
    const bool editor = window == "editor";
    // Only the places rows move the catalogue while the program has it open; the editor rows never
    // have one at that path to begin with.
    if (const char *why = openCatalogueCannotBeMoved(); why && !editor)
        QSKIP(why);
    // The editor's case as the user meets it: no catalogue from the start.
    ProgramFixture program(places, books, editor ? QStringLiteral("elsewhere.mdb") : QStringLiteral("db.mdb"));
    const QString path = QDir(program.folder()).filePath(QStringLiteral("db.mdb"));
    program.start();
    // The editor rows start without a catalogue and get the start-up box; the places rows must
    // start silently. The messages are then taken away, so that the counts 1 and 2 below refer to
    // the attempts to close.
    QTRY_COMPARE(program.modals().boxes().size(), editor ? 1 : 0);
    program.modals().takeMessages();
    TForm *form = editor ? static_cast<TForm *>(Form2) : static_cast<TForm *>(Form3);
    QPushButton *leave = editor ? Form2->Button2 : Form3->Button7; // "Отмена", "Закрыть"
    // The results are collected here and checked after the window has closed. A failed QVERIFY
    // inside the handler would leave it early, with the modal window still open and trigger()
    // never returning.
    bool stillOpenAfterFirst = false;
    bool stillOpenAfterSecond = false;
    bool shown = false;
    // Has to be registered before the menu action is triggered, since the action does not return
    // until the window is closed.
    program.modals().onNextModal([&](QWidget *w) {
        shown = w == form;
        // Moved away only now, so that the places window itself still opens on a working
        // catalogue.
        if (!editor)
            QFile::rename(path, path + ".away");
        QTest::mouseClick(leave, Qt::LeftButton);
        stillOpenAfterFirst = QTest::qWaitFor([&] { return program.modals().boxes().size() == 1; });
        // Lets a close that is already under way finish, so that isVisible() shows the final state
        // and not one in between.
        QCoreApplication::processEvents();
        stillOpenAfterFirst = stillOpenAfterFirst && form->isVisible();
        // The answer must be arranged before the click, because the box is modal and appears
        // during it. Discard is the button that closes the window anyway.
        if (closeAnyway)
            program.modals().onNextModal(
                [](QWidget *box) { ModalDriver::answerBox(box, QMessageBox::Discard); });
        QTest::mouseClick(leave, Qt::LeftButton);
        const bool second = QTest::qWaitFor([&] { return program.modals().boxes().size() == 2; });
        QCoreApplication::processEvents();
        stillOpenAfterSecond = second && form->isVisible();
        // If the window were left open here, its modal loop would go on and the test would hang,
        // so it is closed once the cause is removed.
        if (form->isVisible()) {
            // Kept open: once the catalogue is back, the window closes as usual.
            if (editor)
                program.catalogue().exec(QStringLiteral("VACUUM INTO '%1'").arg(path));
            else
                QFile::rename(path + ".away", path);
            QTest::mouseClick(leave, Qt::LeftButton);
        }
    });
    if (editor)
        Form1->N7->trigger();
    else
        Form1->N6->trigger();
    QVERIFY(shown);
    QVERIFY(!form->isVisible());
    QVERIFY(stillOpenAfterFirst);
    // With closeAnyway true the window must be gone after the second attempt; with false it must
    // still be there.
    QCOMPARE(stillOpenAfterSecond, !closeAnyway);
    const QList<ModalDriver::Box> boxes = program.modals().boxes();
    QCOMPARE(boxes.size(), 2);
    // The way out is offered from the second failure on: the first box must lack the Discard
    // button and the second must have it, with the same main text in both.
    QVERIFY(!(boxes[0].buttons & QMessageBox::Discard));
    QVERIFY(boxes[1].buttons & QMessageBox::Discard);
    for (const ModalDriver::Box &box : boxes)
        QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(boxes[1].text == boxes[0].text);
    // Puts the catalogue back for the places row that closed anyway. In the other rows there is no
    // ".away" file left, and the call does nothing.
    QFile::rename(path + ".away", path);
}

// Standard buttons and the context menu of a text field speak Russian.
void TestFailures::qtTextsInRussian()
{
    ProgramFixture program(places, books);
    program.start();
    // The box is never shown; its standard buttons have their texts as soon as it is built. The
    // '&' that marks a shortcut letter is removed, as it would spoil the comparison.
    QMessageBox box(QMessageBox::Question, Application->Title(), QStringLiteral("Удалить?"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove('&'), QStringLiteral("Отмена"));
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Да"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove('&'), QStringLiteral("Нет"));
    // createStandardContextMenu() hands the menu over to the caller, who must delete it.
    std::unique_ptr<QMenu> menu(Form1->Edit1->createStandardContextMenu());
    QStringList texts;
    for (QAction *action : menu->actions()) {
        // An action text may carry its shortcut after a tab: "&Вставить\tCtrl+V" becomes
        // "Вставить".
        if (!action->isSeparator())
            texts << action->text().remove('&').section('\t', 0, 0);
    }
    QVERIFY2(texts.contains(QStringLiteral("Вставить")), qPrintable(texts.join(", ")));
    QVERIFY2(texts.contains(QStringLiteral("Копировать")), qPrintable(texts.join(", ")));
    // Catches single entries left in English. The two checks above are needed as well, because an
    // empty menu would pass this one.
    for (const char *english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"})
        QVERIFY2(!texts.contains(QString::fromLatin1(english)), english);
}

QTEST_MAIN(TestFailures)
#include "tst_failures.moc"
