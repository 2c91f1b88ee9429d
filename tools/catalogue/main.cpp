// stellana-catalogue [--examples] [--] PATH
// Makes a new, empty catalogue file at PATH, or one holding a few example
// books and places. Never writes over an existing file.

#include "Catalogue.h"
#include "FileBeside.h"
#include "Version.h"
#include "data/DataError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <optional>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTextStream out(stdout);
    const QString usage = QStringLiteral(
        "Использование: stellana-catalogue [--examples] [--] ФАЙЛ\n"
        "Создаёт новый файл каталога ФАЙЛ (никогда поверх существующего файла): пустой,\n"
        "а с --examples — с несколькими книгами и местами для примера.\n"
        "Всё после \"--\" — имя файла, даже если оно начинается с \"-\".\n");

    bool examples = false;
    std::optional<QString> path;
    bool optionsEnded = false;
    const QStringList args = app.arguments().mid(1);
    for (const QString &arg : args) {
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg == QLatin1String("--examples")) {
            examples = true;
        } else if (!optionsEnded && arg == QLatin1String("--version")) {
            out << "stellana-catalogue " STELLANA_VERSION "\n";
            return 0;
        } else if (!optionsEnded && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            out << usage;
            return 0;
        } else if ((!optionsEnded && arg.startsWith(QLatin1Char('-'))) || path) {
            err << usage;
            return 2;
        } else {
            path = arg;
        }
    }
    if (!path) {
        err << usage;
        return 2;
    }
    if (path->isEmpty()) {
        err << QStringLiteral("stellana-catalogue: имя файла пустое; укажите, где сделать каталог, "
                              "например db.mdb. Ничего не записано.\n");
        return 2;
    }
    // What a killed run left beside its target; a run still at work keeps its file.
    for (const QString &leftover :
         FileBeside::removeLeftovers(QFileInfo(*path).absolutePath(), catalogue::creationTag))
        out << QStringLiteral("stellana-catalogue: удалён файл, оставшийся от прерванного запуска: %1\n")
                   .arg(QDir::toNativeSeparators(leftover));
    try {
        catalogue::createCatalogue(*path, examples);
    } catch (const Exception &e) {
        err << "stellana-catalogue: " << e.Message() << '\n';
        if (!e.Details().isEmpty())
            err << QStringLiteral("Подробности: ") << e.Details() << '\n';
        return 1;
    }
    out << (examples ? QStringLiteral("Создан каталог с примерами: ") : QStringLiteral("Создан пустой каталог: "))
        << *path << '\n';
    return 0;
}
