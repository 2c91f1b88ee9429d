#pragma once
// Books from the files other catalogue programs write: Tellico (.tc, a ZIP
// holding tellico.xml and its images, or a bare tellico.xml), Goodreads' CSV
// export, LibraryThing's tab-separated export and Book Catalogue's (and
// NeverTooManyBooks') CSV. Each kind is known by its content, not its name.
// A file is read whole into books in this program's own fields, then goes
// through the CSV import's checks and writing (CsvImport.h): the same cleaning
// of outside text, the same refusals, the same-book rule.

#include "CsvImport.h"
#include "ExchangeError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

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
    QByteArray coverBytes; // the cover as the file holds it, checked to look like a picture
};

struct ForeignFile
{
    ForeignKind kind = ForeignKind::Tellico;
    QString collection;     // the collection's title, where the file has one
    std::vector<ForeignBook> books;
    QStringList leftOut;    // the file's columns with values this program has no field for
    QString placeColumn;    // the file's column that can give places; empty when none
    QStringList placeValues; // the distinct values of that column, in the order met
    qsizetype covers = 0;   // books with a front cover found in the file
    qsizetype missingCovers = 0; // books naming a cover the file does not hold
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

// The books as the CSV import plans them (rows numbered from 2, the books' order).
ImportPlan planForeign(const ForeignFile &file, const ForeignChoices &choices);

// The whole import: the books through runImport, then the front covers of
// the books it added, each re-encoded as covers are kept (CoverPicture.h)
// and given to its book in a second transaction; a cover that cannot be read
// leaves its book without one, counted.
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

// Internal to the readers: the Tellico file, and the tables of the others.
ForeignFile readTellico(const QString &path, const Progress &progress);
ForeignFile readForeignTable(const QString &path, ForeignKind kind, const Progress &progress);
// "Pratchett, Terry" as a person types it: "Terry Pratchett".
QString givenFirst(const QString &name);
// The first four-digit year in a date ("1985-03-01", "March 1985"); empty when none.
QString yearOf(const QString &date);
// The books' cells joined as the CSV import reads them: several values by "; ".
void addPerson(ForeignBook &book, const QString &name, const QString &role);
void addLabel(ForeignBook &book, const QString &label);
void addRest(ForeignBook &book, QStringList &leftOut, const QString &column, const QString &value);

} // namespace exchange
