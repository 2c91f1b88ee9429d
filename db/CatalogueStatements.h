#pragma once
// The statements the windows open, written once: the windows, the tests and
// the benchmarks all take them from here, so a change reaches each of them.

#include "BookFields.h"

#include <QString>
#include <QStringList>

namespace catalogue {

// The main window's book list, line by line: every book with its place's
// short name, under the column captions the window shows (BookFields.h);
// the details shown as columns (their listedAs items) after them.
inline QStringList bookListStatement(const QStringList &detailColumns = {})
{
    using enum BookField;
    const QString details = detailColumns.isEmpty() ? QString() : QStringLiteral(", ") + detailColumns.join(u',');
    return {
        QStringLiteral("Select %1,%2,%3,").arg(listedAs(Key), listedAs(Author), listedAs(Title)),
        QStringLiteral("%1, %2%3 from Books, Place").arg(listedAs(Place), listedAs(Note), details),
        QStringLiteral("where Place.Place in (select Place.Place from Place where Place.IDPlace=Books.Place)"),
    };
}

// What the main window's query holds when the window is made, before the
// first rebuild loads the book list.
inline QString designedBooksStatement()
{
    return QStringLiteral("select * from Books");
}

// Every book, every column: where the book editor inserts a new one.
inline QString newBookStatement()
{
    return QStringLiteral("select * from books");
}

// The line the search adds to the book list; its three parameters all take
// the search pattern.
inline QString searchCondition()
{
    return QStringLiteral("and (Avtor like ? or Name like ? or Books.Des like ?)");
}

// The search line for a text that is an ISBN: the same three comparisons,
// and the books with that ISBN (the fourth parameter, its 13-digit form).
inline QString isbnSearchCondition()
{
    return QStringLiteral("and (Avtor like ? or Name like ? or Books.Des like ? "
                          "or IDKey in (select Book from BookIsbn where Isbn13 = ?))");
}

// The search of a catalogue that keeps the details is the book list with the
// search line, "union", the book list again with this line: the books whose
// people beside the author, series (name or full title), publisher or labels
// hold the pattern, which each of its detailSearchPatterns parameters takes.
// One set of books, looked up by key: the second part reads only the books
// it finds, and the series and labels are compared by their few names.
inline constexpr int detailSearchPatterns = 5;
inline QString detailSearchCondition()
{
    return QStringLiteral("and Books.IDKey in (select Book from BookPeople where Name like ? "
                          "union select Book from BookSeries where Series in "
                          "(select IDSeries from Series where Name like ? or FullTitle like ?) "
                          "union select Book from BookImprint where Publisher like ? "
                          "union select Book from BookLabels where Label in "
                          "(select IDLabel from Labels where Name like ?))");
}

// The places window's list, line by line.
inline QStringList placesStatement()
{
    return {
        QStringLiteral("Select IDPlace as [№],Place as [Краткое название],Des as [Полное название]"),
        QStringLiteral("from Place"),
    };
}

// What the places window's query holds when the window is made; its first
// opening at start-up runs it once, never shown (every showing refreshes).
inline QString designedPlacesStatement()
{
    return QStringLiteral("select IDPlace as [##], Place as [Местоположение], Des as [примечание] from place");
}

// Every place, for the book editor's picker.
inline QString placePickerStatement()
{
    return QStringLiteral("select * from Place");
}

// One book by its key (the parameter), every column: the row the book editor
// changes and the deletion removes.
inline QString oneBookStatement()
{
    return QStringLiteral("select * from books where IDKey=?");
}

// The short name by which the book list shows a place, by its key (the parameter).
inline QString placeNameStatement()
{
    return QStringLiteral("select Place from Place where IDPlace=?");
}

} // namespace catalogue
