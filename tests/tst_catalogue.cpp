// The catalogue module and the stellana-catalogue tool: the connection
// settings, and making a new catalogue file that is never written over.

#include "Catalogue.h"
#include "CatalogueStatements.h"
#include "FileBeside.h"
#include "TestCatalogue.h"
#include "data/ADO.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The path comes from a macro that must expand to a plain string literal, because QStringLiteral
// puts its own prefix in front of it; the build has to define it for this test.
QString toolPath()
{
    return QStringLiteral(STELLANA_CATALOGUE_PROGRAM);
}

// A file that cannot be opened gives the same empty array as an empty file. Tests where the
// difference matters also look at the folder listing or at QFileInfo::exists.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts of the two tables, through the program's own connection settings.
QString counts(const QString &folder)
{
    // catalogue::newConnection looks for db.mdb in the current directory, so the helper steps into
    // the folder for the query. The directory belongs to the whole process, hence it is put back
    // before returning, after a database error too.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(folder);
    std::unique_ptr<TADOConnection> connection(catalogue::newConnection(nullptr));
    // Declared after the connection and so destroyed before it: the query does not outlive the
    // connection it points to.
    TADOQuery query;
    query.setConnection(connection.get());
    // Two scalar subqueries give one row of two columns, so ten books and four places come back as
    // "10/4".
    query.SQL->Add(QStringLiteral("select (select count(*) from Books), (select count(*) from Place)"));
    QString result;
    try {
        query.Open();
        result = query.displayText(0, 0) + QLatin1Char('/') + query.displayText(0, 1);
    } catch (const EDatabaseError &e) {
        // The error text becomes the result, so a missing table shows up as readable text in the
        // caller's QCOMPARE instead of an exception leaving the test function.
        result = e.Message();
    }
    connection->setConnected(false);
    QDir::setCurrent(saved);
    return result;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name without the suffix, which
// Qt Test then runs once for each row. The class sits in a source file, so the .moc include at the
// end is needed for it to link.
class TestCatalogueFile : public QObject
{
    Q_OBJECT

private slots:
    void connectionString();
    void toolMakesCatalogue_data();
    void toolMakesCatalogue();
    void toolRefusesExistingFile_data();
    void toolRefusesExistingFile();
    void toolNeedsPath();
    void toolArguments_data();
    void toolArguments();
    void toolRemovesLeftovers_data();
    void toolRemovesLeftovers();
    void createRefusesExistingPath();
    void examplesListInBookList();
};

void TestCatalogueFile::connectionString()
{
    const QString text = catalogue::connectionString();
    const QStringList pairs = text.split(QLatin1Char(';'));
    // Splitting keeps empty parts, so a semicolon at the end of the string would make a twentieth
    // item and fail here.
    QCOMPARE(pairs.size(), 19);
    QStringList keys;
    for (const QString &pair : pairs)
        keys << pair.section(QLatin1Char('='), 0, 0);
    // The comparison covers the order of the keys as well as their names. The extra parentheses
    // keep the commas inside the braces from being taken for macro arguments.
    QCOMPARE(keys, (QStringList{"Provider", "User ID", "Data Source", "Mode", "Extended Properties",
                                "Persist Security Info", "Jet OLEDB:System database",
                                "Jet OLEDB:Registry Path", "Jet OLEDB:Database Password",
                                "Jet OLEDB:Engine Type", "Jet OLEDB:Database Locking Mode",
                                "Jet OLEDB:Global Partial Bulk Ops", "Jet OLEDB:Global Bulk Transactions",
                                "Jet OLEDB:New Database Password", "Jet OLEDB:Create System Database",
                                "Jet OLEDB:Encrypt Database", "Jet OLEDB:Don't Copy Locale on Compact",
                                "Jet OLEDB:Compact Without Replica Repair", "Jet OLEDB:SFP"}));
    QCOMPARE(pairs[0], QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0"));
    // The value is a pair of quote characters, not nothing after the equals sign.
    QCOMPARE(pairs[4], QStringLiteral("Extended Properties=\"\""));

    std::unique_ptr<TADOConnection> connection(catalogue::newConnection(nullptr));
    QCOMPARE(connection->ConnectionString(), text);
    QVERIFY(!connection->LoginPrompt);
    // counts() and examplesListInBookList() depend on this: the file is db.mdb in whatever
    // directory is current when the connection is made.
    QCOMPARE(connection->DataSource(), QDir::current().absoluteFilePath(QStringLiteral("db.mdb")));
}

void TestCatalogueFile::toolMakesCatalogue_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("counts");
    QTest::newRow("empty") << QStringList{} << QStringLiteral("0/0");
    QTest::newRow("--examples") << QStringList{QStringLiteral("--examples")} << QStringLiteral("10/4");
}

void TestCatalogueFile::toolMakesCatalogue()
{
    QFETCH(QStringList, arguments);
    // This local hides the helper function of the same name, which is why the last check has to
    // call ::counts.
    QFETCH(QString, counts);
    QTemporaryDir dir;
    QProcess tool;
    tool.setWorkingDirectory(dir.path());
    // The bare name is resolved against the working directory set above. Appending changes the
    // copy that QFETCH made, not the data table.
    tool.start(toolPath(), arguments << QStringLiteral("db.mdb"));
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"db.mdb"});
    QCOMPARE(::counts(dir.path()), counts);
}

void TestCatalogueFile::toolRefusesExistingFile_data()
{
    QTest::addColumn<QByteArray>("existing");
    // A null array means that the catalogue made by TestCatalogue stays as it is. QByteArray("")
    // in the last row is empty but not null, so that row does truncate the file to zero bytes.
    QTest::newRow("a catalogue") << QByteArray();
    QTest::newRow("some other file") << QByteArray("not a catalogue\n");
    QTest::newRow("an empty file") << QByteArray("");
}

void TestCatalogueFile::toolRefusesExistingFile()
{
    QFETCH(QByteArray, existing);
    TestCatalogue cat({{QStringLiteral("Полка"), QString()}}, {});
    if (!existing.isNull()) {
        QFile file(cat.path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(existing);
    }
    // Read after the block above has destroyed its QFile, which closes it, so the new bytes are no
    // longer in a buffer.
    const QByteArray before = fileBytes(cat.path());
    QProcess tool;
    tool.start(toolPath(), {QStringLiteral("--examples"), cat.path()});
    QVERIFY(tool.waitForFinished(30000));
    QVERIFY(tool.exitCode() != 0);
    const QString message = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(message.contains(QStringLiteral("уже есть")), qPrintable(message));
    QCOMPARE(fileBytes(cat.path()), before);
    QCOMPARE(QDir(cat.folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"db.mdb"});
}

void TestCatalogueFile::toolNeedsPath()
{
    QProcess tool;
    tool.start(toolPath(), {QStringLiteral("--examples")});
    QVERIFY(tool.waitForFinished(30000));
    QVERIFY(tool.exitCode() != 0);
    QVERIFY(QString::fromUtf8(tool.readAllStandardError()).contains(QStringLiteral("Использование")));
}

void TestCatalogueFile::toolArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // a piece of stdout (exit 0) or stderr
    QTest::addColumn<QStringList>("made"); // the folder's files afterwards

    QTest::newRow("-- then a name like an option") << QStringList{"--", "-x.mdb"} << 0 << "-x.mdb"
                                                   << QStringList{"-x.mdb"};
    // The same word is read two ways in one command: before "--" it is the option, after it the
    // name of the file to make.
    QTest::newRow("-- then --examples as a name") << QStringList{"--examples", "--", "--examples"} << 0
                                                  << "--examples" << QStringList{"--examples"};
    const QString empty = QStringLiteral("stellana-catalogue: пустое имя файла; укажите, где сделать каталог");
    QTest::newRow("empty name") << QStringList{""} << 2 << empty << QStringList{};
    QTest::newRow("empty name after --") << QStringList{"--examples", "--", ""} << 2 << empty << QStringList{};
    // Two names are a usage error even when the first is empty, so the usage text is expected here
    // and not the empty-name message.
    QTest::newRow("empty name, then another") << QStringList{"", "db.mdb"} << 2 << "Использование" << QStringList{};
    QTest::newRow("help names --") << QStringList{"--help"} << 0
                                   << "--          дальше только имена файлов, даже начинающиеся с «-»" << QStringList{};
}

void TestCatalogueFile::toolArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QStringList, made);

    QTemporaryDir dir;
    QProcess tool;
    tool.setWorkingDirectory(dir.path());
    tool.start(toolPath(), arguments);
    QVERIFY(tool.waitForFinished(30000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitCode(), exitCode);
    // The exit code picks the stream: help and success must speak on stdout, refusals on stderr. A
    // failure prints both streams.
    QVERIFY2((exitCode == 0 ? out : err).contains(output), qPrintable(out + err));
    // Qt's own warnings begin with a class name, as in "QFile::" or "QFile:", and must not reach
    // the user among the tool's messages.
    QVERIFY2(!err.contains(QRegularExpression(QStringLiteral("\\bQ[A-Z]\\w+(::|:)"))), qPrintable(err));
    // QDir::Hidden brings in names with a leading dot, such as the temporary files listed in
    // toolRemovesLeftovers_data.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), made);
}

void TestCatalogueFile::toolRemovesLeftovers_data()
{
    QTest::addColumn<QString>("name"); // a file in the folder, as a killed run or the user left it
    QTest::addColumn<bool>("removed");

    QTest::newRow("a killed run's file") << ".db.mdb.catalogue.0123456789abcdef.tmp" << true;
    QTest::newRow("a killed run's journal") << ".db.mdb.catalogue.0123456789abcdef.tmp-journal" << true;
    QTest::newRow("a catalogue") << "old.mdb" << false;
    QTest::newRow("a catalogue's journal") << "old.mdb-journal" << false;
    // The name has the same shape as the first row's and differs only in the tag, "import" for
    // "catalogue", so the tag must take part in the match.
    QTest::newRow("the importer's") << ".db.mdb.import.0123456789abcdef.tmp" << false;
}

void TestCatalogueFile::toolRemovesLeftovers()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    const QString leftover = QDir(dir.path()).absoluteFilePath(name);
    {
        QFile file(leftover);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("leftover");
    }
    // A run going on at the same time keeps its file.
    FileBeside running(dir.filePath(QStringLiteral("other.mdb")), catalogue::creationTag);
    QProcess tool;
    tool.setWorkingDirectory(dir.path());
    tool.start(toolPath(), {QStringLiteral("db.mdb")});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    // A removed file must be named to the user on stdout, and a file that is kept must not be
    // mentioned.
    QCOMPARE(out.contains(QDir::toNativeSeparators(leftover)), removed);
    QCOMPARE(QFileInfo::exists(leftover), !removed);
    if (!removed)
        QCOMPARE(fileBytes(leftover), QByteArray("leftover"));
    // The object is still in scope here, so its file has an owner, unlike the leftover made by
    // hand above.
    QVERIFY(QFileInfo::exists(running.temporaryPath()));
    QCOMPARE(::counts(dir.path()), QStringLiteral("0/0"));
}

void TestCatalogueFile::createRefusesExistingPath()
{
    TestCatalogue cat({{QStringLiteral("Полка"), QString()}}, {});
    const QByteArray before = fileBytes(cat.path());
    // Stays empty if nothing is thrown, and then the check for the path in the message fails.
    QString message;
    try {
        catalogue::createCatalogue(cat.path(), true);
    } catch (const EDatabaseError &e) {
        message = e.Message();
    }
    QVERIFY2(message.contains(QDir::toNativeSeparators(cat.path())), qPrintable(message));
    QCOMPARE(fileBytes(cat.path()), before);

    // A folder that cannot hold it: nothing left behind.
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/db.mdb"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, catalogue::createCatalogue(missing, false));
    // Neither a temporary file nor the missing folder itself may have been made.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}

void TestCatalogueFile::examplesListInBookList()
{
    QTemporaryDir dir;
    catalogue::createCatalogue(dir.filePath(QStringLiteral("db.mdb")), true);
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    std::unique_ptr<TADOConnection> connection(catalogue::newConnection(nullptr));
    TADOQuery query;
    query.setConnection(connection.get());
    // The statement comes as separate lines, and the query's SQL takes them one at a time.
    for (const QString &line : catalogue::bookListStatement())
        query.SQL->Add(line);
    query.Open();
    // The same ten example books that the "10/4" row counts: a book that the list's query dropped
    // would show here.
    QCOMPARE(query.RecordCount(), 10);
    QStringList authors;
    for (query.First(); !query.Eof(); query.Next()) {
        QVERIFY(!query.FieldByName(QStringLiteral("Автор"))->AsString().isEmpty());
        QVERIFY(!query.FieldByName(QStringLiteral("Местоположение"))->AsString().isEmpty());
    }
    connection->setConnected(false);
    QDir::setCurrent(saved);
}

// The generated main makes a QCoreApplication, so nothing in this file may need a widget or a
// display.
QTEST_GUILESS_MAIN(TestCatalogueFile)
#include "tst_catalogue.moc"
