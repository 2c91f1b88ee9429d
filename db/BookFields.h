#pragma once
// The book's fields, each written once: where it is kept, its caption in the
// book list, its header in a CSV file and the other header names an imported
// file may give it, and how the program's messages name it. The book list's
// statement, the current-row readers, the delete confirmation, the editor's
// messages, the CSV export and the CSV import all take them from here.

#include <QString>
#include <QStringList>

#include <array>

namespace catalogue {

enum class BookField {
    Key, Author, Title, Place, PlaceFullName, Note, Isbn,
    // The details, kept in the tables beside Books.
    People, Series, Volume, SeriesVolumes, SeriesFullTitle, City, Publisher, Year, Pages, Language, Labels,
    Reading, Wanted
};

struct BookFieldText
{
    BookField field;
    QString column;          // where it is kept: "Books.Avtor", "Place.Des", "BookIsbn.Typed"
    QString listed;          // how the book list selects it; empty: the list leaves it out
    QString caption;         // the list's column caption, the readers' field name
    QString csvCaption;      // its header in an exported file; empty: not in a file
    QStringList otherNames;  // further headers the import takes for it, Russian and English
    QString said;            // inside a sentence: "автор", "полное название места"
    QString missing;         // a row without it is refused so; empty: it may be empty
    int width = 0;           // its column's width in the book list, when shown; 0: the list's own layout
    int limit = 0;           // the longest text the editor takes; 0: none of its own
};

// The book list's columns, in its order.
inline constexpr std::array<BookField, 5> listedFields{BookField::Key, BookField::Author, BookField::Title,
                                                       BookField::Place, BookField::Note};

// The columns of a CSV file, in the order the export writes them. The ISBN
// came after files of the first five had been written, the details after it.
inline constexpr std::array<BookField, 19> csvFields{
    BookField::Author,        BookField::Title,  BookField::Place,  BookField::PlaceFullName, BookField::Note,
    BookField::Isbn,          BookField::People, BookField::Series, BookField::Volume,        BookField::SeriesVolumes,
    BookField::SeriesFullTitle, BookField::City, BookField::Publisher, BookField::Year,        BookField::Pages,
    BookField::Language,      BookField::Labels, BookField::Reading, BookField::Wanted};

// The details a list may show as columns after its own, in this order.
inline constexpr std::array<BookField, 13> detailFields{
    BookField::People,  BookField::Series,    BookField::Volume, BookField::SeriesVolumes, BookField::SeriesFullTitle,
    BookField::City,    BookField::Publisher, BookField::Year,   BookField::Pages,         BookField::Language,
    BookField::Labels,  BookField::Reading,   BookField::Wanted};

const BookFieldText &bookField(BookField field);

// The list's column caption: "№", "Автор"...
inline const QString &caption(BookField field)
{
    return bookField(field).caption;
}

// The book list's item for the field: "Avtor as [Автор]".
QString listedAs(BookField field);

// Its line in the delete confirmation: "Автор: " and the value.
QString confirmationLine(BookField field, const QString &value);

// The book editor's word when the field is left empty.
QString emptyFieldMessage(BookField field);

// The headers of an exported file, in csvFields' order.
QStringList csvHeader();

} // namespace catalogue
