// Repairing what our schema refuses and writing the new catalogue file.

#include "JetImport.h"

#include "Book.h"
#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "FileBeside.h"
#include "TextCleaning.h"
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
    std::int64_t id = 0;
    QString place;
    QString des;
    QStringList repairs;
};

struct NewBook
{
    std::int64_t id = 0;
    QString avtor;
    QString name;
    std::int64_t place = 0;
    QString des;
    QStringList repairs;
};

struct Plan
{
    std::vector<NewPlace> places;
    std::vector<NewBook> books;
    QStringList lines;
};

// New keys for one table's rows, and why a row's key had to change (empty
// where it was kept).
struct NewKeys
{
    std::vector<std::int64_t> keys;
    std::vector<QString> reasons;
    std::int64_t highest = 0;
};

QString describeKey(const OldKey &key)
{
    return key.kind == OldKey::Unreadable ? QStringLiteral("ключ %1 не число").arg(quoted(key.raw))
                                          : QStringLiteral("без ключа");
}

// Keys are kept. A row without a usable key, or with a key an earlier row
// already holds, gets a new one after the highest.
template<typename Old>
NewKeys assignKeys(const std::vector<Old> &rows)
{
    NewKeys assigned;
    QSet<std::int64_t> used;
    for (const Old &row : rows)
        if (row.id.kind == OldKey::Number)
            assigned.highest = std::max(assigned.highest, row.id.number);
    assigned.keys.reserve(rows.size());
    assigned.reasons.assign(rows.size(), QString());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OldKey &id = rows[i].id;
        if (id.kind == OldKey::Number && !used.contains(id.number)) {
            used.insert(id.number);
            assigned.keys.push_back(id.number);
            continue;
        }
        assigned.keys.push_back(++assigned.highest);
        assigned.reasons[i] = id.kind == OldKey::Number ? QStringLiteral("ключ %1 уже занят").arg(id.number)
                                                        : describeKey(id);
    }
    return assigned;
}

QString newKeyLine(const QString &what, const QString &label, const QString &why, std::int64_t key)
{
    return QStringLiteral("%1 %2: %3 → ключ %4.").arg(what, quoted(label), why, QString::number(key));
}

// A short text our schema would refuse as too long: the first characters are
// kept and the rest is written into the report, so nothing is lost.
QString fitShortText(const QString &text, const QString &who, const QString &what,
                     QStringList &repairs)
{
    const int length = characterCount(text);
    if (length <= maxShortText)
        return text;
    const QString kept = firstCharacters(text, maxShortText);
    repairs << QStringLiteral("%1: %2 длиннее %3 знаков (%4) — записаны первые %3, отрезано: %5")
                   .arg(who, what)
                   .arg(maxShortText)
                   .arg(length)
                   .arg(quoted(text.mid(kept.size())));
    return kept;
}

// A text from the old file through the one cleaning of outside text; what it
// dropped is counted for the report.
QString cleanedText(const QString &text, catalogue::TextShape shape, qsizetype &dropped)
{
    catalogue::CleanedText clean = catalogue::cleanOutsideText(text, shape);
    dropped += clean.dropped;
    return std::move(clean.text);
}

QString droppedLine(const QString &who, qsizetype dropped)
{
    return QStringLiteral("%1: убраны невидимые и управляющие знаки (%2).").arg(who).arg(dropped);
}

QString withNumber(const QString &name, const QString &suffix)
{
    return firstCharacters(name, maxShortText - characterCount(suffix)) + suffix;
}

// ---- places ----------------------------------------------------------------

// The places in key order, each named and its texts fitted.
std::vector<NewPlace> planPlaces(const std::vector<OldPlace> &rows, const NewKeys &assigned)
{
    std::vector<NewPlace> places;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OldPlace &row = rows[i];
        NewPlace place{assigned.keys[i], row.place, row.des, {}};
        if (!assigned.reasons[i].isEmpty())
            place.repairs << newKeyLine(QStringLiteral("Место"), row.place, assigned.reasons[i], place.id);
        places.push_back(std::move(place));
    }
    std::sort(places.begin(), places.end(), [](const NewPlace &a, const NewPlace &b) { return a.id < b.id; });

    for (NewPlace &place : places) {
        const QString who = QStringLiteral("Место %1").arg(place.id);
        qsizetype dropped = 0;
        place.place = cleanedText(place.place, catalogue::TextShape::Line, dropped);
        place.des = cleanedText(place.des, catalogue::TextShape::Note, dropped);
        if (dropped > 0)
            place.repairs << droppedLine(who, dropped);
        if (place.place.isEmpty()) {
            place.place = untitledName + QLatin1Char(' ') + QString::number(place.id);
            place.repairs << QStringLiteral("%1: пустое краткое название → %2.").arg(who, quoted(place.place));
        }
        place.place = fitShortText(place.place, who, QStringLiteral("краткое название"), place.repairs);
        place.des = fitShortText(place.des, who, QStringLiteral("полное название"), place.repairs);
    }
    return places;
}

// Short names are unique: the first in key order keeps its name, the others
// get " (2)", " (3)"... skipping any name already in use. Returns every name
// in use.
QSet<QString> makeShortNamesUnique(std::vector<NewPlace> &places)
{
    QSet<QString> taken;
    for (const NewPlace &place : places)
        taken.insert(place.place);
    QHash<QString, std::int64_t> holder;
    for (NewPlace &place : places) {
        const auto first = holder.constFind(place.place);
        if (first == holder.cend()) {
            holder.insert(place.place, place.id);
            continue;
        }
        QString renamed;
        for (int n = 2; renamed.isEmpty() || taken.contains(renamed); ++n)
            renamed = withNumber(place.place, QStringLiteral(" (%1)").arg(n));
        place.repairs << QStringLiteral("Место %1: краткое название %2 уже у места %3 → %4.")
                             .arg(QString::number(place.id), quoted(place.place),
                                  QString::number(*first), quoted(renamed));
        place.place = renamed;
        taken.insert(renamed);
        holder.insert(renamed, place.id);
    }
    return taken;
}

// The old keys a book may name: those the places kept.
QSet<std::int64_t> keptKeys(const std::vector<OldPlace> &rows, const NewKeys &assigned)
{
    QSet<std::int64_t> kept;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id.kind == OldKey::Number && assigned.keys[i] == rows[i].id.number)
            kept.insert(assigned.keys[i]);
    return kept;
}

// The place made for books whose place is missing, once the first of them
// needs it; its key follows the highest place's.
class NoPlace
{
public:
    NoPlace(std::int64_t key, QSet<QString> taken) : key_(key), taken_(std::move(taken)) {}

    // Its key for one more book; the first call makes it.
    std::int64_t take()
    {
        if (name_.isEmpty()) {
            name_ = noPlaceName;
            for (int n = 2; taken_.contains(name_); ++n)
                name_ = noPlaceName + QLatin1Char(' ') + QString::number(n);
        }
        return key_;
    }
    bool made() const { return !name_.isEmpty(); }
    std::int64_t key() const { return key_; }
    const QString &name() const { return name_; }

private:
    std::int64_t key_;
    QSet<QString> taken_; // the short names in use
    QString name_;
};

// ---- books -----------------------------------------------------------------

// Why a book's place cannot be the one it names.
QString missingPlaceReason(const OldCatalogue &old, const OldKey &place)
{
    if (!old.hasPlaceTable)
        return QStringLiteral("в файле нет таблицы мест");
    if (place.kind == OldKey::Missing)
        return QStringLiteral("место не указано");
    if (place.kind == OldKey::Unreadable)
        return QStringLiteral("место %1 не число").arg(quoted(place.raw));
    return QStringLiteral("места %1 нет").arg(place.number);
}

// The texts cleaned as every outside text is, an author and a title where
// they are missing, both fitted; a warning for a note the reader may have cut.
void repairBookTexts(NewBook &book, const QString &who)
{
    qsizetype dropped = 0;
    book.avtor = cleanedText(book.avtor, catalogue::TextShape::Line, dropped);
    book.name = cleanedText(book.name, catalogue::TextShape::Line, dropped);
    book.des = cleanedText(book.des, catalogue::TextShape::Note, dropped);
    if (dropped > 0)
        book.repairs << droppedLine(who, dropped);
    if (book.avtor.isEmpty()) {
        book.avtor = noAuthorName;
        book.repairs << QStringLiteral("%1: автор не указан → %2.").arg(who, quoted(noAuthorName));
    }
    if (book.name.isEmpty()) {
        book.name = untitledName;
        book.repairs << QStringLiteral("%1: название не указано → %2.").arg(who, quoted(untitledName));
    }
    book.avtor = fitShortText(book.avtor, who, QStringLiteral("автор"), book.repairs);
    book.name = fitShortText(book.name, who, QStringLiteral("название"), book.repairs);
}

// The books in key order. One whose place is missing was never listed by the
// old program; it goes to a place made for such books.
std::vector<NewBook> planBooks(const OldCatalogue &old, const QSet<std::int64_t> &placeKeys, NoPlace &noPlace)
{
    const NewKeys assigned = assignKeys(old.books);
    std::vector<std::size_t> order(old.books.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return assigned.keys[a] < assigned.keys[b]; });

    std::vector<NewBook> books;
    for (const std::size_t i : order) {
        const OldBook &row = old.books[i];
        NewBook book{assigned.keys[i], row.avtor, row.name, 0, row.des, {}};
        const QString who = QStringLiteral("Книга %1").arg(book.id);
        if (!assigned.reasons[i].isEmpty())
            book.repairs << newKeyLine(QStringLiteral("Книга"), row.avtor + QStringLiteral(" — ") + row.name,
                                       assigned.reasons[i], book.id);
        if (row.place.kind == OldKey::Number && placeKeys.contains(row.place.number)) {
            book.place = row.place.number;
        } else {
            book.place = noPlace.take();
            book.repairs << QStringLiteral("%1: %2 → %3.")
                                .arg(who, missingPlaceReason(old, row.place), quoted(noPlace.name()));
        }
        repairBookTexts(book, who);
        books.push_back(std::move(book));
    }
    return books;
}

// ---- the plan --------------------------------------------------------------

// Every repair, one a line: the places', the place made, the books'.
QStringList repairLines(const Plan &plan, const NoPlace &noPlace)
{
    QStringList lines;
    for (const NewPlace &place : plan.places)
        lines << place.repairs;
    if (noPlace.made())
        lines << QStringLiteral("Добавлено место %1 (ключ %2) для книг без места.")
                     .arg(quoted(noPlace.name()))
                     .arg(noPlace.key());
    for (const NewBook &book : plan.books)
        lines << book.repairs;
    return lines;
}

Plan planCatalogue(const OldCatalogue &old)
{
    Plan plan;
    const NewKeys placeKeys = assignKeys(old.places);
    plan.places = planPlaces(old.places, placeKeys);
    NoPlace noPlace(placeKeys.highest + 1, makeShortNamesUnique(plan.places));
    plan.books = planBooks(old, keptKeys(old.places, placeKeys), noPlace);
    if (noPlace.made())
        plan.places.push_back(NewPlace{noPlace.key(), noPlace.name(), QString(), {}});
    plan.lines = repairLines(plan, noPlace);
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
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

int countRows(sqlite3 *db, const char *sql)
{
    return int(catalogue::number(db, sql, QStringLiteral("пересчитать записанное")));
}

// Each row by one statement; `bind` binds a row and says what it is, for a failure.
template<typename Row, typename Bind>
void insertRows(sqlite3 *db, const char *sql, const std::vector<Row> &rows, const Bind &bind)
{
    Statement insert = prepare(db, sql, QStringLiteral("подготовить запись"));
    for (const Row &row : rows)
        stepInsert(db, insert.get(), bind(insert.get(), row));
}

// The planned places, then the books.
void insertPlan(sqlite3 *db, const Plan &plan)
{
    insertRows(db, "INSERT INTO Place (IDPlace, Place, Des) VALUES (?, ?, ?)", plan.places,
               [](sqlite3_stmt *insert, const NewPlace &place) {
                   sqlite3_bind_int64(insert, 1, place.id);
                   bindText(insert, 2, place.place);
                   bindText(insert, 3, place.des);
                   return QStringLiteral("место %1").arg(place.id);
               });
    // The books keep their keys: loans and notes elsewhere may name them.
    catalogue::BookAdder adder(db, catalogue::BookAdder::Keys::Kept);
    for (const NewBook &planned : plan.books) {
        catalogue::Book book;
        book.key = planned.id;
        book.author = planned.avtor;
        book.title = planned.name;
        book.place = planned.place;
        book.note = planned.des;
        adder.add(book, QStringLiteral("записать книгу %1").arg(planned.id));
    }
}

} // namespace

void checkTarget(const QString &targetPath)
{
    if (targetPath.isEmpty())
        throw ImportError(QStringLiteral("Имя нового файла пустое: укажите, куда записать каталог."));
    const QFileInfo target(targetPath);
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
    checkTarget(targetPath);
    if (!old.books.empty() && !old.booksHaveCatalogueColumns)
        throw ImportError(QStringLiteral("Таблица Books не похожа на каталог книг: в ней нет ни одного "
                                         "из столбцов IDKey, Avtor, Name, Place, Des."));
    const Plan plan = planCatalogue(old);

    // The half-made file and its journal go away unless the import gets to the end.
    std::optional<FileBeside> temporary;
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
        insertPlan(db.get(), plan);
        report.placesWritten = countRows(db.get(), "SELECT count(*) FROM Place");
        report.booksWritten = int(catalogue::bookCount(db.get()));
        execute(db.get(), "COMMIT", QStringLiteral("завершить запись"));
        if (sqlite3_close(db.get()) != SQLITE_OK)
            catalogue::fail(db.get(), QStringLiteral("закрыть новый файл"));
        db.release();
    } catch (const EDatabaseError &error) {
        throw ImportError(error.Message());
    }
    // Without replacing anything that appeared there meanwhile.
    try {
        temporary->commit(FileBeside::Mode::NeverReplace);
    } catch (const EDatabaseError &error) {
        throw ImportError(error.Message());
    }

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
