// Reading a Jet file through mdbtools' programs, each a child process with a
// time limit, so that a damaged file cannot crash or hang the importer.

#include "JetImport.h"

#include "JetFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>

namespace jetimport {
namespace {

QString programPath(const ReaderOptions &options, const QString &name)
{
    return options.toolDirectory.isEmpty() ? name : QDir(options.toolDirectory).filePath(name);
}

// Runs one reader and hands over its output line by line as it arrives.
void runReader(const ReaderOptions &options, const QString &name, const QStringList &arguments,
               const std::function<void(const QByteArray &)> &onLine)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without it mdbtools writes texts in the locale's charset and Cyrillic
    // may come out as "?".
    environment.insert(QStringLiteral("MDBICONV"), QStringLiteral("UTF-8"));
    process.setProcessEnvironment(environment);
    process.setProgram(programPath(options, name));
    process.setArguments(arguments);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted()) {
        throw ImportError(
            QStringLiteral("Не удалось запустить %1 (%2). Программа чтения файлов Jet входит в "
                           "пакет mdbtools: sudo apt-get install mdbtools")
                .arg(name, process.errorString()));
    }

    const QDeadlineTimer deadline(options.timeout);
    QByteArray pending;
    // A damaged file can make a reader complain endlessly; keep the start.
    QByteArray errors;
    const auto takeErrors = [&] {
        const QByteArray more = process.readAllStandardError();
        if (errors.size() < 2000)
            errors += more.left(2000 - errors.size());
    };
    const auto takeLines = [&](bool all) {
        pending += process.readAllStandardOutput();
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1) {
            const QByteArray line = pending.mid(start, end - start).trimmed();
            if (!line.isEmpty())
                onLine(line);
        }
        pending.remove(0, start);
        if (all && !pending.trimmed().isEmpty()) {
            onLine(pending.trimmed());
            pending.clear();
        }
    };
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
            takeLines(false);
            takeErrors();
        }
        takeLines(true);
        takeErrors();
    } catch (...) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        throw;
    }

    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString detail = QString::fromUtf8(errors).trimmed();
        if (detail.size() > 500)
            detail = detail.left(500) + QStringLiteral("…");
        const QString how = process.exitStatus() != QProcess::NormalExit
                                ? QStringLiteral("аварийно завершился")
                                : QStringLiteral("завершился с кодом %1").arg(process.exitCode());
        throw ImportError(QStringLiteral("%1 %2; файл, видимо, повреждён.%3")
                              .arg(name, how,
                                   detail.isEmpty() ? QString() : QStringLiteral("\n") + detail));
    }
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

QStringList listTables(const QString &absolutePath, const ReaderOptions &options)
{
    QStringList tables;
    runReader(options, QStringLiteral("mdb-tables"), {QStringLiteral("-1"), absolutePath},
              [&](const QByteArray &line) { tables << QString::fromUtf8(line); });
    return tables;
}

QString findTable(const QStringList &tables, const QString &name)
{
    for (const QString &table : tables)
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    return QString();
}

} // namespace

QStringList jetTables(const QString &jetPath, const ReaderOptions &options)
{
    return listTables(checkedJetPath(jetPath), options);
}

OldCatalogue readJetCatalogue(const QString &jetPath, const ReaderOptions &options)
{
    const QString path = checkedJetPath(jetPath);
    const QStringList tables = listTables(path, options);
    const QString books = findTable(tables, QStringLiteral("Books"));
    if (books.isEmpty())
        throw ImportError(QStringLiteral("В файле \"%1\" нет таблицы Books: это не каталог книг.")
                              .arg(jetPath));
    const QString places = findTable(tables, QStringLiteral("Place"));

    OldCatalogue old;
    old.hasPlaceTable = !places.isEmpty();
    if (old.hasPlaceTable)
        runReader(options, QStringLiteral("mdb-json"), {path, places},
                  [&](const QByteArray &line) { old.addPlaceRow(line); });
    runReader(options, QStringLiteral("mdb-json"), {path, books},
              [&](const QByteArray &line) { old.addBookRow(line); });
    return old;
}

ImportReport importJetCatalogue(const QString &jetPath, const QString &targetPath,
                                const ReaderOptions &options)
{
    checkTarget(targetPath); // before the (possibly long) read
    return writeCatalogue(readJetCatalogue(jetPath, options), targetPath);
}

} // namespace jetimport
