#pragma once
// Books from the files other catalogue programs write: Tellico (.tc, a ZIP
// holding tellico.xml and its images, or a bare tellico.xml), Goodreads' CSV
// export, LibraryThing's tab-separated export and Book Catalogue's (and
// NeverTooManyBooks') CSV. Each kind is known by its content, not its name.
// The preview reads the file through once for what it says of it, keeping no
// book; the import reads it again, each book made into a row of this
// program's CSV columns and handed to the CSV import's checks and writing
// (RowSource.h) as it comes: the same cleaning of outside text, the same
// refusals, the same-book rule.

#include "CsvImport.h"
#include "ExchangeError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace exchange {

enum class ForeignKind { Tellico, Goodreads, LibraryThing, BookCatalogue };

// The kind as the preview names it: "Tellico", "Goodreads (CSV)"...
QString foreignKindName(ForeignKind kind);

// The largest tellico.xml a file may unpack to, and the most books it may hold.
inline constexpr qint64 maxTellicoXmlBytes = qint64(512) << 20;
inline constexpr qsizetype maxForeignBooks = 2'000'000;

struct ForeignBook
{
    std::array<QString, fieldCount> cells; // in this program's fields, as its CSV writes them
    QString placeValue;  // the file's own place for it (Tellico's location, a LibraryThing collection)
    bool toRead = false; // on the other program's "to read" shelf
    QStringList rest;    // "Поле: значение" of its values this program has no field for
    QString cover;       // the name of its front cover among the file's images
};

// A file as the preview read it: what it says of it, and where the import reads it again.
struct ForeignFile
{
    ForeignKind kind = ForeignKind::Tellico;
    QString path;
    QString collection;     // the collection's title, where the file has one
    qsizetype bookCount = 0;
    QStringList leftOut;    // the file's columns with values this program has no field for
    QString placeColumn;    // the file's column that can give places; empty when none
    QStringList placeValues; // the distinct values of that column, in the order met
    qsizetype covers = 0;   // books with a front cover found in the file
    qsizetype missingCovers = 0; // books naming a cover the file does not hold
    std::optional<CsvTable> table; // a table's bytes as read (shared by copies); Tellico's file is opened again
};

// Which of these kinds the file is, from its first bytes (and for a ZIP, its
// list of entries); nothing when it is none of them.
std::optional<ForeignKind> recogniseForeign(const QString &path);

// Reads the whole file. Raises ExchangeError, in Russian, naming the file and
// the cause, when it is not one of these kinds, is damaged or hostile (an XML
// entity, an archive that unpacks too large, an image that is no picture), is
// a Tellico collection of something other than books, or lacks columns its
// kind must have.
ForeignFile readForeign(const QString &path, const Progress &progress = {});

// What the preview lets the user choose.
struct ForeignChoices
{
    QString place = noPlaceName;   // the place of every book, when not from the column
    bool placesFromColumn = false; // the file's place column names the places (made on the way)
    bool toReadAsWanted = true;    // "to read" is a book to buy; otherwise one on the shelf not read
    bool restToNote = false;       // the values left out are added to the note
    bool addExisting = false;      // as ImportPlan::addExisting
};

// The book as a row of this program's CSV columns (catalogue::csvFields' order).
QStringList foreignRow(const ForeignBook &book, const ForeignChoices &choices);

// The whole import: the file read again, its books through importRows
// (rows numbered as in the file: a table's row, 1 for its header; a Tellico
// entry's number), then the front covers of the books it added, each
// re-encoded as covers are kept (CoverPicture.h) and given to its book in a
// second transaction; a cover that cannot be read leaves its book without
// one, counted. Raises ExchangeError, having written nothing, when the file
// is no longer what the preview read.
struct ForeignReport
{
    ImportReport books;
    qsizetype coversAdded = 0;
    qsizetype coversRefused = 0;
    QStringList lines() const;
};
ForeignReport importForeign(const QString &cataloguePath, const ForeignFile &file, const ForeignChoices &choices,
                            const Progress &progress = {});

// The preview's words: the kind, the collection, how many books, the columns left out.
QStringList foreignSummary(const ForeignFile &file);

// Internal to the readers and the import.
// Each book of a file in turn with its row (a table's; a Tellico entry's
// number, from 1), until it returns false.
using BookSink = std::function<bool(int row, ForeignBook &book)>;

// The front covers a Tellico file holds, by name: the images/ entries of its
// ZIP, or the images inside a bare XML, kept while its books are read.
class TellicoZip;
class TellicoCovers
{
public:
    explicit TellicoCovers(const QString &path);
    ~TellicoCovers();
    // The cover's bytes as the file holds them, nothing when it holds none
    // of that name. Raises ExchangeError when it unpacks to more than a
    // picture may be or is damaged.
    std::optional<QByteArray> read(const QString &name);
    QHash<QString, QByteArray> embedded; // filled by forEachTellicoBook

private:
    std::unique_ptr<TellicoZip> zip_;
};

// Tellico's books; `file` gets the collection's title and place column and
// the fields left out. Without `covers` (the preview) the covers the books
// name are looked for, counted in `file` and refused when they are not
// pictures; with it, the images inside a bare XML that books name are kept there.
void forEachTellicoBook(const QString &path, ForeignFile &file, const BookSink &each, const Progress &progress,
                        TellicoCovers *covers);
// The other kinds: the file read as a table, its kind's columns required
// (`file` gets its place column), and its books: the columns of values
// left out to `leftOut`, their values to each book's rest when `restValues`.
CsvTable readForeignTable(const QString &path, ForeignKind kind, ForeignFile &file, const Progress &progress);
void forEachTableBook(const CsvTable &table, ForeignKind kind, QStringList &leftOut, bool restValues,
                      const BookSink &each);
// The book of one row of the table (its row as forEachTableBook gives it), read again.
ForeignBook tableBook(const CsvTable &table, ForeignKind kind, int row, bool restValues);
// "Pratchett, Terry" as a person types it: "Terry Pratchett".
QString givenFirst(const QString &name);
// The first four-digit year in a date ("1985-03-01", "March 1985"); empty when none.
QString yearOf(const QString &date);
// The books' cells joined as the CSV import reads them: several values by "; ".
void addPerson(ForeignBook &book, const QString &name, const QString &role);
void addLabel(ForeignBook &book, const QString &label);
void addRest(ForeignBook &book, QStringList &leftOut, const QString &column, const QString &value);

} // namespace exchange
