#pragma once
// The typing limit shared by TDBEdit and TEdit.

#include <QString>

#include <utility>

class QLineEdit;

namespace typinglimit {

// Where `edited` differs from `before`: the lengths of the common start and
// end, never splitting a surrogate pair.
std::pair<qsizetype, qsizetype> unchangedEnds(const QString &before, const QString &edited);

// Cuts what a user edit put in beyond `limit`; true when the text was cut.
bool cutToLimit(QLineEdit *edit, const QString &before, int limit);

} // namespace typinglimit
