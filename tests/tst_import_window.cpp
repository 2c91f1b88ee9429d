// The program started on a "db.mdb" kept by the older Windows program (a Jet
// file): its error boxes name the file and the command that converts it, and
// after running that command a refresh shows the books.

#include "ProgramFixture.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>

class TestImportWindow : public QObject
{
    Q_OBJECT
private slots:
    void jetCatalogueAtStartUp();
};

void TestImportWindow::jetCatalogueAtStartUp()
{
    ProgramFixture program(QList<PlaceRow>{}, QList<BookRow>{}, QStringLiteral("unused.mdb"));
    const QString dbPath = QDir(program.folder()).filePath(QStringLiteral("db.mdb"));
    const QString jetFile = QFINDTESTDATA("data/jet/books_jet4_cyrillic.mdb");
    QVERIFY(!jetFile.isEmpty());
    QVERIFY(QFile::copy(jetFile, dbPath));
    program.start();
    // Every box shown at start-up answered.
    QTRY_VERIFY(!program.modals().boxes().isEmpty() && !QApplication::activeModalWidget());

    const QList<ModalDriver::Box> boxes = program.modals().boxes();
    QVERIFY(!boxes.isEmpty());
    const QString expectedStart = QStringLiteral("Файл \"%1\" — каталог старого формата (Jet)")
                                      .arg(QDir::toNativeSeparators(QFileInfo(dbPath).absoluteFilePath()));
    for (const ModalDriver::Box &box : boxes) {
        QVERIFY2(box.text.startsWith(expectedStart), qPrintable(box.text));
        QCOMPARE(box.icon, QMessageBox::Critical);
    }
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 0);

    // What the box tells the user to type.
    const QStringList lines = boxes.first().text.split(QLatin1Char('\n'));
    const auto command = std::find_if(lines.begin(), lines.end(),
                                      [](const QString &line) { return line.startsWith(QLatin1String("cd ")); });
    QVERIFY2(command != lines.end(), qPrintable(boxes.first().text));
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), *command});
    QVERIFY(shell.waitForFinished(60000));
    QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());

    program.modals().takeMessages();
    QTest::keyClick(Form1, Qt::Key_F5);
    QVERIFY2(program.modals().messages().isEmpty(), qPrintable(program.modals().messages().join('\n')));
    QCOMPARE(Form1->DBGrid1->model()->rowCount(), 10);
}

// The classes with Q_OBJECT are declared in this source file and not in a header, so the code moc
// generates for them has to be included after them.
QTEST_MAIN(TestImportWindow)
#include "tst_import_window.moc"
