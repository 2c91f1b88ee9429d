#pragma once
// The catalogue's series and sets: each with its books in the order of their
// numbers there and which volumes are missing; and the books a person wants
// to buy. Both printed as the shelf list is.

#include "ShelfList.h"

#include <QList>
#include <QString>

#include <vector>

namespace exchange {

struct SeriesBook
{
    qint64 key = 0;
    QString author;
    QString title;
    QString volume;
};

struct SeriesRow
{
    qint64 key = 0;
    QString name;
    QString fullTitle;
    int volumes = 0; // how many the set has; 0: not known
    std::vector<SeriesBook> books; // by number
    QList<int> missing;
};

struct SeriesList
{
    QString catalogueName;
    QDate date;
    std::vector<SeriesRow> series; // in Russian order of names
};

// Every series of the catalogue at `cataloguePath`, those without books too.
SeriesList readSeriesList(const QString &cataloguePath);

// "в 12 томах · нет томов: 10, 12": what a series' row says beside its name.
QString seriesNote(const SeriesRow &series);

// The series list laid out as the shelf list: a group a series, its books with their numbers.
ShelfList seriesShelfList(const SeriesList &list);

// The wanted books of the catalogue at `cataloguePath`, by author then title,
// each with its series and number and its ISBN: what a person takes to a bookshop.
ShelfList readWantedList(const QString &cataloguePath);

} // namespace exchange
