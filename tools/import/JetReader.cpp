// Reading a Jet file through mdbtools' programs, each a child process with a
// time limit, so that a damaged file cannot crash or hang the importer.

#include "JetImport.h"

#include "JetFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <functional>

namespace jetimport {
namespace {

// The reader's program, found before it is started so that a missing one is
// told apart from one that fails on the file.
QString programPath(const ReaderOptions &options, const QString &name)
{
    const QString path = options.toolDirectory.isEmpty()
                             ? QStandardPaths::findExecutable(name)
                             : QDir(options.toolDirectory).filePath(name);
    if (path.isEmpty() || !QFileInfo(path).isExecutable())
        throw ImportError(QStringLiteral("Не удалось запустить %1: программа не найдена. Программа чтения "
                                         "файлов Jet входит в пакет mdbtools: sudo apt-get install mdbtools")
                              .arg(name));
    return path;
}

// How a reader ended and what it complained about.
struct ReaderRun
{
    QString failure;        // "mdb-json завершился с кодом 1", empty when it ended well
    QStringList complaints; // its first lines of complaint
};

const int keptComplaints = 5;

// Starts the reader; with `inOrder` under stdbuf, its standard output
// line-buffered and merged with its standard error.
void startReader(QProcess &process, const ReaderOptions &options, const QString &name,
                 const QStringList &arguments, bool inOrder)
{
    const QString program = programPath(options, name);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without it mdbtools writes texts in the locale's charset and Cyrillic
    // may come out as "?".
    environment.insert(QStringLiteral("MDBICONV"), QStringLiteral("UTF-8"));
    process.setProcessEnvironment(environment);
    if (inOrder) {
        const QString stdbuf = QStandardPaths::findExecutable(QStringLiteral("stdbuf"));
        if (stdbuf.isEmpty())
            throw ImportError(QStringLiteral("Не удалось запустить stdbuf (пакет coreutils): без него "
                                             "непрочитанные места файла не отнести к книгам."));
        process.setProgram(stdbuf);
        process.setArguments(QStringList{QStringLiteral("-oL"), program} + arguments);
        process.setProcessChannelMode(QProcess::MergedChannels);
    } else {
        process.setProgram(program);
        process.setArguments(arguments);
    }
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted()) {
        throw ImportError(
            QStringLiteral("Не удалось запустить %1 (%2). Программа чтения файлов Jet входит в "
                           "пакет mdbtools: sudo apt-get install mdbtools")
                .arg(name, process.errorString()));
    }
}

// Hands each whole non-blank line of `buffer` to `take`, trimmed, and keeps
// the unfinished rest; with `all` the rest too.
template<typename Take>
void splitLines(QByteArray &buffer, bool all, const Take &take)
{
    qsizetype start = 0;
    for (qsizetype end; (end = buffer.indexOf('\n', start)) >= 0; start = end + 1) {
        const QByteArray line = buffer.mid(start, end - start).trimmed();
        if (!line.isEmpty())
            take(line);
    }
    buffer.remove(0, start);
    if (all && !buffer.trimmed().isEmpty()) {
        take(buffer.trimmed());
        buffer.clear();
    }
}

// The first lines of complaint, and how many more there were.
class Complaints
{
public:
    void add(const QByteArray &line)
    {
        if (kept_.size() < keptComplaints)
            kept_ << QString::fromUtf8(line.left(300));
        else
            ++more_;
    }
    QStringList lines() const
    {
        if (more_ == 0)
            return kept_;
        return kept_ + QStringList{QStringLiteral("… и ещё строк: %1").arg(more_)};
    }

private:
    QStringList kept_;
    int more_ = 0;
};

// Waits for the reader to end within the time limit, calling `takeAll(false)`
// whenever it may have written more and `takeAll(true)` at the end. A reader
// that runs too long, or a failure in `takeAll`, stops it.
void waitForReader(QProcess &process, const ReaderOptions &options, const QString &name,
                   const std::function<void(bool all)> &takeAll)
{
    const QDeadlineTimer deadline(options.timeout);
    try {
        while (process.state() != QProcess::NotRunning) {
            if (deadline.hasExpired()) {
                process.kill();
                process.waitForFinished();
                throw ImportError(QStringLiteral("%1 не закончил чтение за %2 с; файл, видимо, повреждён.")
                                      .arg(name)
                                      .arg(options.timeout.count() / 1000.0));
            }
            process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
            takeAll(false);
        }
        takeAll(true);
    } catch (...) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        throw;
    }
}

// "mdb-json завершился с кодом 1", empty when the reader ended well.
QString failureOf(const QProcess &process, const QString &name)
{
    if (process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("%1 аварийно завершился").arg(name);
    if (process.exitCode() != 0)
        return QStringLiteral("%1 завершился с кодом %2").arg(name).arg(process.exitCode());
    return QString();
}

// Runs one reader and hands over its output line by line as it arrives. With
// `inOrder` its complaints come in order with its lines (its standard output
// line-buffered and merged with its standard error): each complaint is handed
// to onComplaint before the line it was made about.
ReaderRun runReader(const ReaderOptions &options, const QString &name, const QStringList &arguments,
                    const std::function<void(const QByteArray &)> &onLine,
                    const std::function<void(const QByteArray &)> &onComplaint = {})
{
    const bool inOrder = bool(onComplaint);
    QProcess process;
    startReader(process, options, name, arguments, inOrder);

    Complaints complaints;
    QByteArray pending;
    QByteArray errorsPending;
    const auto takeOutput = [&](const QByteArray &line) {
        // Rows are JSON objects; in order, anything else is a complaint.
        if (inOrder && !line.startsWith('{')) {
            complaints.add(line);
            onComplaint(line);
        } else {
            onLine(line);
        }
    };
    waitForReader(process, options, name, [&](bool all) {
        pending += process.readAllStandardOutput();
        splitLines(pending, all, takeOutput);
        if (!inOrder) {
            // A damaged file can make a reader complain endlessly; keep the start.
            const QByteArray more = process.readAllStandardError();
            if (errorsPending.size() < 4000)
                errorsPending += more.left(4000 - errorsPending.size());
        }
    });
    if (!inOrder)
        splitLines(errorsPending, true, [&](const QByteArray &line) { complaints.add(line); });
    return ReaderRun{failureOf(process, name), complaints.lines()};
}

// The reader's failure and its words, for a message: "mdb-json завершился с
// кодом 1 (таблица Books): offset 8192 is beyond EOF | …".
QString describeRun(const QString &name, const QString &table, const ReaderRun &run, const QString &otherwise)
{
    QString text = QStringLiteral("%1 (таблица %2)").arg(run.failure.isEmpty() ? name : run.failure, table);
    if (!run.complaints.isEmpty())
        text += QStringLiteral(": ") + run.complaints.join(QStringLiteral(" | "));
    else if (run.failure.isEmpty() && !otherwise.isEmpty())
        text += QStringLiteral(": ") + otherwise;
    return text;
}

// The absolute path: mdbtools would take a name starting with "-" for an option.
QString checkedJetPath(const QString &jetPath)
{
    const QFileInfo info(jetPath);
    if (!info.exists())
        throw ImportError(QStringLiteral("Файла \"%1\" нет.").arg(jetPath));
    if (!info.isFile())
        throw ImportError(QStringLiteral("\"%1\" — не файл.").arg(jetPath));
    if (catalogue::jetFormatOf(jetPath) == catalogue::JetFormat::NotJet)
        throw ImportError(QStringLiteral("Файл \"%1\" — не база данных Jet (Access): "
                                         "переводить из него нечего.")
                              .arg(jetPath));
    return info.absoluteFilePath();
}

QStringList listTables(const QString &absolutePath, const ReaderOptions &options, QStringList *complaints)
{
    QStringList tables;
    const ReaderRun run = runReader(options, QStringLiteral("mdb-tables"), {QStringLiteral("-1"), absolutePath},
                                    [&](const QByteArray &line) { tables << QString::fromUtf8(line); });
    if (!run.failure.isEmpty()) {
        const QString detail = run.complaints.join(QLatin1Char('\n'));
        throw ImportError(QStringLiteral("%1; файл, видимо, повреждён.%2")
                              .arg(run.failure, detail.isEmpty() ? QString() : QStringLiteral("\n") + detail));
    }
    if (complaints && !run.complaints.isEmpty())
        *complaints << QStringLiteral("mdb-tables: %1").arg(run.complaints.join(QStringLiteral(" | ")));
    return tables;
}

QString findTable(const QStringList &tables, const QString &name)
{
    for (const QString &table : tables)
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    return QString();
}

// Jet files grow by whole pages: 2 KiB for Jet 3, 4 KiB for Jet 4 and ACE.
// A file that ends inside a page was cut, and mdbtools reads its last page
// short without a word.
bool endsInsidePage(const QString &path)
{
    const qint64 page = catalogue::jetFormatOf(path) == catalogue::JetFormat::Jet3 ? 2048 : 4096;
    return QFileInfo(path).size() % page != 0;
}

// The table's columns as its definition names them (mdb-json leaves out a
// column that is NULL in a row, so the rows cannot tell a column is missing).
void readColumns(const QString &path, const QString &table, const QString &label, const ReaderOptions &options,
                 TableReading &reading)
{
    // mdb-schema quotes a name in brackets and puts tabs before its type.
    static const QRegularExpression column(QStringLiteral(R"(^\[(.*)\]\t+\S)"));
    const ReaderRun run = runReader(options, QStringLiteral("mdb-schema"),
                                    {QStringLiteral("--no-indexes"), QStringLiteral("--no-relations"),
                                     QStringLiteral("--table=") + table, path},
                                    [&](const QByteArray &line) {
                                        const QRegularExpressionMatch match =
                                            column.match(QString::fromUtf8(line));
                                        if (match.hasMatch())
                                            reading.columns << match.captured(1);
                                    });
    if (!run.failure.isEmpty() || !run.complaints.isEmpty() || reading.columns.isEmpty())
        reading.problems << describeRun(QStringLiteral("mdb-schema"), label, run,
                                        QStringLiteral("не назвал столбцов"));
}

// The file's own count of a table's rows, then its rows. What went wrong is
// kept in `reading`; with options.salvage each row keeps the complaint the
// reader made just before it.
void readTable(const QString &path, const QString &table, bool books, const ReaderOptions &options,
               OldCatalogue &old)
{
    TableReading &reading = books ? old.bookReading : old.placeReading;
    const QString label = books ? QStringLiteral("Books") : QStringLiteral("Place");

    readColumns(path, table, label, options, reading);

    QByteArray countText;
    const ReaderRun counted = runReader(options, QStringLiteral("mdb-count"), {path, table},
                                        [&](const QByteArray &line) { countText = line; });
    bool isNumber = false;
    const qlonglong held = countText.toLongLong(&isNumber);
    if (counted.failure.isEmpty() && isNumber && held >= 0)
        reading.held = held;
    if (!counted.failure.isEmpty() || !counted.complaints.isEmpty() || !reading.held)
        reading.problems << describeRun(QStringLiteral("mdb-count"), label, counted,
                                        QStringLiteral("не дал числа строк"));

    QString complaint;
    const auto addRow = [&](const QByteArray &line) {
        try {
            if (books)
                old.addBookRow(line);
            else
                old.addPlaceRow(line);
        } catch (const ImportError &error) {
            ++reading.unreadableLines;
            if (reading.unreadableLines <= keptComplaints)
                reading.problems << error.Message();
            // A broken row may still show its key at its start.
            static const QRegularExpression keyAtStart(QStringLiteral(R"(^\{\s*"idkey"\s*:\s*"?(\d+))"),
                                                       QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch key = keyAtStart.match(QString::fromUtf8(line.left(100)));
            if (books && key.hasMatch())
                reading.unreadKeys.push_back(key.captured(1).toLongLong());
            complaint.clear();
            return;
        }
        if (!complaint.isEmpty()) {
            (books ? old.books.back().complaint : old.places.back().complaint) = complaint;
            complaint.clear();
        }
        if (books && options.progress && !options.progress(qint64(old.books.size()), reading.held.value_or(0)))
            throw ImportCancelled();
    };
    const auto onComplaint = [&](const QByteArray &line) {
        if (complaint.size() < 300)
            complaint += (complaint.isEmpty() ? QString() : QStringLiteral("; ")) + QString::fromUtf8(line.left(300));
    };
    const ReaderRun json = runReader(options, QStringLiteral("mdb-json"), {path, table}, addRow,
                                     options.salvage ? std::function<void(const QByteArray &)>(onComplaint)
                                                     : std::function<void(const QByteArray &)>());
    if (!json.failure.isEmpty() || !json.complaints.isEmpty())
        reading.problems << describeRun(QStringLiteral("mdb-json"), label, json, QString());
}

} // namespace

QStringList jetTables(const QString &jetPath, const ReaderOptions &options)
{
    return listTables(checkedJetPath(jetPath), options, nullptr);
}

OldCatalogue readJetCatalogue(const QString &jetPath, const ReaderOptions &options)
{
    const QString path = checkedJetPath(jetPath);
    OldCatalogue old;
    old.endsInsidePage = endsInsidePage(path);
    if (old.endsInsidePage)
        old.fileProblems << QStringLiteral("файл обрывается посреди страницы (%1 байт): его конец потерян")
                                .arg(QFileInfo(path).size());
    const QStringList tables = listTables(path, options, &old.fileProblems);
    const QString books = findTable(tables, QStringLiteral("Books"));
    const QString places = findTable(tables, QStringLiteral("Place"));
    for (const QString &table : tables)
        if (table != books && table != places)
            old.otherTables << table;
    if (books.isEmpty()) {
        // The list of tables itself may be what the damage took, or the name.
        if (!old.fileProblems.isEmpty())
            throw ImportError(damagedFileMessage(jetPath, old, old.fileProblems));
        if (!old.otherTables.isEmpty())
            throw ImportError(booksNameDamagedMessage(jetPath, old));
        throw ImportError(QStringLiteral("В файле \"%1\" нет таблицы Books: это не каталог книг.").arg(jetPath));
    }

    old.hasPlaceTable = !places.isEmpty();
    if (old.hasPlaceTable)
        readTable(path, places, false, options, old);
    readTable(path, books, true, options, old);
    return old;
}

} // namespace jetimport
