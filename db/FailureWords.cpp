/*
 * Turns failures into Russian sentences, choosing by the engine's code, the statement's table and
 * operation, and the state of the file and folder at that moment. failureText() splits on the
 * failure's kind: refusals of the data layer go to layerRefused(), engine failures to a switch on
 * the primary code, which hands constraints to constraintRefused(). openFailureText() examines the
 * file before it looks at the code. Some functions build whole messages, while engineReason(),
 * diskFullAt() and keysRunOutText() give lower-case endings for a sentence the caller has begun.
 * The words depend on the disk and the connection as they are now, so ask soon after the failure.
 */
#include "FailureWords.h"

#include "Catalogue.h"
#include "SchemaVersion.h"

#include "data/RunningWork.h"
#include "data/SqliteHandles.h"

#include "SystemFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

namespace catalogue {

namespace {


// The parameter is the place's key, bound as a 64-bit integer in booksAt().
const char kBooksAtPlace[] = "SELECT count(*) FROM Books WHERE Place = ?";

// A relative path is made absolute, so the message names one definite file whatever folder the
// program was started in. Symbolic links are not resolved: a link is shown under its own name.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString quotedName(const QString &text)
{
    return QStringLiteral("«%1»").arg(text);
}

// SQL names ignore case, so a statement's "books" has to match the "Books" written here.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// An extended result code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xFF is 5, SQLITE_BUSY.
int primary(int code)
{
    return code & 0xFF;
}

// Words for a failure that nobody foresaw: what was being done.
QString operationWords(TFailure::Operation operation)
{
    switch (operation) {
    case TFailure::Reading: return QStringLiteral("прочитать каталог");
    case TFailure::Inserting: return QStringLiteral("добавить запись в каталог");
    case TFailure::Changing: return QStringLiteral("изменить запись в каталоге");
    case TFailure::Deleting: return QStringLiteral("удалить запись из каталога");
    case TFailure::Saving: return QStringLiteral("сохранить запись в каталоге");
    }
    // Reached only by a value outside the enumeration. With no default above, a compiler can warn
    // when a new operation has no words.
    return QString();
}

// What became of the change itself.
QString outcome(TFailure::Operation operation)
{
    // The texts begin with a space because callers put them straight after a full stop. Reading
    // changes nothing, so it adds nothing, and no double space is left.
    switch (operation) {
    case TFailure::Reading: return QString();
    case TFailure::Deleting: return QStringLiteral(" Ничего не удалено.");
    default: return QStringLiteral(" Изменение не записано.");
    }
}

bool folderWritable(const QString &path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    return folder.isWritable();
}

// Both markers are filled by one arg() call, in a single pass. With two chained calls a path that
// itself holds "%2" would swallow the advice meant for the second marker.
QString notFound(const QString &path)
{
    return QStringLiteral("Каталог %1 не найден. %2").arg(quotedName(shown(path)), howToMakeOne(path));
}

// The file is there but holds no catalogue. Not a Jet file either (that one
// has its own message), so the importer is no help here.
QString notACatalogue(const QString &path, const QString &why)
{
    // The path is given in two forms: %1 in quotation marks for reading, %3 as a shell word to be
    // pasted into a command. The two must not be swapped, since the marks of %1 would become part
    // of the file name.
    return QStringLiteral("Файл %1 — не каталог книг: %2. Возможно, на месте каталога оказался "
                          "другой файл. Уберите его оттуда и положите на его место файл каталога; "
                          "новый пустой каталог создаёт команда\n\nstellana-catalogue %3")
        .arg(quotedName(shown(path)), why, shellWord(shown(path)));
}

QString damaged(const QString &path)
{
    return QStringLiteral("Файл каталога %1 повреждён: прочитать его до конца не удаётся. "
                          "Восстановите каталог из резервной копии.")
        .arg(quotedName(shown(path)));
}

QString busy(const QString &path, TFailure::Operation operation)
{
    // On the window's thread while its own long work writes, the lock is that work's.
    const QString job = work::writingJob();
    // The application object is tested before its thread is asked for. Without one, or on another
    // thread, the general words about another program are used.
    if (!job.isEmpty() && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread())
        return work::refusedWhileWriting(job);
    return QStringLiteral("Каталог %1 занят другой программой, которая работает с этим файлом.%2 "
                          "Закройте ту программу или дождитесь, пока она закончит, и повторите.")
        .arg(quotedName(shown(path)), outcome(operation));
}

// SQLITE_FULL has a second cause, keys that have run out, so failureText() asks keysRunOutText()
// before it comes here.
QString diskFull(const QString &path, TFailure::Operation operation)
{
    return QStringLiteral("На диске не хватает места для каталога %1.%2 Освободите место на диске "
                          "и повторите.")
        .arg(quotedName(shown(path)), outcome(operation));
}

// Declared ahead because ioError() uses it before its definition.
QString journalBlocked(const QString &path, TFailure::Operation operation);

QString ioError(const QString &path, TFailure::Operation operation)
{
    // An obstacle that can be seen beside the file is named first; the disk is blamed only when
    // there is none.
    const QString blocked = journalBlocked(path, operation);
    if (!blocked.isEmpty())
        return blocked;
    return QStringLiteral("Файл каталога %1 не удалось прочитать или записать: диск сообщил об "
                          "ошибке.%2 Проверьте, что диск подключён и исправен, и повторите.")
        .arg(quotedName(shown(path)), outcome(operation));
}

// A file that may be written still cannot be changed if its folder takes no new files, because
// SQLite creates the rollback journal there. For "books.db" the message names the folder and
// "books.db-journal".
QString folderNotWritable(const QString &path, TFailure::Operation operation)
{
    const QFileInfo file(path);
    return QStringLiteral("В папку %1 нельзя записывать, а каталог, меняясь, ведёт рядом с файлом "
                          "свой журнал %2.%3 Разрешите запись в эту папку и повторите.")
        .arg(quotedName(QDir::toNativeSeparators(file.absolutePath())),
             quotedName(file.fileName() + QStringLiteral("-journal")), outcome(operation));
}

// Serves two signs of the same event: the engine's own SQLITE_READONLY_DBMOVED, and a failed open
// during work when nothing is left at the path.
QString movedWhileOpen(const QString &path, TFailure::Operation operation)
{
    return QStringLiteral("Файл каталога %1 переместили или заменили другим, пока программа "
                          "работала.%2 Обновите список (F5) — программа откроет файл, который "
                          "теперь лежит на этом месте, — и повторите.")
        .arg(quotedName(shown(path)), outcome(operation));
}

QString readOnly(const QString &path, TFailure::Operation operation)
{
    const QFileInfo file(path);
    // A missing file is not writable either, so without exists() it would be called
    // write-protected.
    if (file.exists() && !file.isWritable())
        return QStringLiteral("Файл каталога %1 защищён от записи.%2 Разрешите запись в этот файл "
                              "и повторите.")
            .arg(quotedName(shown(path)), outcome(operation));
    if (!folderWritable(path))
        return folderNotWritable(path, operation);
    // Here the file and the folder both look writable, so the cause lies elsewhere, for instance
    // in a connection opened for reading, and the advice stays general.
    return QStringLiteral("Каталог %1 открыт только для чтения.%2 Проверьте права на файл и "
                          "папку и повторите.")
        .arg(quotedName(shown(path)), outcome(operation));
}

// The engine cannot open a file it needs while writing: the journal beside
// the catalogue, as a rule.
QString journalBlocked(const QString &path, TFailure::Operation operation)
{
    const QFileInfo journal(path + QStringLiteral("-journal"));
    // Empty means that the journal's name is not the obstacle: either nothing is there or it is an
    // ordinary file. A folder called "books.db-journal" passes both tests and is reported.
    if (!journal.exists() || journal.isFile())
        return QString();
    return QStringLiteral("Рядом с каталогом лежит %1, но это не файл. Каталог держит там "
                          "свой журнал.%2 Уберите или переименуйте %1 и повторите.")
        .arg(quotedName(QDir::toNativeSeparators(journal.absoluteFilePath())), outcome(operation));
}

QString cannotOpenWhileWriting(const QString &path, TFailure::Operation operation)
{
    // The causes go from the most definite to the least: something in the journal's place, the
    // catalogue gone, the folder closed to writing. The general advice is left for when none of
    // them can be seen.
    const QString blocked = journalBlocked(path, operation);
    if (!blocked.isEmpty())
        return blocked;
    if (!QFileInfo::exists(path))
        return movedWhileOpen(path, operation);
    if (!folderWritable(path))
        return folderNotWritable(path, operation);
    return QStringLiteral("Не удалось открыть файл каталога %1 или его журнал.%2 Проверьте права "
                          "на файл и папку и повторите.")
        .arg(quotedName(shown(path)), outcome(operation));
}

// The column a NOT NULL or CHECK refusal names: "Place.Place" or the check's
// expression, which mentions the column.
QString refusedColumn(const TFailure &failure)
{
    // SQLite writes "NOT NULL constraint failed: Books.Avtor", so the part after the first colon
    // is "Books.Avtor". Without a colon `said` is empty, neither pattern below matches, and the
    // result is empty.
    const qsizetype colon = failure.engineMessage.indexOf(QLatin1Char(':'));
    const QString said = colon < 0 ? QString() : failure.engineMessage.mid(colon + 1).trimmed();
    // Finds a name among the values of the failed statement and returns it as it is spelled there,
    // because fieldRefused() uses the result as the key to fetch the value. Empty means that the
    // statement had no such column.
    auto column = [&](const QString &name) {
        for (auto it = failure.values.keyBegin(); it != failure.values.keyEnd(); ++it) {
            if (sameName(*it, name))
                return *it;
        }
        return QString();
    };
    static const QRegularExpression tableDotColumn(QStringLiteral("^\\w+\\.(\\w+)$"));
    const QRegularExpressionMatch named = tableDotColumn.match(said);
    if (named.hasMatch())
        return column(named.captured(1));
    // For a CHECK the text is an expression or the constraint's name, so its words are tried in
    // turn and the first that is a column of the row wins. In "length(Name) <= 255" the word
    // "length" finds nothing and "Name" is returned, if the row has that column.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]+"));
    for (auto it = word.globalMatch(said); it.hasNext();) {
        const QString found = column(it.next().captured());
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

// One column's words for the two refusals, stored as UTF-8. A null text means that this refusal
// has no words of its own for the column.
struct FieldWords
{
    const char *table;
    const char *column;
    const char *missing;   // when it is empty
    const char *tooLong;   // "%1": its length
};

// The limit of 255 is written out in these texts, while fieldRefused() compares with maxShortText;
// a change of one needs a change of the other.
const FieldWords kFields[] = {
    {"Place", "Place", "Не заполнено краткое название места.",
     "Краткое название места слишком длинное: %1 знаков, а можно не больше 255. Сократите его."},
    {"Place", "Des", nullptr,
     "Полное название места слишком длинное: %1 знаков, а можно не больше 255. Сократите его."},
    {"Books", "Avtor", "Не заполнен автор книги.",
     "Автор книги записан слишком длинно: %1 знаков, а можно не больше 255. Сократите запись."},
    {"Books", "Name", "Не заполнено название книги.",
     "Название книги слишком длинное: %1 знаков, а можно не больше 255. Сократите его."},
    {"Books", "Place", "Не выбрано место книги. Выберите место в списке «Местоположение».",
     nullptr},
};

QString fieldRefused(const TFailure &failure)
{
    const QString column = refusedColumn(failure);
    if (column.isEmpty())
        return QString();
    const QString value = failure.values.value(column);
    for (const FieldWords &words : kFields) {
        // Both names have to match, since a column called Place belongs to both tables and is
        // worded differently in each.
        if (!sameName(failure.table, QLatin1String(words.table))
            || !sameName(column, QLatin1String(words.column)))
            continue;
        // The refusal names a column, not which rule was broken, so the value decides. With the
        // limit of 255, a Name of 300 characters gives the "too long" text with 300 in it, and an
        // empty one falls through to `missing`. Books.Place has no `tooLong` and goes straight to
        // `missing`.
        if (const int length = characterCount(value); length > maxShortText && words.tooLong)
            return QString::fromUtf8(words.tooLong).arg(length);
        if (words.missing)
            return QString::fromUtf8(words.missing);
    }
    // Empty sends constraintRefused() to its general words. A short value of Place.Des ends here,
    // because that column has no `missing` text.
    return QString();
}

// Runs while another failure is being explained, so it answers -1 for "could not count" and does
// not raise a failure of its own, which would hide the first.
qint64 booksAt(sqlite3 *db, qint64 place)
{
    if (!db)
        return -1;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, kBooksAtPlace, -1, &raw, nullptr) != SQLITE_OK)
        return -1;
    SqliteStatement statement(raw);
    sqlite3_bind_int64(raw, 1, place);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : -1;
}

QString constraintRefused(const TFailure &failure)
{
    const bool places = sameName(failure.table, QStringLiteral("Place"));
    const bool books = sameName(failure.table, QStringLiteral("Books"));
    // A RESTRICT action reports itself as a trigger, with the foreign key's words.
    const bool foreignKey = failure.engineCode == SQLITE_CONSTRAINT_FOREIGNKEY
                            || failure.engineMessage.startsWith(QLatin1String("FOREIGN KEY constraint failed"));
    // The cases are extended codes. A failure that carries the bare SQLITE_CONSTRAINT matches none
    // of them and gets the general words, unless its message names the foreign key.
    switch (foreignKey ? SQLITE_CONSTRAINT_FOREIGNKEY : failure.engineCode) {
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        if (places && failure.operation == TFailure::Deleting) {
            // A place that books stand at is kept: its books would drop out of the list.
            const qint64 count = booksAt(failure.db, failure.key);
            // The count is taken after the refusal and may fail or find nothing by now. It only
            // adds detail: 3 gives " (3)", while 0 or -1 leaves the brackets out and the sentence
            // still holds.
            return QStringLiteral("Место %1 нельзя удалить: на нём стоят книги%2. Сначала "
                                  "перенесите их на другое место.")
                .arg(quotedName(failure.values.value(QStringLiteral("Place"))),
                     count > 0 ? QStringLiteral(" (%1)").arg(count) : QString());
        }
        // For a book the same code means the opposite side of the link: the place it refers to is
        // not there.
        if (books)
            return QStringLiteral("Выбранного места больше нет в каталоге: его удалили или "
                                  "переименовали. Выберите место в списке заново.%1")
                .arg(outcome(failure.operation));
        break;
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        // The leading dot makes this the column and not the table: "Place.Place" contains
        // ".Place", whereas another unique column of the table, written "Place.X", does not.
        if (places && failure.engineMessage.contains(QStringLiteral(".Place"), Qt::CaseInsensitive))
            return QStringLiteral("Место с кратким названием %1 уже есть. Выберите другое название.")
                .arg(quotedName(failure.values.value(QStringLiteral("Place"))));
        break;
    case SQLITE_CONSTRAINT_NOTNULL:
    case SQLITE_CONSTRAINT_CHECK: {
        const QString words = fieldRefused(failure);
        if (!words.isEmpty())
            return words;
        break;
    }
    default:
        break;
    }
    // Refusals without words of their own end here, such as a place whose change, not deletion,
    // breaks a foreign key. The table's name still tells whether it was a place or a book.
    return QStringLiteral("Каталог не принял %1: запись нарушает его правила.%2")
        .arg(places ? QStringLiteral("место") : books ? QStringLiteral("книгу") : QStringLiteral("запись"),
             outcome(failure.operation));
}

// These refusals carry no engine code that matters, so the kind and the table choose the words. A
// table other than Place and Books gets neutral ones.
QString layerRefused(const TFailure &failure)
{
    const bool places = sameName(failure.table, QStringLiteral("Place"));
    const bool books = sameName(failure.table, QStringLiteral("Books"));
    switch (failure.kind) {
    case TFailure::NotEditing:
        if (places)
            return QStringLiteral("Сохранять нечего: место уже записано (или его правка отменена), "
                                  "когда вы перешли на другую строку. Чтобы изменить место, выберите "
                                  "его и нажмите «Изменить».");
        return QStringLiteral("Сохранять нечего: запись сейчас не редактируется.");
    case TFailure::EmptyDataSet:
        if (places)
            return QStringLiteral("Удалять нечего: в списке нет ни одного места.");
        if (books)
            return QStringLiteral("Удалять нечего: этой книги уже нет в каталоге. Обновите список (F5).");
        return QStringLiteral("Удалять нечего: список пуст.");
    case TFailure::RowGone:
        if (places)
            return QStringLiteral("Место %1 изменили или удалили в другой программе, пока это окно "
                                  "было открыто.%2 Закройте окно и откройте его снова, чтобы увидеть "
                                  "места такими, какие они сейчас.")
                .arg(quotedName(failure.values.value(QStringLiteral("Place"))), outcome(failure.operation));
        if (books)
            return QStringLiteral("Книгу изменили или удалили в другой программе после того, как "
                                  "список был прочитан.%1 Обновите список (F5) и повторите.")
                .arg(outcome(failure.operation));
        return QStringLiteral("Запись изменили или удалили после того, как она была прочитана.%1")
            .arg(outcome(failure.operation));
    // failureText() does not send this kind here; the case keeps the switch complete, so that a
    // compiler can point out a kind added later.
    case TFailure::Engine:
        break;
    }
    return QString();
}

} // namespace

QString shellWord(const QString &word)
{
#ifdef Q_OS_WIN
    // cmd.exe: double quotes (a Windows name cannot hold one) keep spaces,
    // & | < > ( ) and ^ inside the word.
    static const QRegularExpression plain(QStringLiteral("^[\\w.\\\\/+,:@=-]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (!word.isEmpty() && plain.match(word).hasMatch() && !word.startsWith(QLatin1Char('-')))
        return word;
    return QLatin1Char('"') + word + QLatin1Char('"');
#else
    // With Unicode properties \w takes letters of any alphabet, so "/home/u/книги.db" stays bare
    // while "/home/u/my books.db" is quoted for its space. An empty word does not pass: unquoted,
    // it would vanish from the command and shift the arguments after it.
    static const QRegularExpression plain(QStringLiteral("^[\\w./+,:@%=-]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (!word.isEmpty() && plain.match(word).hasMatch() && !word.startsWith(QLatin1Char('-')))
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes in a POSIX shell. An apostrophe therefore closes
    // the quotes, stands escaped outside them and opens them again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
#endif
}

// The path in the command is absolute, so the command makes the catalogue in the right place from
// whatever folder it is run. The result is made of whole sentences and can follow a full stop.
QString howToMakeOne(const QString &path)
{
    return QStringLiteral("Новый пустой каталог создаёт команда\n\nstellana-catalogue %1\n\n"
                          "(при запуске из меню «Стеллана» он создаётся сам). Каталог старой "
                          "программы (файл Jet) переводит в новый формат команда stellana-import.")
        .arg(shellWord(shown(path)));
}

QString openFailureText(const QString &path, int engineCode, const QString &engineMessage)
{
    Q_UNUSED(engineMessage);
    const QFileInfo file(QFileInfo(path).absoluteFilePath());
    // The file is examined before the code because SQLite tends to report a missing file, a folder
    // and a forbidden file alike, as SQLITE_CANTOPEN, though each needs different advice.
    if (!file.exists()) {
        // exists() follows a link to its target, so a link that leads nowhere counts as missing
        // while isSymLink() still recognises it.
        if (file.isSymLink())
            return QStringLiteral("Каталог %1 не найден: это ссылка на файл, которого нет. %2")
                .arg(quotedName(shown(path)), howToMakeOne(path));
        return notFound(path);
    }
    if (file.isDir())
        return QStringLiteral("На месте каталога %1 лежит папка, а каталог — это файл. "
                              "Переименуйте папку или уберите её и положите на её место файл "
                              "каталога. %2")
            .arg(quotedName(shown(path)), howToMakeOne(path));
    if (!file.isReadable())
#ifdef Q_OS_WIN
        return QStringLiteral("Нет права читать файл каталога %1. Разрешите чтение и запись этого "
                              "файла своему пользователю (в свойствах файла, на вкладке "
                              "«Безопасность») и повторите.")
            .arg(quotedName(shown(path)));
#else
        return QStringLiteral("Нет права читать файл каталога %1. Разрешите чтение и запись этого "
                              "файла своему пользователю (например, командой chmod u+rw %2) и "
                              "повторите.")
            .arg(quotedName(shown(path)), shellWord(shown(path)));
#endif
    // By now the path leads to something readable that is not a folder, so the code decides.
    // Extended codes are reduced first, or the many kinds of SQLITE_IOERR would miss their case.
    switch (primary(engineCode)) {
    case SQLITE_NOTADB:
        return notACatalogue(path, QStringLiteral("это не база данных SQLite"));
    case SQLITE_CORRUPT:
        return damaged(path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        // Opening counts as reading, for which outcome() is empty: no change was under way that
        // the user would need to hear about.
        return busy(path, TFailure::Reading);
    case SQLITE_FULL:
        return diskFull(path, TFailure::Reading);
    case SQLITE_IOERR:
        return ioError(path, TFailure::Reading);
    case SQLITE_NOMEM:
        return QStringLiteral("Не хватает памяти, чтобы открыть каталог %1. Закройте другие "
                              "программы и повторите.")
            .arg(quotedName(shown(path)));
    default:
        return QStringLiteral("Не удалось открыть каталог %1. Проверьте права на файл и папку "
                              "и повторите.")
            .arg(quotedName(shown(path)));
    }
}

// Which system numbers mean a full disk is decided in systemfile alone. The overload for the
// engine passes the numbers it collects through here too.
bool isDiskFull(int systemError)
{
    return systemfile::isDiskFull(systemError);
}

QString keysRunOutText(sqlite3 *db)
{
    // SQLite creates sqlite_sequence with the first AUTOINCREMENT table, so a file may lack it.
    // Asking for metadata with a null column name tests whether the table exists.
    if (!db || sqlite3_table_column_metadata(db, "main", "sqlite_sequence", nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr)
            != SQLITE_OK)
        return QString();
    sqlite3_stmt *raw = nullptr;
    // The number is 2^63 - 1, the largest rowid. Once an AUTOINCREMENT counter stands there, the
    // next insert has no key to take and fails with SQLITE_FULL, however much room the disk has.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_sequence WHERE seq >= 9223372036854775807 LIMIT 1", -1, &raw,
                       nullptr);
    const SqliteStatement statement(raw);
    // The result of the prepare is not looked at, because a failed one leaves `raw` null and is
    // caught here.
    if (!raw || sqlite3_step(raw) != SQLITE_ROW)
        return QString();
    // The text belongs to the statement and is gone when that is finalised, so it is copied into a
    // QString first.
    const QString table = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
    return QStringLiteral("в таблице %1 кончились номера для новых записей: её счётчик ключей дошёл до "
                          "наибольшего числа (это не нехватка места на диске). Восстановите каталог из "
                          "резервной копии, сделанной раньше, или перенесите книги в новый каталог через "
                          "экспорт и импорт CSV.")
        .arg(table);
}

bool isDiskFull(sqlite3 *db, int engineCode)
{
    // Keys that have run out give the same code and are ruled out here. With a null `db` they
    // cannot be asked about, and SQLITE_FULL then counts as a full disk.
    if (primary(engineCode) == SQLITE_FULL)
        return keysRunOutText(db).isEmpty();
    if (primary(engineCode) != SQLITE_IOERR || !db)
        return false;
    // The engine says SQLITE_FULL only for ENOSPC; a quota or a size limit
    // comes as an I/O error. Its number is kept by the file that failed (the
    // catalogue or its journal); the connection's own may be gone by now.
    int fileError = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &fileError) == SQLITE_OK && isDiskFull(fileError))
        return true;
    sqlite3_file *journal = nullptr;
    // sqlite3_file_control() passes this question to the database file, so the journal has to be
    // asked through its own methods. `pMethods` is null while no journal is open, and calling
    // through it would crash.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK && journal
        && journal->pMethods && journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &fileError) == SQLITE_OK
        && isDiskFull(fileError))
        return true;
    return isDiskFull(sqlite3_system_errno(db));
}

QString diskFullAt(const QString &path, DiskNaming naming)
{
    const QFileInfo where(QFileInfo(path).absoluteFilePath());
    // Decided before the folder test: in this form the last part of the path is taken as a file's
    // name without asking the disk.
    if (naming == DiskNaming::NameInFolder)
        return QStringLiteral("на диске не хватает места для файла %1 в папке %2; освободите место "
                              "на диске и повторите")
            .arg(quotedName(where.fileName()), quotedName(QDir::toNativeSeparators(where.absolutePath())));
    // A file that was never created is not a folder either, so it gets the wording for a file
    // below.
    if (where.isDir())
        return QStringLiteral("в папке %1 не хватает места на диске; освободите место и повторите")
            .arg(quotedName(shown(path)));
    return QStringLiteral("для файла %1 на диске не хватает места; освободите место и повторите")
        .arg(quotedName(shown(path)));
}

QString engineReason(int code, const QString &engineMessage)
{
    QString text;
    // The variants of a code share one text: SQLITE_READONLY_DBMOVED is 1032, and 1032 & 0xFF is
    // 8, SQLITE_READONLY, which speaks of missing rights.
    switch (primary(code)) {
    case SQLITE_FULL:
        text = QStringLiteral("на диске не хватает места; освободите место и повторите");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("каталог занят другой программой; повторите, когда она закончит запись");
        break;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        text = QStringLiteral("нет прав на запись; проверьте права на файл и папку");
        break;
    case SQLITE_CANTOPEN:
        text = QStringLiteral("файл не открывается; проверьте, что он есть и доступен");
        break;
    case SQLITE_NOTADB:
        text = QStringLiteral("это не файл каталога");
        break;
    case SQLITE_CORRUPT:
        text = QStringLiteral("файл повреждён");
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("ошибка чтения или записи на диске");
        break;
    default:
        text = QStringLiteral("ошибка базы данных");
        break;
    }
    // The brackets come last, after the advice, so a caller can close the sentence with its own
    // full stop.
    if (!engineMessage.isEmpty())
        text += QStringLiteral(" (%1)").arg(engineMessage);
    return text;
}

QString failureText(const TFailure &failure)
{
    // The data layer's own refusals go first, since for them engineCode says nothing about the
    // cause.
    if (failure.kind != TFailure::Engine)
        return layerRefused(failure);
    const QString &path = failure.path;
    switch (primary(failure.engineCode)) {
    case SQLITE_CONSTRAINT:
        return constraintRefused(failure);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return busy(path, failure.operation);
    case SQLITE_FULL: {
        const QString keys = keysRunOutText(failure.db);
        // The keys' text starts in lower case to follow the colon and ends with a full stop, after
        // which outcome() adds its sentence.
        if (!keys.isEmpty())
            return QStringLiteral("Не удалось %1 %2: %3%4")
                .arg(operationWords(failure.operation), quotedName(shown(path)), keys, outcome(failure.operation));
        return diskFull(path, failure.operation);
    }
    case SQLITE_READONLY:
        // Compared with the whole code, because the primary code is the same for a moved file and
        // for one without write permission, and the advice differs.
        if (failure.engineCode == SQLITE_READONLY_DBMOVED)
            return movedWhileOpen(path, failure.operation);
        return readOnly(path, failure.operation);
    case SQLITE_CANTOPEN:
        return cannotOpenWhileWriting(path, failure.operation);
    case SQLITE_CORRUPT:
        return damaged(path);
    case SQLITE_NOTADB:
        return notACatalogue(path, QStringLiteral("это не база данных SQLite"));
    case SQLITE_IOERR:
        return ioError(path, failure.operation);
    case SQLITE_ERROR: {
        // The file was changed under the program: a table or column has gone.
        static const QRegularExpression missing(QStringLiteral("^no such (table|column): (?:\\w+\\.)?(\\w+)"));
        const QRegularExpressionMatch match = missing.match(failure.engineMessage);
        if (match.hasMatch())
            return notACatalogue(path, (match.captured(1) == QLatin1String("table")
                                            ? QStringLiteral("в нём нет таблицы %1")
                                            : QStringLiteral("в нём нет столбца %1"))
                                           .arg(match.captured(2)));
        // Any other SQLITE_ERROR, a syntax error for one, says nothing about the file and gets the
        // words for the unforeseen.
        break;
    }
    default:
        break;
    }
    return QStringLiteral("Не удалось %1 %2: случилась ошибка, которой программа не ждала.%3 "
                          "Если она повторяется, сообщите о ней, приложив подробности.")
        .arg(operationWords(failure.operation), quotedName(shown(path)), outcome(failure.operation));
}

// The faults become one bracketed list, parted by semicolons because a fault may hold commas or
// brackets itself.
QString foreignObjectsText(const QString &path, const QStringList &faults)
{
    return QStringLiteral("Каталог %1 не открыт: в нём есть то, чего программа в каталог не добавляет ни в одной "
                          "версии (%2). Такой объект может менять или прятать книги при каждой записи, поэтому "
                          "в этот файл ничего не записано. Возьмите каталог из резервной копии, сделанной "
                          "раньше.")
        .arg(quotedName(shown(path)), faults.join(QStringLiteral("; ")));
}

// Lets callers outside this file, who have found out for themselves what is wrong, use the wording
// that failureText() and openFailureText() give.
QString notACatalogueText(const QString &path, const QString &why)
{
    return notACatalogue(path, why);
}

// Three numbers explain the refusal: the file's version, the lowest version that may write to it,
// and the highest this program knows. With 9, 8 and 7 the user sees that writing needs 8 and the
// program stops at 7.
QString tooNewText(const QString &path, const FileVersion &marks)
{
    return QStringLiteral("Каталог %1 сделан более новой версией программы и изменён так, что эта версия "
                          "не может с ним работать: версия каталога %2, писать в него могут программы, "
                          "знающие версию %3 и новее, а эта программа знает версии до %4. Каталог не "
                          "изменён. Установите новую версию Стелланы (ту, что сделала каталог, или новее) "
                          "и откройте каталог в ней.")
        .arg(quotedName(shown(path)))
        .arg(marks.version)
        .arg(marks.oldestWriter)
        .arg(schemaVersion());
}

} // namespace catalogue
