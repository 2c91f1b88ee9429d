// stellana-csv: the catalogue's books to a CSV file and back, for scripts,
// with the same rules and report as the program's own menu entries.

#include "CatalogueFile.h"
#include "CsvExport.h"
#include "CsvImport.h"
#include "Upgrade.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace {

const QString help = QStringLiteral(
    "Использование:\n"
    "  stellana-csv export [параметры] КАТАЛОГ ФАЙЛ.csv\n"
    "  stellana-csv import [параметры] КАТАЛОГ ФАЙЛ.csv\n"
    "\n"
    "export  записывает все книги каталога в файл CSV: столбцы Автор, Название,\n"
    "        Местоположение, Полное название места, Примечание, ISBN (как введён);\n"
    "        строка заголовков,\n"
    "        UTF-8 с меткой порядка байтов, концы строк CR LF. Файл появляется\n"
    "        целиком или не появляется вовсе.\n"
    "  -s, --separator ЗНАК  разделитель: \";\" (по умолчанию), \",\" или tab\n"
    "      --replace         заменить файл, если он уже есть (иначе отказ)\n"
    "\n"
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
    "        пробелов, или тот же ISBN), и строки, повторяющие строку файла выше,\n"
    "        не добавляются и считаются в отчёте.\n"
    "        Файл, который не таблица (нулевые байты, начало архива, рисунка или\n"
    "        программы, почти одни управляющие знаки), пустой файл, кавычка, не\n"
    "        закрытая до конца файла, и строка больше чем из 1000 полей отклоняются\n"
    "        целиком: в каталог ничего не записывается.\n"
    "  -e, --encoding ИМЯ    кодировка файла: utf-8 или windows-1251\n"
    "  -s, --separator ЗНАК  разделитель: \";\", \",\" или tab\n"
    "      --header          первая строка — заголовки\n"
    "      --no-header       заголовков нет, первая строка — книга\n"
    "      --author N, --title N, --place N, --place-name N, --note N, --isbn N\n"
    "                        номер столбца (с 1) для автора, названия, места,\n"
    "                        полного названия места, примечания, ISBN; 0 — не брать\n"
    "      --add-existing    добавлять и книги, которые уже есть\n"
    "\n"
    "  -h, --help            эта справка\n"
    "      --version         номер версии\n"
    "  --                    дальше только имена файлов (даже начинающиеся с \"-\")\n"
    "\n"
    "Каталог старой версии import сначала обновляет до версии этой программы\n"
    "(прежний каталог остаётся в копии ...-перед-обновлением.mdb в папке backups);\n"
    "export читает его как есть.\n"
    "\n"
    "Код выхода: 0 — готово (и когда все книги уже были в каталоге); 1 — ошибка\n"
    "или ни одной подходящей строки, ничего не записано; 2 — неверная команда;\n"
    "3 — книги добавлены, но часть строк отклонена (они в отчёте).\n");

struct UsageError
{
    QString message;
};

std::optional<char> separatorOf(const QString &value)
{
    if (value == QLatin1String(";"))
        return csv::semicolon;
    if (value == QLatin1String(","))
        return csv::comma;
    if (value == QLatin1String("tab") || value == QLatin1String("\t"))
        return csv::tab;
    throw UsageError{QStringLiteral("Неизвестный разделитель \"%1\": укажите \";\", \",\" или tab.").arg(value)};
}

csv::Encoding encodingOf(const QString &value)
{
    const QString name = value.toLower();
    if (name == QLatin1String("utf-8") || name == QLatin1String("utf8"))
        return csv::Encoding::Utf8;
    if (name == QLatin1String("windows-1251") || name == QLatin1String("cp1251"))
        return csv::Encoding::Windows1251;
    throw UsageError{QStringLiteral("Неизвестная кодировка \"%1\": укажите utf-8 или windows-1251.").arg(value)};
}

int columnOf(const QString &option, const QString &value)
{
    bool number = false;
    const int column = value.toInt(&number);
    if (!number || column < 0)
        throw UsageError{QStringLiteral("Для %1 нужен номер столбца (с 1) или 0, а не \"%2\".").arg(option, value)};
    return column - 1;
}

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (arguments.isEmpty())
        throw UsageError{QStringLiteral("Укажите команду: export или import.")};
    if (arguments.first() == QLatin1String("-h") || arguments.first() == QLatin1String("--help")) {
        out << help;
        return 0;
    }
    if (arguments.first() == QLatin1String("--version")) {
        out << "stellana-csv " STELLANA_VERSION "\n";
        return 0;
    }
    const QString command = arguments.first();
    if (command != QLatin1String("export") && command != QLatin1String("import"))
        throw UsageError{QStringLiteral("Неизвестная команда \"%1\": укажите export или import.").arg(command)};
    const bool exporting = command == QLatin1String("export");

    QStringList files;
    bool replace = false;
    exchange::ReadOptions read;
    std::optional<char> separator;
    std::optional<bool> header;
    bool addExisting = false;
    std::array<std::optional<int>, exchange::fieldCount> columns;
    const QStringList columnOptions = {QStringLiteral("--author"), QStringLiteral("--title"),
                                       QStringLiteral("--place"), QStringLiteral("--place-name"),
                                       QStringLiteral("--note"), QStringLiteral("--isbn")};
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            files << argument;
            continue;
        }
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw UsageError{QStringLiteral("После %1 нужно значение.").arg(argument)};
            return arguments[++i];
        };
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            out << help;
            return 0;
        } else if (argument == QLatin1String("--version")) {
            out << "stellana-csv " STELLANA_VERSION "\n";
            return 0;
        } else if (argument == QLatin1String("-s") || argument == QLatin1String("--separator")) {
            separator = separatorOf(value());
        } else if (exporting && argument == QLatin1String("--replace")) {
            replace = true;
        } else if (!exporting && (argument == QLatin1String("-e") || argument == QLatin1String("--encoding"))) {
            read.encoding = encodingOf(value());
        } else if (!exporting && argument == QLatin1String("--header")) {
            header = true;
        } else if (!exporting && argument == QLatin1String("--no-header")) {
            header = false;
        } else if (!exporting && argument == QLatin1String("--add-existing")) {
            addExisting = true;
        } else if (!exporting && columnOptions.contains(argument)) {
            columns[columnOptions.indexOf(argument)] = columnOf(argument, value());
        } else {
            throw UsageError{QStringLiteral("Неизвестный параметр \"%1\" команды %2.").arg(argument, command)};
        }
    }
    if (files.size() != 2)
        throw UsageError{QStringLiteral("Укажите два файла: каталог и файл CSV.")};
    const QString &cataloguePath = files[0];
    const QString &csvPath = files[1];

    if (exporting) {
        const QFileInfo target(csvPath);
        if (!replace && (target.exists() || target.isSymLink())) {
            err << QStringLiteral("Файл \"%1\" уже есть; чтобы заменить его, добавьте --replace. "
                                  "Ничего не записано.\n")
                       .arg(QDir::toNativeSeparators(csvPath));
            return 1;
        }
        const exchange::ExportResult result = exchange::exportCsv(
            cataloguePath, csvPath, separator.value_or(csv::semicolon), std::nullopt, {},
            replace ? FileBeside::Mode::ReplaceExisting : FileBeside::Mode::NeverReplace);
        out << QStringLiteral("В файл \"%1\" записано книг: %2.\n")
                   .arg(QDir::toNativeSeparators(csvPath))
                   .arg(result.books);
        return 0;
    }

    read.separator = separator;
    // Checked first, so that a wrong catalogue fails before the file is read.
    exchange::openCatalogue(cataloguePath, true);
    const exchange::CsvTable table = exchange::readCsv(csvPath, read);
    exchange::Mapping mapping = exchange::guessMapping(table, header);
    for (int field = 0; field < exchange::fieldCount; ++field)
        if (columns[field])
            mapping.column[field] = *columns[field];
    out << QStringLiteral("Файл \"%1\": %2, разделитель %3, %4.\n")
               .arg(QDir::toNativeSeparators(csvPath), exchange::encodingWords(table),
                    csv::separatorName(table.separator),
                    mapping.header ? QStringLiteral("первая строка — заголовки")
                                   : QStringLiteral("без заголовков"));
    // A writing command brings an older catalogue up to this version first.
    if (const auto upgraded = catalogue::upgradeCatalogue(cataloguePath))
        err << catalogue::upgradedText(cataloguePath, *upgraded) << '\n';
    exchange::ImportPlan plan = exchange::planImport(table, mapping);
    plan.addExisting = addExisting;
    const exchange::ImportReport report = exchange::runImport(cataloguePath, plan);
    for (const QString &line : report.lines())
        out << line << '\n';
    if (report.refusedCount == 0)
        return report.booksAdded + report.alreadyThere > 0 ? 0 : 1; // 1: no row to add
    return report.booksAdded > 0 ? 3 : 1; // 1: nothing written
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stellana-csv"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        return run(app.arguments().mid(1), out, err);
    } catch (const UsageError &usage) {
        err << usage.message << QStringLiteral("\nСправка: stellana-csv --help\n");
        return 2;
    } catch (const Exception &failure) {
        err << failure.Message() << QStringLiteral("\nНичего не записано.\n");
        return 1;
    }
}
