// A Jet 4 row cracked into its cells: the fixed columns, the table of
// variable ones at the row's end, the null mask, long texts on their own
// pages, and Jet 4's compressed text. Every offset is checked before use.

#include "JetPages.h"

#include <cstring>
#include <set>
#include <utility>

namespace jet {

// The first two bytes choose the form: FF FE means compressed, anything else is taken as plain
// two-byte text. Zero bytes are valid and give an empty text, not nullopt, so a caller can tell ""
// from a failure. `fault` is written on failure alone and must not be null.
std::optional<QString> decodeText(const unsigned char *bytes, std::size_t size, QString *fault)
{
    QString text;
    if (size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe) {
        // Compressed: one byte a character until a 00 byte switches to two, and back.
        text.reserve(qsizetype(size));
        bool compressed = true;
        std::size_t i = 2;
        while (i < size) {
            // A 00 is a switch wherever a character would begin, in either mode, and adds nothing
            // to the text. FF FE 41 00 10 04 00 42 gives "A", then U+0410 from the pair 10 04,
            // then "B".
            if (bytes[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                text += QChar(char16_t(bytes[i]));
                ++i;
            } else if (i + 1 < size) {
                text += QChar(char16_t(bytes[i] | (bytes[i + 1] << 8)));
                i += 2;
            } else {
                *fault = QStringLiteral("сжатый текст обрывается посреди знака");
                return std::nullopt;
            }
        }
    } else {
        if (size % 2 != 0) {
            *fault = QStringLiteral("длина текста (%1 байт) нечётная, а знак занимает два байта").arg(size);
            return std::nullopt;
        }
        text.resize(qsizetype(size / 2));
        for (std::size_t i = 0; i < size / 2; ++i)
            text[qsizetype(i)] = QChar(char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
    // Both forms can yield any 16-bit unit, so surrogate pairs are checked once here, after
    // decoding. textStart relies on this refusal when a salvaged text ends between the halves of a
    // pair.
    if (!text.isValidUtf16()) {
        *fault = QStringLiteral("в тексте половина суррогатной пары без второй");
        return std::nullopt;
    }
    return text;
}

namespace detail {

// A negative slot means the whole page is meant, and the row is left out of the message.
QString where(std::uint32_t page, int slot)
{
    return slot < 0 ? QStringLiteral("страница %1").arg(page)
                    : QStringLiteral("страница %1, строка %2").arg(page).arg(slot);
}

// Rows fill a page from its end downwards, while the table of their two-byte offsets grows up from
// 0x0e. A row therefore ends where the row of the slot before it starts. Nothing is returned
// unless the row lies between the offset table and the page's end, so callers may read from start
// to end without further checks.
std::optional<Slot> slotOf(const unsigned char *page, int slot, QString *fault)
{
    const int rows = u16(page + 0x0c);
    const int tableEnd = 0x0e + 2 * rows;
    if (tableEnd > pageSize) {
        *fault = QStringLiteral("страница называет %1 строк — столько на неё не поместится").arg(rows);
        return std::nullopt;
    }
    if (slot >= rows) {
        *fault = QStringLiteral("строки %1 на странице нет (их там %2)").arg(slot).arg(rows);
        return std::nullopt;
    }
    // The low 13 bits are the start, the high ones are flags. If slot 0 holds 0x0f00 and slot 1
    // holds 0x8e80, slot 0 covers 3840–4096, and slot 1 is marked deleted and covers 3712–3840.
    // The neighbour's entry is masked too, as it may carry flags of its own.
    const std::uint16_t raw = u16(page + 0x0e + 2 * slot);
    Slot found;
    found.start = raw & 0x1fff;
    found.end = slot == 0 ? pageSize : (u16(page + 0x0e + 2 * (slot - 1)) & 0x1fff);
    found.deleted = (raw & 0x8000) != 0;
    found.elsewhere = (raw & 0x4000) != 0;
    // Thirteen bits reach 8191, twice the page, so a masked offset can still point past its end.
    if (found.start > pageSize || found.end > pageSize) {
        *fault = QStringLiteral("строка лежит за концом страницы (смещения %1–%2, а в странице %3 байт)")
                     .arg(found.start)
                     .arg(found.end)
                     .arg(pageSize);
        return std::nullopt;
    }
    // An empty row (start equal to end) passes here; layoutOf and memoBytes turn down rows too
    // short for their own use.
    if (found.start < tableEnd || found.start > found.end) {
        *fault = QStringLiteral("строка лежит не на своём месте (смещения %1–%2)").arg(found.start).arg(found.end);
        return std::nullopt;
    }
    return found;
}

namespace {

// Serves as the mask for the low 30 bits of a memo's header, its length; the two bits above them
// tell how the memo is stored.
constexpr std::uint32_t maxLongValue = 0x3fffffff;

// The bytes of the row `pointer` (page << 8 | slot) names on a long-value page.
std::optional<std::pair<const unsigned char *, int>> longValueRow(const Pages &pages, std::uint32_t pointer,
                                                                  TakenLongValues &taken, QString *fault)
{
    // The pointer is claimed before anything else is checked, so a row goes to one text at most
    // among the calls sharing `taken`, and a pointer that fails below stays claimed. Without this,
    // damaged fields could hand out the same row again and again.
    if (!taken.insert(pointer).second) {
        *fault = QStringLiteral("%1 уже отдана другому тексту").arg(where(pointer >> 8, int(pointer & 0xff)));
        return std::nullopt;
    }
    const std::uint32_t number = pointer >> 8;
    const int slot = int(pointer & 0xff);
    const unsigned char *page = pages.page(number);
    if (!page) {
        *fault = QStringLiteral("его страница %1 лежит за концом файла (в нём страниц: %2)")
                     .arg(number)
                     .arg(pages.count());
        return std::nullopt;
    }
    // A data page of an ordinary table has the same page type, so the LVAL mark in the owner's
    // place is needed to tell the two apart.
    if (page[0] != DataPage || std::memcmp(page + 4, "LVAL", 4) != 0) {
        *fault = QStringLiteral("его страница %1 — не страница длинных значений").arg(number);
        return std::nullopt;
    }
    QString slotFault;
    const std::optional<Slot> found = slotOf(page, slot, &slotFault);
    if (!found) {
        *fault = QStringLiteral("%1: %2").arg(where(number, slot), slotFault);
        return std::nullopt;
    }
    if (found->deleted) {
        *fault = QStringLiteral("%1 удалена").arg(where(number, slot));
        return std::nullopt;
    }
    // Points into the page itself; memoBytes copies the bytes into its own array before handing
    // them on.
    return std::make_pair(page + found->start, found->end - found->start);
}

// A memo's bytes from its 12-byte field: kept in the row, on one long-value
// row, or on a chain of them. A chain that breaks leaves what it gave before
// in `start`.
std::optional<QByteArray> memoBytes(const Pages &pages, const unsigned char *field, int size,
                                    TakenLongValues &taken, QString *fault, QByteArray *start)
{
    // A field of no bytes is an empty memo, not a fault: it becomes a Text cell holding "", while
    // a null cell never gets this far.
    if (size == 0)
        return QByteArray();
    if (size < 12) {
        *fault = QStringLiteral("поле длинного текста короче 12 байт (%1)").arg(size);
        return std::nullopt;
    }
    const std::uint32_t header = u32(field);
    const std::uint32_t length = header & maxLongValue;
    const std::uint32_t pointer = u32(field + 4);
    // Checked before the length is used anywhere, so a damaged header cannot set the size of the
    // reading that follows.
    if (length > pages.fileSize()) {
        *fault = QStringLiteral("длина текста (%1 байт) больше самого файла").arg(length);
        return std::nullopt;
    }
    // The header's top two bits choose the storage. For example, 0x80000005 is kind 2 with 5
    // bytes, so the field must be 12 + 5 = 17 bytes long; 0x40000064 is kind 1 with 100 bytes on
    // one long-value row.
    switch (header >> 30) {
    case 2: // in the row
        if (std::int64_t(length) != size - 12) {
            *fault = QStringLiteral("длина текста в строке (%1 байт) не та, что у поля (%2)").arg(length).arg(size - 12);
            return std::nullopt;
        }
        return QByteArray(reinterpret_cast<const char *>(field + 12), size - 12);
    case 1: { // one long-value row
        const auto row = longValueRow(pages, pointer, taken, fault);
        if (!row)
            return std::nullopt;
        if (row->second != int(length)) {
            *fault = QStringLiteral("длина текста %1 байт, а на его странице %2").arg(length).arg(row->second);
            return std::nullopt;
        }
        return QByteArray(reinterpret_cast<const char *>(row->first), row->second);
    }
    case 0: { // a chain of long-value rows, each starting with the next one's pointer
        // The parts go straight into the caller's array, so every early return below leaves there
        // what was read so far, for textCell to salvage.
        QByteArray &bytes = *start;
        std::set<std::uint32_t> seen;
        std::uint32_t next = pointer;
        // Each row gives its size less 4 bytes of pointer: for a length of 3000, rows of 2004 and
        // 1004 bytes give 2000 and 1000, and the loop ends. A length of 0 follows no pointer at
        // all.
        while (std::uint32_t(bytes.size()) < length) {
            if (next == 0) {
                *fault = QStringLiteral("цепочка его страниц обрывается: прочитано %1 байт из %2")
                             .arg(bytes.size())
                             .arg(length);
                return std::nullopt;
            }
            // Must come before longValueRow, which would also refuse a repeated pointer, but with
            // the message that another text has the row. It also stops a ring of rows that carry
            // no text and so never add to the length.
            if (!seen.insert(next).second) {
                *fault = QStringLiteral("цепочка его страниц замыкается в кольцо на странице %1").arg(next >> 8);
                return std::nullopt;
            }
            const auto row = longValueRow(pages, next, taken, fault);
            if (!row)
                return std::nullopt;
            if (row->second < 4) {
                *fault = QStringLiteral("%1 короче указателя на продолжение").arg(where(next >> 8, int(next & 0xff)));
                return std::nullopt;
            }
            const int part = row->second - 4;
            if (std::int64_t(bytes.size()) + part > std::int64_t(length)) {
                *fault = QStringLiteral("цепочка его страниц длиннее самого текста (%1 байт)").arg(length);
                return std::nullopt;
            }
            next = u32(row->first);
            bytes.append(reinterpret_cast<const char *>(row->first + 4), part);
        }
        // Emptying `start` on success matters: textCell takes a non-empty one as a sign of a
        // broken chain. If a whole memo then fails to decode, no part of it is salvaged.
        return std::exchange(bytes, QByteArray());
    }
    default:
        *fault = QStringLiteral("поле длинного текста неизвестного вида (0x%1)").arg(header >> 30, 0, 16);
        return std::nullopt;
    }
}

// Bytes a fixed column of `type` takes; 0 for none known.
int fixedSizeOf(int type)
{
    switch (type) {
    case 0x02: return 1;
    case 0x03: return 2;
    case 0x04: case 0x06: return 4;
    case 0x05: case 0x07: case 0x08: return 8;
    default: return 0;
    }
}

// Reads as many bytes as fixedSizeOf gives for the type, low byte first. Type 0x02 is unsigned,
// while 0x03 and 0x04 go through signed types, so FE FF becomes -2 and not 65534.
Value fixedValue(int type, const unsigned char *p)
{
    Value value;
    switch (type) {
    case 0x02: value.kind = Value::Integer; value.integer = p[0]; break;
    case 0x03: value.kind = Value::Integer; value.integer = std::int16_t(u16(p)); break;
    case 0x04: value.kind = Value::Integer; value.integer = std::int32_t(u32(p)); break;
    case 0x05: {
        // Despite its name, `cents` counts ten-thousandths: 12500 becomes 1.25.
        const std::int64_t cents = std::int64_t(u32(p)) | (std::int64_t(u32(p + 4)) << 32);
        value.kind = Value::Real;
        value.real = double(cents) / 10000.0;
        break;
    }
    case 0x06: {
        const std::uint32_t bits = u32(p);
        float f;
        std::memcpy(&f, &bits, 4);
        value.kind = Value::Real;
        value.real = f;
        break;
    }
    case 0x07: case 0x08: {
        const std::uint64_t bits = std::uint64_t(u32(p)) | (std::uint64_t(u32(p + 4)) << 32);
        std::memcpy(&value.real, &bits, 8);
        value.kind = Value::Real;
        break;
    }
    default: value.kind = Value::Other; break;
    }
    return value;
}

// The text a broken chain gave before it broke, cut to whole characters.
std::optional<QString> textStart(const QByteArray &bytes)
{
    QString ignored;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    // Tries the full length, then one and two bytes less. Of 7 plain bytes the first 6 decode; of
    // 10 ending in the first half of a surrogate pair, 10 and 9 fail and 8 decode.
    for (qsizetype size = bytes.size(); size > 0 && size + 3 > bytes.size(); --size)
        if (const std::optional<QString> text = decodeText(data, std::size_t(size), &ignored))
            return text;
    return std::nullopt;
}

// A text or memo cell into `value`; what could not be read, "" when all could.
QString textCell(const Pages &pages, const Column &column, const unsigned char *bytes, int length,
                 TakenLongValues &taken, Value &value)
{
    QString fault;
    std::optional<QString> text;
    QByteArray start;
    if (column.type == 0x0c) {
        const std::optional<QByteArray> memo = memoBytes(pages, bytes, length, taken, &fault, &start);
        if (memo)
            text = decodeText(reinterpret_cast<const unsigned char *>(memo->constData()), std::size_t(memo->size()),
                              &fault);
    } else {
        text = decodeText(bytes, std::size_t(length), &fault);
    }
    if (text) {
        value.kind = Value::Text;
        value.text = *text;
        return QString();
    }
    // `start` holds bytes just when a chain broke after giving some. The cell then becomes Text
    // and the fault is still returned, so a caller must not take a Text cell as proof of a whole
    // one. Otherwise `value` stays Null.
    if (const std::optional<QString> begun = start.isEmpty() ? std::nullopt : textStart(start)) {
        // Salvage keeps what was read; the fault says it is not all.
        value.kind = Value::Text;
        value.text = *begun;
        return QStringLiteral("столбец %1 прочитан не весь (знаков: %2): %3").arg(column.name).arg(begun->size()).arg(fault);
    }
    return QStringLiteral("столбец %1 не прочитан: %2").arg(column.name, fault);
}

// The row's layout: column count, null mask, table of variable columns.
struct Layout
{
    int columns = 0;
    const unsigned char *nullMask = nullptr;
    int variables = 0;
    std::vector<int> offsets; // variables + 1 of them, relative to the row's start
    int fixedEnd = 0;
};

// Works from the row's end backwards: the null mask is last, before it the count of variable
// columns, before that their offsets in reverse order. The column count in the first two bytes
// comes first, since the mask's size depends on it.
std::optional<Layout> layoutOf(const TableShape &shape, const unsigned char *row, int size, QString *fault)
{
    Layout layout;
    // Two bytes of column count and at least one of null mask.
    if (size < 3) {
        *fault = QStringLiteral("строка короче своего заголовка (%1 байт)").arg(size);
        return std::nullopt;
    }
    layout.columns = u16(row);
    if (layout.columns == 0 || layout.columns > shape.maxColumns) {
        *fault = QStringLiteral("в строке %1 столбцов, а в таблице их бывало не больше %2")
                     .arg(layout.columns)
                     .arg(shape.maxColumns);
        return std::nullopt;
    }
    // One bit a column, rounded up to whole bytes: 8 columns take 1 byte, 9 take 2.
    const int maskSize = (layout.columns + 7) / 8;
    int tail = maskSize;
    if (2 + tail > size) {
        *fault = QStringLiteral("строка короче своей маски пустых столбцов");
        return std::nullopt;
    }
    layout.nullMask = row + size - maskSize;
    layout.fixedEnd = size - maskSize;
    // A table without variable columns writes no such table in its rows; the fixed part then runs
    // up to the null mask.
    if (shape.variableColumns > 0) {
        if (2 + tail + 2 > size) {
            *fault = QStringLiteral("строка короче своей таблицы столбцов переменной длины");
            return std::nullopt;
        }
        layout.variables = u16(row + size - tail - 2);
        tail += 2 + 2 * (layout.variables + 1);
        if (layout.variables > layout.columns || 2 + tail > size) {
            *fault = QStringLiteral("таблица столбцов переменной длины (%1) не помещается в строку").arg(layout.variables);
            return std::nullopt;
        }
        // In a 30-byte row with a 1-byte mask and 2 variable columns, the count is at 27 and the
        // offsets at 25, 23 and 21. The extra third offset marks where the last column ends, and
        // the data must end by 21.
        for (int i = 0; i <= layout.variables; ++i)
            layout.offsets.push_back(u16(row + size - maskSize - 4 - 2 * i));
        const int dataEnd = size - tail;
        // Offsets may repeat (an empty column) but never go back, so the lengths crackRow takes
        // from neighbouring offsets cannot be negative or run into the tail.
        for (int i = 0; i <= layout.variables; ++i) {
            const int previous = i == 0 ? 2 : layout.offsets[std::size_t(i - 1)];
            if (layout.offsets[std::size_t(i)] < previous || layout.offsets[std::size_t(i)] > dataEnd) {
                *fault = QStringLiteral("смещение столбца переменной длины %1 (%2) вне строки").arg(i).arg(layout.offsets[std::size_t(i)]);
                return std::nullopt;
            }
        }
        layout.fixedEnd = layout.offsets.front();
    }
    return layout;
}

} // namespace

// `slot` must come from slotOf for this same page, as its bounds are used unchecked. A wrong
// layout makes the whole row broken and ends the work at once; a text that cannot be read costs
// its own cell, and the other columns are still read.
Row crackRow(const Pages &pages, const TableShape &shape, const unsigned char *page, const Slot &slot,
             TakenLongValues &taken)
{
    Row result;
    result.cells.resize(shape.columns.size());
    const unsigned char *row = page + slot.start;
    const int size = slot.end - slot.start;
    QString fault;
    const std::optional<Layout> layout = layoutOf(shape, row, size, &fault);
    if (!layout) {
        result.broken = true;
        result.fault = fault;
        return result;
    }
    QStringList faults;
    for (std::size_t i = 0; i < shape.columns.size(); ++i) {
        const Column &column = shape.columns[i];
        // A row keeps the column count it was written with, so a column numbered beyond it has no
        // bit in the mask, and reading one would take bytes past the mask.
        const bool inRow = column.number < layout->columns;
        // A set bit means the cell has a value. Column 10 is bit 2 of the mask's byte 1.
        const bool notNull = inRow && (layout->nullMask[column.number / 8] >> (column.number % 8)) & 1;
        Value &value = result.cells[i];
        // Must stay ahead of the null test: a clear bit here means false, and the test below would
        // leave the cell Null.
        if (column.type == 0x01) { // a boolean is its bit in the null mask
            value.kind = Value::Boolean;
            value.integer = notNull ? 1 : 0;
            continue;
        }
        if (!notNull)
            continue;
        const unsigned char *bytes = nullptr;
        int length = 0;
        if (column.fixed) {
            const int start = 2 + column.fixedOffset;
            if (start + column.size > layout->fixedEnd) {
                result.broken = true;
                result.fault = QStringLiteral("столбец %1 выходит за свою часть строки").arg(column.name);
                return result;
            }
            bytes = row + start;
            length = column.size;
        } else {
            if (column.variableIndex >= layout->variables)
                continue; // added to the table after the row was written
            const auto index = std::size_t(column.variableIndex);
            bytes = row + layout->offsets[index];
            length = layout->offsets[index + 1] - layout->offsets[index];
        }
        if (column.type == 0x0a || column.type == 0x0c) {
            const QString fault = textCell(pages, column, bytes, length, taken, value);
            if (!fault.isEmpty())
                faults << fault;
            continue;
        }
        // A type of no known size, or a variable column that is not text, is marked Other with no
        // fault: there is a value, but it is not decoded.
        if (column.fixed && fixedSizeOf(column.type) > 0)
            value = fixedValue(column.type, bytes);
        else
            value.kind = Value::Other;
    }
    result.fault = faults.join(QStringLiteral("; "));
    return result;
}

} // namespace detail
} // namespace jet
