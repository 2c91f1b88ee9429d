/*
 * Reads a catalogue's books into groups by place and paints them as a paged list on a printer or
 * PDF writer. readShelfList queries the database, groups the rows and sorts them. paintShelfList
 * then runs two PageWriters over the same list: the first has no painter and finds the page count,
 * the second paints, since each footer names the total. Both runs share one CellLayouts and must
 * advance down the page by the same amounts, or the count would not match the painted pages.
 * savePdf wraps a painting function in an output file that is committed once painting ends
 * uncancelled.
 */
#include "ShelfList.h"
#include "Book.h"

#include "BookFields.h"
#include "CatalogueFile.h"
#include "EngineStop.h"
#include "OutputFile.h"
#include "data/RussianOrder.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <memory>

namespace exchange {

namespace {

constexpr qreal marginMm = 15;
constexpr qreal columnGapMm = 3;
constexpr qreal rowGapMm = 1.2;

// Line breaks of any kind as the layout understands them; tabs as spaces.
QString printable(QString text)
{
    // The pair goes first: replaced one character at a time, "\r\n" would become two separators
    // and show an empty line.
    text.replace(QStringLiteral("\r\n"), QChar(QChar::LineSeparator));
    text.replace(QLatin1Char('\r'), QChar(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

// A text broken into lines no wider than `width`; long words are broken too.
// Copies share the layout.
struct Block
{
    std::shared_ptr<QTextLayout> layout;
    // The sum of the line heights with the leading after each line, the last one included.
    qreal height = 0;

    int lines() const { return layout->lineCount(); }
    QTextLine line(int i) const { return layout->lineAt(i); }
};

// Runs the layout at once, so the returned block already knows its lines and height and can be
// measured without a painter. The device matters: the same font has other dimensions at another
// resolution.
Block laidOut(const QString &text, const QFont &font, qreal width, QPaintDevice *device)
{
    Block block;
    block.layout = std::make_shared<QTextLayout>(printable(text), font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    block.layout->setTextOption(option);
    // Some fonts report a negative leading; the loop counts it as zero so that lines don't
    // overlap.
    const qreal leading = QFontMetricsF(font, device).leading();
    block.layout->beginLayout();
    for (QTextLine line = block.layout->createLine(); line.isValid(); line = block.layout->createLine()) {
        // The width comes before the height is read: it decides which text falls into this line,
        // and so how tall the line is.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, block.height));
        block.height += line.height() + std::max<qreal>(leading, 0);
    }
    block.layout->endLayout();
    return block;
}


// The small print of every page: the catalogue's name and the date above, the
// page number below.
QFont smallPrint()
{
    return printFont(8);
}

qreal dotsPerMm(const QPaintDevice &device)
{
    // 25.4 mm to the inch: at 300 dots per inch one millimetre is about 11.8 dots.
    return device.logicalDpiY() / 25.4;
}

} // namespace

QFont printFont(qreal points, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // When the family is not installed, the hint steers Qt to another sans serif face.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The returned height must not depend on the painter: the counting run passes null and has to
// start its content at the same place as the painting run.
qreal paintPageHeader(QPainter *painter, QPaintDevice &device, const PageFrame &frame)
{
    const QFont font = smallPrint();
    const QFontMetricsF small(font, &device);
    const qreal rowGap = rowGapMm * dotsPerMm(device);
    if (painter) {
        const qreal width = device.width();
        painter->setFont(font);
        painter->setPen(Qt::black);
        const QString date = QLocale(QLocale::Russian, QLocale::Russia).toString(frame.date, QStringLiteral("dd.MM.yyyy"));
        const qreal dateWidth = small.horizontalAdvance(date);
        // The date and one column gap are set aside first, and the name gets the rest. Eliding in
        // the middle keeps the beginning and the end of a long file name readable.
        const QString name = small.elidedText(QStringLiteral("Каталог «%1»").arg(frame.catalogueName), Qt::ElideMiddle,
                                              width - dateWidth - columnGapMm * dotsPerMm(device));
        // drawText takes the baseline, so the ascent puts the top of the text at the top of the
        // page.
        painter->drawText(QPointF(0, small.ascent()), name);
        painter->drawText(QPointF(width - dateWidth, small.ascent()), date);
        painter->drawLine(QPointF(0, small.height() + rowGap / 2), QPointF(width, small.height() + rowGap / 2));
    }
    // The rule lies half a gap under the text, which leaves one and a half gaps between it and the
    // content.
    return small.height() + rowGap * 2;
}

void paintPageFooter(QPainter &painter, QPaintDevice &device, int page, int pages)
{
    const QFont font = smallPrint();
    const QFontMetricsF small(font, &device);
    const QString text = QStringLiteral("Страница %1 из %2").arg(page).arg(pages);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Centred, with the baseline one descent above the page's lower edge so that the tails of the
    // letters stay on the page.
    painter.drawText(QPointF((device.width() - small.horizontalAdvance(text)) / 2, device.height() - small.descent()),
                     text);
}

qreal pageFooterHeight(QPaintDevice &device)
{
    // Two lines high: the text takes the lower one and the upper one keeps the rows away from it.
    return QFontMetricsF(smallPrint(), &device).height() * 2;
}

namespace {

// The cells of the book rows as laid out, by column and text, kept from the
// count of the pages for their painting: laying a text out is most of the
// work, and the same author, note or row number comes back again and again.
// Up to a bound; texts past it are laid out each time.
class CellLayouts
{
public:
    static constexpr int columns = 4; // the number, author, title, note
    // The key is the column and the text alone, so a column must be asked for with the same font,
    // width and device as long as this object lives. Both PageWriters meet this by working out
    // their widths from the same device.
    Block get(int column, const QString &text, const QFont &font, qreal width, QPaintDevice *device)
    {
        QHash<QString, Block> &kept = kept_[std::size_t(column)];
        if (const auto at = kept.constFind(text); at != kept.constEnd())
            return *at;
        Block block = laidOut(text, font, width, device);
        // Nothing is dropped to make room: the texts met first stay, and later new ones are laid
        // out at each call.
        if (texts_ < maxTexts) {
            kept.insert(text, block);
            ++texts_;
        }
        return block;
    }

private:
    // About 1.2 KB each: at most ~10 MB. At 100,000 books the numbers, the
    // authors and the notes are mostly found here, and the first titles.
    static constexpr int maxTexts = 8000;
    std::array<QHash<QString, Block>, columns> kept_;
    int texts_ = 0;
};

// Lays the list out page by page; paints only when given a painter, so the
// same code first counts the pages and then paints them.
class PageWriter
{
public:
    // The list, the device and the cells are held by reference and must outlive the writer. The
    // page count is used just in painted footers, so the counting run can pass 0. The page size is
    // read here, so the device's page layout and resolution must be set before.
    PageWriter(const ShelfList &list, QPagedPaintDevice &device, QPainter *painter, int pageCount,
               CellLayouts &cells)
        : list_(list), device_(device), painter_(painter), pageCount_(pageCount), cells_(cells),
          titleFont_(printFont(14, true)), headingFont_(printFont(11, true)), bodyFont_(printFont(9)),
          columnFont_(printFont(8, true)), smallFont_(printFont(8))
    {
        const qreal dotsPerMm = device.logicalDpiY() / 25.4;
        width_ = device.width();
        height_ = device.height();
        gap_ = columnGapMm * dotsPerMm;
        // Room for five digits; a longer number wraps inside its cell.
        numberWidth_ = QFontMetricsF(bodyFont_, &device).horizontalAdvance(QStringLiteral("00000"));
        // Four columns have three gaps between them. With 1000 dots left, the author gets 280, the
        // title 360 and the note the remaining 360; taking the remainder makes the columns end at
        // the page's edge.
        const qreal rest = width_ - numberWidth_ - 3 * gap_;
        columnWidth_[0] = rest * 0.28;
        columnWidth_[1] = rest * 0.36;
        columnWidth_[2] = rest - columnWidth_[0] - columnWidth_[1];
        columnX_[0] = numberWidth_ + gap_;
        columnX_[1] = columnX_[0] + columnWidth_[0] + gap_;
        columnX_[2] = columnX_[1] + columnWidth_[1] + gap_;
        footerHeight_ = pageFooterHeight(device);
        rowGap_ = rowGapMm * dotsPerMm;
        // The height between header and footer. The subtracted part repeats what paintPageHeader
        // returns, so the two must change together. bottom() needs footerHeight_, which is why
        // this comes last.
        pageRoom_ = bottom() - (QFontMetricsF(smallFont_, &device).height() + rowGap_ * 2);
    }

    // Returns false when stopped by `step`.
    bool write(const std::function<bool()> &step)
    {
        startPage();
        paintBlock(laidOut(list_.title, titleFont_, width_, &device_), 0);
        const QString summary = !list_.summary.isEmpty()
            ? list_.summary
            : QStringLiteral("Всего: %1, мест: %2.").arg(bookCount(list_.total)).arg(list_.places.size());
        paintBlock(laidOut(summary, bodyFont_, width_, &device_), 0);
        y_ += rowGap_ * 3;
        if (list_.places.empty())
            paintBlock(laidOut(list_.noBooks, bodyFont_, width_, &device_), 0);

        for (const ShelfPlace &place : list_.places) {
            QString heading = place.name.isEmpty() ? list_.groupCaption : place.name;
            if (!place.fullName.isEmpty())
                heading += QStringLiteral(" — ") + place.fullName;
            heading += QStringLiteral(" (%1)").arg(bookCount(qint64(place.books.size())));
            // Kept for newPage, which repeats it above the rows that go on to another page,
            // without the full name and the count.
            placeHeading_ = place.name.isEmpty() ? list_.groupCaption : place.name;
            Block headingBlock = laidOut(heading, headingFont_, width_, &device_);
            // Laid out for its height alone; paintColumnHeader moves down by the height of the
            // same author caption.
            const Block columns = columnHeader();
            // The heading stays with the place's first book (with its first
            // line when that book's row is split anyway).
            qreal firstRow = QFontMetricsF(bodyFont_, &device_).height();
            if (!place.books.empty()) {
                // Asked for with number 1, as paintBook will do for this book, so the layouts made
                // here can be found again in the cache.
                const qreal whole = rowHeight(cellsOf(1, place.books.front()));
                if (!splitsAnyway(whole))
                    firstRow = whole;
            }
            // Everything that must stay together is measured before any of it is painted. The new
            // page gets no continuation heading, because this place's own heading follows at once.
            if (y_ + rowGap_ * 4 + headingBlock.height + columns.height + firstRow > bottom())
                newPage(false);
            else
                y_ += rowGap_ * 2;
            paintBlock(headingBlock, 0);
            paintColumnHeader();
            int number = 0;
            for (const ShelfBook &book : place.books) {
                if (!step())
                    return false;
                // The numbers start again from 1 in each place.
                paintBook(++number, book);
            }
        }
        // newPage paints the footer of the page it leaves, so the last page has to get its own
        // here.
        paintFooter();
        return true;
    }

    // Has its final value after write() has returned true; paintShelfList hands it from the
    // counting run to the painting run.
    int pages() const { return page_; }

private:
    qreal bottom() const { return height_ - footerHeight_; }

    void startPage()
    {
        ++page_;
        // The header gives the position where the content begins; with a null painter it is just
        // measured.
        y_ = paintPageHeader(painter_, device_, {list_.catalogueName, list_.date});
    }

    void paintFooter()
    {
        if (painter_)
            paintPageFooter(*painter_, device_, page_, pageCount_);
    }

    // `continuing` is true when a place's rows are cut by the page's end: its name and the column
    // captions are then repeated on top.
    void newPage(bool continuing)
    {
        // The footer goes on before the device turns the page; after that it would land on the
        // next one.
        paintFooter();
        // The counting run must not touch the device, so it just raises the page number in
        // startPage.
        if (painter_ && !device_.newPage())
            throw ExchangeError(QStringLiteral("Не удалось начать новую страницу."));
        startPage();
        if (continuing) {
            paintBlock(laidOut(placeHeading_ + QStringLiteral(" (продолжение)"), headingFont_, width_, &device_), 0);
            paintColumnHeader();
        }
    }

    // Moves y_ down whether or not it paints, which keeps the counting run in step with the
    // painting run.
    void paintBlock(const Block &block, qreal x)
    {
        if (painter_)
            block.layout->draw(painter_, QPointF(x, y_));
        y_ += block.height;
    }

    Block columnHeader() const
    {
        return laidOut(catalogue::caption(catalogue::BookField::Author), columnFont_, columnWidth_[0], &device_);
    }

    void paintColumnHeader()
    {
        using enum catalogue::BookField;
        const Block number = laidOut(QStringLiteral("№"), columnFont_, numberWidth_, &device_);
        const Block author = laidOut(catalogue::caption(Author), columnFont_, columnWidth_[0], &device_);
        const Block title = laidOut(catalogue::caption(Title), columnFont_, columnWidth_[1], &device_);
        const Block note = laidOut(list_.lastColumn, columnFont_, columnWidth_[2], &device_);
        y_ += rowGap_;
        if (painter_) {
            number.layout->draw(painter_, QPointF(0, y_));
            author.layout->draw(painter_, QPointF(columnX_[0], y_));
            title.layout->draw(painter_, QPointF(columnX_[1], y_));
            note.layout->draw(painter_, QPointF(columnX_[2], y_));
        }
        // The row is as high as the author caption; the rule follows a quarter of a gap below it,
        // and the rows start from half a gap below.
        y_ += author.height;
        if (painter_)
            painter_->drawLine(QPointF(0, y_ + rowGap_ / 4), QPointF(width_, y_ + rowGap_ / 4));
        y_ += rowGap_ / 2;
    }

    // The order of the cells is the order of the columns, and paintBook's x positions follow it.
    // The numbers 0 to 3 keep equal texts of different columns apart in the cache, as their widths
    // differ.
    std::array<Block, 4> cellsOf(int number, const ShelfBook &book) const
    {
        return {cells_.get(0, QString::number(number), bodyFont_, numberWidth_, &device_),
                cells_.get(1, book.author, bodyFont_, columnWidth_[0], &device_),
                cells_.get(2, book.title, bodyFont_, columnWidth_[1], &device_),
                cells_.get(3, book.note, bodyFont_, columnWidth_[2], &device_)};
    }

    static qreal rowHeight(const std::array<Block, 4> &cells)
    {
        qreal height = 0;
        for (const Block &cell : cells)
            height = std::max(height, cell.height);
        return height;
    }

    // A row taller than half a page is split wherever the page ends; shorter
    // rows move whole to the next page.
    bool splitsAnyway(qreal height) const
    {
        // With 1000 dots of room, a row of 400 moves whole to the next page, while one of 600
        // starts where it is and is split. Moving tall rows too would leave large blanks at the
        // foot of pages.
        return height > pageRoom_ / 2;
    }

    // One book's row; a row taller than what is left of the page goes on to
    // the next one line by line, so nothing runs off a page.
    void paintBook(int number, const ShelfBook &book)
    {
        const std::array<Block, 4> cells = cellsOf(number, book);
        const qreal x[4] = {0, columnX_[0], columnX_[1], columnX_[2]};
        const qreal height = rowHeight(cells);
        if (y_ + rowGap_ + height > bottom() && !splitsAnyway(height))
            newPage(true);
        y_ += rowGap_;
        // For each column, the first line not painted yet. The columns advance on their own, so a
        // short author can be finished while a long note still runs on.
        int next[4] = {0, 0, 0, 0};
        for (;;) {
            const qreal room = bottom() - y_;
            qreal used = 0;
            bool left = false;
            for (int c = 0; c < 4; ++c) {
                const Block &cell = cells[c];
                if (next[c] >= cell.lines())
                    continue;
                // The lines keep their positions from the whole layout. Subtracting the first
                // remaining line's position brings it to the top of the row: with a base of 240, a
                // line at 252 is painted 12 below y_.
                const qreal base = cell.line(next[c]).y();
                while (next[c] < cell.lines()) {
                    const QTextLine line = cell.line(next[c]);
                    const qreal bottomOfLine = line.y() - base + line.height();
                    if (bottomOfLine > room)
                        break;
                    if (painter_)
                        line.draw(painter_, QPointF(x[c], y_ - base));
                    used = std::max(used, bottomOfLine);
                    ++next[c];
                }
                // One unfinished column is enough to carry the row on to another page.
                left = left || next[c] < cell.lines();
            }
            // Moves down by the tallest part painted on this page, so the next row clears all four
            // columns.
            y_ += used;
            if (!left)
                break;
            newPage(true);
        }
    }

    const ShelfList &list_;
    QPagedPaintDevice &device_;
    QPainter *painter_;
    const int pageCount_;
    CellLayouts &cells_;
    const QFont titleFont_, headingFont_, bodyFont_, columnFont_, smallFont_;
    qreal width_ = 0, height_ = 0, gap_ = 0, numberWidth_ = 0, footerHeight_ = 0, rowGap_ = 0, pageRoom_ = 0;
    qreal columnWidth_[3] = {};
    qreal columnX_[3] = {};
    // Where the next thing goes, in device dots from the top of the page; it grows downwards and
    // is set anew by startPage.
    qreal y_ = 0;
    int page_ = 0;
    QString placeHeading_;
};

} // namespace

// Picks the Russian plural form by the last digits. 21 ends in 1 and takes "книга", 22 takes
// "книги", 25 takes "книг"; 11 to 14 take "книг" in spite of their last digit, and so do 111 to
// 114.
QString bookCount(qint64 count)
{
    const qint64 tens = count % 100;
    const qint64 ones = count % 10;
    QString word = QStringLiteral("книг");
    if (tens < 11 || tens > 14) {
        if (ones == 1)
            word = QStringLiteral("книга");
        else if (ones >= 2 && ones <= 4)
            word = QStringLiteral("книги");
    }
    return QStringLiteral("%1 %2").arg(count).arg(word);
}

// Joins just the parts that are there, so no separator is left over. A year of 0 counts as
// unknown, and a volume without a series is not shown.
QString shelfDetails(int year, const QString &series, const QString &volume, const QString &note)
{
    QStringList parts;
    if (year > 0)
        parts << QString::number(year);
    // Both values go into one arg() call: with two calls, a "%2" inside the series' name would
    // itself be replaced.
    if (!series.isEmpty())
        parts << (volume.isEmpty() ? series : QStringLiteral("%1, т. %2").arg(series, volume));
    if (!note.isEmpty())
        parts << note;
    return parts.join(QStringLiteral(" · "));
}

namespace {

ShelfList readBooks(const Database &db, const QString &cataloguePath, bool withDetails, catalogue::EngineStop &stop)
{
    ShelfList list;
    list.catalogueName = QFileInfo(cataloguePath).fileName();
    list.date = QDate::currentDate();
    const QString reading = QStringLiteral("прочитать книги");
    // A wanted book is not on its shelf yet: the list leaves it out.
    const bool details = catalogue::keepsDetails(db.get());
    // The shorter query has no columns 5 to 7, so details can't be read from it even when asked
    // for.
    withDetails = withDetails && details;
    // Both queries give the same first five columns in the same order, which the loop below relies
    // on. The left join to Place keeps a book whose place is gone: it comes with an empty name and
    // joins the group without a name. No order is asked of SQLite, as the sorting is done below by
    // the Russian collation.
    Statement books = prepare(db.get(),
                              details ? "SELECT coalesce(Place.Place, ''), coalesce(Place.Des, ''), Books.Avtor, "
                                        "Books.Name, coalesce(Books.Des, ''), BookImprint.Year, Series.Name, "
                                        "BookSeries.Number FROM Books LEFT JOIN Place ON Place.IDPlace = Books.Place "
                                        "LEFT JOIN BookImprint ON BookImprint.Book = Books.IDKey "
                                        "LEFT JOIN BookSeries ON BookSeries.Book = Books.IDKey "
                                        "LEFT JOIN Series ON Series.IDSeries = BookSeries.Series "
                                        "WHERE Books.IDKey NOT IN (SELECT Book FROM BookStatus WHERE Wanted = 1)"
                                      : "SELECT coalesce(Place.Place, ''), coalesce(Place.Des, ''), Books.Avtor, "
                                        "Books.Name, coalesce(Books.Des, '') FROM Books "
                                        "LEFT JOIN Place ON Place.IDPlace = Books.Place",
                              reading);
    // From a place's name to its index, which is the same in list.places and in keyed; the two
    // must grow together. Places with equal names make one group, with the full name of the first
    // row read.
    QHash<QString, std::size_t> placeAt;
    // The collation keys are made once for each book, because sorting compares the same book many
    // times.
    struct Keyed
    {
        QCollatorSortKey author;
        QCollatorSortKey title;
        ShelfBook book;
    };
    std::vector<std::vector<Keyed>> keyed;
    const RussianOrder order;
    int rc;
    while ((rc = sqlite3_step(books.get())) == SQLITE_ROW) {
        const QString name = columnText(books.get(), 0);
        auto at = placeAt.constFind(name);
        if (at == placeAt.cend()) {
            // The size is taken before the place is added, so it is the index the place is about
            // to get.
            at = placeAt.insert(name, list.places.size());
            list.places.push_back({name, columnText(books.get(), 1), {}});
            keyed.emplace_back();
        }
        ShelfBook book{columnText(books.get(), 2), columnText(books.get(), 3), columnText(books.get(), 4)};
        // A book without an imprint has NULL for its year, which SQLite reads as 0, and
        // shelfDetails then leaves it out.
        if (withDetails)
            book.note = shelfDetails(sqlite3_column_int(books.get(), 5), columnText(books.get(), 6),
                                     columnText(books.get(), 7), book.note);
        // Values in braces are evaluated from left to right, so both keys are made before the book
        // is moved away.
        keyed[*at].push_back({order.sortKey(book.author), order.sortKey(book.title), std::move(book)});
        ++list.total;
        stop.check();
    }
    // The loop also ends on an error; without this check a list cut short would pass for a whole
    // one.
    if (rc != SQLITE_DONE)
        fail(db.get(), reading);

    for (std::size_t p = 0; p < list.places.size(); ++p) {
        std::vector<Keyed> &group = keyed[p];
        // Stable, so books with equal author and title stay in the order in which they were read.
        std::stable_sort(group.begin(), group.end(), [&stop](const Keyed &a, const Keyed &b) {
            stop.check();
            const int byAuthor = a.author.compare(b.author);
            return byAuthor != 0 ? byAuthor < 0 : a.title.compare(b.title) < 0;
        });
        list.places[p].books.reserve(group.size());
        for (Keyed &entry : group)
            list.places[p].books.push_back(std::move(entry.book));
    }
    // The places are sorted after their books are filled in: until then keyed[p] belongs to
    // list.places[p] by index alone.
    std::stable_sort(list.places.begin(), list.places.end(),
                     [&order](const ShelfPlace &a, const ShelfPlace &b) { return order.compare(a.name, b.name) < 0; });
    return list;
}

} // namespace

ShelfList readShelfList(const QString &cataloguePath, bool withDetails, const std::function<bool()> &keepGoing)
{
    catalogue::EngineStop stop(keepGoing);
    // Opening, reading and sorting all run inside the guard; the database is closed on leaving it,
    // when the list already holds its own texts.
    return stop.guard([&] {
        const Database db = stop.open(cataloguePath);
        return readBooks(db, cataloguePath, withDetails, stop);
    });
}

// Must come before the list is laid out, because PageWriter takes its widths and heights from the
// device when it is made.
void setShelfListPage(QPagedPaintDevice &device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter));
}

PrintResult paintShelfList(const ShelfList &list, QPagedPaintDevice &device, const Progress &progress,
                           const std::function<void()> &abandon)
{
    // Each book is stepped over twice, once counted and once painted, so list.total must equal the
    // number of books in the places for the progress to end at its total.
    const qint64 total = list.total * 2;
    qint64 done = 0;
    bool stopped = false;
    const auto step = [&] {
        // Asked at the first step and then at every 256th: for 1000 books the total is 2000 and
        // the calls come at 0, 256 and so on to 1792. Once stopped, it stays stopped.
        if (progress && done % 256 == 0 && !progress(done, total))
            stopped = true;
        ++done;
        return !stopped;
    };
    CellLayouts cells;
    // Runs before the painter begins, so a stop during the count leaves nothing painted on the
    // device.
    PageWriter counting(list, device, nullptr, 0, cells);
    if (!counting.write(step))
        return {0, true};

    QPainter painter;
    if (!painter.begin(&device))
        throw ExchangeError(QStringLiteral("Не удалось начать печать списка."));
    PageWriter painting(list, device, &painter, counting.pages(), cells);
    const bool finished = painting.write(step);
    if (!finished && abandon)
        abandon();
    painter.end();
    if (!finished)
        return {0, true};
    // The last call reports the full total; its answer is not looked at, since there is nothing
    // left to stop.
    if (progress)
        progress(total, total);
    return {painting.pages(), false};
}

PrintResult savePdf(const QString &pdfPath, const QString &title,
                    const std::function<PrintResult(QPagedPaintDevice &)> &paint)
{
    OutputFile file(pdfPath, QStringLiteral("shelf-list"));
    PrintResult result;
    {
        // The inner scope destroys the writer before the file is committed, so it no longer holds
        // the file's device by then.
        QPdfWriter writer(&file.device());
        // Set before painting, since the layout measures its fonts and gaps at this resolution.
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Стеллана"));
        writer.setTitle(title);
        setShelfListPage(writer);
        result = paint(writer);
    }
    // A cancelled result skips the commit, and so does an exception thrown by `paint`.
    if (!result.cancelled)
        file.commit(FileBeside::Mode::ReplaceExisting); // the save dialog has asked
    return result;
}

PrintResult saveShelfListPdf(const ShelfList &list, const QString &pdfPath, const Progress &progress)
{
    // The lambda can capture by reference, as savePdf calls it before returning.
    return savePdf(pdfPath, QStringLiteral("%1 — %2").arg(list.title, list.catalogueName),
                   [&](QPagedPaintDevice &device) { return paintShelfList(list, device, progress); });
}

} // namespace exchange
