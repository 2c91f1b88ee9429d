#pragma once
// A book with all its facts: the row of Books and what the tables beside it
// keep (its ISBN and the details). Every path that writes books writes them
// through here, on an open catalogue handle (the program's connection, a
// tool's, a test's): the editor (whose own row goes through the main window's
// query, its facts beside it through writeFacts), the CSV import, the Jet
// writer, the old-catalogue merge, the scanning window, moving found books.
// Another copy of the program may write the same file: a change or a
// deletion goes through only while the book still holds what its writer saw.

#include "BookDetails.h"
#include "Isbn.h"
#include "data/SqliteHandles.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

namespace catalogue {

// What the tables beside Books keep of a book. Empty texts and 0 numbers
// are facts not given.
struct BookFacts
{
    QString isbn; // as typed; "" when it has none
    QList<BookPerson> people; // beside the author, in order
    QString city;
    QString publisher;
    int year = 0;
    int pages = 0;
    QString language; // "" is Russian
    QString series;   // the series or set it belongs to, by name
    QString volume;   // its number there: "3", "3а", "12.1"
    int seriesVolumes = 0;   // how many volumes the set has; 0: not known
    QString seriesFullTitle; // the series' full title
    QStringList labels;
    Reading reading = Reading::Unread;
    bool wanted = false;
    QString cover; // the name of its cover picture (CoverStore.h); "" when it has none
    bool operator==(const BookFacts &) const = default;
};

struct Book
{
    qint64 key = 0; // 0: not written yet, the catalogue gives it one
    QString author;
    QString title;
    qint64 place = 0;  // the IDPlace it stands at
    QString placeName; // its short name, as read; writes go by `place`
    QString note;
    BookFacts facts;

    // What a person sees of the book: everything but the keys.
    bool sameAsSeen(const Book &other) const
    {
        return author == other.author && title == other.title && placeName == other.placeName
            && note == other.note && facts == other.facts;
    }
};

// The book with this key and all its facts; nothing when there is none.
std::optional<Book> readBook(sqlite3 *db, qint64 key);
// Only what the tables beside Books keep of it (empty facts for no book).
BookFacts readFacts(sqlite3 *db, qint64 key);

// Whether the catalogue keeps the details: one read as it is, not yet
// brought to the version that does, has no tables for them.
bool keepsDetails(sqlite3 *db);

// Adds books one after another, its statements prepared once; in the
// caller's transaction.
class BookAdder
{
public:
    // Kept: each book keeps the key it has (a transfer of a whole catalogue);
    // Assigned: the catalogue gives each one a new key.
    enum class Keys { Assigned, Kept };
    explicit BookAdder(sqlite3 *db, Keys keys = Keys::Assigned);
    ~BookAdder();
    BookAdder(const BookAdder &) = delete;
    BookAdder &operator=(const BookAdder &) = delete;

    // Writes the book and its facts and gives its key. `doing` says
    // what a failure was doing ("записать книгу из строки 12").
    qint64 add(const Book &book, const QString &doing);
    // The book's ISBN as typed, for a writer that has already read it.
    qint64 add(const Book &book, const std::optional<Isbn> &isbn, const QString &doing);
    // The same, `doing` asked only when a failure is said: a writer of many
    // books names the row without making that text for each of them.
    qint64 add(const Book &book, const std::optional<Isbn> &isbn, const std::function<QString()> &doing);

private:
    struct Statements;
    sqlite3 *db_;
    Keys keys_;
    std::unique_ptr<Statements> statements_;
};

// Writes the facts of the book with this key in place of those it had; in
// the caller's transaction (the editor's, with the row it has just posted).
// A series or label not known yet is added; the series' number of volumes
// and full title are set when the facts give them. Raises, naming the
// field, when checkFacts() refuses them.
void writeFacts(sqlite3 *db, qint64 key, const BookFacts &facts);

// Whether the facts give any detail beyond the ISBN.
bool hasDetails(const BookFacts &facts);

// Why the facts cannot be kept, naming the field; "" when they can.
QString checkFacts(const BookFacts &facts);

// "Серия: ...", "Участники: ..." for each detail the facts give, as the
// field table captions them; for messages that show a book.
QStringList describeFacts(const BookFacts &facts);

// The wanted books with this 13-digit ISBN, by key.
QList<qint64> wantedWithIsbn(sqlite3 *db, const QString &isbn13);

// Every series and every label with its key, in the order of their folded names.
struct NamedKey
{
    qint64 key = 0;
    QString name;
};
QList<NamedKey> namedSeries(sqlite3 *db);
QList<NamedKey> namedLabels(sqlite3 *db);
// Only their names.
QStringList seriesNames(sqlite3 *db);
QStringList labelNames(sqlite3 *db);

enum class WriteResult { Written, ChangedMeanwhile, Gone };

// Changes the book `seen.key` to `typed`, in a transaction of its own, only
// while it still holds what `seen` shows.
WriteResult changeBook(sqlite3 *db, const Book &seen, const Book &typed);
// Deletes the book, with its facts, only while it still holds what `seen` shows.
WriteResult deleteBook(sqlite3 *db, const Book &seen);

// A book as a list showed it, its place by the short name.
struct ShownBook
{
    qint64 key = 0;
    QString author;
    QString title;
    QString place;
    QString note;
};

// Puts books at another place, each only while it still holds what the list
// showed; in the caller's transaction, its statements prepared once.
class BookPlacer
{
public:
    explicit BookPlacer(sqlite3 *db);
    WriteResult place(const ShownBook &book, qint64 placeKey);

private:
    sqlite3 *db_;
    SqliteStatement move_;
    SqliteStatement there_;
};

} // namespace catalogue
