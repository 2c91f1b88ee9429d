// stellana-csv: the catalogue's books to a CSV file and back, for scripts,
// with the same rules and report as the program's own menu entries.

#include "CatalogueDoor.h"
#include "CommandLine.h"
#include "CsvExport.h"
#include "CsvEncoding.h"
#include "CsvImport.h"
#include "ForeignImport.h"
#include "TellicoExport.h"
#include "Upgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <array>
#include <optional>

namespace {

using commandline::Option;
using commandline::UsageError;

// Both words are defined above `program` because its initialiser copies them, and namespace-scope
// objects of one file are initialised from top to bottom. The same constants are compared with
// `given.command` later on, so the usage text, the options' command lists and the dispatch in
// `main` share one spelling.
const QString exportCommand = QStringLiteral("export");
const QString importCommand = QStringLiteral("import");

// The options that choose a column, in exchange::Field's order.
const QStringList columnKeys{QStringLiteral("--author"), QStringLiteral("--title"), QStringLiteral("--place"),
                             QStringLiteral("--place-name"), QStringLiteral("--note"), QStringLiteral("--isbn")};

// Makes the table entry for one column option. Its single name is taken from `columnKeys`, so it
// is also the key under which `columnOf` looks the value up; both index the list by the same field
// number.
Option columnOption(int field, const QString &what)
{
    return {.names = {columnKeys[field]},
            .value = QStringLiteral("N"),
            .description = QStringLiteral("номер столбца (с 1) для %1; 0 — не брать").arg(what),
            .commands = {importCommand}};
}

// This table drives both parsing and the usage text. The last name of an option is its key, which
// is why "-s" is read below as "--separator". A further choosable field needs a name in
// `columnKeys` and a `columnOption` line here, because `columnsOf` loops up to
// `exchange::choosableFieldCount` and not over this list.
const commandline::Program program{
    .name = QStringLiteral("stellana-csv"),
    .synopsis = {QStringLiteral("stellana-csv export [параметры] КАТАЛОГ ФАЙЛ.csv"),
                 QStringLiteral("stellana-csv export [параметры] КАТАЛОГ ФАЙЛ.tc"),
                 QStringLiteral("stellana-csv import [параметры] КАТАЛОГ ФАЙЛ.csv|ФАЙЛ.tc")},
    .description = QStringLiteral(
        "Книги каталога в файл CSV и обратно, по тем же правилам, что и в меню программы.\n"
        "\n"
        "export  записывает все книги каталога в файл CSV: столбцы Автор, Название,\n"
        "        Местоположение, Полное название места, Примечание, ISBN (как введён);\n"
        "        строка заголовков, UTF-8 с меткой порядка байтов, концы строк CR LF.\n"
        "        Файл появляется целиком или не появляется вовсе.\n"
        "import  добавляет книги из файла CSV в существующий каталог одной транзакцией.\n"
        "        Кодировка определяется по большей части файла: UTF-8, если так\n"
        "        записаны не меньше 99% знаков не латиницей (остальные байты заменяются\n"
        "        знаком \"\uFFFD\", строки с ними названы в отчёте), иначе Windows-1251.\n"
        "        Разделитель определяется сам, столбцы — по заголовкам на русском или\n"
        "        английском (Автор/Author, Название/Title, Местоположение/Место/\n"
        "        Location/Shelf, Полное название места, Примечание/Note/Comments,\n"
        "        ISBN/ISBN-10/ISBN-13); без заголовков столбцы берутся в порядке,\n"
        "        в котором их пишет export (в файле из пяти столбцов ISBN нет).\n"
        "        Недостающие места создаются, книги без места попадают в место\n"
        "        \"Без места\". Строка без автора или названия, или с автором, названием\n"
        "        или местом длиннее 255 знаков, не добавляется и попадает в отчёт\n"
        "        с номером и причиной, как и строка, где в столбце ISBN не номер ISBN.\n"
        "        Номер с неверной контрольной цифрой записывается как есть и\n"
        "        называется в отчёте. Книги, которые уже есть в каталоге (тот же автор\n"
        "        и то же название без учёта регистра, ё/е, знаков препинания и лишних\n"
        "        пробелов, или тот же ISBN) до импорта, не добавляются и считаются\n"
        "        в отчёте; строки одного файла добавляются все, две книги с тем же\n"
        "        автором и названием тоже, кроме строк, во всех столбцах таких же, как\n"
        "        строка выше: они не добавляются и перечисляются в отчёте.\n"
        "        Файл, который не таблица (нулевые байты, начало архива, рисунка или\n"
        "        программы, почти одни управляющие знаки), пустой файл, кавычка, не\n"
        "        закрытая до конца файла, и строка больше чем из 1000 полей отклоняются\n"
        "        целиком: в каталог ничего не записывается.\n"
        "        Файлы других программ узнаются по содержимому: Tellico (.tc и\n"
        "        tellico.xml), экспорт Goodreads (CSV), LibraryThing (TSV) и Book\n"
        "        Catalogue / NeverTooManyBooks (CSV); их книги попадают в место\n"
        "        \"Без места\"."),
    .options = {{.names = {QStringLiteral("-s"), QStringLiteral("--separator")},
                 .value = QStringLiteral("ЗНАК"),
                 .description = QStringLiteral("разделитель: \";\", \",\" или tab (export без него пишет \";\")")},
                {.names = {QStringLiteral("--format")},
                 .value = QStringLiteral("ВИД"),
                 .description = QStringLiteral("csv или tellico (файл .tc, который открывает Tellico; так же\n"
                                               "пишется и файл с окончанием .tc)"),
                 .commands = {exportCommand}},
                {.names = {QStringLiteral("--replace")},
                 .description = QStringLiteral("заменить файл, если он уже есть (иначе отказ)"),
                 .commands = {exportCommand}},
                {.names = {QStringLiteral("-e"), QStringLiteral("--encoding")},
                 .value = QStringLiteral("ИМЯ"),
                 .description = QStringLiteral("кодировка файла: utf-8, windows-1251, koi8-r, cp866,\n"
                                               "iso-8859-5, mac-cyrillic, utf-16le, utf-16be, utf-32le, utf-32be"),
                 .commands = {importCommand}},
                {.names = {QStringLiteral("--header")},
                 .description = QStringLiteral("первая строка — заголовки"),
                 .commands = {importCommand}},
                {.names = {QStringLiteral("--no-header")},
                 .description = QStringLiteral("заголовков нет, первая строка — книга"),
                 .commands = {importCommand}},
                columnOption(exchange::Author, QStringLiteral("автора")),
                columnOption(exchange::Title, QStringLiteral("названия")),
                columnOption(exchange::PlaceShort, QStringLiteral("места")),
                columnOption(exchange::PlaceFull, QStringLiteral("полного названия места")),
                columnOption(exchange::Note, QStringLiteral("примечания")),
                columnOption(exchange::Isbn, QStringLiteral("ISBN")),
                {.names = {QStringLiteral("--add-existing")},
                 .description = QStringLiteral("добавлять и книги, которые уже есть"),
                 .commands = {importCommand}},
                {.names = {QStringLiteral("--allow-long-fields")},
                 .description = QStringLiteral("принять поля в кавычках, вобравшие строки, похожие на строки\n"
                                               "таблицы (без него такой файл отклоняется)"),
                 .commands = {importCommand}}},
    .commands = {exportCommand, importCommand},
    .notes = QStringLiteral("Каталог старой версии import сначала обновляет до версии этой программы\n"
                            "(прежний каталог остаётся в копии ...-перед-обновлением.mdb в папке backups);\n"
                            "export читает его как есть."),
    .emptyName = QStringLiteral("укажите каталог и файл CSV, например db.mdb books.csv"),
    .exitCodes = QStringLiteral("0 — готово (и когда все книги уже были в каталоге); 1 — ошибка\n"
                                "или ни одной подходящей строки, ничего не записано; 2 — ошибка в команде;\n"
                                "3 — книги добавлены, но часть строк отклонена (они в отчёте)."),
};

// What the command line asks for.
struct Request
{
    // The first of the two file words; `csv` is the second.
    QString catalogue;
    // The file export writes or import reads. Despite the name it may be a Tellico file, or on
    // import another program's export.
    QString csv;
    // Empty when the option is absent: export then writes semicolons, while import hands the empty
    // value to `readCsv`.
    std::optional<char> separator;
    bool replace = false;
    std::optional<csv::Encoding> encoding;
    // Three states: true and false are the user's word on the first row, empty leaves the decision
    // to `guessMapping`.
    std::optional<bool> header;
    // Indexed by field. Empty keeps the guessed column, -1 means the field is not taken, and any
    // other value is a column counted from 0.
    std::array<std::optional<int>, exchange::choosableFieldCount> columns;
    bool addExisting = false;
    // Lets `planOf` go on with a table whose quoted fields have swallowed lines that look like
    // rows.
    bool allowLongFields = false;
    bool tellico = false; // export: a Tellico file
};

// Turns the option's value into the character itself. An absent option gives an empty result and
// not a default, because the two commands treat that case differently.
std::optional<char> separatorOf(const commandline::Arguments &given)
{
    if (!given.isSet(QStringLiteral("--separator")))
        return std::nullopt;
    const QString value = given.value(QStringLiteral("--separator"));
    if (value == QLatin1String(";"))
        return csv::semicolon;
    if (value == QLatin1String(","))
        return csv::comma;
    // Takes the word "tab" as well as a real tab character, which some shells can pass. The
    // comparison is exact, so "TAB" is refused.
    if (value == QLatin1String("tab") || value == QLatin1String("\t"))
        return csv::tab;
    // `requestOf` is called outside the try block in `main`, so this goes up to
    // `commandline::run`, which prints the message and returns exit code 2.
    throw UsageError{QStringLiteral("неизвестный разделитель «%1»: укажите «;», «,» или tab").arg(value)};
}

// "utf-8, windows-1251, koi8-r, …": the first name of each.
QString encodingChoices()
{
    // Built from the list of encodings itself, so the refusal names whatever `allEncodings`
    // returns. `first()` needs at least one key for each encoding.
    QStringList names;
    for (const csv::Encoding encoding : csv::allEncodings())
        names << csv::encodingKeys(encoding).first();
    return names.join(QStringLiteral(", "));
}

std::optional<csv::Encoding> encodingOf(const commandline::Arguments &given)
{
    if (!given.isSet(QStringLiteral("--encoding")))
        return std::nullopt;
    // The name is looked up by `encodingByKey`; an unknown one is refused with the list of
    // choices, so a misspelt name does not silently fall back to detection.
    const QString value = given.value(QStringLiteral("--encoding"));
    if (const std::optional<csv::Encoding> encoding = csv::encodingByKey(value))
        return encoding;
    throw UsageError{QStringLiteral("неизвестная кодировка «%1»: укажите одну из %2").arg(value, encodingChoices())};
}

// Converts from the user's numbering to the program's: columns are typed from 1 and stored from 0.
// "--title 3" gives 2, and "--isbn 0" gives -1, the mark for a field that is not taken. An absent
// option gives an empty result, which is different from -1.
std::optional<int> columnOf(const commandline::Arguments &given, int field)
{
    const QString &key = columnKeys[field];
    if (!given.isSet(key))
        return std::nullopt;
    bool number = false;
    // `toInt` returns 0 for text that is no number or does not fit an int, and 0 is a valid answer
    // here. Only the flag tells "abc" from "0".
    const int column = given.value(key).toInt(&number);
    if (!number || column < 0)
        throw UsageError{QStringLiteral("для %1 нужен номер столбца (с 1) или 0, а не «%2»").arg(key, given.value(key))};
    return column - 1;
}

// Where both --header and --no-header are given, the last one holds.
std::optional<bool> headerOf(const commandline::Arguments &given)
{
    // `lastIndexOf` gives -1 for an option that is absent. One position holds one key, so the two
    // results are equal only when both are -1, and then the answer stays empty. For "--header
    // --no-header" they are 0 and 1, which gives false: no header row.
    const qsizetype with = given.order.lastIndexOf(QStringLiteral("--header"));
    const qsizetype without = given.order.lastIndexOf(QStringLiteral("--no-header"));
    return with == without ? std::nullopt : std::optional<bool>(with > without);
}

// Reads the column options into an array that `planOf` walks with the same index. The first
// unusable number throws, so no partly filled array is returned.
std::array<std::optional<int>, exchange::choosableFieldCount> columnsOf(const commandline::Arguments &given)
{
    std::array<std::optional<int>, exchange::choosableFieldCount> columns;
    for (int field = 0; field < exchange::choosableFieldCount; ++field)
        columns[field] = columnOf(given, field);
    return columns;
}

// A Tellico file is asked for by --format tellico or by its ".tc" ending.
bool tellicoOf(const commandline::Arguments &given, const QString &file)
{
    // An empty value counts the same as an absent option, and the file name decides. A given
    // format wins over the ending: "--format csv" with books.tc writes CSV, "--format tellico"
    // with books.csv writes a Tellico file.
    const QString format = given.isSet(QStringLiteral("--format")) ? given.value(QStringLiteral("--format")) : QString();
    if (!format.isEmpty() && format != QLatin1String("csv") && format != QLatin1String("tellico"))
        throw UsageError{QStringLiteral("неизвестный вид файла «%1»: укажите csv или tellico").arg(format)};
    const bool tellico = format == QLatin1String("tellico") || (format.isEmpty() && exchange::isTellicoName(file));
    // Applies also when the ending alone chose Tellico, so "-s tab" with books.tc is refused as a
    // wrong command instead of the separator being dropped without a word.
    if (tellico && given.isSet(QStringLiteral("--separator")))
        throw UsageError{QStringLiteral("у файла Tellico нет разделителя: уберите --separator")};
    return tellico;
}

// Gathers and checks the whole command line before `exportBooks` or `importBooks` starts, so a
// wrong option ends in exit code 2 with neither of them run.
Request requestOf(const commandline::Arguments &given)
{
    // Exactly two words are accepted. The indexing below relies on this, since `files` throws for
    // fewer or more.
    const QStringList files = given.files(2, 2, QStringLiteral("укажите два файла: каталог и файл CSV"));
    // The initialisers run in the order written, so with several wrong options the first check
    // here decides the message. `tellicoOf` is reached only for export: an import of a .tc file
    // together with --separator does not meet its refusal.
    return {.catalogue = files[0],
            .csv = files[1],
            .separator = separatorOf(given),
            .replace = given.isSet(QStringLiteral("--replace")),
            .encoding = encodingOf(given),
            .header = headerOf(given),
            .columns = columnsOf(given),
            .addExisting = given.isSet(QStringLiteral("--add-existing")),
            .allowLongFields = given.isSet(QStringLiteral("--allow-long-fields")),
            .tellico = given.command == exportCommand && tellicoOf(given, files[1])};
}

int exportBooks(const Request &request)
{
    // `exists()` follows links and is false for a link whose target is gone; `isSymLink()` catches
    // that case, so the link is not taken for a free name.
    const QFileInfo target(request.csv);
    if (!request.replace && (target.exists() || target.isSymLink())) {
        QTextStream(stderr) << QStringLiteral("Файл \"%1\" уже есть; чтобы заменить его, добавьте --replace. "
                                              "Ничего не записано.\n")
                                   .arg(QDir::toNativeSeparators(request.csv));
        // Code 1 and not 2: the command was well formed, but the file stood in its way.
        return 1;
    }
    // The mode is passed to the writer in both branches although the name was checked above. The
    // check and the write are separate moments, and a file may appear between them.
    if (request.tellico) {
        const qint64 books = exchange::exportTellico(
            request.catalogue, request.csv, {},
            request.replace ? FileBeside::Mode::ReplaceExisting : FileBeside::Mode::NeverReplace);
        QTextStream(stdout) << QStringLiteral("В файл Tellico \"%1\" записано книг: %2.\n")
                                   .arg(QDir::toNativeSeparators(request.csv))
                                   .arg(books);
        return 0;
    }
    const exchange::ExportResult result = exchange::exportCsv(
        request.catalogue, request.csv, request.separator.value_or(csv::semicolon), std::nullopt, {},
        request.replace ? FileBeside::Mode::ReplaceExisting : FileBeside::Mode::NeverReplace);
    QTextStream(stdout) << QStringLiteral("В файл \"%1\" записано книг: %2.\n")
                               .arg(QDir::toNativeSeparators(request.csv))
                               .arg(result.books);
    return 0;
}

// The file's plan: how it is read, which column gives what.
exchange::ImportPlan planOf(const Request &request, QTextStream &out)
{
    // Encoding and separator go in as optionals: a value the user gave is handed over, and an
    // empty one leaves the choice to `readCsv`. What was used comes back in `table` and is printed
    // below.
    const exchange::CsvTable table = exchange::readCsv(request.csv, {request.encoding, request.separator});
    // A stray quote turns the rows after it into one note without a word.
    if (table.longFieldCount > 0 && !request.allowLongFields)
        throw exchange::ExchangeError(
            QStringLiteral("В файле \"%1\" поля в кавычках вобрали строки, похожие на строки таблицы, — "
                           "возможно, там лишняя кавычка: %2. Исправьте кавычки или, если это и правда "
                           "одно поле, повторите с --allow-long-fields.")
                .arg(QDir::toNativeSeparators(request.csv), exchange::longFieldsWords(table)));
    // The guess comes first and the user's columns are laid over it, so one option corrects one
    // field and the rest stay as guessed. With "--note 0" the note's column becomes -1 even if a
    // heading for it was found.
    exchange::Mapping mapping = exchange::guessMapping(table, request.header);
    for (int field = 0; field < exchange::choosableFieldCount; ++field)
        if (request.columns[field])
            mapping.column[field] = *request.columns[field];
    // Written before `planImport`, so the user learns how the file was read even if planning
    // throws: `out` is flushed when it is destroyed on the way to the handler in `main`.
    out << QStringLiteral("Файл \"%1\": %2, разделитель %3, %4.\n")
               .arg(QDir::toNativeSeparators(request.csv), exchange::encodingWords(table),
                    csv::separatorName(table.separator),
                    mapping.header ? QStringLiteral("первая строка — заголовки") : QStringLiteral("без заголовков"));
    // Planning takes the table and the mapping but no catalogue. `addExisting` is therefore set on
    // the finished plan, for `runImport` to use when it has the catalogue at hand.
    exchange::ImportPlan plan = exchange::planImport(table, mapping);
    plan.addExisting = request.addExisting;
    return plan;
}

// The exit code of an import's report, as for a CSV file.
int exitCode(const exchange::ImportReport &report)
{
    // With nothing refused, rows that were already there or repeated still count as success: 0
    // added and 40 already there gives 0. With refused rows only added books matter: 5 added and 2
    // refused gives 3, while 0 added, 40 already there and 2 refused gives 1.
    if (report.refusedCount == 0)
        return report.booksAdded + report.alreadyThere + report.identicalRowCount > 0 ? 0 : 1; // 1: no row to add
    return report.booksAdded > 0 ? 3 : 1; // 1: nothing written
}

// The shorter way for a recognised file of another program. Of the request only the catalogue, the
// file and `addExisting` are used; its format fixes the rest, so no `planOf` is needed.
int importForeign(const Request &request, QTextStream &out)
{
    const exchange::ForeignFile file = exchange::readForeign(request.csv);
    out << QStringLiteral("Файл \"%1\": %2.\n")
               .arg(QDir::toNativeSeparators(request.csv), exchange::foreignSummary(file).join(QStringLiteral("; ")));
    // Comes after `readForeign`, so a file that cannot be read leaves an older catalogue as it
    // was. The notice goes to standard error, which keeps it out of the report on standard output.
    if (const auto upgraded = catalogue::upgradeCatalogue(request.catalogue))
        QTextStream(stderr) << catalogue::upgradedText(request.catalogue, *upgraded) << '\n';
    const exchange::ForeignReport report = exchange::importForeign(request.catalogue, file, {.place = exchange::noPlaceName,
                                                                                 .placesFromColumn = false,
                                                                                 .toReadAsWanted = true,
                                                                                 .restToNote = false,
                                                                                 .addExisting = request.addExisting});
    for (const QString &line : report.lines())
        out << line << '\n';
    // `report.books` is an ordinary import report, so both ways of importing share the same exit
    // codes.
    return exitCode(report.books);
}

int importBooks(const Request &request)
{
    // One stream serves the whole import and is passed on by reference. A second buffered stream
    // on stdout could put the lines in the wrong order.
    QTextStream out(stdout);
    // Checked first, so that a wrong catalogue fails before the file is read.
    catalogue::openCatalogue(request.catalogue, catalogue::Access::Write);
    // Another program's export (a Tellico .tc is a ZIP) is known by its content.
    if (exchange::recogniseForeign(request.csv))
        return importForeign(request, out);
    // The whole file is read and planned before the upgrade below, so a refused file, such as one
    // with a stray quote, does not cause the catalogue to be converted.
    const exchange::ImportPlan plan = planOf(request, out);
    // A writing command brings an older catalogue up to this version first.
    if (const auto upgraded = catalogue::upgradeCatalogue(request.catalogue))
        QTextStream(stderr) << catalogue::upgradedText(request.catalogue, *upgraded) << '\n';
    const exchange::ImportReport report = exchange::runImport(request.catalogue, plan);
    for (const QString &line : report.lines())
        out << line << '\n';
    return exitCode(report);
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before `arguments()` is called. `mid(1)` then drops the program's own name, as
    // `commandline::run` expects.
    QCoreApplication app(argc, argv);
    return commandline::run(program, app.arguments().mid(1), [](const commandline::Arguments &given) {
        // Stands outside the try block for two reasons: a `UsageError` has to reach
        // `commandline::run`, and the out-of-memory handler below still needs `request.csv`.
        const Request request = requestOf(given);
        try {
            return given.command == exportCommand ? exportBooks(request) : importBooks(request);
        } catch (const Exception &failure) {
            // A failure of either command ends here as text on standard error and code 1. By then
            // the streams and handles local to the command have been destroyed by unwinding.
            QTextStream(stderr) << failure.Message() << QStringLiteral("\nНичего не записано.\n");
            return 1;
        } catch (const std::bad_alloc &) {
            // The import's transaction and its backup are undone on the way out.
            QTextStream(stderr) << QStringLiteral("Не хватило памяти для работы с файлом \"%1\". Закройте другие "
                                                  "программы или разделите файл на части и повторите.\n"
                                                  "Ничего не записано.\n")
                                       .arg(QDir::toNativeSeparators(request.csv));
            return 1;
        }
    });
}
