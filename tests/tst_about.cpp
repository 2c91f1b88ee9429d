// The About window opened from the main menu, and the settings window that
// nothing opens.

#include "ProgramFixture.h"
#include "Unit1.h"
#include "Unit4.h"
#include "Unit6.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {

const QList<PlaceRow> places = {{"Кабинет", ""}};
const QList<BookRow> books = {{"Пушкин А. С.", "Евгений Онегин", 1, ""}};

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    void aboutText();
    void aboutTextCannotBeChanged();
    void aboutStaysAboveMainWindow();
    void settingsWindowNeverShown();
};

// Window managers keep a window above its transient parent; without one a
// modal window can fall behind the main window it blocks.
void TestAbout::aboutStaysAboveMainWindow()
{
    ProgramFixture program(places, books);
    program.start();
    QWindow *transientParent = nullptr;
    program.modals().onNextModal([&](QWidget *) {
        transientParent = Form4->windowHandle()->transientParent();
        QTest::mouseClick(Form4->Button1, Qt::LeftButton);
    });
    Form1->N4->trigger();
    QTRY_VERIFY(!Form4->isVisible());
    QCOMPARE(transientParent, Form1->windowHandle());
}

void TestAbout::aboutText()
{
    ProgramFixture program(places, books);
    program.start();
    QStringList shownLines;
    QWidget *focused = nullptr;
    program.modals().onNextModal([&](QWidget *window) {
        shownLines = Form4->Memo1->toPlainText().split(QLatin1Char('\n'));
        focused = window->focusWidget();
        QTest::mouseClick(Form4->Button1, Qt::LeftButton);
    });
    Form1->N4->trigger();

    const QStringList expected = {
        "\"Стеллана\", version 1.0a",
        "",
        "Данная программа предназначена для ведения учета домашних книг",
        "",
        "Использовалась среда разработки: ",
        "Qt",
        // The library the program runs with, which may be newer than the one it was built with.
        "Версия " + QString::fromLatin1(qVersion()),
        "The Qt Company",
        "",
        "Разработчик: проект «Стеллана»",
        "e-mail: —",
        "",
        "Дата /18/08/2008",
    };
    QCOMPARE(shownLines, expected);
    QCOMPARE(Form4->Button1->text(), QStringLiteral("Понятно"));
    QCOMPARE(focused, static_cast<QWidget *>(Form4->Button1));
    // "Понятно" closed it and the menu handler returned.
    QVERIFY(!Form4->isVisible());
    QCOMPARE(program.modals().handled(), 1);
}

void TestAbout::aboutTextCannotBeChanged()
{
    ProgramFixture program(places, books);
    program.start();
    const QString before = Form4->Memo1->toPlainText();
    program.modals().onNextModal([](QWidget *) {
        Form4->Memo1->setFocus();
        QTest::keyClicks(Form4->Memo1, "xyz");
        QTest::keyClick(Form4->Memo1, Qt::Key_Backspace);
        QTest::keyClick(Form4->Memo1, Qt::Key_Delete);
        QTest::keyClick(Form4->Button1, Qt::Key_Space);
    });
    Form1->N4->trigger();
    QVERIFY(!Form4->isVisible());
    QCOMPARE(Form4->Memo1->toPlainText(), before);
}

void TestAbout::settingsWindowNeverShown()
{
    ProgramFixture program(places, books);
    program.start();
    QCOMPARE(Form6->Label1->text(), QStringLiteral("Цвет фона "));
    QCOMPARE(Form6->Label1->pos(), QPoint(8, 8));
    QTest::mouseClick(Form1->ToolButton10, Qt::LeftButton);
    QVERIFY(!Form6->isVisible());
    QCOMPARE(program.modals().handled(), 0);
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
