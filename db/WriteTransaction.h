#pragma once
// A write that is all or nothing; leaving the scope without commit() rolls
// everything back. Lock::Now takes the write lock at once (waiting for it as
// any write does); Lock::AtFirstWrite leaves it to the first write, so that a
// busy catalogue is told in the words of whatever writes first.

#include "CatalogueDoor.h"

namespace catalogue {

class WriteTransaction
{
public:
    enum class Lock { Now, AtFirstWrite };

    WriteTransaction(sqlite3 *db, const QString &doing, Lock lock = Lock::Now) : db_(db), doing_(doing)
    {
        execute(db_, lock == Lock::Now ? "BEGIN IMMEDIATE" : "BEGIN", doing_);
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
