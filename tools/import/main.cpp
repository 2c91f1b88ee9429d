// stellana-import: brings a catalogue kept by the older Windows program (a Jet
// "db.mdb") into a new catalogue file of ours.

#include "JetImport.h"
#include "Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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
        "в новый файл каталога. Старый файл не меняется; новый не должен существовать."));
    parser.addHelpOption();
    parser.addVersionOption();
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
    try {
        const jetimport::ImportReport report = jetimport::importJetCatalogue(paths[0], paths[1]);
        for (const QString &line : report.lines)
            out << line << '\n';
        return 0;
    } catch (const jetimport::ImportError &error) {
        err << error.Message() << '\n' << QStringLiteral("Ничего не записано.") << '\n';
        return 1;
    }
}
