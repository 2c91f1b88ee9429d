#include "CsvExport.h"

#include "Book.h"
#include "BookFields.h"
#include "CsvDetails.h"
#include "BookIsbn.h"
#include "CatalogueFile.h"
#include "Csv.h"
#include "OutputFile.h"

#include <algorithm>
#include <limits>

namespace exchange {

namespace {

// Values of one cell the statement gives joined by this: the export joins
// them again as the file keeps them.
constexpr char valueMark = '\x1f';
constexpr char roleMark = '\x1e';

// How the statement gives a detail of the book: null for none.
QString detailColumn(catalogue::BookField field)
{
    using enum catalogue::BookField;
    switch (field) {
    case People:
        return QStringLiteral("(SELECT group_concat(Name || char(30) || Role, char(31)) FROM "
                              "(SELECT Name, Role FROM BookPeople WHERE Book = Books.IDKey ORDER BY Position))");
    case Labels:
        return QStringLiteral("(SELECT group_concat(Name, char(31)) FROM (SELECT Labels.Name FROM BookLabels "
                              "JOIN Labels ON Labels.IDLabel = BookLabels.Label WHERE BookLabels.Book = Books.IDKey "
                              "ORDER BY Labels.FoldedName))");
    default:
        return catalogue::bookField(field).column;
    }
}

// One book with its place, ISBN and details, the columns of the file in
// their order; a book whose place is gone keeps an empty one, as does a book
// without an ISBN or details (and every book of a catalogue not yet brought
// to the version that keeps them).
QByteArray bookColumns(bool withIsbns, bool withDetails, bool withKey = false)
{
    QStringList columns;
    for (const catalogue::BookField field : catalogue::csvFields) {
        const bool kept = field == catalogue::BookField::Isbn ? withIsbns
                          : std::find(catalogue::detailFields.begin(), catalogue::detailFields.end(), field)
                                  != catalogue::detailFields.end()
                              ? withDetails
                              : true;
        columns << (kept ? QStringLiteral("coalesce(%1, '')").arg(detailColumn(field)) : QStringLiteral("''"));
    }
    if (withKey) // after the file's columns, which writeBook() alone writes
        columns << QStringLiteral("Books.IDKey");
    return QStringLiteral("SELECT %1 FROM Books LEFT JOIN Place ON Place.IDPlace = Books.Place %2%3")
        .arg(columns.join(QStringLiteral(", ")),
             withIsbns ? QStringLiteral("LEFT JOIN BookIsbn ON BookIsbn.Book = Books.IDKey ") : QString(),
             withDetails ? QStringLiteral("LEFT JOIN BookImprint ON BookImprint.Book = Books.IDKey "
                                          "LEFT JOIN BookSeries ON BookSeries.Book = Books.IDKey "
                                          "LEFT JOIN Series ON Series.IDSeries = BookSeries.Series "
                                          "LEFT JOIN BookStatus ON BookStatus.Book = Books.IDKey ")
                         : QString())
        .toUtf8();
}

// The view points into SQLite's own memory: use it before the statement is stepped, reset or
// finalized.
QByteArrayView columnBytes(sqlite3_stmt *statement, int column)
{
    return QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                          sqlite3_column_bytes(statement, column));
}

// The cell of a detail the statement gives in its own form.
QString detailCell(catalogue::BookField field, QByteArrayView given)
{
    using enum catalogue::BookField;
    const QString text = QString::fromUtf8(given);
    switch (field) {
    case People: {
        QStringList values;
        for (const QString &each : text.split(QLatin1Char(valueMark), Qt::SkipEmptyParts)) {
            const qsizetype mark = each.indexOf(QLatin1Char(roleMark));
            values << personValue({each.mid(mark + 1), each.left(mark)});
        }
        return joinValues(values);
    }
    case Labels:
        return joinValues(text.split(QLatin1Char(valueMark), Qt::SkipEmptyParts));
    // The usual state, a book not read yet on the shelf, is an empty cell.
    case Reading: {
        const int state = std::clamp(text.toInt(), 0, 2);
        return state == 0 ? QString() : catalogue::readingWord(catalogue::Reading(state));
    }
    case Wanted:
        return text == QLatin1String("1") ? wantedCell(true) : QString();
    default:
        return text;
    }
}

void writeBook(csv::Writer &writer, sqlite3_stmt *statement)
{
    using enum catalogue::BookField;
    for (int column = 0; column < int(catalogue::csvFields.size()); ++column) {
        const catalogue::BookField field = catalogue::csvFields[column];
        if (field == People || field == Labels || field == Reading || field == Wanted)
            writer.field(detailCell(field, columnBytes(statement, column)));
        else
            writer.field(columnBytes(statement, column));
    }
    writer.endRecord();
}

// Books read at a time by an export of every book: a read of a few
// milliseconds.
constexpr int exportPart = 5000;

} // namespace

QByteArray allBooksStatement(bool withIsbns, bool withDetails)
{
    return bookColumns(withIsbns, withDetails) + "ORDER BY Books.IDKey";
}

ExportResult exportCsv(const QString &cataloguePath, const QString &csvPath, char separator,
                       const std::optional<std::vector<qint64>> &keys, const Progress &progress,
                       FileBeside::Mode mode)
{
    Database db = catalogue::openCatalogue(cataloguePath, catalogue::Access::Read);
    const QString reading = QStringLiteral("прочитать книги");
    const bool withIsbns = catalogue::keepsIsbns(db.get());
    const bool withDetails = catalogue::keepsDetails(db.get());

    qint64 total = 0;
    if (keys) {
        total = qint64(keys->size());
    } else if (progress) {
        total = catalogue::bookCount(db.get());
    }

    OutputFile file(csvPath, QStringLiteral("csv-export"));
    csv::Writer writer(file.device(), separator, csvPath);
    writer.writeByteOrderMark();
    writer.record(catalogue::csvHeader());

    ExportResult result;
    const auto stopped = [&] {
        if (progress && result.books % 1024 == 0 && !progress(result.books, total)) {
            result.cancelled = true;
            return true;
        }
        return false;
    };
    if (keys) {
        const QByteArray sql = bookColumns(withIsbns, withDetails) + "WHERE Books.IDKey = ?";
        Statement book = prepare(db.get(), sql.constData(), reading);
        for (const qint64 key : *keys) {
            if (stopped())
                return {result.books, true};
            sqlite3_bind_int64(book.get(), 1, key);
            const int rc = sqlite3_step(book.get());
            if (rc == SQLITE_ROW) {
                writeBook(writer, book.get());
                ++result.books;
            } else if (rc != SQLITE_DONE) {
                fail(db.get(), reading);
            }
            sqlite3_reset(book.get());
        }
    } else {
        // In key order, a few thousand books at a time, each part read in a
        // read of its own: one read held for the whole export would hold off
        // every save meanwhile (with the rollback journal, a write cannot end
        // while a read is open). A book changed meanwhile comes as its part
        // found it.
        const QByteArray sql = bookColumns(withIsbns, withDetails, true) + "WHERE Books.IDKey > ? ORDER BY Books.IDKey LIMIT "
                               + QByteArray::number(exportPart);
        Statement books = prepare(db.get(), sql.constData(), reading);
        const int keyColumn = int(catalogue::csvFields.size());
        qint64 after = std::numeric_limits<qint64>::min();
        for (;;) {
            sqlite3_bind_int64(books.get(), 1, after);
            int rc = SQLITE_DONE;
            int rows = 0;
            while (!stopped() && (rc = sqlite3_step(books.get())) == SQLITE_ROW) {
                writeBook(writer, books.get());
                after = sqlite3_column_int64(books.get(), keyColumn);
                ++result.books;
                ++rows;
            }
            if (result.cancelled)
                return result;
            if (rc != SQLITE_DONE)
                fail(db.get(), reading);
            sqlite3_reset(books.get()); // the read ends here
            if (rows < exportPart)
                break;
        }
    }
    writer.flush();
    file.commit(mode);
    if (progress)
        progress(total, total);
    return result;
}

} // namespace exchange
