#pragma once
// The door's statement helpers under exchange's names, for the readers and
// writers that take books out or bring them in. Each opens the catalogue
// itself with catalogue::openCatalogue (CatalogueDoor.h): a connection of its
// own beside the program's, so that the work is one transaction whatever the
// windows do.

#include "CatalogueDoor.h"

namespace exchange {

using Database = catalogue::Database;
using Statement = catalogue::Statement;

using catalogue::bindText;
using catalogue::columnText;
using catalogue::execute;
using catalogue::fail;
using catalogue::prepare;

} // namespace exchange
