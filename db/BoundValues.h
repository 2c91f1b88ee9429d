#pragma once
// Values of merged rows in statements: null, whole numbers and texts as the
// catalogue keeps them (RowKinds.cpp, RowIdentity.cpp).

#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace identity {

void bindValue(sqlite3_stmt *statement, int index, const QVariant &value);
QVariant columnValue(sqlite3_stmt *statement, int column);
// Runs `sql` with the values bound from ?1 on; a failure says `doing`.
void runBound(sqlite3 *db, const char *sql, const QVariantList &values, const QString &doing);

} // namespace identity
