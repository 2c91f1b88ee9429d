// Telling a Jet file that was read to the end from one that was not, refusing
// the latter, or writing what could be read of it when asked to.

#include "JetImport.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace jetimport {
namespace {

// ---- names -----------------------------------------------------------------

// The columns of the catalogue's tables; Jet names are not case-sensitive.
const QStringList booksColumns{QStringLiteral("IDKey"), QStringLiteral("Avtor"), QStringLiteral("Name"),
                               QStringLiteral("Place"), QStringLiteral("Des")};
const QStringList placeColumns{QStringLiteral("IDPlace"), QStringLiteral("Place"), QStringLiteral("Des")};

// The names of `these` that are not among `those`.
QStringList notAmong(const QStringList &these, const QStringList &those)
{
    QStringList left;
    for (const QString &name : these)
        if (!those.contains(name, Qt::CaseInsensitive))
            left << name;
    return left;
}

// "нет столбца Des, а есть столбец Ees, которого в каталоге не бывает"
QString missingBesideUnknown(const QStringList &missing, const QStringList &unknown, bool tables)
{
    const QString absent = tables ? QStringLiteral("таблицы %1")
                                  : missing.size() == 1 ? QStringLiteral("столбца %1") : QStringLiteral("столбцов %1");
    const QString there = tables ? (unknown.size() == 1 ? QStringLiteral("таблица %1, которой")
                                                        : QStringLiteral("таблицы %1, которых"))
                                 : (unknown.size() == 1 ? QStringLiteral("столбец %1, которого")
                                                        : QStringLiteral("столбцы %1, которых"));
    return QStringLiteral("нет %1, а есть %2 в каталоге не бывает")
        .arg(absent.arg(missing.join(QStringLiteral(", "))), there.arg(unknown.join(QStringLiteral(", "))));
}

bool hasDamagedNames(const TableReading &reading, const QStringList &known)
{
    return !notAmong(known, reading.columns).isEmpty() && !notAmong(reading.columns, known).isEmpty();
}

// A known table or column missing while the file holds one the catalogue
// never has: a damaged name, not a variant of the catalogue. A file with only
// Books, and nothing else, is the variant without places.
QStringList nameDamageOf(const OldCatalogue &old)
{
    QStringList reasons;
    if (!old.hasPlaceTable && !old.otherTables.isEmpty())
        reasons << QStringLiteral("в файле ") + missingBesideUnknown({QStringLiteral("Place")}, old.otherTables, true);
    const auto columns = [&](const char *table, const QStringList &known, const TableReading &reading) {
        if (hasDamagedNames(reading, known))
            reasons << QStringLiteral("в таблице %1 ").arg(QLatin1String(table))
                           + missingBesideUnknown(notAmong(known, reading.columns),
                                                  notAmong(reading.columns, known), false);
    };
    if (old.hasPlaceTable)
        columns("Place", placeColumns, old.placeReading);
    columns("Books", booksColumns, old.bookReading);
    return reasons;
}

// ---- keys ------------------------------------------------------------------

// For each row, the row before it with the same key, if any. Both keys are
// primary keys: in a whole file no key occurs twice (a page written twice
// does that).
template<typename Row>
std::vector<std::optional<std::size_t>> earlierWithKey(const std::vector<Row> &rows)
{
    std::vector<std::optional<std::size_t>> earlier(rows.size());
    QHash<std::int64_t, std::size_t> first;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].blank || rows[i].id.kind != OldKey::Number)
            continue;
        const auto found = first.constFind(rows[i].id.number);
        if (found == first.cend())
            first.insert(rows[i].id.number, i);
        else
            earlier[i] = *found;
    }
    return earlier;
}

template<typename Row>
QString repeatedKeys(const std::vector<Row> &rows, const char *table)
{
    const auto earlier = earlierWithKey(rows);
    QList<std::int64_t> keys;
    int repeats = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!earlier[i])
            continue;
        ++repeats;
        if (!keys.contains(rows[i].id.number))
            keys << rows[i].id.number;
    }
    if (repeats == 0)
        return QString();
    const int shownKeys = 20;
    QStringList numbers;
    for (const std::int64_t key : keys.mid(0, shownKeys))
        numbers << QString::number(key);
    if (keys.size() > shownKeys)
        numbers << QStringLiteral("… (всего %1)").arg(keys.size());
    return QStringLiteral("в таблице %1 повторяются ключи %2 (строк с уже встреченным ключом: %3), а в целом "
                          "файле ключ повториться не может")
        .arg(QLatin1String(table), numbers.join(QStringLiteral(", ")))
        .arg(repeats);
}

QStringList keyDamageOf(const OldCatalogue &old)
{
    QStringList reasons;
    for (const QString &reason : {repeatedKeys(old.places, "Place"), repeatedKeys(old.books, "Books")})
        if (!reason.isEmpty())
            reasons << reason;
    return reasons;
}

// ---- what was read ---------------------------------------------------------

// Books that would be written: neither unreadable bytes nor a second row with a key.
int readableBooks(const OldCatalogue &old)
{
    const auto earlier = earlierWithKey(old.books);
    int readable = 0;
    for (std::size_t i = 0; i < old.books.size(); ++i)
        readable += !old.books[i].blank && !earlier[i] ? 1 : 0;
    return readable;
}

QString heldAndRead(const OldCatalogue &old)
{
    const int readable = readableBooks(old);
    if (old.bookReading.held)
        return QStringLiteral("Книг в нём: %1, прочитать удалось: %2.").arg(*old.bookReading.held).arg(readable);
    return QStringLiteral("Сколько в нём книг, узнать не удалось; прочитать удалось: %1.").arg(readable);
}

QString reasonList(const QStringList &reasons)
{
    return QStringLiteral("Что показало повреждение:\n  – ") + reasons.join(QStringLiteral("\n  – "));
}

// Each way out for the owner of a damaged file (the salvage, where it helps, is added).
QStringList adviceFor(bool unread, bool names)
{
    QStringList advice{QStringLiteral("возьмите резервную копию старого файла, если она есть, и переведите её")};
    if (names)
        advice << QStringLiteral("или на Windows верните в Access прежние имена таблицам и столбцам, названным "
                                 "выше (Books: IDKey, Avtor, Name, Place, Des; Place: IDPlace, Place, Des), и "
                                 "переведите файл");
    if (unread)
        advice << QStringLiteral("или на Windows сожмите и восстановите файл средствами Jet («Сжать и "
                                 "восстановить базу данных», Compact and Repair) и переведите исправленный файл");
    return advice;
}

QString adviceText(const QStringList &advice)
{
    return QStringLiteral("  – ") + advice.join(QStringLiteral(";\n  – "));
}

QString bookLabel(const OldBook &book)
{
    if (book.id.kind == OldKey::Number)
        return QStringLiteral("Книга %1").arg(book.id.number);
    return QStringLiteral("Книга \"%1 — %2\"").arg(book.avtor, book.name);
}

QString placeLabel(const OldPlace &place)
{
    if (place.id.kind == OldKey::Number)
        return QStringLiteral("Место %1").arg(place.id.number);
    return QStringLiteral("Место \"%1\"").arg(place.place);
}

// A row of which the reader could not read every text: what it could read of
// it is written (the start of a note whose chain broke, or nothing).
QString mayBeCutLine(const QString &label, const QString &complaint, const QString &longText,
                     const QString &longTextName)
{
    return QStringLiteral("%1: при чтении этой строки найдено «%2» — записано то, что прочиталось "
                          "(%3: %4); сверьте её со старой программой.")
        .arg(label, complaint, longTextName,
             longText.isEmpty() ? QStringLiteral("пусто") : QStringLiteral("знаков %1").arg(longText.size()));
}

QString rowText(const OldBook &book)
{
    return QStringLiteral("«%1 — %2»").arg(book.avtor, book.name);
}

QString rowText(const OldPlace &place)
{
    return QStringLiteral("«%1»").arg(place.place);
}

// Keeps the first row with each key; a line for every other one.
template<typename Row>
QStringList dropRepeatedKeys(std::vector<Row> &rows, const QString &oneWord, const QString &notWritten)
{
    const auto earlier = earlierWithKey(rows);
    QStringList lines;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (earlier[i])
            lines << QStringLiteral("%1 %2 %3 %4: ключ %2 тот же, что у строки %5, прочитанной раньше; "
                                    "эта строка — повтор.")
                         .arg(oneWord, QString::number(rows[i].id.number), rowText(rows[i]), notWritten,
                              rowText(rows[*earlier[i]]));
    std::vector<Row> kept;
    kept.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!earlier[i])
            kept.push_back(std::move(rows[i]));
    rows = std::move(kept);
    return lines;
}

// Unreadable bytes never become a "Без автора" book or a "Без названия"
// place; of rows read with one key the first is kept. A line for each row
// dropped for its key.
QStringList dropUnwritable(OldCatalogue &old)
{
    old.books.erase(std::remove_if(old.books.begin(), old.books.end(), [](const OldBook &b) { return b.blank; }),
                    old.books.end());
    old.places.erase(std::remove_if(old.places.begin(), old.places.end(), [](const OldPlace &p) { return p.blank; }),
                     old.places.end());
    const QStringList repeatedPlaces = dropRepeatedKeys(old.places, QStringLiteral("Место"), QStringLiteral("не записано"));
    const QStringList repeatedBooks = dropRepeatedKeys(old.books, QStringLiteral("Книга"), QStringLiteral("не записана"));
    return repeatedPlaces + repeatedBooks;
}

// What was written but may not be whole: tables and columns under damaged
// names, rows dropped, texts the reader may have cut.
QStringList doubtLines(const OldCatalogue &old, const QStringList &dropped)
{
    QStringList lines;
    for (const QString &name : nameDamageOf(old))
        lines << QStringLiteral("Не найдено: %1 — то, что хранится под повреждённым именем, не перенесено.").arg(name);
    lines << dropped;
    for (const OldPlace &place : old.places)
        if (!place.complaint.isEmpty())
            lines << mayBeCutLine(placeLabel(place), place.complaint, place.des, QStringLiteral("полное название"));
    for (const OldBook &book : old.books)
        if (!book.complaint.isEmpty())
            lines << mayBeCutLine(bookLabel(book), book.complaint, book.des, QStringLiteral("примечание"));
    if (old.endsInsidePage)
        lines << QStringLiteral("Файл обрывается посреди страницы: её последняя неполная часть не прочитана; "
                                "тексты, хранившиеся там, названы выше.");
    return lines;
}

// The books and places the file holds against those read and written, then
// the books not read: their keys where the reader showed them, how many others.
QStringList countLines(const OldCatalogue &old, int readable, int written)
{
    const std::optional<std::int64_t> held = old.bookReading.held;
    QStringList lines;
    const qint64 missing = held ? std::max<qint64>(0, *held - readable) : 0;
    if (held)
        lines << QStringLiteral("Книг в файле: %1, прочитано целиком: %2, записано: %3, не прочитано: %4.")
                     .arg(*held)
                     .arg(readable)
                     .arg(written)
                     .arg(missing);
    else
        lines << QStringLiteral("Сколько книг в файле, узнать не удалось; прочитано целиком: %1, записано: %2.")
                     .arg(readable)
                     .arg(written);
    if (old.hasPlaceTable && old.placeReading.held)
        lines << QStringLiteral("Мест в файле: %1, прочитано: %2.")
                     .arg(*old.placeReading.held)
                     .arg(old.places.size());
    std::vector<std::int64_t> keys = old.bookReading.unreadKeys;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (!keys.empty()) {
        QStringList numbers;
        for (const std::int64_t key : keys)
            numbers << QString::number(key);
        lines << QStringLiteral("Не прочитаны книги с ключами: %1.").arg(numbers.join(QStringLiteral(", ")));
    }
    if (missing > qint64(keys.size()))
        lines << QStringLiteral("Ключи %1непрочитанных книг (%2) узнать нельзя: их строки не прочитаны.")
                     .arg(keys.empty() ? QString() : QStringLiteral("остальных "))
                     .arg(missing - qint64(keys.size()));
    return lines;
}

ImportReport salvageCatalogue(const QString &jetPath, OldCatalogue old, const QStringList &reasons,
                              const QString &targetPath)
{
    const QStringList dropped = dropUnwritable(old);
    const std::optional<std::int64_t> held = old.bookReading.held;
    const int readable = int(old.books.size());
    if (readable == 0 && (!held || *held > 0))
        throw ImportError(QStringLiteral("Файл \"%1\" повреждён, и ни одна книга из него не прочиталась: "
                                         "записывать нечего.\n%2\nЧто делать:\n%3.")
                              .arg(jetPath, reasonList(reasons), adviceText(adviceFor(true, false))));
    const QStringList doubts = doubtLines(old, dropped);

    ImportReport report = writeCatalogue(old, targetPath);

    QStringList lines;
    lines << QStringLiteral("Файл \"%1\" повреждён; записано то, что из него прочиталось.").arg(jetPath);
    lines << countLines(old, readable, report.booksWritten);
    lines << doubts;
    lines << reasonList(reasons);
    report.lines = lines + report.lines;
    report.partial = true;
    return report;
}

// Why the file was not read to the end.
QStringList unreadDamageOf(const OldCatalogue &old)
{
    QStringList reasons = old.fileProblems;
    const auto table = [&](const TableReading &reading, std::size_t rows, bool hasColumns, const char *name,
                           const QStringList &known) {
        reasons << reading.problems;
        if (reading.unreadableLines > 0)
            reasons << QStringLiteral("строк таблицы %1, которые не прочитаны: %2")
                           .arg(QLatin1String(name))
                           .arg(reading.unreadableLines);
        const qint64 seen = qint64(rows) + reading.unreadableLines;
        if (reading.held && *reading.held != seen)
            reasons << QStringLiteral("в таблице %1 по счёту самого файла строк %2, а прочитано %3")
                           .arg(QLatin1String(name))
                           .arg(*reading.held)
                           .arg(seen);
        // A table none of whose rows has our columns is no catalogue table; that
        // is refused for what it is, not as damage. Under a damaged name a
        // row can have all its other columns empty; the name is the damage.
        if (reading.blankRows > 0 && hasColumns && !hasDamagedNames(reading, known))
            reasons << QStringLiteral("строк таблицы %1 без единого столбца: %2")
                           .arg(QLatin1String(name))
                           .arg(reading.blankRows);
    };
    if (old.hasPlaceTable)
        table(old.placeReading, old.places.size(), old.placesHaveCatalogueColumns, "Place", placeColumns);
    table(old.bookReading, old.books.size(), old.booksHaveCatalogueColumns, "Books", booksColumns);
    return reasons;
}

} // namespace

QString damagedFileMessage(const QString &jetPath, const OldCatalogue &old, const QStringList &reasons)
{
    const bool unread = !unreadDamageOf(old).isEmpty();
    const bool names = !nameDamageOf(old).isEmpty();
    const bool keys = !keyDamageOf(old).isEmpty();
    QString salvage = QStringLiteral("или, если ничего лучше нет, переведите то, что читается: "
                                     "stellana-import --salvage СТАРЫЙ НОВЫЙ. Будет записана каждая прочитанная "
                                     "книга, а непрочитанные книги и тексты, которые могли быть обрезаны, будут "
                                     "перечислены.");
    if (names)
        salvage += QStringLiteral(" То, что хранится под повреждёнными именами, перенесено не будет.");
    if (keys)
        salvage += QStringLiteral(" Из строк с одним ключом будет записана первая, остальные будут перечислены.");
    const QString what = unread ? QStringLiteral("его не удалось прочитать до конца")
                         : names ? QStringLiteral("имена таблиц или столбцов в нём не те, что в каталоге")
                                 : QStringLiteral("ключи в нём повторяются");
    return QStringLiteral("Файл \"%1\" повреждён: %2. %3\n%4\nЧто делать:\n%5")
        .arg(jetPath, what, heldAndRead(old), reasonList(reasons), adviceText(adviceFor(unread, names) << salvage));
}

QString booksNameDamagedMessage(const QString &jetPath, const OldCatalogue &old)
{
    return QStringLiteral("В файле \"%1\" %2. Если это каталог старой программы, имя таблицы книг в нём "
                          "повреждено, и переводить без неё нечего.\nЧто делать:\n%3.")
        .arg(jetPath, missingBesideUnknown({QStringLiteral("Books")}, old.otherTables, true),
             adviceText(adviceFor(false, true)));
}

QStringList damageOf(const OldCatalogue &old)
{
    return unreadDamageOf(old) + nameDamageOf(old) + keyDamageOf(old);
}

ImportReport importJetCatalogue(const QString &jetPath, const QString &targetPath,
                                const ReaderOptions &options)
{
    checkTarget(targetPath); // before the (possibly long) read
    return writeReadCatalogue(jetPath, readJetCatalogue(jetPath, options), targetPath, options.salvage);
}

ImportReport writeReadCatalogue(const QString &jetPath, OldCatalogue old, const QString &targetPath, bool salvage)
{
    const QStringList reasons = damageOf(old);
    if (reasons.isEmpty())
        return writeCatalogue(old, targetPath);
    if (!salvage)
        throw ImportError(damagedFileMessage(jetPath, old, reasons));
    return salvageCatalogue(jetPath, std::move(old), reasons, targetPath);
}

} // namespace jetimport
