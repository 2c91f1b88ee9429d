// stellana-backup list|make|restore|merge: the backups of a catalogue from
// the command line, for scripts and for a catalogue the program cannot open;
// and the merge with another computer's copy of the catalogue.

#include "Backup.h"
#include "CatalogueDoor.h"
#include "CommandLine.h"
#include "SchemaVersion.h"
#include "LibraryMerge.h"
#include "data/DataError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// The first word of the command line must be one of these commands. An option that names merge is
// refused with any other one, so "list --dry-run" ends with code 2 before work starts. Code 2
// comes from commandline::run, codes 0, 1 and 3 from perform().
const commandline::Program program{
    .name = QStringLiteral("stellana-backup"),
    .synopsis = {QStringLiteral("stellana-backup list [КАТАЛОГ]"),
                 QStringLiteral("stellana-backup make [КАТАЛОГ]"),
                 QStringLiteral("stellana-backup restore КОПИЯ [КАТАЛОГ]"),
                 QStringLiteral("stellana-backup merge [--dry-run] [--newer-wins] КАТАЛОГ ДРУГОЙ")},
    .description = QStringLiteral(
        "Резервные копии каталога книг. Они лежат в папке backups рядом с каталогом.\n"
        "КАТАЛОГ — файл каталога, по умолчанию db.mdb в текущей папке.\n"
        "\n"
        "  list     показать копии, новые сверху: дата, время, число книг, версия\n"
        "           каталога, вид, файл\n"
        "  make     сделать копию сейчас (с пометкой «вручную», ротация её не удаляет)\n"
        "  restore  заменить содержимое каталога содержимым КОПИИ; то, что было\n"
        "           в каталоге, сначала сохраняется в копии «перед-восстановлением».\n"
        "           КОПИЯ — путь к файлу или имя файла в папке backups. Копия старой\n"
        "           версии обновляется до версии этой программы.\n"
        "  merge    перенести в КАТАЛОГ изменения из ДРУГОГО каталога (с другого\n"
        "           компьютера, его копии или резервной копии): сначала список того,\n"
        "           что изменится, потом запись одной транзакцией после копии\n"
        "           «перед-объединением». ДРУГОЙ файл только читается. Книга,\n"
        "           изменённая с обеих сторон (конфликт), остаётся как в КАТАЛОГЕ,\n"
        "           если не указан --newer-wins."),
    .options = {{.names = {QStringLiteral("--dry-run")},
                 .description = QStringLiteral("только показать, что изменится; ничего не записывать"),
                 .commands = {QStringLiteral("merge")}},
                {.names = {QStringLiteral("--newer-wins")},
                 .description = QStringLiteral("в конфликте брать версию, изменённую позже (при равенстве —\n"
                                               "версию КАТАЛОГА)"),
                 .commands = {QStringLiteral("merge")}}},
    .commands = {QStringLiteral("list"), QStringLiteral("make"), QStringLiteral("restore"), QStringLiteral("merge")},
    .emptyName = QStringLiteral("укажите каталог, например db.mdb, или копию"),
    .exitCodes = QStringLiteral("0 — сделано, 1 — не получилось (каталог не изменён), 2 — ошибка в команде, "
                                "3 — merge: остались конфликты, в них сохранена версия КАТАЛОГА (они в списке)."),
};

// One run with its defaults filled in: commandOf() builds it from the parsed words and perform()
// carries it out.
struct Command
{
    QString name;
    QString catalogue; // absolute
    QString copy; // for restore, as given; for merge the other catalogue
    bool dryRun = false;
    bool newerWins = false;
};

// Turns the words left after the command into paths. The counts are checked by files(), whose
// UsageError goes up to commandline::run, so a wrong command line ends before a catalogue is
// opened.
Command commandOf(const commandline::Arguments &given)
{
    // Merge has no default catalogue: both paths must be given, the one to be changed first.
    if (given.command == QLatin1String("merge")) {
        const QStringList words = given.files(2, 2, QStringLiteral("укажите КАТАЛОГ и ДРУГОЙ каталог"));
        return {given.command, QFileInfo(words[0]).absoluteFilePath(), words[1],
                given.isSet(QStringLiteral("--dry-run")), given.isSet(QStringLiteral("--newer-wins"))};
    }
    const bool restoring = given.command == QLatin1String("restore");
    // restore takes one or two words, list and make none or one. The message can appear only for
    // restore, since too few words is impossible where the least is 0.
    QStringList words = given.files(restoring ? 1 : 0, restoring ? 2 : 1,
                                    QStringLiteral("не указана копия, из которой восстанавливать"));
    // Taking the copy off the front leaves the catalogue, if given, as the first word. "restore
    // old.mdb" thus works on db.mdb in the current folder, and "restore old.mdb my.mdb" on my.mdb.
    const QString copy = restoring ? words.takeFirst() : QString();
    const QString catalogue = words.isEmpty() ? QStringLiteral("db.mdb") : words.first();
    return {given.command, QFileInfo(catalogue).absoluteFilePath(), copy, false, false};
}

// "книг: 3  версия 2", or "не каталог" for a file that cannot be read as one.
QString contentsOf(const QString &path)
{
    // Failures are handled file by file, so one unreadable backup does not end the whole listing.
    // Both results are padded to the same 12 + 2 + 10 = 24 characters, which keeps the columns
    // after them aligned.
    try {
        const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Read);
        return QStringLiteral("книг: %1").arg(catalogue::bookCount(db.get())).leftJustified(12) + QStringLiteral("  ")
               + QStringLiteral("версия %1").arg(catalogue::versionOf(db.get()).version).leftJustified(10);
    } catch (const EDatabaseError &) {
        return QStringLiteral("не каталог").leftJustified(12) + QStringLiteral("  ") + QString().leftJustified(10);
    }
}

void listBackups(const QString &catalogue, QTextStream &out)
{
    const QString folder = QDir::toNativeSeparators(backup::folderOf(catalogue));
    const QList<backup::Entry> entries = backup::list(catalogue);
    if (entries.isEmpty()) {
        out << QStringLiteral("Резервных копий каталога %1 нет (папка %2).\n")
                   .arg(QDir::toNativeSeparators(catalogue), folder);
        return;
    }
    out << QStringLiteral("Резервные копии каталога %1 (папка %2), новые сверху:\n")
               .arg(QDir::toNativeSeparators(catalogue), folder);
    // The rows are printed in the order backup::list() gives them. The heading promises the newest
    // first, and nothing is sorted here.
    for (const backup::Entry &entry : entries)
        out << entry.taken.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) << "  " << contentsOf(entry.path) << "  "
            << backup::kindText(entry.kind).leftJustified(21) << "  " << QFileInfo(entry.path).fileName() << '\n';
}

// The number of books is read from the finished copy and not from the catalogue, so the message
// tells what the backup really holds.
void makeBackup(const QString &catalogue, QTextStream &out)
{
    const QString made = backup::makeBackup(catalogue, backup::Kind::Manual);
    out << QStringLiteral("Резервная копия записана: %1 (книг: %2).\n")
               .arg(QDir::toNativeSeparators(made))
               .arg(catalogue::bookCount(made));
}

// `from` is taken by value because a bare name is replaced by its full path. A file of that name
// in the current folder comes first; the backups folder is tried only when there is none.
void restore(const QString &catalogue, QString from, QTextStream &out)
{
    // A bare name is one in the backups folder.
    if (!QFileInfo::exists(from) && !from.contains(QLatin1Char('/')))
        from = QDir(backup::folderOf(catalogue)).filePath(from);
    // Stays 0 when there is no upgrade to report. The notice goes to stderr, apart from the result
    // on stdout.
    int upgradedFrom = 0;
    const QString kept = backup::restore(catalogue, from, &upgradedFrom);
    if (upgradedFrom > 0)
        QTextStream(stderr) << QStringLiteral("Копия была версии %1; восстановленный каталог обновлён до версии %2.\n")
                                   .arg(upgradedFrom)
                                   .arg(catalogue::schemaVersion());
    // Counted after the restore, so this is the number of books that came from the copy. `kept` is
    // the path of the backup holding the former contents.
    out << QStringLiteral("Каталог %1 восстановлен из %2 (книг: %3).\n"
                          "То, что было в каталоге до этого, сохранено в %4.\n")
               .arg(QDir::toNativeSeparators(catalogue), QDir::toNativeSeparators(QFileInfo(from).absoluteFilePath()))
               .arg(catalogue::bookCount(catalogue))
               .arg(QDir::toNativeSeparators(kept));
}

// The preview, then (unless a dry run) the merge; 3 when a conflict kept this side.
int merge(const Command &command, QTextStream &out)
{
    // Checked before the Merge is built, because such a file has to go through the import, and the
    // message names the ways to do that.
    if (librarymerge::isJetFile(command.copy))
        throw EDatabaseError(QStringLiteral("«%1» — каталог старой программы (файл Jet). Его книги переносятся "
                                            "командой stellana-import или в программе: «Каталог» → «Перенести книги "
                                            "из старого каталога…».")
                                 .arg(QDir::toNativeSeparators(command.copy)));
    librarymerge::Merge merge(command.catalogue, command.copy);
    librarymerge::Plan plan = merge.preview();
    // The choice must be made before the plan is printed, counted and applied, so that all three
    // see the same decisions.
    if (command.newerWins)
        librarymerge::Merge::chooseNewer(plan);
    out << plan.text();
    // Counts the conflicts in which this catalogue's version stays. With --newer-wins that
    // includes those where this side won by the rule, which is why the test at the end also looks
    // at the option.
    int unresolved = 0;
    for (const librarymerge::Item &item : plan.items)
        if (librarymerge::isConflict(item.change) && !item.takeThere)
            ++unresolved;
    // A dry run writes nothing but still goes on to the conflict check, so a script can learn from
    // code 3 that conflicts would remain.
    if (command.dryRun) {
        out << QStringLiteral("Пробный запуск: ничего не записано.\n");
    } else if (plan.empty()) {
        // An empty plan is applied too, but no line about written rows or a backup is printed.
        merge.apply(plan);
    } else {
        const librarymerge::Result result = merge.apply(plan);
        out << QStringLiteral("Каталог %1 объединён с %2: записано строк: %3. То, что было в каталоге до этого, "
                              "сохранено в %4.\n")
                   .arg(QDir::toNativeSeparators(command.catalogue), QDir::toNativeSeparators(merge.otherPath()))
                   .arg(result.written)
                   .arg(QDir::toNativeSeparators(result.backupPath));
    }
    // Example: of three conflicts without --newer-wins, all three keep this side and the code is
    // 3. With the option each one was settled by date, so the code is 0 even where this side was
    // kept.
    if (unresolved > 0 && !command.newerWins) {
        out << QStringLiteral("Конфликтов: %1; в них оставлена версия этого каталога (--newer-wins берёт более "
                              "позднюю).\n")
                   .arg(unresolved);
        return 3;
    }
    return 0;
}

// Runs the command and turns a failure into a message on stderr and code 1. Usage errors from
// commandOf() arise before this is entered and are left to commandline::run.
int perform(const Command &command)
{
    // Declared outside the try block: its buffered text is written out on return, so rows listed
    // before a failure still appear, possibly after the error message.
    QTextStream out(stdout);
    try {
        // The last branch takes restore without testing for it, relying on commandline::run to
        // admit only names from program.commands. A command added there needs its own branch here,
        // or it would run a restore.
        if (command.name == QLatin1String("list"))
            listBackups(command.catalogue, out);
        else if (command.name == QLatin1String("make"))
            makeBackup(command.catalogue, out);
        else if (command.name == QLatin1String("merge"))
            return merge(command, out);
        else
            restore(command.catalogue, command.copy, out);
    } catch (const Exception &failure) {
        QTextStream(stderr) << "stellana-backup: " << failure.Message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

// commandOf() is called inside the function handed to run(), because that is where a UsageError is
// caught. mid(1) drops the program's own name.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return commandline::run(program, app.arguments().mid(1),
                            [](const commandline::Arguments &given) { return perform(commandOf(given)); });
}
