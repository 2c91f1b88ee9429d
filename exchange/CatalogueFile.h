#pragma once
// A catalogue file opened for taking books out or bringing them in: a
// connection of its own beside the program's, so that the work is one
// transaction whatever the windows do. Opened through the one door, with its
// statement helpers (CatalogueDoor.h).

#include "CatalogueDoor.h"

namespace exchange {

using Database = catalogue::Database;
using Statement = catalogue::Statement;

using catalogue::bindText;
using catalogue::columnText;
using catalogue::execute;
using catalogue::fail;
using catalogue::prepare;

// Opens an existing catalogue (never makes one) through the door. Raises
// EDatabaseError naming the file.
inline Database openCatalogue(const QString &path, bool writable)
{
    return catalogue::openCatalogue(path, writable ? catalogue::Access::Write : catalogue::Access::Read);
}

} // namespace exchange
