// Repairing what our schema refuses and writing the new catalogue file.

#include "JetImport.h"

#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "FileBeside.h"
#include "data/SqliteHandles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace jetimport {
namespace {

// ---- texts -----------------------------------------------------------------

using catalogue::characterCount;

// Counts a surrogate pair as one character, so the cut does not fall inside a pair. For "a", an
// emoji and "b" with a count of 2, `end` goes 0, 1, 3 and three UTF-16 units are kept. A count of
// zero or less gives an empty text.
QString firstCharacters(const QString &text, int count)
{
    qsizetype end = 0;
    for (int taken = 0; end < text.size() && taken < count; ++taken)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.left(end);
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// ---- the repaired catalogue ------------------------------------------------

struct NewPlace
{
    // The key to be written, which may differ from the old one; `NewBook::place` refers to it.
    std::int64_t id = 0;
    QString place;
    QString des;
    // Report lines about this row. They travel with it, so sorting the places also puts the report
    // in key order.
    QStringList repairs;
};

struct NewBook
{
    std::int64_t id = 0;
    QString avtor;
    QString name;
    // The key of a place in the same plan. It is 0 only until `planCatalogue` has chosen one.
    std::int64_t place = 0;
    QString des;
    QStringList repairs;
};

// The finished rows and the report on what was changed. It is complete before the new file is
// begun, so writing makes no more decisions about the data.
struct Plan
{
    std::vector<NewPlace> places;
    std::vector<NewBook> books;
    QStringList lines;
};

// For keys that are not numbers only: anything but `Unreadable` is worded as having no key.
// `assignKeys` deals with numbers before it calls this.
QString describeKey(const OldKey &key)
{
    return key.kind == OldKey::Unreadable ? QStringLiteral("ключ %1 не число").arg(quoted(key.raw))
                                          : QStringLiteral("без ключа");
}

// Keys are kept. A row without a usable key, or with a key an earlier row
// already holds, gets a new one after the highest; why goes to `reasons`.
template<typename Old>
std::vector<std::int64_t> assignKeys(const std::vector<Old> &rows, std::int64_t &highest,
                                     std::vector<QString> &reasons)
{
    QSet<std::int64_t> used;
    highest = 0;
    // The highest key is found over all rows first, so a new key cannot collide with one further
    // down. Keys 5, 5, none, 9 become 5, 10, 11, 9. Starting from 0 makes the first new key at
    // least 1.
    for (const Old &row : rows)
        if (row.id.kind == OldKey::Number)
            highest = std::max(highest, row.id.number);
    std::vector<std::int64_t> keys;
    keys.reserve(rows.size());
    // Runs parallel to `rows`; an empty string means the row kept its key.
    reasons.assign(rows.size(), QString());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OldKey &id = rows[i].id;
        if (id.kind == OldKey::Number && !used.contains(id.number)) {
            used.insert(id.number);
            keys.push_back(id.number);
            continue;
        }
        // `highest` is the caller's variable and ends at the last key given out, so the caller can
        // continue from it.
        keys.push_back(++highest);
        reasons[i] = id.kind == OldKey::Number ? QStringLiteral("ключ %1 уже занят").arg(id.number)
                                               : describeKey(id);
    }
    return keys;
}

QString newKeyLine(const QString &what, const QString &label, const QString &why, std::int64_t key)
{
    // One call with four strings fills the places in a single pass, so a title containing "%1" is
    // not itself expanded. That is why the key is turned into a string first.
    return QStringLiteral("%1 %2: %3 → ключ %4.").arg(what, quoted(label), why, QString::number(key));
}

// A short text our schema would refuse as too long: the first characters are
// kept and the rest is written into the report, so nothing is lost.
QString fitShortText(const QString &text, const QString &who, const QString &what,
                     QStringList &repairs)
{
    // The limit is in characters, not UTF-16 units, so `size()` would count an emoji twice and cut
    // too early.
    const int length = characterCount(text);
    if (length <= maxShortText)
        return text;
    const QString kept = firstCharacters(text, maxShortText);
    // The user's text is the last argument filled in, so a percent sign with a digit in it is left
    // alone. `mid(kept.size())` starts in UTF-16 units exactly where `kept` ends, so the two parts
    // together give the original text.
    repairs << QStringLiteral("%1: %2 длиннее %3 знаков (%4) — записаны первые %3, отрезано: %5")
                   .arg(who, what)
                   .arg(maxShortText)
                   .arg(length)
                   .arg(quoted(text.mid(kept.size())));
    return kept;
}

// Shortens the name and not the suffix, so the result stays within `maxShortText`. For " (2)",
// four characters, at most `maxShortText - 4` characters of the name remain.
QString withNumber(const QString &name, const QString &suffix)
{
    return firstCharacters(name, maxShortText - characterCount(suffix)) + suffix;
}

// Works in memory only. The order matters: keys first, since names and messages use them; then
// empty and long names; then uniqueness, because cutting can make two names equal; then the books,
// which need the final places.
Plan planCatalogue(const OldCatalogue &old)
{
    Plan plan;

    // Places, in key order.
    std::int64_t highestPlace = 0;
    std::vector<QString> placeKeyRepairs;
    const std::vector<std::int64_t> placeKeys = assignKeys(old.places, highestPlace, placeKeyRepairs);
    QHash<std::int64_t, std::size_t> placeAt; // old key a book may name -> place
    // Key repairs are attached here, while the index still matches `old.places` and `placeKeys`.
    // After the sort below it no longer does.
    for (std::size_t i = 0; i < old.places.size(); ++i) {
        const OldPlace &row = old.places[i];
        NewPlace place{placeKeys[i], row.place, row.des, {}};
        if (!placeKeyRepairs[i].isEmpty())
            place.repairs << newKeyLine(QStringLiteral("Место"), row.place, placeKeyRepairs[i], place.id);
        plan.places.push_back(std::move(place));
    }
    std::sort(plan.places.begin(), plan.places.end(),
              [](const NewPlace &a, const NewPlace &b) { return a.id < b.id; });

    for (NewPlace &place : plan.places) {
        const QString who = QStringLiteral("Место %1").arg(place.id);
        if (place.place.isEmpty()) {
            // The key in the name keeps two unnamed places apart.
            place.place = untitledName + QLatin1Char(' ') + QString::number(place.id);
            place.repairs << QStringLiteral("%1: пустое краткое название → %2.").arg(who, quoted(place.place));
        }
        place.place = fitShortText(place.place, who, QStringLiteral("краткое название"), place.repairs);
        place.des = fitShortText(place.des, who, QStringLiteral("полное название"), place.repairs);
    }

    // Short names are unique: the first in key order keeps its name, the
    // others get " (2)", " (3)"... skipping any name already in use.
    QSet<QString> taken;
    // All names are collected before any is changed, so a made-up name cannot take one that a
    // later place holds. With "Shelf", "Shelf" and "Shelf (2)" the second becomes "Shelf (3)" and
    // the third keeps its name.
    for (const NewPlace &place : plan.places)
        taken.insert(place.place);
    QHash<QString, std::int64_t> holder;
    for (NewPlace &place : plan.places) {
        const auto first = holder.constFind(place.place);
        if (first == holder.cend()) {
            holder.insert(place.place, place.id);
            continue;
        }
        QString renamed;
        // The empty check makes the loop run at least once. It always starts from the place's own
        // name, so suffixes do not pile up.
        for (int n = 2; renamed.isEmpty() || taken.contains(renamed); ++n)
            renamed = withNumber(place.place, QStringLiteral(" (%1)").arg(n));
        place.repairs << QStringLiteral("Место %1: краткое название %2 уже у места %3 → %4.")
                             .arg(QString::number(place.id), quoted(place.place),
                                  QString::number(*first), quoted(renamed));
        place.place = renamed;
        taken.insert(renamed);
        holder.insert(renamed, place.id);
    }

    // Only places that kept their old number can be named by a book. If two places had key 5, the
    // second got a new key and books with place 5 stay with the first.
    for (std::size_t i = 0; i < old.places.size(); ++i)
        if (old.places[i].id.kind == OldKey::Number && placeKeys[i] == old.places[i].id.number)
            placeAt.insert(placeKeys[i], i);

    // Books, in key order. One whose place is missing was never listed by the
    // old program; it goes to a place made for such books.
    std::int64_t highestBook = 0;
    std::vector<QString> bookKeyRepairs;
    const std::vector<std::int64_t> bookKeys = assignKeys(old.books, highestBook, bookKeyRepairs);
    std::vector<std::size_t> bookOrder(old.books.size());
    for (std::size_t i = 0; i < bookOrder.size(); ++i)
        bookOrder[i] = i;
    // Indexes are sorted instead of rows, so `old.books`, `bookKeys` and `bookKeyRepairs` can
    // still be read with the same `i`. The keys are distinct, which makes the order definite.
    std::sort(bookOrder.begin(), bookOrder.end(),
              [&](std::size_t a, std::size_t b) { return bookKeys[a] < bookKeys[b]; });

    // Zero means that the extra place has not been needed yet. It cannot be mistaken for a real
    // one, since `highestPlace` is never below 0 and the key is one more.
    std::int64_t noPlaceKey = 0;
    QString noPlace;
    const auto noPlaceFor = [&]() {
        if (noPlaceKey == 0) {
            // `highestPlace` already includes the keys `assignKeys` gave out, so the next number
            // is free.
            noPlaceKey = highestPlace + 1;
            noPlace = noPlaceName;
            for (int n = 2; taken.contains(noPlace); ++n)
                noPlace = noPlaceName + QLatin1Char(' ') + QString::number(n);
            taken.insert(noPlace);
        }
        return noPlaceKey;
    };

    for (const std::size_t i : bookOrder) {
        const OldBook &row = old.books[i];
        NewBook book{bookKeys[i], row.avtor, row.name, 0, row.des, {}};
        const QString who = QStringLiteral("Книга %1").arg(book.id);
        if (!bookKeyRepairs[i].isEmpty())
            book.repairs << newKeyLine(QStringLiteral("Книга"),
                                       row.avtor + QStringLiteral(" — ") + row.name,
                                       bookKeyRepairs[i], book.id);

        if (row.place.kind == OldKey::Number && placeAt.contains(row.place.number)) {
            book.place = row.place.number;
        } else {
            // The missing table is tested first, because without it the number in the row explains
            // nothing.
            QString why;
            if (!old.hasPlaceTable)
                why = QStringLiteral("в файле нет таблицы мест");
            else if (row.place.kind == OldKey::Missing)
                why = QStringLiteral("место не указано");
            else if (row.place.kind == OldKey::Unreadable)
                why = QStringLiteral("место %1 не число").arg(quoted(row.place.raw));
            else
                why = QStringLiteral("места %1 нет").arg(row.place.number);
            // Has to come before the report line: the first call also fills in `noPlace`, which
            // that line quotes.
            book.place = noPlaceFor();
            book.repairs << QStringLiteral("%1: %2 → %3.").arg(who, why, quoted(noPlace));
        }

        if (book.avtor.isEmpty()) {
            book.avtor = noAuthorName;
            book.repairs << QStringLiteral("%1: автор не указан → %2.").arg(who, quoted(noAuthorName));
        }
        if (book.name.isEmpty()) {
            book.name = untitledName;
            book.repairs << QStringLiteral("%1: название не указано → %2.").arg(who, quoted(untitledName));
        }
        // Done after the empty fields are filled, so the substitute texts pass the same length
        // limit.
        book.avtor = fitShortText(book.avtor, who, QStringLiteral("автор"), book.repairs);
        book.name = fitShortText(book.name, who, QStringLiteral("название"), book.repairs);

        // Measured in UTF-8 bytes because the reader's limit is in bytes. The warning starts 1000
        // bytes below it, and the note itself is kept unchanged.
        const qsizetype noteBytes = book.des.toUtf8().size();
        if (noteBytes >= readerNoteLimitBytes - 1000)
            book.repairs << QStringLiteral("%1: примечание длиной %2 байт у предела чтения mdbtools "
                                           "(%3 байт) и могло быть обрезано — сверьте его со "
                                           "старой программой.")
                                .arg(who)
                                .arg(noteBytes)
                                .arg(readerNoteLimitBytes);
        plan.books.push_back(std::move(book));
    }

    // Added once the books have shown whether it is needed. Its key is the highest, so the places
    // stay in key order.
    if (noPlaceKey != 0)
        plan.places.push_back(NewPlace{noPlaceKey, noPlace, QString(), {}});

    for (const NewPlace &place : plan.places)
        plan.lines << place.repairs;
    if (noPlaceKey != 0)
        plan.lines << QStringLiteral("Добавлено место %1 (ключ %2) для книг без места.")
                          .arg(quoted(noPlace))
                          .arg(noPlaceKey);
    for (const NewBook &book : plan.books)
        plan.lines << book.repairs;
    return plan;
}

// ---- SQLite ----------------------------------------------------------------

using catalogue::bindText;
using catalogue::execute;
using catalogue::prepare;
using catalogue::Statement;

void stepInsert(sqlite3 *db, sqlite3_stmt *statement, const QString &what)
{
    catalogue::step(db, statement, QStringLiteral("записать %1").arg(what));
    // The reset lets the same prepared statement run for the next row. It does not clear bound
    // values, so that is done separately and no value can carry over.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

int countRows(sqlite3 *db, const char *sql)
{
    return int(catalogue::number(db, sql, QStringLiteral("пересчитать записанное")));
}

} // namespace

void checkTarget(const QString &targetPath)
{
    if (targetPath.isEmpty())
        throw ImportError(QStringLiteral("Имя нового файла пустое: укажите, куда записать каталог."));
    const QFileInfo target(targetPath);
    // A link whose target is gone makes `exists()` false, so links are tested on their own.
    if (target.exists() || target.isSymLink())
        throw ImportError(QStringLiteral("Файл \"%1\" уже есть; он не будет перезаписан. "
                                         "Укажите новое имя.")
                              .arg(targetPath));
    if (!target.absoluteDir().exists())
        throw ImportError(QStringLiteral("Папки \"%1\" нет.")
                              .arg(QDir::toNativeSeparators(target.absolutePath())));
}

ImportReport writeCatalogue(const OldCatalogue &old, const QString &targetPath)
{
    // Repeated here whether or not the caller has checked, and before any work is done. It cannot
    // cover the time until the end, so the final commit refuses to replace a file as well.
    checkTarget(targetPath);
    // An empty Books table passes whatever its columns are, since no book would be lost.
    if (!old.books.empty() && !old.booksHaveCatalogueColumns)
        throw ImportError(QStringLiteral("Таблица Books не похожа на каталог книг: в ней нет ни одного "
                                         "из столбцов IDKey, Avtor, Name, Place, Des."));
    const Plan plan = planCatalogue(old);

    // The half-made file and its journal go away unless the import gets to the end.
    std::optional<FileBeside> temporary;
    // The object is created inside the try but must outlive it, hence the optional. Database
    // errors are turned into `ImportError` here and in the two blocks below.
    try {
        temporary.emplace(targetPath, temporaryTag);
    } catch (const EDatabaseError &error) {
        throw ImportError(error.Message());
    }
    ImportReport report;
    report.placesRead = int(old.places.size());
    report.booksRead = int(old.books.size());
    try {
        // A catalogue of this program's version, its transaction begun.
        catalogue::Database db = catalogue::newCatalogueFile(temporary->temporaryPath());

        Statement insertPlace = prepare(db.get(), "INSERT INTO Place (IDPlace, Place, Des) VALUES (?, ?, ?)",
                                        QStringLiteral("подготовить запись"));
        // Places are written before books, so the place a book names is already in the table.
        for (const NewPlace &place : plan.places) {
            sqlite3_bind_int64(insertPlace.get(), 1, place.id);
            bindText(insertPlace.get(), 2, place.place);
            bindText(insertPlace.get(), 3, place.des);
            stepInsert(db.get(), insertPlace.get(), QStringLiteral("место %1").arg(place.id));
        }
        Statement insertBook = prepare(
            db.get(), "INSERT INTO Books (IDKey, Avtor, Name, Place, Des) VALUES (?, ?, ?, ?, ?)",
            QStringLiteral("подготовить запись"));
        for (const NewBook &book : plan.books) {
            sqlite3_bind_int64(insertBook.get(), 1, book.id);
            bindText(insertBook.get(), 2, book.avtor);
            bindText(insertBook.get(), 3, book.name);
            sqlite3_bind_int64(insertBook.get(), 4, book.place);
            bindText(insertBook.get(), 5, book.des);
            stepInsert(db.get(), insertBook.get(), QStringLiteral("книгу %1").arg(book.id));
        }
        // Both statements must be gone before the close below: `sqlite3_close` returns SQLITE_BUSY
        // while a prepared statement still exists.
        insertPlace.reset();
        insertBook.reset();

        // Counted in the new database and not taken from the plan, so the report gives what was
        // stored. It has to happen while the connection is open.
        report.placesWritten = countRows(db.get(), "SELECT count(*) FROM Place");
        report.booksWritten = int(catalogue::bookCount(db.get()));
        execute(db.get(), "COMMIT", QStringLiteral("завершить запись"));
        // Closed by hand so that a failure is noticed. On success `release()` makes the handle
        // forget the connection, which would otherwise be closed twice; on failure the handle
        // still owns it.
        if (sqlite3_close(db.get()) != SQLITE_OK)
            catalogue::fail(db.get(), QStringLiteral("закрыть новый файл"));
        db.release();
    } catch (const EDatabaseError &error) {
        throw ImportError(error.Message());
    }
    // Without replacing anything that appeared there meanwhile.
    try {
        // Reached only after the transaction is committed and the connection closed, so the target
        // name is given to a complete file.
        temporary->commit(FileBeside::Mode::NeverReplace);
    } catch (const EDatabaseError &error) {
        throw ImportError(error.Message());
    }

    // The report is put together after the file is in place, so a failed import returns none. The
    // repairs stand between the counts read and the counts written.
    report.lines << QStringLiteral("Прочитано: %1, книг %2.")
                        .arg(old.hasPlaceTable ? QStringLiteral("мест %1").arg(report.placesRead)
                                               : QStringLiteral("таблицы мест нет"))
                        .arg(report.booksRead);
    report.lines << plan.lines;
    report.lines << QStringLiteral("Записано в %1: мест %2, книг %3.")
                        .arg(quoted(targetPath), QString::number(report.placesWritten),
                             QString::number(report.booksWritten));
    return report;
}

} // namespace jetimport
