#pragma once
// Long reading that stops at once when asked: the engine's statements on the
// handle are broken off (SQLITE_INTERRUPT) once `keepGoing` says no, asked
// every few thousand engine steps, so that even one statement over a million
// books ends within moments; a wait for another program's lock is asked too.
// The work then raises EAbort instead of the engine's failure (guard()),
// having written nothing.

#include "CatalogueDoor.h"
#include "data/DataError.h"

#include <functional>

namespace catalogue {

class EngineStop
{
public:
    // An empty `keepGoing` never stops.
    explicit EngineStop(std::function<bool()> keepGoing);
    // Watching `db`, which outlives this, from now on.
    EngineStop(sqlite3 *db, std::function<bool()> keepGoing);
    ~EngineStop();
    EngineStop(const EngineStop &) = delete;
    EngineStop &operator=(const EngineStop &) = delete;

    // The catalogue at `path` opened for reading, watched (its lock waits too);
    // it must not outlive this.
    Database open(const QString &path);
    // Watching `db` too, which must not outlive this.
    void watch(sqlite3 *db);
    // Whether the work was asked to stop (asked now, and remembered).
    bool stopped();
    // Raises EAbort once the work is to stop: for the program's own loops,
    // cheap enough for every row (it asks every 4096th call).
    void check();
    // Runs `work`; a failure once the work was asked to stop is EAbort.
    template <class Work>
    auto guard(Work &&work) -> decltype(work())
    {
        try {
            return work();
        } catch (const EAbort &) {
            throw;
        } catch (...) {
            if (stopped())
                throw EAbort();
            throw;
        }
    }

private:
    static int onSteps(void *self);
    static int onBusy(void *self, int attempt);

    sqlite3 *outliving_ = nullptr;
    std::function<bool()> keepGoing_;
    bool stopped_ = false;
    unsigned calls_ = 0;
};

} // namespace catalogue
