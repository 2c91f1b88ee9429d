#pragma once
// How late the window's event loop answers: a 10 ms timer on the window's
// thread notes by how much each of its ticks came later than due. Tests and
// benchmarks alike use it to see that long work leaves the loop free; it
// measures the loop, not the work.
//
// On a loaded machine the system may keep the thread waiting however free its
// loop is, so each tick also notes how much of its lateness the thread spent
// running (its CPU time): a loop held by the program's own work is late
// while running.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#ifdef Q_OS_UNIX
#include <time.h>
#endif

class LoopLateness : public QObject
{
public:
    static constexpr int tickMs = 10;

    // Ticks are noted only while `noting` says so (always without it).
    explicit LoopLateness(std::function<bool()> noting = {}) : noting_(std::move(noting))
    {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        clock_.start();
        lastCpu_ = threadCpuMs();
        timer_.start(tickMs);
    }

    // The latest tick's lateness, in milliseconds, and the 99th percentile.
    qint64 longest() const { return highest(late_); }
    qint64 p99() const
    {
        if (late_.empty())
            return 0;
        std::vector<qint64> sorted = late_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }
    // The most lateness of one tick spent running on the window's thread.
    qint64 longestRunning() const { return highest(running_); }
    std::size_t ticks() const { return late_.size(); }

private:
    static qint64 highest(const std::vector<qint64> &values)
    {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }
    static qint64 threadCpuMs()
    {
#ifdef Q_OS_UNIX
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#else
        return 0;
#endif
    }
    void tick()
    {
        const qint64 now = clock_.elapsed();
        const qint64 cpu = threadCpuMs();
        if (!noting_ || noting_()) {
            const qint64 late = std::max<qint64>(0, now - last_ - tickMs);
            late_.push_back(late);
            running_.push_back(std::min(late, std::max<qint64>(0, cpu - lastCpu_ - tickMs)));
        }
        last_ = now;
        lastCpu_ = cpu;
    }

    std::function<bool()> noting_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
    std::vector<qint64> late_;
    std::vector<qint64> running_;
};
