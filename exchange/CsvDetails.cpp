/*
 * Turns a book's lists, people and status into cell text and back. joinValues() escapes what
 * splitValues() would take for a separator, so the two must change together, as must personValue()
 * and personOf(). The reading functions return nullopt for a cell they cannot accept.
 */
#include "CsvDetails.h"

namespace exchange {

namespace {

QString escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\' || c == u';')
            out += u'\\';
        out += c;
    }
    return out;
}

} // namespace

QString joinValues(const QStringList &values)
{
    QStringList parts;
    parts.reserve(values.size());
    for (const QString &value : values)
        parts << escaped(value);
    return parts.join(QStringLiteral("; "));
}

std::optional<QStringList> splitValues(const QString &cell, int limit)
{
    QStringList values;
    if (cell.trimmed().isEmpty())
        return values;
    QString current;
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell[i];
        // Takes the next character literally, so a\;b; c gives a;b and c. A backslash that ends
        // the cell has nothing to escape and is kept.
        if (c == u'\\' && i + 1 < cell.size()) {
            current += cell[++i];
        } else if (c == u';') {
            if (values.size() >= limit)
                return std::nullopt;
            values << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The last value has no ";" behind it, so it is checked against the limit here.
    if (values.size() >= limit)
        return std::nullopt;
    values << current.trimmed();
    return values;
}

QString personValue(const catalogue::BookPerson &person)
{
    return QStringLiteral("%1 (%2)").arg(person.name, person.role);
}

std::optional<catalogue::BookPerson> personOf(const QString &value)
{
    const QString text = value.trimmed();
    if (!text.endsWith(u')'))
        return std::nullopt;
    // The last bracket counts, so a name may hold brackets itself: "A (B) (C)" gives the name "A
    // (B)" and the role "C".
    const qsizetype open = text.lastIndexOf(QStringLiteral(" ("));
    if (open <= 0)
        return std::nullopt;
    catalogue::BookPerson person{text.mid(open + 2, text.size() - open - 3).trimmed(), text.left(open).trimmed()};
    if (person.role.isEmpty() || person.name.isEmpty())
        return std::nullopt;
    return person;
}

QString wantedCell(bool wanted)
{
    return wanted ? catalogue::wantedWord() : QStringLiteral("на полке");
}

// An empty cell means on the shelf, so a file without this value still reads.
std::optional<bool> wantedOf(const QString &cell)
{
    // Asked for every row an import reads: the words are folded once.
    static const QString onShelf = catalogue::foldedName(wantedCell(false));
    static const QString wanted = catalogue::foldedName(wantedCell(true));
    const QString folded = catalogue::foldedName(cell);
    if (folded.isEmpty() || folded == onShelf)
        return false;
    if (folded == wanted)
        return true;
    return std::nullopt;
}

} // namespace exchange
