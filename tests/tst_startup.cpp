// Start-up: the six windows in order with their captions, sizes and borders,
// the places query opened at creation, and a start without a catalogue.

#include "ProgramFixture.h"
#include "RecordsInSync.h"
#include "RowIdentity.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void windows_data();
    void windows();
    void textsInsideControls_data();
    void textsInsideControls();
    void placesQueryOpenedAtCreation();
    void noCatalogue();
    void lockedCatalogueWaitedForOnce_data();
    void lockedCatalogueWaitedForOnce();
    void shortLockWaitedForUnderBusyCursor();
    void desktopKnowsTheProgram();
    void teardownLeavesNothing();
    void otherWritersChangesRecordedAtOpening();
};

void TestStartup::windows_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("clientSize");
    QTest::addColumn<int>("border");
    QTest::addColumn<bool>("fixedSize");
    // The editor's size is kept by the window itself, so that it can be maximised.
    QTest::newRow("Form2") << 2 << "Добавить/изменить книгу" << QSize(549, 204) << int(bsSingle) << false;
    QTest::newRow("Form3") << 3 << "Местоположение" << QSize(945, 379) << int(bsDialog) << true;
    QTest::newRow("Form4") << 4 << "О программе" << QSize(413, 260) << int(bsDialog) << true;
    QTest::newRow("Form5") << 5 << "Удалить" << QSize(328, 150) << int(bsDialog) << true;
    QTest::newRow("Form6") << 6 << "Настройки" << QSize(426, 223) << int(bsSizeable) << false;
}

void TestStartup::windows()
{
    QFETCH(int, number);
    QFETCH(QString, caption);
    QFETCH(QSize, clientSize);
    QFETCH(int, border);
    QFETCH(bool, fixedSize);
    ProgramFixture program(QList<PlaceRow>{{"Кабинет", ""}}, QList<BookRow>{{"Толстой", "Война и мир", 1, ""}});
    program.start();
    const QList<TForm *> forms = {Form1, Form2, Form3, Form4, Form5, Form6};
    TForm *form = forms.at(number - 1);
    QVERIFY(form);
    QCOMPARE(Application->MainForm(), static_cast<TForm *>(Form1));
    QVERIFY(Form1->isVisible());
    QVERIFY(!form->isVisible()); // only the main window is shown
    QCOMPARE(form->Caption(), caption);
    QCOMPARE(form->size(), clientSize);
    QCOMPARE(int(form->BorderStyle()), border);
    QCOMPARE(form->minimumSize() == form->maximumSize(), fixedSize);
    QCOMPARE(form->font().pixelSize(), 11);
    QCOMPARE(bool(form->windowFlags() & Qt::WindowMaximizeButtonHint), border != bsDialog);
    QCOMPARE(Form1->Caption(), QStringLiteral("Стеллана"));
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 1);
    QVERIFY(program.modals().messages().isEmpty());
}

void TestStartup::textsInsideControls_data()
{
    QTest::addColumn<int>("number");
    for (int number = 2; number <= 6; ++number)
        QTest::newRow(qPrintable(QStringLiteral("Form%1").arg(number))) << number;
}

// Whatever font the system gives, every label and button shows its whole text
// with the style's margins, and stays clear of the window's edges.
void TestStartup::textsInsideControls()
{
    QFETCH(int, number);
    ProgramFixture program(QList<PlaceRow>{{"Кабинет", ""}});
    program.start();
    const QList<TForm *> forms = {Form1, Form2, Form3, Form4, Form5, Form6};
    TForm *form = forms.at(number - 1);
    const auto check = [form] {
        const QRect inside = form->rect().adjusted(6, 6, -6, -6);
        int checked = 0;
        for (QWidget *control : form->findChildren<QWidget *>()) {
            auto *label = qobject_cast<QLabel *>(control);
            auto *button = qobject_cast<QPushButton *>(control);
            // The places window's refresh button is never shown, nor is a
            // closed part of a window.
            if ((!label && !button) || (form == Form3 && control == Form3->Button1)
                || (control->parentWidget() != form && !control->isVisibleTo(form)))
                continue;
            const QString name = control->objectName();
            // The text and, in a button, at least 6 pixels on either side.
            const QString text = label ? label->text() : button->text();
            int needed = 0; // of the widest line
            for (const QString &line : text.split(QLatin1Char('\n')))
                needed = std::max(needed, control->fontMetrics().horizontalAdvance(line) + (button ? 12 : 0));
            QVERIFY2(control->width() >= needed,
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(name).arg(control->width()).arg(needed)));
            QVERIFY2(inside.contains(QRect(control->mapTo(form, QPoint()), control->size())), qPrintable(name));
            ++checked;
        }
        QVERIFY(checked > 0);
    };
    check();
    if (QTest::currentTestFailed() || form != Form2)
        return;
    // The editor's details part, open, is laid out inside the grown window.
    Form2->show();
    Form2->ButtonDetails->click();
    QTRY_COMPARE(Form2->size(), TForm2::openSize());
    check();
    Form2->ButtonDetails->click();
    Form2->hide();
}

void TestStartup::placesQueryOpenedAtCreation()
{
    ProgramFixture program(QList<PlaceRow>{{"Кабинет", "Рабочая комната"}, {"Дача", ""}});
    program.create();
    TADOQuery *query = Form3->ADOQuery1;
    QVERIFY(query->Active());
    QCOMPARE(query->RecordCount(), 2);
    QCOMPARE(query->FieldCount(), 3);
    QCOMPARE(query->Fields(0)->FieldName(), QStringLiteral("##"));
    QCOMPARE(query->Fields(1)->FieldName(), QStringLiteral("Местоположение"));
    QCOMPARE(query->Fields(2)->FieldName(), QStringLiteral("примечание"));
    QCOMPARE(query->Connection(), Form1->ADOConnection1);
    QVERIFY(program.modals().messages().isEmpty());
    // Showing the main window reloads the list over a reopened connection,
    // which closed the places query.
    Application->ShowMainForm();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QVERIFY(!query->Active());
    QCOMPARE(Form1->DBGrid1->FieldCount(), 5);
}

void TestStartup::noCatalogue()
{
    ProgramFixture program(QList<PlaceRow>{}, QList<BookRow>{}, QStringLiteral("elsewhere.mdb"));
    program.start();
    // The list load of the creation handler, the places query, and the size
    // report when the main window is first shown all fail alike: told once.
    QTRY_VERIFY(!program.modals().boxes().isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QCoreApplication::processEvents();
    const QList<ModalDriver::Box> boxes = program.modals().boxes();
    QCOMPARE(boxes.size(), 1);
    for (const ModalDriver::Box &box : boxes) {
        QVERIFY2(box.text.contains(QStringLiteral("db.mdb")), qPrintable(box.text));
        QCOMPARE(box.title, Application->Title());
        QCOMPARE(box.icon, QMessageBox::Critical);
    }
    // A size report the user did not ask for does not tell it again.
    Form1->resize(Form1->size() + QSize(40, 30));
    QCoreApplication::processEvents();
    QCOMPARE(program.modals().boxes().size(), 1);
    // Start-up went on: six windows, the main one shown with an empty grid.
    for (TForm *form : QList<TForm *>{Form1, Form2, Form3, Form4, Form5, Form6})
        QVERIFY(form);
    QVERIFY(Form1->isVisible());
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 0);
    QCOMPARE(Form1->DBGrid1->FieldCount(), 0);
    QVERIFY(!Form3->ADOQuery1->Active());
    QVERIFY(!QFile::exists(QStringLiteral("db.mdb")));
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{"elsewhere.mdb"});
    // Every refresh shows the failure again.
    program.modals().takeMessages();
    QTest::keyClick(Form1, Qt::Key_F5);
    QCOMPARE(program.modals().messages().size(), 1);
}

void TestStartup::lockedCatalogueWaitedForOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("exclusive lock") << int(CatalogueLock::Exclusive);
    QTest::newRow("pending lock") << int(CatalogueLock::Pending);
}

// Another program keeps the catalogue locked all through start-up: the first
// load waits for it, the later ones (places, the first size report) give up
// at once, and each failure is the engine's busy one.
void TestStartup::lockedCatalogueWaitedForOnce()
{
    QFETCH(int, kind);
    ProgramFixture program(QList<PlaceRow>{{"Кабинет", ""}},
                           QList<BookRow>{{"Толстой", "Война и мир", 1, ""}});
    const auto lock = program.catalogue().lock(CatalogueLock::Kind(kind));
    program.start();

    QCOMPARE(Form1->ADOConnection1->lockWaits(), 1);
    const QList<ModalDriver::Box> boxes = program.modals().boxes();
    QVERIFY(!boxes.isEmpty());
    for (const ModalDriver::Box &box : boxes) {
        // The refusal names the busy catalogue in the user's words.
        QVERIFY2(box.text.contains(QStringLiteral("занят")) && box.text.contains(QStringLiteral("db.mdb")),
                 qPrintable(box.text));
        QCOMPARE(box.icon, QMessageBox::Critical);
    }
    QVERIFY(Form1->isVisible());
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 0);
    QTRY_COMPARE(QApplication::overrideCursor(), nullptr);

    // Once the lock is gone, a refresh loads the list without waiting.
    lock->release();
    program.modals().takeMessages();
    QTest::keyClick(Form1, Qt::Key_F5);
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 1);
    QCOMPARE(Form1->ADOConnection1->lockWaits(), 1);
}

// A lock another copy holds for a moment: the refresh waits under the busy
// cursor, and loads the list once the lock is gone.
void TestStartup::shortLockWaitedForUnderBusyCursor()
{
    ProgramFixture program(QList<PlaceRow>{{"Кабинет", ""}},
                           QList<BookRow>{{"Толстой", "Война и мир", 1, ""}});
    program.start();
    QCOMPARE(Form1->ADOConnection1->lockWaits(), 0);
    const auto lock = program.catalogue().lock(CatalogueLock::Exclusive);
    int told = 0;
    bool busyCursor = false;
    QObject::connect(Form1->ADOConnection1, &TADOConnection::waitingForLock, Form1, [&] {
        ++told;
        busyCursor = QApplication::overrideCursor()
                     && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        lock->release();
    });
    QTest::keyClick(Form1, Qt::Key_F5);

    QCOMPARE(told, 1);
    QVERIFY(busyCursor);
    QCOMPARE(Form1->ADOConnection1->lockWaits(), 1);
    QVERIFY(program.modals().messages().isEmpty());
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 1);
    QTRY_COMPARE(QApplication::overrideCursor(), nullptr);
}

// Desktops match the running windows to the menu entry "stellana.desktop" and
// show the program's own icon.
void TestStartup::desktopKnowsTheProgram()
{
    ProgramFixture program;
    program.create();
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("stellana"));
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(!Form1->windowIcon().pixmap(32, 32).isNull());
}

void TestStartup::teardownLeavesNothing()
{
    {
        ProgramFixture program;
        program.start();
        QVERIFY(Form1 && Form6);
    }
    QCOMPARE(Form1, nullptr);
    QCOMPARE(Form3, nullptr);
    QCOMPARE(Form6, nullptr);
    QCOMPARE(Application->MainForm(), nullptr);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// A book changed by a plain SQLite tool while the program was closed is
// recorded as changed by the next start, at its time; a start on a file no
// one wrote since compares nothing.
void TestStartup::otherWritersChangesRecordedAtOpening()
{
    ProgramFixture program({{QStringLiteral("Кабинет"), QString()}},
                           {{QStringLiteral("Толстой Л. Н."), QStringLiteral("Война и мир"), 1, QString()},
                            {QStringLiteral("Пушкин А. С."), QStringLiteral("Евгений Онегин"), 1, QString()}});
    identity::setNowForTests(QStringLiteral("2027-01-01T10:00:00.000Z"));
    program.start();
    program.stop();
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM RecordsInSync")), QStringList{"1"});
    const QString first = QStringLiteral("SELECT RowKey, ChangedAt FROM RowIdentity WHERE Kind = 'book' ORDER BY RowKey");
    QCOMPARE(program.catalogue().rows(first),
             (QStringList{"1|2027-01-01T10:00:00.000Z", "2|2027-01-01T10:00:00.000Z"}));

    program.catalogue().exec(QStringLiteral("UPDATE Books SET Name = 'Война и мор' WHERE IDKey = 1"));
    identity::setNowForTests(QStringLiteral("2027-01-03T18:45:00.000Z"));
    int compared = identity::comparisonsAtOpening();
    program.start();
    program.stop();
    QCOMPARE(identity::comparisonsAtOpening(), compared + 1);
    QCOMPARE(program.catalogue().rows(first),
             (QStringList{"1|2027-01-03T18:45:00.000Z", "2|2027-01-01T10:00:00.000Z"}));

    compared = identity::comparisonsAtOpening();
    program.start();
    program.stop();
    identity::setNowForTests(QString());
    QCOMPARE(identity::comparisonsAtOpening(), compared);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
