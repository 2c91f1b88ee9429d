#pragma once
// The printable shelf list: every book grouped by the place where it stands,
// places in Russian alphabetical order with their full names and counts, books
// by author then title; a header with the catalogue's name, the date and the
// total, and page numbers. Laid out for any paged device: a printer or a PDF.

#include "BookFields.h"
#include "ExchangeError.h"

#include <QDate>
#include <QString>

#include <vector>

class QPagedPaintDevice;
class QFont;
class QPainter;
class QPaintDevice;

namespace exchange {

struct ShelfBook
{
    QString author;
    QString title;
    QString note;
};

struct ShelfPlace
{
    QString name;     // short name; empty for books whose place is gone
    QString fullName;
    std::vector<ShelfBook> books;
};

struct ShelfList
{
    QString catalogueName;
    QDate date;
    qint64 total = 0;
    std::vector<ShelfPlace> places; // only places that hold books
    // The list's words; a list grouped otherwise (the lent books, by person)
    // gives its own.
    QString title = QStringLiteral("Список книг по местам");
    QString summary; // under the title; "" says the total and the places
    QString groupCaption = QStringLiteral("Место не указано"); // for a group without a name
    QString lastColumn = catalogue::caption(catalogue::BookField::Note);
    QString noBooks = QStringLiteral("В каталоге нет книг.");
};

// Reads and orders the books on the shelves of the catalogue at
// `cataloguePath` (a wanted book is not there yet). `withDetails` puts each
// book's year and series with its number before its note.
// `keepGoing`, when given, is asked every few milliseconds; once it says no,
// EAbort is raised.
ShelfList readShelfList(const QString &cataloguePath, bool withDetails = false,
                        const std::function<bool()> &keepGoing = {});

// "1978 · Собрание сочинений, т. 3 · note": what a list shows in a book's last column.
QString shelfDetails(int year, const QString &series, const QString &volume, const QString &note);

struct PrintResult
{
    int pages = 0;
    bool cancelled = false;
};

// A4 portrait with the list's margins, set on a printer or PDF writer before
// the user may change it. Every printed list of the catalogue uses it.
void setShelfListPage(QPagedPaintDevice &device);

// The typeface of every printed list, at this size.
QFont printFont(qreal points, bool bold = false);

// What the head of every printed page names.
struct PageFrame
{
    QString catalogueName;
    QDate date;
};

// The head of a page: the catalogue's name and the date over a rule. Gives
// where the page's content starts; with no painter it only measures.
qreal paintPageHeader(QPainter *painter, QPaintDevice &device, const PageFrame &frame);
// The foot of a page: "Страница 2 из 5".
void paintPageFooter(QPainter &painter, QPaintDevice &device, int page, int pages);
// The room the foot takes at the bottom of the page.
qreal pageFooterHeight(QPaintDevice &device);

// A PDF file painted by `paint` on the list's page; the file appears whole or
// not at all (not at all when cancelled).
PrintResult savePdf(const QString &pdfPath, const QString &title,
                    const std::function<PrintResult(QPagedPaintDevice &)> &paint);

// Lays the list out on the device's pages and paints it. Raises ExchangeError
// when the device cannot be painted on. When stopped, `abandon` runs before
// painting ends, so that a printer can drop what it has been given.
PrintResult paintShelfList(const ShelfList &list, QPagedPaintDevice &device, const Progress &progress = {},
                           const std::function<void()> &abandon = {});

// The list as a PDF file, A4 portrait; the file appears whole or not at all
// (not at all when cancelled).
PrintResult saveShelfListPdf(const ShelfList &list, const QString &pdfPath, const Progress &progress = {});

// "1 книга", "3 книги", "5 книг".
QString bookCount(qint64 count);

} // namespace exchange
