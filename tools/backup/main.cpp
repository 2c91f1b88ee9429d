// stellana-backup list|make|restore: the backups of a catalogue from the
// command line, for scripts and for a catalogue the program cannot open.

#include "Backup.h"
#include "CatalogueDoor.h"
#include "SchemaVersion.h"
#include "Version.h"
#include "data/DataError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

namespace {

const QString help = QStringLiteral(
    "Использование:\n"
    "  stellana-backup list [КАТАЛОГ]\n"
    "  stellana-backup make [КАТАЛОГ]\n"
    "  stellana-backup restore КОПИЯ [КАТАЛОГ]\n"
    "\n"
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
    "\n"
    "  -h, --help  эта справка\n"
    "  --version   номер версии\n"
    "  --          дальше только имена файлов, даже начинающиеся с «-»\n"
    "\n"
    "Код выхода: 0 — сделано, 1 — не получилось (каталог не изменён), 2 — ошибка в команде.\n");

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    auto usageError = [&](const QString &text) {
        err << "stellana-backup: " << text << "\n"
            << "Справка: stellana-backup --help\n";
        return 2;
    };

    QStringList words;
    bool optionsEnd = false;
    for (const QString &arg : app.arguments().mid(1)) {
        if (!optionsEnd && arg == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && arg == QLatin1String("--version")) {
            out << "stellana-backup " STELLANA_VERSION "\n";
            return 0;
        } else if (!optionsEnd && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            out << help;
            return 0;
        } else if (!optionsEnd && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return usageError(QStringLiteral("неизвестный параметр «%1»").arg(arg));
        } else {
            words << arg;
        }
    }
    if (words.isEmpty())
        return usageError(QStringLiteral("не указана команда: list, make или restore"));
    const QString command = words.takeFirst();
    const int needed = command == QLatin1String("restore") ? 1 : 0;
    if (command != QLatin1String("list") && command != QLatin1String("make")
        && command != QLatin1String("restore"))
        return usageError(QStringLiteral("неизвестная команда «%1»").arg(command));
    if (words.size() < needed)
        return usageError(QStringLiteral("не указана копия, из которой восстанавливать"));
    if (words.size() > needed + 1)
        return usageError(QStringLiteral("лишние слова в команде: %1").arg(words.mid(needed + 1).join(' ')));
    if (words.contains(QString()))
        return usageError(QStringLiteral("пустое имя файла; ничего не сделано"));
    const QString catalogue = QFileInfo(words.size() > needed ? words.at(needed)
                                                              : QStringLiteral("db.mdb"))
                                  .absoluteFilePath();
    const QString folder = QDir::toNativeSeparators(backup::folderOf(catalogue));

    try {
        if (command == QLatin1String("list")) {
            const QList<backup::Entry> entries = backup::list(catalogue);
            if (entries.isEmpty()) {
                out << QStringLiteral("Резервных копий каталога %1 нет (папка %2).\n")
                           .arg(QDir::toNativeSeparators(catalogue), folder);
                return 0;
            }
            out << QStringLiteral("Резервные копии каталога %1 (папка %2), новые сверху:\n")
                       .arg(QDir::toNativeSeparators(catalogue), folder);
            for (const backup::Entry &entry : entries) {
                QString books;
                QString version;
                try {
                    const catalogue::Database db = catalogue::openCatalogue(entry.path, catalogue::Access::Read);
                    books = QStringLiteral("книг: %1").arg(catalogue::bookCount(db.get()));
                    version = QStringLiteral("версия %1").arg(catalogue::versionOf(db.get()).version);
                } catch (const EDatabaseError &) {
                    books = QStringLiteral("не каталог");
                }
                out << entry.taken.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) << "  "
                    << books.leftJustified(12) << "  " << version.leftJustified(10) << "  "
                    << backup::kindText(entry.kind).leftJustified(21)
                    << "  " << QFileInfo(entry.path).fileName() << '\n';
            }
        } else if (command == QLatin1String("make")) {
            const QString made = backup::makeBackup(catalogue, backup::Kind::Manual);
            out << QStringLiteral("Резервная копия записана: %1 (книг: %2).\n")
                       .arg(QDir::toNativeSeparators(made))
                       .arg(catalogue::bookCount(made));
        } else {
            QString from = words.first();
            if (!QFileInfo::exists(from) && !from.contains(QLatin1Char('/')))
                from = QDir(backup::folderOf(catalogue)).filePath(from);
            int upgradedFrom = 0;
            const QString kept = backup::restore(catalogue, from, &upgradedFrom);
            if (upgradedFrom > 0)
                err << QStringLiteral("Копия была версии %1; восстановленный каталог обновлён до версии %2.\n")
                           .arg(upgradedFrom)
                           .arg(catalogue::schemaVersion());
            out << QStringLiteral("Каталог %1 восстановлен из %2 (книг: %3).\n"
                                  "То, что было в каталоге до этого, сохранено в %4.\n")
                       .arg(QDir::toNativeSeparators(catalogue),
                            QDir::toNativeSeparators(QFileInfo(from).absoluteFilePath()))
                       .arg(catalogue::bookCount(catalogue))
                       .arg(QDir::toNativeSeparators(kept));
        }
    } catch (const Exception &failure) {
        err << "stellana-backup: " << failure.Message() << '\n';
        return 1;
    }
    return 0;
}
