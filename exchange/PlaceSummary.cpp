/*
 * Counts the books at each place of a catalogue and lays the counts out as a table, on a paged
 * device or in a PDF. Reading fills one PlaceSummary: a row for each place, then one nameless row
 * for books whose place is gone, then a sort by short name. Painting runs the same layout code
 * twice, first without a painter to learn the number of pages, then for real, so that each footer
 * can state the total. The layout therefore has to advance identically in both passes.
 */
#include "PlaceSummary.h"

#include "CatalogueFile.h"
#include "Book.h"
#include "EngineStop.h"
#include "Lending.h"
#include "data/RussianOrder.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>

namespace exchange {

namespace {

PlaceSummary readCounts(sqlite3 *db, const QString &cataloguePath)
{
    PlaceSummary summary;
    summary.catalogueName = QFileInfo(cataloguePath).fileName();
    summary.date = QDate::currentDate();
    const QString reading = QStringLiteral("сосчитать книги по местам");
    // The books out at each place, when the catalogue keeps lending.
    std::optional<QHash<qint64, qint64>> lent;
    if (lending::available(db))
        lent = lending::lentBooksByPlace(db);
    // take removes the entry it returns, and gives 0 for a place with no loans. Each place must be
    // asked for just once, and what stays in the hash after the loop belongs to places that no
    // longer exist; the nameless row relies on that.
    const auto lentAt = [&lent](qint64 place) -> std::optional<qint64> {
        return lent ? std::optional<qint64>(lent->take(place)) : std::nullopt;
    };
    // A wanted book is not on its shelf yet: counted apart.
    const bool details = catalogue::keepsDetails(db);
    if (details)
        summary.wanted = catalogue::number(db, "SELECT count(*) FROM BookStatus JOIN Books ON Books.IDKey = "
                                                     "BookStatus.Book WHERE Wanted = 1",
                                           reading);
    // The wanted books are excluded in the join condition, not in a WHERE: a place holding nothing
    // but wanted books then still gives a row, with 0 books. count(Books.IDKey) skips the nulls of
    // the left join, where count(*) would report 1 for an empty place.
    const char *const onShelves =
        "SELECT Place.Place, coalesce(Place.Des, ''), count(Books.IDKey), Place.IDPlace "
        "FROM Place LEFT JOIN Books ON Books.Place = Place.IDPlace "
        "AND Books.IDKey NOT IN (SELECT Book FROM BookStatus WHERE Wanted = 1) GROUP BY Place.IDPlace";
    const char *const everyBook =
        "SELECT Place.Place, coalesce(Place.Des, ''), count(Books.IDKey), Place.IDPlace "
        "FROM Place LEFT JOIN Books ON Books.Place = Place.IDPlace GROUP BY Place.IDPlace";
    Statement places = prepare(db, details ? onShelves : everyBook, reading);
    int rc;
    while ((rc = sqlite3_step(places.get())) == SQLITE_ROW) {
        PlaceCount place{columnText(places.get(), 0), columnText(places.get(), 1),
                         sqlite3_column_int64(places.get(), 2), lentAt(sqlite3_column_int64(places.get(), 3))};
        // With places of 5, 0 and 2 books and one book whose place is gone, the total ends as 8,
        // placeCount as 3 and emptyPlaces as 1, while the list has 4 rows.
        summary.total += place.books;
        summary.emptyPlaces += place.books == 0 ? 1 : 0;
        ++summary.placeCount;
        summary.places.push_back(std::move(place));
    }
    // The loop also ends on an error, so anything but SQLITE_DONE has to fail here, or a partial
    // count would pass for a full one.
    if (rc != SQLITE_DONE)
        fail(db, reading);
    Statement placeless = prepare(db,
                                  details ? "SELECT count(*) FROM Books WHERE Place NOT IN (SELECT IDPlace FROM Place) "
                                            "AND IDKey NOT IN (SELECT Book FROM BookStatus WHERE Wanted = 1)"
                                          : "SELECT count(*) FROM Books WHERE Place NOT IN (SELECT IDPlace FROM Place)",
                                  reading);
    if (sqlite3_step(placeless.get()) != SQLITE_ROW)
        fail(db, reading);
    if (const qint64 count = sqlite3_column_int64(placeless.get(), 0); count > 0) {
        // What is left of the loans' places is the places that are gone.
        std::optional<qint64> out;
        // Without lending the value stays unset, as in the other rows; with lending it is a
        // number, even when that number is 0.
        if (lent) {
            out = 0;
            for (const qint64 n : std::as_const(*lent))
                *out += n;
        }
        summary.places.push_back({QString(), QString(), count, out});
        summary.total += count;
    }
    const RussianOrder order;
    // Places with equal names keep the order in which the query gave them.
    std::stable_sort(summary.places.begin(), summary.places.end(),
                     [&order](const PlaceCount &a, const PlaceCount &b) { return order.compare(a.name, b.name) < 0; });
    return summary;
}

} // namespace

PlaceSummary readPlaceSummary(const QString &cataloguePath, const std::function<bool()> &keepGoing)
{
    catalogue::EngineStop stop(keepGoing);
    return stop.guard([&] {
        const Database db = stop.open(cataloguePath);
        return readCounts(db.get(), cataloguePath);
    });
}

// The text begins with a space because it is appended straight after the full stop of the totals
// line.
QString wantedWords(const PlaceSummary &summary)
{
    return summary.wanted > 0 ? QStringLiteral(" Хочу купить: %1.").arg(summary.wanted) : QString();
}

QString placeTitle(const PlaceCount &place)
{
    return place.name.isEmpty() ? QStringLiteral("Место не указано") : place.name;
}

namespace {

// One line a row: the short name, the full name and the count, each cut to
// its column; a page takes as many rows as fit.
class SummaryPages
{
public:
    // Fixes the column widths once for all pages. With a width of 1000 and 80 for seven digits, a
    // table showing loans gives 160 to the two counts, 336 to the short name (0.4 of the remaining
    // 840) and 504 to the full name. Both summary and device are held by reference and must
    // outlive this object.
    SummaryPages(const PlaceSummary &summary, QPagedPaintDevice &device)
        : summary_(summary), device_(device), title_(printFont(14, true)), body_(printFont(9)),
          head_(printFont(8, true))
    {
        width_ = device.width();
        const QFontMetricsF body(body_, &device);
        rowHeight_ = body.height() * 1.35;
        countWidth_ = body.horizontalAdvance(QStringLiteral("0000000"));
        // The lent column only when the catalogue keeps lending.
        lentShown_ = std::any_of(summary.places.cbegin(), summary.places.cend(),
                                 [](const PlaceCount &place) { return place.lent.has_value(); });
        countsWidth_ = countWidth_ * (lentShown_ ? 2 : 1);
        nameWidth_ = (width_ - countsWidth_) * 0.4;
        bottom_ = device.height() - pageFooterHeight(device);
    }

    // Lays out the whole table and returns the number of pages it took. A null painter means
    // measuring only: nothing is drawn and the device gets no new page, but y and page move as
    // they would in painting. `pages` is the total for the footers, so its value does not matter
    // while measuring.
    int write(QPainter *painter, int pages)
    {
        int page = 1;
        qreal y = paintPageHeader(painter, device_, {summary_.catalogueName, summary_.date});
        y = line(painter, y, title_, QStringLiteral("Сводка по местам"));
        y = line(painter, y, body_,
                 QStringLiteral("Всего: %1, мест: %2, из них без книг: %3.%4")
                     .arg(bookCount(summary_.total))
                     .arg(summary_.placeCount)
                     .arg(summary_.emptyPlaces)
                     .arg(wantedWords(summary_)));
        y = row(painter, y + rowHeight_, head_, heads());
        for (const PlaceCount &place : summary_.places) {
            // A row may end exactly at the bottom: with a row height of 20 and a bottom of 1000, a
            // row at 980 still fits and one at 981 goes to the next page. The footer has to be
            // painted before newPage, since afterwards the painter draws on the new page.
            if (y + rowHeight_ > bottom_) {
                if (painter) {
                    paintPageFooter(*painter, device_, page, pages);
                    if (!device_.newPage())
                        throw ExchangeError(QStringLiteral("Не удалось начать новую страницу."));
                }
                ++page;
                y = paintPageHeader(painter, device_, {summary_.catalogueName, summary_.date});
                y = row(painter, y, head_, heads());
            }
            y = row(painter, y, body_,
                    {placeTitle(place), place.fullName, QString::number(place.books),
                     place.lent ? QString::number(*place.lent) : QString()});
        }
        if (painter)
            paintPageFooter(*painter, device_, page, pages);
        return page;
    }

private:
    std::array<QString, 4> heads() const
    {
        return {QStringLiteral("Место"), QStringLiteral("Полное название"), QStringLiteral("Книг"),
                lentShown_ ? QStringLiteral("Выдано") : QString()};
    }

    // The height returned does not depend on the painter or on the text, which is cut to one line;
    // this keeps the measuring pass in step with the painting one.
    qreal line(QPainter *painter, qreal y, const QFont &font, const QString &text) const
    {
        const QFontMetricsF metrics(font, &device_);
        if (painter) {
            painter->setFont(font);
            painter->drawText(QPointF(0, y + metrics.ascent()), metrics.elidedText(text, Qt::ElideRight, width_));
        }
        return y + metrics.height() * 1.5;
    }

    // Names start at the left edge of their columns and are shortened, with a gap of two average
    // characters before the next column. Counts are aligned right and never shortened. The fourth
    // cell is ignored when the lent column is hidden.
    qreal row(QPainter *painter, qreal y, const QFont &font, const std::array<QString, 4> &cells) const
    {
        if (painter) {
            const QFontMetricsF metrics(font, &device_);
            const qreal gap = metrics.averageCharWidth() * 2;
            painter->setFont(font);
            const qreal base = y + metrics.ascent();
            painter->drawText(QPointF(0, base), metrics.elidedText(cells[0], Qt::ElideRight, nameWidth_ - gap));
            painter->drawText(QPointF(nameWidth_, base),
                              metrics.elidedText(cells[1], Qt::ElideRight, width_ - nameWidth_ - countsWidth_ - gap));
            const qreal booksRight = lentShown_ ? width_ - countWidth_ : width_;
            painter->drawText(QPointF(booksRight - metrics.horizontalAdvance(cells[2]), base), cells[2]);
            if (lentShown_)
                painter->drawText(QPointF(width_ - metrics.horizontalAdvance(cells[3]), base), cells[3]);
            painter->setPen(QPen(Qt::lightGray, 0));
            painter->drawLine(QPointF(0, y + rowHeight_ - 1), QPointF(width_, y + rowHeight_ - 1));
            // The next row's text is drawn with this same pen and would come out grey if it were
            // not set back.
            painter->setPen(Qt::black);
        }
        return y + rowHeight_;
    }

    const PlaceSummary &summary_;
    QPagedPaintDevice &device_;
    const QFont title_, body_, head_;
    qreal width_ = 0, rowHeight_ = 0, countWidth_ = 0, countsWidth_ = 0, nameWidth_ = 0, bottom_ = 0;
    bool lentShown_ = false;
};

} // namespace

PrintResult paintPlaceSummary(const PlaceSummary &summary, QPagedPaintDevice &device)
{
    SummaryPages pages(summary, device);
    // Measuring comes before the painter begins, so it cannot leave marks or pages on the device.
    const int count = pages.write(nullptr, 0);
    QPainter painter;
    if (!painter.begin(&device))
        throw ExchangeError(QStringLiteral("Не удалось начать печать сводки."));
    const int painted = pages.write(&painter, count);
    painter.end();
    return {painted, false};
}

PrintResult savePlaceSummaryPdf(const PlaceSummary &summary, const QString &pdfPath)
{
    return savePdf(pdfPath, QStringLiteral("Сводка по местам — %1").arg(summary.catalogueName),
                   [&summary](QPagedPaintDevice &device) { return paintPlaceSummary(summary, device); });
}

} // namespace exchange
