// The one command-line front of the program and its tools: every program
// answers -h/--help and --version, takes what follows "--" as file names,
// and refuses an unknown option or an empty file name with exit code 2, in
// the same Russian layout and without a display.

#include "TestCatalogue.h"
#include "Version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

struct Program
{
    QString name;
    QString path;
    QStringList command; // the words before the files: a command, for the tools that take one
    QStringList emptyName; // arguments with an empty file name
    QStringList dashedNames; // "--" and names starting with "-"
    int dashedExit;
    QString dashedSays; // a piece of the output then
};

// The folder each row runs in: a catalogue "-книги.mdb" and an old Jet
// catalogue "-старый.mdb", names a careless parser would take for options.
const QString catalogueName = QStringLiteral("-книги.mdb");
const QString jetName = QStringLiteral("-старый.mdb");

QList<Program> programs()
{
    return {
        {"stellana", STELLANA_PROGRAM, {}, {""}, {"--", catalogueName}, 2,
         "stellana: лишние слова в команде: " + catalogueName},
        {"stellana-backup", STELLANA_BACKUP_PROGRAM, {"list"}, {"list", ""}, {"list", "--", catalogueName}, 0,
         "Резервных копий каталога"},
        {"stellana-catalogue", STELLANA_CATALOGUE_PROGRAM, {}, {""}, {"--", "-новый.mdb"}, 0,
         "Создан пустой каталог: -новый.mdb"},
        {"stellana-csv", STELLANA_CSV_PROGRAM, {"export"}, {"export", "", "книги.csv"},
         {"export", "--", catalogueName, "-книги.csv"}, 0, "В файл \"-книги.csv\" записано книг: 1."},
        {"stellana-import", STELLANA_IMPORT_PROGRAM, {}, {"", "новый.mdb"}, {"--", jetName, "-новый.mdb"}, 0,
         "Записано в \"-новый.mdb\": мест 6, книг 10."},
        {"stellana-barcode", STELLANA_BARCODE_PROGRAM, {}, {""}, {"--", catalogueName}, 1,
         "-книги.mdb\n"},
    };
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void front_data();
    void front();
};

void TestCommandLine::front_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says"); // a piece of stdout (exit 0) or of stderr's first line

    for (const Program &program : programs()) {
        const QByteArray name = program.name.toUtf8();
        const QString version = program.name + QStringLiteral(" " STELLANA_VERSION "\n");
        QTest::addRow("%s --help", name.data()) << program.name << program.path << QStringList{"--help"} << 0
                                                << "\nКод выхода: 0 — ";
        QTest::addRow("%s -h", name.data()) << program.name << program.path << QStringList{"-h"} << 0
                                            << "\nКод выхода: 0 — ";
        QTest::addRow("%s --version", name.data()) << program.name << program.path << QStringList{"--version"} << 0
                                                   << version;
        QTest::addRow("%s --version after a file", name.data())
            << program.name << program.path << (QStringList(program.command) << "db.mdb" << "--version") << 0
            << version;
        QTest::addRow("%s unknown option", name.data())
            << program.name << program.path << (QStringList(program.command) << "--no-such-option" << catalogueName)
            << 2 << program.name + ": неизвестный параметр «--no-such-option»";
        QTest::addRow("%s empty file name", name.data()) << program.name << program.path << program.emptyName << 2
                                                         << program.name + ": пустое имя файла; ";
        QTest::addRow("%s -- then names starting with -", name.data())
            << program.name << program.path << program.dashedNames << program.dashedExit << program.dashedSays;
    }
    // Qt's own options reach Qt: the program does not refuse them.
    QTest::newRow("stellana with Qt's options")
        << "stellana" << STELLANA_PROGRAM << QStringList{"-style", "fusion", "-reverse", "--platform", "xcb", "--version"}
        << 0 << "stellana " STELLANA_VERSION "\n";
}

void TestCommandLine::front()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, says);

    TestCatalogue catalogue({{"Кабинет", ""}}, {{"Толстой", "Война и мир", 1, ""}}, catalogueName);
    QVERIFY(QFile::copy(QFINDTESTDATA("data/jet/books_jet4_cyrillic.mdb"),
                        QDir(catalogue.folder()).filePath(jetName)));
    const QStringList before = entries(catalogue.folder());

    QProcess process;
    process.setWorkingDirectory(catalogue.folder());
    // No display to show a window on: what is answered is answered before Qt starts.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(variable));
    process.setProcessEnvironment(environment);
    process.start(path, arguments);
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(out + err));

    // Russian only: none of Qt's parser's texts, none of its warnings.
    static const QRegularExpression english(QStringLiteral("Usage|Unknown option|Displays|Options:|Arguments:|"
                                                           "Missing value|\\bQ[A-Z]\\w+(::|:)"));
    QVERIFY2(!(out + err).contains(english), qPrintable(out + err));
    if (exitCode == 2) {
        // The refusal, the usage and where to read more; nothing done.
        const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 3, qPrintable(err));
        QVERIFY2(lines.first().startsWith(says), qPrintable(err));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("Использование: ") + name + QLatin1Char(' ')), qPrintable(err));
        QCOMPARE(lines.last(), QStringLiteral("Справка: %1 --help").arg(name));
        QCOMPARE(out, QString());
        QCOMPARE(entries(catalogue.folder()), before);
        return;
    }
    QVERIFY2(out.contains(says), qPrintable(out + err));
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        QVERIFY2(out.startsWith(QStringLiteral("Использование: ") + name + QLatin1Char(' ')), qPrintable(out));
        for (const char *row : {"\n  -h, --help ", "\n      --version ", "\n      --  "})
            QVERIFY2(out.contains(QString::fromUtf8(row)), row);
        QCOMPARE(err, QString());
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
