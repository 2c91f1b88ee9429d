// The window toolkit: the error box and its text, the guard, the form base's
// closing and keys, and the edits' typing limit.

#include "ModalDriver.h"
#include "Typing.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A dialog with two buttons and a close handler that fails while told to.
class Dialog : public TForm
{
public:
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
    int closeRuns = 0;
    bool failClose = false;

protected:
    void FormClose(QObject *) override
    {
        ++closeRuns;

        if (failClose)
            throw Exception(QStringLiteral("still busy"));
    }
};

} // namespace

class TestToolkit : public QObject
{
    Q_OBJECT
private slots:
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
};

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
    QCOMPARE(::errorBoxText(message), shown);
}

void TestToolkit::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("stellana") << "/usr/bin/stellana" << "Stellana";
    QTest::newRow("upper case") << "/opt/STELLANA" << "Stellana";
    QTest::newRow("extension") << "C:/Program/Stellana.EXE" << "Stellana";
    QTest::newRow("two dots") << "/x/my.Prog.exe" << "My.prog";
    QTest::newRow("mixed case") << "/x/stELLana" << "Stellana";
    QTest::newRow("Cyrillic") << "/x/стеллана" << "Стеллана";
}

void TestToolkit::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(titleFromProgramFile(path), title);
}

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
    ModalDriver modals;
    bool after = false;
    const bool ok = guarded([&] {
        switch (kind) {
        case 0: throw Exception(QStringLiteral("no such table: Bookz"));
        case 1: throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode."));
        case 2: throw 42;
        default: throw std::runtime_error("boom");
        }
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
    QCOMPARE(modals.boxes().size(), 1);
}

void TestToolkit::enterPressesOnlyFocusedButton_data()
{
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("key");
    QTest::newRow("first, Return") << 0 << int(Qt::Key_Return);
    QTest::newRow("second, Return") << 1 << int(Qt::Key_Return);
    QTest::newRow("second, keypad Enter") << 1 << int(Qt::Key_Enter);
}

void TestToolkit::enterPressesOnlyFocusedButton()
{
    QFETCH(int, focused);
    QFETCH(int, key);
    Dialog dialog;
    QSignalSpy firstClicks(dialog.first, &QPushButton::clicked);
    QSignalSpy secondClicks(dialog.second, &QPushButton::clicked);
    QObject::connect(dialog.first, &QPushButton::clicked, &dialog, [&] { dialog.Close(); });
    QObject::connect(dialog.second, &QPushButton::clicked, &dialog, [&] { dialog.Close(); });
    ModalDriver modals;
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
        QTest::keyClick(dialog.second, Qt::Key_Escape);
        QTest::keyClick(window, Qt::Key_Escape);
        QCoreApplication::processEvents();
        openAfterEscape = dialog.isVisible();
        dialog.Close();
    });
    dialog.ShowModal();
    QVERIFY(openAfterEscape);
    QCOMPARE(dialog.closeRuns, 1);
}

void TestToolkit::closeIsDeferred()
{
    Dialog dialog;
    ModalDriver modals;
    int runsInsideHandler = -1;
    bool visibleInsideHandler = false;
    modals.onNextModal([&](QWidget *) {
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
        QCoreApplication::processEvents();
        dialog.Close();
        (void)QTest::qWaitFor([&] { return dialog.closeRuns == 2; }); // counted below
        openAfterFailures = dialog.isVisible();
        dialog.failClose = false;
        dialog.Close();
    });
    dialog.ShowModal();
    QVERIFY(openAfterFailures);
    QCOMPARE(dialog.closeRuns, 3);
    QCOMPARE(modals.messages(), QStringList({"still busy.", "still busy."}));
    QVERIFY(!dialog.isVisible());
}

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
    edit.setCursorPosition(8);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("abcdefg"));
}

QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
