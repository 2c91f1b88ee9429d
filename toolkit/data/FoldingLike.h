#pragma once
// The catalogue's folding `like` (FoldingLike.cpp).

struct sqlite3;

// Registers the folding `like` on a connection handle (done by TADOConnection
// on every open; public for measurements).
void registerFoldingLike(sqlite3 *db);
