// stellana-import: brings a catalogue kept by the older Windows program (a Jet
// "db.mdb") into a new catalogue file of ours.

#include "FileBeside.h"
#include "JetImport.h"
#include "Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stellana-import"));
    QCoreApplication::setApplicationVersion(QStringLiteral(STELLANA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Переводит каталог старой программы (файл Jet \"db.mdb\" с таблицами Books и Place) "
        "в новый файл каталога. Старый файл не меняется; новый не должен существовать.\n"
        "Повреждённый файл (прочитанный не до конца, с искажённым именем таблицы или столбца, "
        "с повторяющимся ключом) не переводится, если не указан --salvage.\n"
        "Всё после \"--\" — имена файлов, даже если они начинаются с \"-\".\n"
        "Код выхода: 0 — переведено всё; 1 — ничего не записано; 2 — неверные аргументы; "
        "3 — с --salvage записана только прочитанная часть повреждённого файла."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption salvage(
        QStringLiteral("salvage"),
        QStringLiteral("Из повреждённого файла записать каждую книгу, которую удалось прочитать, "
                       "и перечислить, чего не хватает: сколько книг в файле и сколько записано, "
                       "ключи непрочитанных книг (если их видно), ненайденные таблицы и столбцы, "
                       "повторные строки с тем же ключом (записывается первая) и тексты, которые могли "
                       "быть обрезаны."));
    parser.addOption(salvage);
    parser.addPositionalArgument(QStringLiteral("старый"), QStringLiteral("файл Jet, например db.mdb"));
    parser.addPositionalArgument(QStringLiteral("новый"), QStringLiteral("файл нового каталога, которого ещё нет"));
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList paths = parser.positionalArguments();
    if (paths.size() != 2) {
        err << QStringLiteral("Укажите два файла: старый и новый.\n\n") << parser.helpText();
        return 2;
    }
    if (paths[0].isEmpty() || paths[1].isEmpty()) {
        err << (paths[0].isEmpty() ? QStringLiteral("Имя старого файла пустое: укажите файл Jet, например db.mdb.")
                                   : QStringLiteral("Имя нового файла пустое: укажите, куда записать каталог, "
                                                    "например db-new.mdb."))
            << '\n' << QStringLiteral("Ничего не записано.") << '\n';
        return 2;
    }
    // What a killed run left beside its target; a run still at work keeps its file.
    const QString folder = QFileInfo(paths[1]).absolutePath();
    for (const QString &leftover : FileBeside::removeLeftovers(folder, jetimport::temporaryTag))
        out << QStringLiteral("Удалён файл, оставшийся от прерванного перевода: %1")
                   .arg(QDir::toNativeSeparators(leftover))
            << '\n';
    jetimport::ReaderOptions options;
    options.salvage = parser.isSet(salvage);
    try {
        const jetimport::ImportReport report = jetimport::importJetCatalogue(paths[0], paths[1], options);
        for (const QString &line : report.lines)
            out << line << '\n';
        if (report.partial) {
            out.flush();
            err << QStringLiteral("Каталог записан не полностью: файл повреждён, записано только то, "
                                  "что из него прочиталось (см. выше).")
                << '\n';
            return 3;
        }
        return 0;
    } catch (const jetimport::ImportError &error) {
        err << error.Message() << '\n' << QStringLiteral("Ничего не записано.") << '\n';
        return 1;
    }
}
