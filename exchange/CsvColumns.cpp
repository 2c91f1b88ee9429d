#include "CsvImport.h"

// How a file's columns are recognised: by the names in its first row, as
// the field table spells them, or else in the export's own order.

namespace exchange {

namespace {

QString normalizedName(const QString &name)
{
    QString folded;
    folded.reserve(name.size());
    bool space = false;
    for (QChar c : name.toLower()) {
        if (c == u'ё')
            c = u'е';
        if (c.isLetterOrNumber()) {
            if (space && !folded.isEmpty())
                folded.append(QLatin1Char(' '));
            folded.append(c);
            space = false;
        } else {
            space = true;
        }
    }
    return folded;
}

// Header names, folded as normalizedName() folds them: the export's own
// header and the other names the field table gives.
const std::array<QStringList, fieldCount> &knownNames()
{
    static const std::array<QStringList, fieldCount> names = [] {
        std::array<QStringList, fieldCount> folded;
        for (int field = 0; field < fieldCount; ++field) {
            const catalogue::BookFieldText &text = catalogue::bookField(catalogue::csvFields[field]);
            for (const QString &name : QStringList{text.csvCaption} + text.otherNames)
                folded[field] << normalizedName(name);
        }
        return folded;
    }();
    return names;
}

int fieldOfName(const QString &cell)
{
    // A header name is short; folding a long cell would cost twice its size.
    constexpr qsizetype longestName = 100;
    if (cell.size() > longestName)
        return -1;
    const QString name = normalizedName(cell);
    if (name.isEmpty())
        return -1;
    for (int field = 0; field < fieldCount; ++field)
        if (knownNames()[field].contains(name))
            return field;
    return -1;
}
} // namespace

QString fieldCaption(int field)
{
    return catalogue::bookField(catalogue::csvFields[field]).csvCaption;
}

Mapping guessMapping(const CsvTable &table, std::optional<bool> header)
{
    Mapping named;
    bool anyNamed = false;
    if (table.recordCount > 0) {
        const QStringList first = table.record(0);
        for (int column = 0; column < first.size(); ++column) {
            const int field = fieldOfName(first[column]);
            if (field >= 0 && named.column[field] < 0) {
                named.column[field] = column;
                anyNamed = true;
            }
        }
    }
    named.header = header.value_or(anyNamed);
    if (named.header && anyNamed)
        return named;
    Mapping inOrder;
    inOrder.header = named.header;
    if (table.columnCount >= 2)
        for (int field = 0; field < fieldCount && field < table.columnCount; ++field)
            inOrder.column[field] = field;
    return inOrder;
}

} // namespace exchange
