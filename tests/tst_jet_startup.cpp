// The program started on a "db.mdb" kept by the older Windows program (a Jet
// file): its message offers to bring the catalogue across, and the program
// does it through the importer's own reading and writing, with its progress,
// its cancelling and its report of a damaged file.

#include "CatalogueDoor.h"
#include "Controls.h"
#include "JetDamage.h"
#include "ProgramFixture.h"
#include "Unit1.h"

#include "Backup.h"
#include "RestoreWindow.h"
#include "SchemaVersion.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// An unreadable file gives an empty array, while an empty but readable one gives a real 32-byte
// digest, so a missing file does not compare equal to one that was there before.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Every file in the folder, hidden ones included, by name.
QStringList folderEntries(const QString &folder)
{
    // Exact comparison with this list is how the tests notice a temporary or journal file left
    // behind; QDir::Files leaves subfolders out.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Plain code-unit order, the same that convertAtStartUp gives its expected list, so the two
    // compare item by item: "db-jet.mdb" comes before "db.mdb" because '-' sorts before '.'.
    names.sort();
    return names;
}

// Takes the keys from the JSON lines kept beside the Jet fixture, so the converted catalogue is
// measured against a separate record of its contents. An unreadable file gives an empty list,
// which cannot equal the keys of a catalogue that has books.
QList<qint64> expectedBookKeys()
{
    QFile file(QFINDTESTDATA("data/jet/books_jet4_cyrillic.expected.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<qint64> keys;
    // A final line break leaves an empty piece after split; it parses to an empty object, whose
    // "table" is not "Books", so it is passed over like the rows of other tables.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        if (row.value(QStringLiteral("table")).toString() == QLatin1String("Books"))
            keys << row.value(QStringLiteral("IDKey")).toInteger();
    }
    // catalogueBookKeys returns its keys ordered by IDKey, so these must be ascending too before
    // the lists are compared.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Reads the keys through a connection of its own, opened for reading, so the result is what the
// file holds and not what the program's window shows.
QList<qint64> catalogueBookKeys(const QString &path)
{
    // Declared before the statement so that it is destroyed after it: a statement has to be
    // finalized before its connection is closed.
    const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Read);
    const catalogue::Statement keys =
        catalogue::prepare(db.get(), "SELECT IDKey FROM Books ORDER BY IDKey", QStringLiteral("прочитать"));
    QList<qint64> result;
    while (catalogue::step(db.get(), keys.get(), QStringLiteral("прочитать")))
        result << sqlite3_column_int64(keys.get(), 0);
    return result;
}

// The caption must match in full, including any '&' that marks a shortcut letter. Hidden buttons
// are passed over, so a window that switches between buttons gives the one a user could press. The
// result is null when none matches, and answerAll clicks it without asking, so its captions have
// to follow the program's wording.
QPushButton *buttonNamed(QWidget *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

// PATH for one test: every program made unfindable.
class PathForTest
{
public:
    // The old value is saved in the initializer, before the body overwrites it.
    explicit PathForTest(const QString &path) : saved_(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
    // A destructor does this because a failing QVERIFY returns from the test at once; PATH is put
    // back on that way out too.
    ~PathForTest() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

// How the test answers the windows the conversion shows, and what it saw.
struct Answers
{
    // A button's caption, or the word "Escape" for the key instead of a button. The same caption
    // answers RestoreJetWindow, where the old file is met through the restore.
    QString atStart = QStringLiteral("Перенести каталог");
    // The caption pressed in the damage report; damagedFile sets it to the salvaging button in
    // some of its rows.
    QString onDamage = QStringLiteral("Закрыть");
    // While this is false the progress window is left alone and the reading runs to its end.
    bool cancelReading = false;

    // From here down to the errors, answerAll fills the fields in. One that is still empty
    // afterwards tells the test that the window was not seen, which is how closeGoesOnAsBefore
    // knows that nothing was converted.
    QString startText, startDetails;
    bool startDetailsHidden = false;
    // The caption if a button has the focus, otherwise the widget's object name; empty if nothing
    // has it.
    QString focusAtStart;
    QString damageReport;
    bool damageSelectable = false;
    QString progressLabel;
    QString convertedText, convertedDetails;
    // The text of each message box in the order shown. Good news lands here too:
    // restoreFromAnotherFile looks for "Каталог восстановлен…" in the last entry.
    QStringList errors;

    QString chosenFile;         // typed into a file dialog
    bool addSame = false;       // the choice to leave out books already there cleared
    QString addPreview;         // the counts before adding to a catalogue with books
    QString addedText;          // the report after
    QString folderText;         // the folder's path when no file manager answers
    QString replaceAnswer = QStringLiteral("Заменить каталог"); // to the restore's question
    QString replaceQuestion;    // what it asked
};

// The one answer for every modal window, queued for each that may appear.
void answerAll(QWidget *window, Answers &answers)
{
    // Message boxes are told by their type, before any object name is looked at, and their text is
    // kept before the box is answered and gone.
    if (auto *box = qobject_cast<QMessageBox *>(window)) {
        answers.errors << box->text();
        ModalDriver::answerBox(box, QMessageBox::Ok);
        return;
    }
    const QString name = window->objectName();
    if (name == QLatin1String("JetCatalogueWindow")) {
        answers.startText = window->findChild<QLabel *>(QStringLiteral("messageLabel"))->text();
        const auto *details = window->findChild<QPlainTextEdit *>(QStringLiteral("detailsText"));
        answers.startDetails = details->toPlainText();
        // isVisible is also false when a parent is hidden, so this is read while the window is
        // still on the screen, before the answer closes it.
        answers.startDetailsHidden = !details->isVisible();
        if (QWidget *focus = QApplication::focusWidget())
            answers.focusAtStart = qobject_cast<QPushButton *>(focus) ? static_cast<QPushButton *>(focus)->text()
                                                                      : focus->objectName();
        // The key goes to the window itself, so this tests the window's own handling of Escape and
        // not a button's.
        if (answers.atStart == QLatin1String("Escape"))
            QTest::keyClick(window, Qt::Key_Escape);
        else
            buttonNamed(window, answers.atStart)->click();
    } else if (name == QLatin1String("JetDamageWindow")) {
        const auto *report = window->findChild<QPlainTextEdit *>(QStringLiteral("detailsText"));
        answers.damageReport = report->toPlainText();
        // Both are asked for, since a report the user can see but not select could not be copied
        // into a letter.
        answers.damageSelectable = report->isVisible()
                                   && (report->textInteractionFlags() & Qt::TextSelectableByMouse);
        buttonNamed(window, answers.onDamage)->click();
    } else if (name == QLatin1String("JetConvertedWindow")) {
        answers.convertedText = window->findChild<QLabel *>(QStringLiteral("messageLabel"))->text();
        answers.convertedDetails = window->findChild<QPlainTextEdit *>(QStringLiteral("detailsText"))->toPlainText();
        buttonNamed(window, QStringLiteral("OK"))->click();
    } else if (auto *dialog = qobject_cast<QFileDialog *>(window)) {
        // "fileNameEdit" is the name field inside Qt's own widget dialog; a dialog drawn by the
        // system has no such child to type into.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(answers.chosenFile);
        // accept is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base still runs the file dialog's own checks of the chosen name.
        static_cast<QDialog *>(dialog)->accept();
    } else if (name == QLatin1String("OldCatalogueAddWindow")) {
        answers.addPreview = window->findChild<QLabel *>(QStringLiteral("messageLabel"))->text();
        auto *skip = window->findChild<QCheckBox *>(QStringLiteral("choiceBox"));
        // The tick is written into the preview as " [x] " and the caption, and only if the box is
        // both shown and ticked. It has to come before the box is cleared below, so that the test
        // sees the state the program offered.
        answers.addPreview += skip->isVisible() && skip->isChecked() ? QStringLiteral(" [x] ") + skip->text() : QString();
        if (answers.addSame)
            skip->setChecked(false);
        buttonNamed(window, QStringLiteral("Добавить"))->click();
    } else if (name == QLatin1String("OldCatalogueAddedWindow")) {
        answers.addedText = window->findChild<QLabel *>(QStringLiteral("messageLabel"))->text();
        buttonNamed(window, QStringLiteral("OK"))->click();
    } else if (name == QLatin1String("CatalogueFolderWindow")) {
        answers.folderText = window->findChild<QLabel *>(QStringLiteral("messageLabel"))->text();
        // Copying comes before closing; showFolder then looks for the path on the clipboard.
        buttonNamed(window, QStringLiteral("Скопировать путь"))->click();
        buttonNamed(window, QStringLiteral("Закрыть"))->click();
    } else if (name == QLatin1String("ProgressWindow")) {
        // Returning without closing matters here: the last branch closes whatever it does not
        // know, and that would disturb a conversion meant to finish.
        if (!answers.cancelReading)
            return;
        // "Отмена" while the file is read: the window lets events through
        // a few times a second, and always after the last book.
        answers.progressLabel = control<QLabel>(window, "workLabel")->text();
        buttonNamed(window, QStringLiteral("Отмена"))->click();
    } else if (auto *restore = qobject_cast<RestoreWindow *>(window)) {
        // The file dialog and the question that may follow are modal windows of their own and come
        // back to answerAll, where the branches for them give the chosen file and the answer.
        control<QPushButton>(restore, "otherFileButton")->click();
        if (restore->isVisible()) // refused: the window stays until closed
            restore->Close();
    } else if (name == QLatin1String("RestoreFileQuestion")) {
        answers.replaceQuestion = window->findChild<QLabel *>(QStringLiteral("messageLabel"))->text();
        // "Отмена" here is how the test declines the replacement; the default caption agrees to
        // it.
        buttonNamed(window, answers.replaceAnswer)->click();
    } else if (name == QLatin1String("RestoreJetWindow")) {
        buttonNamed(window, answers.atStart)->click();
    } else if (auto *form = qobject_cast<TForm *>(window)) {
        form->Close();
    } else {
        // An unexpected window is closed rather than left open, because the tests wait until no
        // modal window is active.
        window->close();
    }
}

} // namespace

// The tests share no members: each builds its own ProgramFixture, and with it a folder of its own,
// so they can run alone or in any order. What they do share is the global Form1, looked at only
// after the program has been started.
class TestJetStartup : public QObject
{
    Q_OBJECT
private slots:
    void convertAtStartUp_data();
    void convertAtStartUp();
    void closeGoesOnAsBefore_data();
    void closeGoesOnAsBefore();
    void damagedFile_data();
    void damagedFile();
    void cancelInTheMiddle();
    void convertsWithoutMdbtools();
    void addOldCatalogue_data();
    void addOldCatalogue();
    void showFolder();
    void restoreFromAnotherFile_data();
    void restoreFromAnotherFile();

private:
    // The program started on a copy of the Jet fixture as db.mdb; `prepare`
    // runs in its folder first.
    void startOnJet(ProgramFixture &program, Answers &answers, const QString &fixture,
                    const std::function<void(const QString &folder)> &prepare = {});
};

// The order is fixed: the file is put in place, `prepare` changes it or its surroundings, the
// answers are queued, and only then does the program start, since the offer appears during the
// start and would otherwise find nobody to answer it. On return no modal window is open and
// `answers` holds what was seen.
void TestJetStartup::startOnJet(ProgramFixture &program, Answers &answers, const QString &fixture,
                                  const std::function<void(const QString &)> &prepare)
{
    // The callers name the fixture's own catalogue "unused.mdb" to keep this name free, as
    // QFile::copy does not overwrite an existing file.
    const QString dbPath = QDir(program.folder()).filePath(QStringLiteral("db.mdb"));
    const QString jetFile = QFINDTESTDATA(QStringLiteral("data/jet/") + fixture);
    // A failure here returns from this helper and not from the calling test, but the test is
    // marked as failed all the same.
    QVERIFY(!jetFile.isEmpty());
    QVERIFY(QFile::copy(jetFile, dbPath));
    // QFile::copy carries the permissions over, and test data may be read-only in the source tree.
    // The hooks append to this copy or rewrite it, so the owner must be able to write.
    QFile::setPermissions(dbPath, QFile::ReadOwner | QFile::WriteOwner);
    if (prepare)
        prepare(program.folder());
    // Twelve is more than one start needs; the same answer is queued each time, because answerAll
    // decides by the window it is given and the order of windows need not be known here.
    for (int i = 0; i < 12; ++i)
        program.modals().onNextModal([&answers](QWidget *window) { answerAll(window, answers); });
    program.start();
    // Between one window closing and the next one opening there is a moment with no modal window
    // at all. The 50 ms pause and the second look keep that moment from being taken for the end.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTest::qWait(50);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// The last row shows that a taken "db-new.mdb" has no effect on the name given to the old file,
// while the number in "db-jet-2.mdb" comes from "db-jet.mdb" being taken.
void TestJetStartup::convertAtStartUp_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("kept");
    QTest::newRow("free name") << QStringList{} << QStringLiteral("db-jet.mdb");
    QTest::newRow("db-jet.mdb taken") << QStringList{QStringLiteral("db-jet.mdb")} << QStringLiteral("db-jet-2.mdb");
    QTest::newRow("db-jet.mdb and db-new.mdb taken")
        << QStringList{QStringLiteral("db-jet.mdb"), QStringLiteral("db-new.mdb")} << QStringLiteral("db-jet-2.mdb");
}

// Takes the offer and checks the result from several sides: the wording, the old file's bytes, the
// files already in the folder, the keys in the new catalogue and the rows on the screen.
void TestJetStartup::convertAtStartUp()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, kept);
    ProgramFixture program(QList<PlaceRow>{}, QList<BookRow>{}, QStringLiteral("unused.mdb"));
    Answers answers;
    const QByteArray jetBytes = fileHash(QFINDTESTDATA("data/jet/books_jet4_cyrillic.mdb"));
    startOnJet(program, answers, QStringLiteral("books_jet4_cyrillic.mdb"), [&](const QString &folder) {
        // Each file holds its own name as its contents, so one that was overwritten or swapped
        // with another is noticed when they are read back below.
        for (const QString &name : taken) {
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
    });
    const QDir folder(program.folder());

    // The message keeps its explanation; the command is under the details.
    QVERIFY2(answers.startText.startsWith(QStringLiteral("Файл \"%1\" — каталог старого формата (Jet)")
                                              .arg(QDir::toNativeSeparators(folder.filePath("db.mdb")))),
             qPrintable(answers.startText));
    // The offer has to promise the very name that the old file is found under afterwards.
    QVERIFY2(answers.startText.contains(QStringLiteral("\"%1\"").arg(kept)), qPrintable(answers.startText));
    QVERIFY(answers.startDetailsHidden);
    QVERIFY2(answers.startDetails.contains(QStringLiteral("stellana-import")), qPrintable(answers.startDetails));
    QCOMPARE(answers.focusAtStart, QStringLiteral("Перенести каталог"));

    // Told once: the counts and where the old file is.
    QVERIFY2(answers.errors.isEmpty(), qPrintable(answers.errors.join('\n')));
    QVERIFY2(answers.convertedText.startsWith(QStringLiteral("Каталог перенесён: книг 10, мест 6.")),
             qPrintable(answers.convertedText));
    QVERIFY2(answers.convertedText.contains(QDir::toNativeSeparators(folder.filePath(kept))),
             qPrintable(answers.convertedText));
    // The importer's repairs, as stellana-import reports them.
    QVERIFY2(answers.convertedDetails.contains(QStringLiteral("Без места")), qPrintable(answers.convertedDetails));

    // The old catalogue is kept byte for byte; only its name differs.
    QCOMPARE(fileHash(folder.filePath(kept)), jetBytes);
    for (const QString &name : taken) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), name.toUtf8());
    }
    // The list is exact, so a leftover working file fails the test. For "db-jet.mdb taken" it is
    // db-jet-2.mdb, db-jet.mdb, db.mdb and unused.mdb.
    QStringList expectedFiles = taken;
    expectedFiles << kept << QStringLiteral("db.mdb") << QStringLiteral("unused.mdb");
    expectedFiles.sort();
    QCOMPARE(folderEntries(folder.path()), expectedFiles);

    // Equal keys, not just an equal count: the books keep the numbers they had in the old program.
    QCOMPARE(catalogueBookKeys(folder.filePath("db.mdb")), expectedBookKeys());
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 10);
}

void TestJetStartup::closeGoesOnAsBefore_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Закрыть") << QStringLiteral("Закрыть");
    QTest::newRow("Escape") << QStringLiteral("Escape");
}

// Declining by the button and by the key must come to the same: the Jet file is untouched, no file
// is added, and the program runs on with an empty list.
void TestJetStartup::closeGoesOnAsBefore()
{
    QFETCH(QString, answer);
    ProgramFixture program(QList<PlaceRow>{}, QList<BookRow>{}, QStringLiteral("unused.mdb"));
    Answers answers;
    answers.atStart = answer;
    startOnJet(program, answers, QStringLiteral("books_jet4_cyrillic.mdb"));
    const QDir folder(program.folder());
    QVERIFY(!answers.startText.isEmpty());
    QVERIFY(answers.convertedText.isEmpty());
    // As before the offer: the file is not opened, each load says why.
    QVERIFY(!answers.errors.isEmpty());
    // Every message must be the one about the old format, so that a general failure to open the
    // file does not slip in among them.
    for (const QString &error : answers.errors)
        QVERIFY2(error.startsWith(QStringLiteral("Файл \"%1\" — каталог старого формата (Jet)")
                                      .arg(QDir::toNativeSeparators(folder.filePath("db.mdb")))),
                 qPrintable(error));
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 0);
    QCOMPARE(fileHash(folder.filePath("db.mdb")), fileHash(QFINDTESTDATA("data/jet/books_jet4_cyrillic.mdb")));
    QCOMPARE(folderEntries(folder.path()), (QStringList{QStringLiteral("db.mdb"), QStringLiteral("unused.mdb")}));
}

// Two kinds of damage: a fixture already cut short, from which no book can be read, and the whole
// fixture with 100 zero bytes after it, from which all 10 books can. A tail of 0 leaves the file
// as it is.
void TestJetStartup::damagedFile_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("tailBytes"); // added to the file: it then ends inside a page
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("books");     // in the new catalogue; -1: none is made
    QTest::addColumn<QString>("error"); // the start of the one failure shown

    QTest::newRow("cut, closed") << "books_jet4_truncated.mdb" << 0 << "Закрыть" << -1 << "";
    QTest::newRow("cut, nothing readable to salvage")
        << "books_jet4_truncated.mdb" << 0 << "Спасти то, что читается" << -1
        << "Файл \"%1\" повреждён, и ни одна книга из него не прочиталась";
    QTest::newRow("ends inside a page, closed") << "books_jet4_cyrillic.mdb" << 100 << "Закрыть" << -1 << "";
    QTest::newRow("ends inside a page, salvaged")
        << "books_jet4_cyrillic.mdb" << 100 << "Спасти то, что читается" << 10 << "";
}

// `books` chooses the half of the test that applies: with -1 the folder must be as it was,
// otherwise a new catalogue stands in place of the damaged file, which is kept under another name.
void TestJetStartup::damagedFile()
{
    QFETCH(QString, fixture);
    QFETCH(int, tailBytes);
    QFETCH(QString, choice);
    QFETCH(int, books);
    QFETCH(QString, error);
    ProgramFixture program(QList<PlaceRow>{}, QList<BookRow>{}, QStringLiteral("unused.mdb"));
    Answers answers;
    answers.onDamage = choice;
    QByteArray before;
    startOnJet(program, answers, fixture, [&](const QString &folder) {
        QFile file(QDir(folder).filePath(QStringLiteral("db.mdb")));
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(tailBytes, '\0'));
        // Closing writes out what QFile still buffers; fileHash opens the file anew by name and
        // would otherwise miss the tail.
        file.close();
        // Taken after the tail is added, so it is the hash of the file the program will meet and
        // not of the fixture.
        before = fileHash(file.fileName());
    });
    const QDir folder(program.folder());
    const QString dbPath = folder.filePath(QStringLiteral("db.mdb"));

    QVERIFY2(answers.damageReport.contains(QStringLiteral("повреждён")), qPrintable(answers.damageReport));
    QVERIFY(answers.damageSelectable);
    if (books < 0) {
        // Nothing replaced, nothing left beside it.
        QCOMPARE(fileHash(dbPath), before);
        QCOMPARE(folderEntries(folder.path()), (QStringList{QStringLiteral("db.mdb"), QStringLiteral("unused.mdb")}));
        QVERIFY(answers.convertedText.isEmpty());
        if (!error.isEmpty()) {
            QVERIFY(!answers.errors.isEmpty());
            // The expected text carries a %1, filled with the path only now because the folder is
            // different on each run.
            QVERIFY2(answers.errors.first().startsWith(error.arg(dbPath)), qPrintable(answers.errors.first()));
        }
        return;
    }
    // Salvaging does not use up the damaged file: it stays whole beside the new catalogue, so
    // another attempt remains possible.
    QCOMPARE(fileHash(folder.filePath(QStringLiteral("db-jet.mdb"))), before);
    QCOMPARE(catalogueBookKeys(dbPath).size(), books);
    QVERIFY2(answers.convertedText.contains(QStringLiteral("Старый файл был повреждён")),
             qPrintable(answers.convertedText));
    // The report after salvaging still names the damage, here that the file breaks off in the
    // middle of a page.
    QVERIFY2(answers.convertedDetails.contains(QStringLiteral("обрывается посреди страницы")),
             qPrintable(answers.convertedDetails));
}

// Presses "Отмена" in the progress window and checks that the cancelled conversion leaves the Jet
// file and the folder as they were.
void TestJetStartup::cancelInTheMiddle()
{
    ProgramFixture program(QList<PlaceRow>{}, QList<BookRow>{}, QStringLiteral("unused.mdb"));
    Answers answers;
    answers.cancelReading = true;
    // A Books table long enough to be cancelled while it is read (80,010 rows).
    const QByteArray jet = jetdamage::booksPageRepeated(8000);
    // An empty result means the long file could not be made from the fixture, and the test would
    // then have nothing to cancel.
    QVERIFY(!jet.isEmpty());
    startOnJet(program, answers, QStringLiteral("books_jet4_cyrillic.mdb"), [&](const QString &folder) {
        QFile file(QDir(folder).filePath(QStringLiteral("db.mdb")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(jet);
    });
    const QDir folder(program.folder());

    // Without this the test could pass with no cancelling at all, for instance if the progress
    // window did not appear.
    QVERIFY2(!answers.progressLabel.isEmpty(), "the progress window was not seen");
    // Neither a report of success nor one of damage: a stop the user asked for must not be shown
    // as a broken file.
    QVERIFY2(answers.convertedText.isEmpty() && answers.damageReport.isEmpty(),
             qPrintable(answers.convertedText + answers.damageReport));
    QCOMPARE(fileHash(folder.filePath("db.mdb")), QCryptographicHash::hash(jet, QCryptographicHash::Sha256));
    // A half-written new catalogue would show up here as a third file.
    QCOMPARE(folderEntries(folder.path()), (QStringList{QStringLiteral("db.mdb"), QStringLiteral("unused.mdb")}));
}

// The program reads the old file itself: with nothing on PATH, mdbtools
// included, the catalogue still comes across.
void TestJetStartup::convertsWithoutMdbtools()
{
    QTemporaryDir empty;
    // Set before the program is built, so that whatever it looks up from its first moment on finds
    // an empty folder. It is declared after `empty` and so puts PATH back before that folder is
    // removed.
    const PathForTest path(empty.path());
    ProgramFixture program(QList<PlaceRow>{}, QList<BookRow>{}, QStringLiteral("unused.mdb"));
    Answers answers;
    startOnJet(program, answers, QStringLiteral("books_jet4_cyrillic.mdb"));
    QVERIFY2(answers.errors.isEmpty(), qPrintable(answers.errors.join(QLatin1Char('\n'))));
    QVERIFY2(answers.convertedText.startsWith(QStringLiteral("Каталог перенесён: книг 10, мест 6.")),
             qPrintable(answers.convertedText));
    QCOMPARE(catalogueBookKeys(QDir(program.folder()).filePath(QStringLiteral("db.mdb"))), expectedBookKeys());
}

// `added` counts the books gained: the old catalogue has 10, and 9 are added when the one already
// there is left out.
void TestJetStartup::addOldCatalogue_data()
{
    QTest::addColumn<bool>("withBooks");
    QTest::addColumn<bool>("addSame");
    QTest::addColumn<int>("added");
    QTest::newRow("into an empty catalogue") << false << false << 10;
    QTest::newRow("into one with books, the same one left out") << true << false << 9;
    QTest::newRow("into one with books, the same one added") << true << true << 10;
}

// The old catalogue chosen from the menu: into an empty catalogue with its
// keys, into one with books with new keys, places matched by short name and
// the books it already has left out unless asked.
void TestJetStartup::addOldCatalogue()
{
    QFETCH(bool, withBooks);
    QFETCH(bool, addSame);
    QFETCH(int, added);
    // The order gives "Полка 1" the key 2, which the check of Кобзар's place relies on. Its
    // description differs from the old one's on purpose, to show that the short name alone makes
    // the match.
    const QList<PlaceRow> places = withBooks ? QList<PlaceRow>{{QStringLiteral("Кладовка"), QString()},
                                                               {QStringLiteral("Полка 1"), QStringLiteral("здесь")}}
                                             : QList<PlaceRow>{};
    // The same book as the old catalogue's "Толстой Л.Н." — "Война и мир" by the same-book rule.
    const QList<BookRow> books =
        withBooks ? QList<BookRow>{{QStringLiteral("толстой л. н."), QStringLiteral("ВОЙНА И МИР"), 1, QString()}}
                  : QList<BookRow>{};
    ProgramFixture program(places, books);
    program.start();
    const QString catalogue = program.catalogue().path();
    // A second copy of the program on the catalogue, its connection open all along.
    const catalogue::Database other = catalogue::openCatalogue(catalogue, catalogue::Access::Write);
    // The count before the addition; the one after it is read through this same connection, so the
    // books must have gone into the file it already holds open.
    QCOMPARE(catalogue::bookCount(other.get()), qint64(books.size()));

    Answers answers;
    answers.chosenFile = QFINDTESTDATA("data/jet/books_jet4_cyrillic.mdb");
    answers.addSame = addSame;
    for (int i = 0; i < 8; ++i)
        program.modals().onNextModal([&answers](QWidget *window) { answerAll(window, answers); });
    // The answers are queued before the action is triggered, because the windows open while it
    // runs.
    Form1->findChild<QAction *>("ActionAddOldCatalogue")->trigger();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY2(answers.errors.isEmpty(), qPrintable(answers.errors.join('\n')));

    // The other connection reads what was added.
    QCOMPARE(catalogue::bookCount(other.get()), qint64(books.size() + added));
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), books.size() + added);
    // Exactly one backup, made before the books went in: it holds 0 books or 1, as the catalogue
    // did at the start, and the report tells the user its file name.
    const QList<backup::Entry> backups = backup::list(catalogue);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(backups.first().kind, backup::Kind::BeforeImport);
    QCOMPARE(catalogue::bookCount(backups.first().path), qint64(books.size()));
    QVERIFY2(answers.addedText.contains(QFileInfo(backups.first().path).fileName()), qPrintable(answers.addedText));

    // With nothing to clash with, no question is asked and the old keys are kept, whereas a
    // catalogue with books gives the newcomers fresh keys.
    if (!withBooks) {
        QVERIFY(answers.addPreview.isEmpty());
        QCOMPARE(catalogueBookKeys(catalogue), expectedBookKeys());
        QVERIFY2(answers.addedText.startsWith(QStringLiteral("Каталог перенесён с прежними номерами книг: книг 10, мест 6.")),
                 qPrintable(answers.addedText));
        return;
    }
    // The old catalogue's 6 places split into 5 new ones and 1 matched by its short name. The
    // ticked box shows that leaving out known books is what the program offers by itself.
    QVERIFY2(answers.addPreview.contains(QStringLiteral("книг: 10, новых мест: 5"))
                 && answers.addPreview.contains(QStringLiteral("тем же кратким названием: 1"))
                 && answers.addPreview.contains(QStringLiteral("уже есть в каталоге (тот же автор и то же название): 1"))
                 && answers.addPreview.contains(QStringLiteral("[x] &Пропустить книги")),
             qPrintable(answers.addPreview));
    QVERIFY2(answers.addedText.startsWith(QStringLiteral("Добавлено книг: %1, новых мест: 5.").arg(added)),
             qPrintable(answers.addedText));
    // The sentence must be there when the book was left out and absent when it was added, so both
    // directions are compared at once.
    QCOMPARE(answers.addedText.contains(QStringLiteral("Уже были в каталоге и не добавлены: 1.")), !addSame);
    // New keys after the catalogue's own; the old "Полка 1" is the catalogue's place 2.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT min(IDKey), count(*) FROM Books WHERE IDKey > 1")),
             QStringList{QStringLiteral("2|%1").arg(added)});
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Place FROM Books WHERE Name = 'Кобзар'")),
             QStringList{QStringLiteral("2")});
    // One row and not two: the matched place was used, not entered a second time.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Place WHERE Place = 'Полка 1'")),
             QStringList{QStringLiteral("1")});
}

// Stands in for the file manager. QDesktopServices calls a handler by the name of its slot, which
// is why this needs Q_OBJECT and a slot, and it notes the address instead of opening anything.
class FolderOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// Asks for the folder twice, first with a handler that takes the request and then with none, when
// the program has to show the path itself.
void TestJetStartup::showFolder()
{
    ProgramFixture program;
    program.start();
    const QString folder = QFileInfo(program.catalogue().path()).absolutePath();
    {
        // A file manager that answers.
        FolderOpener opener;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        Form1->findChild<QAction *>("ActionShowFolder")->trigger();
        // Has to happen before `opener` goes out of scope, and the second half depends on there
        // being no handler.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    }
    // None (the offscreen platform has no desktop): the path, and a button that copies it.
    Answers answers;
    // Queued only now: the first request is expected to open no window, and an answer queued
    // earlier would have hidden one.
    program.modals().onNextModal([&answers](QWidget *window) { answerAll(window, answers); });
    // Cleared so that the path found afterwards can only have come from the button.
    QApplication::clipboard()->clear();
    Form1->findChild<QAction *>("ActionShowFolder")->trigger();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY2(answers.folderText.contains(QDir::toNativeSeparators(folder)), qPrintable(answers.folderText));
    QCOMPARE(QApplication::clipboard()->text(), QDir::toNativeSeparators(folder));
}

// `file` is a key to the steps that build the chosen file. "catalogue, no" builds the same file as
// "catalogue" but has the question answered with "Отмена".
void TestJetStartup::restoreFromAnotherFile_data()
{
    QTest::addColumn<QString>("file"); // what is chosen
    QTest::addColumn<int>("books");    // in the catalogue after; -1: refused
    QTest::addColumn<QString>("said"); // in the message
    QTest::newRow("another computer's catalogue") << "catalogue" << 2 << "Каталог восстановлен из файла «";
    QTest::newRow("another catalogue, not replaced") << "catalogue, no" << -1 << "";
    QTest::newRow("a catalogue of version 1") << "version 1" << 1 << "Копия была версии 1";
    QTest::newRow("an old Jet catalogue") << "jet" << 10 << "Каталог восстановлен из старого каталога «";
    QTest::newRow("not a catalogue") << "text" << -1 << "Каталог не восстановлен";
}

// "Другой файл…" in the restore window: any catalogue file, checked and
// restored as a backup is; an old catalogue is offered its conversion.
void TestJetStartup::restoreFromAnotherFile()
{
    // In every row the chosen file must stay unchanged. The catalogue itself is replaced, with a
    // backup made first, or else is left byte for byte as it was.
    QFETCH(QString, file);
    QFETCH(int, books);
    QFETCH(QString, said);
    ProgramFixture program(QList<PlaceRow>{{QStringLiteral("Полка"), QString()}},
                           QList<BookRow>{{QStringLiteral("Был"), QStringLiteral("до"), 1, QString()}});
    program.start();
    QTemporaryDir elsewhere;
    // Also called db.mdb but in another folder, so the message and the question have to tell the
    // two files apart by path.
    const QString chosen = elsewhere.filePath(QStringLiteral("db.mdb"));
    if (file.startsWith(QLatin1String("catalogue"))) {
        TestCatalogue other(QList<PlaceRow>{{QStringLiteral("Шкаф"), QString()}},
                            QList<BookRow>{{QStringLiteral("А"), QStringLiteral("Б"), 1, QString()},
                                           {QStringLiteral("В"), QStringLiteral("Г"), 1, QString()}});
        // A copy is needed because `other` lasts only to the end of this block, while the chosen
        // file is used until the end of the test.
        QVERIFY(QFile::copy(other.path(), chosen));
    } else if (file == QLatin1String("version 1")) {
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(chosen.toUtf8().constData(), &raw), SQLITE_OK);
        const SqliteConnection db(raw);
        // The statements are joined with ';' between them, and the text that follows begins with
        // ';' to end the last of them. sqlite3_exec then runs the whole as one script.
        const QString statements = catalogue::schemaOfVersion(1).join(QLatin1Char(';'))
                                   + QStringLiteral(";INSERT INTO Place VALUES (1, 'Шкаф', NULL);"
                                                    "INSERT INTO Books VALUES (1, 'А', 'Б', 1, NULL)");
        QCOMPARE(sqlite3_exec(db.get(), statements.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    } else if (file == QLatin1String("jet")) {
        QVERIFY(QFile::copy(QFINDTESTDATA("data/jet/books_jet4_cyrillic.mdb"), chosen));
    } else {
        QFile text(chosen);
        QVERIFY(text.open(QIODevice::WriteOnly));
        // A plain table with headings, which is neither a catalogue nor a Jet file, for the row
        // that must be refused.
        text.write("Автор;Название\n");
    }
    const QString catalogue = program.catalogue().path();
    const QByteArray before = fileHash(catalogue);
    // Upgrading version 1 and converting the Jet file both change the form of the data; this hash
    // is there to show that neither is done in the user's chosen file.
    const QByteArray chosenBefore = fileHash(chosen);

    Answers answers;
    answers.chosenFile = chosen;
    if (file.endsWith(QLatin1String(", no")))
        answers.replaceAnswer = QStringLiteral("Отмена");
    for (int i = 0; i < 8; ++i)
        program.modals().onNextModal([&answers](QWidget *window) { answerAll(window, answers); });
    Form1->findChild<QAction *>("ActionRestore")->trigger();
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // Checked before the outcomes part ways, so it holds for declined, refused and successful
    // restores alike.
    QCOMPARE(fileHash(chosen), chosenBefore);
    // A catalogue is never replaced by another one without a question naming both.
    if (file.startsWith(QLatin1String("catalogue")) || file == QLatin1String("version 1"))
        QCOMPARE(answers.replaceQuestion,
                 QStringLiteral("Заменить каталог (книг: 1) содержимым файла «%1» (книг: %2)? "
                                "Сегодняшний каталог сохранится в копии.")
                     .arg(QDir::toNativeSeparators(chosen))
                     .arg(file == QLatin1String("version 1") ? 1 : 2));
    else
        QVERIFY2(answers.replaceQuestion.isEmpty(), qPrintable(answers.replaceQuestion));
    // An empty `said` marks the declined question: no message at all and the catalogue untouched.
    if (said.isEmpty()) {
        QVERIFY2(answers.errors.isEmpty(), qPrintable(answers.errors.join('\n')));
        QCOMPARE(fileHash(catalogue), before);
        return;
    }
    QVERIFY(!answers.errors.isEmpty());
    // The last message is the one about the outcome; earlier ones are printed only if this fails.
    QVERIFY2(answers.errors.last().contains(said), qPrintable(answers.errors.join('\n')));
    if (books < 0) {
        QCOMPARE(fileHash(catalogue), before);
        return;
    }
    QCOMPARE(catalogue::bookCount(catalogue), qint64(books));
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), books);
    const catalogue::Database db = catalogue::openCatalogue(catalogue, catalogue::Access::Read);
    // A restored catalogue ends at the present schema version whatever it started from, which is
    // what the "version 1" row is there to prove.
    QCOMPARE(catalogue::versionOf(db.get()).version, catalogue::schemaVersion());
    // What was there is kept.
    const QList<backup::Entry> backups = backup::list(catalogue);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(backups.first().kind, backup::Kind::BeforeRestore);
    // The backup holds the single book that was there before, so the replaced catalogue can still
    // be brought back.
    QCOMPARE(catalogue::bookCount(backups.first().path), qint64(1));
}

// Makes a full QApplication, needed for the program's windows. The moc output is included below
// because the Q_OBJECT classes are declared in this .cpp and not in a header.
QTEST_MAIN(TestJetStartup)
#include "tst_jet_startup.moc"
