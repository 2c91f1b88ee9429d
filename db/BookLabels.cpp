/*
 * Counts, finds, renames and deletes labels across the whole catalogue, working on Labels and on
 * BookLabels, which links them to books. Names are compared by their folded form, so that form is
 * rewritten with each rename. Renaming and deleting each run in one write transaction, so the
 * links and the label change together.
 */
#include "BookLabels.h"

#include "BookDetails.h"
#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "WriteTransaction.h"

namespace catalogue {

namespace {

// The LEFT JOIN keeps labels no book carries, and count(BookLabels.Book) skips their NULL and
// gives 0, where count(*) would give 1. Each user must append GROUP BY, or all labels collapse
// into one row.
const char *const usesSql = "SELECT Labels.IDLabel, Labels.Name, count(BookLabels.Book) FROM Labels "
                            "LEFT JOIN BookLabels ON BookLabels.Label = Labels.IDLabel ";

LabelUse useAt(sqlite3_stmt *row)
{
    return {sqlite3_column_int64(row, 0), columnText(row, 1), sqlite3_column_int64(row, 2)};
}

// Runs a statement that returns no rows. A `second` of 0 means the SQL has one parameter, and
// nothing is bound to ?2.
void run(sqlite3 *db, const char *sql, qint64 first, qint64 second, const QString &doing)
{
    const Statement statement = prepare(db, sql, doing);
    sqlite3_bind_int64(statement.get(), 1, first);
    if (second)
        sqlite3_bind_int64(statement.get(), 2, second);
    step(db, statement.get(), doing);
}

} // namespace

std::vector<LabelUse> labelUses(sqlite3 *db)
{
    const QString doing = QStringLiteral("прочитать метки");
    const Statement read = prepare(db, (QByteArray(usesSql) + "GROUP BY Labels.IDLabel ORDER BY Labels.FoldedName").constData(), doing);
    std::vector<LabelUse> uses;
    while (step(db, read.get(), doing))
        uses.push_back(useAt(read.get()));
    return uses;
}

std::optional<LabelUse> labelNamed(sqlite3 *db, const QString &name)
{
    const QString doing = QStringLiteral("найти метку");
    const Statement find =
        prepare(db, (QByteArray(usesSql) + "WHERE Labels.FoldedName = ? GROUP BY Labels.IDLabel").constData(), doing);
    bindText(find.get(), 1, foldedName(name));
    if (!step(db, find.get(), doing))
        return std::nullopt;
    return useAt(find.get());
}

qint64 renameLabel(sqlite3 *db, qint64 label, const QString &newName)
{
    const QString name = cleanName(newName);
    if (name.isEmpty())
        throw Exception(QStringLiteral("Название метки не может быть пустым. Введите новое название."));
    // Measured after cleaning, so outer and doubled spaces do not count towards the limit.
    if (characterCount(name) > maxShortText)
        throw Exception(QStringLiteral("Название метки длиннее %1 знаков. Сократите его.").arg(maxShortText));
    const QString doing = QStringLiteral("переименовать метку");
    WriteTransaction transaction(db, doing);
    const std::optional<LabelUse> other = labelNamed(db, name);
    // If the name found is the label's own, as when only the case changes, no merge is needed.
    // Otherwise, renaming label 3 to the name of label 7 copies the links of 3 to 7. OR IGNORE
    // skips books that already have 7, and the old links and label 3 are then deleted.
    if (other && other->key != label) {
        // The books go to the label that keeps the name; a book with both keeps one.
        run(db, "INSERT OR IGNORE INTO BookLabels (Book, Label) SELECT Book, ?1 FROM BookLabels WHERE Label = ?2",
            other->key, label, doing);
        run(db, "DELETE FROM BookLabels WHERE Label = ?", label, 0, doing);
        run(db, "DELETE FROM Labels WHERE IDLabel = ?", label, 0, doing);
        label = other->key;
    }
    // After a merge this updates the surviving label, which so takes the spelling just entered.
    const Statement update = prepare(db, "UPDATE Labels SET Name = ?, FoldedName = ? WHERE IDLabel = ?", doing);
    bindText(update.get(), 1, name);
    bindText(update.get(), 2, foldedName(name));
    sqlite3_bind_int64(update.get(), 3, label);
    step(db, update.get(), doing);
    // Counts the rows of the UPDATE just run; 0 means no label has this key. Throwing here skips
    // the commit.
    if (sqlite3_changes(db) == 0)
        throw Exception(QStringLiteral("Этой метки уже нет: её удалили в другом окне программы."));
    transaction.commit();
    return label;
}

void deleteLabel(sqlite3 *db, qint64 label)
{
    const QString doing = QStringLiteral("удалить метку");
    WriteTransaction transaction(db, doing);
    // Its books first: a connection with foreign keys off would leave them.
    run(db, "DELETE FROM BookLabels WHERE Label = ?", label, 0, doing);
    run(db, "DELETE FROM Labels WHERE IDLabel = ?", label, 0, doing);
    transaction.commit();
}

} // namespace catalogue
