#pragma once
// The user's list of labels as a whole: how many books carry each, renaming
// one (onto another's name the two become one), deleting one (the books keep
// everything else). A book's own labels are written with its other facts
// (Book.h).

#include <QString>

#include <optional>
#include <vector>

struct sqlite3;

namespace catalogue {

struct LabelUse
{
    qint64 key = 0;
    QString name;
    qint64 books = 0;
};

// Every label with the number of its books, in the order of the folded names.
std::vector<LabelUse> labelUses(sqlite3 *db);
// The label known by this name (ignoring case and ё/е), if any.
std::optional<LabelUse> labelNamed(sqlite3 *db, const QString &name);
// Gives the label a new name; when it is another label's, the books of this
// one go to that one and this one is gone (the caller asks first). Gives the
// key of the label that keeps the name. Raises when the name cannot be kept
// or the label is gone meanwhile.
qint64 renameLabel(sqlite3 *db, qint64 label, const QString &newName);
// Takes the label off every book and deletes it.
void deleteLabel(sqlite3 *db, qint64 label);

} // namespace catalogue
