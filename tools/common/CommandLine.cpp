/*
 * Parses a command line against a program's own description of its options and commands, and
 * writes its help from the same description. run() drives it: read() sorts the arguments into
 * words and options, takeCommand() takes the command off the words and checks the options against
 * it, and the caller's function does the work. A mistake at any of these steps is thrown as
 * UsageError, which run() turns into a message and code 2.
 */
#include "CommandLine.h"

#include "Version.h"

#include <QTextStream>

#include <algorithm>
#include <utility>

#ifdef Q_OS_WIN
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif

namespace commandline {

namespace {

const QString usageTitle = QStringLiteral("Использование: ");
const QString endOfOptions = QStringLiteral("--");
const QString helpKey = QStringLiteral("--help");
const QString versionKey = QStringLiteral("--version");
const qsizetype widestLabel = 26; // a longer label puts its description on the next line

// What every program takes besides its own options.
const QList<Option> &commonOptions()
{
    // The last name of an option is its key in read(), so "--help" must stay behind "-h" for the
    // help to be recognised.
    static const QList<Option> options{
        {.names = {QStringLiteral("-h"), helpKey}, .description = QStringLiteral("показать эту справку")},
        {.names = {versionKey}, .description = QStringLiteral("показать номер версии")},
        // Listed only: "--" is read before any option is looked up.
        {.names = {endOfOptions}, .description = QStringLiteral("дальше только имена файлов, даже начинающиеся с «-»")},
    };
    return options;
}

enum class Answer { None, Help, Version };

using Typed = std::pair<const Option *, QString>; // an option and how it was typed

// The program's own options are searched first, so they win over a common one of the same name.
// The pointer leads into `program` or the static list and stays good as long as they do.
const Option *find(const Program &program, const QString &name)
{
    for (const QList<Option> *options : {&program.options, &commonOptions()})
        for (const Option &option : *options)
            if (option.names.contains(name))
                return &option;
    return nullptr;
}

// The value of the option typed at `at`: after its "=", or the next argument.
QString valueOf(const Option &option, const QStringList &arguments, qsizetype &at, qsizetype equals)
{
    // Only the first "=" divides: "--separator=a=b" gives "a=b", and "--separator=" gives an empty
    // value.
    if (equals > 0)
        return arguments[at].mid(equals + 1);
    if (option.value.isEmpty())
        return {};
    // The next argument is taken whatever it looks like, even if it starts with "-". Advancing
    // `at` moves the loop in read() past it, so it is not read again as a word or an option.
    if (at + 1 >= arguments.size())
        throw UsageError{QStringLiteral("после «%1» нужно значение: %2").arg(arguments[at], option.value)};
    return arguments[++at];
}

// Sorts `arguments` into options and words, left to right; --help and
// --version are answered as soon as they come.
Answer read(const Program &program, const QStringList &arguments, Arguments &given, QList<Typed> &typed)
{
    bool optionsEnded = false;
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString &argument = arguments[at];
        // A lone "-" counts as a word. So does an empty argument, which run() refuses later.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            given.words << argument;
            continue;
        }
        if (argument == endOfOptions) {
            optionsEnded = true;
            continue;
        }
        // Since the argument starts with "-", the position is never 0: it is -1 without "=", and
        // 11 in "--separator=;", where the first 11 characters are the name.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const Option *option = find(program, equals > 0 ? argument.left(equals) : argument);
        // A value given to an option that takes none is refused as well, such as "--dry-run=1".
        if (!option || (equals > 0 && option->value.isEmpty()))
            throw UsageError{QStringLiteral("неизвестный параметр «%1»").arg(argument)};
        const QString &key = option->names.last();
        // Answering at once makes the order matter: "--help --wrong" shows the help, while
        // "--wrong --help" is refused.
        if (key == helpKey)
            return Answer::Help;
        if (key == versionKey)
            return Answer::Version;
        // Kept as typed for takeCommand(), whose message should show the user's own spelling and
        // not the key.
        typed << Typed{option, argument};
        given.values.insert(key, valueOf(*option, arguments, at, equals));
        given.order << key;
    }
    return Answer::None;
}

// The first word names the command; each option given must be one it takes.
void takeCommand(const Program &program, Arguments &given, const QList<Typed> &typed)
{
    if (program.commands.isEmpty())
        return;
    if (given.words.isEmpty())
        throw UsageError{QStringLiteral("не указана команда: %1").arg(oneOf(program.commands))};
    given.command = given.words.takeFirst();
    if (!program.commands.contains(given.command))
        throw UsageError{QStringLiteral("неизвестная команда «%1»: укажите %2")
                             .arg(given.command, oneOf(program.commands))};
    // This has to wait until everything is read, since options may stand before the command, as in
    // "--dry-run merge a b".
    for (const auto &[option, asTyped] : typed)
        if (!option->commands.isEmpty() && !option->commands.contains(given.command))
            throw UsageError{QStringLiteral("неизвестный параметр «%1» команды %2").arg(asTyped, given.command)};
}

QString synopsisText(const Program &program)
{
    // The title stands on the first line only; the others start with as many spaces, so the
    // synopses line up.
    QString text;
    for (qsizetype line = 0; line < program.synopsis.size(); ++line)
        text += (line == 0 ? usageTitle : QString(usageTitle.size(), QLatin1Char(' '))) + program.synopsis[line]
                + QLatin1Char('\n');
    return text;
}

// "  -s, --separator ЗНАК"; a long name alone is set under the long names.
QString labelOf(const Option &option)
{
    // The four spaces take the place of "-h, ", so "--version" starts in the same column as
    // "--help". "--" also has two characters, but as an only name it is set with the long ones.
    const bool shortFirst = option.names.first().size() == 2 && option.names.size() > 1;
    return QStringLiteral("  ") + (shortFirst ? QString() : QStringLiteral("    ")) + option.names.join(QStringLiteral(", "))
           + (option.value.isEmpty() ? QString() : QLatin1Char(' ') + option.value);
}

QString rowsOf(const QList<const Option *> &options, qsizetype width)
{
    QString text;
    const QString indent(width, QLatin1Char(' '));
    for (const Option *option : options) {
        const QString label = labelOf(*option);
        // A label as long as the column or longer gets a line of its own; further lines of a
        // description are indented to the same column.
        text += label.size() < width ? label.leftJustified(width) : label + QLatin1Char('\n') + indent;
        text += option->description.split(QLatin1Char('\n')).join(QLatin1Char('\n') + indent) + QLatin1Char('\n');
    }
    return text;
}

// The listed options: for every command, then each command's own.
QList<std::pair<QString, QList<const Option *>>> optionSections(const Program &program)
{
    // Section 0 is for options of every command, and section i + 1 for the command at index i; the
    // lookup below depends on this order.
    QList<std::pair<QString, QList<const Option *>>> sections{{QStringLiteral("Параметры:"), {}}};
    for (const QString &command : program.commands)
        sections.append({QStringLiteral("Параметры команды %1:").arg(command), {}});
    for (const QList<Option> *options : {&program.options, &commonOptions()})
        for (const Option &option : *options) {
            // Hidden options are left out of the help only; find() still accepts them.
            if (option.hidden)
                continue;
            if (option.commands.isEmpty())
                sections[0].second << &option;
            for (const QString &command : option.commands)
                sections[program.commands.indexOf(command) + 1].second << &option;
        }
    return sections;
}

int refuse(const Program &program, const QString &message)
{
    QTextStream(stderr) << program.name << QStringLiteral(": ") << message << '\n'
                        << synopsisText(program) << QStringLiteral("Справка: ") << program.name
                        << QStringLiteral(" --help\n");
    return 2;
}

} // namespace

// `missing` is the message for too few words. For too many, only the surplus is named: with `most`
// 2, the words a b c d give "c d".
QStringList Arguments::files(qsizetype least, qsizetype most, const QString &missing) const
{
    if (words.size() < least)
        throw UsageError{missing};
    if (words.size() > most)
        throw UsageError{QStringLiteral("лишние слова в команде: %1").arg(words.mid(most).join(QLatin1Char(' ')))};
    return words;
}

// For example "list, make, restore или merge"; a single choice is returned as it is.
QString oneOf(const QStringList &choices)
{
    if (choices.size() < 2)
        return choices.join(QString());
    return choices.mid(0, choices.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" или ") + choices.last();
}

QString helpText(const Program &program)
{
    const auto sections = optionSections(program);
    qsizetype width = 0;
    // The column is the longest label plus two spaces, at most 26. With the common options alone
    // the longest is "      --version", 15 characters, so the descriptions start after 17.
    for (const auto &section : sections)
        for (const Option *option : section.second)
            width = std::max(width, labelOf(*option).size() + 2);
    width = std::min(width, widestLabel);

    QString text = synopsisText(program) + program.description + QLatin1Char('\n');
    for (const auto &[title, options] : sections)
        if (!options.isEmpty())
            text += QLatin1Char('\n') + title + QLatin1Char('\n') + rowsOf(options, width);
    if (!program.notes.isEmpty())
        text += QLatin1Char('\n') + program.notes + QLatin1Char('\n');
    return text + QStringLiteral("\nКод выхода: ") + program.exitCodes + QLatin1Char('\n');
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
#ifdef Q_OS_WIN
    int count = 0;
    // The wide command line keeps file names that the narrow argv could not express in the
    // system's code page. If splitting it fails, the loop over argv below is used instead.
    if (wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments << QString::fromWCharArray(words[i]);
        LocalFree(words);
        return arguments;
    }
#endif
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Returns the exit code of `work`, 0 after help or version, or 2 for a usage error, including one
// thrown by `work` itself. Other exceptions pass through to the caller.
int run(const Program &program, const QStringList &arguments, const std::function<int(const Arguments &)> &work)
{
#ifdef Q_OS_WIN
    // What the programs print is UTF-8, lines ending as on Linux (a file or
    // a pipe gets the same bytes everywhere): a console shows it as such.
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    try {
        Arguments given;
        QList<Typed> typed;
        switch (read(program, arguments, given, typed)) {
        case Answer::Help:
            QTextStream(stdout) << helpText(program);
            return 0;
        case Answer::Version:
            QTextStream(stdout) << program.name << QStringLiteral(" " STELLANA_VERSION "\n");
            return 0;
        case Answer::None:
            break;
        }
        takeCommand(program, given, typed);
        // Checked before `work`, so an empty argument, say from an unset variable in a script,
        // stops the run before anything is done. Qt compares a null string equal to an empty one,
        // so this finds both.
        if (given.words.contains(QString()))
            throw UsageError{QStringLiteral("пустое имя файла; %1; ничего не сделано").arg(program.emptyName)};
        return work(given);
    } catch (const UsageError &error) {
        return refuse(program, error.message);
    }
}

} // namespace commandline
