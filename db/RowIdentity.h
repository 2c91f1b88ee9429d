#pragma once
// Identities that travel between catalogues, kept for every writer. Each row
// of the kinds declared in kinds() (places, people, series, labels, books,
// loans) has, in the
// table RowIdentity beside it, an identity that another catalogue with the
// same row shares, the digest of its values as this program last saw them
// and when that was (UTC), and the digest both sides agreed on at the last
// merge (its base). Nothing is kept in Books or Place and no trigger watches
// them: a row whose values no longer match its digest was changed since (by
// an older copy, the Jet import, a plain SQLite tool) and counts as changed
// when it is next seen; a recorded row that is gone was deleted then (the
// deletion is kept in RowDeleted); a row with no record is new.
//
// A new row's identity is derived from its kind, key and values at the time
// it is first seen, so that a copy read in memory for a merge and the same
// file read later on disk give the same row the same identity.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/SqliteHandles.h"

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace identity {

// One value column of a kind, after its key. A reference holds the key of a
// row of another kind (declared before it), compared across catalogues by
// that row's identity.
struct Column
{
    QString caption;     // as the merge preview shows it
    int refersTo = -1;   // the index of the kind in kinds(); -1: a plain value
    // A column a later version brought: while NULL it leaves the digest as
    // it was before, so rows recorded then do not all read as changed.
    bool nullKeepsDigest = false;
};

// A kind of row that is merged: what is read, what it is called, how a row is
// written and removed through the catalogue's owner of that fact.
struct RowKind
{
    const char *name;        // in RowIdentity.Kind: "book"
    const char *table;       // the table whose key is the row's: "Books"
    const char *key;         // that key's column: "IDKey"
    QString plural;          // "Книги"
    const char *select;      // the key, then every column, for every row, in key order
    const char *selectOne;   // the same for the row whose key is ?1
    const char *selectAfter; // the same for the rows whose key is above ?1, in key order
    std::vector<Column> columns;
    // Adds the row (key 0) or writes it over the row with `key`; gives its key.
    qint64 (*write)(sqlite3 *db, qint64 key, const QVariantList &values);
    void (*remove)(sqlite3 *db, qint64 key);
    // How one row reads in a list ("Толстой Л. Н. — Война и мир"), from its
    // shown values (references already shown as their rows).
    QString (*describe)(const QStringList &shown);
    // Whether rows here still refer to the row with the key ?1 (a place with
    // books): then it is never deleted. Null for kinds nothing refers to so.
    const char *inUse = nullptr;
    // The key of the row here that a new row with these values would clash
    // with by a unique name; 0 for none. Null for kinds without one.
    qint64 (*sameNamed)(sqlite3 *db, const QVariantList &values) = nullptr;
    // Writes over the row `key` only what differs from `was`, its values as
    // they stand (a book's facts are several tables). Null: write() is used.
    void (*writeOver)(sqlite3 *db, qint64 key, const QVariantList &values, const QVariantList &was) = nullptr;
};

// Every kind, referenced kinds before those that refer to them. The one
// declaration of what a merge carries. A book carries its facts (ISBN,
// people, imprint, series and number, labels by name, status) as columns of
// its own, written through the books' owner (db/Book.h).
const std::vector<RowKind> &kinds();
enum KindIndex { Place = 0, Person = 1, Series = 2, Label = 3, Book = 4, Loan = 5 };

// Whether the catalogue keeps identities (a file not yet upgraded has none).
bool available(sqlite3 *db);

// A row's identity: 16 bytes, kept in the file as 32 hex digits.
struct Uid
{
    std::array<std::uint8_t, 16> bytes{};
    bool operator==(const Uid &) const = default;
    auto operator<=>(const Uid &) const = default;
    QString text() const;
    // From 32 hex digits; false when they are not.
    static bool fromText(const unsigned char *text, int size, Uid &uid);
};
size_t qHash(const Uid &uid, size_t seed = 0);

// A time the records carry: UTC, ISO 8601 with milliseconds, 24 characters.
struct Time
{
    std::array<char, 24> chars{};
    Time() = default;
    explicit Time(const QString &text);
    Time(const unsigned char *text, int size);
    QString text() const;
    bool isEmpty() const { return chars[0] == 0; }
    auto operator<=>(const Time &) const = default;
    bool operator==(const Time &) const = default;
};

// A row as one side sees it.
struct Row
{
    qint64 key = 0;
    Uid uid;
    std::int64_t digest = 0; // of the values now, references by identity
    std::int64_t base = 0;   // agreed at the last merge (at first sight before)
    Time changedAt;
    enum class Seen : std::uint8_t { Recorded, New, Changed } seen = Seen::Recorded;
};

struct KindRows
{
    std::vector<Row> rows; // in key order
    QHash<Uid, int> byUid;
    struct Deleted
    {
        Time at;
        std::int64_t digest = 0; // of the values last seen
    };
    QHash<Uid, Deleted> deleted; // kept and newly found
    QList<Uid> newlyDeleted;     // recorded rows found gone now
    QList<Uid> revived;          // deleted identities whose row is back
};

// Every merged row of a catalogue, with what changed since it was last seen.
struct Side
{
    std::vector<KindRows> kinds; // as kinds()
    const Row *find(int kind, const Uid &uid) const;
    const Row *atKey(int kind, qint64 key) const;
};

// Thrown by readSide() when its `keepGoing` says to stop.
struct Stopped
{
};

// Reading in short read transactions: after every `rows` rows of a kind the
// reading of it stops, `between` is called (it ends the read transaction and
// begins the next, or throws), and the reading goes on after the last key read.
struct Chunks
{
    int rows;
    std::function<void()> between;
};

// Reads the catalogue's rows and records; nothing is written. `now` is the
// time given to what is found changed, new or gone. `keepGoing`, when given,
// is asked every few thousand rows; once it says no, Stopped is thrown.
Side readSide(sqlite3 *db, const QString &now, const std::function<bool()> &keepGoing = {},
              const Chunks *chunks = nullptr);
// Writes what readSide() found (new records, changed digests, deletions), in
// the caller's transaction.
void record(sqlite3 *db, const Side &side);
// Records the rows a writer has just added, in the caller's transaction, as
// record(readSide(db, now)) records them: the rows of each kind above its
// last recorded key (keys the catalogue assigned come above every key it
// gave before). Changes and deletions elsewhere are left for the next
// reading. Where an added row refers to a row with no record, or to one that
// is gone, the whole catalogue is read and recorded instead.
void recordAdded(sqlite3 *db, const QString &now);
// Brings the records up to date in a transaction of its own; a catalogue
// without identities is left alone.
void refresh(sqlite3 *db);

// Drops the records of rows of `kind` that are gone (deleted with the rows
// they belonged to), as deleted at `now`; in the caller's transaction.
void dropGone(sqlite3 *db, int kind, const Time &now);

// Records one row just written by this program, in the caller's transaction
// (the editor's save): cheaper than a refresh and with the exact time.
void touch(sqlite3 *db, int kind, qint64 key);

// The records of rows the merge wrote: the identity, digest, base and time
// the row takes; a deletion with the digest last seen.
void setRecord(sqlite3 *db, int kind, qint64 key, const Uid &uid, std::int64_t digest, std::int64_t base,
               const Time &changedAt);
// The same for a recorded row that keeps its identity: only its values' record.
void updateRecord(sqlite3 *db, int kind, qint64 key, std::int64_t digest, std::int64_t base, const Time &changedAt);
void setBase(sqlite3 *db, int kind, qint64 key, std::int64_t base);
void dropRecord(sqlite3 *db, int kind, qint64 key, const Uid &uid, std::int64_t digest, const Time &deletedAt);
// Gives the row another identity (two rows joined as one).
void setUid(sqlite3 *db, int kind, qint64 key, const Uid &uid);

// The values of one row: as stored (references as keys), and as shown
// (references as the rows they point at). Empty when the row is gone.
QVariantList storedValues(sqlite3 *db, int kind, qint64 key);
QStringList shownValues(sqlite3 *db, int kind, qint64 key);

// The same for many rows of one catalogue: each kind's statement is
// prepared once (a book's takes longer to prepare than to run).
class ValueReader
{
public:
    explicit ValueReader(sqlite3 *db);
    QVariantList stored(int kind, qint64 key);
    QStringList shown(int kind, qint64 key);
    // The row's stored values as shown.
    QStringList shown(int kind, const QVariantList &values);

private:
    sqlite3 *db_;
    std::vector<SqliteStatement> one_; // by kind, prepared when first asked
};

// "2027-01-05T00:43:31.123Z": the time records carry.
QString utcNow();
// For tests: the time utcNow() gives while set (empty: the clock).
void setNowForTests(const QString &now);

} // namespace identity
