#include "StatementShape.h"

#include "EngineCalls.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>

using engine::prepare;
using engine::sameName;
using engine::Statement;

namespace {

// How many instances of `table` the statement reads, from its query plan. A
// plan line names an instance by its alias when it has one, so any name that
// is not another table of the catalogue may be ours: counted too.
int tableInstances(sqlite3 *db, sqlite3_stmt *statement, const QString &table)
{
    QStringList otherTables;
    {
        Statement names = prepare(db, "SELECT name FROM pragma_table_list");
        while (sqlite3_step(names.get()) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(names.get(), 0)));
            if (!sameName(name, table))
                otherTables << name;
        }
    }
    const auto isOther = [&otherTables](const QString &name) {
        return std::any_of(otherTables.cbegin(), otherTables.cend(),
                           [&name](const QString &other) { return sameName(other, name); });
    };

    Statement plan = prepare(db, QByteArray("EXPLAIN QUERY PLAN ") + sqlite3_sql(statement));
    for (int i = 0, n = sqlite3_bind_parameter_count(statement); i < n; ++i)
        sqlite3_bind_null(plan.get(), i + 1);
    QHash<int, QString> details;           // plan line -> its text
    QHash<int, int> parents;               // plan line -> the line it is under
    QSet<int> countedOr;                   // "MULTI-INDEX OR": one instance under several lines
    int instances = 0;
    while (sqlite3_step(plan.get()) == SQLITE_ROW) {
        const int id = sqlite3_column_int(plan.get(), 0);
        const int parent = sqlite3_column_int(plan.get(), 1);
        const QString detail = QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(plan.get(), 3)));
        details.insert(id, detail);
        parents.insert(id, parent);
        QString object;
        if (detail.startsWith(QLatin1String("SCAN ")))
            object = detail.mid(5);
        else if (detail.startsWith(QLatin1String("SEARCH ")))
            object = detail.mid(7);
        else
            continue;
        if (object == QLatin1String("CONSTANT ROW"))
            continue;
        if (object.startsWith(QLatin1String("TABLE ")))
            object = object.mid(6);
        for (const QLatin1String stop : {QLatin1String(" USING "), QLatin1String(" VIRTUAL TABLE")})
            if (const qsizetype at = object.indexOf(stop); at >= 0)
                object.truncate(at);
        if (const qsizetype as = object.indexOf(QLatin1String(" AS ")); as >= 0)
            object.truncate(as); // older engines name the table before its alias
        if (details.value(parent).startsWith(QLatin1String("INDEX "))) {
            const int orLine = parents.value(parent);
            if (countedOr.contains(orLine))
                continue;
            countedOr.insert(orLine);
        }
        if (sameName(object, table) || !isOther(object))
            ++instances;
    }
    return instances;
}

} // namespace

ResultShape describeColumns(sqlite3 *db, sqlite3_stmt *st)
{
    const int columns = sqlite3_column_count(st);
    ResultShape shape;
    shape.columns.reserve(std::size_t(columns));
    QString &database = shape.database;
    QString &table = shape.table;
    int &keyField = shape.keyField;
    bool singleTable = true;
    for (int c = 0; c < columns; ++c) {
        const char *name = sqlite3_column_name(st, c);
        const char *db_name = sqlite3_column_database_name(st, c);
        const char *tab = sqlite3_column_table_name(st, c);
        const char *col = sqlite3_column_origin_name(st, c);
        const QString t = tab ? QString::fromUtf8(tab) : QString();
        const QString o = col ? QString::fromUtf8(col) : QString();
        shape.columns.push_back(ResultColumn{QString::fromUtf8(name), t, o});
        if (!tab)
            continue;
        if (table.isEmpty()) {
            table = t;
            database = QString::fromUtf8(db_name);
        } else if (!sameName(table, t) || database != QString::fromUtf8(db_name)) {
            singleTable = false;
        }
        int primaryKey = 0;
        const char *declaredType = nullptr;
        if (sqlite3_table_column_metadata(db, db_name, tab, col, &declaredType, nullptr, nullptr,
                                          &primaryKey, nullptr) == SQLITE_OK
            && primaryKey && declaredType && sqlite3_stricmp(declaredType, "INTEGER") == 0
            && keyField < 0)
            keyField = c;
    }
    // A column names its table, not which instance of it: in a self-join a
    // value of one instance would be written into the row of the other.
    shape.canModify = singleTable && !table.isEmpty() && keyField >= 0
                      && tableInstances(db, st, table) == 1;
    return shape;
}
