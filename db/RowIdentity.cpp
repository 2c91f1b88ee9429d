/*
 * Keeps a record in RowIdentity for catalogue rows, with a uid, a digest of the contents, a base
 * digest and a change time, and an entry in RowDeleted for rows that have gone. The full path
 * reads rows and records into a Side, where they are sorted into new, changed, recorded and
 * deleted, and record() then writes just the differences. The short path, touch(), does the same
 * for a single row straight against the database. Digests are computed with the uids of the rows
 * referred to, so a referred row needs its identity first: readSide() takes the kinds in index
 * order, and touchRow() records a missing one on the way. record() and the single-record writers
 * open no transaction themselves, while refresh() does and touch() sets a savepoint.
 */
#include "RowIdentity.h"

#include "RowIdentityParts.h"

#include "BoundValues.h"

#include "CatalogueDoor.h"
#include "RecordsInSync.h"
#include "WriteTransaction.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <limits>
#include <optional>

#include <sqlite3.h>

namespace identity {

using catalogue::bindText;
using catalogue::prepare;
using catalogue::Statement;
using catalogue::step;

namespace detail {

const QString reading = QStringLiteral("прочитать отметки строк каталога");
const QString writing = QStringLiteral("записать отметки строк каталога");

// The uid follows from kind, key, digest and salt alone, so the same row with the same contents
// gets the same uid in two copies of a file. For a kind named K, key 7, digest -12 and salt 0 the
// hashed text is K7:-12:0. A caller that finds the uid taken asks again with the next salt.
Uid derivedUid(const RowKind &kind, qint64 key, std::int64_t digest, int salt)
{
    // SHA-256 of "<kind><key>:<digest>:<salt>" in decimal digits; asked for
    // every new row, so without a heap allocation.
    char text[96];
    // At most 32 + 20 + 1 + 20 + 1 + 11 = 85 characters and the terminator, so the text fits the
    // buffer. Any longer format needs a larger buffer too: snprintf returns the uncut length, and
    // the hash would then read past the end.
    const int size = std::snprintf(text, sizeof text, "%.32s%lld:%lld:%d", kind.name, static_cast<long long>(key),
                                   static_cast<long long>(digest), salt);
    thread_local QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash object lives on between calls of the same thread, so what the previous call added
    // has to be cleared.
    hash.reset();
    hash.addData(QByteArrayView(text, size));
    const QByteArrayView result = hash.resultView();
    Uid uid;
    // The digest has 32 bytes and the uid keeps the leading ones. They are copied because the view
    // points into the hash object, which the next call resets.
    std::memcpy(uid.bytes.data(), result.data(), uid.bytes.size());
    return uid;
}

Uid uidColumn(sqlite3_stmt *statement, int column)
{
    Uid uid;
    Uid::fromText(sqlite3_column_text(statement, column), sqlite3_column_bytes(statement, column), uid);
    return uid;
}

Time timeColumn(sqlite3_stmt *statement, int column)
{
    return Time(sqlite3_column_text(statement, column), sqlite3_column_bytes(statement, column));
}

// Queries here match Uid as text, so this and Uid::text() must agree in case, or a lookup would
// miss a record the other had written.
void bindUid(sqlite3_stmt *statement, int index, const Uid &uid)
{
    // As Uid::text() writes it: lower-case hex digits.
    static const char digits[] = "0123456789abcdef";
    char text[32];
    for (std::size_t i = 0; i < uid.bytes.size(); ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        text[2 * i] = digits[uid.bytes[i] >> 4];
        text[2 * i + 1] = digits[uid.bytes[i] & 0xF];
    }
    // The text has no terminator, so its length is passed, and SQLITE_TRANSIENT makes SQLite copy
    // it before this local array goes.
    sqlite3_bind_text(statement, index, text, int(sizeof text), SQLITE_TRANSIENT);
}

void bindTime(sqlite3_stmt *statement, int index, const Time &time)
{
    sqlite3_bind_text(statement, index, time.chars.data(), int(time.chars.size()), SQLITE_TRANSIENT);
}

// The deletions already on file for one kind, by uid. readKind() loads them before the rows, to
// tell a row that is new from one that has come back.
QHash<Uid, KindRows::Deleted> deletionsOf(sqlite3 *db, const RowKind &kind)
{
    const Statement read = prepare(db, "SELECT Uid, DeletedAt, Hash FROM RowDeleted WHERE Kind = ?1", reading);
    sqlite3_bind_text(read.get(), 1, kind.name, -1, SQLITE_STATIC);
    QHash<Uid, KindRows::Deleted> deleted;
    while (step(db, read.get(), reading))
        deleted.insert(uidColumn(read.get(), 0), {timeColumn(read.get(), 1), sqlite3_column_int64(read.get(), 2)});
    return deleted;
}

} // namespace detail

using namespace detail;

namespace {

QString nowForTests;

// The row's digest (digestWith()), references as `side` has them.
std::int64_t digestOf(sqlite3_stmt *row, const RowKind &kind, const Side &side)
{
    // Looks only among rows already in the side, and hands on null for one that is not there. As
    // readSide() fills the kinds in index order, the order of kinds() decides which references
    // resolve.
    return digestWith(row, kind, [&side](int target, qint64 key) {
        const Row *found = side.atKey(target, key);
        return found ? &found->uid : nullptr;
    });
}

// The rows and the records of one kind, both in key order, walked side by
// side: a row without a record is new, a record without its row was deleted.
// The statement of one chunk: the kind's one-row statement with its key
// bound from below, in key order, so many rows.
QByteArray chunkSelect(const RowKind &kind, int rows)
{
    const QByteArray one(kind.selectOne);
    const QByteArray tail(" = ?1");
    const qsizetype where = one.lastIndexOf(" WHERE ");
    Q_ASSERT(one.endsWith(tail) && where > 0);
    // Cuts out what stands between " WHERE " (7 characters) and the tail. A statement ending in
    // "WHERE K = ?1" gives K, and with 10000 rows the result ends in "WHERE K > ?1 ORDER BY K
    // LIMIT 10000". The key comparison therefore has to be the very end of selectOne.
    const QByteArray key = one.mid(where + 7, one.size() - tail.size() - where - 7);
    return one.left(one.size() - tail.size()) + " > ?1 ORDER BY " + key + " LIMIT " + QByteArray::number(rows);
}

// The records of one kind after `after`, in key order.
Statement recordsAfter(sqlite3 *db, const RowKind &kind, qint64 after)
{
    Statement records = prepare(
        db, "SELECT RowKey, Uid, Hash, Base, ChangedAt FROM RowIdentity WHERE Kind = ?1 AND RowKey > ?2 ORDER BY RowKey",
        reading);
    sqlite3_bind_text(records.get(), 1, kind.name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(records.get(), 2, after);
    return records;
}

// A merge of two ordered lists: with rows 1, 3, 4 and records 1, 2, 4, row 1 matches, record 2 is
// passed over as deleted on the way to row 3, row 3 is new because record 4 is already ahead of
// it, and row 4 matches. Both statements must deliver ascending keys, or live rows would be taken
// for deleted ones.
void readKind(sqlite3 *db, int index, const Time &now, Side &side, const std::function<bool()> &keepGoing,
              const Chunks *chunks)
{
    const RowKind &kind = kinds()[index];
    KindRows &rows = side.kinds[index];
    rows.deleted = deletionsOf(db, kind);
    const QByteArray chunked = chunks ? chunkSelect(kind, chunks->rows) : QByteArray();
    Statement records;
    Statement scan;
    // True while `records` stands on a record not yet matched or dropped; its columns are read
    // only then.
    bool recordLeft = false;
    // Rows and records after `after`: all of them, or the next chunk's rows
    // and the records from there on (left unread past the chunk's last row).
    const auto open = [&](qint64 after) {
        records = recordsAfter(db, kind, after);
        scan = prepare(db, chunks ? chunked.constData() : kind.select, reading);
        if (chunks)
            sqlite3_bind_int64(scan.get(), 1, after);
        recordLeft = step(db, records.get(), reading);
    };
    open(std::numeric_limits<qint64>::min());
    // Takes the current record as deleted: it keeps the digest last recorded, as the row itself
    // can no longer be read. The uid goes into both lists, and record() relies on finding it in
    // `deleted`.
    const auto gone = [&] {
        const Uid uid = uidColumn(records.get(), 1);
        rows.newlyDeleted.append(uid);
        rows.deleted.insert(uid, {now, sqlite3_column_int64(records.get(), 2)});
    };
    QList<qint64> fresh; // rows without a record, given identities below
    int inChunk = 0;
    for (;;) {
        if (!step(db, scan.get(), reading)) {
            // A chunk short of its limit was the last one. With 20000 rows in chunks of 10000 a
            // third, empty chunk is opened, and its count of 0 ends the loop.
            if (!chunks || inChunk < chunks->rows)
                break;
            // A full chunk: the statements end before the read transaction does.
            records.reset();
            scan.reset();
            chunks->between();
            // Goes on after the last row read. A record beyond that key was not judged yet and is
            // read again here, so a chunk's end never makes a record look deleted.
            open(rows.rows.back().key);
            inChunk = 0;
            continue;
        }
        ++inChunk;
        // Asked when 4095 rows of this kind are held, then once per 4096 rows, so a small kind is
        // read to its end without asking.
        if (keepGoing && rows.rows.size() % 4096 == 4095 && !keepGoing())
            throw Stopped();
        Row row;
        row.key = sqlite3_column_int64(scan.get(), 0);
        row.digest = digestOf(scan.get(), kind, side);
        // Records behind the current row have no row of their own, since the rows come in key
        // order too.
        while (recordLeft && sqlite3_column_int64(records.get(), 0) < row.key) {
            gone();
            recordLeft = step(db, records.get(), reading);
        }
        if (recordLeft && sqlite3_column_int64(records.get(), 0) == row.key) {
            const std::int64_t recorded = sqlite3_column_int64(records.get(), 2);
            row.uid = uidColumn(records.get(), 1);
            row.base = sqlite3_column_int64(records.get(), 3);
            // A changed row keeps its uid and base, and only its digest and time move on. An
            // unchanged one keeps the recorded time, so reading alone never makes a row look
            // newer.
            row.seen = recorded == row.digest ? Row::Seen::Recorded : Row::Seen::Changed;
            row.changedAt = recorded == row.digest ? timeColumn(records.get(), 4) : now;
            recordLeft = step(db, records.get(), reading);
            rows.byUid.insert(row.uid, int(rows.rows.size()));
        } else {
            // A new row starts with its base equal to its digest. Its uid is still unset here and
            // is not in byUid until the loop over `fresh` below.
            row.base = row.digest;
            row.changedAt = now;
            row.seen = Row::Seen::New;
            fresh.append(qint64(rows.rows.size()));
        }
        rows.rows.push_back(row);
    }
    // The rows have run out, so the records still left have none.
    for (; recordLeft; recordLeft = step(db, records.get(), reading))
        gone();
    for (const Uid &uid : std::as_const(rows.newlyDeleted))
        rows.byUid.remove(uid);
    // Done after the whole walk, because a uid can be called free only once the records further on
    // are known. Uids deleted in this same reading count as taken, while those deleted earlier do
    // not: a row restored with its former key and contents can so get its former uid back.
    for (const qint64 at : std::as_const(fresh)) {
        Row &row = rows.rows[size_t(at)];
        int salt = 0;
        do
            row.uid = derivedUid(kind, row.key, row.digest, salt++);
        while (rows.byUid.contains(row.uid) || rows.newlyDeleted.contains(row.uid));
        rows.byUid.insert(row.uid, int(at));
    }
    // A new row whose uid is among the earlier deletions has come back. It leaves `deleted` and is
    // listed in `revived`, from which record() clears its RowDeleted entry.
    for (const Row &row : rows.rows)
        if (row.seen == Row::Seen::New && rows.deleted.remove(row.uid))
            rows.revived.append(row.uid);
}

const char *kindName(int kind)
{
    return kinds()[kind].name;
}

// What RowIdentity holds for one row, without its kind and key, which the caller already has.
struct Recorded
{
    Uid uid;
    std::int64_t digest;
    std::int64_t base;
    Time changedAt;
};

// The record of one row, if any.
std::optional<Recorded> recordOf(sqlite3 *db, int kind, qint64 key)
{
    const Statement read = prepare(
        db, "SELECT Uid, Hash, Base, ChangedAt FROM RowIdentity WHERE Kind = ?1 AND RowKey = ?2", reading);
    sqlite3_bind_text(read.get(), 1, kinds()[kind].name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(read.get(), 2, key);
    if (!step(db, read.get(), reading))
        return std::nullopt;
    return Recorded{uidColumn(read.get(), 0), sqlite3_column_int64(read.get(), 1),
                    sqlite3_column_int64(read.get(), 2), timeColumn(read.get(), 3)};
}

// Asks across all kinds but not in RowDeleted, so a row that returns may take its former uid
// again; setRecord() then removes the deletion.
bool uidTaken(sqlite3 *db, const Uid &uid)
{
    const Statement read = prepare(db, "SELECT 1 FROM RowIdentity WHERE Uid = ?1", reading);
    bindUid(read.get(), 1, uid);
    return step(db, read.get(), reading);
}

// Brings the record of one row up to date: drops it when the row is gone, adds it when the row is
// new, rewrites it when the digest differs, and writes nothing for this row when they agree. Call
// it through touch(), whose savepoint undoes the steps already done if a later one throws.
void touchRow(sqlite3 *db, int kind, qint64 key)
{
    const RowKind &declared = kinds()[kind];
    const Statement one = prepare(db, declared.selectOne, reading);
    sqlite3_bind_int64(one.get(), 1, key);
    const bool there = step(db, one.get(), reading);
    const std::optional<Recorded> recorded = recordOf(db, kind, key);
    const Time now(utcNow());
    if (!there) {
        if (recorded)
            dropRecord(db, kind, key, recorded->uid, recorded->digest, now);
        return;
    }
    // The rows it refers to, as a side holding just them (recorded first when new).
    Side side;
    side.kinds.resize(kinds().size());
    for (int c = 0; c < int(declared.columns.size()); ++c) {
        const int target = declared.columns[c].refersTo;
        // Column 0 of the statement is the key, so the declared column c is result column c + 1. A
        // null reference needs no uid.
        if (target < 0 || sqlite3_column_type(one.get(), c + 1) == SQLITE_NULL)
            continue;
        const qint64 targetKey = sqlite3_column_int64(one.get(), c + 1);
        std::optional<Recorded> referred = recordOf(db, target, targetKey);
        if (!referred) {
            touchRow(db, target, targetKey);
            referred = recordOf(db, target, targetKey);
        }
        // There may still be no record, when the key points at a row that does not exist. The
        // digest then gets null for that reference.
        if (referred) {
            Row known;
            known.key = targetKey;
            known.uid = referred->uid;
            side.kinds[target].rows.push_back(known);
        }
    }
    const std::int64_t digest = digestOf(one.get(), declared, side);
    // Uid and base are carried over, as setRecord() replaces the whole record. With an equal
    // digest nothing is written and ChangedAt stays.
    if (recorded) {
        if (recorded->digest != digest)
            setRecord(db, kind, key, recorded->uid, digest, recorded->base, now);
        return;
    }
    Uid uid;
    int salt = 0;
    // The same derivation as in readKind(), starting at salt 0, so a row first seen here or in a
    // full reading gets the same uid for the same digest unless that uid is taken.
    do
        uid = derivedUid(declared, key, digest, salt++);
    while (uidTaken(db, uid));
    setRecord(db, kind, key, uid, digest, digest, now);
}

} // namespace

QString Uid::text() const
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())).toHex());
}

// Needs exactly 32 hex digits in either case. On a bad digit the bytes before it have already been
// overwritten, so `uid` is meaningful only when this returns true.
bool Uid::fromText(const unsigned char *text, int size, Uid &uid)
{
    if (size != 32)
        return false;
    const auto nibble = [](unsigned char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (int i = 0; i < 16; ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The digits "a7" give 10 * 16 + 7 = 167.
        uid.bytes[size_t(i)] = std::uint8_t(high * 16 + low);
    }
    return true;
}

// Eight bytes are enough for the hash, as derived uids are cut from SHA-256 and already well
// spread; equality still decides between uids that share them.
size_t qHash(const Uid &uid, size_t seed)
{
    std::uint64_t first = 0;
    std::memcpy(&first, uid.bytes.data(), sizeof first);
    return ::qHash(first, seed);
}

// Takes at most 24 characters, the length of the text utcNow() makes from the clock
// (yyyy-MM-ddTHH:mm:ss.zzzZ); anything longer is cut.
Time::Time(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    std::memcpy(chars.data(), latin.constData(), size_t(std::min<qsizetype>(latin.size(), 24)));
}

Time::Time(const unsigned char *text, int size)
{
    std::memcpy(chars.data(), text, size_t(std::min(size, 24)));
}

QString Time::text() const
{
    return isEmpty() ? QString() : QString::fromLatin1(chars.data(), int(chars.size()));
}

bool available(sqlite3 *db)
{
    return catalogue::hasTable(db, "RowIdentity");
}

// byUid holds positions rather than pointers, since the vector moves its rows as it grows. For the
// same reason the returned pointer is good only until rows are added.
const Row *Side::find(int kind, const Uid &uid) const
{
    const KindRows &rows = kinds[kind];
    const auto found = rows.byUid.constFind(uid);
    return found == rows.byUid.cend() ? nullptr : &rows.rows[size_t(*found)];
}

// A binary search, which needs the rows in ascending key order, as the full reading appends them.
const Row *Side::atKey(int kind, qint64 key) const
{
    const std::vector<Row> &rows = kinds[kind].rows;
    const auto found =
        std::lower_bound(rows.begin(), rows.end(), key, [](const Row &row, qint64 k) { return row.key < k; });
    return found == rows.end() || found->key != key ? nullptr : &*found;
}

Side readSide(sqlite3 *db, const QString &now, const std::function<bool()> &keepGoing, const Chunks *chunks)
{
    Side side;
    side.kinds.resize(kinds().size());
    for (int kind = 0; kind < int(kinds().size()); ++kind) {
        // Ends the read transaction between two kinds as well, so the next kind does not prolong
        // the one before it.
        if (chunks && kind > 0)
            chunks->between();
        // The same `now` goes to each kind, so changes found in one reading share one time.
        readKind(db, kind, Time(now), side, keepGoing, chunks);
    }
    return side;
}

// Writes only what differs: rows seen as Recorded cost no statement. The caller holds the write
// transaction and makes sure that the rows are still as they were read, by reading under the same
// lock or by comparing the change counter.
void record(sqlite3 *db, const Side &side)
{
    const Statement add = prepare(db,
                                  "INSERT OR REPLACE INTO RowIdentity (Kind, RowKey, Uid, Hash, Base, ChangedAt) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                  writing);
    const Statement changed =
        prepare(db, "UPDATE RowIdentity SET Hash = ?3, ChangedAt = ?4 WHERE Kind = ?1 AND RowKey = ?2", writing);
    const Statement gone = prepare(db, "DELETE FROM RowIdentity WHERE Uid = ?1", writing);
    const Statement deleted =
        prepare(db, "INSERT OR REPLACE INTO RowDeleted (Uid, Kind, DeletedAt, Hash) VALUES (?1, ?2, ?3, ?4)", writing);
    const Statement revived = prepare(db, "DELETE FROM RowDeleted WHERE Uid = ?1", writing);
    for (int kind = 0; kind < int(side.kinds.size()); ++kind) {
        const KindRows &rows = side.kinds[kind];
        for (const Uid &uid : rows.newlyDeleted) {
            // SQLite refuses to bind to a statement that has been stepped and not reset, so each
            // reuse starts with a reset.
            sqlite3_reset(gone.get());
            bindUid(gone.get(), 1, uid);
            step(db, gone.get(), writing);
            sqlite3_reset(deleted.get());
            bindUid(deleted.get(), 1, uid);
            sqlite3_bind_text(deleted.get(), 2, kindName(kind), -1, SQLITE_STATIC);
            // Present for each uid in newlyDeleted: readKind() added both together, and no new row
            // may take such a uid and so remove it as revived.
            const KindRows::Deleted &when = rows.deleted[uid];
            bindTime(deleted.get(), 3, when.at);
            sqlite3_bind_int64(deleted.get(), 4, when.digest);
            step(db, deleted.get(), writing);
        }
        for (const Uid &uid : rows.revived) {
            sqlite3_reset(revived.get());
            bindUid(revived.get(), 1, uid);
            step(db, revived.get(), writing);
        }
        for (const Row &row : rows.rows) {
            if (row.seen == Row::Seen::New) {
                sqlite3_reset(add.get());
                sqlite3_bind_text(add.get(), 1, kindName(kind), -1, SQLITE_STATIC);
                sqlite3_bind_int64(add.get(), 2, row.key);
                bindUid(add.get(), 3, row.uid);
                sqlite3_bind_int64(add.get(), 4, row.digest);
                sqlite3_bind_int64(add.get(), 5, row.base);
                bindTime(add.get(), 6, row.changedAt);
                step(db, add.get(), writing);
            } else if (row.seen == Row::Seen::Changed) {
                // Uid and Base are left as they are, so the base still tells from which contents
                // the row has moved.
                sqlite3_reset(changed.get());
                sqlite3_bind_text(changed.get(), 1, kindName(kind), -1, SQLITE_STATIC);
                sqlite3_bind_int64(changed.get(), 2, row.key);
                sqlite3_bind_int64(changed.get(), 3, row.digest);
                bindTime(changed.get(), 4, row.changedAt);
                step(db, changed.get(), writing);
            }
        }
    }
}


// The full comparison in one write transaction of its own. If anything throws before commit(),
// neither the records nor the mark are committed, so the mark cannot claim a comparison that was
// not stored.
void refresh(sqlite3 *db)
{
    if (!available(db))
        return;
    catalogue::WriteTransaction transaction(db, writing);
    // Read under the write lock, before anything is written: the rows are
    // compared as of that counter, and the mark says so.
    const std::optional<quint32> counter = changeCounter(db);
    record(db, readSide(db, utcNow()));
    markInSync(db, counter);
    transaction.commit();
}

// Does nothing in a file without the records. A savepoint, unlike BEGIN, can be nested, so this
// works whether or not a transaction is open.
void touch(sqlite3 *db, int kind, qint64 key)
{
    if (!available(db))
        return;
    // Its statements all or none, inside the caller's transaction or not.
    catalogue::execute(db, "SAVEPOINT touch", writing);
    try {
        touchRow(db, kind, key);
    } catch (...) {
        // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so it is released
        // as well; otherwise a transaction started by it would stay open.
        sqlite3_exec(db, "ROLLBACK TO touch; RELEASE touch", nullptr, nullptr, nullptr);
        throw;
    }
    catalogue::execute(db, "RELEASE touch", writing);
}

// Moves to RowDeleted the records of one kind whose rows no longer exist, without computing any
// digest.
void dropGone(sqlite3 *db, int kind, const Time &now)
{
    const RowKind &declared = kinds()[kind];
    // Table and column names cannot be bound as parameters, so they are joined in from the kind's
    // declaration; the kind's name is a value and is bound.
    const QByteArray sql = QByteArray("SELECT r.RowKey, r.Uid, r.Hash FROM RowIdentity r WHERE r.Kind = ?1 AND NOT EXISTS "
                                      "(SELECT 1 FROM ")
                           + declared.table + " WHERE " + declared.key + " = r.RowKey)";
    const Statement gone = prepare(db, sql.constData(), reading);
    sqlite3_bind_text(gone.get(), 1, declared.name, -1, SQLITE_STATIC);
    // Collected first and dropped afterwards, because dropRecord() deletes from the very table
    // this query is walking. The base and time filled in below are placeholders that dropRecord()
    // does not take.
    std::vector<std::pair<qint64, Recorded>> dropped;
    while (step(db, gone.get(), reading))
        dropped.push_back({sqlite3_column_int64(gone.get(), 0),
                           {uidColumn(gone.get(), 1), sqlite3_column_int64(gone.get(), 2), 0, Time()}});
    for (const auto &[key, record] : dropped)
        dropRecord(db, kind, key, record.uid, record.digest, now);
}

// Clears the deletion along with writing the record, so the uid is not left both living and
// deleted. The two statements belong in one transaction of the caller.
void setRecord(sqlite3 *db, int kind, qint64 key, const Uid &uid, std::int64_t digest, std::int64_t base,
               const Time &changedAt)
{
    runBound(db, "DELETE FROM RowDeleted WHERE Uid = ?1", {uid.text()}, writing);
    runBound(db,
        "INSERT OR REPLACE INTO RowIdentity (Kind, RowKey, Uid, Hash, Base, ChangedAt) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {QString::fromLatin1(kindName(kind)), key, uid.text(), qint64(digest), qint64(base), changedAt.text()},
        writing);
}

// Changes an existing record and keeps its uid; where there is none the UPDATE matches nothing and
// no record is made.
void updateRecord(sqlite3 *db, int kind, qint64 key, std::int64_t digest, std::int64_t base, const Time &changedAt)
{
    runBound(db, "UPDATE RowIdentity SET Hash = ?3, Base = ?4, ChangedAt = ?5 WHERE Kind = ?1 AND RowKey = ?2",
        {QString::fromLatin1(kindName(kind)), key, qint64(digest), qint64(base), changedAt.text()}, writing);
}

void setBase(sqlite3 *db, int kind, qint64 key, std::int64_t base)
{
    runBound(db, "UPDATE RowIdentity SET Base = ?3 WHERE Kind = ?1 AND RowKey = ?2",
        {QString::fromLatin1(kindName(kind)), key, qint64(base)}, writing);
}

// The counterpart of setRecord(): the record goes and its uid stays known in RowDeleted, with the
// digest the caller gives. An older deletion of that uid is replaced.
void dropRecord(sqlite3 *db, int kind, qint64 key, const Uid &uid, std::int64_t digest, const Time &deletedAt)
{
    runBound(db, "DELETE FROM RowIdentity WHERE Kind = ?1 AND RowKey = ?2", {QString::fromLatin1(kindName(kind)), key},
        writing);
    runBound(db, "INSERT OR REPLACE INTO RowDeleted (Uid, Kind, DeletedAt, Hash) VALUES (?1, ?2, ?3, ?4)",
        {uid.text(), QString::fromLatin1(kindName(kind)), deletedAt.text(), qint64(digest)}, writing);
}

// Touches the living record alone: digest, base and time stay, and RowDeleted is not looked at.
void setUid(sqlite3 *db, int kind, qint64 key, const Uid &uid)
{
    runBound(db, "UPDATE RowIdentity SET Uid = ?3 WHERE Kind = ?1 AND RowKey = ?2",
        {QString::fromLatin1(kindName(kind)), key, uid.text()}, writing);
}

// Prepares its statement anew on each call; for many rows one ValueReader is cheaper, as it keeps
// a prepared statement per kind.
QVariantList storedValues(sqlite3 *db, int kind, qint64 key)
{
    return ValueReader(db).stored(kind, key);
}

QStringList shownValues(sqlite3 *db, int kind, qint64 key)
{
    return ValueReader(db).shown(kind, key);
}

ValueReader::ValueReader(sqlite3 *db) : db_(db), one_(kinds().size()) {}

QVariantList ValueReader::stored(int kind, qint64 key)
{
    const RowKind &declared = kinds()[kind];
    SqliteStatement &one = one_[size_t(kind)];
    // Prepared at the first use of the kind, so kinds that are not asked for cost nothing.
    if (!one)
        one = prepare(db_, declared.selectOne, reading);
    sqlite3_reset(one.get());
    sqlite3_bind_int64(one.get(), 1, key);
    QVariantList values;
    // The list stays empty when there is no such row; otherwise it has one value per declared
    // column, in their order and without the key.
    if (step(db_, one.get(), reading)) {
        for (int c = 0; c < int(declared.columns.size()); ++c)
            values.append(columnValue(one.get(), c + 1));
    }
    // Done with the row: no read stays open on the file.
    sqlite3_reset(one.get());
    return values;
}

QStringList ValueReader::shown(int kind, qint64 key)
{
    return shown(kind, stored(kind, key));
}

// References are replaced by a description of the row they point to, made from that row's own
// shown values, so the call goes down through references of references. stored() has copied its
// values and reset its statement by then, which lets a deeper call use the statement of the same
// kind again.
QStringList ValueReader::shown(int kind, const QVariantList &values)
{
    const RowKind &declared = kinds()[kind];
    QStringList shown;
    for (int c = 0; c < values.size(); ++c) {
        const int target = declared.columns[c].refersTo;
        // A null reference is shown as empty text. One to a missing row still reaches describe(),
        // with an empty list, so describe() has to cope with that.
        if (target >= 0 && !values[c].isNull())
            shown.append(kinds()[target].describe(this->shown(target, values[c].toLongLong())));
        else
            shown.append(values[c].toString());
    }
    return shown;
}

QString utcNow()
{
    if (!nowForTests.isEmpty())
        return nowForTests;
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// An empty text returns utcNow() to the real clock.
void setNowForTests(const QString &now)
{
    nowForTests = now;
}

} // namespace identity
