#pragma once
// One front for the command lines of the program and its tools. Each declares
// what it takes (a Program); the front answers -h/--help and --version, takes
// everything after "--" as a file name, refuses an unknown option, a missing
// value, a wrong command and an empty file name with exit code 2, and prints
// the usage in the same Russian layout for all. Qt's parser is not used: its
// own texts are English.
//
//   return commandline::run(program, app.arguments().mid(1), [](const commandline::Arguments &given) {
//       const QString path = given.files(1, 1, QStringLiteral("не указан файл")).first();
//       ...
//   });

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace commandline {

struct Option
{
    QStringList names = {}; // as typed: "-s", "--separator"; the last one is its key
    QString value = {}; // the value's name in the usage ("ЗНАК"); empty: the option takes none
    QString description = {}; // lines after the first are indented under it
    QStringList commands = {}; // the commands that take it; empty: every command
    bool hidden = false; // taken but not listed (the toolkit's own options)
};

struct Program
{
    QString name = {}; // "stellana-backup", as in messages and --version
    QStringList synopsis = {}; // one form a line, without "Использование:"
    QString description = {};
    QList<Option> options = {}; // besides -h/--help, --version and --
    QStringList commands = {}; // the first word names one of them; empty: no commands
    QString notes = {}; // after the options
    QString emptyName = {}; // advice after "пустое имя файла"
    QString exitCodes = {}; // after "Код выхода: "
};

// A command line that cannot be run as written: refused with exit code 2.
struct UsageError
{
    QString message; // starts in lower case, no full stop: it follows "program: "
};

struct Arguments
{
    QString command; // one of Program::commands, or empty
    QStringList words; // after the command: the file names
    QHash<QString, QString> values; // by the option's key; a flag's value is empty
    QStringList order; // the options' keys as given, for options that undo each other

    bool isSet(const QString &key) const { return values.contains(key); }
    QString value(const QString &key) const { return values.value(key); }
    // The words, when there are from `least` to `most` of them; otherwise a
    // UsageError saying `missing` or naming the extra words.
    QStringList files(qsizetype least, qsizetype most, const QString &missing) const;
};

// "list, make или restore"
QString oneOf(const QStringList &choices);

QString helpText(const Program &program);

// The command line as the user typed it, the program's own name left out;
// for a main() that reads it before Qt's application object exists (on
// Windows from the system's wide command line: any letters survive).
QStringList argumentsOf(int argc, char *argv[]);

// Parses `arguments` (the program's own name left out) and runs `work` on
// them. --help and --version are answered on standard output with exit code 0;
// a wrong command line, or a UsageError thrown by `work`, is refused on
// standard error with exit code 2. Otherwise `work`'s exit code is returned.
int run(const Program &program, const QStringList &arguments,
        const std::function<int(const Arguments &)> &work);

} // namespace commandline
