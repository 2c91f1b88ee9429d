#include "CatalogueShape.h"

#include "CatalogueDoor.h"
#include "SchemaVersion.h"
#include "TextCleaning.h"

#include <QMap>
#include <QMutex>
#include <QSet>

#include <limits>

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

struct Object
{
    QString type; // table, index, trigger, view
    QString name;
    QString sql;
    QString table; // what an index or trigger is on; a table's own name
};

// The schema's own objects by lower-case name; what the engine keeps for
// itself (key indexes, the AUTOINCREMENT counters, statistics) left out.
QMap<QString, Object> objectsOf(sqlite3 *db)
{
    QMap<QString, Object> objects;
    const Statement statement = prepare(db, "SELECT type, name, sql, tbl_name FROM sqlite_master", doing);
    while (step(db, statement.get(), doing)) {
        const Object object{columnText(statement.get(), 0), columnText(statement.get(), 1),
                            columnText(statement.get(), 2), columnText(statement.get(), 3)};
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

// The objects of an empty catalogue of `version`, built once per version and
// set of steps (a catalogue is opened often, from more than one thread).
QMap<QString, Object> knownObjects(int version)
{
    static QMutex mutex;
    static QMap<std::pair<int, int>, QMap<QString, Object>> built;
    const std::pair<int, int> key{stepsGeneration(), version};
    const QMutexLocker lock(&mutex);
    const auto there = built.constFind(key);
    if (there != built.cend())
        return *there;
    const SqliteConnection expected = catalogueInMemory(version);
    return *built.insert(key, objectsOf(expected.get()));
}

QString foreignObject(const QString &type, const QString &name, const QString &table)
{
    QString said = QStringLiteral("лишний объект: %1 %2").arg(kindOf(type), name);
    if (table.compare(name, Qt::CaseInsensitive) != 0)
        said += QStringLiteral(" (на таблице %1)").arg(table);
    return said;
}

// Objects a file has beyond `want` that no later version may add: a later
// version adds only tables (plain ones, no virtual table with a module this
// program may lack) and indexes on those. A trigger or a view, or an index on
// a table this version knows, could change or hide the books behind its back.
QStringList laterObjectFaults(const QMap<QString, Object> &want, const QMap<QString, Object> &have)
{
    QStringList faults;
    for (const Object &object : have) {
        if (want.contains(object.name.toLower()))
            continue;
        if (object.type == QLatin1String("table")) {
            if (normalized(object.sql).startsWith(QLatin1String("createvirtualtable")))
                faults << QStringLiteral("лишний объект: виртуальная таблица %1").arg(object.name);
        } else if (object.type == QLatin1String("index")) {
            if (want.contains(object.table.toLower()) || !have.contains(object.table.toLower()))
                faults << QStringLiteral("лишний объект: индекс %1 (на таблице %2)").arg(object.name, object.table);
        } else {
            faults << foreignObject(object.type, object.name, object.table);
        }
    }
    return faults;
}

// A new table's foreign keys must point at a key of their table (its
// primary key, or columns with a unique index): a reference to anything else
// makes the engine refuse every deletion from the table it points at
// ("foreign key mismatch"), a known table's included.
QStringList foreignKeyFaults(sqlite3 *db, const QStringList &newTables)
{
    QStringList faults;
    for (const QString &table : newTables) {
        for (const QString &row : rowsOf(db, "SELECT \"table\", group_concat(ifnull(\"to\", ''), ','), "
                                             "count(*) FROM pragma_foreign_key_list(?1) GROUP BY id", table)) {
            const QStringList parts = row.split(QLatin1Char('|'));
            const QString parent = parts.value(0);
            const QStringList to = parts.value(1).split(QLatin1Char(','));
            bool keyed = false;
            if (std::all_of(to.cbegin(), to.cend(), [](const QString &c) { return c.isEmpty(); })) {
                keyed = !rowsOf(db, "SELECT 1 FROM pragma_table_info(?1) WHERE pk > 0", parent).isEmpty();
            } else {
                QStringList wanted = to;
                wanted.sort(Qt::CaseInsensitive);
                const QStringList primary =
                    rowsOf(db, "SELECT lower(name) FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY lower(name)", parent);
                keyed = primary.join(QLatin1Char(',')) == wanted.join(QLatin1Char(',')).toLower();
                for (const QString &index :
                     rowsOf(db, "SELECT name FROM pragma_index_list(?1) WHERE \"unique\" AND NOT partial", parent)) {
                    const QStringList columns = rowsOf(
                        db, "SELECT lower(name) FROM pragma_index_info(?1) ORDER BY lower(name)", index);
                    keyed = keyed || columns.join(QLatin1Char(',')) == wanted.join(QLatin1Char(',')).toLower();
                }
            }
            if (!keyed)
                faults << QStringLiteral("внешний ключ таблицы %1 ссылается не на ключ таблицы %2 (%3): "
                                         "удалять записи из %2 стало бы нельзя")
                              .arg(table, parent, parts.value(1));
        }
    }
    return faults;
}

QStringList newTablesOf(const QMap<QString, Object> &want, const QMap<QString, Object> &have)
{
    QStringList tables;
    for (const Object &object : have)
        if (object.type == QLatin1String("table") && !want.contains(object.name.toLower()))
            tables << object.name;
    return tables;
}

QStringList structureFaults(sqlite3 *db, int version)
{
    const int known = std::min(version, schemaVersion());
    const SqliteConnection expected = catalogueInMemory(known);
    const QMap<QString, Object> want = knownObjects(known);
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
        if (object.type != QLatin1String("table"))
            continue;
        const QStringList should = describeTable(expected.get(), object.name, object.sql);
        const QStringList is = describeTable(db, there->name, there->sql);
        for (const QString &line : should)
            if (!is.contains(line))
                faults << QStringLiteral("в таблице %1 не так: %2").arg(object.name, line);
        for (const QString &line : is)
            if (!should.contains(line))
                faults << QStringLiteral("в таблице %1 лишнее: %2").arg(object.name, line);
    }
    if (version <= schemaVersion()) {
        for (const Object &object : have)
            if (!want.contains(object.name.toLower()))
                faults << QStringLiteral("лишний объект: %1 %2").arg(kindOf(object.type), object.name);
    } else {
        faults += laterObjectFaults(want, have) + foreignKeyFaults(db, newTablesOf(want, have));
    }
    return faults;
}

// Every text of the known tables is UTF-8 without the characters the
// cleaning of outside text drops, and a text column holds no blob: the engine
// checks none of it, and the program would show or write junk.
QStringList textFaultsOf(sqlite3 *db, int version)
{
    constexpr int limit = 10;
    QStringList faults;
    if (rowsOf(db, "PRAGMA encoding") != QStringList{QStringLiteral("UTF-8")})
        return {QStringLiteral("тексты файла записаны не в UTF-8 (%1)").arg(rowsOf(db, "PRAGMA encoding").value(0))};
    for (const Object &object : knownObjects(std::min(version, schemaVersion()))) {
        if (object.type != QLatin1String("table"))
            continue;
        const QStringList columns =
            rowsOf(db, "SELECT name FROM pragma_table_info(?1) WHERE upper(type) = 'TEXT' ORDER BY cid", object.name);
        if (columns.isEmpty())
            continue;
        // The row named by its key as the table has it (IsbnLookup's is a number as text).
        const QStringList keys = rowsOf(db, "SELECT name FROM pragma_table_info(?1) WHERE pk > 0", object.name);
        QString sql = keys.size() == 1 ? QStringLiteral("SELECT \"%1\"").arg(keys.first()) : QStringLiteral("SELECT rowid");
        for (const QString &column : columns)
            sql += QStringLiteral(", \"%1\"").arg(column);
        sql += QStringLiteral(" FROM \"%1\"").arg(object.name);
        const Statement statement = prepare(db, sql.toUtf8().constData(), doing);
        while (step(db, statement.get(), doing)) {
            for (int c = 0; c < columns.size(); ++c) {
                const int type = sqlite3_column_type(statement.get(), c + 1);
                QString why;
                if (type == SQLITE_BLOB) {
                    why = QStringLiteral("не текст, а двоичные данные");
                } else if (type == SQLITE_TEXT) {
                    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement.get(), c + 1));
                    why = utf8TextFault(bytes, sqlite3_column_bytes(statement.get(), c + 1));
                }
                if (why.isEmpty())
                    continue;
                faults << QStringLiteral("в таблице %1, ключ %2, столбец %3: %4")
                              .arg(object.name)
                              .arg(columnText(statement.get(), 0))
                              .arg(columns.at(c), why);
                if (faults.size() >= limit)
                    return faults;
            }
        }
    }
    return faults;
}

// Keys of the known tables that leave room for new rows: a counter at the
// largest key there is makes every later insert fail as if the disk were full.
QStringList sequenceFaults(sqlite3 *db, int version)
{
    if (!hasTable(db, "sqlite_sequence"))
        return {};
    constexpr qint64 roomNeeded = 1'000'000'000;
    const qint64 largest = std::numeric_limits<qint64>::max();
    QStringList faults;
    const Statement statement = prepare(db, "SELECT name, seq, typeof(seq) FROM sqlite_sequence", doing);
    const QMap<QString, Object> known = knownObjects(std::min(version, schemaVersion()));
    while (step(db, statement.get(), doing)) {
        const QString table = columnText(statement.get(), 0);
        if (!known.contains(table.toLower()))
            continue;
        const qint64 seq = sqlite3_column_int64(statement.get(), 1);
        if (columnText(statement.get(), 2) != QLatin1String("integer") || seq < 0)
            faults << QStringLiteral("счётчик ключей таблицы %1 — не число ключа (%2)")
                          .arg(table, columnText(statement.get(), 1));
        else if (seq > largest - roomNeeded)
            faults << QStringLiteral("счётчик ключей таблицы %1 дошёл до %2: новых записей в неё не добавить")
                          .arg(table)
                          .arg(seq);
    }
    // A key as large, whatever the counter says, leaves no room either.
    for (const Object &object : known) {
        if (object.type != QLatin1String("table") || !rulesOf(object.sql).contains(
                QStringLiteral("ключи не используются повторно (AUTOINCREMENT)")))
            continue;
        const qint64 key =
            number(db, QStringLiteral("SELECT ifnull(max(rowid), 0) FROM \"%1\"").arg(object.name).toUtf8().constData(), doing);
        if (key > largest - roomNeeded)
            faults << QStringLiteral("в таблице %1 есть ключ %2: новых записей в неё не добавить").arg(object.name).arg(key);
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
    QStringList faults = structureFaults(db, version);
    // Rows are judged only by the rules of a catalogue's own structure.
    if (faults.isEmpty())
        faults = rowFaults(db);
    if (faults.isEmpty())
        faults = sequenceFaults(db, version) + textFaultsOf(db, version);
    return faults;
}

QStringList textFaults(sqlite3 *db, int version)
{
    return textFaultsOf(db, version);
}

QStringList openingFaults(sqlite3 *db, int version)
{
    if (version > schemaVersion())
        return structureFaults(db, version);
    // Only what could break the rule is read: a catalogue is opened often.
    const QMap<QString, Object> known = knownObjects(version);
    const Statement statement = prepare(db,
                                        "SELECT type, name, tbl_name FROM sqlite_master WHERE type IN "
                                        "('index', 'trigger', 'view') OR (type = 'table' AND sql LIKE 'create virtual%')",
                                        doing);
    QStringList faults;
    while (step(db, statement.get(), doing)) {
        const QString type = columnText(statement.get(), 0);
        const QString name = columnText(statement.get(), 1);
        const QString table = columnText(statement.get(), 2);
        const QString lower = name.toLower();
        if (known.contains(lower) || lower.startsWith(QLatin1String("sqlite_autoindex_")))
            continue;
        if (type == QLatin1String("table"))
            faults << QStringLiteral("лишний объект: виртуальная таблица %1").arg(name);
        else if (type != QLatin1String("index") || known.contains(table.toLower()))
            faults << foreignObject(type, name, table);
    }
    if (faults.isEmpty()) {
        // New tables are rare in a file of this version: their keys are read only then.
        QStringList newTables;
        const Statement tables = prepare(db, "SELECT name FROM sqlite_master WHERE type = 'table'", doing);
        while (step(db, tables.get(), doing)) {
            const QString name = columnText(tables.get(), 0);
            if (!known.contains(name.toLower()) && !name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                newTables << name;
        }
        faults = foreignKeyFaults(db, newTables);
    }
    return faults;
}

} // namespace catalogue
