/*
 * Recognises another program's file by its first bytes, reads it through once for the preview, and
 * reads it again to import it. Both passes drive the same readers, forEachTellicoBook and
 * forEachTableBook, with different sinks: the first counts books and gathers places, the second
 * turns each book into a row for importRows. The ForeignFile from the first pass carries what the
 * second needs: the path and, for a table, its bytes. Covers wait until the books are written: the
 * rows remember each cover's name, the import pairs it with the new book's key, and addCovers
 * stores them last.
 */
#include "ForeignImport.h"

#include "BookDetails.h"
#include "CsvDetails.h"
#include "CsvTable.h"
#include "CatalogueFile.h"
#include "CoverPicture.h"
#include "CoverStore.h"
#include "RowSource.h"
#include "WriteTransaction.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <vector>

#include <sqlite3.h>

namespace exchange {
namespace {

// Enough of a file's start to know its kind by.
constexpr qint64 sniffBytes = 64 * 1024;

// A file that cannot be opened gives an empty array, which matches no kind below; telling a
// missing file from a strange one is left to readForeign.
QByteArray startOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(sniffBytes);
}

// The first line of a table, without a byte-order mark.
QByteArray firstLine(const QByteArray &start)
{
    QByteArray line = start.left(start.indexOf('\n'));
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    return line;
}

bool hasColumn(const QByteArray &header, const char *name)
{
    // The separator is not known yet, so the name is looked for anywhere in the line. It also
    // matches inside a longer column name, so the names asked for need to be distinctive.
    return header.contains(QByteArray("\"") + name + '"') || header.contains(QByteArray(name));
}

} // namespace

QString foreignKindName(ForeignKind kind)
{
    switch (kind) {
    case ForeignKind::Tellico:
        return QStringLiteral("Tellico");
    case ForeignKind::Goodreads:
        return QStringLiteral("Goodreads (CSV)");
    case ForeignKind::LibraryThing:
        return QStringLiteral("LibraryThing (TSV)");
    case ForeignKind::BookCatalogue:
        return QStringLiteral("Book Catalogue / NeverTooManyBooks (CSV)");
    }
    return {};
}

std::optional<ForeignKind> recogniseForeign(const QString &path)
{
    const QByteArray start = startOf(path);
    // ZIP keeps entry names uncompressed beside the entries, so the name can be found in the raw
    // bytes. A ZIP is settled here either way and does not go on to the text tests.
    if (start.startsWith("PK\x03\x04"))
        return start.contains("tellico.xml") ? std::optional(ForeignKind::Tellico) : std::nullopt;
    const QByteArray text = start.trimmed();
    // The root element may stand after an XML declaration, a DOCTYPE or comments, so it is
    // searched for in the first 4096 bytes and not expected at the very start.
    if ((text.startsWith("<?xml") || text.startsWith("\xEF\xBB\xBF<") || text.startsWith("<"))
        && text.left(4096).contains("<tellico"))
        return ForeignKind::Tellico;
    const QByteArray header = firstLine(start);
    if (hasColumn(header, "Exclusive Shelf") || hasColumn(header, "Author l-f"))
        return ForeignKind::Goodreads;
    if (header.contains('\t') && hasColumn(header, "Primary Author"))
        return ForeignKind::LibraryThing;
    if (hasColumn(header, "author_details"))
        return ForeignKind::BookCatalogue;
    return std::nullopt;
}

ForeignFile readForeign(const QString &path, const Progress &progress)
{
    const std::optional<ForeignKind> kind = recogniseForeign(path);
    // Asked before `kind` is looked at: a missing file has no kind either, and would otherwise be
    // reported as a file of the wrong sort.
    if (!QFileInfo::exists(path))
        throw ExchangeError(QStringLiteral("Файл \"%1\" не найден.").arg(QDir::toNativeSeparators(path)));
    if (!kind)
        throw ExchangeError(QStringLiteral("Файл \"%1\" — не файл Tellico, Goodreads, LibraryThing или Book "
                                           "Catalogue: его содержимое не похоже ни на один из них. Выберите файл, "
                                           "сохранённый экспортом той программы.")
                                .arg(QDir::toNativeSeparators(path)));
    ForeignFile file;
    file.kind = *kind;
    file.path = path;
    // Every book read and let go: only what the preview says is kept. A
    // table's rows are counted on the progress (Tellico's reader tells its own).
    QSet<QString> places;
    qint64 rows = 0;
    // Runs for each book while the file is read. `rows` is captured by reference and stays 0 for
    // Tellico, so this sink reports progress for tables alone, at counts 0, 4096, 8192 and so on.
    // A refusal is thrown, not returned as false, because false would end the reading quietly and
    // leave a half-counted file looking complete.
    const BookSink count = [&](int, ForeignBook &book) {
        if (progress && rows > 0 && file.bookCount % 4096 == 0 && !progress(file.bookCount, rows))
            throw Cancelled();
        // Counted before it is compared: book 2,000,000 passes and the next one raises.
        if (++file.bookCount > maxForeignBooks)
            throw ExchangeError(QStringLiteral("В файле \"%1\" больше %2 книг; разделите его на части.")
                                    .arg(QDir::toNativeSeparators(path))
                                    .arg(maxForeignBooks));
        const QString place = book.placeValue.trimmed();
        if (!place.isEmpty() && !places.contains(place)) {
            places.insert(place);
            file.placeValues << place;
        }
        return true;
    };
    if (*kind == ForeignKind::Tellico) {
        forEachTellicoBook(path, file, count, progress, nullptr);
    } else {
        file.table = readForeignTable(path, *kind, file, progress);
        // Must be set before the books are walked, since the sink reads it. It includes the
        // header, so the books counted stay below it.
        rows = qint64(file.table->recordCount);
        // The preview needs the names of the columns left out, not their values, hence false.
        forEachTableBook(*file.table, *kind, file.leftOut, false, count);
    }
    return file;
}

// Split at the first comma. With one half blank the other stands alone: "Pratchett," gives
// "Pratchett" and ", Terry" gives "Terry". Without a comma the name is just trimmed.
QString givenFirst(const QString &name)
{
    const qsizetype comma = name.indexOf(u',');
    if (comma < 0)
        return name.trimmed();
    const QString family = name.left(comma).trimmed();
    const QString given = name.mid(comma + 1).trimmed();
    return given.isEmpty() ? family : family.isEmpty() ? given : given + u' ' + family;
}

QString yearOf(const QString &date)
{
    // The look-arounds refuse four digits cut from a longer run: "01.03.1985" gives 1985,
    // "19850301" gives nothing.
    static const QRegularExpression year(QStringLiteral("(?<!\\d)(\\d{4})(?!\\d)"));
    const QRegularExpressionMatch match = year.match(date);
    return match.hasMatch() ? match.captured(1) : QString();
}

void addPerson(ForeignBook &book, const QString &name, const QString &role)
{
    if (name.trimmed().isEmpty())
        return;
    QString &cell = book.cells[People];
    const QString value = personValue({role, name.trimmed()});
    cell = cell.isEmpty() ? joinValues({value}) : cell + QStringLiteral("; ") + joinValues({value});
}

void addLabel(ForeignBook &book, const QString &label)
{
    const QString name = catalogue::cleanName(label);
    if (name.isEmpty())
        return;
    QString &cell = book.cells[Labels];
    const QString value = joinValues({name});
    cell = cell.isEmpty() ? value : cell + QStringLiteral("; ") + value;
}

void addRest(ForeignBook &book, QStringList &leftOut, const QString &column, const QString &value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return;
    book.rest << column + QStringLiteral(": ") + text;
    if (!leftOut.contains(column))
        leftOut << column;
}

QStringList foreignRow(const ForeignBook &book, const ForeignChoices &choices)
{
    QStringList cells;
    cells.reserve(fieldCount);
    // Copied in field order, so that a cell's position is its field's number; foreignMapping
    // relies on it.
    for (const QString &cell : book.cells)
        cells << cell;
    const QString place = book.placeValue.trimmed();
    // A book with a blank place falls back to the place chosen for all, even when places come from
    // the column.
    cells[PlaceShort] = choices.placesFromColumn && !place.isEmpty() ? place : choices.place;
    if (choices.restToNote && !book.rest.isEmpty()) {
        QString &note = cells[Note];
        note = (note.isEmpty() ? QString() : note + u'\n') + book.rest.join(u'\n');
    }
    // Otherwise the cell is left as the reader wrote it: a wishlist may have set it already.
    if (book.toRead && choices.toReadAsWanted)
        cells[Wanted] = wantedCell(true);
    return cells;
}

namespace {

// The file read again for the import, each book made a row as it comes.
class ForeignRows : public RowSource
{
public:
    ForeignRows(const ForeignFile &file, const ForeignChoices &choices) : file_(file), choices_(choices) {}

    qint64 rowCount() const override { return file_.bookCount; }

    void forEachRow(const std::function<bool(int row, const QStringList &fields)> &each) override
    {
        ForeignFile again; // what the preview said of the file, gathered once more and not needed
        // The cover is noted before the row is handed on, so coverOf can answer as soon as
        // importRows reports the book added. The hash also holds the covers of rows the import
        // turns down.
        const BookSink row = [&](int number, ForeignBook &book) {
            if (!book.cover.isEmpty())
                covers_.insert(number, book.cover);
            return each(number, foreignRow(book, choices_));
        };
        if (file_.kind == ForeignKind::Tellico) {
            // Kept by this object because addCovers reads from it after the rows are through. The
            // empty progress passed below leaves the reporting to importRows.
            tellicoCovers_ = std::make_unique<TellicoCovers>(file_.path);
            forEachTellicoBook(file_.path, again, row, {}, tellicoCovers_.get());
        } else if (file_.table) {
            forEachTableBook(*file_.table, file_.kind, again.leftOut, choices_.restToNote, row);
        }
    }

    // A table's rows are read again from its bytes; Tellico's XML only forward.
    bool readsAgain() const override { return file_.table.has_value(); }
    // Valid only when readsAgain() is true, as it needs the table. It uses the same reader and
    // choices as forEachRow, so the row comes out the same.
    QStringList rowAgain(int row) const override
    {
        return foreignRow(tableBook(*file_.table, file_.kind, row, choices_.restToNote), choices_);
    }

    // The front cover the book of `row` names; empty when none.
    QString coverOf(int row) const { return covers_.value(row); }
    // The covers of the file read; none before it is.
    TellicoCovers *covers() const { return tellicoCovers_.get(); }

private:
    // Held by reference: the caller's file and choices must outlive this object, as they do in
    // importForeign.
    const ForeignFile &file_;
    const ForeignChoices &choices_;
    QHash<int, QString> covers_; // only the books that name one
    std::unique_ptr<TellicoCovers> tellicoCovers_;
};

// Every column of a foreign row is the field of its place.
Mapping foreignMapping()
{
    Mapping mapping;
    for (int field = 0; field < fieldCount; ++field)
        mapping.column[field] = field;
    return mapping;
}

// The covers of the books the import added (key and cover's name), each
// cover read, re-encoded and kept once however many books name it.
void addCovers(const QString &cataloguePath, TellicoCovers &file, const std::vector<std::pair<qint64, QString>> &added,
               ForeignReport &report)
{
    Database db = catalogue::openCatalogue(cataloguePath, catalogue::Access::Write);
    if (!catalogue::keepsCovers(db.get()))
        return;
    const QString folder = covers::folderOf(cataloguePath);
    catalogue::WriteTransaction transaction(db.get(), QStringLiteral("записать обложки книг"));
    // Failed covers are kept too, under an empty name, so none is unpacked twice. Three books
    // naming one good cover add 3 to coversAdded from a single read; three naming one damaged
    // cover add 1 to coversRefused.
    QHash<QString, QString> kept; // the file's cover → its name as kept, empty when it cannot be read
    for (const auto &[key, cover] : added) {
        auto name = kept.constFind(cover);
        if (name == kept.constEnd()) {
            QString keptName;
            try {
                const std::optional<QByteArray> bytes = file.read(cover);
                // A name with no bytes behind it leaves keptName empty without counting as
                // refused.
                if (bytes && !bytes->isEmpty())
                    keptName = covers::keep(folder, picture::coverFromBytes(*bytes));
            } catch (const picture::PictureError &) {
                ++report.coversRefused;
            } catch (const ExchangeError &) { // unpacked too large, or damaged: the books stay
                ++report.coversRefused;
            }
            name = kept.insert(cover, keptName);
        }
        if (name->isEmpty())
            continue;
        catalogue::writeCover(db.get(), key, *name);
        ++report.coversAdded;
    }
    transaction.commit();
}

} // namespace

ForeignReport importForeign(const QString &cataloguePath, const ForeignFile &file, const ForeignChoices &choices,
                            const Progress &progress)
{
    ForeignReport report;
    if (file.bookCount == 0) { // nothing to write: no backup either
        catalogue::openCatalogue(cataloguePath, catalogue::Access::Write);
        return report;
    }
    ForeignRows rows(file, choices);
    std::vector<std::pair<qint64, QString>> covered; // the books added that name a cover
    const RowImport how{.mapping = foreignMapping(), .addExisting = choices.addExisting, .added = [&](int row, qint64 key) {
                            if (const QString cover = rows.coverOf(row); !cover.isEmpty())
                                covered.emplace_back(key, cover);
                        }};
    report.books = importRows(cataloguePath, rows, how, progress);
    if (file.table) {
        report.books.replacedRows = file.table->replacedRows;
        if (!file.table->replacedRows.empty())
            report.books.replacedRowsText = replacedRowsWords(*file.table);
    }
    // covers() is null for a table. `rows` must still be alive here, because it owns the cover
    // reader.
    if (report.books.booksAdded > 0 && !report.books.cancelled && !covered.empty() && rows.covers())
        addCovers(cataloguePath, *rows.covers(), covered, report);
    return report;
}

QStringList ForeignReport::lines() const
{
    QStringList all = books.lines();
    // Goes after the first line of the books' report; min gives position 0 when that report is
    // empty.
    if (coversAdded > 0 || coversRefused > 0)
        all.insert(std::min<qsizetype>(1, all.size()),
                   QStringLiteral("Добавлено обложек: %1.").arg(coversAdded)
                       + (coversRefused > 0 ? QStringLiteral(" Не прочитано (книги без обложки): %1.").arg(coversRefused)
                                            : QString()));
    return all;
}

QStringList foreignSummary(const ForeignFile &file)
{
    QStringList lines;
    lines << QStringLiteral("Файл: %1").arg(foreignKindName(file.kind));
    if (!file.collection.isEmpty())
        lines << QStringLiteral("Коллекция: «%1»").arg(file.collection);
    lines << QStringLiteral("Книг в файле: %1").arg(file.bookCount);
    // Covers are counted by Tellico's reader; for a table the numbers would stay 0 and say
    // nothing.
    if (file.kind == ForeignKind::Tellico)
        lines << QStringLiteral("Обложек: %1").arg(file.covers)
                     + (file.missingCovers > 0
                            ? QStringLiteral(" (ещё у %1 книг обложка названа, но в файле её нет)").arg(file.missingCovers)
                            : QString());
    lines << (file.leftOut.isEmpty()
                  ? QStringLiteral("Все поля файла переносятся.")
                  : QStringLiteral("Полей, которых в каталоге нет (в примечание — по выбору): %1")
                        .arg(file.leftOut.join(QStringLiteral(", "))));
    return lines;
}

} // namespace exchange
