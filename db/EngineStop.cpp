/*
 * Lets a caller's question end long database work. watch() puts two callbacks on a connection, one
 * called while statements run and one while a lock is waited for; both ask stopped(), which
 * remembers a refusal. check() does the same for the caller's own loops and raises EAbort.
 */
#include "EngineStop.h"

#include <sqlite3.h>

namespace catalogue {

// Engine steps between two questions: well under a millisecond of work.
constexpr int stepsBetweenQuestions = 20000;
// A lock is waited for in short sleeps, asked between them.
constexpr int busySleepMs = 10;

EngineStop::EngineStop(std::function<bool()> keepGoing) : keepGoing_(std::move(keepGoing)) {}

EngineStop::EngineStop(sqlite3 *db, std::function<bool()> keepGoing) : keepGoing_(std::move(keepGoing))
{
    if (keepGoing_ && db) {
        outliving_ = db;
        watch(db);
    }
}

EngineStop::~EngineStop()
{
    if (outliving_) {
        sqlite3_progress_handler(outliving_, 0, nullptr, nullptr);
        // Setting a timeout also replaces the busy handler, so the connection no longer calls into
        // this object.
        sqlite3_busy_timeout(outliving_, lockWaitMs);
    }
}

Database EngineStop::open(const QString &path)
{
    if (!keepGoing_)
        return openCatalogue(path, Access::Read);
    Database db = openCatalogue(path, Access::Read, {&EngineStop::onBusy, this});
    watch(db.get());
    return db;
}

void EngineStop::watch(sqlite3 *db)
{
    if (!keepGoing_)
        return;
    // Both callbacks keep this object's address, so a connection from open() must not be used
    // after it is gone.
    sqlite3_progress_handler(db, stepsBetweenQuestions, &EngineStop::onSteps, this);
    sqlite3_busy_handler(db, &EngineStop::onBusy, this);
}

bool EngineStop::stopped()
{
    if (!stopped_ && keepGoing_ && !keepGoing_())
        stopped_ = true;
    return stopped_;
}

void EngineStop::check()
{
    // The question is put once in 4096 calls; a remembered refusal raises on the next call.
    if (stopped_ || ((++calls_ & 4095u) == 0 && stopped()))
        throw EAbort();
}

int EngineStop::onSteps(void *self)
{
    return static_cast<EngineStop *>(self)->stopped() ? 1 : 0;
}

int EngineStop::onBusy(void *self, int attempt)
{
    if (attempt * busySleepMs >= lockWaitMs || static_cast<EngineStop *>(self)->stopped())
        return 0;
    sqlite3_sleep(busySleepMs);
    return 1;
}

} // namespace catalogue
