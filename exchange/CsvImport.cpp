#include "CsvImport.h"
#include "RowIdentity.h"

#include "ImportRows.h"
#include "RowSource.h"

#include "Book.h"
#include "CsvDetails.h"
#include "Isbn.h"
#include "SameBook.h"
#include "TextCleaning.h"

#include "CatalogueFile.h"
#include "FailureWords.h"
#include "OutputFile.h"

#include "Backup.h"
#include "EngineStop.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace exchange {

using catalogue::characterCount;

namespace {

QString cellOf(const QStringList &record, const Mapping &mapping, int field)
{
    const int column = mapping.column[field];
    return column >= 0 && column < record.size() ? record[column] : QString();
}

// Each planned book's record, cleaned, in the file's order, while `each`
// says go on; `dropped` (when given) counts what the cleaning dropped.
void forEachPlanned(const ImportPlan &plan, const std::function<bool(int row, const QStringList &record)> &each,
                    const std::function<void(int row, qsizetype dropped)> &cleaned = {})
{
    auto next = plan.books.cbegin();
    plan.table.forEachRecord([&](int row, const QStringList &record) {
        if (next == plan.books.cend())
            return false;
        if (next->row != row)
            return true;
        ++next;
        qsizetype dropped = 0;
        const QStringList clean = cleanedRecord(record, plan.mapping, dropped);
        if (dropped > 0 && cleaned)
            cleaned(row, dropped);
        return each(row, clean);
    });
}

// The row's ISBN; nothing when its cell is empty (planImport refuses a row
// whose cell holds no ISBN).
std::optional<catalogue::Isbn> isbnOf(const QStringList &record, const Mapping &mapping)
{
    const QString cell = cellOf(record, mapping, Isbn);
    return cell.trimmed().isEmpty() ? std::nullopt : catalogue::parseIsbn(cell);
}

// A whole number in a cell: 0 for an empty one; false when it holds another text.
bool wholeNumberOf(const QString &cell, int &number)
{
    const QString text = cell.trimmed();
    number = 0;
    if (text.isEmpty())
        return true;
    bool whole = false;
    number = text.toInt(&whole);
    return whole && number > 0;
}

// The row's details, and why they cannot be kept (nothing when they can).
QStringList detailsOf(const QStringList &record, const Mapping &mapping, catalogue::BookFacts &facts)
{
    using catalogue::bookField;
    // The usual row gives no detail (People to Wanted): nothing to read, nothing to refuse.
    bool any = false;
    for (int field = People; field <= Wanted && !any; ++field)
        any = !cellOf(record, mapping, field).isEmpty();
    if (!any)
        return {};
    QStringList reasons;
    const auto cell = [&](Field field) { return cellOf(record, mapping, field); };
    const auto number = [&](Field field, int &into) {
        if (!wholeNumberOf(cell(field), into))
            reasons << QStringLiteral("%1 — не целое положительное число: %2")
                           .arg(bookField(catalogue::csvFields[field]).said, quoted(cell(field)));
    };
    if (const std::optional<QStringList> people = splitValues(cell(People), catalogue::maxPeoplePerBook)) {
        for (const QString &value : *people) {
            if (const std::optional<catalogue::BookPerson> person = personOf(value))
                facts.people << *person;
            else
                reasons << QStringLiteral("у участника %1 не указана роль в скобках, например «Ланн Е. (переводчик)»")
                               .arg(quoted(value));
        }
    } else {
        reasons << QStringLiteral("участников больше %1").arg(catalogue::maxPeoplePerBook);
    }
    facts.series = cell(Series).trimmed();
    facts.volume = cell(Volume).trimmed();
    number(SeriesVolumes, facts.seriesVolumes);
    facts.seriesFullTitle = cell(SeriesFullTitle).trimmed();
    facts.city = cell(City).trimmed();
    facts.publisher = cell(Publisher).trimmed();
    number(Year, facts.year);
    number(Pages, facts.pages);
    facts.language = cell(Language).trimmed();
    if (const std::optional<QStringList> labels = splitValues(cell(Labels), catalogue::maxLabelsPerBook))
        facts.labels = *labels;
    else
        reasons << QStringLiteral("меток больше %1").arg(catalogue::maxLabelsPerBook);
    if (!catalogue::readingOf(cell(Reading), facts.reading))
        reasons << QStringLiteral("в столбце «Чтение» %1: укажите «прочитана», «читаю» или «не прочитана»")
                       .arg(quoted(cell(Reading)));
    if (const std::optional<bool> wanted = wantedOf(cell(Wanted)))
        facts.wanted = *wanted;
    else
        reasons << QStringLiteral("в столбце «Наличие» %1: укажите «на полке» или «хочу купить»")
                       .arg(quoted(cell(Wanted)));
    if (reasons.isEmpty())
        if (const QString refused = catalogue::checkFacts(facts); !refused.isEmpty())
            reasons << refused;
    return reasons;
}

samebook::Identity identityOf(const QStringList &record, const Mapping &mapping)
{
    const std::optional<catalogue::Isbn> isbn = isbnOf(record, mapping);
    return {cellOf(record, mapping, Author), cellOf(record, mapping, Title), isbn ? isbn->isbn13 : QString(),
            cellOf(record, mapping, Volume).trimmed(), wantedOf(cellOf(record, mapping, Wanted)).value_or(false)};
}

// Keeps the first refusals for the report and counts them all.
void refuse(std::vector<Refusal> &refused, qsizetype &count, Refusal refusal)
{
    if (refused.size() < maxListedRefusals)
        refused.push_back(std::move(refusal));
    ++count;
}

QString overLong(const QString &what, int length)
{
    return QStringLiteral("%1 длиннее %2 знаков (%3)").arg(what).arg(maxShortText).arg(length);
}

} // namespace

QStringList refusalsOf(const QStringList &record, const Mapping &mapping)
{
    // Every field but the note is kept to the short length.
    QStringList reasons;
    for (int field = Author; field <= PlaceFull; ++field) {
        const catalogue::BookFieldText &text = catalogue::bookField(catalogue::csvFields[field]);
        const QString given = cellOf(record, mapping, field);
        const qsizetype length = catalogue::cleanedCharacterCount(
            given, field == PlaceFull ? catalogue::TextShape::Note : catalogue::TextShape::Line);
        if (length == 0 && !text.missing.isEmpty())
            reasons << text.missing;
        else if (length > maxShortText)
            reasons << overLong(text.said, int(length));
    }
    if (const QString isbn = cellOf(record, mapping, Isbn); !isbn.trimmed().isEmpty()) {
        QString why;
        if (!catalogue::parseIsbn(isbn, &why)) {
            // The parser's sentence, inside the report's line.
            if (why.endsWith(QLatin1Char('.')))
                why.chop(1);
            why[0] = why[0].toLower();
            reasons << QStringLiteral("в столбце ISBN не номер ISBN (%1): %2").arg(quoted(isbn), why);
        }
    }
    catalogue::BookFacts facts;
    reasons << detailsOf(record, mapping, facts);
    return reasons;
}

ImportPlan planImport(const CsvTable &table, const Mapping &mapping, const std::function<bool()> &keepGoing)
{
    catalogue::EngineStop stop(keepGoing);
    if (mapping.column[Author] < 0 || mapping.column[Title] < 0)
        throw ExchangeError(QStringLiteral("Выберите столбцы, из которых берутся автор и название книги."));
    ImportPlan plan;
    plan.table = table;
    plan.mapping = mapping;
    // A refused row that swallowed others says so: the lines lost are named.
    QHash<int, const LongField *> longFields;
    for (const LongField &field : table.longFields)
        longFields.insert(field.row, &field);
    table.forEachRecord([&](int row, const QStringList &given) {
        stop.check();
        if (mapping.header && row == 1)
            return true;
        // Judged as it will be written. A field too long to be a short text
        // is judged by its cleaned length, without a cleaned copy of it: a
        // 50 MB field would cost twice that again.
        qsizetype dropped = 0;
        const QStringList record = cleanedRecord(given, mapping, dropped, 4 * maxShortText);
        if (std::all_of(record.cbegin(), record.cend(), [](const QString &text) { return text.isEmpty(); })) {
            ++plan.emptyRows;
            return true;
        }
        QStringList reasons = refusalsOf(record, mapping);
        if (reasons.isEmpty()) {
            plan.books.push_back({row});
        } else {
            if (const LongField *field = longFields.value(row))
                reasons << QStringLiteral("поле в кавычках вобрало строки файла %1–%2, и они не добавлены")
                               .arg(field->firstLine + 1)
                               .arg(field->lastLine);
            refuse(plan.refused, plan.refusedCount, {row, reasons.join(QStringLiteral("; "))});
        }
        return true;
    });
    return plan;
}

namespace {

// A write the catalogue refused: a full disk (or a file size limit, or a
// quota) in those words, naming the catalogue; anything else as the engine says it.
[[noreturn]] void writeFailed(sqlite3 *db, const QString &doing)
{
    const int code = sqlite3_extended_errcode(db);
    if (catalogue::isDiskFull(db, code))
        throw ExchangeError(QStringLiteral("Не удалось %1: %2.")
                                .arg(doing, catalogue::diskFullAt(QString::fromUtf8(sqlite3_db_filename(db, "main")),
                                                                  catalogue::DiskNaming::NameInFolder)));
    catalogue::fail(db, code, doing);
}

void step(sqlite3 *db, sqlite3_stmt *statement, const QString &doing)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        writeFailed(db, doing);
    sqlite3_reset(statement);
}

// The places of the catalogue by short name, found as the books need them,
// made when missing. A new place takes the first full name given for it.
class Places
{
public:
    explicit Places(sqlite3 *db) : db_(db)
    {
        Statement newest = prepare(db, "SELECT coalesce(max(IDPlace), 0) FROM Place", QStringLiteral("прочитать места"));
        if (sqlite3_step(newest.get()) != SQLITE_ROW)
            fail(db, QStringLiteral("прочитать места"));
        before_ = sqlite3_column_int64(newest.get(), 0);
    }

    qint64 keyOf(const QString &name, const QString &fullName, int row, ImportReport &report)
    {
        auto known = keys_.constFind(name);
        qint64 key = known == keys_.cend() ? find(name) : *known;
        if (key == 0) {
            bindText(insert_.get(), 1, name);
            bindText(insert_.get(), 2, fullName);
            step(db_, insert_.get(), QStringLiteral("создать место %1 (строка %2)").arg(quoted(name)).arg(row));
            key = sqlite3_last_insert_rowid(db_);
            if (!fullName.isEmpty())
                named_.insert(key);
            if (report.placesCreated.size() < 1000)
                report.placesCreated << name;
            ++report.placesCreatedCount;
        } else if (key > before_ && !fullName.isEmpty() && !named_.contains(key)) {
            sqlite3_bind_int64(fill_.get(), 2, key);
            bindText(fill_.get(), 1, fullName);
            step(db_, fill_.get(), QStringLiteral("записать полное название места %1 (строка %2)").arg(quoted(name)).arg(row));
            // Once it has one, every later row of the place would write nothing.
            if (sqlite3_changes(db_) > 0)
                named_.insert(key);
        }
        // A few places are usual; a file of thousands is looked up each time.
        if (keys_.size() >= 10000)
            keys_.clear();
        keys_.insert(name, key);
        return key;
    }

private:
    qint64 find(const QString &name)
    {
        bindText(select_.get(), 1, name);
        const int rc = sqlite3_step(select_.get());
        const qint64 key = rc == SQLITE_ROW ? sqlite3_column_int64(select_.get(), 0) : 0;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(db_, QStringLiteral("прочитать места"));
        sqlite3_reset(select_.get());
        return key;
    }

    sqlite3 *db_;
    qint64 before_ = 0; // places above it are this import's own
    QHash<QString, qint64> keys_;
    QSet<qint64> named_; // this import's places that have their full name
    Statement select_ = prepare(db_, "SELECT IDPlace FROM Place WHERE Place = ?", QStringLiteral("прочитать места"));
    Statement insert_ = prepare(db_, "INSERT INTO Place (Place, Des) VALUES (?, ?)",
                                QStringLiteral("подготовить запись места"));
    Statement fill_ = prepare(db_, "UPDATE Place SET Des = ? WHERE IDPlace = ? AND Des = ''",
                              QStringLiteral("подготовить запись места"));
};

// The backup made before the import, removed again when nothing was written.
struct BackupBeforeImport
{
    QString path;
    bool kept = false;
    ~BackupBeforeImport()
    {
        if (!kept && !path.isEmpty())
            QFile::remove(path);
    }
};

// The import's transaction, rolled back unless it got to its end.
struct Rollback
{
    sqlite3 *db;
    bool done = false;
    ~Rollback()
    {
        if (!done)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
};

// The books into the catalogue, inside the import's transaction: each with
// its place and its ISBN; books already there skipped unless the import adds them.
class BookWriter
{
public:
    // A plan's rows, told apart by reading them again from its table.
    BookWriter(sqlite3 *db, const ImportPlan &plan)
        : BookWriter(db, plan.mapping, plan.addExisting, IdenticalRows(plan.table, plan.mapping))
    {
    }
    // A row source's rows.
    BookWriter(sqlite3 *db, const RowSource &rows, const RowImport &how)
        : BookWriter(db, how.mapping, how.addExisting,
                     IdenticalRows(how.mapping, rows.readsAgain() ? IdenticalRows::ReadAgain([&rows](int row) {
                         return rows.rowAgain(row);
                     })
                                                                  : IdenticalRows::ReadAgain()))
    {
    }

    // The new book's key; 0 when the row's book was there already and is skipped.
    qint64 write(int row, const QStringList &record, ImportReport &report)
    {
        const std::optional<catalogue::Isbn> isbn = isbnOf(record, mapping_);
        if (!addExisting_ && inCatalogue(record)) {
            ++report.alreadyThere;
            return 0;
        }
        if (!addExisting_) {
            if (const int earlier = identical_.repeatOf(row, record)) {
                refuse(report.identicalRows, report.identicalRowCount,
                       {row, QStringLiteral("как строка %1").arg(earlier)});
                return 0;
            }
        }
        // A full name without a short one says nothing of "Без места".
        const QString place = cellOf(record, mapping_, PlaceShort);
        const qint64 placeKey =
            place.isEmpty() ? places_.keyOf(noPlaceName, QString(), row, report)
                            : places_.keyOf(place, cellOf(record, mapping_, PlaceFull), row, report);
        catalogue::Book book;
        book.author = cellOf(record, mapping_, Author);
        book.title = cellOf(record, mapping_, Title);
        book.place = placeKey;
        book.note = cellOf(record, mapping_, Note);
        detailsOf(record, mapping_, book.facts); // the rows it finds fault with are refused before
        const qint64 key = adder_.add(book, isbn, [row] { return QStringLiteral("записать книгу из строки %1").arg(row); });
        if (isbn && !isbn->checkDigitOk)
            refuse(report.wrongCheckDigits, report.wrongCheckDigitCount, {row, isbn->typed});
        return key;
    }

private:
    BookWriter(sqlite3 *db, const Mapping &mapping, bool addExisting, IdenticalRows identical)
        : db_(db), mapping_(mapping), addExisting_(addExisting), identical_(std::move(identical))
    {
        // The books there now, read inside the transaction: the check holds until the end.
        if (!addExisting && !known_.addCatalogue(db))
            fail(db, QStringLiteral("прочитать книги каталога"));
    }

    // Whether the catalogue had the book before the import: copies in one
    // file are each a book of their own.
    bool inCatalogue(const QStringList &record)
    {
        const bool there = known_.contains(identityOf(record, mapping_));
        if (known_.failed())
            fail(db_, QStringLiteral("прочитать книги каталога"));
        return there;
    }

    sqlite3 *db_;
    const Mapping &mapping_;
    bool addExisting_;
    Places places_{db_};
    catalogue::BookAdder adder_{db_};
    samebook::BookSet known_;
    IdenticalRows identical_;
};

// A row's cleaning counted in the report, for a book added.
void countCleaned(ImportReport &report, int row, qsizetype dropped)
{
    if (dropped == 0)
        return;
    report.droppedCharacters += dropped;
    if (report.cleanedRows.size() < 20)
        report.cleanedRows.push_back(row);
    ++report.cleanedRowCount;
}

// Writes the planned books; how many were added, or nothing when the
// progress asked to stop.
std::optional<qint64> writeBooks(sqlite3 *db, const ImportPlan &plan, const Progress &progress,
                                 ImportReport &report)
{
    BookWriter writer(db, plan);
    const qint64 total = qint64(plan.books.size());
    qint64 added = 0, seen = 0;
    bool stopped = false;
    qsizetype dropped = 0; // by the cleaning, in the row at hand
    forEachPlanned(
        plan,
        [&](int row, const QStringList &record) {
            if (progress && seen % 512 == 0 && seen > 0 && !progress(seen, total)) {
                stopped = true;
                return false;
            }
            ++seen;
            if (writer.write(row, record, report) > 0) {
                ++added;
                countCleaned(report, row, dropped);
            }
            dropped = 0;
            return true;
        },
        [&](int, qsizetype count) { dropped = count; });
    if (stopped || (progress && !progress(total, total)))
        return std::nullopt;
    return added;
}

// What the plan already knows: the refused, empty and replaced rows.
ImportReport reportOfPlan(const ImportPlan &plan)
{
    ImportReport report;
    report.refused = plan.refused;
    report.refusedCount = plan.refusedCount;
    report.emptyRows = plan.emptyRows;
    report.replacedRows = plan.table.replacedRows;
    if (!plan.table.replacedRows.empty())
        report.replacedRowsText = replacedRowsWords(plan.table);
    return report;
}

// A cancelled import wrote nothing: no book, no place, no warning.
ImportReport cancelled(ImportReport report)
{
    report.cancelled = true;
    report.booksAdded = 0;
    report.wrongCheckDigits.clear();
    report.wrongCheckDigitCount = 0;
    report.placesCreated.clear();
    report.placesCreatedCount = 0;
    return report;
}

} // namespace

namespace {

// Rows read once, each cleaned, checked and written as it comes; how many
// were added, or nothing when the progress asked to stop.
std::optional<qint64> writeRows(sqlite3 *db, RowSource &rows, const RowImport &how, const Progress &progress,
                                ImportReport &report)
{
    BookWriter writer(db, rows, how);
    const qint64 total = rows.rowCount();
    qint64 added = 0, seen = 0;
    bool stopped = false;
    rows.forEachRow([&](int row, const QStringList &given) {
        if (progress && seen % 512 == 0 && seen > 0 && !progress(std::min(seen, total), total)) {
            stopped = true;
            return false;
        }
        ++seen;
        qsizetype dropped = 0;
        const QStringList record = cleanedRecord(given, how.mapping, dropped);
        if (std::all_of(record.cbegin(), record.cend(), [](const QString &text) { return text.isEmpty(); })) {
            ++report.emptyRows;
            return true;
        }
        if (const QStringList reasons = refusalsOf(record, how.mapping); !reasons.isEmpty()) {
            refuse(report.refused, report.refusedCount, {row, reasons.join(QStringLiteral("; "))});
            return true;
        }
        if (const qint64 key = writer.write(row, record, report); key > 0) {
            ++added;
            countCleaned(report, row, dropped);
            if (how.added)
                how.added(row, key);
        }
        return true;
    });
    if (stopped || (progress && !progress(total, total)))
        return std::nullopt;
    return added;
}

// The import's writing, whatever gives the books: a backup of the catalogue
// first, then `write` in one transaction, kept only when it added a book.
ImportReport writeImport(const QString &cataloguePath, sqlite3 *db, qint64 total, const Progress &progress,
                         ImportReport report, const std::function<std::optional<qint64>(ImportReport &)> &write)
{
    // A copy of the catalogue as it was, before anything is written; the
    // import does not start when the copy cannot be made (it raises).
    // "Отмена" meanwhile stops it, and no copy is left.
    const auto keepGoing = [&] { return progress(0, total); };
    QString copy;
    try {
        copy = backup::makeBackup(cataloguePath, backup::Kind::BeforeImport,
                                  progress ? std::function<bool()>(keepGoing) : std::function<bool()>());
    } catch (const EAbort &) {
        return cancelled(report);
    }
    BackupBeforeImport backup{copy};
    if (progress && !progress(0, total))
        return cancelled(report);
    // IMMEDIATE: the places read below stay as they are until the end.
    execute(db, "BEGIN IMMEDIATE", QStringLiteral("начать запись в каталог"));
    Rollback rollback{db};
    const std::optional<qint64> added = write(report);
    if (!added)
        return cancelled(report); // rolled back
    report.booksAdded = *added;
    if (report.booksAdded == 0)
        return report; // rolled back: every book was there already, nothing to keep a backup for
    // The new books and places (and series, labels) recorded now, with the
    // time of the import (for a merge).
    if (identity::available(db))
        identity::recordAdded(db, identity::utcNow());
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        writeFailed(db, QStringLiteral("завершить запись в каталог"));
    rollback.done = true;
    backup.kept = true;
    return report;
}

} // namespace

ImportReport runImport(const QString &cataloguePath, const ImportPlan &plan, const Progress &progress)
{
    ImportReport report = reportOfPlan(plan);
    Database db = catalogue::openCatalogue(cataloguePath, catalogue::Access::Write);
    if (plan.books.empty())
        return report;
    return writeImport(cataloguePath, db.get(), qint64(plan.books.size()), progress, std::move(report),
                       [&](ImportReport &written) { return writeBooks(db.get(), plan, progress, written); });
}

ImportReport importRows(const QString &cataloguePath, RowSource &rows, const RowImport &how, const Progress &progress)
{
    if (how.mapping.column[Author] < 0 || how.mapping.column[Title] < 0)
        throw ExchangeError(QStringLiteral("Выберите столбцы, из которых берутся автор и название книги."));
    Database db = catalogue::openCatalogue(cataloguePath, catalogue::Access::Write);
    return writeImport(cataloguePath, db.get(), rows.rowCount(), progress, ImportReport(),
                       [&](ImportReport &written) { return writeRows(db.get(), rows, how, progress, written); });
}

ImportReport importCsv(const QString &cataloguePath, const QString &csvPath, const ReadOptions &options,
                       const std::optional<Mapping> &mapping, bool addExisting)
{
    // The catalogue is checked before the file is read: a wrong name fails at once.
    catalogue::openCatalogue(cataloguePath, catalogue::Access::Write);
    const CsvTable table = readCsv(csvPath, options);
    ImportPlan plan = planImport(table, mapping.value_or(guessMapping(table)));
    plan.addExisting = addExisting;
    return runImport(cataloguePath, plan);
}

namespace {

RepeatCounts repeatsIn(sqlite3 *db, const ImportPlan &plan, catalogue::EngineStop &stop)
{
    samebook::BookSet catalogueBooks;
    if (!catalogueBooks.addCatalogue(db))
        fail(db, QStringLiteral("прочитать книги каталога"));
    IdenticalRows identical(plan.table, plan.mapping);
    RepeatCounts counts;
    forEachPlanned(plan, [&](int row, const QStringList &record) {
        stop.check();
        if (catalogueBooks.contains(identityOf(record, plan.mapping)))
            ++counts.inCatalogue;
        else if (identical.repeatOf(row, record) > 0)
            ++counts.inFile;
        if (catalogueBooks.failed())
            fail(db, QStringLiteral("прочитать книги каталога"));
        return true;
    });
    return counts;
}

} // namespace

RepeatCounts countRepeats(const QString &cataloguePath, const ImportPlan &plan,
                          const std::function<bool()> &keepGoing)
{
    catalogue::EngineStop stop(keepGoing);
    return stop.guard([&] {
        const Database db = stop.open(cataloguePath);
        return repeatsIn(db.get(), plan, stop);
    });
}

} // namespace exchange
