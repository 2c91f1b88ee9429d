#pragma once
// A file the user asked for (a CSV file, a PDF) as a device to write to. It is
// written beside its target under a temporary name and renamed into place by
// commit(), so it appears whole or not at all; dropped when not committed.

#include "ExchangeError.h"
#include "FileBeside.h"

#include <QFile>
#include <QString>

namespace exchange {

class OutputFile
{
public:
    // `tag` names the writer in the temporary name. Raises when the folder
    // refuses the file.
    OutputFile(const QString &path, const QString &tag);
    QFile &device() { return file_; }
    // Raises when the file could not be finished or put in place; then the
    // target is as it was.
    void commit(FileBeside::Mode mode);

private:
    FileBeside beside_;
    QFile file_;
};

// Words for a disk that has no room left for the file at `path`, naming the
// file and its folder, to end a sentence: "на диске не хватает места…".
QString noRoomFor(const QString &path);

// The failure of writing `file`, the file at `target` for people: a full disk
// (or a file size limit) in those words, anything else in the system's.
ExchangeError writeFailure(const QFileDevice &file, const QString &target);

} // namespace exchange
