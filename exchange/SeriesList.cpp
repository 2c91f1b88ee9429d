/*
 * Builds two printable lists from a catalogue: its series with their books and missing volumes,
 * and the books marked as wanted. The series go through a SeriesList first, sorted and completed
 * in memory, which seriesShelfList then turns into a ShelfList; the wanted books are read straight
 * into a ShelfList. Both readers open the catalogue for reading only and return an empty but
 * titled or dated list when it does not keep these details.
 */
#include "SeriesList.h"

#include "Book.h"
#include "CatalogueFile.h"
#include "data/RussianOrder.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace exchange {

SeriesList readSeriesList(const QString &cataloguePath)
{
    Database db = catalogue::openCatalogue(cataloguePath, catalogue::Access::Read);
    SeriesList list;
    list.catalogueName = QFileInfo(cataloguePath).fileName();
    list.date = QDate::currentDate();
    // Checked before the query, which names tables that such a catalogue may lack.
    if (!catalogue::keepsDetails(db.get()))
        return list;
    const QString reading = QStringLiteral("прочитать серии и собрания");
    // One pass over the series and their books; a series without books has one row of nulls.
    Statement rows = prepare(db.get(),
                             "SELECT Series.IDSeries, Series.Name, coalesce(Series.FullTitle, ''), "
                             "coalesce(Series.Volumes, 0), Books.IDKey, Books.Avtor, Books.Name, "
                             "coalesce(BookSeries.Number, '') FROM Series "
                             "LEFT JOIN BookSeries ON BookSeries.Series = Series.IDSeries "
                             "LEFT JOIN Books ON Books.IDKey = BookSeries.Book ORDER BY Series.IDSeries",
                             reading);
    while (catalogue::step(db.get(), rows.get(), reading)) {
        const qint64 key = sqlite3_column_int64(rows.get(), 0);
        // A new series begins when the key changes, which works only because the query orders by
        // IDSeries. Rows (1, A), (1, B), (2, null) give series 1 with two books and series 2 with
        // none.
        if (list.series.empty() || list.series.back().key != key)
            list.series.push_back({key, columnText(rows.get(), 1), columnText(rows.get(), 2),
                                   sqlite3_column_int(rows.get(), 3), {}, {}});
        // A null key means that the left join found no book; without this test an empty series
        // would show one blank book.
        if (sqlite3_column_type(rows.get(), 4) != SQLITE_NULL)
            list.series.back().books.push_back({sqlite3_column_int64(rows.get(), 4), columnText(rows.get(), 5),
                                                columnText(rows.get(), 6), columnText(rows.get(), 7)});
    }
    for (SeriesRow &series : list.series) {
        // Each sort key is worked out once and sorted along with its book. The volume has to be
        // read for `numbers` before the book is moved away; the sorted books then go back into the
        // same slots, so the vector keeps its size. Books with equal keys stay in the order of the
        // query.
        std::vector<std::pair<QString, SeriesBook>> keyed;
        keyed.reserve(series.books.size());
        QList<int> numbers;
        for (SeriesBook &book : series.books) {
            numbers << catalogue::volumeNumber(book.volume);
            keyed.emplace_back(catalogue::volumeSortKey(book.volume), std::move(book));
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            series.books[i] = std::move(keyed[i].second);
        // Needs the numbers of all the series' books, so it comes after the loop that gathers
        // them.
        series.missing = catalogue::missingVolumes(numbers, series.volumes);
    }
    const RussianOrder order;
    std::stable_sort(list.series.begin(), list.series.end(),
                     [&order](const SeriesRow &a, const SeriesRow &b) { return order.compare(a.name, b.name) < 0; });
    return list;
}

// Either part may be absent: a set of unknown size with nothing missing gives an empty note, and
// the separator appears only when both parts are there.
QString seriesNote(const SeriesRow &series)
{
    QStringList parts;
    if (series.volumes > 0)
        parts << QStringLiteral("томов в собрании: %1").arg(series.volumes);
    if (!series.missing.isEmpty())
        parts << catalogue::missingVolumesText(series.missing);
    return parts.join(QStringLiteral(" · "));
}

ShelfList seriesShelfList(const SeriesList &list)
{
    ShelfList shelf;
    shelf.catalogueName = list.catalogueName;
    shelf.date = list.date;
    shelf.title = QStringLiteral("Серии и собрания");
    shelf.lastColumn = catalogue::caption(catalogue::BookField::Volume);
    shelf.noBooks = QStringLiteral("В каталоге нет серий и собраний.");
    // The order of series and books is taken over as it stands, so the list must already be
    // sorted. A series without books still makes a group, adding 0 to the total.
    for (const SeriesRow &series : list.series) {
        ShelfPlace group{series.name, seriesNote(series), {}};
        for (const SeriesBook &book : series.books)
            group.books.push_back({book.author, book.title, book.volume});
        shelf.total += qint64(group.books.size());
        shelf.places.push_back(std::move(group));
    }
    shelf.summary = QStringLiteral("Серий и собраний: %1, книг в них: %2.").arg(list.series.size()).arg(shelf.total);
    return shelf;
}

ShelfList readWantedList(const QString &cataloguePath)
{
    Database db = catalogue::openCatalogue(cataloguePath, catalogue::Access::Read);
    ShelfList shelf;
    shelf.catalogueName = QFileInfo(cataloguePath).fileName();
    shelf.date = QDate::currentDate();
    shelf.title = QStringLiteral("Хочу купить");
    shelf.lastColumn = QStringLiteral("Серия, ISBN");
    shelf.noBooks = QStringLiteral("В каталоге нет книг с отметкой «хочу купить».");
    if (!catalogue::keepsDetails(db.get()))
        return shelf;
    const QString reading = QStringLiteral("прочитать книги, которые хочется купить");
    Statement rows = prepare(db.get(),
                             "SELECT Books.Avtor, Books.Name, coalesce(Series.Name, ''), "
                             "coalesce(BookSeries.Number, ''), coalesce(BookIsbn.Typed, '') FROM BookStatus "
                             "JOIN Books ON Books.IDKey = BookStatus.Book "
                             "LEFT JOIN BookSeries ON BookSeries.Book = Books.IDKey "
                             "LEFT JOIN Series ON Series.IDSeries = BookSeries.Series "
                             "LEFT JOIN BookIsbn ON BookIsbn.Book = Books.IDKey WHERE BookStatus.Wanted = 1",
                             reading);
    // All wanted books share one group without a name, and the caption describes its rows.
    ShelfPlace group{QString(), QString(), {}};
    shelf.groupCaption = QStringLiteral("Книги");
    while (catalogue::step(db.get(), rows.get(), reading)) {
        QStringList about;
        // A book in series "X" with number 3 and an ISBN reads "X, т. 3 · ISBN …"; without a
        // number only the series name is left, and without either part the cell is empty. Series
        // and volume go into one arg call, so a percent sign in a name is not taken for a
        // placeholder.
        if (const QString series = columnText(rows.get(), 2); !series.isEmpty()) {
            const QString volume = columnText(rows.get(), 3);
            about << (volume.isEmpty() ? series : QStringLiteral("%1, т. %2").arg(series, volume));
        }
        if (const QString isbn = columnText(rows.get(), 4); !isbn.isEmpty())
            about << QStringLiteral("ISBN ") + isbn;
        group.books.push_back({columnText(rows.get(), 0), columnText(rows.get(), 1), about.join(QStringLiteral(" · "))});
    }
    const RussianOrder order;
    // The title decides only when the authors compare as equal.
    std::stable_sort(group.books.begin(), group.books.end(), [&order](const ShelfBook &a, const ShelfBook &b) {
        const int byAuthor = order.compare(a.author, b.author);
        return byAuthor != 0 ? byAuthor < 0 : order.compare(a.title, b.title) < 0;
    });
    // The total has to be taken before the group is moved into the list below.
    shelf.total = qint64(group.books.size());
    shelf.summary = QStringLiteral("Всего: %1.").arg(bookCount(shelf.total));
    if (!group.books.empty())
        shelf.places.push_back(std::move(group));
    return shelf;
}

} // namespace exchange
