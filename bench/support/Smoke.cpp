/*
 * One environment variable, looked up once per process, decides whether sizes and times pass
 * through or are cut.
 */
#include "Smoke.h"

#include <algorithm>
#include <cstdlib>

namespace benchsupport {

bool smokeRun()
{
    // Being set is enough, whatever the value.
    static const bool smoke = std::getenv("STELLANA_BENCH_SMOKE") != nullptr;
    return smoke;
}

int books(int count)
{
    // 200 stays 200; 50,000 becomes 1,000.
    return smokeRun() ? std::min(count, 1000) : count;
}

int repetitions(int count)
{
    return smokeRun() ? 1 : count;
}

int iterations(int count)
{
    return smokeRun() ? 1 : count;
}

double minTime(double seconds)
{
    return smokeRun() ? 0.001 : seconds;
}

} // namespace benchsupport
