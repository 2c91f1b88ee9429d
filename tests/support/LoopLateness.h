#pragma once
// How late the window's event loop answers: a 10 ms timer on the window's
// thread notes by how much each of its ticks came later than due. Tests and
// benchmarks alike use it to see that long work leaves the loop free; it
// measures the loop, not the work.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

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
        last_ = 0;
        timer_.start(tickMs);
    }

    // The latest tick's lateness, in milliseconds, and the 99th percentile.
    qint64 longest() const { return late_.empty() ? 0 : *std::max_element(late_.begin(), late_.end()); }
    qint64 p99() const
    {
        if (late_.empty())
            return 0;
        std::vector<qint64> sorted = late_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }
    std::size_t ticks() const { return late_.size(); }

private:
    void tick()
    {
        const qint64 now = clock_.elapsed();
        if (!noting_ || noting_())
            late_.push_back(std::max<qint64>(0, now - last_ - tickMs));
        last_ = now;
    }

    std::function<bool()> noting_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<qint64> late_;
};
