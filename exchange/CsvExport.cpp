/*
 * Copies books out of a SQLite catalogue into a CSV file, one row at a time. The SELECT takes its
 * columns from catalogue::csvFields, and rows are written by position, so the header record has to
 * follow that same order. With keys given, one statement is run again for each key; without them,
 * a single query walks the whole table. Both paths share the read transaction, the cancel check
 * and the output file, which is committed only after the last row and a flush.
 */
#include "CsvExport.h"

#include "BookFields.h"
#include "BookIsbn.h"
#include "CatalogueFile.h"
#include "Csv.h"
#include "OutputFile.h"

namespace exchange {

namespace {

// One book with its place and ISBN, the columns of the file in their order;
// a book whose place is gone keeps an empty one, as does a book without an
// ISBN (and every book of a catalogue not yet brought to the ISBN's version).
QByteArray bookColumns(bool withIsbns)
{
    QStringList columns;
    // Without the ISBN table its column becomes a literal '', so each record keeps the same number
    // of fields and the SQL never names the unjoined BookIsbn.
    for (const catalogue::BookField field : catalogue::csvFields) {
        const QString column = catalogue::bookField(field).column;
        columns << (field == catalogue::BookField::Isbn && !withIsbns ? QStringLiteral("''")
                                                                        : QStringLiteral("coalesce(%1, '')").arg(column));
    }
    // Either form ends in a space, so callers can append a WHERE or ORDER BY clause directly.
    return QStringLiteral("SELECT %1 FROM Books LEFT JOIN Place ON Place.IDPlace = Books.Place %2")
        .arg(columns.join(QStringLiteral(", ")),
             withIsbns ? QStringLiteral("LEFT JOIN BookIsbn ON BookIsbn.Book = Books.IDKey ") : QString())
        .toUtf8();
}

// The view points into SQLite's own memory: use it before the statement is stepped, reset or
// finalized.
QByteArrayView columnBytes(sqlite3_stmt *statement, int column)
{
    return QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                          sqlite3_column_bytes(statement, column));
}

void writeBook(csv::Writer &writer, sqlite3_stmt *statement)
{
    for (int column = 0; column < int(catalogue::csvFields.size()); ++column)
        writer.field(columnBytes(statement, column));
    writer.endRecord();
}

} // namespace

QByteArray allBooksStatement(bool withIsbns)
{
    return bookColumns(withIsbns) + "ORDER BY Books.IDKey";
}

ExportResult exportCsv(const QString &cataloguePath, const QString &csvPath, char separator,
                       const std::optional<std::vector<qint64>> &keys, const Progress &progress,
                       FileBeside::Mode mode)
{
    Database db = openCatalogue(cataloguePath, false);
    // One read transaction: the file shows the catalogue at one moment.
    execute(db.get(), "BEGIN", QStringLiteral("прочитать каталог"));
    const QString reading = QStringLiteral("прочитать книги");
    const bool withIsbns = catalogue::keepsIsbns(db.get());

    qint64 total = 0;
    if (keys) {
        total = qint64(keys->size());
    } else if (progress) {
        // Counted only for progress, the one user of the total.
        total = catalogue::bookCount(db.get());
    }

    OutputFile file(csvPath, QStringLiteral("csv-export"));
    csv::Writer writer(file.device(), separator, csvPath);
    writer.writeByteOrderMark();
    writer.record(catalogue::csvHeader());

    ExportResult result;
    // Asks at multiples of 1024 books written, zero included: 2500 books ask at 0, 1024 and 2048.
    const auto stopped = [&] {
        if (progress && result.books % 1024 == 0 && !progress(result.books, total)) {
            result.cancelled = true;
            return true;
        }
        return false;
    };
    if (keys) {
        const QByteArray sql = bookColumns(withIsbns) + "WHERE Books.IDKey = ?";
        Statement book = prepare(db.get(), sql.constData(), reading);
        for (const qint64 key : *keys) {
            if (stopped())
                return {result.books, true};
            sqlite3_bind_int64(book.get(), 1, key);
            const int rc = sqlite3_step(book.get());
            // A key with no book gives SQLITE_DONE and is skipped, so the count can end below the
            // total.
            if (rc == SQLITE_ROW) {
                writeBook(writer, book.get());
                ++result.books;
            } else if (rc != SQLITE_DONE) {
                fail(db.get(), reading);
            }
            // SQLite refuses to bind a new key until the stepped statement is reset.
            sqlite3_reset(book.get());
        }
    } else {
        Statement books = prepare(db.get(), allBooksStatement(withIsbns).constData(), reading);
        int rc = SQLITE_DONE;
        while (!stopped() && (rc = sqlite3_step(books.get())) == SQLITE_ROW) {
            writeBook(writer, books.get());
            ++result.books;
        }
        // Tested before rc, which still holds SQLITE_ROW when the stop comes midway.
        if (result.cancelled)
            return result;
        if (rc != SQLITE_DONE)
            fail(db.get(), reading);
    }
    // Buffered records must reach the device before the commit.
    writer.flush();
    file.commit(mode);
    // The answer is ignored here: the file is already committed.
    if (progress)
        progress(total, total);
    return result;
}

} // namespace exchange
