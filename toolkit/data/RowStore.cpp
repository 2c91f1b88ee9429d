/*
 * Fetches a statement's result into the query's row blocks. readRows empties the store, steps the
 * statement and gathers each row's cell pointers for append, which copies the bytes into memory
 * from allocateBlock. Where writes go is set only after the last row.
 */
#include "RowStore.h"

#include "EngineCalls.h"

#include <sqlite3.h>

#include <new>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace rowstore {

char *allocateBlock(std::size_t bytes)
{
    void *block = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole huge blocks; anything else (or no huge pages) is plain malloc.
    if (bytes % kHugeBlock == 0) {
        // Memory from aligned_alloc and from malloc is released alike by std::free, so one deleter
        // serves both.
        block = std::aligned_alloc(kHugeBlock, bytes);
        if (block)
            madvise(block, bytes, MADV_HUGEPAGE);
    }
#endif
    if (!block)
        block = std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    return static_cast<char *>(block);
}

} // namespace rowstore

void TADOQuery::Impl::readRows(sqlite3 *db, sqlite3_stmt *st, const ResultShape &shape)
{
    const int columns = sqlite3_column_count(st);
    clear();
    std::vector<std::pair<const char *, int>> cells(static_cast<std::size_t>(columns));
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            // Cleared before raising, so a failed read leaves no partial result.
            clear();
            engine::raiseEngine(db, rc);
        }
        const std::int64_t key = shape.canModify ? sqlite3_column_int64(st, shape.keyField) : 0;
        // Each cell is asked for once: the text first, then its length.
        for (int c = 0; c < columns; ++c) {
            // These pointers hold only until the next step, so append must copy the row before
            // then.
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            cells[std::size_t(c)] = {t, t ? sqlite3_column_bytes(st, c) : 0};
        }
        rows.push_back(append(
            columns, [&cells](int c) { return cells[std::size_t(c)]; }, key));
    }
    rows.shrink_to_fit();
    if (!chunks.empty())
        chunks.back().shrinkToFit();
    canModify = shape.canModify;
    database = shape.database;
    table = shape.table;
    keyField = shape.keyField;
    // One unassigned entry per column, as newValue indexes pending by column.
    pending.assign(std::size_t(columns), Pending{});
}
