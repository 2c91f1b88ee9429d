#pragma once
// Taking books out of the catalogue into a CSV file a spreadsheet opens:
// UTF-8 with a byte-order mark, CR LF, a header row, quoted as RFC 4180 says.

#include "ExchangeError.h"
#include "FileBeside.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace exchange {

// What an export of every book reads: author, title, the place's short and
// full names, note, ISBN and the details, in key order; `withIsbns` and
// `withDetails` false for a catalogue that has no tables of them yet.
QByteArray allBooksStatement(bool withIsbns = true, bool withDetails = true);

struct ExportResult
{
    qint64 books = 0;
    bool cancelled = false; // then no file was written
};

// Writes the books of the catalogue at `cataloguePath` to `csvPath`, every
// book in key order, or only the books whose keys are given, in their order.
// The file appears whole or not at all; a file of that name is replaced only
// in ReplaceExisting mode (the save dialog has asked).
ExportResult exportCsv(const QString &cataloguePath, const QString &csvPath, char separator,
                       const std::optional<std::vector<qint64>> &keys = std::nullopt,
                       const Progress &progress = {},
                       FileBeside::Mode mode = FileBeside::Mode::ReplaceExisting);

} // namespace exchange
