// The window toolkit: the error box and its text, the guard, the form base's
// closing and keys, and the edits' typing limit.

#include "ModalDriver.h"
#include "TestCatalogue.h"
#include "Typing.h"
#include "data/ADO.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"
#include "widgets/InputCleaning.h"

#include <QAccessible>
#include <QClipboard>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <utility>

namespace {

// A dialog with two buttons and a close handler that fails while told to.
class Dialog : public TForm
{
public:
    // The buttons are children of the form, so Qt deletes them with it and the two raw pointers
    // stay usable for as long as the dialog lives. Neither is marked here as a default button.
    Dialog()
    {
        setCaption(QStringLiteral("Dialog"));
        setBorderStyle(bsDialog);
        setClientSize(300, 100);
        first = new QPushButton(QStringLiteral("First"), this);
        first->setGeometry(10, 10, 100, 25);
        second = new QPushButton(QStringLiteral("Second"), this);
        second->setGeometry(120, 10, 100, 25);
    }
    QPushButton *first;
    QPushButton *second;
    // Counts attempts to close, not successes: a run that throws is counted too. Two failures
    // followed by a success therefore leave 3 here.
    int closeRuns = 0;
    // Looked at on each run of the handler, so a test can change it between two attempts while the
    // dialog is still open.
    bool failClose = false;

protected:
    void FormClose(QObject *) override
    {
        // Counted before the throw; the other way round a failed attempt would leave no trace for
        // the tests.
        ++closeRuns;

        if (failClose)
            throw Exception(QStringLiteral("still busy"));
    }
};

// Unbound is a data edit without a data source. It is expected to refuse whatever the user enters,
// so its expected text is the initial one.
enum class EditKind { Plain, Data, Unbound };

// An edit limited to 5: plain, a data edit on the note of the only book of a
// catalogue of its own, or a data edit bound to nothing.
class LimitedEdit
{
public:
    // The catalogue is built for each kind, but only Data opens the connection and the query. The
    // other two return early, and stored() relies on their query staying closed.
    LimitedEdit(EditKind kind, const QString &text)
        : catalogue_({{QStringLiteral("Зал"), QString()}},
                     {{QStringLiteral("Толстой Л. Н."), QStringLiteral("Война и мир"), 1, text}})
    {
        if (kind == EditKind::Plain) {
            plain_ = std::make_unique<TEdit>();
            // The limit is set before the text, here and for the data edit, so the text arrives
            // while the limit of 5 is already in force. A longer text has to survive that, which
            // longCodeTextEditable checks with 300 characters.
            plain_->setMaxLength(5);
            plain_->setText(text);
            return;
        }
        data_ = std::make_unique<TDBEdit>();
        data_->setMaxLength(5);
        if (kind == EditKind::Unbound) {
            data_->setText(text);
            return;
        }
        // The chain is built from the file upwards: connection, query, data source, edit. The edit
        // gets its text from the query's current record, not from setText, and with a single book
        // in the table no move to a record is needed.
        connection_.setConnectionString(QStringLiteral("Data Source=") + catalogue_.path());
        connection_.Open();
        query_.setConnection(&connection_);
        query_.SQL->Add(QStringLiteral("select * from Books"));
        query_.Open();
        source_.setDataSet(&query_);
        data_->setDataSource(&source_);
        data_->setDataField(QStringLiteral("Des"));
    }
    // The data edit goes first, while the source, query and connection it is bound to still exist.
    // The other members follow in the reverse of their declared order, so the catalogue is the
    // last to go.
    ~LimitedEdit() { data_.reset(); }

    // Exactly one of the two pointers is set. The cast gives both branches of the conditional a
    // common type, as TEdit and TDBEdit pointers do not convert to each other.
    QLineEdit *line() const { return plain_ ? static_cast<QLineEdit *>(plain_.get()) : data_.get(); }
    TADOQuery *query() { return &query_; }
    // What a bound edit wrote to the book; otherwise the edit's own text.
    QString stored() const
    {
        // An open query marks the bound kind. The note is read through the same query the edit
        // writes to, so it shows what reached the record rather than what the edit displays.
        return query_.Active() ? query_.FieldByName(QStringLiteral("Des"))->AsString() : line()->text();
    }

private:
    // The order of these members matters: they are destroyed from the bottom up, so the connection
    // is gone before the catalogue whose file it has open.
    TestCatalogue catalogue_;
    TADOConnection connection_;
    TADOQuery query_;
    TDataSource source_;
    std::unique_ptr<TEdit> plain_;
    std::unique_ptr<TDBEdit> data_;
};

// The names become the first part of the row names. Three data functions loop over this list, so
// an added kind adds rows to each of them, and those that leave out Unbound do so by an explicit
// test.
const QList<std::pair<EditKind, QByteArray>> kEditKinds = {
    {EditKind::Plain, "edit"}, {EditKind::Data, "data edit"}, {EditKind::Unbound, "unbound data edit"}};

// Puts `text` into the edit at the cursor the way the user does by `route`.
void insertBy(const QString &route, QLineEdit *line, const QString &text)
{
    // The route names are compared letter by letter with those in kInsertRoutes. A name that fits
    // no branch inserts nothing, and the caller would then see an unchanged edit.
    if (route == QLatin1String("keys")) {
        typeText(line, text);
    } else if (route == QLatin1String("Ctrl+V")) {
        QGuiApplication::clipboard()->setText(text);
        // Goes through the edit's key handling, unlike the next route, which reaches the paste
        // without a key event. A limit or a filter placed only on keys would pass this one and
        // fail that one.
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    } else if (route == QLatin1String("context menu paste")) {
        QGuiApplication::clipboard()->setText(text);
        line->paste();
    } else if (route == QLatin1String("drop")) {
        QMimeData mime;
        mime.setText(text);
        // A line edit inserts dropped text at the place under the pointer, not at its cursor.
        // Aiming at the middle of the cursor's rectangle makes the two the same, so one expected
        // result serves for each route.
        const QPointF at = line->inputMethodQuery(Qt::ImCursorRectangle).toRectF().center();
        // A drop is preceded by an enter event, as in a real drag. sendEvent delivers at once, so
        // the events and the mime data can live on the stack.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(line, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(line, &drop);
    } else if (route == QLatin1String("assistive technology")) {
        // What a screen reader or a test tool does through the edit's interface.
        QAccessibleEditableTextInterface *editable =
            QAccessible::queryAccessibleInterface(line)->editableTextInterface();
        QVERIFY(editable);
        // Reaches the text with no key, clipboard or mouse event at all, so the limit and the
        // cleaning must also hold for changes made through the accessibility interface.
        editable->insertText(line->cursorPosition(), text);
    } else if (route == QLatin1String("middle click")) {
        // The selection clipboard is separate from the one Ctrl+V uses and exists only on some
        // platforms; the tests skip this route where it is not supported.
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
        // Pressing the button moves the cursor to the clicked place before the text goes in. A
        // click on the cursor itself leaves it where the test put it.
        QTest::mouseClick(line, Qt::MiddleButton, {}, line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
    }
}

// Both tests that go over the routes take them from here. A new route needs an entry in this list
// and a branch of the same name in insertBy.
const QStringList kInsertRoutes = {QStringLiteral("keys"), QStringLiteral("Ctrl+V"),
                                   QStringLiteral("context menu paste"), QStringLiteral("drop"),
                                   QStringLiteral("middle click"), QStringLiteral("assistive technology")};

} // namespace

// Lets EditKind be the type of a test data column. The macro has to stand outside the namespace.
Q_DECLARE_METATYPE(EditKind)

class TestToolkit : public QObject
{
    Q_OBJECT
private slots:
    // On for every test here, as in the program: the limits must hold with it.
    void initTestCase() { dropUnwantedCharactersOnInput(); }
    // Qt Test pairs a slot with its rows by name, so a test and its _data function must be renamed
    // together. A slot without such a partner runs once.
    void errorBoxText_data();
    void errorBoxText();
    void title_data();
    void title();
    void guardShowsFailure_data();
    void guardShowsFailure();
    void enterPressesOnlyFocusedButton_data();
    void enterPressesOnlyFocusedButton();
    void escapeClosesNothing();
    void closeIsDeferred();
    void failedCloseKeepsWindowOpen();
    void typingLimit_data();
    void typingLimit();
    void limitOnEveryRoute_data();
    void limitOnEveryRoute();
    void longCodeTextEditable_data();
    void longCodeTextEditable();
    void qtDialogsInRussian();
    void unwantedCharactersNeverTaken_data();
    void unwantedCharactersNeverTaken();
    void unwantedCharactersInNotes_data();
    void unwantedCharactersInNotes();
};

// The last character decides. A letter, a digit or a slash gets a full stop, so "a/" becomes
// "a/."; a full stop, exclamation mark, closing bracket, comma or space leaves the text as it is.
// An empty message has no last character and stays empty.
void TestToolkit::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("abc") << "abc" << "abc.";
    QTest::newRow("abc.") << "abc." << "abc.";
    QTest::newRow("abc!") << "abc!" << "abc!";
    QTest::newRow("abc)") << "abc)" << "abc)";
    QTest::newRow("5") << "5" << "5.";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("trailing space") << "abc " << "abc ";
    QTest::newRow("trailing slash") << "a/" << "a/.";
    QTest::newRow("Cyrillic") << "Нет файла" << "Нет файла.";
    QTest::newRow("comma") << "a," << "a,";
}

void TestToolkit::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The leading colons are needed: inside the class the plain name means this test slot, which
    // takes no argument.
    QCOMPARE(::errorBoxText(message), shown);
}

// The folder and the last extension go, the first letter becomes upper case and the rest lower
// case. Only one extension is removed: "my.Prog.exe" gives "my.Prog" and then "My.prog".
void TestToolkit::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("stellana") << "/usr/bin/stellana" << "Stellana";
    QTest::newRow("upper case") << "/opt/STELLANA" << "Stellana";
    QTest::newRow("extension") << "C:/Program/Stellana.EXE" << "Stellana";
    QTest::newRow("two dots") << "/x/my.Prog.exe" << "My.prog";
    QTest::newRow("mixed case") << "/x/stELLana" << "Stellana";
    // The change of case must work for letters outside ASCII too.
    QTest::newRow("Cyrillic") << "/x/стеллана" << "Стеллана";
}

void TestToolkit::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(titleFromProgramFile(path), title);
}

// The first two kinds carry a message for the user, and the one without a final full stop gets it,
// as in errorBoxText_data. For the last two a box still appears but its text is empty: an int has
// no message, and the "boom" of the standard exception is not shown.
void TestToolkit::guardShowsFailure_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Exception") << 0 << "no such table: Bookz.";
    QTest::newRow("data layer") << 1 << "Dataset not in edit or insert mode.";
    QTest::newRow("other object") << 2 << "";
    QTest::newRow("std exception") << 3 << "";
}

void TestToolkit::guardShowsFailure()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    // Made before the guard runs, so that the box shown for the failure is recorded. It also
    // outlives the second call below, which lets the count of boxes cover both.
    ModalDriver modals;
    bool after = false;
    const bool ok = guarded([&] {
        switch (kind) {
        case 0: throw Exception(QStringLiteral("no such table: Bookz"));
        case 1: throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode."));
        case 2: throw 42;
        default: throw std::runtime_error("boom");
        }
        // Out of reach for each kind, since each case throws. The flag staying false shows that
        // the guard does not carry on with a handler that has failed.
        after = true;
    });
    QVERIFY(!ok);
    QVERIFY(!after);
    QCOMPARE(modals.boxes().size(), 1);
    const ModalDriver::Box box = modals.boxes().first();
    QCOMPARE(box.text, shown);
    QCOMPARE(box.title, Application->Title());
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // A handler that does not fail shows nothing.
    QVERIFY(guarded([] {}));
    // Still the one box from the failure above, so the successful handler added none.
    QCOMPARE(modals.boxes().size(), 1);
}

void TestToolkit::enterPressesOnlyFocusedButton_data()
{
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("key");
    // Qt gives the main Enter key and the one on the keypad different codes, Key_Return and
    // Key_Enter. A form that handled just one of them would fail one of these rows.
    QTest::newRow("first, Return") << 0 << int(Qt::Key_Return);
    QTest::newRow("second, Return") << 1 << int(Qt::Key_Return);
    QTest::newRow("second, keypad Enter") << 1 << int(Qt::Key_Enter);
}

void TestToolkit::enterPressesOnlyFocusedButton()
{
    QFETCH(int, focused);
    QFETCH(int, key);
    Dialog dialog;
    // Both buttons are watched, because a click on the wrong one is as much a failure as no click.
    // With the focus on the second, the counts must be 0 and 1.
    QSignalSpy firstClicks(dialog.first, &QPushButton::clicked);
    QSignalSpy secondClicks(dialog.second, &QPushButton::clicked);
    QObject::connect(dialog.first, &QPushButton::clicked, &dialog, [&] { dialog.Close(); });
    QObject::connect(dialog.second, &QPushButton::clicked, &dialog, [&] { dialog.Close(); });
    ModalDriver modals;
    // Registered before ShowModal, which does not return until the dialog is closed. The steps
    // inside run while it is open, and the checks after it see the final state.
    modals.onNextModal([&](QWidget *) {
        QPushButton *target = focused == 0 ? dialog.first : dialog.second;
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        dialog.Close(); // joins the button's own closing; ends the test if Enter pressed nothing
    });
    dialog.ShowModal();
    QCOMPARE(firstClicks.count(), focused == 0 ? 1 : 0);
    QCOMPARE(secondClicks.count(), focused == 1 ? 1 : 0);
    QVERIFY(!dialog.isVisible());
}

void TestToolkit::escapeClosesNothing()
{
    Dialog dialog;
    ModalDriver modals;
    bool openAfterEscape = false;
    modals.onNextModal([&](QWidget *window) {
        // Escape is sent once to a child and once to the window, so both the way up from a focused
        // button and the form's own key handling are covered.
        QTest::keyClick(dialog.second, Qt::Key_Escape);
        QTest::keyClick(window, Qt::Key_Escape);
        // Closing is deferred, so a close asked for by Escape would not show at once. Handling the
        // pending events gives it the chance to happen before the visibility is read.
        QCoreApplication::processEvents();
        openAfterEscape = dialog.isVisible();
        dialog.Close();
    });
    dialog.ShowModal();
    QVERIFY(openAfterEscape);
    // The one run belongs to the Close() that ends the test. Escape must not even start the close
    // handler, which a check of the visibility alone would not show.
    QCOMPARE(dialog.closeRuns, 1);
}

void TestToolkit::closeIsDeferred()
{
    Dialog dialog;
    ModalDriver modals;
    // Both starting values differ from the expected ones, so the test also fails if the steps
    // inside the dialog are not run.
    int runsInsideHandler = -1;
    bool visibleInsideHandler = false;
    modals.onNextModal([&](QWidget *) {
        // The two calls are made inside a guarded handler. Its last two lines read the state while
        // the handler is still running: no close handler has run yet and the window is still
        // there.
        guarded([&] {
            dialog.Close();
            dialog.Close();
            runsInsideHandler = dialog.closeRuns;
            visibleInsideHandler = dialog.isVisible();
        });
    });
    dialog.ShowModal();
    QCOMPARE(runsInsideHandler, 0);
    QVERIFY(visibleInsideHandler);
    QCOMPARE(dialog.closeRuns, 1); // two calls, one closing
    QVERIFY(!dialog.isVisible());
}

void TestToolkit::failedCloseKeepsWindowOpen()
{
    Dialog dialog;
    dialog.failClose = true;
    ModalDriver modals;
    bool openAfterFailures = false;
    modals.onNextModal([&](QWidget *window) {
        window->close(); // the title-bar button
        // Lets the first attempt finish before the second is made. Two closings asked for together
        // are joined into one, as closeIsDeferred shows, and the count would then stay short of 2.
        QCoreApplication::processEvents();
        dialog.Close();
        (void)QTest::qWaitFor([&] { return dialog.closeRuns == 2; }); // counted below
        openAfterFailures = dialog.isVisible();
        // From here closing may succeed. The third attempt ends the dialog, which gives 3 runs in
        // all but only two messages.
        dialog.failClose = false;
        dialog.Close();
    });
    dialog.ShowModal();
    QVERIFY(openAfterFailures);
    QCOMPARE(dialog.closeRuns, 3);
    QCOMPARE(modals.messages(), QStringList({"still busy.", "still busy."}));
    QVERIFY(!dialog.isVisible());
}

// The results are those of the plain edit with its limit of 5. "abc" and "defg" give "abcde": d
// and e still fit, f and g are dropped. The limit counts characters and not bytes, so the Cyrillic
// word keeps its first five letters.
void TestToolkit::typingLimit_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("below the limit") << "ab" << "cd" << "abcd";
    QTest::newRow("stops at the limit") << "abc" << "defg" << "abcde";
    QTest::newRow("code text kept whole") << "abcdefgh" << "" << "abcdefgh";
    QTest::newRow("nothing added to long text") << "abcdefgh" << "x" << "abcdefgh";
    QTest::newRow("Cyrillic") << "" << "Толстой" << "Толст";
}

void TestToolkit::typingLimit()
{
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    TEdit edit;
    TDBEdit dbEdit;
    for (QLineEdit *line : {static_cast<QLineEdit *>(&edit), static_cast<QLineEdit *>(&dbEdit)}) {
        // The limit is set through each edit's own type. QLineEdit's setMaxLength is not virtual,
        // so a call through the common pointer would reach the base class's version instead.
        if (line == &edit)
            edit.setMaxLength(5);
        else
            dbEdit.setMaxLength(5);
        line->setText(initial);
        line->setCursorPosition(int(initial.size()));
        typeText(line, typed);
        QCOMPARE(line->text(), line == &edit ? result : initial); // an unbound data edit takes nothing
    }
    // Text put in by code over the limit can still be shortened by typing.
    edit.setText(QStringLiteral("abcdefgh"));
    // The cursor stands behind the last of eight characters. Backspace leaves seven, still above
    // the limit of 5, and has to be accepted because the text gets shorter.
    edit.setCursorPosition(8);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("abcdefg"));
}

// With a limit of 5, "абв" has room for two more characters, so "ЖЗИЙ" is cut to "ЖЗ" wherever the
// cursor is. What gives way is the inserted text, not the tail already there. An emoji takes two
// UTF-16 units: after "абвЖ" only one is free, so it is left out whole and the text ends at four.
void TestToolkit::limitOnEveryRoute_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<EditKind>("kind");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("result");
    for (const auto &[kind, kindName] : kEditKinds) {
        for (const QString &route : kInsertRoutes) {
            const QByteArray row = kindName + ", " + route.toUtf8();
            // Gives the expected text for the kind at hand: an unbound data edit keeps its initial
            // text whatever is inserted. The row for a full edit does without it, since there the
            // result is the initial text for each kind.
            const auto taken = [kind](const char *initial, const char *result) {
                return QString::fromUtf8(kind == EditKind::Unbound ? initial : result);
            };
            QTest::newRow(row + ", fits") << route << kind << "аб" << 1 << "вг" << taken("аб", "авгб");
            QTest::newRow(row + ", cut in the middle")
                << route << kind << "абв" << 1 << "ЖЗИЙ" << taken("абв", "аЖЗбв");
            QTest::newRow(row + ", cut at the end")
                << route << kind << "абв" << 3 << "ЖЗИЙ" << taken("абв", "абвЖЗ");
            QTest::newRow(row + ", full") << route << kind << "абвгд" << 2 << "Ж" << "абвгд";
            // A pair of surrogates is never split (keys here come one UTF-16 unit each).
            if (route != QLatin1String("keys"))
                QTest::newRow(row + ", cut before an emoji")
                    << route << kind << "абв" << 3 << "Ж\U0001F600" << taken("абв", "абвЖ");
        }
    }
}

void TestToolkit::limitOnEveryRoute()
{
    QFETCH(QString, route);
    QFETCH(EditKind, kind);
    QFETCH(QString, initial);
    QFETCH(int, cursor);
    QFETCH(QString, inserted);
    QFETCH(QString, result);
    // Without a selection clipboard the middle click would have nothing to paste, and the row
    // would fail for a reason that has nothing to do with the limit.
    if (route == QLatin1String("middle click") && !QGuiApplication::clipboard()->supportsSelection())
        QSKIP("no selection clipboard on this platform");

    LimitedEdit edit(kind, initial);
    QLineEdit *line = edit.line();
    line->show();
    QVERIFY(QTest::qWaitForWindowExposed(line));
    // For the bound kind this also shows that the note came through from the book before anything
    // is inserted.
    QCOMPARE(line->text(), initial);
    line->setCursorPosition(cursor);
    // Created after the edit is set up, so changes of the record during opening and binding are
    // not counted.
    QSignalSpy writes(edit.query(), &TADOQuery::recordChanged);
    insertBy(route, line, inserted);
    QCOMPARE(line->text(), result);
    QCOMPARE(edit.stored(), result);
    // The book is written once per edit that changed the text (each key is an
    // edit of its own), never with the uncut text nor for an edit cut to nothing.
    const qsizetype edits = result == initial ? 0
                            : route == QLatin1String("keys") ? result.size() - initial.size()
                                                             : 1;
    // For the bound edit, typing "вг" into "аб" makes 4 - 2 = 2 writes, while pasting it makes
    // one. Typing "ЖЗИЙ" into "абв" also makes 2, as the two refused keys write nothing. The other
    // kinds have no open query and must stay at 0.
    QCOMPARE(writes.count(), kind == EditKind::Data ? edits : 0);
}

void TestToolkit::longCodeTextEditable_data()
{
    QTest::addColumn<EditKind>("kind");
    QTest::addColumn<QString>("edit");
    for (const auto &[kind, kindName] : kEditKinds) {
        // Left out because an unbound data edit takes no input, so there would be no edit to
        // check.
        if (kind == EditKind::Unbound)
            continue;
        QTest::newRow(kindName + ", untouched") << kind << "";
        QTest::newRow(kindName + ", Backspace") << kind << "Backspace";
        QTest::newRow(kindName + ", Delete") << kind << "Delete";
        QTest::newRow(kindName + ", shorter paste over a selection") << kind << "paste";
        QTest::newRow(kindName + ", typing over a selection") << kind << "type";
    }
}

// A text put in by code is kept whole however long, and the user can still edit it.
void TestToolkit::longCodeTextEditable()
{
    QFETCH(EditKind, kind);
    QFETCH(QString, edit);
    // 300 characters, far over the limit of 5, with the change from Cyrillic to Latin at position
    // 150. Most of the edits below work around that place, in the middle of the text rather than
    // at its end.
    const QString initial = QString(150, QChar(0x0416)) + QString(150, QLatin1Char('z'));
    LimitedEdit limited(kind, initial);
    QLineEdit *line = limited.line();
    QCOMPARE(line->text(), initial);
    QString expected = initial;
    if (edit == QLatin1String("Backspace")) {
        line->setCursorPosition(150);
        QTest::keyClick(line, Qt::Key_Backspace);
        expected.remove(149, 1);
    } else if (edit == QLatin1String("Delete")) {
        line->setCursorPosition(0);
        QTest::keyClick(line, Qt::Key_Delete);
        expected.remove(0, 1);
    } else if (edit == QLatin1String("paste")) {
        // Covers positions 148 to 151, the last two Cyrillic letters and the first two Latin ones.
        // Four characters make way for two, which leaves 298: still too long, but shorter than
        // before and therefore allowed.
        line->setSelection(148, 4);
        QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
        line->paste();
        expected.replace(148, 4, QStringLiteral("ab"));
    } else if (edit == QLatin1String("type")) {
        line->setSelection(148, 4);
        typeText(line, QStringLiteral("ю"));
        expected.replace(148, 4, QStringLiteral("ю"));
    }
    QCOMPARE(line->text(), expected);
    QCOMPARE(limited.stored(), expected);
}

// Makes the application object the widgets need and runs the slots of the class. It needs only the
// class declaration, so test functions may be defined after it.
QTEST_MAIN(TestToolkit)
// Run as it is in C.UTF-8: Qt's file dialog and message boxes speak Russian
// all the same, the file types in the dialog's list included.
void TestToolkit::qtDialogsInRussian()
{
    // Loaded before the dialogs below are made, so that their labels and buttons get their Russian
    // texts as they are created.
    loadQtTranslation();
    const QTemporaryDir folder;
    QFile text(folder.filePath(QStringLiteral("a.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("x");
    text.close();
#ifndef Q_OS_WIN // there the file types are named by the system's shell, in its own language
    const QFileIconProvider types;
    QCOMPARE(types.type(QFileInfo(folder.path())), QStringLiteral("Папка"));
    const QString textType = types.type(QFileInfo(text.fileName()));
    // The exact words for a text file are left open; one Cyrillic letter is enough to show that
    // the name was translated.
    QVERIFY2(textType.contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))), qPrintable(textType));
#endif

    QFileDialog dialog(nullptr, QStringLiteral("Файл"), folder.path());
    // A system dialog would have no Qt labels to search. Qt's own one has them, and their texts
    // include the ampersand that marks the shortcut letter.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels << label->text();
    QVERIFY2(labels.contains(QStringLiteral("&Имя файла:")), qPrintable(labels.join(QLatin1Char('|'))));

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Стеллана"), QStringLiteral("Текст"), QMessageBox::Ok);
    // The button looked for below exists only in a box with a detailed text.
    box.setDetailedText(QStringLiteral("подробности"));
    box.show();
    QStringList buttons;
    for (const QAbstractButton *button : box.findChildren<QAbstractButton *>())
        buttons << button->text();
    QVERIFY2(buttons.contains(QStringLiteral("Показать подробности...")), qPrintable(buttons.join(QLatin1Char('|'))));
}

void TestToolkit::unwantedCharactersNeverTaken_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<EditKind>("kind");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("result");
    for (const auto &[kind, kindName] : kEditKinds) {
        if (kind == EditKind::Unbound)
            continue;
        for (const QString &route : kInsertRoutes) {
            const QByteArray row = kindName + ", " + route.toUtf8();
            // The rows place the unwanted characters in the middle, at the start and at the end of
            // the text, since a filter could miss one of these places.
            QTest::newRow(row + ", zero width space") << route << kind << QStringLiteral("а\u200Bб") << "аб";
            QTest::newRow(row + ", right-to-left override")
                << route << kind << QStringLiteral("\u202Eаб") << "аб";
            QTest::newRow(row + ", byte order mark and isolate")
                << route << kind << QStringLiteral("а\uFEFFб\u2066") << "аб";
            // The joiners stay: emoji are made with them.
            QTest::newRow(row + ", joiner kept") << route << kind << QStringLiteral("а\u200Dб") << "а\u200Dб";
        }
    }
}

// A title pasted from a web page often carries invisible characters; the
// field takes the text without them, and a data field writes it so, by every
// route of input: the catalogue's own restore would refuse a backup holding them.
void TestToolkit::unwantedCharactersNeverTaken()
{
    QFETCH(QString, route);
    QFETCH(EditKind, kind);
    QFETCH(QString, inserted);
    QFETCH(QString, result);
    if (route == QLatin1String("middle click") && !QGuiApplication::clipboard()->supportsSelection())
        QSKIP("no selection clipboard on this platform");
    // Applies to the "joiner kept" row alone; the other routes still check that the joiner gets
    // through.
    if (route == QLatin1String("keys") && inserted.contains(QChar(0x200D)))
        QSKIP("a joiner is not a key");

    // Starts from an empty note. The longest text inserted here has four UTF-16 units, so the
    // limit of 5 plays no part in the result.
    LimitedEdit edit(kind, QString());
    QLineEdit *line = edit.line();
    line->show();
    QVERIFY(QTest::qWaitForWindowExposed(line));
    insertBy(route, line, inserted);
    const QString shown = line->text();
    QCOMPARE(shown, result);
    QCOMPARE(edit.stored(), result);
    // The cursor must count only what was taken: after "аб" it stands at 2, not at the 3 that the
    // dropped character would have made it.
    QCOMPARE(line->cursorPosition(), int(result.size()));
}

void TestToolkit::unwantedCharactersInNotes_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("result");
    QTest::newRow("lines and a tab kept") << QStringLiteral("раз\n\tдва") << QStringLiteral("раз\n\tдва");
    // Both the zero width space and the bell are dropped, but the line break next to them stays.
    // Control characters are thus not all treated alike.
    QTest::newRow("zero width space and bell")
        << QStringLiteral("раз\u200B\a\nдва") << QStringLiteral("раз\nдва");
    QTest::newRow("isolates around a line") << QStringLiteral("\u2067раз\u2069") << QStringLiteral("раз");
}

// A note of several lines drops them from what is pasted, keeping its lines.
void TestToolkit::unwantedCharactersInNotes()
{
    QFETCH(QString, pasted);
    QFETCH(QString, result);
    // A plain Qt widget, not a class of the toolkit: the cleaning has to reach it through what
    // initTestCase switched on for the whole program.
    QPlainTextEdit note;
    note.setPlainText(QStringLiteral("до "));
    note.show();
    QVERIFY(QTest::qWaitForWindowExposed(&note));
    note.setFocus();
    QTRY_VERIFY(note.hasFocus());
    // setPlainText leaves the cursor at the start. Moved to the end, the paste comes after the
    // text already there, which must remain.
    note.moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(&note, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(note.toPlainText(), QStringLiteral("до ") + result);
}

#include "tst_toolkit.moc"
