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

enum class BookField { Key, Author, Title, Place, PlaceFullName, Note, Isbn };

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
};

// The book list's columns, in its order.
inline constexpr std::array<BookField, 5> listedFields{BookField::Key, BookField::Author, BookField::Title,
                                                       BookField::Place, BookField::Note};

// The columns of a CSV file, in the order the export writes them. The ISBN
// came last, after files of the first five had been written.
inline constexpr std::array<BookField, 6> csvFields{BookField::Author, BookField::Title, BookField::Place,
                                                    BookField::PlaceFullName, BookField::Note, BookField::Isbn};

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
