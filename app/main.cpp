// Стеллана: a catalogue of the books a person owns, kept in "db.mdb" in the
// working folder. Reads no settings; of its command line it knows -h/--help,
// --version and Qt's own options, and refuses anything else.

#include "CommandLine.h"
#include "Startup.h"

#include <QApplication>

namespace {

// The options Qt itself takes when the application is made (the session
// manager restarts the program with -session); each also with "--".
QList<commandline::Option> qtOptions()
{
    QList<commandline::Option> options;
    const auto add = [&](const char *name, const QString &value) {
        options << commandline::Option{
            .names = {QStringLiteral("-") + QLatin1String(name), QStringLiteral("--") + QLatin1String(name)},
            .value = value,
            .hidden = true};
    };
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry",
                             "style", "stylesheet"})
        add(name, QStringLiteral("ЗНАЧЕНИЕ"));
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb"})
        add(name, QString());
    return options;
}

commandline::Program program()
{
    return {
        .name = QStringLiteral("stellana"),
        .synopsis = {QStringLiteral("stellana [-h | --help | --version]")},
        .description = QStringLiteral("Каталог домашней библиотеки. Открывает каталог db.mdb в текущей папке.\n"
                                      "Понимает и общие параметры Qt: -platform, -style, -reverse, -session и другие."),
        .options = qtOptions(),
        .emptyName = QStringLiteral("программа открывает каталог db.mdb в текущей папке и имён файлов не принимает"),
        .exitCodes = QStringLiteral("0 — программа закрыта; 2 — ошибка в команде, программа не запущена."),
    };
}

} // namespace

int main(int argc, char *argv[])
{
    const QStringList arguments = commandline::argumentsOf(argc, argv);
    // Answered before Qt starts, so that they work without a display.
    return commandline::run(program(), arguments, [&](const commandline::Arguments &given) {
        if (!given.words.isEmpty())
            throw commandline::UsageError{
                QStringLiteral("лишние слова в команде: %1; программа открывает каталог db.mdb в текущей папке")
                    .arg(given.words.join(QLatin1Char(' ')))};
        QApplication application(argc, argv);
        return startup::run();
    });
}
