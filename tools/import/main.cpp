// stellana-import: brings a catalogue kept by the older Windows program (a Jet
// "db.mdb") into a new catalogue file of ours.

#include "CommandLine.h"
#include "FileBeside.h"
#include "JetImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Must stay above the program description, which copies it during static initialisation; within
// one source file that runs in order of definition.
const QString salvageKey = QStringLiteral("--salvage");

// The exit codes described here are written as plain numbers in report and convert, so the text
// and those returns have to change together.
const commandline::Program program{
    .name = QStringLiteral("stellana-import"),
    .synopsis = {QStringLiteral("stellana-import [--salvage] СТАРЫЙ НОВЫЙ")},
    .description = QStringLiteral(
        "Переводит каталог старой программы СТАРЫЙ (файл Jet, например db.mdb, с таблицами\n"
        "Books и Place) в новый файл каталога НОВЫЙ (например db-new.mdb). Старый файл\n"
        "не меняется; новый не должен существовать. Повреждённый файл (прочитанный\n"
        "не до конца, с искажённым именем таблицы или столбца, с повторяющимся ключом)\n"
        "не переводится, если не указан --salvage."),
    .options = {{.names = {salvageKey},
                 .description = QStringLiteral(
                     "из повреждённого файла записать каждую книгу, которую удалось\n"
                     "прочитать, и перечислить, чего не хватает: сколько книг в файле\n"
                     "и сколько записано, ключи непрочитанных книг (если их видно),\n"
                     "ненайденные таблицы и столбцы, повторные строки с тем же ключом\n"
                     "(записывается первая) и тексты, которые могли быть обрезаны")}},
    .emptyName = QStringLiteral("укажите старый файл Jet (например db.mdb) и новый файл каталога "
                                "(например db-new.mdb)"),
    .exitCodes = QStringLiteral("0 — переведено всё; 1 — ничего не записано; 2 — ошибка в команде,\n"
                                "ничего не записано; 3 — с --salvage записана только прочитанная часть\n"
                                "повреждённого файла."),
};

// What a killed run left beside its target; a run still at work keeps its file.
void removeLeftovers(const QString &target, QTextStream &out)
{
    // Made absolute first, so a bare "db-new.mdb" means the current directory.
    const QString folder = QFileInfo(target).absolutePath();
    for (const QString &leftover : FileBeside::removeLeftovers(folder, jetimport::temporaryTag))
        out << QStringLiteral("Удалён файл, оставшийся от прерванного перевода: %1")
                   .arg(QDir::toNativeSeparators(leftover))
            << '\n';
}

// Prints the import's lines and turns its outcome into the exit code: 0 for a full catalogue, 3
// for a partial one.
int report(const jetimport::ImportReport &report, QTextStream &out)
{
    for (const QString &line : report.lines)
        out << line << '\n';
    if (!report.partial)
        return 0;
    // Standard output is buffered here. Without the flush the warning, which refers to the lines
    // above it, could appear before them.
    out.flush();
    QTextStream(stderr) << QStringLiteral("Каталог записан не полностью: файл повреждён, записано только то, "
                                          "что из него прочиталось (см. выше).")
                        << '\n';
    return 3;
}

// Runs one import and returns the process's exit code. An ImportError becomes a message on
// standard error and code 1; the other codes come from report.
int convert(const QString &from, const QString &to, bool salvage)
{
    QTextStream out(stdout);
    // Done before the import and outside its try block, so what an earlier run left is cleared
    // even when this import then fails.
    removeLeftovers(to, out);
    jetimport::ReaderOptions options;
    // The only reader option the command line changes; the others keep the defaults of
    // ReaderOptions.
    options.salvage = salvage;
    try {
        return report(jetimport::importJetCatalogue(from, to, options), out);
    } catch (const jetimport::ImportError &error) {
        QTextStream(stderr) << error.Message() << '\n' << QStringLiteral("Ничего не записано.") << '\n';
        return 1;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to exist before app.arguments() is called, which gives the arguments already decoded to
    // QString. mid(1) below drops the program's own name.
    QCoreApplication app(argc, argv);
    return commandline::run(program, app.arguments().mid(1), [](const commandline::Arguments &given) {
        // The order matters: the first path is the old file to read, the second the new one to
        // create. Both are indexed without a further check, relying on files to ask for exactly
        // two.
        const QStringList paths = given.files(2, 2, QStringLiteral("укажите два файла: старый и новый"));
        return convert(paths[0], paths[1], given.isSet(salvageKey));
    });
}
