/*
 * Runs the fields of a CSV record one by one through the shared cleaning of outside text, with the
 * shape picked by the column's mapping.
 */
#include "ImportRows.h"

#include "TextCleaning.h"

namespace exchange {

QStringList cleanedRecord(const QStringList &record, const Mapping &mapping, qsizetype &dropped, qsizetype longest)
{
    QStringList out = record; // shared until a field changes
    for (int column = 0; column < record.size(); ++column) {
        if (record.at(column).size() > longest)
            continue;
        const bool note = column == mapping.column[Note] || column == mapping.column[PlaceFull];
        catalogue::CleanedText clean = catalogue::cleanOutsideText(
            record.at(column), note ? catalogue::TextShape::Note : catalogue::TextShape::Line);
        // A field that lost nothing is not assigned, so a clean record never detaches from the
        // caller's list.
        if (clean.dropped > 0) {
            out[column] = std::move(clean.text);
            dropped += clean.dropped;
        }
    }
    return out;
}

} // namespace exchange
