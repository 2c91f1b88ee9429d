// Telling a Jet file that was read to the end from one that was not, refusing
// the latter, or writing what could be read of it when asked to.

#include "JetImport.h"

#include <algorithm>

namespace jetimport {
namespace {

// Blank rows stay in old.books until salvageCatalogue erases them, so the refusal message has to
// skip them here to give the count that salvage would find.
int readableBooks(const OldCatalogue &old)
{
    return int(std::count_if(old.books.begin(), old.books.end(), [](const OldBook &book) { return !book.blank; }));
}

// The count comes from mdb-count and may be absent. When readJetCatalogue refuses a file before
// reading its rows, this takes the second wording with 0 books read.
QString heldAndRead(const OldCatalogue &old)
{
    const int readable = readableBooks(old);
    if (old.bookReading.held)
        return QStringLiteral("Книг в нём: %1, прочитать удалось: %2.").arg(*old.bookReading.held).arg(readable);
    return QStringLiteral("Сколько в нём книг, mdbtools сказать не смог; прочитать удалось: %1.").arg(readable);
}

// The join puts a dash only between reasons, so the first dash sits in the heading. Callers pass a
// non-empty list; an empty one would leave a bare dash.
QString reasonList(const QStringList &reasons)
{
    return QStringLiteral("Что показало повреждение:\n  – ") + reasons.join(QStringLiteral("\n  – "));
}

// Left without closing punctuation because the two messages go on differently: salvageCatalogue
// ends it with a full stop, damagedFileMessage with a semicolon and one more option.
const QString repairAdvice = QStringLiteral(
    "  – возьмите резервную копию старого файла, если она есть, и переведите её;\n"
    "  – или на Windows сожмите и восстановите файл средствами Jet («Сжать и восстановить базу данных», "
    "Compact and Repair) и переведите исправленный файл");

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

// A row the reader complained about just before giving it: its long texts
// are kept outside the row and may have come back short.
QString mayBeCutLine(const QString &label, const QString &complaint, const QString &longText,
                     const QString &longTextName)
{
    // All four texts go into one arg() call, which fills the places in a single pass; with chained
    // calls a "%1" inside a complaint or a title would be taken for a placeholder.
    return QStringLiteral("%1: при чтении этой строки mdbtools сообщил «%2» — её тексты могли быть "
                          "обрезаны (%3: %4); сверьте их со старой программой.")
        .arg(label, complaint, longTextName,
             longText.isEmpty() ? QStringLiteral("пусто") : QStringLiteral("знаков %1").arg(longText.size()));
}

// Works on its own copy of the catalogue, since it erases rows. Everything that can be refused
// here is refused before writeCatalogue is called, and the report is put together after it because
// it needs booksWritten.
ImportReport salvageCatalogue(const QString &jetPath, OldCatalogue old, const QStringList &reasons,
                              const QString &targetPath)
{
    // Unreadable bytes never become a "Без автора" book or a "Без названия" place.
    old.books.erase(std::remove_if(old.books.begin(), old.books.end(), [](const OldBook &b) { return b.blank; }),
                    old.books.end());
    old.places.erase(std::remove_if(old.places.begin(), old.places.end(), [](const OldPlace &p) { return p.blank; }),
                     old.places.end());
    const std::optional<std::int64_t> held = old.bookReading.held;
    const int readable = int(old.books.size());
    // A count of 0 with nothing read is an empty table, not a loss, and goes on to be written. An
    // unknown count, or say 12 held and 0 read, is refused.
    if (readable == 0 && (!held || *held > 0))
        throw ImportError(QStringLiteral("Файл \"%1\" повреждён, и ни одна книга из него не прочиталась: "
                                         "записывать нечего.\n%2\nЧто делать:\n%3.")
                              .arg(jetPath, reasonList(reasons), repairAdvice));

    QStringList head;
    for (const OldPlace &place : old.places)
        if (!place.complaint.isEmpty())
            head << mayBeCutLine(placeLabel(place), place.complaint, place.des, QStringLiteral("полное название"));
    // A complaint is kept on a row only when the file was read with options.salvage, so this list
    // depends on that option having been set before the read.
    for (const OldBook &book : old.books)
        if (!book.complaint.isEmpty())
            head << mayBeCutLine(bookLabel(book), book.complaint, book.des, QStringLiteral("примечание"));
    if (old.endsInsidePage)
        head << QStringLiteral("Файл обрывается посреди страницы: тексты, хранившиеся в её конце, могли "
                               "быть обрезаны, а какие — mdbtools не сообщает; сверьте длинные примечания "
                               "со старой программой.");

    ImportReport report = writeCatalogue(old, targetPath);

    QStringList lines;
    lines << QStringLiteral("Файл \"%1\" повреждён; записано то, что из него прочиталось.").arg(jetPath);
    // Counts both broken lines and blank rows: 100 held, 3 broken and 1 blank leave 96 readable
    // and 4 missing. Clamped at 0 because a damaged file may give more rows than its own count.
    const qint64 missing = held ? std::max<qint64>(0, *held - readable) : 0;
    if (held)
        lines << QStringLiteral("Книг в файле: %1, прочитано целиком: %2, записано: %3, не прочитано: %4.")
                     .arg(*held)
                     .arg(readable)
                     .arg(report.booksWritten)
                     .arg(missing);
    else
        lines << QStringLiteral("Сколько книг в файле, узнать не удалось; прочитано целиком: %1, записано: %2.")
                     .arg(readable)
                     .arg(report.booksWritten);
    // The number read leaves out the blank places erased above, so it can be below the count even
    // when no line was broken.
    if (old.hasPlaceTable && old.placeReading.held)
        lines << QStringLiteral("Мест в файле: %1, прочитано: %2.")
                     .arg(*old.placeReading.held)
                     .arg(old.places.size());
    // Sorted first because std::unique drops only neighbouring duplicates; a key repeated in two
    // broken rows is then listed once.
    std::vector<std::int64_t> keys = old.bookReading.unreadKeys;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (!keys.empty()) {
        QStringList numbers;
        for (const std::int64_t key : keys)
            numbers << QString::number(key);
        lines << QStringLiteral("Не прочитаны книги с ключами: %1.").arg(numbers.join(QStringLiteral(", ")));
    }
    // With 4 missing and 3 keys known, 1 is reported as unknowable. Blank rows end up here, since
    // keys are collected only from lines that failed to parse. With no count, missing is 0 and the
    // line is left out.
    if (missing > qint64(keys.size()))
        lines << QStringLiteral("Ключи %1непрочитанных книг (%2) узнать нельзя: mdbtools не выдал их строк.")
                     .arg(keys.empty() ? QString() : QStringLiteral("остальных "))
                     .arg(missing - qint64(keys.size()));
    lines << head;
    lines << reasonList(reasons);
    // The damage comes before the writer's own lines, so the reader of the report meets it first.
    report.lines = lines + report.lines;
    // Set even when no book is missing: a complaint or a cut last page is enough for texts to be
    // short.
    report.partial = true;
    return report;
}

} // namespace

// Serves both importJetCatalogue, with the full list from damageOf, and readJetCatalogue, with
// file problems alone when Books was not found.
QString damagedFileMessage(const QString &jetPath, const OldCatalogue &old, const QStringList &reasons)
{
    return QStringLiteral("Файл \"%1\" повреждён: mdbtools не смог прочитать его до конца. %2\n%3\n"
                          "Что делать:\n%4;\n"
                          "  – или, если ничего лучше нет, переведите то, что читается: "
                          "stellana-import --salvage СТАРЫЙ НОВЫЙ. Будет записана каждая прочитанная "
                          "книга, а непрочитанные книги и тексты, которые могли быть обрезаны, будут "
                          "перечислены.")
        .arg(jetPath, heldAndRead(old), reasonList(reasons), repairAdvice);
}

// An empty result is what lets importJetCatalogue write without salvage, so any new sign of damage
// has to add a reason here. Must see the rows before the blank ones are erased.
QStringList damageOf(const OldCatalogue &old)
{
    QStringList reasons = old.fileProblems;
    const auto table = [&](const TableReading &reading, std::size_t rows, bool hasColumns, const char *name) {
        reasons << reading.problems;
        // The reader keeps only the first few parse errors as problems; this line gives the full
        // number.
        if (reading.unreadableLines > 0)
            reasons << QStringLiteral("строк таблицы %1, которые не прочитаны: %2")
                           .arg(QLatin1String(name))
                           .arg(reading.unreadableLines);
        // Blank rows are still among `rows`, and broken lines are added, so only rows that
        // vanished or appeared unannounced differ: 97 rows and 3 broken match a count of 100, 95
        // and 3 do not. A missing count is already among reading.problems.
        const qint64 seen = qint64(rows) + reading.unreadableLines;
        if (reading.held && *reading.held != seen)
            reasons << QStringLiteral("в таблице %1 по счёту самого файла строк %2, а прочитано %3")
                           .arg(QLatin1String(name))
                           .arg(*reading.held)
                           .arg(seen);
        // A table none of whose rows has our columns is no catalogue table; that
        // is refused for what it is, not as damage.
        if (reading.blankRows > 0 && hasColumns)
            reasons << QStringLiteral("строк таблицы %1 без единого столбца: %2")
                           .arg(QLatin1String(name))
                           .arg(reading.blankRows);
    };
    // A file without a Place table is not treated as damaged.
    if (old.hasPlaceTable)
        table(old.placeReading, old.places.size(), old.placesHaveCatalogueColumns, "Place");
    table(old.bookReading, old.books.size(), old.booksHaveCatalogueColumns, "Books");
    return reasons;
}

ImportReport importJetCatalogue(const QString &jetPath, const QString &targetPath,
                                const ReaderOptions &options)
{
    checkTarget(targetPath); // before the (possibly long) read
    OldCatalogue old = readJetCatalogue(jetPath, options);
    // Taken before the catalogue is moved into salvageCatalogue, which drops the blank rows this
    // counts.
    const QStringList reasons = damageOf(old);
    // An undamaged file is written the same way whether or not salvage was asked for.
    if (reasons.isEmpty())
        return writeCatalogue(old, targetPath);
    if (!options.salvage)
        throw ImportError(damagedFileMessage(jetPath, old, reasons));
    return salvageCatalogue(jetPath, std::move(old), reasons, targetPath);
}

} // namespace jetimport
