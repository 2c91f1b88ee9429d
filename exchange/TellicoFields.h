#pragma once
// Tellico's names for what a book has, shared by its reader and its writer:
// the fields a Tellico book collection has of its own, and those this program
// adds to the collections it writes for what Tellico has no field for.

#include "BookDetails.h"
#include "CsvDetails.h"

#include <QString>
#include <QStringList>

namespace exchange {

inline QString placeField() { return QStringLiteral("location"); }
inline QString cityField() { return QStringLiteral("pub_city"); }
inline QString setVolumesField() { return QStringLiteral("series_volumes"); }
inline QString setTitleField() { return QStringLiteral("series_title"); }
inline QString readingNowField() { return QStringLiteral("reading_now"); }
inline QString wantedField() { return QStringLiteral("wanted"); }
// People beside the author in roles Tellico has no field for: "Name (role)".
inline QString contributorField() { return QStringLiteral("contributor"); }

inline QString translatorRole() { return QStringLiteral("переводчик"); }
inline QString editorRole() { return QStringLiteral("редактор"); }

inline QString personText(const catalogue::BookPerson &person) { return personValue(person); }

// Tellico keeps each author apart; the catalogue joins them with ", ", as a
// person types them ("Ильф И., Петров Е.").
inline QStringList splitAuthors(const QString &author)
{
    QStringList authors = author.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    for (QString &one : authors)
        one = one.trimmed();
    authors.removeAll(QString());
    return authors;
}

} // namespace exchange
