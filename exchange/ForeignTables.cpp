// The tables other programs export: Goodreads' CSV, LibraryThing's TSV and
// Book Catalogue's (NeverTooManyBooks') CSV, read by the CSV import's own
// reader (CsvTable.h) and turned into this program's fields column by column.

#include "BookDetails.h"
#include "CsvDetails.h"
#include "CsvTable.h"
#include "ForeignImport.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

namespace exchange {
namespace {

// A row's cells by the header's names.
class Columns
{
public:
    // `used`: the columns the kind's books are made of; the others are the rest.
    Columns(const QStringList &header, const QSet<QString> &used)
    {
        // Names are compared exactly after trimming. A name that comes twice points cell() at the
        // later column, since insert replaces; each such column the kind does not use still gets
        // its own entry in the rest.
        for (qsizetype i = 0; i < header.size(); ++i) {
            const QString name = header.at(i).trimmed();
            index_.insert(name, int(i));
            if (!used.contains(name))
                rest_.push_back({int(i), name, false});
        }
    }
    bool has(const QString &name) const { return index_.contains(name); }
    // A column the file lacks and a row cut short both read as an empty string, so the readers
    // below ask for optional columns without testing for them first.
    QString cell(const QStringList &row, const QString &name) const
    {
        const int at = index_.value(name, -1);
        return at >= 0 && at < row.size() ? row.at(at).trimmed() : QString();
    }
    // The rest's columns with a value go to `leftOut` once; their values to
    // the book's rest when `values`.
    void rest(const QStringList &row, ForeignBook &book, QStringList &leftOut, bool values)
    {
        // In the preview, with `values` false, a column is passed over once it has shown a value,
        // so a long file soon costs little here. `seen` belongs to this object and not to leftOut:
        // start a new list with a new Columns, as both callers do, or columns already seen would
        // be missing from it.
        for (Rest &column : rest_) {
            if (column.index >= row.size() || (column.seen && !values))
                continue;
            const QString value = row.at(column.index).trimmed();
            if (value.isEmpty())
                continue;
            if (values)
                book.rest << column.name + QStringLiteral(": ") + value;
            if (!column.seen && !leftOut.contains(column.name))
                leftOut << column.name;
            column.seen = true;
        }
    }

private:
    struct Rest
    {
        int index;
        QString name;
        bool seen; // in leftOut already
    };
    QHash<QString, int> index_;
    std::vector<Rest> rest_;
};

// Goodreads writes an ISBN as a formula, ="9785…", so that a spreadsheet keeps its zeros.
QString isbnCell(QString cell)
{
    cell = cell.trimmed();
    // Two characters go from the front and one from the back: ="0552" is 7 characters, and mid(2,
    // 4) leaves 0552. An empty formula, ="", leaves an empty string, which lets goodreads fall
    // back to the other ISBN column.
    if (cell.startsWith(QStringLiteral("=\"")) && cell.endsWith(u'"'))
        cell = cell.mid(2, cell.size() - 3);
    if (cell.startsWith(u'[') && cell.endsWith(u']')) // LibraryThing: [9785…]
        cell = cell.mid(1, cell.size() - 2);
    return cell.trimmed();
}

// "Title (Series, #3)": the title, the series and its number.
void splitSeriesTitle(ForeignBook &book, const QString &title)
{
    // "Mort (Discworld, #4)" gives Mort, Discworld and 4; the comma may be missing. The # is
    // required, so "Dune (1965)" stays whole. A bracket naming two series, "(A, #1; B, #2)", does
    // not match either and stays in the title.
    static const QRegularExpression series(QStringLiteral("^(.+?)\\s*\\(([^()#]+?),?\\s*#\\s*([^()\\s]+)\\)$"));
    if (!title.endsWith(u')')) { // most titles: no pattern matching for them
        book.cells[Title] = title;
        return;
    }
    const QRegularExpressionMatch match = series.match(title);
    if (!match.hasMatch()) {
        book.cells[Title] = title;
        return;
    }
    book.cells[Title] = match.captured(1).trimmed();
    book.cells[Series] = match.captured(2).trimmed();
    book.cells[Volume] = match.captured(3).trimmed();
}

// "Discworld (4)": the series and its number; the first of several ("A (1)|B (2)").
void splitSeriesNumber(ForeignBook &book, const QString &cell)
{
    static const QRegularExpression numbered(QStringLiteral("^(.*?)\\s*\\(([^()]+)\\)$"));
    // Cut from the outside in: the first series, then what stands before " * ", then the number
    // off its end. "Discworld (4)|Witches (2)" leaves "Discworld (4)", giving Discworld and 4.
    // Whatever the closing brackets hold becomes the volume, digits or not; without brackets the
    // whole text is the series.
    QString first = cell.section(u'|', 0, 0).trimmed();
    first = first.section(QStringLiteral(" * "), 0, 0).trimmed(); // NeverTooManyBooks' " * {…}"
    const QRegularExpressionMatch match = numbered.match(first);
    book.cells[Series] = match.hasMatch() ? match.captured(1) : first;
    book.cells[Volume] = match.hasMatch() ? match.captured(2).trimmed() : QString();
}

[[noreturn]] void missingColumns(const QString &path, ForeignKind kind, const QStringList &missing)
{
    throw ExchangeError(QStringLiteral("Файл \"%1\" похож на экспорт %2, но в нём нет столбцов %3. Сохраните "
                                       "экспорт из той программы заново, не меняя его, и повторите. Ничего не "
                                       "добавлено.")
                            .arg(QDir::toNativeSeparators(path), foreignKindName(kind), missing.join(QStringLiteral(", "))));
}

void requireColumns(const QString &path, ForeignKind kind, const Columns &columns, const QStringList &required)
{
    // Gathers every missing name before raising, so the user sees them all in one message.
    QStringList missing;
    for (const QString &name : required)
        if (!columns.has(name))
            missing << QStringLiteral("«%1»").arg(name);
    if (!missing.isEmpty())
        missingColumns(path, kind, missing);
}

// A word it does not know changes nothing. When it is called for several shelves of one book, the
// last known reading state wins, while toRead, once set, stays set.
void shelfState(ForeignBook &book, const QString &shelf)
{
    const QString word = shelf.trimmed().toLower();
    if (word == u"read")
        book.cells[Reading] = catalogue::readingWord(catalogue::Reading::Read);
    else if (word == u"currently-reading" || word == u"currently reading")
        book.cells[Reading] = catalogue::readingWord(catalogue::Reading::Reading);
    else if (word == u"to-read" || word == u"to read")
        book.toRead = true;
}

// Holds the same words as shelfState and has to be kept in step with it: a word added only there
// would still become a label from Bookshelves, and one added only here would vanish without
// setting a state.
bool isStateShelf(const QString &shelf)
{
    static const QStringList states = {QStringLiteral("read"), QStringLiteral("to-read"),
                                       QStringLiteral("currently-reading"), QStringLiteral("to read"),
                                       QStringLiteral("currently reading")};
    return states.contains(shelf.trimmed().toLower());
}

ForeignBook goodreads(const Columns &c, const QStringList &row)
{
    ForeignBook book;
    splitSeriesTitle(book, c.cell(row, QStringLiteral("Title")));
    QStringList authors{c.cell(row, QStringLiteral("Author"))};
    for (const QString &more : c.cell(row, QStringLiteral("Additional Authors")).split(u','))
        if (!more.trimmed().isEmpty())
            authors << more.trimmed();
    // Drops the first author when its cell was empty: a null QString equals an empty one, and
    // without this the joined text could begin with a comma.
    authors.removeAll(QString());
    book.cells[Author] = authors.join(QStringLiteral(", "));
    const QString isbn13 = isbnCell(c.cell(row, QStringLiteral("ISBN13")));
    book.cells[Isbn] = isbn13.isEmpty() ? isbnCell(c.cell(row, QStringLiteral("ISBN"))) : isbn13;
    book.cells[Publisher] = c.cell(row, QStringLiteral("Publisher"));
    book.cells[Pages] = c.cell(row, QStringLiteral("Number of Pages"));
    book.cells[Year] = c.cell(row, QStringLiteral("Year Published"));
    if (book.cells[Year].isEmpty())
        book.cells[Year] = c.cell(row, QStringLiteral("Original Publication Year"));
    book.cells[Note] = c.cell(row, QStringLiteral("Private Notes"));
    const QString exclusive = c.cell(row, QStringLiteral("Exclusive Shelf"));
    shelfState(book, exclusive);
    // With "read" as the exclusive shelf and "fantasy, read" here, fantasy becomes a label and the
    // second "read" just sets the same state again. An empty cell splits into one empty piece,
    // which changes nothing.
    for (const QString &shelf : c.cell(row, QStringLiteral("Bookshelves")).split(u','))
        if (!isStateShelf(shelf) && shelf.trimmed() != exclusive)
            addLabel(book, shelf);
        else
            shelfState(book, shelf);
    return book;
}

// LibraryThing's collections that say a state, not a place.
void libraryThingCollection(ForeignBook &book, const QString &collection)
{
    // The first collection that names no state becomes the place, and later ones leave it alone:
    // "Wishlist, Attic, Shed" marks the book wanted and gives Attic. The wishlist sets the field
    // itself, so the toReadAsWanted choice has no say over it.
    const QString word = collection.trimmed().toLower();
    if (word == u"wishlist")
        book.cells[Wanted] = wantedCell(true);
    else if (word == u"to read")
        book.toRead = true;
    else if (word == u"currently reading")
        book.cells[Reading] = catalogue::readingWord(catalogue::Reading::Reading);
    else if (word == u"read but unowned" || word == u"read")
        book.cells[Reading] = catalogue::readingWord(catalogue::Reading::Read);
    else if (book.placeValue.isEmpty() && !word.isEmpty())
        book.placeValue = collection.trimmed();
}

ForeignBook libraryThing(const Columns &c, const QStringList &row)
{
    ForeignBook book;
    book.cells[Title] = c.cell(row, QStringLiteral("Title"));
    QStringList authors{givenFirst(c.cell(row, QStringLiteral("Primary Author")))};
    const QStringList others = c.cell(row, QStringLiteral("Secondary Author")).split(u'|');
    const QStringList roles = c.cell(row, QStringLiteral("Secondary Author Roles")).split(u'|');
    // Names and roles run in parallel, both split at | because the names hold commas. value(i)
    // gives an empty role when the list is shorter, which makes the person another author: "Smith,
    // Ann|Lee, Bo" with the one role "Translator" gives Ann Smith as the translator and Bo Lee as
    // an author.
    for (qsizetype i = 0; i < others.size(); ++i) {
        const QString name = givenFirst(others.at(i));
        const QString role = roles.value(i).trimmed().toLower();
        if (role.contains(u"translator"))
            addPerson(book, name, QStringLiteral("переводчик"));
        else if (role.contains(u"editor"))
            addPerson(book, name, QStringLiteral("редактор"));
        else if (role.contains(u"illustrator"))
            addPerson(book, name, QStringLiteral("художник"));
        else if (!name.isEmpty())
            authors << name;
    }
    authors.removeAll(QString());
    book.cells[Author] = authors.join(QStringLiteral(", "));
    // The brackets come off before the cut at the comma: "[111, 222]" gives 111. Cut first, it
    // would lose its closing bracket, and isbnCell would leave the opening one in place.
    book.cells[Isbn] = isbnCell(c.cell(row, QStringLiteral("ISBN"))).section(u',', 0, 0).trimmed();
    // "Corgi (1985), Paperback, 288 pages": the publisher is before the bracket.
    book.cells[Publisher] = c.cell(row, QStringLiteral("Publication")).section(u'(', 0, 0).section(u',', 0, 0).trimmed();
    book.cells[Year] = yearOf(c.cell(row, QStringLiteral("Date")));
    book.cells[Pages] = c.cell(row, QStringLiteral("Page Count"));
    book.cells[Language] = c.cell(row, QStringLiteral("Languages")).section(u',', 0, 0).trimmed();
    book.cells[Note] = c.cell(row, QStringLiteral("Comment"));
    if (c.has(QStringLiteral("Series")) && !c.cell(row, QStringLiteral("Series")).isEmpty())
        splitSeriesNumber(book, c.cell(row, QStringLiteral("Series")));
    for (const QString &tag : c.cell(row, QStringLiteral("Tags")).split(u','))
        addLabel(book, tag);
    for (const QString &collection : c.cell(row, QStringLiteral("Collections")).split(u','))
        libraryThingCollection(book, collection);
    // Comes after the collections because it fills in "read" only where none of them gave a state:
    // a book in "Currently reading" with a date from an earlier reading stays as being read.
    if (!c.cell(row, QStringLiteral("Date Read")).isEmpty() && book.cells[Reading].isEmpty())
        book.cells[Reading] = catalogue::readingWord(catalogue::Reading::Read);
    return book;
}

ForeignBook bookCatalogue(const Columns &c, const QStringList &row)
{
    ForeignBook book;
    book.cells[Title] = c.cell(row, QStringLiteral("title"));
    QStringList authors;
    // Authors are parted by |, and what follows " * " is cut before the name is turned round,
    // otherwise it would land after the given name: "Pratchett, Terry * {…}" gives Terry
    // Pratchett.
    for (const QString &author : c.cell(row, QStringLiteral("author_details")).split(u'|'))
        authors << givenFirst(author.section(QStringLiteral(" * "), 0, 0));
    authors.removeAll(QString());
    book.cells[Author] = authors.join(QStringLiteral(", "));
    book.cells[Isbn] = c.cell(row, QStringLiteral("isbn"));
    book.cells[Publisher] = c.cell(row, QStringLiteral("publisher")).section(u'|', 0, 0).section(QStringLiteral(" * "), 0, 0);
    book.cells[Year] = yearOf(c.cell(row, QStringLiteral("date_published")));
    book.cells[Pages] = c.cell(row, QStringLiteral("pages"));
    book.cells[Language] = c.cell(row, QStringLiteral("language"));
    book.cells[Note] = c.cell(row, QStringLiteral("notes"));
    if (!c.cell(row, QStringLiteral("series_details")).isEmpty())
        splitSeriesNumber(book, c.cell(row, QStringLiteral("series_details")));
    const QString read = c.cell(row, QStringLiteral("read"));
    // 0, false, an empty cell and a missing column all leave the reading state blank.
    if (read == u"1" || read.compare(u"true", Qt::CaseInsensitive) == 0)
        book.cells[Reading] = catalogue::readingWord(catalogue::Reading::Read);
    for (const QString &genre : c.cell(row, QStringLiteral("genre")).split(u'|'))
        addLabel(book, genre);
    static const QRegularExpression shelfBreaks(QStringLiteral("[;|]"));
    // Shelves join the labels from genre in the same cell, with exceptions: Default is skipped, a
    // wishlist sets Wanted and "To Read" sets toRead. "Default;Wishlist;SF" gives a wanted book
    // with SF as its one label from here.
    for (const QString &shelf : c.cell(row, QStringLiteral("bookshelf")).split(shelfBreaks)) {
        const QString name = shelf.section(QStringLiteral(" * "), 0, 0).trimmed();
        if (name.compare(u"Default", Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare(u"Wishlist", Qt::CaseInsensitive) == 0 || name.compare(u"Wish List", Qt::CaseInsensitive) == 0)
            book.cells[Wanted] = wantedCell(true);
        else if (name.compare(u"To Read", Qt::CaseInsensitive) == 0)
            book.toRead = true;
        else
            addLabel(book, name);
    }
    book.placeValue = c.cell(row, QStringLiteral("location"));
    return book;
}

// The columns each kind's books are made of.
const QSet<QString> &usedColumns(ForeignKind kind)
{
    // Listing a column here only keeps it out of the rest. Some, like "Book Id" and "Author l-f",
    // are read by no reader and are listed so that they are not reported as left out; a column
    // that is read but not listed reaches both its field and the rest. The names must match the
    // header's letter case.
    static const QSet<QString> goodreads = {
        QStringLiteral("Book Id"),   QStringLiteral("Title"),           QStringLiteral("Author"),
        QStringLiteral("Author l-f"), QStringLiteral("Additional Authors"), QStringLiteral("ISBN"),
        QStringLiteral("ISBN13"),    QStringLiteral("Publisher"),       QStringLiteral("Number of Pages"),
        QStringLiteral("Year Published"), QStringLiteral("Private Notes"), QStringLiteral("Exclusive Shelf"),
        QStringLiteral("Bookshelves"), QStringLiteral("Bookshelves with positions")};
    static const QSet<QString> libraryThing = {
        QStringLiteral("Book Id"),     QStringLiteral("Title"),       QStringLiteral("Sort Character"),
        QStringLiteral("Primary Author"), QStringLiteral("Primary Author Role"), QStringLiteral("Secondary Author"),
        QStringLiteral("Secondary Author Roles"), QStringLiteral("Publication"), QStringLiteral("Date"),
        QStringLiteral("Page Count"),  QStringLiteral("Languages"),   QStringLiteral("Comment"),
        QStringLiteral("Series"),      QStringLiteral("Tags"),        QStringLiteral("Collections"),
        QStringLiteral("ISBN"),        QStringLiteral("ISBNs"),       QStringLiteral("Entry Date"),
        QStringLiteral("Work id"),     QStringLiteral("Date Read")};
    static const QSet<QString> bookCatalogue = {
        QStringLiteral("_id"),      QStringLiteral("title"),          QStringLiteral("author_details"),
        QStringLiteral("isbn"),     QStringLiteral("publisher"),      QStringLiteral("date_published"),
        QStringLiteral("pages"),    QStringLiteral("language"),       QStringLiteral("notes"),
        QStringLiteral("series_details"), QStringLiteral("read"),     QStringLiteral("genre"),
        QStringLiteral("bookshelf"), QStringLiteral("bookshelf_id"),  QStringLiteral("location"),
        QStringLiteral("book_uuid"), QStringLiteral("last_update_date"), QStringLiteral("date_added")};
    // Static like the sets above, because a reference to it is returned.
    static const QSet<QString> none;
    switch (kind) {
    case ForeignKind::Goodreads:
        return goodreads;
    case ForeignKind::LibraryThing:
        return libraryThing;
    case ForeignKind::BookCatalogue:
        return bookCatalogue;
    case ForeignKind::Tellico:
        break;
    }
    return none;
}

} // namespace

CsvTable readForeignTable(const QString &path, ForeignKind kind, ForeignFile &file, const Progress &progress)
{
    CsvTable table = readCsv(path, {.encoding = std::nullopt, .separator = std::nullopt, .progress = progress});
    // Made just to check the header; forEachTableBook builds its own. Record 0 exists because
    // readCsv refuses an empty file.
    const Columns columns(table.record(0), usedColumns(kind));
    switch (kind) {
    case ForeignKind::Goodreads:
        requireColumns(path, kind, columns,
                       {QStringLiteral("Title"), QStringLiteral("Author"), QStringLiteral("ISBN"),
                        QStringLiteral("ISBN13"), QStringLiteral("Exclusive Shelf")});
        break;
    case ForeignKind::LibraryThing:
        requireColumns(path, kind, columns,
                       {QStringLiteral("Title"), QStringLiteral("Primary Author"), QStringLiteral("ISBN")});
        // Tells the preview the column's name; libraryThing reads the places by its own copy of
        // that name, so the two must agree. Goodreads sets none, and its reader leaves placeValue
        // empty.
        file.placeColumn = QStringLiteral("Collections");
        break;
    case ForeignKind::BookCatalogue:
        requireColumns(path, kind, columns, {QStringLiteral("title"), QStringLiteral("author_details")});
        file.placeColumn = QStringLiteral("location");
        break;
    case ForeignKind::Tellico:
        break;
    }
    // The + 1 is the header: 2,000,001 records, a header and 2,000,000 books, still pass. This
    // goes by the record count, before a single book is built, so blank lines count too.
    if (qsizetype(table.recordCount) > maxForeignBooks + 1)
        throw ExchangeError(QStringLiteral("В файле \"%1\" больше %2 книг; разделите его на части.")
                                .arg(QDir::toNativeSeparators(path))
                                .arg(maxForeignBooks));
    return table;
}

namespace {

// Any kind but the first two is read as Book Catalogue's, so callers must keep Tellico away;
// readForeign and ForeignRows branch on it first. `columns` is not const because rest() marks what
// it has seen.
ForeignBook bookOf(ForeignKind kind, Columns &columns, const QStringList &fields, QStringList &leftOut, bool restValues)
{
    ForeignBook book = kind == ForeignKind::Goodreads      ? goodreads(columns, fields)
                     : kind == ForeignKind::LibraryThing ? libraryThing(columns, fields)
                                                         : bookCatalogue(columns, fields);
    columns.rest(fields, book, leftOut, restValues);
    return book;
}

} // namespace

void forEachTableBook(const CsvTable &table, ForeignKind kind, QStringList &leftOut, bool restValues,
                      const BookSink &each)
{
    Columns columns(table.record(0), usedColumns(kind));
    table.forEachRecord([&](int row, const QStringList &fields) {
        if (row == 1)
            return true;
        // A blank line reads as one empty field and is no book. It is passed over but keeps its
        // row number, so the rows given to `each` stay the file's own and tableBook can find them
        // again.
        if (fields.size() == 1 && fields.front().trimmed().isEmpty())
            return true;
        ForeignBook book = bookOf(kind, columns, fields, leftOut, restValues);
        return each(row, book);
    });
}

ForeignBook tableBook(const CsvTable &table, ForeignKind kind, int row, bool restValues)
{
    // The header is split again on each call, which suits a few rows asked for, not a walk through
    // the file.
    Columns columns(table.record(0), usedColumns(kind));
    QStringList leftOut;
    // Rows count from 1 with the header, records from 0: row 2, the one after the header, is
    // record(1). `row` must be one that forEachTableBook gave; nothing here passes over the header
    // or a blank line.
    return bookOf(kind, columns, table.record(std::size_t(row - 1)), leftOut, restValues);
}

} // namespace exchange
