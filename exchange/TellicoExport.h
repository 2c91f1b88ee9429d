#pragma once
// The catalogue as a Tellico file (.tc: a ZIP holding tellico.xml), which
// Tellico 3.4 opens with every book and its fields: a way to leave, and a
// check of our file by a real reader. The fields Tellico has none for (the
// place, the city, a wanted book, people in other roles) go in fields of the
// collection's own, which the import reads back.

#include "ExchangeError.h"
#include "FileBeside.h"

#include <QString>

namespace exchange {

// Writes every book of the catalogue at `cataloguePath`, in key order, to
// `tcPath`; the file appears whole or not at all. Returns the books written.
qint64 exportTellico(const QString &cataloguePath, const QString &tcPath, const Progress &progress = {},
                     FileBeside::Mode mode = FileBeside::Mode::ReplaceExisting);

// Whether a file of this name is written as a Tellico file: it ends in ".tc".
bool isTellicoName(const QString &path);

} // namespace exchange
