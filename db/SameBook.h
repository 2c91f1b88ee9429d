#pragma once
// "The same book": two books are the same when their authors read alike and
// their titles read alike once folded: case ignored (Russian rules), "ё" as
// "е", punctuation and quotes as spaces, runs of spaces as one, no spaces at
// the ends ("Пушкин А.С." is "Пушкин А. С.", "Поттер-2" is "Поттер 2").
// Nothing of it is stored: it is worked out whenever it is asked, so books
// written by any copy of the program count alike.
//
// The rule lives here and only here: keyOf() and sameBook() for books in
// hand, copiesOf() and repeats() for the catalogue. Equal ISBNs (their
// 13-digit forms) make two books the same too, whatever their authors and
// titles; a book without an ISBN is matched by its key alone. Two volumes of
// one set (the same author and title, different numbers in their series)
// are not the same book: the number is part of the key. Nor are a wanted
// book and one on the shelf: the import adds the one beside the other, the
// editor asks.

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TADOConnection;
struct sqlite3;
struct sqlite3_stmt;

namespace samebook {

// One character as the rule sees it: letters folded as textfolding::fold()
// does; punctuation, quotes, spaces and control characters a space.
char32_t foldChar(char32_t c);

// The text as the rule compares it.
QString folded(const QString &text);

// What the rule compares of a book.
struct Identity
{
    QString author;
    QString title;
    QString isbn = {}; // the 13-digit form; empty when the book has none
    QString volume = {}; // its number in its series; empty when it has none
    bool wanted = false; // not on the shelf yet: never the same as a book that is
};

// The folded author and title: books are the same when their keys are equal.
struct Key
{
    QString author;
    QString title;
    QString volume;
    bool operator==(const Key &) const = default;
};

Key keyOf(const QString &author, const QString &title, const QString &volume = {});

bool sameBook(const Identity &a, const Identity &b);

// A book of the catalogue the rule found, as the main list shows it.
struct Copy
{
    qint64 key = 0;
    QString author;
    QString title;
    QString place; // short name; empty when its place is gone
    QString note;
};

// "Пушкин А. С. — Евгений Онегин, место «Полка»".
QString describe(const Copy &copy);

// The books of the catalogue that are the same as `book` by key or by ISBN,
// in the order they were added, leaving out
// the book with the key `except` (0 leaves out none). Raises EDatabaseError.
std::vector<Copy> copiesOf(TADOConnection &connection, const Identity &book, qint64 except = 0);

// Every group of two or more books that are the same, each by key, a group
// holding every book joined to it by a key or an ISBN; the groups
// in Russian order of author and title. Raises EDatabaseError. `keepGoing`,
// when given, is asked every few milliseconds; once it says no, EAbort is raised.
std::vector<std::vector<Copy>> repeats(TADOConnection &connection, const std::function<bool()> &keepGoing = {});

// A 64-bit digest of a book's key, straight from the UTF-8 the engine keeps
// (null reads as empty): equal keys give equal digests. For sets of many books.
std::uint64_t keyDigest(const unsigned char *author, int authorBytes, const unsigned char *title,
                        int titleBytes, const unsigned char *volume = nullptr, int volumeBytes = 0);

// The same digest from texts in hand.
std::uint64_t keyDigest(const Identity &book);

// Many books, to tell quickly whether a book is among them: a digest per
// book is kept, and books whose digests meet are compared by their keys (the
// catalogue's read back by their key when needed); their ISBNs are kept apart.
class BookSet
{
public:
    BookSet() = default;
    BookSet(const BookSet &) = delete;
    BookSet &operator=(const BookSet &) = delete;
    ~BookSet();

    // Every book of the catalogue open on `db`; the handle must stay open
    // while the set is asked. False when the engine fails (its error is on `db`).
    bool addCatalogue(sqlite3 *db);
    // Whether a book the same as `book` is in the set. False too when the
    // engine fails reading a catalogue book back (`failed()` then says so).
    bool contains(const Identity &book);
    void add(const Identity &book);
    bool failed() const { return failed_; }

private:
    struct Entry
    {
        std::uint64_t digest = 0;
        bool wanted = false;
        qint64 catalogueKey = 0; // a book of the catalogue, read back when needed
        Identity book;           // a book added in hand (its texts shared, not copied)
    };
    void insert(Entry entry);
    void place(std::int32_t index);
    bool keyOfCatalogueBook(qint64 id, Key &key);

    // Entries, and an open-addressing table of their indices by digest
    // (equal digests sit in the following slots): one block of memory each.
    std::vector<Entry> entries_;
    std::vector<std::int32_t> slots_;
    QSet<QString> isbns_[2]; // of the books on the shelf, of the wanted ones
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *readBack_ = nullptr;
    bool failed_ = false;
};

} // namespace samebook
