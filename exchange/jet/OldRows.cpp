// Rows of the old tables: from the reader's cells by column name, or from
// one JSON object a line (the tests' and benchmarks' rows).

#include "JetImport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <initializer_list>

namespace jetimport {
namespace {

// The row's columns by lower-case name: Jet names are not case-sensitive, and
// the old program wrote both "Books" and "books".
QJsonObject parsedRow(const QByteArray &jsonLine, const char *table)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(jsonLine, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ImportError(QStringLiteral("Строка таблицы %1 не прочитана (%2): %3")
                              .arg(QLatin1String(table), error.errorString(),
                                   QString::fromUtf8(jsonLine.left(200))));
    return document.object();
}

// QJsonObject walks its keys in sorted order, so "first" means first by sorting and not by place
// in the line: with both "Place" and "place", the capitalised one wins.
QJsonObject foldedRow(const QJsonObject &row)
{
    QJsonObject folded;
    for (auto it = row.begin(); it != row.end(); ++it) {
        const QString key = it.key().toLower();
        // Two columns differing only in case cannot both exist in Jet; keep the first.
        if (!folded.contains(key))
            folded.insert(key, it.value());
    }
    return folded;
}

QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers are written without fraction or exponent, so 12.0 gives "12". The bound
        // lies just under 2^53, up to which a double holds every whole number exactly; it also
        // keeps the cast within range. Others get 17 digits, enough to restore the same double.
        if (std::floor(number) == number && std::fabs(number) < 9.0e15)
            return QString::number(static_cast<std::int64_t>(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: // absent or null
        return QString();
    }
}

// Gives a number, an unreadable key with its raw text, or an untouched OldKey for an absent, null
// or "" value. So 12.0 and " 12 " both give 12, while 1.5 and "12a" are unreadable and keep their
// text for `raw`.
OldKey keyOf(const QJsonValue &value)
{
    OldKey key;
    switch (value.type()) {
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::floor(number) == number && std::fabs(number) < 9.0e15) {
            key.kind = OldKey::Number;
            key.number = static_cast<std::int64_t>(number);
        } else {
            key.kind = OldKey::Unreadable;
            key.raw = QString::number(number, 'g', 17);
        }
        return key;
    }
    case QJsonValue::String: {
        const QString text = value.toString();
        bool ok = false;
        const qlonglong number = text.trimmed().toLongLong(&ok);
        if (ok) {
            key.kind = OldKey::Number;
            key.number = number;
        } else if (!text.isEmpty()) {
            // Tested untrimmed, so a string of spaces is an unreadable key, unlike "".
            key.kind = OldKey::Unreadable;
            key.raw = text;
        }
        return key;
    }
    case QJsonValue::Bool:
        key.kind = OldKey::Unreadable;
        key.raw = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return key;
    default:
        return key;
    }
}

// Asks whether a column exists, not whether it is filled: one holding null or "" still counts.
bool hasAnyOf(const OldCatalogue::Cell &cell, std::initializer_list<const char *> columns)
{
    for (const char *column : columns)
        if (!cell(QLatin1String(column)).isUndefined())
            return true;
    return false;
}

// The returned function refers to `folded` and does not copy it, so the object must outlive it;
// the callers below keep theirs in a local. Columns must be asked for in lower case, as foldedRow
// stores them.
OldCatalogue::Cell cellsOf(const QJsonObject &folded)
{
    return [&folded](QLatin1String column) {
        const auto found = folded.constFind(column);
        return found == folded.constEnd() ? QJsonValue(QJsonValue::Undefined) : *found;
    };
}

} // namespace

void OldCatalogue::addPlaceRow(const QByteArray &jsonLine)
{
    addPlaceObject(parsedRow(jsonLine, "Place"));
}

void OldCatalogue::addBookRow(const QByteArray &jsonLine)
{
    addBookObject(parsedRow(jsonLine, "Books"));
}

void OldCatalogue::addPlaceObject(const QJsonObject &columns)
{
    const QJsonObject row = foldedRow(columns);
    addPlaceCells(cellsOf(row));
}

void OldCatalogue::addBookObject(const QJsonObject &columns)
{
    const QJsonObject row = foldedRow(columns);
    addBookCells(cellsOf(row));
}

// Every way of adding a place ends here, and `cell` must answer to lower-case names. A row with
// none of the known columns is counted as blank but still stored, so `places` keeps one entry a
// row, in the order read.
void OldCatalogue::addPlaceCells(const Cell &cell)
{
    const bool blank = !hasAnyOf(cell, {"idplace", "place", "des"});
    // Once one row has shown a known column this stays true; later blank rows do not clear it.
    placesHaveCatalogueColumns = placesHaveCatalogueColumns || !blank;
    placeReading.blankRows += blank ? 1 : 0;
    places.push_back(OldPlace{keyOf(cell(QLatin1String("idplace"))), textOf(cell(QLatin1String("place"))),
                              textOf(cell(QLatin1String("des"))), blank, QString()});
}

void OldCatalogue::addBookCells(const Cell &cell)
{
    const bool blank = !hasAnyOf(cell, {"idkey", "avtor", "name", "place", "des"});
    booksHaveCatalogueColumns = booksHaveCatalogueColumns || !blank;
    bookReading.blankRows += blank ? 1 : 0;
    // `place` goes through keyOf here, by the same rules as `idplace`, whereas a place row's own
    // `place` column is plain text.
    books.push_back(OldBook{keyOf(cell(QLatin1String("idkey"))), textOf(cell(QLatin1String("avtor"))),
                            textOf(cell(QLatin1String("name"))), keyOf(cell(QLatin1String("place"))),
                            textOf(cell(QLatin1String("des"))), blank, QString()});
}

} // namespace jetimport
