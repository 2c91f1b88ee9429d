#pragma once
// A book's details in the cells of a CSV file, both ways. A cell of several
// values (labels; people with their roles, "Ланн Е. (переводчик)") joins them
// by "; ", a ";" or "\" inside a value written "\;" or "\\", so that what is
// written reads back exactly.

#include "Book.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace exchange {

// The values joined into one cell.
QString joinValues(const QStringList &values);
// The values of one cell, each trimmed; an empty cell has none. Nothing
// when the cell holds more than `limit` of them (it is not read further).
std::optional<QStringList> splitValues(const QString &cell, int limit);

// "Ланн Е. (переводчик)".
QString personValue(const catalogue::BookPerson &person);
// The person and role of such a value; nothing when it has no role in brackets at its end.
std::optional<catalogue::BookPerson> personOf(const QString &value);

// The words of the status cells.
QString wantedCell(bool wanted);
// Whether a cell's word says wanted; nothing for a word it does not know.
std::optional<bool> wantedOf(const QString &cell);

} // namespace exchange
