#pragma once
// A write that is all or nothing: BEGIN IMMEDIATE takes the write lock at
// once (waiting for it as any write does); leaving the scope without
// commit() rolls everything back.

#include "CatalogueDoor.h"

namespace catalogue {

class WriteTransaction
{
public:
    WriteTransaction(sqlite3 *db, const QString &doing) : db_(db), doing_(doing)
    {
        execute(db_, "BEGIN IMMEDIATE", doing_);
    }
    ~WriteTransaction()
    {
        if (db_ && !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    void commit()
    {
        execute(db_, "COMMIT", doing_);
        db_ = nullptr;
    }

private:
    sqlite3 *db_;
    QString doing_;
};

} // namespace catalogue
