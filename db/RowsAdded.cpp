// Recording the rows a writer has just added without reading the whole
// catalogue again (the import adds many books at once), as that reading
// (RowIdentity.cpp) would record them.

#include "RowIdentity.h"

#include "RowIdentityParts.h"

#include "CatalogueDoor.h"

#include <sqlite3.h>

namespace identity {

using namespace detail;

namespace {

using catalogue::prepare;
using catalogue::Statement;
using catalogue::step;

// The identities of the rows that added rows refer to (a few places and
// series for many books), each looked up once: recorded and there, its
// record brought up to date when the row changed since (the import gives a
// series it names the volumes and full title the file says), as the reading
// of the whole catalogue would.
class Referred
{
public:
    Referred(sqlite3 *db, const Time &now) : db_(db), now_(now), byKind_(kinds().size()) {}

    // Null, and unresolved() from then on, for a row with no record or gone.
    const Uid *uidAt(int target, qint64 key)
    {
        OfKind &of = byKind_[size_t(target)];
        if (const auto found = of.known.constFind(key); found != of.known.cend())
            return &*found;
        const RowKind &kind = kinds()[target];
        if (!of.record) {
            of.record = prepare(db_, "SELECT Uid, Hash FROM RowIdentity WHERE Kind = ?1 AND RowKey = ?2", reading);
            of.row = prepare(db_, kind.selectOne, reading);
        }
        sqlite3_reset(of.record.get());
        sqlite3_bind_text(of.record.get(), 1, kind.name, -1, SQLITE_STATIC);
        sqlite3_bind_int64(of.record.get(), 2, key);
        sqlite3_reset(of.row.get());
        sqlite3_bind_int64(of.row.get(), 1, key);
        if (!step(db_, of.record.get(), reading) || !step(db_, of.row.get(), reading)) {
            unresolved_ = true;
            return nullptr;
        }
        const Uid uid = uidColumn(of.record.get(), 0);
        const std::int64_t recorded = sqlite3_column_int64(of.record.get(), 1);
        sqlite3_reset(of.record.get());
        const std::int64_t digest =
            digestWith(of.row.get(), kind, [this](int other, qint64 at) { return uidAt(other, at); });
        sqlite3_reset(of.row.get());
        if (unresolved_)
            return nullptr;
        if (digest != recorded) {
            sqlite3_reset(changed_.get());
            sqlite3_bind_text(changed_.get(), 1, kind.name, -1, SQLITE_STATIC);
            sqlite3_bind_int64(changed_.get(), 2, key);
            sqlite3_bind_int64(changed_.get(), 3, digest);
            bindTime(changed_.get(), 4, now_);
            step(db_, changed_.get(), writing);
        }
        if (of.known.size() >= 10000)
            of.known.clear();
        return &*of.known.insert(key, uid);
    }
    bool unresolved() const { return unresolved_; }

private:
    struct OfKind
    {
        SqliteStatement record, row;
        QHash<qint64, Uid> known;
    };
    sqlite3 *db_;
    Time now_;
    std::vector<OfKind> byKind_;
    Statement changed_ =
        prepare(db_, "UPDATE RowIdentity SET Hash = ?3, ChangedAt = ?4 WHERE Kind = ?1 AND RowKey = ?2", writing);
    bool unresolved_ = false;
};

// Inserts a new row's record (`add` bound but for its identity) and gives
// the identity: derived as readKind() derives it, the next salt tried while
// the unique index refuses one taken by any row.
Uid addRecord(sqlite3 *db, sqlite3_stmt *add, const RowKind &kind, qint64 key, std::int64_t digest)
{
    for (int salt = 0;; ++salt) {
        const Uid uid = derivedUid(kind, key, digest, salt);
        bindUid(add, 3, uid);
        const int rc = sqlite3_step(add);
        const int code = sqlite3_extended_errcode(db);
        sqlite3_reset(add);
        if (rc == SQLITE_DONE)
            return uid;
        if (code != SQLITE_CONSTRAINT_UNIQUE)
            catalogue::fail(db, code, writing);
    }
}

// The rows of each kind above its last recorded key recorded as the reading
// of the whole catalogue records them (readKind(): a row without a record
// is new at `now`, its base its digest, its identity derived and salted,
// a deletion of that identity revived), and the rows they refer to as
// Referred says. False when one of them refers to a row that has no record
// or is gone: only the whole reading then gives the same.
bool recordTails(sqlite3 *db, const Time &now)
{
    const Statement last =
        prepare(db, "SELECT RowKey FROM RowIdentity WHERE Kind = ?1 ORDER BY RowKey DESC LIMIT 1", reading);
    const Statement add = prepare(db,
                                  "INSERT INTO RowIdentity (Kind, RowKey, Uid, Hash, Base, ChangedAt) "
                                  "VALUES (?1, ?2, ?3, ?4, ?4, ?5)",
                                  writing);
    const Statement revived = prepare(db, "DELETE FROM RowDeleted WHERE Uid = ?1", writing);
    Referred referred(db, now);
    const auto uidAt = [&referred](int target, qint64 key) { return referred.uidAt(target, key); };
    for (const RowKind &kind : kinds()) {
        sqlite3_reset(last.get());
        sqlite3_bind_text(last.get(), 1, kind.name, -1, SQLITE_STATIC);
        // A kind with no record yet is read whole.
        const bool any = step(db, last.get(), reading);
        const Statement scan = prepare(db, any ? kind.selectAfter : kind.select, reading);
        if (any)
            sqlite3_bind_int64(scan.get(), 1, sqlite3_column_int64(last.get(), 0));
        sqlite3_reset(last.get());
        const QHash<Uid, KindRows::Deleted> deleted = deletionsOf(db, kind);
        sqlite3_bind_text(add.get(), 1, kind.name, -1, SQLITE_STATIC);
        bindTime(add.get(), 5, now);
        while (step(db, scan.get(), reading)) {
            const qint64 key = sqlite3_column_int64(scan.get(), 0);
            const std::int64_t digest = digestWith(scan.get(), kind, uidAt);
            if (referred.unresolved())
                return false;
            sqlite3_bind_int64(add.get(), 2, key);
            sqlite3_bind_int64(add.get(), 4, digest);
            const Uid uid = addRecord(db, add.get(), kind, key, digest);
            if (deleted.contains(uid)) {
                sqlite3_reset(revived.get());
                bindUid(revived.get(), 1, uid);
                step(db, revived.get(), writing);
            }
        }
    }
    return true;
}

} // namespace

void recordAdded(sqlite3 *db, const QString &now)
{
    // What the added rows recorded before one proved unresolved is what the
    // whole reading would record for them: it finds them recorded.
    if (!recordTails(db, Time(now)))
        record(db, readSide(db, now));
}

} // namespace identity
