#pragma once
// How many books stand at each place: every place, those without books too,
// and the books whose place is gone. Printed on the shelf list's page.

#include "ShelfList.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace exchange {

struct PlaceCount
{
    QString name;     // short name; empty for books whose place is gone
    QString fullName;
    qint64 books = 0;
    // How many of them are lent out; nothing when the catalogue does not keep
    // lending yet (an older one read as it is).
    std::optional<qint64> lent;
};

struct PlaceSummary
{
    QString catalogueName;
    QDate date;
    qint64 total = 0;   // the books on the shelves: the wanted ones are not there yet
    qint64 wanted = 0;  // "хочу купить", counted apart
    int placeCount = 0;  // places of the catalogue (not the row of books whose place is gone)
    int emptyPlaces = 0;
    std::vector<PlaceCount> places; // in Russian order of the short name
};

// Reads the counts of the catalogue at `cataloguePath`. `keepGoing`, when
// given, is asked every few milliseconds; once it says no, EAbort is raised.
PlaceSummary readPlaceSummary(const QString &cataloguePath, const std::function<bool()> &keepGoing = {});

// " Хочу купить: 3." after the total; "" when no book is wanted.
QString wantedWords(const PlaceSummary &summary);

// The name a place goes by in the summary: its short name, or "Место не
// указано" for books whose place is gone.
QString placeTitle(const PlaceCount &place);

// The summary as a table on the device's pages.
PrintResult paintPlaceSummary(const PlaceSummary &summary, QPagedPaintDevice &device);
// The summary as a PDF file that appears whole or not at all.
PrintResult savePlaceSummaryPdf(const PlaceSummary &summary, const QString &pdfPath);

} // namespace exchange
