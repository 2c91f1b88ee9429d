#pragma once
// The pages of a Jet 4 file as the reader sees them (internal to the reader):
// bounded access to the file's bytes, the slots of a data page, rows cracked
// into cells, long values followed.

#include "JetReader.h"

#include <QFile>

#include <cstdint>
#include <unordered_set>

namespace jet::detail {

constexpr int pageSize = File::pageSize;

inline std::uint16_t u16(const unsigned char *p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t u32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

enum PageType : unsigned char { DefinitionPage = 0x00, DataPage = 0x01, TablePage = 0x02, MapPage = 0x05 };

// The whole pages of the file, mapped (or read, where mapping fails).
class Pages
{
public:
    explicit Pages(const QString &path); // raises JetError
    explicit Pages(const QByteArray &bytes);
    std::uint32_t count() const { return count_; }
    std::int64_t fileSize() const { return size_; }
    // The page, or nullptr past the last whole page.
    const unsigned char *page(std::uint32_t number) const
    {
        return number < count_ ? data_ + std::size_t(number) * pageSize : nullptr;
    }

private:
    void setPages(std::int64_t size);
    QFile file_;
    QByteArray read_;
    const unsigned char *data_ = nullptr;
    std::int64_t size_ = 0;
    std::uint32_t count_ = 0;
};

// Where a row lies in its page: bytes [start, end).
struct Slot
{
    int start = 0;
    int end = 0;
    bool deleted = false;
    bool elsewhere = false; // holds a pointer to the row on another page
};

// The slot `slot` of a data page, checked against the page's own row count
// and the layout (rows run from the page's end towards its table of offsets).
// Empty with `fault` set when it does not fit.
std::optional<Slot> slotOf(const unsigned char *page, int slot, QString *fault);

// "страница 33" or "страница 33, строка 2" for faults.
QString where(std::uint32_t page, int slot = -1);

// The long-value rows a table's texts have taken so far: each belongs to one
// text, so a pointer to one already taken is damage (and the work of
// following long values stays within the file's own long-value rows).
using TakenLongValues = std::unordered_set<std::uint32_t>;

struct TableShape
{
    std::uint32_t definitionPage = 0;
    int maxColumns = 0;
    int variableColumns = 0;
    std::vector<Column> columns;
};

// Cracks the row in [slot.start, slot.end) of `page` into cells of `shape`'s
// columns; memo columns followed through `pages`.
Row crackRow(const Pages &pages, const TableShape &shape, const unsigned char *page, const Slot &slot,
             TakenLongValues &taken);

} // namespace jet::detail
