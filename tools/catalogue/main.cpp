// stellana-catalogue [--examples] [--] FILE
// Makes a new, empty catalogue file at FILE, or one holding a few example
// books and places. Never writes over an existing file.

#include "Catalogue.h"
#include "CommandLine.h"
#include "FileBeside.h"
#include "data/DataError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Creates one catalogue per run. The arguments go through commandline::run to a callback that
// takes the single path and the examples switch and hands them to create(), whose result becomes
// the exit code. create() first clears leftovers from the target's folder, then makes the file,
// and turns a thrown Exception into text on stderr and code 1.
const QString examplesKey = QStringLiteral("--examples");

// Must stay below examplesKey: objects in one source file are initialised in the order of their
// definitions, and the option copies that string.
const commandline::Program program{
    .name = QStringLiteral("stellana-catalogue"),
    .synopsis = {QStringLiteral("stellana-catalogue [--examples] ФАЙЛ")},
    .description = QStringLiteral("Создаёт новый файл каталога ФАЙЛ (никогда поверх существующего файла): пустой,\n"
                                  "а с --examples — с несколькими книгами и местами для примера."),
    .options = {{.names = {examplesKey},
                 .description = QStringLiteral("положить в каталог несколько книг и мест для примера")}},
    .emptyName = QStringLiteral("укажите, где сделать каталог, например db.mdb"),
    .exitCodes = QStringLiteral("0 — каталог создан; 1 — не создан (например, файл уже есть);\n"
                                "2 — ошибка в команде, ничего не записано."),
};

// What a killed run left beside the target; a run still at work keeps its file.
void removeLeftovers(const QString &path, QTextStream &out)
{
    // The search is given the target's folder and the creation tag, not the target's own name.
    for (const QString &leftover :
         FileBeside::removeLeftovers(QFileInfo(path).absolutePath(), catalogue::creationTag))
        out << QStringLiteral("stellana-catalogue: удалён файл, оставшийся от прерванного запуска: %1\n")
                   .arg(QDir::toNativeSeparators(leftover));
}

// Leftovers go first, so they are cleared even when the creation then fails.
int create(const QString &path, bool examples)
{
    QTextStream out(stdout);
    removeLeftovers(path, out);
    try {
        catalogue::createCatalogue(path, examples);
    } catch (const Exception &e) {
        QTextStream err(stderr);
        err << "stellana-catalogue: " << e.Message() << '\n';
        // The second line is printed only when the exception carries details.
        if (!e.Details().isEmpty())
            err << QStringLiteral("Подробности: ") << e.Details() << '\n';
        return 1;
    }
    out << (examples ? QStringLiteral("Создан каталог с примерами: ") : QStringLiteral("Создан пустой каталог: "))
        << path << '\n';
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return commandline::run(program, app.arguments().mid(1), [](const commandline::Arguments &given) {
        // Exactly one file is asked for, which is what makes first() valid.
        const QString path = given.files(1, 1, QStringLiteral("не указан файл, в котором сделать каталог")).first();
        return create(path, given.isSet(examplesKey));
    });
}
