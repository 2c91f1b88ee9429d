/*
 * Compares a database with a model catalogue made in memory and lists the differences in Russian.
 * structureFaults reads the objects of both from sqlite_master, matches them by lower-case name
 * and has describeTable turn both copies of a table into lines of facts; a line found on one side
 * alone is a fault. If the structure gives no faults, rowFaults asks the engine about the rows. An
 * engine failure on the way is not put in the list: prepare and step throw it.
 */
#include "CatalogueShape.h"

#include "CatalogueDoor.h"
#include "SchemaVersion.h"

#include <QMap>
#include <QSet>

namespace catalogue {
namespace {

// Completes the message of fail, which begins "Не удалось", so it has to stay an infinitive
// phrase.
const QString doing = QStringLiteral("прочитать устройство файла");

// Rows of a statement with one bound text, columns joined by "|" ("<null>" for null).
QStringList rowsOf(sqlite3 *db, const char *sql, const QString &argument = QString())
{
    const Statement statement = prepare(db, sql, doing);
    // Only a null string means that the statement has no parameter; an empty one is still bound.
    if (!argument.isNull())
        bindText(statement.get(), 1, argument);
    QStringList rows;
    while (step(db, statement.get(), doing)) {
        QStringList columns;
        // A row might read "IDKey|INTEGER|0|<null>|1|0". Writing null as a word keeps it apart
        // from an empty string, so the two do not compare as equal.
        for (int c = 0; c < sqlite3_column_count(statement.get()); ++c)
            columns << (sqlite3_column_type(statement.get(), c) == SQLITE_NULL ? QStringLiteral("<null>")
                                                                                : columnText(statement.get(), c));
        rows << columns.join(QLatin1Char('|'));
    }
    return rows;
}

// The statement's text with its layout and letter case gone, quoted parts
// kept as they are: what a rule says, however it was written down.
QString normalized(const QString &text)
{
    QString out;
    QChar quote;
    for (const QChar c : text) {
        // Inside quotes everything is copied up to the closing mark. A doubled quote closes and
        // reopens at once, so it too comes out unchanged.
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A bracketed name ends with a different character from the one that opened it.
            // Outside quotes, "CHECK ( Length(Name) <= 9 )" becomes "check(length(name)<=9)".
            quote = c == u'[' ? QChar(u']') : c;
            out += c;
        } else if (!c.isSpace()) {
            out += c.toLower();
        }
    }
    return out;
}

// Each CHECK rule of a table's statement, normalized, and whether it says AUTOINCREMENT.
QStringList rulesOf(const QString &createTable)
{
    const QString text = normalized(createTable);
    QStringList rules;
    for (qsizetype at = text.indexOf(QLatin1String("check(")); at >= 0;
         at = text.indexOf(QLatin1String("check("), at + 1)) {
        int depth = 0;
        // "check" has five letters, so this is the opening bracket, which takes depth to 1. In
        // "check(length(a)<=9)" the bracket at 12 makes it 2, the one at 14 brings it back to 1,
        // and the one at 18 to 0, where the scan stops.
        qsizetype end = at + 5;
        // A bracket inside a quoted value must not be counted, or the rule would be cut off too
        // early or run on too far.
        QChar quote;
        for (; end < text.size(); ++end) {
            const QChar c = text.at(end);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'(') {
                ++depth;
            } else if (c == u')' && --depth == 0) {
                break;
            }
        }
        rules << QStringLiteral("правило %1").arg(text.mid(at, end - at + 1));
    }
    // The order in which a statement lists its rules has no meaning.
    rules.sort();
    if (text.contains(QLatin1String("autoincrement")))
        rules << QStringLiteral("ключи не используются повторно (AUTOINCREMENT)");
    return rules;
}

// What a table is, one line a fact, in an order of its own.
QStringList describeTable(sqlite3 *db, const QString &name, const QString &createTable)
{
    QStringList lines;
    // The name is not selected, so a table that differs only in the letter case of its name gives
    // the same line. The schema filter leaves out a temporary table of that name.
    for (const QString &row : rowsOf(db, "SELECT type, wr, strict FROM pragma_table_list(?1) WHERE schema = 'main'", name))
        lines << QStringLiteral("вид, without rowid, strict: %1").arg(row);
    // The column's number is left out and the lines are looked up one by one, so the order of
    // columns in the table is not judged. table_xinfo, unlike table_info, also lists hidden and
    // generated columns.
    for (const QString &row : rowsOf(db, "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1)", name))
        lines << QStringLiteral("столбец (имя, тип, not null, по умолчанию, ключ, скрытый): %1").arg(row);
    // The key's id is not selected, as it depends only on the order of declaration. seq stays,
    // since it gives a column's position within a key of several columns.
    QStringList keys = rowsOf(db, "SELECT \"table\", \"from\", \"to\", on_update, on_delete, \"match\", seq "
                                  "FROM pragma_foreign_key_list(?1)", name);
    keys.sort();
    for (const QString &row : keys)
        lines << QStringLiteral("внешний ключ (таблица, столбец, её столбец, при изменении, при удалении): %1").arg(row);
    const Statement indexes = prepare(db, "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1)", doing);
    bindText(indexes.get(), 1, name);
    QStringList indexLines;
    while (step(db, indexes.get(), doing)) {
        const QString index = columnText(indexes.get(), 0);
        // Origin "c" is an index made by CREATE INDEX, whose name counts; those made for UNIQUE or
        // a primary key are shown with an empty name.
        const QString origin = columnText(indexes.get(), 2);
        // Indexes the engine makes for keys have its own names; they are compared by what they index.
        QString line = QStringLiteral("индекс %1 (уникальный %2, %3, частичный %4) по")
                           .arg(origin == QLatin1String("c") ? index : QString(), columnText(indexes.get(), 1),
                                origin, columnText(indexes.get(), 3));
        // "WHERE key" drops the extra columns, such as the rowid, that the engine stores in an
        // index. The columns stay in one line, so unlike a table's their order counts:
        // "Avtor|0|BINARY Name|0|BINARY" differs from the reverse.
        for (const QString &column : rowsOf(db, "SELECT name, \"desc\", coll FROM pragma_index_xinfo(?1) WHERE key", index))
            line += QLatin1Char(' ') + column;
        indexLines << line;
    }
    indexLines.sort();
    return lines + indexLines + rulesOf(createTable);
}

// One row of sqlite_master. The statement is used only for tables, where rulesOf reads it.
struct Object
{
    QString type; // table, index, trigger, view
    QString name;
    QString sql;
};

// The schema's own objects by lower-case name; what the engine keeps for
// itself (key indexes, the AUTOINCREMENT counters, statistics) left out.
QMap<QString, Object> objectsOf(sqlite3 *db)
{
    QMap<QString, Object> objects;
    const Statement statement = prepare(db, "SELECT type, name, sql FROM sqlite_master", doing);
    while (step(db, statement.get(), doing)) {
        const Object object{columnText(statement.get(), 0), columnText(statement.get(), 1),
                            columnText(statement.get(), 2)};
        // SQLite compares names without regard to ASCII letter case, so the key is lower case
        // while the name keeps its spelling for messages.
        const QString lower = object.name.toLower();
        if (lower == QLatin1String("sqlite_sequence") || lower.startsWith(QLatin1String("sqlite_stat"))
            || (object.type == QLatin1String("index") && lower.startsWith(QLatin1String("sqlite_autoindex_"))))
            continue;
        objects.insert(lower, object);
    }
    return objects;
}

QString kindOf(const QString &type)
{
    if (type == QLatin1String("table"))
        return QStringLiteral("таблица");
    if (type == QLatin1String("index"))
        return QStringLiteral("индекс");
    if (type == QLatin1String("trigger"))
        return QStringLiteral("триггер");
    if (type == QLatin1String("view"))
        return QStringLiteral("представление");
    // A type not known here is shown by the engine's own word.
    return type;
}

QStringList structureFaults(sqlite3 *db, int version)
{
    // A file newer than the program is compared with the newest structure the program can build:
    // version 5 against a program at 3 is compared as 3.
    const int known = std::min(version, schemaVersion());
    const SqliteConnection expected = catalogueInMemory(known);
    const QMap<QString, Object> want = objectsOf(expected.get());
    const QMap<QString, Object> have = objectsOf(db);
    QStringList faults;
    for (const Object &object : want) {
        const auto there = have.constFind(object.name.toLower());
        if (there == have.cend()) {
            faults << QStringLiteral("нет объекта %1 (%2)").arg(object.name, kindOf(object.type));
            continue;
        }
        if (there->type != object.type) {
            faults << QStringLiteral("%1 — %2, а должен быть %3").arg(object.name, kindOf(there->type), kindOf(object.type));
            continue;
        }
        // Indexes are not compared further here, because describeTable lists them with the table
        // they belong to.
        if (object.type != QLatin1String("table"))
            continue;
        const QStringList should = describeTable(expected.get(), object.name, object.sql);
        const QStringList is = describeTable(db, there->name, there->sql);
        // Looked up in both directions, so one changed fact gives two faults: a column with
        // another type is reported here with the expected line, and below with the line found.
        for (const QString &line : should)
            if (!is.contains(line))
                faults << QStringLiteral("в таблице %1 не так: %2").arg(object.name, line);
        for (const QString &line : is)
            if (!should.contains(line))
                faults << QStringLiteral("в таблице %1 лишнее: %2").arg(object.name, line);
    }
    // Objects unknown to this program are faults only in a file no newer than it; in a newer one
    // they may be that version's additions.
    if (version <= schemaVersion()) {
        for (const Object &object : have)
            if (!want.contains(object.name.toLower()))
                faults << QStringLiteral("лишний объект: %1 %2").arg(kindOf(object.type), object.name);
    }
    return faults;
}

QStringList rowFaults(sqlite3 *db)
{
    QStringList faults;
    // Stops after ten problems, and gives the single row "ok" when it finds none, which is why the
    // whole list is compared.
    const QStringList integrity = rowsOf(db, "PRAGMA integrity_check(10)");
    if (integrity != QStringList{QStringLiteral("ok")})
        for (const QString &line : integrity)
            faults << QStringLiteral("проверка целостности: %1").arg(line);
    // integrity_check does not look at foreign keys, so they are checked separately. This finds
    // existing orphans even if enforcement is off on this connection.
    const QStringList orphans = rowsOf(db, "SELECT \"table\", rowid, parent FROM pragma_foreign_key_check LIMIT 10");
    for (const QString &row : orphans) {
        // "Books|7|Place" says that row 7 of Books refers to a missing row of Place. value() gives
        // an empty string for a part that is not there, where an index would be out of range.
        const QStringList parts = row.split(QLatin1Char('|'));
        faults << QStringLiteral("в таблице %1 строка %2 ссылается на отсутствующую запись таблицы %3")
                      .arg(parts.value(0), parts.value(1), parts.value(2));
    }
    return faults;
}

} // namespace

QStringList catalogueFaults(sqlite3 *db, int version)
{
    // describeTable and the model need the whole schema, but the rows are read in full only by the
    // second step, so a file with a wrong structure is answered without that cost.
    QStringList faults = structureFaults(db, version);
    // Rows are judged only by the rules of a catalogue's own structure.
    if (faults.isEmpty())
        faults = rowFaults(db);
    return faults;
}

} // namespace catalogue
