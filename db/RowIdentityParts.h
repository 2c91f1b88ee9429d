#pragma once
// What reading every row (RowIdentity.cpp) and recording the rows added
// since (RowsAdded.cpp) share: the digest of a row's values, a new row's
// identity, and the records' columns as they are bound and read.

#include "RowIdentity.h"

#include <QHash>
#include <QString>

#include <cstdint>

#include <sqlite3.h>

namespace identity::detail {

// What was being done, for the records' errors.
extern const QString reading;
extern const QString writing;

// FNV-1a over the values, each with its type and length, then mixed: equal
// values give equal digests on every machine.
class Digest
{
public:
    void add(int tag, const void *bytes, int size)
    {
        byte(std::uint8_t(tag));
        for (int shift = 0; shift < 32; shift += 8)
            byte(std::uint8_t(unsigned(size) >> shift));
        const auto *p = static_cast<const std::uint8_t *>(bytes);
        for (int i = 0; i < size; ++i)
            byte(p[i]);
    }
    std::int64_t value() const
    {
        std::uint64_t z = h_ + 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return std::int64_t(z ^ (z >> 31));
    }

private:
    void byte(std::uint8_t b)
    {
        h_ ^= b;
        h_ *= 0x100000001b3ULL;
    }
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

enum Tag { Null = 0, Integer = 1, Text = 2, Reference = 3, Missing = 4 };

// The digest of the statement's row (the key in column 0), references by
// the identity of the row they point at: `uidAt(kind, key)` gives it, null
// when there is no such row.
template <class UidAt>
std::int64_t digestWith(sqlite3_stmt *row, const RowKind &kind, UidAt &&uidAt)
{
    Digest digest;
    for (int c = 0; c < int(kind.columns.size()); ++c) {
        const int column = c + 1;
        const int type = sqlite3_column_type(row, column);
        if (type == SQLITE_NULL && kind.columns[c].nullKeepsDigest) {
            continue;
        } else if (type == SQLITE_NULL) {
            digest.add(Null, nullptr, 0);
        } else if (kind.columns[c].refersTo >= 0) {
            const qint64 key = sqlite3_column_int64(row, column);
            if (const Uid *target = uidAt(kind.columns[c].refersTo, key))
                digest.add(Reference, target->bytes.data(), int(target->bytes.size()));
            else
                digest.add(Missing, &key, sizeof key);
        } else if (type == SQLITE_INTEGER) {
            const qint64 value = sqlite3_column_int64(row, column);
            digest.add(Integer, &value, sizeof value);
        } else {
            digest.add(Text, sqlite3_column_text(row, column), sqlite3_column_bytes(row, column));
        }
    }
    return digest.value();
}

// A new row's identity: from its kind, key and values, and a salt when that
// is taken already.
Uid derivedUid(const RowKind &kind, qint64 key, std::int64_t digest, int salt);

Uid uidColumn(sqlite3_stmt *statement, int column);
Time timeColumn(sqlite3_stmt *statement, int column);
void bindUid(sqlite3_stmt *statement, int index, const Uid &uid);
void bindTime(sqlite3_stmt *statement, int index, const Time &time);

// The kept deletions of one kind.
QHash<Uid, KindRows::Deleted> deletionsOf(sqlite3 *db, const RowKind &kind);

} // namespace identity::detail
