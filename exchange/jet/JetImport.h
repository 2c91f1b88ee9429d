#pragma once
// Bringing a catalogue kept by the older Windows program (a Jet "db.mdb" with
// the tables Books and Place) into a new catalogue file of ours.
//
// The Jet file is read by our own reader (JetReader.h, beside this), which checks
// every page against the format and says what it found wrong and where. A
// damaged file (a fault the reader found, a table or column name the
// catalogue never has in place of its own, a key read twice) is refused,
// unless the caller asks to salvage what could be read. What our schema
// refuses is repaired and reported; no book is ever dropped. The new file
// appears only when everything was written.

#include "Catalogue.h"
#include "data/DataError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace jetimport {

// Every refusal and failure; nothing was written when it is raised.
class ImportError : public Exception
{
public:
    using Exception::Exception;
};

// The caller's progress asked to stop; nothing was written.
class ImportCancelled : public ImportError
{
public:
    ImportCancelled() : ImportError(QStringLiteral("Перенос каталога отменён; ничего не изменено.")) {}
};

struct ReaderOptions
{
    // Write every book of a damaged file that could be read, and report what
    // is missing, instead of refusing the file.
    bool salvage = false;
    // Called after each book read with the books read and the file's own
    // count of them (0 when it could not be had); false stops the reading
    // with ImportCancelled.
    std::function<bool(qint64 read, qint64 held)> progress;
};

// A key as the old file gave it.
struct OldKey
{
    enum Kind { Missing, Number, Unreadable };
    Kind kind = Missing;
    std::int64_t number = 0;
    QString raw; // the text of an unreadable value, for the report
};

struct OldPlace
{
    OldKey id;
    QString place; // short name
    QString des;   // full name
    bool blank = false; // none of the catalogue's columns, key included
    QString complaint;  // what of this row the reader could not read
};

struct OldBook
{
    OldKey id;
    QString avtor;
    QString name;
    OldKey place;
    QString des;
    bool blank = false; // none of the catalogue's columns, key included
    QString complaint;  // what of this row the reader could not read
};

// How the reading of one table went. A Jet row always has its key, so a row
// with none of the catalogue's columns is unreadable bytes, not a row.
struct TableReading
{
    QStringList columns;              // as the table's definition names them
    std::optional<std::int64_t> held; // the file's own count; none when it could not be had
    int blankRows = 0;
    int unreadableLines = 0;          // rows the reader could not take apart
    std::vector<std::int64_t> unreadKeys; // keys such rows still show
    QStringList problems;             // what the reader found wrong, and where
};

// The rows of the old file, NULL and "" both read as "".
struct OldCatalogue
{
    bool hasPlaceTable = true;
    QStringList otherTables; // tables beside Books and Place, as the file names them
    std::vector<OldPlace> places;
    std::vector<OldBook> books;
    // Whether any row of Books had one of the catalogue's columns.
    bool booksHaveCatalogueColumns = false;
    bool placesHaveCatalogueColumns = false;

    TableReading placeReading;
    TableReading bookReading;
    QStringList fileProblems; // a file that ends inside a page, complaints listing its tables
    bool endsInsidePage = false;

    // One row by column name (in any case; NULL left out), other columns
    // ignored.
    void addPlaceObject(const QJsonObject &row);
    void addBookObject(const QJsonObject &row);
    // The same from the value of each column by its lower-case name
    // (Undefined for a column that is not there or is NULL).
    using Cell = std::function<QJsonValue(QLatin1String lowerCaseName)>;
    void addPlaceCells(const Cell &cell);
    void addBookCells(const Cell &cell);
    // The same from one JSON object on a line; raises ImportError on a line
    // that is not such an object.
    void addPlaceRow(const QByteArray &jsonLine);
    void addBookRow(const QByteArray &jsonLine);
};

struct ImportReport
{
    int placesRead = 0;
    int booksRead = 0;
    int placesWritten = 0;
    int booksWritten = 0;
    // Only what a damaged file gave (salvage): the lines then start with what is missing.
    bool partial = false;
    // Counts read, every repair (one line each), counts written.
    QStringList lines;
};

// The user tables of the Jet file; raises on a missing, non-Jet or
// unreadable file.
QStringList jetTables(const QString &jetPath, const ReaderOptions &options = {});

// Reads Books and (when present) Place with their columns and the file's own
// counts of them. Raises on a missing file, a file that is not Jet 4, and a
// file without Books; what else went wrong is kept in the result (see
// damageOf).
OldCatalogue readJetCatalogue(const QString &jetPath, const ReaderOptions &options = {});

// Why the file cannot be taken whole, one reason a line; empty when it can:
// it was not read to the end, a known table or column is missing while one
// the catalogue never has is there, or a key occurs twice in a table.
QStringList damageOf(const OldCatalogue &old);

// The refusal of a damaged file: the books it holds and those read, the
// reasons, and what its owner can do.
QString damagedFileMessage(const QString &jetPath, const OldCatalogue &old, const QStringList &reasons);

// The refusal of a file without Books that holds other tables (old.otherTables):
// the name of Books may be what was damaged.
QString booksNameDamagedMessage(const QString &jetPath, const OldCatalogue &old);

// Raises when the target already exists or its folder does not.
void checkTarget(const QString &targetPath);

// Repairs what our schema refuses and writes a new catalogue at targetPath in
// one transaction, under a temporary name beside it renamed at the end.
// Refuses an existing target, and a Books table that has none of the
// catalogue's columns. On any failure no file is left behind.
ImportReport writeCatalogue(const OldCatalogue &old, const QString &targetPath);

// readJetCatalogue then writeCatalogue, refusing an existing target before
// anything is read, and a damaged file unless options.salvage asks to write
// what could be read (the report then starts with what is missing; of rows
// sharing a key the first is written).
ImportReport importJetCatalogue(const QString &jetPath, const QString &targetPath,
                                const ReaderOptions &options = {});

// The writing half of importJetCatalogue, for a caller that read the file
// itself (the program, which shows its progress and asks before salvaging).
ImportReport writeReadCatalogue(const QString &jetPath, OldCatalogue old, const QString &targetPath, bool salvage);

// The writer's tag in the name of the temporary file beside the target (see
// FileBeside), by which a later run finds what a killed one left.
inline const QString temporaryTag = QStringLiteral("import");

// The placeholders the repairs write.
inline const QString noPlaceName = QStringLiteral("Без места");
inline const QString untitledName = QStringLiteral("Без названия");
inline const QString noAuthorName = QStringLiteral("Без автора");

using catalogue::maxShortText;

} // namespace jetimport
