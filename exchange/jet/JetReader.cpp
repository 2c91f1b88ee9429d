// A Jet 4 file: its pages, the system catalogue on page 2, a table's
// definition (over as many pages as it takes), the pages its usage map gives
// it, and the rows on them.

#include "JetPages.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <set>

namespace jet {
namespace detail {

// A page count covers whole pages only, so 10000 bytes at 4096 a page give 2 pages. The full byte
// length stays in size_, which lets readCatalogue notice the 1808 bytes left over.
void Pages::setPages(std::int64_t size)
{
    size_ = size;
    // Page numbers in the file's pointers have 24 bits.
    count_ = std::uint32_t(std::min<std::int64_t>(size_ / pageSize, 0xffffff));
}

// data_ points into the buffer of read_, so read_ must stay unchanged for as long as pages are
// handed out.
Pages::Pages(const QByteArray &bytes) : read_(bytes)
{
    setPages(read_.size());
    data_ = reinterpret_cast<const unsigned char *>(read_.constData());
}

Pages::Pages(const QString &path) : file_(path)
{
    if (!file_.open(QIODevice::ReadOnly))
        throw JetError(QStringLiteral("Файл \"%1\" не открыть для чтения: %2").arg(path, file_.errorString()));
    setPages(file_.size());
    // A file shorter than one page leaves data_ null. page() then answers nullptr for every
    // number, and readCatalogue refuses the file for want of a header.
    if (count_ == 0)
        return;
    // Only whole pages are mapped. The mapping belongs to file_, which is therefore a member and
    // stays open as long as the pages are used.
    data_ = file_.map(0, std::int64_t(count_) * pageSize);
    if (!data_) {
        // Where the file cannot be mapped, it is read whole (at most its size).
        read_ = file_.read(std::int64_t(count_) * pageSize);
        // A short read is a failure: count_ already promises these pages, and page() would hand
        // out pointers past the buffer.
        if (read_.size() != std::int64_t(count_) * pageSize)
            throw JetError(QStringLiteral("Файл \"%1\" не прочитать: %2").arg(path, file_.errorString()));
        data_ = reinterpret_cast<const unsigned char *>(read_.constData());
    }
}

namespace {

// Reads the definition of the table at `first` into `shape`; faults into `faults`.
class Definition
{
public:
    // Joins the chain of definition pages into one run of bytes, so that readShape can use offsets
    // that cross page borders: two pages give 4096 + 4088 = 8184 bytes. A chain ends at a
    // next-page number of 0. If `first` itself is 0 nothing is joined, and the first has() in
    // readShape reports the definition as cut short.
    Definition(const Pages &pages, std::uint32_t first, QStringList &faults) : faults_(faults), first_(first)
    {
        std::set<std::uint32_t> seen;
        for (std::uint32_t number = first; number != 0;) {
            const unsigned char *page = pages.page(number);
            const QString which = number == first ? QStringLiteral("страница %1").arg(number)
                                                  : QStringLiteral("его продолжение, страница %1,").arg(number);
            if (!page) {
                fail(QStringLiteral("%1 лежит за концом файла (в нём страниц: %2)").arg(which).arg(pages.count()));
                return;
            }
            if (page[0] != TablePage) {
                fail(QStringLiteral("%1 — не страница определения таблицы (вид %2)").arg(which).arg(page[0]));
                return;
            }
            // Without this check a damaged chain such as 40, 41, 40 would append pages for ever.
            if (!seen.insert(number).second) {
                fail(QStringLiteral("его страницы замыкаются в кольцо на странице %1").arg(number));
                return;
            }
            // The first page whole, then each next one after its 8-byte header.
            const int from = bytes_.isEmpty() ? 0 : 8;
            bytes_.append(reinterpret_cast<const char *>(page + from), pageSize - from);
            number = u32(page + 4);
        }
        // Reached only when the chain ended properly; the early returns above leave the definition
        // failed.
        ok_ = true;
    }

    bool ok() const { return ok_; }

    // Bounded reads of the definition; a read past its end fails the definition.
    bool has(std::int64_t at, std::int64_t size)
    {
        // The sum is taken in 64 bits, so an offset built from counts in the file cannot wrap
        // round and pass the check.
        if (at >= 0 && size >= 0 && at + size <= bytes_.size())
            return true;
        fail(QStringLiteral("определение таблицы обрывается (нужно %1 байт, а в нём %2)").arg(at + size).arg(bytes_.size()));
        return false;
    }
    // Does no check of its own: call has() for the same range first. The pointer stays good
    // because bytes_ is filled only in the constructor.
    const unsigned char *at(std::int64_t offset) const
    {
        return reinterpret_cast<const unsigned char *>(bytes_.constData()) + offset;
    }

    // Only the first fault: the rest of a broken definition means nothing.
    void fail(const QString &fault)
    {
        // Later calls still keep ok() false but add no line, so a caller may report a vaguer fault
        // after has() has already given the exact one.
        if (!failed_)
            faults_ << QStringLiteral("определение таблицы (страница %1): %2").arg(first_).arg(fault);
        failed_ = true;
        ok_ = false;
    }

private:
    bool failed_ = false;
    QStringList &faults_;
    std::uint32_t first_;
    QByteArray bytes_;
    bool ok_ = false;
};

constexpr int columnEntry = 25;
constexpr int indexEntry = 12;
constexpr int columnsStart = 63;
// Bounds a count taken from the file before it is multiplied into an offset.
constexpr int maxIndexes = 256;

// The columns in the definition's order; false when it does not read.
bool readShape(Definition &definition, TableShape &shape, std::int64_t &heldRows, std::uint32_t &usageMap)
{
    // One check covers all the fixed fields below; the last of them ends at byte 59, inside these
    // 63.
    if (!definition.ok() || !definition.has(0, columnsStart))
        return false;
    // Read as signed, so that a count with its top bit set, such as 0xffffffff, becomes -1 and is
    // refused below instead of passing for four thousand million rows.
    heldRows = std::int32_t(u32(definition.at(16)));
    shape.maxColumns = u16(definition.at(41));
    shape.variableColumns = u16(definition.at(43));
    const int columns = u16(definition.at(45));
    const std::uint32_t indexes = u32(definition.at(51));
    usageMap = u32(definition.at(55));
    if (heldRows < 0) {
        definition.fail(QStringLiteral("число строк таблицы отрицательно (%1)").arg(heldRows));
        return false;
    }
    // The highest number of columns may exceed the present one, but not the reverse. The limits
    // also bound the loops below and the column numbers checked against maxColumns.
    if (columns == 0 || columns > File::maxColumns || shape.maxColumns < columns
        || shape.maxColumns > File::maxColumns || shape.variableColumns > columns) {
        definition.fail(QStringLiteral("столбцов %1 (из них переменной длины %2, всего бывало %3), а в таблице Jet "
                                       "их от 1 до %4")
                            .arg(columns)
                            .arg(shape.variableColumns)
                            .arg(shape.maxColumns)
                            .arg(File::maxColumns));
        return false;
    }
    if (indexes > maxIndexes) {
        definition.fail(QStringLiteral("индексов %1 — столько у таблицы не бывает").arg(indexes));
        return false;
    }
    // The column entries follow the index entries: with 2 indexes they start at 63 + 2 * 12 = 87.
    std::int64_t at = columnsStart + std::int64_t(indexes) * indexEntry;
    // Checks all the entries at once, which is why the loop reads each of them without asking
    // again.
    if (!definition.has(at, std::int64_t(columns) * columnEntry))
        return false;
    for (int i = 0; i < columns; ++i, at += columnEntry) {
        const unsigned char *entry = definition.at(at);
        Column column;
        column.type = entry[0];
        column.number = u16(entry + 5);
        column.variableIndex = u16(entry + 7);
        column.fixed = (entry[15] & 0x01) != 0;
        column.fixedOffset = u16(entry + 21);
        column.size = u16(entry + 23);
        // variableIndex is checked only for columns that are not fixed, since a fixed one is
        // placed by fixedOffset.
        if (column.number >= shape.maxColumns || (!column.fixed && column.variableIndex >= shape.maxColumns)) {
            definition.fail(QStringLiteral("столбец %1 назван номером %2 из %3").arg(i).arg(column.number).arg(shape.maxColumns));
            return false;
        }
        shape.columns.push_back(column);
    }
    // The names come after the last entry, in the same order as the entries, each as a 2-byte
    // length and its text. `at` already stands on the first length, and each name must be stepped
    // over exactly or all later ones are misread.
    for (Column &column : shape.columns) {
        if (!definition.has(at, 2))
            return false;
        const int length = u16(definition.at(at));
        at += 2;
        // Names are made of 2-byte units, at most 64 of them. If it is has() that fails here, its
        // own message is the one kept.
        if (length % 2 != 0 || length > 128 || !definition.has(at, length)) {
            definition.fail(QStringLiteral("имя столбца длиной %1 байт").arg(length));
            return false;
        }
        QString fault;
        const std::optional<QString> name = decodeText(definition.at(at), std::size_t(length), &fault);
        // A column without a name is refused too, as columns are later found by name. The shape
        // may be partly filled by now, but File::Private::read drops it when this returns false.
        if (!name || name->isEmpty()) {
            definition.fail(QStringLiteral("имя столбца не прочитать (%1)").arg(fault));
            return false;
        }
        column.name = *name;
        at += length;
    }
    return true;
}

// Pages the usage map at `pointer` gives the table, in order; faults of the
// map itself into `faults`.
std::vector<std::uint32_t> mappedPages(const Pages &pages, std::uint32_t pointer, QStringList &faults)
{
    std::vector<std::uint32_t> owned;
    // A row pointer holds the page in its upper 24 bits and the slot in the lowest 8: 0x00002102
    // is page 33, slot 2.
    const std::uint32_t number = pointer >> 8;
    const int slot = int(pointer & 0xff);
    const unsigned char *page = pages.page(number);
    if (!page || page[0] != DataPage) {
        faults << QStringLiteral("карта страниц таблицы: %1 %2")
                      .arg(where(number), page ? QStringLiteral("— не страница данных")
                                               : QStringLiteral("лежит за концом файла"));
        return owned;
    }
    QString fault;
    const std::optional<Slot> row = slotOf(page, slot, &fault);
    // At least one byte is needed, because the kind of the map is read from it below.
    if (!row || row->end - row->start < 1) {
        faults << QStringLiteral("карта страниц таблицы (%1): %2").arg(where(number, slot), row ? QStringLiteral("пуста") : fault);
        return owned;
    }
    const unsigned char *map = page + row->start;
    const int size = row->end - row->start;
    // Each set bit is one page, lowest bit first. With `first` 32, a second byte of 0x05 gives
    // pages 40 and 42. A sum past 32 bits is held at the largest number, which page() never finds;
    // wrapped round, it could name a real page.
    const auto addBits = [&](const unsigned char *bits, int bytes, std::uint64_t first) {
        for (int i = 0; i < bytes; ++i)
            for (int bit = 0; bit < 8; ++bit)
                if ((bits[i] >> bit) & 1)
                    owned.push_back(std::uint32_t(std::min<std::uint64_t>(first + std::uint64_t(i) * 8 + bit, 0xffffffffu)));
    };
    // Kind 0 keeps the bits in the row itself: the kind, 4 bytes with the number of the first
    // page, then the bits.
    if (map[0] == 0 && size >= 5) {
        addBits(map + 5, size - 5, u32(map + 1));
    } else if (map[0] == 1) {
        // Kind 1 lists map pages instead. Each has 4092 bytes of bits after its 4-byte header and
        // so covers 32736 pages; entry 1 starts at page 32736.
        const std::uint64_t perPage = std::uint64_t(pageSize - 4) * 8;
        for (int i = 0; 1 + 4 * i + 4 <= size; ++i) {
            const std::uint32_t mapNumber = u32(map + 1 + 4 * i);
            // An empty entry still uses up its range, as the start of each range is worked out
            // from i. The entries after it keep their right page numbers.
            if (mapNumber == 0)
                continue;
            const unsigned char *bits = pages.page(mapNumber);
            if (!bits || bits[0] != MapPage) {
                faults << QStringLiteral("карта страниц таблицы: %1 %2")
                              .arg(where(mapNumber), bits ? QStringLiteral("— не страница карты")
                                                          : QStringLiteral("лежит за концом файла"));
                // A bad map page loses only the pages of its own range; the other entries are
                // still followed.
                continue;
            }
            addBits(bits + 4, pageSize - 4, perPage * std::uint64_t(i));
        }
    } else {
        faults << QStringLiteral("карта страниц таблицы (%1) неизвестного вида %2").arg(where(number, slot)).arg(map[0]);
    }
    return owned;
}

} // namespace
} // namespace detail

using namespace detail;

// What an open File holds: the pages, and the list of tables found by readCatalogue. read() serves
// both the system catalogue and the user's tables, and changes nothing here, so that readTable can
// be const.
struct File::Private
{
    explicit Private(const QString &path) : pages(path) {}
    explicit Private(const QByteArray &bytes) : pages(bytes) {}
    void readCatalogue(const QString &path, const Progress &progress);
    // Set only while the constructor reads the system catalogue. A stop during readTable is told
    // through that call's own pointer.
    bool stopped = false;
    Pages pages;
    // Faults of the file and its system catalogue; those of a table read later are in its Table.
    QStringList faults;
    struct Entry
    {
        // The name as the system catalogue spells it, and the page where the table's definition
        // starts.
        QString name;
        std::uint32_t page;
    };
    // In the order of the system catalogue; empty when that could not be read or the reading was
    // stopped.
    std::vector<Entry> tables;

    Table read(const QString &name, std::uint32_t definitionPage, const Progress &progress, bool *stopped,
               const RowSink &sink) const;
};

namespace {

// The page's faults as the table's: its type and its owner.
QString pageFault(const unsigned char *page, std::uint32_t number, std::uint32_t owner, std::uint32_t count)
{
    if (!page)
        return QStringLiteral("%1 лежит за концом файла (в нём страниц: %2)").arg(where(number)).arg(count);
    // Long-value pages have the type of data pages too, but carry "LVAL" where others name their
    // owner. They must be caught before the owner is compared, or the letters would be reported as
    // a page number.
    if (page[0] != DataPage || std::memcmp(page + 4, "LVAL", 4) == 0)
        return QStringLiteral("%1 — не страница данных (вид %2)").arg(where(number)).arg(page[0]);
    // The owner is the number of the table's definition page. Rows of another table must not be
    // cracked with this one's columns.
    if (u32(page + 4) != owner)
        return QStringLiteral("%1 — страница другой таблицы (её определение на странице %2)").arg(where(number)).arg(u32(page + 4));
    return QString();
}

// The row a slot that holds a pointer moved to, on another page of the table.
std::optional<std::pair<const unsigned char *, Slot>> movedRow(const Pages &pages, const unsigned char *page,
                                                               const Slot &slot, std::uint32_t owner, QString *fault)
{
    // Checked before u32 reads 4 bytes from the slot.
    if (slot.end - slot.start < 4) {
        *fault = QStringLiteral("указатель на перенесённую строку короче 4 байт");
        return std::nullopt;
    }
    const std::uint32_t pointer = u32(page + slot.start);
    const std::uint32_t number = pointer >> 8;
    const unsigned char *target = pages.page(number);
    // The target may be past the end of the file; pageFault takes the nullptr and reports it.
    const QString wrongPage = pageFault(target, number, owner, pages.count());
    if (!wrongPage.isEmpty()) {
        *fault = QStringLiteral("строка перенесена, но %1").arg(wrongPage);
        return std::nullopt;
    }
    QString slotFault;
    const std::optional<Slot> moved = slotOf(target, int(pointer & 0xff), &slotFault);
    // A moved row must carry both marks in its new slot. Because it is marked deleted, the
    // ordinary walk over that page passes it by, and the row is read once, through its pointer.
    if (!moved || moved->deleted == false || moved->elsewhere == false) {
        *fault = QStringLiteral("строка перенесена на %1, но там её нет%2")
                     .arg(where(number, int(pointer & 0xff)), slotFault.isEmpty() ? QString() : QStringLiteral(" (") + slotFault + QLatin1Char(')'));
        return std::nullopt;
    }
    return std::make_pair(target, *moved);
}

// Where the row of a slot lies: on its page, or on the one it was moved to.
// Empty for a deleted slot (`fault` left empty: deleted, or a moved row that
// its pointer reaches) and for one that does not fit (`fault` set).
std::optional<std::pair<const unsigned char *, Slot>> rowIn(const Pages &pages, const unsigned char *page,
                                                            int slotNumber, std::uint32_t owner, QString *fault)
{
    const std::optional<Slot> slot = slotOf(page, slotNumber, fault);
    // slotOf has set `fault` if the slot does not fit, and a deleted one leaves it empty. The
    // caller tells a broken row from an absent one by that alone.
    if (!slot || slot->deleted)
        return std::nullopt;
    if (!slot->elsewhere)
        return std::make_pair(page, *slot);
    return movedRow(pages, page, *slot, owner, fault);
}

// The first faults of a table and how many more there were: a file of
// garbage pages must not make a report of millions of lines.
class Faults
{
public:
    explicit Faults(QStringList &kept) : kept_(kept) {}
    ~Faults()
    {
        if (more_ > 0)
            kept_ << QStringLiteral("… и ещё ошибок: %1").arg(more_);
    }
    void add(const QString &fault)
    {
        // Lines already in the list count towards the limit, such as faults of the usage map added
        // before this object took the list over.
        if (kept_.size() < keptFaults)
            kept_ << fault;
        else
            ++more_;
    }

private:
    static constexpr int keptFaults = 20;
    QStringList &kept_;
    std::int64_t more_ = 0;
};

} // namespace

// Reads one table: its definition, then its usage map, then every slot of the pages the map gives.
// Damage never raises here; it goes into the table's faults and brokenRows, and the reading goes
// on with the next slot or page. Without a readable definition the result has no columns and no
// rows, only the fault.
Table File::Private::read(const QString &name, std::uint32_t definitionPage, const Progress &progress,
                          bool *stopped, const RowSink &sink) const
{
    Table table;
    table.name = name;
    table.definitionPage = definitionPage;
    TableShape shape;
    shape.definitionPage = definitionPage;
    std::uint32_t usageMap = 0;
    Definition definition(pages, definitionPage, table.faults);
    if (!readShape(definition, shape, table.heldRows, usageMap))
        return table;
    // Set before any row is read, so a sink can already look up the columns in the table it is
    // given.
    table.columns = shape.columns;

    const std::vector<std::uint32_t> owned = mappedPages(pages, usageMap, table.faults);
    Faults faults(table.faults);
    QStringList beyondEnd; // the first ones
    std::int64_t pagesBeyondEnd = 0;
    std::int64_t read = 0;
    // One set for the whole table, since two rows that claim the same long value may lie on
    // different pages.
    TakenLongValues taken;
    // Counts every broken row, even when its text no longer fits among the kept faults, so
    // brokenRows stays exact.
    const auto broken = [&](std::uint32_t number, int slotNumber, const QString &fault) {
        ++table.brokenRows;
        faults.add(QStringLiteral("%1: %2").arg(where(number, slotNumber), fault));
    };
    for (const std::uint32_t number : owned) {
        // Told at every page too: a file of broken pages still lets the
        // caller's window breathe and its "Отмена" work.
        if (progress && !progress(read, table.heldRows)) {
            if (stopped)
                *stopped = true;
            // Keeps the rows read so far. The result is then incomplete, which the caller learns
            // only from `stopped`.
            return table;
        }
        const unsigned char *page = pages.page(number);
        if (!page) {
            // Ten numbers are listed and the rest only counted: 13 such pages give ten numbers and
            // "и ещё 3".
            if (++pagesBeyondEnd <= 10)
                beyondEnd << QString::number(number);
            continue;
        }
        const QString wrong = pageFault(page, number, definitionPage, pages.count());
        // The whole page is given up. Its rows do not enter brokenRows, because a count taken from
        // a wrong page would mean nothing.
        if (!wrong.isEmpty()) {
            faults.add(wrong);
            continue;
        }
        const int rows = u16(page + 0x0c);
        // The 2-byte offsets of the rows start at 0x0e, so a page of 4096 bytes has room for at
        // most 2041 of them. The check keeps the slot numbers below within the page.
        if (0x0e + 2 * rows > pageSize) {
            faults.add(QStringLiteral("%1 называет %2 строк — столько на неё не поместится").arg(where(number)).arg(rows));
            continue;
        }
        for (int slotNumber = 0; slotNumber < rows; ++slotNumber) {
            QString fault;
            const auto at = rowIn(pages, page, slotNumber, definitionPage, &fault);
            if (!at) {
                // An empty fault means a deleted slot, or the new place of a moved row; neither is
                // damage.
                if (!fault.isEmpty())
                    broken(number, slotNumber, fault);
                continue;
            }
            // The bytes may lie on another page than `page`, so at->first must be used with
            // at->second.
            Row row = crackRow(pages, shape, at->first, at->second, taken);
            if (row.broken) {
                broken(number, slotNumber, row.fault);
                continue;
            }
            // The place recorded is that of the slot found through the usage map, even if the row
            // was moved from there.
            row.page = number;
            row.slot = slotNumber;
            ++read;
            // With a sink, rows are handed over one by one and table.rows stays empty, so a large
            // table need not be held in memory.
            if (sink)
                sink(table, std::move(row));
            else
                table.rows.push_back(std::move(row));
            // Asked again after the row is counted and delivered; a stop here does not lose that
            // row.
            if (progress && !progress(read, table.heldRows)) {
                if (stopped)
                    *stopped = true;
                return table;
            }
        }
    }
    if (!beyondEnd.isEmpty())
        faults.add(QStringLiteral("страницы таблицы лежат за концом файла (в нём страниц: %1): %2%3")
                       .arg(pages.count())
                       .arg(beyondEnd.join(QStringLiteral(", ")),
                            pagesBeyondEnd > 10 ? QStringLiteral(" и ещё %1").arg(pagesBeyondEnd - 10) : QString()));
    return table;
}

// Opening reads the system catalogue at once. It raises for a file of the wrong format, while
// damage inside the right one is kept in faults(). If `progress` stops it, the object exists but
// lists no tables.
File::File(const QString &path, const Progress &progress) : d(std::make_unique<Private>(path))
{
    d->readCatalogue(path, progress);
}

// `name` serves only the messages, as there is no path to show.
File::File(const QByteArray &bytes, const QString &name, const Progress &progress)
    : d(std::make_unique<Private>(bytes))
{
    d->readCatalogue(name, progress);
}

bool File::stopped() const
{
    return d->stopped;
}

void File::Private::readCatalogue(const QString &path, const Progress &progress)
{
    const unsigned char *header = pages.page(0);
    // The text begins with a zero byte and has others inside, so it is compared by length, 19
    // bytes without the closing zero. A string comparison would end at once.
    static const char magic[] = "\x00\x01\x00\x00Standard Jet DB";
    if (!header || std::memcmp(header, magic, sizeof magic - 1) != 0)
        throw JetError(QStringLiteral("Файл \"%1\" — не база данных Jet 4 (Access 2000–2003).").arg(path));
    // The byte after the signature tells the version. It is checked before anything else is read,
    // because the offsets used here are those of Jet 4.
    if (header[0x14] == 0)
        throw JetError(QStringLiteral("Файл \"%1\" — база Access 97 (Jet 3), а читаются только базы Access 2000–2003 "
                                      "(Jet 4). Откройте его в Access 2000 или новее, преобразуйте в формат "
                                      "Access 2000 («Сервис» → «Служебные программы» → «Преобразовать базу данных») "
                                      "и переведите новый файл.")
                           .arg(path));
    if (header[0x14] != 1)
        throw JetError(QStringLiteral("Файл \"%1\" — база Access 2007 или новее (ACE), а читаются только базы "
                                      "Access 2000–2003 (Jet 4). Сохраните его в Access как «База данных Access "
                                      "2002–2003 (*.mdb)» и переведите новый файл.")
                           .arg(path));

    // Jet files grow by whole pages; one that ends inside a page was cut.
    if (pages.fileSize() % pageSize != 0)
        faults << QStringLiteral("файл обрывается посреди страницы (%1 байт): его конец потерян").arg(pages.fileSize());
    // The system catalogue, MSysObjects, is always defined on page 2.
    const Table objects = read(QStringLiteral("MSysObjects"), 2, progress, &stopped, {});
    // With no complete catalogue no table is listed; stopped() lets the caller tell this from a
    // file without tables.
    if (stopped)
        return;
    for (const QString &fault : objects.faults)
        faults << QStringLiteral("системный каталог: ") + fault;
    // Gives the position in `columns`, which is also the position in row.cells, and not the
    // column's own number; -1 if there is none.
    const auto column = [&](const char *wanted) {
        for (std::size_t i = 0; i < objects.columns.size(); ++i)
            if (objects.columns[i].name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    };
    const int id = column("Id"), nameColumn = column("Name"), type = column("Type"), flags = column("Flags");
    // When no columns were read at all, the fault of the definition has already been copied above,
    // and a second line would only repeat it.
    if (!objects.columns.empty() && (id < 0 || nameColumn < 0 || type < 0 || flags < 0))
        faults << QStringLiteral("системный каталог: нет столбцов Id, Name, Type и Flags");
    // The file still opens, with no tables and the reason in faults().
    if (id < 0 || nameColumn < 0 || type < 0 || flags < 0)
        return;
    for (const Row &row : objects.rows) {
        // A row with a fault is not skipped: it still names its table if the cells needed below
        // could be read.
        if (!row.fault.isEmpty())
            faults << QStringLiteral("системный каталог, %1: %2").arg(where(row.page, row.slot), row.fault);
        const Value &kind = row.cells[std::size_t(type)];
        // A Flags cell that is not an integer does not rule the row out, while Type, Id and Name
        // must each be of the expected kind.
        const Value &flag = row.cells[std::size_t(flags)];
        const Value &key = row.cells[std::size_t(id)];
        const Value &label = row.cells[std::size_t(nameColumn)];
        // A local table (type 1) that is not one of the system's own.
        if (kind.kind != Value::Integer || kind.integer != 1 || key.kind != Value::Integer
            || label.kind != Value::Text || (flag.kind == Value::Integer && (flag.integer & 0x80000002) != 0))
            continue;
        // The lower 24 bits of the Id are the page of the table's definition; the top byte is
        // dropped, as page numbers have only 24 bits.
        tables.push_back(Private::Entry{label.text, std::uint32_t(key.integer) & 0x00ffffff});
    }
}

// Defined here because Private is complete only in this file, and the unique_ptr needs the
// complete type to delete it.
File::~File() = default;

QStringList File::tableNames() const
{
    QStringList names;
    for (const Private::Entry &entry : d->tables)
        names << entry.name;
    return names;
}

// The reference is to the File's own list and lasts no longer than the File.
const QStringList &File::faults() const
{
    return d->faults;
}

// Takes the first table of that name in any case, and puts the file's own spelling into the
// result. An unknown name raises; damage within the table does not, so look at its faults and
// brokenRows before trusting the rows to be complete.
Table File::readTable(const QString &name, const Progress &progress, bool *stopped, const RowSink &sink) const
{
    for (const Private::Entry &entry : d->tables)
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return d->read(entry.name, entry.page, progress, stopped, sink);
    throw JetError(QStringLiteral("В файле нет таблицы %1.").arg(name));
}

} // namespace jet
