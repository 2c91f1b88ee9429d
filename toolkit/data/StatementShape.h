#pragma once
// The shape of a query's result: its columns, where each comes from, and
// whether rows can be written back (one instance of one base table, its key
// among the columns).

#include <QString>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

struct ResultColumn
{
    QString name;   // the caption the statement gives
    QString table;  // where it comes from; empty for computed columns
    QString origin;
};

// The columns of a result and where writes would go.
struct ResultShape
{
    std::vector<ResultColumn> columns;
    // One instance of one base table, with its key among the columns.
    bool canModify = false;
    QString database;
    QString table;
    int keyField = -1;
};

ResultShape describeColumns(sqlite3 *db, sqlite3_stmt *st);
