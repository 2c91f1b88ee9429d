// The runner of long work: the result comes back, a failure comes back to the
// window's thread, the progress window shows only for work that lasts, "Отмена"
// stops the work, a second writing job and the window's own writes are refused
// while a job writes, and closing the main window during a job asks first.

#include "Backup.h"
#include "Catalogue.h"
#include "CsvImport.h"
#include "CsvTable.h"
#include "DirectStatement.h"
#include "PlaceSummary.h"
#include "SameBook.h"
#include "ShelfList.h"
#include "data/ADO.h"
#include "LoopLateness.h"
#include "ModalDriver.h"
#include "ProgramFixture.h"
#include "Runner.h"
#include "ToldResults.h"
#include "Unit1.h"
#include "data/RunningWork.h"
#include "widgets/Forms.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <atomic>

namespace {

const QList<PlaceRow> places = {{QStringLiteral("Кабинет"), QStringLiteral("Шкаф в кабинете")}};
const QList<BookRow> books = {{QStringLiteral("Гоголь"), QStringLiteral("Мёртвые души"), 1, QString()}};

// Work that goes on until it is stopped, or `limitMs` passed; the milliseconds it ran.
qint64 workUntilStopped(runner::Work &work, int limitMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    qint64 step = 0;
    while (clock.elapsed() < limitMs && work.report(++step % 100, 100))
        QThread::msleep(1);
    return clock.elapsed();
}

// Starts a background job that writes the catalogue and runs until stopped.
void startWriter(QObject *context, std::atomic<bool> &ended)
{
    const runner::Job writer{QStringLiteral("Книги добавляются в каталог…"), 0, runner::Writes::Catalogue,
                             QStringLiteral("Импорт из CSV")};
    runner::start<qint64>(context, writer, [](runner::Work &work) { return workUntilStopped(work); },
                          [&ended](qint64) { ended = true; });
}

// Answers every modal window of a job started from the main window, whichever
// comes: a file dialog takes `path`, the import window is accepted, a message
// box is left to the driver, and a progress window is let run, but for the
// one whose label starts with `stopping`, where "Отмена" is pressed after
// `stopAfter` ms. (Reading a file shows a progress window of its own when it
// lasts, so the windows' order is not known beforehand.)
void answerJobWindows(ModalDriver &modals, const QString &path, const QString &stopping = {}, int stopAfter = 0)
{
    const auto answer = [=, &modals](QWidget *window) {
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            ModalDriver::answerBox(box, QMessageBox::Ok);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(window)) {
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
            static_cast<QDialog *>(dialog)->accept();
        } else if (auto *import = window->findChild<QPushButton *>(QStringLiteral("importButton"))) {
            // A large file is read with the import window open: pressed once it is read.
            QTRY_VERIFY_WITH_TIMEOUT(import->isEnabled(), 60000);
            QTest::mouseClick(import, Qt::LeftButton);
        } else if (window->objectName() == QLatin1String("ProgressWindow") && !stopping.isEmpty()
                   && window->findChild<QLabel *>(QStringLiteral("workLabel"))->text().startsWith(stopping)) {
            QPointer<QPushButton> cancel = window->findChild<QPushButton *>(QStringLiteral("cancelButton"));
            QTimer::singleShot(stopAfter, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
        }
    };
    for (int window = 0; window < 8; ++window)
        modals.onNextModal(answer);
}

} // namespace

class TestRunner : public QObject
{
    Q_OBJECT
private slots:
    void resultComesBackWithoutWindow();
    void failureRaisedOnWindowThread();
    void failureShownByGuard();
    void cancelStopsWork();
    void windowAnswersMeanwhile();
    void progressSaidNowAndThen();
    void secondWriterRefused_data();
    void secondWriterRefused();
    void windowWriteRefusedWhileJobWrites();
    void closingDuringJob_data();
    void closingDuringJob();
    void importLeavesLoopFree();
    void stoppedAtRandomWritesNothing_data();
    void stoppedAtRandomWritesNothing();
    void readersStopAtAnyMoment_data();
    void readersStopAtAnyMoment();
    void stoppedReviewShowsNothing_data();
    void stoppedReviewShowsNothing();
};

void TestRunner::resultComesBackWithoutWindow()
{
    ProgramFixture program(places, books);
    program.start();
    Qt::HANDLE workThread = nullptr;
    const int result = runner::run<int>(Form1, runner::Job{QStringLiteral("Работа…")}, [&](runner::Work &) {
        workThread = QThread::currentThreadId();
        return 42;
    });
    QCOMPARE(result, 42);
    QVERIFY(workThread != QThread::currentThreadId());
    QCOMPARE(program.modals().handled(), 0);
    QVERIFY(!runner::busy());
}

void TestRunner::failureRaisedOnWindowThread()
{
    ProgramFixture program(places, books);
    program.start();
    QString caught;
    try {
        runner::run<int>(Form1, runner::Job{QStringLiteral("Работа…")}, [](runner::Work &) -> int {
            throw Exception(QStringLiteral("Файл не прочитан"), QStringLiteral("подробности"));
        });
    } catch (const Exception &failure) {
        QVERIFY(QThread::currentThread() == qApp->thread());
        caught = failure.Message() + QLatin1Char('|') + failure.Details();
    }
    QCOMPARE(caught, QStringLiteral("Файл не прочитан|подробности"));
}

// A handler that runs failing work shows the failure in the error box, the
// same for work waited for and work in the background.
void TestRunner::failureShownByGuard()
{
    ProgramFixture program(places, books);
    program.start();
    guarded([] {
        runner::run<int>(Form1, runner::Job{QStringLiteral("Работа…")}, [](runner::Work &) -> int {
            throw Exception(QStringLiteral("Первая ошибка"));
        });
    });
    bool done = false;
    runner::start<int>(
        Form1, runner::Job{QStringLiteral("Работа…")},
        [](runner::Work &) -> int { throw Exception(QStringLiteral("Вторая ошибка")); }, [&done](int) { done = true; });
    QTRY_COMPARE(program.modals().messages().size(), 2);
    QCOMPARE(program.modals().messages(), (QStringList{"Первая ошибка.", "Вторая ошибка."}));
    QVERIFY(!done);
    QVERIFY(!runner::busy());
}

// The progress window shows once the work has lasted, and "Отмена" stops the
// work at whatever moment it is pressed.
void TestRunner::cancelStopsWork()
{
    ProgramFixture program(places, books);
    program.start();
    const int pressAfter = QRandomGenerator::global()->bounded(0, 400);
    QString label;
    program.modals().onNextModal([&label, pressAfter](QWidget *window) {
        QCOMPARE(window->objectName(), QStringLiteral("ProgressWindow"));
        label = window->findChild<QLabel *>(QStringLiteral("workLabel"))->text();
        QPointer<QPushButton> cancel = window->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        QTimer::singleShot(pressAfter, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    });
    QElapsedTimer clock;
    clock.start();
    const qint64 ran = runner::run<qint64>(Form1, runner::Job{QStringLiteral("Повторы ищутся…")},
                                           [](runner::Work &work) { return workUntilStopped(work); });
    QVERIFY2(ran < 10000, "the work was never stopped");
    QVERIFY(clock.elapsed() >= 300); // the window showed only after a while
    QVERIFY(label.startsWith(QStringLiteral("Повторы ищутся…")));
    QCOMPARE(program.modals().handled(), 1);
    QVERIFY(!Application->MainForm() || !QApplication::activeModalWidget());
}

// While the work runs, the window's events go on: a timer on its thread is
// never late by much (a measure of the event loop, not of the work).
void TestRunner::windowAnswersMeanwhile()
{
    ProgramFixture program(places, books);
    program.start();
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 latest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        latest = std::max(latest, now - last - 10);
        last = now;
    });
    clock.start();
    ticks.start(10);
    const qint64 sum = runner::run<qint64>(Form1, runner::Job{QStringLiteral("Работа…")}, [](runner::Work &work) {
        // Busy on the work's thread, never sleeping, for 600 ms.
        QElapsedTimer busy;
        busy.start();
        qint64 spins = 0;
        while (busy.elapsed() < 600 && work.report(spins % 1000, 1000))
            ++spins;
        return spins;
    });
    ticks.stop();
    QVERIFY(sum > 0);
    QVERIFY2(latest < 100, qPrintable(QStringLiteral("late by %1 ms").arg(latest)));
}

// What is done is said to a screen reader as the work goes on, wherever the
// focus is, but not at every move of the bar: every few seconds.
void TestRunner::progressSaidNowAndThen()
{
    ProgramFixture program(places, books);
    program.start();
    const ToldResults told;
    QString label;
    program.modals().onNextModal([&label](QWidget *window) {
        label = window->findChild<QLabel *>(QStringLiteral("workLabel"))->text();
    });
    const runner::Job job{QStringLiteral("Книги добавляются в каталог…"), 100000};
    runner::run<int>(Form1, job, [](runner::Work &work) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2500) {
            work.report(clock.elapsed() * 10, 100000);
            QThread::msleep(5);
        }
        return 0;
    });
    QVERIFY(label.startsWith(QStringLiteral("Книги добавляются в каталог…")));
    const QStringList said = told.texts();
    QCOMPARE(said.size(), 1); // the label moved twice meanwhile
    QVERIFY2(said.first().startsWith(QStringLiteral("Готово книг: ")) && said.first().endsWith(QStringLiteral(" из 100\u00A0000.")),
             qPrintable(said.first()));
}

void TestRunner::secondWriterRefused_data()
{
    QTest::addColumn<bool>("writes");
    QTest::addColumn<bool>("refused");
    QTest::newRow("writing") << true << true;
    QTest::newRow("reading") << false << false;
}

// While a job writes the catalogue, a second writing job is refused with a
// sentence naming the first; a job that only reads runs.
void TestRunner::secondWriterRefused()
{
    QFETCH(bool, writes);
    QFETCH(bool, refused);
    ProgramFixture program(places, books);
    program.start();
    std::atomic<bool> ended = false;
    QObject context;
    startWriter(&context, ended);
    QVERIFY(runner::busy());
    QCOMPARE(work::writingJob(), QStringLiteral("Импорт из CSV"));
    QString refusal;
    bool ran = false;
    try {
        runner::run<int>(Form1,
                         runner::Job{QStringLiteral("Восстановление…"), 0,
                                     writes ? runner::Writes::Catalogue : runner::Writes::Nothing},
                         [&ran](runner::Work &) {
                             ran = true;
                             return 0;
                         });
    } catch (const Exception &failure) {
        refusal = failure.Message();
    }
    QCOMPARE(ran, !refused);
    QCOMPARE(refusal, refused ? QStringLiteral("Каталог сейчас меняет эта же программа: идёт «Импорт из CSV». "
                                               "Дождитесь конца этой работы и повторите.")
                              : QString());
}

// A write of the window while a job writes is refused at once, in words that
// name the job, instead of waiting for the lock the job holds.
void TestRunner::windowWriteRefusedWhileJobWrites()
{
    ProgramFixture program(places, books);
    program.start();
    const QString path = program.catalogue().path();
    std::atomic<bool> locked = false;
    const runner::Job job{QStringLiteral("Книги добавляются в каталог…"), 0, runner::Writes::Catalogue,
                          QStringLiteral("Импорт из CSV")};
    QObject context;
    runner::start<int>(
        &context, job,
        [path, &locked](runner::Work &work) {
            sqlite3 *db = nullptr;
            sqlite3_open(QFile::encodeName(path).constData(), &db);
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            locked = true;
            workUntilStopped(work);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            return 0;
        },
        [](int) {});
    QTRY_VERIFY(locked);
    QString refusal;
    QElapsedTimer clock;
    clock.start();
    try {
        DirectStatement write(*Form1->ADOConnection1, "UPDATE Books SET Des = 'x'", TFailure::Changing);
        write.run();
    } catch (const Exception &failure) {
        refusal = failure.Message();
    }
    QCOMPARE(refusal, work::refusedWhileWriting(QStringLiteral("Импорт из CSV")));
    // Not the three seconds' wait for another program's lock.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestRunner::closingDuringJob_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closed");
    QTest::newRow("stop") << QStringLiteral("&Прервать и закрыть") << true;
    QTest::newRow("go on") << QStringLiteral("П&родолжить работу") << false;
}

// Closing the main window while a job runs asks first; stopping waits for the
// job to end.
void TestRunner::closingDuringJob()
{
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    ProgramFixture program(places, books);
    program.start();
    std::atomic<bool> ended = false;
    QObject context;
    startWriter(&context, ended);
    QString question;
    program.modals().onNextModal([&question, answer](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        QVERIFY(box);
        question = box->text();
        for (QAbstractButton *button : box->buttons())
            if (button->text() == answer)
                button->click();
    });
    Form1->close();
    QTRY_VERIFY(!question.isEmpty());
    QCOMPARE(question, QStringLiteral("Идёт работа: «Импорт из CSV». Прервать её и закрыть программу?"));
    QCOMPARE(Form1->isVisible(), !closed);
    QCOMPARE(runner::busy(), !closed);
    QVERIFY(!ended); // a stopped job has no result to give
}

// A CSV import of 200,000 rows through the window, read and written on the
// runner: the window's loop is never held over 100 ms while its jobs run.
void TestRunner::importLeavesLoopFree()
{
#ifdef Q_OS_WIN
    // Under Wine the check before the import window already outlasts the
    // progress window's delay, and the lateness measured is Wine's.
    QSKIP("the event loop's lateness is measured on Linux; under Wine the steps and their timing differ");
#endif
    ProgramFixture program(places, books);
    program.start();
    const QString path = QDir(program.folder()).filePath(QStringLiteral("много.csv"));
    QByteArray input = "Автор;Название;Место;Примечание\r\n";
    for (int i = 0; i < 200000; ++i)
        input += QStringLiteral("Автор %1;Книга %1;Место %2;Примечание %1\r\n").arg(i).arg(i % 40).toUtf8();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(input);
    file.close();

    answerJobWindows(program.modals(), path);
    const LoopLateness lateness([] { return runner::busy(); });
    Form1->findChild<QAction *>("ActionImportCsv")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(program.modals().boxes().size(), 1, 120000);
    QVERIFY2(program.modals().messages().first().contains(QStringLiteral("200 000"))
                 || program.modals().messages().first().contains(QStringLiteral("200000")),
             qPrintable(program.modals().messages().first()));
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books")), QStringList{"200001"});
    qInfo("loop lateness while the jobs ran: longest %lld ms (running %lld ms), p99 %lld ms, %zu ticks",
          lateness.longest(), lateness.longestRunning(), lateness.p99(), lateness.ticks());
    QVERIFY(lateness.ticks() > 10);
    // Held by the program, not kept waiting by a loaded machine.
    QVERIFY2(lateness.longestRunning() < 100, qPrintable(QString::number(lateness.longestRunning())));
}

void TestRunner::stoppedAtRandomWritesNothing_data()
{
    QTest::addColumn<QString>("job");
    QTest::newRow("pdf") << QStringLiteral("pdf");
    QTest::newRow("import") << QStringLiteral("import");
}

// "Отмена" at a random moment: either the work ended first and did all, or
// it stopped and wrote nothing.
void TestRunner::stoppedAtRandomWritesNothing()
{
    QFETCH(QString, job);
    QList<BookRow> many;
    for (int i = 0; i < 6000; ++i)
        many.append({QStringLiteral("Автор %1").arg(i), QStringLiteral("Книга %1").arg(i), 1, QString()});
    ProgramFixture program(places, many);
    program.start();
    const QString folder = program.folder();
    const QString pdf = QDir(folder).filePath(QStringLiteral("список.pdf"));
    const QString csv = QDir(folder).filePath(QStringLiteral("книги.csv"));
    if (job == QLatin1String("import")) {
        QByteArray input = "Автор;Название;Место\r\n";
        for (int i = 0; i < 40000; ++i)
            input += QStringLiteral("Новый %1;Том %1;Место %2\r\n").arg(i).arg(i % 30).toUtf8();
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(input);
    }
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytesOf(program.catalogue().path());
    const QString chosen = job == QLatin1String("pdf") ? pdf : csv;
    const int pressAfter = QRandomGenerator::global()->bounded(0, 150);
    answerJobWindows(program.modals(), chosen,
                     job == QLatin1String("pdf") ? QStringLiteral("Список книг сохраняется в PDF…")
                                                 : QStringLiteral("Книги добавляются в каталог…"),
                     pressAfter);
    (job == QLatin1String("pdf") ? Form1->findChild<QAction *>("ActionSavePdf") : Form1->findChild<QAction *>("ActionImportCsv"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(program.modals().boxes().size(), 1, 60000);
    const QString said = program.modals().messages().first();
    const bool stopped = said.contains(QStringLiteral("отмен"));
    qInfo("pressed after %d ms: %s", pressAfter, stopped ? "stopped" : "ended first");
    if (job == QLatin1String("pdf")) {
        QCOMPARE(QFile::exists(pdf), !stopped);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.pdf*"), QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden)
                     .size(),
                 stopped ? 0 : 1);
    } else {
        QCOMPARE(bytesOf(program.catalogue().path()) == before, stopped);
        QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT count(*) FROM Books")),
                 QStringList{QString::number(stopped ? 6000 : 46000)});
    }
}

void TestRunner::readersStopAtAnyMoment_data()
{
    QTest::addColumn<QString>("reader");
    for (const char *reader : {"повторы", "сводка", "список книг", "резервная копия", "сверка импорта", "план импорта"})
        QTest::newRow(reader) << QString::fromUtf8(reader);
}

// Work that reports no progress of its own still asks now and then whether to
// go on: told no at a random one of those moments, it stops (EAbort, which the
// guard shows as nothing) and leaves nothing behind.
void TestRunner::readersStopAtAnyMoment()
{
    QFETCH(QString, reader);
    QList<BookRow> many;
    for (int i = 0; i < 30000; ++i) // every 50th book twice
        many.append({QStringLiteral("Автор %1").arg(i % 50 == 0 ? i + 1 : i), QStringLiteral("Книга %1").arg(i % 50 == 0 ? i + 1 : i), 1,
                     QString()});
    const TestCatalogue catalogue(places, many);
    QByteArray input = "Автор;Название;Место\r\n";
    for (int i = 0; i < 30000; ++i)
        input += QStringLiteral("Автор %1;Книга %1;Кабинет\r\n").arg(i * 2).toUtf8();
    const QString csv = QDir(catalogue.folder()).filePath(QStringLiteral("книги.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(input);
    file.close();
    const exchange::CsvTable table = exchange::readCsv(csv);
    const exchange::Mapping mapping = exchange::guessMapping(table);
    const exchange::ImportPlan plan = exchange::planImport(table, mapping);
    QCOMPARE(qsizetype(plan.books.size()), 30000);

    const auto read = [&](const std::function<bool()> &keepGoing) {
        if (reader == QStringLiteral("повторы")) {
            const std::unique_ptr<TADOConnection> own(catalogue::newConnection(nullptr));
            own->setConnectionString(QStringLiteral("Data Source=") + catalogue.path());
            QCOMPARE(samebook::repeats(*own, keepGoing).size(), std::size_t(30000 / 50));
        } else if (reader == QStringLiteral("сводка")) {
            QCOMPARE(exchange::readPlaceSummary(catalogue.path(), keepGoing).total, qint64(30000));
        } else if (reader == QStringLiteral("список книг")) {
            QCOMPARE(qint64(exchange::readShelfList(catalogue.path(), false, keepGoing).total), qint64(30000));
        } else if (reader == QStringLiteral("резервная копия")) {
            QVERIFY(!backup::makeBackup(catalogue.path(), backup::Kind::Manual, keepGoing).isEmpty());
        } else if (reader == QStringLiteral("сверка импорта")) {
            // Of the file's even numbers below 30 000, those of fifty are not in the catalogue.
            QCOMPARE(exchange::countRepeats(catalogue.path(), plan, keepGoing).inCatalogue, qint64(15000 - 600));
        } else {
            QCOMPARE(qsizetype(exchange::planImport(table, mapping, keepGoing).books.size()), 30000);
        }
    };
    const auto leftBehind = [&] {
        return QDir(backup::folderOf(catalogue.path())).entryList(QDir::Files | QDir::Hidden).size();
    };

    // How often it asks when let go on: often enough to stop within moments.
    int asked = 0;
    read([&asked] { return ++asked > 0; });
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(asked >= 3, qPrintable(QString::number(asked)));
    const qsizetype filesBefore = leftBehind();

    const int stopAt = QRandomGenerator::global()->bounded(1, asked + 1);
    int askedNow = 0;
    bool raised = false;
    try {
        read([&askedNow, stopAt] { return ++askedNow < stopAt; });
    } catch (const EAbort &) {
        raised = true;
    }
    qInfo("asked %d times when let go on; told to stop at %d", asked, stopAt);
    QVERIFY2(raised, "the work went on after it was told to stop");
    QCOMPARE(askedNow, stopAt); // and it went no further, not even to ask again
    QCOMPARE(leftBehind(), filesBefore);
}

void TestRunner::stoppedReviewShowsNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Повторы") << QStringLiteral("ActionRepeats");
    QTest::newRow("Сводка") << QStringLiteral("ActionSummary");
}

// "Отмена" while the catalogue is read for Повторы or Сводка: no window
// opens, and nothing is said as a failure.
void TestRunner::stoppedReviewShowsNothing()
{
    QFETCH(QString, action);
    ProgramFixture program(places, books);
    program.start();
    // Reading that waits on another program's lock until it is stopped.
    const auto lock = program.catalogue().lock(CatalogueLock::Exclusive);
    QStringList opened;
    program.modals().onNextModal([&opened](QWidget *window) {
        opened << window->objectName();
        if (window->objectName() != QLatin1String("ProgressWindow"))
            return;
        QPointer<QPushButton> cancel = window->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        QTimer::singleShot(QRandomGenerator::global()->bounded(0, 300), cancel,
                           [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    });
    Form1->findChild<QAction *>(action)->trigger();
    QCOMPARE(opened, QStringList{QStringLiteral("ProgressWindow")});
    QVERIFY(program.modals().boxes().isEmpty());
    const auto visible = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(visible.cbegin(), visible.cend(), [](const QWidget *window) {
        return window->isVisible() && window != Form1 && window->objectName() != QLatin1String("ProgressWindow");
    }));
}

QTEST_MAIN(TestRunner)
#include "tst_runner.moc"
