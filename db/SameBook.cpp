/*
 * Decides whether two books are one and the same, and finds such books in a catalogue. Texts go
 * character by character through one folder into a sink that collects, hashes or compares them, so
 * UTF-8 from the engine and UTF-16 in memory follow one rule. The search for one book compares
 * folded texts directly; the search for repeats sorts digests, then checks the keys of those that
 * meet, and joins books by ISBN last. The set looks digests up in a hash table and reads a
 * catalogue's keys back through the handle it was filled from.
 */
#include "SameBook.h"

#include "BookIsbn.h"
#include "CatalogueDoor.h"
#include "DirectStatement.h"
#include "EngineStop.h"

#include "data/ADO.h"
#include "data/RussianOrder.h"
#include "data/TextFolding.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace samebook {

namespace {

// Feeds folded characters to `sink`, spaces made one and dropped at the ends.
// A text of punctuation only (";", "…") would fold to nothing and be the same
// as every other such text: it is given by its own signs instead, after a
// mark no folded text holds.
template <class Sink>
class Folder
{
public:
    explicit Folder(Sink &sink) : sink_(sink) {}

    // A space is not sent on when met, only noted, and goes out just before the next kept
    // character. So a run shrinks to one space and a trailing one never leaves: "C++ - 2 " comes
    // out as "c++ 2".
    void put(char32_t raw)
    {
        const char32_t c = foldChar(raw);
        if (c == U' ') {
            spacePending_ = started_;
            // Signs are gathered only while nothing has been kept, since finish() uses them just
            // for a text that gave no other character. The raw sign is stored, because its folded
            // form is already a space. Rows of more than 1024 signs are compared by their first
            // 1024.
            if (!started_ && !QChar::isSpace(raw) && signs_.size() < 1024)
                signs_.push_back(raw);
            return;
        }
        if (spacePending_) {
            sink_(U' ');
            spacePending_ = false;
        }
        sink_(c);
        started_ = true;
    }

    void finish()
    {
        // An empty text, or one of spaces alone, sends nothing and so reads the same as a null
        // one.
        if (started_ || signs_.empty())
            return;
        sink_(U'\x1E');
        for (const char32_t c : signs_)
            sink_(c);
    }

private:
    // Held by reference: the result builds up in the caller's sink, which has to outlive the
    // folder.
    Sink &sink_;
    bool started_ = false;
    bool spacePending_ = false;
    std::u32string signs_;
};

template <class Sink>
void foldUtf8(const unsigned char *text, int bytes, Sink &sink)
{
    if (!text)
        return;
    Folder<Sink> folder(sink);
    const unsigned char *end = text + bytes;
    while (text < end)
        folder.put(textfolding::decode(text, end));
    folder.finish();
}

template <class Sink>
void foldUtf16(const QString &text, Sink &sink)
{
    Folder<Sink> folder(sink);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A surrogate pair becomes one code point, because the UTF-8 side decodes whole code
        // points and both sides must feed a sink the same characters. Otherwise a title with a
        // character above U+FFFF would get one digest from the engine's bytes and another from a
        // QString. An unpaired half goes on as it stands.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        folder.put(c);
    }
    folder.finish();
}

// Tells whether a text folds to the given folded text, giving up at the first
// character that differs.
class FoldsTo
{
public:
    explicit FoldsTo(const QString &foldedText) : target_(foldedText.toStdU32String()) {}

    bool operator()(const unsigned char *text, int bytes)
    {
        // One object serves a whole pass over the rows, so position and verdict start anew with
        // each text.
        at_ = 0;
        equal_ = true;
        if (text) {
            Folder<FoldsTo> folder(*this);
            const unsigned char *end = text + bytes;
            while (equal_ && text < end)
                folder.put(textfolding::decode(text, end));
            folder.finish();
        }
        // The length counts too, since a text that ends early never meets a differing character:
        // against the target "abc 2", "ABC" matches three characters of five and is refused. A
        // null text matches only an empty target.
        return equal_ && at_ == target_.size();
    }

    void operator()(char32_t c)
    {
        if (at_ < target_.size() && target_[at_] == c)
            ++at_;
        else
            equal_ = false;
    }

private:
    std::u32string target_;
    std::size_t at_ = 0;
    bool equal_ = true;
};

// A sink that hashes whole code points rather than bytes, so the encoding a text came in leaves no
// trace in the value. The product wraps at 64 bits, as unsigned arithmetic defines.
struct Digest
{
    std::uint64_t value = 14695981039346656037ull; // FNV-1a
    void operator()(char32_t c)
    {
        value = (value ^ c) * 1099511628211ull;
    }
};

// A book as the list shows it: its place by the short name.
constexpr const char *copyColumns =
    "SELECT Books.IDKey, Books.Avtor, Books.Name, "
    "coalesce((SELECT Place.Place FROM Place WHERE Place.IDPlace = Books.Place), ''), "
    "coalesce(Books.Des, '') FROM Books ";

// Reads columns by position, so the order here, in copyColumns and in the fields of Copy must
// change together.
Copy copyAt(const DirectStatement &row)
{
    return {row.integer(0), row.text(1), row.text(2), row.text(3), row.text(4)};
}

// Every book's key, author, title and number in its series (null when none,
// and for every book of a catalogue that keeps no series yet).
const char *booksWithVolumes(sqlite3 *db)
{
    // Asked with the connection open (its statements open it).
    return catalogue::hasTable(db, "BookSeries")
        ? "SELECT Books.IDKey, Books.Avtor, Books.Name, BookSeries.Number FROM Books "
          "LEFT JOIN BookSeries ON BookSeries.Book = Books.IDKey"
        : "SELECT IDKey, Avtor, Name, NULL FROM Books";
}

// A catalogue without the series table and a book without a row in it both give an empty volume,
// which is how a key says "no number".
QString volumeOf(TADOConnection &connection, qint64 book)
{
    if (!catalogue::hasTable(connection.handle(), "BookSeries"))
        return {};
    DirectStatement volume(connection, "SELECT Number FROM BookSeries WHERE Book = ?", TFailure::Reading,
                           QStringLiteral("BookSeries"));
    volume.bind(1, book);
    return volume.next() ? volume.text(0) : QString();
}

bool hasIsbns(TADOConnection &connection)
{
    return catalogue::keepsIsbns(connection.handle());
}

// Books joined into groups, each by the smallest key of its group.
class Groups
{
public:
    // Finds the smallest key of the book's group; a book not seen before is entered as its own
    // root. With 3→2→1, root(3) points 3 straight at 1, steps to 2, then to 1, and returns 1.
    qint64 root(qint64 book)
    {
        auto it = parent_.try_emplace(book, book).first;
        while (it->second != it->first) {
            auto up = parent_.find(it->second);
            it->second = up->second; // halves the path
            it = up;
        }
        return it->first;
    }
    void join(qint64 a, qint64 b)
    {
        a = root(a);
        b = root(b);
        // The larger root is hung under the smaller, so parents have smaller keys than their
        // children: chains cannot loop, and the root is the group's least key. After join(7, 3),
        // join(9, 7) compares the roots 9 and 3 and puts 9 under 3.
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }
    // Holds just the books that were passed to join() or root(), so one that met no other is
    // absent. The map is walked in key order, which leaves each group's members ascending. The
    // root() calls here find keys already entered: they shorten paths but add nothing to the map
    // being walked.
    std::map<qint64, std::vector<qint64>> members()
    {
        std::map<qint64, std::vector<qint64>> groups;
        for (const auto &entry : parent_)
            groups[root(entry.first)].push_back(entry.first);
        return groups;
    }

private:
    std::map<qint64, qint64> parent_;
};

// Joins the books that share an ISBN.
void joinByIsbn(TADOConnection &connection, Groups &groups)
{
    if (!hasIsbns(connection))
        return;
    DirectStatement shared(connection,
                           "SELECT Isbn13, Book FROM BookIsbn WHERE Isbn13 IN "
                           "(SELECT Isbn13 FROM BookIsbn GROUP BY Isbn13 HAVING count(*) > 1) "
                           "ORDER BY Isbn13",
                           TFailure::Reading, QStringLiteral("BookIsbn"));
    QString isbn;
    qint64 first = 0;
    while (shared.next()) {
        const QString now = shared.text(0);
        // Rows of one ISBN stand together thanks to the ORDER BY, so joining each to the first of
        // its run is enough. Books 9, 4 and 12 under one number give join(9, 9), join(9, 4) and
        // join(9, 12), and all end under 4.
        if (now != isbn) {
            isbn = now;
            first = shared.integer(1);
        }
        groups.join(first, shared.integer(1));
    }
}

} // namespace

// Works on one code point without looking at its neighbours; merging spaces is left to Folder. A
// change here alters every key and digest alike, since they all pass through it.
char32_t foldChar(char32_t c)
{
    if (c < 0x80) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            return c;
        if (c >= 'A' && c <= 'Z')
            return c + 32;
        // Signs that are part of a name ("C++", "2+2=5") stay; the rest of
        // ASCII is punctuation, a quote or a space.
        switch (c) {
        case '$': case '+': case '<': case '=': case '>': case '^': case '|': case '~':
            return c;
        default:
            return U' ';
        }
    }
    // A shortcut past the category lookup: this range holds letters alone, which would reach the
    // same fold() through the default branch.
    if (c >= 0x0400 && c <= 0x045F) // Cyrillic letters, the common case
        return textfolding::fold(c);
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format: // soft hyphen, zero-width spaces
        return U' ';
    // Letters and digits come here, and also symbols such as currency and mathematical signs,
    // which therefore count as part of a name outside ASCII too.
    default:
        return textfolding::fold(c);
    }
}

QString folded(const QString &text)
{
    std::u32string out;
    auto sink = [&out](char32_t c) { out.push_back(c); };
    foldUtf16(text, sink);
    return QString::fromStdU32String(out);
}

Key keyOf(const QString &author, const QString &title, const QString &volume)
{
    return {folded(author), folded(title), folded(volume)};
}

bool sameBook(const Identity &a, const Identity &b)
{
    if (a.wanted != b.wanted)
        return false;
    // Two empty ISBNs must not count as equal, or all books without a number would be one book.
    // When ISBNs differ or one is missing, the keys still decide.
    return (!a.isbn.isEmpty() && a.isbn == b.isbn)
        || keyOf(a.author, a.title, a.volume) == keyOf(b.author, b.title, b.volume);
}

QString describe(const Copy &copy)
{
    const QString where = copy.place.isEmpty() ? QStringLiteral("место не указано")
                                               : QStringLiteral("место «%1»").arg(copy.place);
    // The three texts are put in by one arg() call, so a title that itself contains "%3" is left
    // as written. Chained calls would replace it.
    return QStringLiteral("%1 — %2, %3").arg(copy.author, copy.title, where);
}

// The marks between the parts keep their borders in the digest: without them author "ab" with
// title "c" would hash like author "a" with title "bc". The overload taking an Identity must use
// the same marks in the same order.
std::uint64_t keyDigest(const unsigned char *author, int authorBytes, const unsigned char *title,
                        int titleBytes, const unsigned char *volume, int volumeBytes)
{
    Digest digest;
    foldUtf8(author, authorBytes, digest);
    digest(U'\x1F'); // never in a folded text: control characters fold to spaces
    foldUtf8(title, titleBytes, digest);
    // A volume is kept trimmed, and without one nothing is added: books
    // outside series keep the digests they always had.
    if (volume && volumeBytes > 0) {
        digest(U'\x1D');
        foldUtf8(volume, volumeBytes, digest);
    }
    return digest.value;
}

// One pass over the books, each compared as the engine hands it over: no
// text is made for a book that is not the same.
std::vector<Copy> copiesOf(TADOConnection &connection, const Identity &book, qint64 except)
{
    // The wanted key is folded once for the whole pass; the rows are folded on the fly against it.
    const Key key = keyOf(book.author, book.title, book.volume);
    FoldsTo sameAuthor(key.author);
    FoldsTo sameTitle(key.title);
    FoldsTo sameVolume(key.volume);
    std::vector<qint64> found;
    {
        // The query text depends on which tables exist, and that is asked through the handle
        // before any statement has had a chance to open the connection.
        if (!connection.Connected())
            connection.Open();
        DirectStatement books(connection, booksWithVolumes(connection.handle()));
        while (books.next()) {
            // Cheapest refusal first: the title is folded only when the author matches, the volume
            // only when both do. A null volume matches a book without one.
            if (sameAuthor(books.utf8(1), books.bytes(1)) && sameTitle(books.utf8(2), books.bytes(2))
                && sameVolume(books.utf8(3), books.bytes(3))) {
                const qint64 id = books.integer(0);
                if (id != except)
                    found.push_back(id);
            }
        }
    }
    if (!book.isbn.isEmpty() && hasIsbns(connection)) {
        DirectStatement numbered(connection, "SELECT Book FROM BookIsbn WHERE Isbn13 = ?", TFailure::Reading,
                                 QStringLiteral("BookIsbn"));
        numbered.bind(1, book.isbn);
        while (numbered.next()) {
            const qint64 id = numbered.integer(0);
            // A book that matches by key and by ISBN is listed once.
            if (id != except && std::find(found.begin(), found.end(), id) == found.end())
                found.push_back(id);
        }
        // ISBN matches were appended behind the key matches; sorting sets them in their places by
        // key.
        std::sort(found.begin(), found.end());
    }
    std::vector<Copy> copies;
    if (found.empty())
        return copies;
    DirectStatement one(connection, (std::string(copyColumns) + "WHERE Books.IDKey = ?").c_str());
    for (const qint64 id : found) {
        // A prepared statement has to be reset before it can take a new value, so restart()
        // precedes bind().
        one.restart();
        one.bind(1, id);
        // A key whose row can no longer be read is left out rather than returned as an empty copy.
        if (one.next())
            copies.push_back(copyAt(one));
    }
    return copies;
}

// Books are put together by the digest of their key first; a digest shared
// by chance is told apart by the keys themselves. Books sharing an ISBN then
// join their groups.
namespace {

std::vector<std::vector<Copy>> groupsOfRepeats(TADOConnection &connection, catalogue::EngineStop &stop)
{
    std::vector<std::pair<std::uint64_t, qint64>> digests;
    {
        DirectStatement books(connection, booksWithVolumes(connection.handle()));
        while (books.next())
            digests.emplace_back(keyDigest(books.utf8(1), books.bytes(1), books.utf8(2), books.bytes(2),
                                           books.utf8(3), books.bytes(3)),
                                 books.integer(0));
    }
    stop.check();
    // Pairs sort by digest, then by book key, which brings equal digests side by side in ascending
    // key order.
    std::sort(digests.begin(), digests.end());

    Groups joined;
    std::map<qint64, Copy> read;
    DirectStatement one(connection, (std::string(copyColumns) + "WHERE Books.IDKey = ?").c_str());
    const auto readOne = [&one, &read](qint64 id) {
        one.restart();
        one.bind(1, id);
        if (!one.next())
            return false;
        read[id] = copyAt(one);
        return true;
    };
    // Walks runs of equal digests as [first, end). With digests 5, 5, 8 the first run is [0, 2)
    // and its books are read; the run [2, 3) holds one book and costs no query.
    for (std::size_t first = 0; first < digests.size();) {
        std::size_t end = first + 1;
        while (end < digests.size() && digests[end].first == digests[first].first)
            ++end;
        stop.check();
        if (end - first >= 2) {
            std::vector<std::pair<Key, qint64>> books;
            for (std::size_t i = first; i < end; ++i) {
                if (readOne(digests[i].second)) {
                    const Copy &copy = read[digests[i].second];
                    books.emplace_back(keyOf(copy.author, copy.title, volumeOf(connection, copy.key)), copy.key);
                }
            }
            // Each book is joined to the first earlier one with an equal key, and one join
            // suffices because equality carries over. Keys A, B, A, A join the third and the
            // fourth to the first, while B, which merely shares the digest, stays apart.
            for (std::size_t i = 0; i < books.size(); ++i)
                for (std::size_t j = 0; j < i; ++j)
                    if (books[j].first == books[i].first) {
                        joined.join(books[j].second, books[i].second);
                        break;
                    }
        }
        first = end;
    }
    // Works on the same groups, so links chain: if 3 and 7 share a key, and 7 and 9 an ISBN, the
    // result is one group of 3, 7 and 9.
    joinByIsbn(connection, joined);
    stop.check();

    std::vector<std::vector<Copy>> groups;
    for (const auto &[root, members] : joined.members()) {
        std::vector<Copy> group;
        stop.check();
        // Books met by digest are already in `read`; those joined by ISBN alone are fetched now.
        for (const qint64 id : members)
            if (read.count(id) || readOne(id))
                group.push_back(read[id]);
        // Counted after reading, since a group can shrink to one when a row is gone, or hold a
        // single book joined to itself.
        if (group.size() >= 2)
            groups.push_back(std::move(group));
    }

    const RussianOrder order;
    // A group is placed by its first copy, the one with the smallest key. Groups that compare
    // equal keep the order of their roots, as the sort is stable.
    std::stable_sort(groups.begin(), groups.end(), [&order](const auto &a, const auto &b) {
        const int byAuthor = order.compare(a.front().author, b.front().author);
        return byAuthor != 0 ? byAuthor < 0 : order.compare(a.front().title, b.front().title) < 0;
    });
    return groups;
}

} // namespace

std::vector<std::vector<Copy>> repeats(TADOConnection &connection, const std::function<bool()> &keepGoing)
{
    catalogue::EngineStop stop(keepGoing);
    return stop.guard([&] {
        if (!connection.Connected())
            connection.Open();
        // Needs the handle, so it is made only after Open(). It asks `stop` instead of
        // `keepGoing`, so both follow one decision.
        catalogue::EngineStop watching(connection.handle(), [&stop] { return !stop.stopped(); });
        return groupsOfRepeats(connection, stop);
    });
}

} // namespace samebook

namespace samebook {

std::uint64_t keyDigest(const Identity &book)
{
    Digest digest;
    foldUtf16(book.author, digest);
    digest(U'\x1F');
    foldUtf16(book.title, digest);
    // Stored volumes are trimmed, so this one is trimmed as well; a volume of blanks then adds no
    // mark, just like a missing one.
    const QString volume = book.volume.trimmed();
    if (!volume.isEmpty()) {
        digest(U'\x1D');
        foldUtf16(volume, digest);
    }
    return digest.value;
}

BookSet::~BookSet()
{
    // Finalizing null does nothing, so a set that never read a book back needs no check. SQLite
    // will not fully close a connection with live statements, so the set should go before its
    // handle is closed.
    sqlite3_finalize(readBack_);
}

bool BookSet::addCatalogue(sqlite3 *db)
{
    // Entries keep a book's key but not its catalogue, and are read back through this one handle.
    db_ = db;
    const bool wantedKept = catalogue::hasTable(db, "BookStatus");
    const QByteArray sql = QByteArray(booksWithVolumes(db))
        + (wantedKept ? " WHERE Books.IDKey IN (SELECT Book FROM BookStatus WHERE Wanted = 1)" : " WHERE 0");
    // Twice: the books on the shelf, then the wanted ones.
    for (const bool wanted : {false, true}) {
        if (wanted && !wantedKept)
            break;
        QByteArray each = sql;
        // The shelf pass turns the condition round, or drops it when no wanted marks are kept, so
        // that all books then count as on the shelf.
        if (!wanted)
            each.replace(" WHERE Books.IDKey IN", " WHERE Books.IDKey NOT IN").replace(" WHERE 0", "");
        sqlite3_stmt *books = nullptr;
        if (sqlite3_prepare_v2(db, each.constData(), -1, &books, nullptr) != SQLITE_OK)
            return false;
        const SqliteStatement owner(books);
        int rc;
        while ((rc = sqlite3_step(books)) == SQLITE_ROW)
            insert({keyDigest(sqlite3_column_text(books, 1), sqlite3_column_bytes(books, 1),
                              sqlite3_column_text(books, 2), sqlite3_column_bytes(books, 2),
                              sqlite3_column_text(books, 3), sqlite3_column_bytes(books, 3)),
                    wanted, sqlite3_column_int64(books, 0), {}});
        // Stepping ends with SQLITE_DONE when the rows run out; any other code is an error. Books
        // inserted up to then stay in the set.
        if (rc != SQLITE_DONE)
            return false;
    }

    if (!catalogue::keepsIsbns(db))
        return true; // an older catalogue: no book has an ISBN
    sqlite3_stmt *numbers = nullptr;
    // The second column picks the set. DISTINCT covers the pair, so an ISBN borne by a shelf book
    // and a wanted one enters both.
    const char *numbersSql = wantedKept
        ? "SELECT DISTINCT Isbn13, Book IN (SELECT Book FROM BookStatus WHERE Wanted = 1) FROM BookIsbn"
        : "SELECT DISTINCT Isbn13, 0 FROM BookIsbn";
    if (sqlite3_prepare_v2(db, numbersSql, -1, &numbers, nullptr) != SQLITE_OK)
        return false;
    const SqliteStatement numbersOwner(numbers);
    int rc;
    while ((rc = sqlite3_step(numbers)) == SQLITE_ROW)
        isbns_[sqlite3_column_int(numbers, 1) ? 1 : 0].insert(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(numbers, 0)),
                              sqlite3_column_bytes(numbers, 0)));
    isbns_[0].remove(QString());
    isbns_[1].remove(QString());
    return rc == SQLITE_DONE;
}

bool BookSet::keyOfCatalogueBook(qint64 id, Key &key)
{
    const char *sql = catalogue::hasTable(db_, "BookSeries")
        ? "SELECT Avtor, Name, (SELECT Number FROM BookSeries WHERE Book = IDKey) FROM Books WHERE IDKey = ?"
        : "SELECT Avtor, Name, NULL FROM Books WHERE IDKey = ?";
    // Prepared at the first need and reused for later books.
    if (!readBack_ && sqlite3_prepare_v2(db_, sql, -1, &readBack_, nullptr) != SQLITE_OK) {
        failed_ = true;
        return false;
    }
    sqlite3_reset(readBack_);
    sqlite3_bind_int64(readBack_, 1, id);
    const int rc = sqlite3_step(readBack_);
    if (rc != SQLITE_ROW) {
        // SQLITE_DONE means the book is gone, which is no failure. Once raised, failed_ is never
        // lowered.
        failed_ = failed_ || rc != SQLITE_DONE;
        return false;
    }
    const auto text = [this](int column) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(readBack_, column)),
                                 sqlite3_column_bytes(readBack_, column));
    };
    key = keyOf(text(0), text(1), text(2));
    return true;
}

// The table's size is a power of two, so the mask takes the place of a remainder: with 1024 slots,
// digest 2050 starts at slot 2. A taken slot sends the search to the next, and from 1023 back to
// 0. The loop ends because insert() keeps at least half the slots free.
void BookSet::place(std::int32_t index)
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = entries_[std::size_t(index)].digest & mask;
    while (slots_[slot] >= 0)
        slot = (slot + 1) & mask;
    slots_[slot] = index;
}

void BookSet::insert(Entry entry)
{
    entries_.push_back(std::move(entry));
    // The first entry makes 1024 slots and the 513th, as 1026 > 1024, makes 2048. A new size means
    // a new mask, so all entries are placed again, the one just added among them.
    if (entries_.size() * 2 > slots_.size()) {
        slots_.assign(std::max<std::size_t>(1024, slots_.size() * 2), -1);
        for (std::size_t i = 0; i < entries_.size(); ++i)
            place(std::int32_t(i));
    } else {
        place(std::int32_t(entries_.size() - 1));
    }
}

bool BookSet::contains(const Identity &book)
{
    if (!book.isbn.isEmpty() && isbns_[book.wanted ? 1 : 0].contains(book.isbn))
        return true;
    // Without slots the mask would wrap to all ones and the probe would read past an empty table.
    if (slots_.empty())
        return false;
    const std::uint64_t digest = keyDigest(book);
    const std::size_t mask = slots_.size() - 1;
    std::optional<Key> wanted; // made only when digests meet
    // A free slot ends the search. That holds because entries are never removed: a hole left in a
    // chain would hide those behind it.
    for (std::size_t slot = digest & mask; slots_[slot] >= 0; slot = (slot + 1) & mask) {
        const Entry &entry = entries_[std::size_t(slots_[slot])];
        if (entry.digest != digest || entry.wanted != book.wanted)
            continue;
        if (!wanted)
            wanted = keyOf(book.author, book.title, book.volume);
        Key key;
        // Zero marks a book added in hand, whose texts are in the entry; any other key is read
        // from the catalogue. A book that cannot be read is passed over, and the search goes on.
        if (entry.catalogueKey == 0)
            key = keyOf(entry.book.author, entry.book.title, entry.book.volume);
        else if (!keyOfCatalogueBook(entry.catalogueKey, key))
            continue;
        if (key == *wanted)
            return true;
    }
    return false;
}

void BookSet::add(const Identity &book)
{
    if (!book.isbn.isEmpty())
        isbns_[book.wanted ? 1 : 0].insert(book.isbn);
    insert({keyDigest(book), book.wanted, 0, book});
}

} // namespace samebook
