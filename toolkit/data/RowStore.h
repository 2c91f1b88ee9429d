#pragma once
// The rows a query holds: every cell of every row in a few large blocks, never
// one allocation per cell, with the values of the row being inserted or changed
// beside them. Private to the data layer (ADO.cpp).

#include "ADO.h"
#include "StatementShape.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace rowstore {

// Cells are stored as a length (plus one; zero is null) in 7-bit groups,
// followed by the UTF-8 bytes.
inline std::size_t lengthBytes(std::uint64_t value)
{
    std::size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

inline char *putLength(char *out, std::uint64_t value)
{
    while (value >= 0x80) {
        *out++ = char((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = char(value);
    return out;
}

inline const char *getLength(const char *in, std::uint64_t &value)
{
    value = 0;
    int shift = 0;
    unsigned char b;
    do {
        b = static_cast<unsigned char>(*in++);
        value |= std::uint64_t(b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    return in;
}

// Large results fill blocks of one huge page each, so filling them costs one
// page fault per block rather than one per 4 KiB.
constexpr std::size_t kHugeBlock = std::size_t(2) << 20;

char *allocateBlock(std::size_t bytes);

struct Free
{
    void operator()(char *block) const { std::free(block); }
};

} // namespace rowstore

struct TADOQuery::Impl
{
    static constexpr std::uint32_t kUnwritten = std::numeric_limits<std::uint32_t>::max();

    struct Row
    {
        std::uint32_t chunk; // kUnwritten: a new row not yet posted, every cell null
        std::uint32_t offset;
        std::int64_t key;
    };
    struct Pending
    {
        bool assigned = false;
        std::optional<QByteArray> value;
    };

    // Row bytes live in a few large blocks, never one allocation per cell.
    struct Chunk
    {
        std::unique_ptr<char, rowstore::Free> data;
        std::size_t size = 0;
        std::size_t capacity = 0;
        const char *begin() const { return data.get(); }
        void shrinkToFit()
        {
            // A huge block stays whole: copying it would touch fresh pages again.
            if (size == capacity || capacity >= rowstore::kHugeBlock)
                return;
            std::unique_ptr<char, rowstore::Free> exact(rowstore::allocateBlock(std::max<std::size_t>(size, 1)));
            std::memcpy(exact.get(), data.get(), size);
            data = std::move(exact);
            capacity = size;
        }
    };
    std::vector<Chunk> chunks;
    std::size_t nextChunkSize = 4096;
    std::vector<Row> rows;
    std::vector<Pending> pending;
    std::vector<TDataSource *> sources;

    // Where writes go: one instance of one base table, its key among the columns.
    bool canModify = false;
    QString database;
    QString table;
    int keyField = -1;

    void clear()
    {
        chunks.clear();
        chunks.shrink_to_fit();
        nextChunkSize = 4096;
        rows.clear();
        rows.shrink_to_fit();
        pending.clear();
        canModify = false;
        database.clear();
        table.clear();
        keyField = -1;
    }

    // Room for `bytes` in the last chunk, a new chunk when it has none.
    std::pair<std::uint32_t, char *> reserve(std::size_t bytes)
    {
        if (chunks.empty() || chunks.back().capacity - chunks.back().size < bytes) {
            const std::size_t capacity = std::max(bytes, nextChunkSize);
            chunks.push_back(Chunk{std::unique_ptr<char, rowstore::Free>(rowstore::allocateBlock(capacity)), 0, capacity});
            nextChunkSize = std::min(nextChunkSize * 2, rowstore::kHugeBlock);
        }
        Chunk &chunk = chunks.back();
        const std::size_t at = chunk.size;
        chunk.size += bytes;
        return {std::uint32_t(at), chunk.data.get() + at};
    }

    // Appends a row of cells and returns where it lives.
    template <class CellAt>
    Row append(int columns, CellAt cellAt, std::int64_t key)
    {
        std::size_t bytes = 0;
        for (int c = 0; c < columns; ++c) {
            const auto [data, size] = cellAt(c);
            bytes += data ? rowstore::lengthBytes(std::uint64_t(size) + 1) + std::size_t(size) : 1;
        }
        auto [offset, out] = reserve(bytes);
        for (int c = 0; c < columns; ++c) {
            const auto [data, size] = cellAt(c);
            if (!data) {
                *out++ = 0;
            } else {
                out = rowstore::putLength(out, std::uint64_t(size) + 1);
                std::memcpy(out, data, std::size_t(size));
                out += size;
            }
        }
        return Row{std::uint32_t(chunks.size() - 1), offset, key};
    }

    // A stored cell: its bytes, or nothing for null.
    std::optional<std::pair<const char *, std::size_t>> cell(int row, int column) const
    {
        const Row &r = rows[std::size_t(row)];
        if (r.chunk == kUnwritten)
            return std::nullopt;
        const char *p = chunks[r.chunk].begin() + r.offset;
        std::uint64_t length = 0;
        for (int c = 0;; ++c) {
            p = rowstore::getLength(p, length);
            if (c == column)
                break;
            if (length)
                p += length - 1;
        }
        if (!length)
            return std::nullopt;
        return std::make_pair(p, std::size_t(length - 1));
    }

    std::optional<QByteArray> cellBytes(int row, int column) const
    {
        const auto c = cell(row, column);
        if (!c)
            return std::nullopt;
        return QByteArray(c->first, qsizetype(c->second));
    }

    // Reads every row of a bound statement, in place of what was held.
    void readRows(sqlite3 *db, sqlite3_stmt *st, const ResultShape &shape);

    // The values a row is to hold after a post: pending where assigned.
    std::optional<QByteArray> newValue(int row, int column) const
    {
        const Pending &p = pending[std::size_t(column)];
        return p.assigned ? p.value : cellBytes(row, column);
    }
};
