#include "Runner.h"

#include "ExchangeError.h"
#include "widgets/Forms.h"
#include "widgets/MessageBoxes.h"
#include "ProgressWindow.h"
#include "data/RunningWork.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace runner {

struct JobState
{
    QString name;
    Writes writes = Writes::Nothing;
    bool background = false;
    std::atomic<bool> cancel{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    // A progress event is on its way to the window's thread and not yet taken.
    std::atomic<bool> posted{false};
    QElapsedTimer sincePosted; // the work's thread only
    QObject *receiver = nullptr; // on the window's thread, alive until the work has ended
    std::function<void()> onProgress;
    std::exception_ptr failure;
};

namespace {

// Progress events a second at most: enough for the bar, little for the work.
constexpr int postEveryMs = 20;
// A progress window that showed is on screen at least this long.
constexpr int leastShownMs = 200;

// The jobs running now; the window's thread only.
std::vector<JobState *> &running()
{
    static std::vector<JobState *> jobs;
    return jobs;
}

QString nameOf(const Job &job)
{
    return job.name.isEmpty() ? job.label : job.name;
}

void refuseSecondWriter(const Job &job)
{
    if (job.writes != Writes::Catalogue)
        return;
    for (const JobState *other : running())
        if (other->writes == Writes::Catalogue)
            throw Exception(work::refusedWhileWriting(other->name));
}

std::shared_ptr<JobState> newState(const Job &job, QObject *receiver)
{
    auto state = std::make_shared<JobState>();
    state->name = nameOf(job);
    state->writes = job.writes;
    state->total = job.rows;
    state->receiver = receiver;
    return state;
}

// The work allocates from the heap the window's thread has already grown
// (the list of books): from a fresh one of its own, Сводка and the shelf
// list's reading took 15 % longer at 1,000,000 books. Threads are one at a
// time here, so sharing it costs nothing. Small blocks freed go back into the
// heap at once (no "fast bins"): millions of them freed by the work were
// otherwise merged by the next large allocation, often the window's, which
// then stood still for 0.5 s (the shelf list of 1,000,000 books read).
void shareTheHeap()
{
#ifdef __GLIBC__
    static const bool shared = mallopt(M_ARENA_MAX, 1) == 1 && mallopt(M_MXFAST, 0) == 1;
    Q_UNUSED(shared);
#endif
}

// The thread of the work: a failure is kept for the window's thread.
QThread *workThread(const std::shared_ptr<JobState> &state, std::function<void(Work &)> work)
{
    shareTheHeap();
    return QThread::create([state, work = std::move(work)] {
        Work handle(state);
        try {
            work(handle);
        } catch (...) {
            state->failure = std::current_exception();
        }
    });
}

// While the work runs and before its window shows, the program's windows take
// no input, as they would under the progress window; the busy cursor says why.
class InputHold : public QObject
{
public:
    InputHold()
    {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~InputHold() override
    {
        if (cursor_)
            QApplication::restoreOverrideCursor();
    }
    // The window that takes input from now on; the cursor is the usual one again.
    void allow(QWidget *window)
    {
        allowed_ = window;
        if (cursor_) {
            cursor_ = false;
            QApplication::restoreOverrideCursor();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || (allowed_ && widget->window() == allowed_))
            return false;
        // The program may close a window itself; the user may not, meanwhile.
        if (event->type() == QEvent::Close && !event->spontaneous())
            return false;
        if (event->type() == QEvent::Close)
            static_cast<QCloseEvent *>(event)->ignore();
        return true;
    }

private:
    QPointer<QWidget> allowed_;
    bool cursor_ = true;
};

// A job run in the background: a child of its context, which it outlives by
// nothing (destroyed with it, it stops the work and waits for it).
class Background : public QObject
{
public:
    Background(QObject *context, const Job &job, std::function<void(Work &)> work, std::function<void()> done,
               std::function<void(qint64, qint64)> progress)
        : QObject(context), done_(std::move(done))
    {
        state_ = newState(job, this);
        state_->background = true;
        if (progress)
            state_->onProgress = [state = state_.get(), progress = std::move(progress)] {
                progress(state->done, state->total);
            };
        thread_ = workThread(state_, std::move(work));
        connect(thread_, &QThread::finished, this, [this] { finish(); });
        running().push_back(state_.get());
        if (job.writes == Writes::Catalogue)
            mark_.emplace(state_->name);
        thread_->start();
    }
    ~Background() override
    {
        if (!thread_)
            return;
        state_->cancel = true;
        thread_->wait();
        delete thread_;
        forget();
    }

private:
    void forget()
    {
        std::erase(running(), state_.get());
        mark_.reset();
    }
    void finish()
    {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
        forget();
        const std::exception_ptr failure = state_->failure;
        const bool cancelled = state_->cancel;
        if (failure)
            guarded([failure] { std::rethrow_exception(failure); });
        else if (!cancelled)
            guarded(done_);
        deleteLater();
    }

    std::shared_ptr<JobState> state_;
    QThread *thread_ = nullptr;
    std::function<void()> done_;
    std::optional<work::WritingMark> mark_;
};

} // namespace

bool Work::cancelled() const
{
    return state_->cancel.load(std::memory_order_relaxed);
}

bool Work::report(qint64 done, qint64 total)
{
    JobState &state = *state_;
    state.done.store(done, std::memory_order_relaxed);
    state.total.store(total, std::memory_order_relaxed);
    // One event at a time on its way, and no more often than postEveryMs:
    // the window's thread reads the latest figures when it takes it.
    if (state.onProgress && (!state.sincePosted.isValid() || state.sincePosted.elapsed() >= postEveryMs || done == total)
        && !state.posted.exchange(true)) {
        state.sincePosted.start();
        std::shared_ptr<JobState> shared = state_;
        QMetaObject::invokeMethod(
            state.receiver,
            [shared] {
                shared->posted = false;
                shared->onProgress();
            },
            Qt::QueuedConnection);
    }
    return !cancelled();
}

std::function<bool(qint64, qint64)> Work::progress()
{
    return [this](qint64 done, qint64 total) { return report(done, total); };
}

std::function<bool()> Work::keepGoing()
{
    return [this] { return !cancelled(); };
}

// The window the progress window is centred on: a window still being built
// (work in its constructor) is not on screen yet, so the nearest one that is.
static QWidget *shownOwner(QWidget *parent)
{
    while (parent && !parent->isVisible())
        parent = parent->parentWidget();
    return parent;
}

bool runErased(QWidget *parent, const Job &job, const std::function<void(Work &)> &work)
{
    refuseSecondWriter(job);
    std::optional<work::WritingMark> mark;
    if (job.writes == Writes::Catalogue)
        mark.emplace(nameOf(job));

    QObject receiver; // the events of this job; those still queued go with it
    const std::shared_ptr<JobState> state = newState(job, &receiver);
    InputHold hold;
    std::unique_ptr<ProgressWindow> window;
    state->onProgress = [&window, &state] {
        if (window)
            window->tell(state->done, state->total);
    };
    QTimer showTimer;
    showTimer.setSingleShot(true);
    showTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5% early
    QEventLoop loop;
    QElapsedTimer shown;
    QObject::connect(&showTimer, &QTimer::timeout, &receiver, [&] {
        shown.start();
        window = std::make_unique<ProgressWindow>(shownOwner(parent), job.label, [&state, &loop] {
            state->cancel = true;
            loop.quit(); // ends the moment the window stays after the work; the work is waited for
        });
        if (job.countLabel)
            window->setCountLabel(job.countLabel);
        if (job.rows == 0 && state->total == 0)
            window->setLengthUnknown();
        hold.allow(window->dialog());
    });
    // Known to be long: at once, so that the user sees the work begin.
    showTimer.start(job.rows > exchange::progressThreshold ? 0 : job.showAfterMs);

    QThread *thread = workThread(state, work);
    bool ended = false;
    QObject::connect(thread, &QThread::finished, &loop, [&ended, &loop] {
        ended = true;
        loop.quit();
    });
    running().push_back(state.get());
    thread->start();
    while (!ended)
        loop.exec();
    thread->wait();
    delete thread;
    std::erase(running(), state.get());
    if (state->failure)
        std::rethrow_exception(state->failure);
    // A window that showed stays a moment, its count told, "Отмена" still there.
    if (window && !state->cancel && shown.elapsed() < leastShownMs) {
        QTimer::singleShot(leastShownMs - int(shown.elapsed()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    state->onProgress = nullptr;
    return state->cancel;
}

void startErased(QObject *context, const Job &job, std::function<void(Work &)> work, std::function<void()> done,
                 std::function<void(qint64, qint64)> progress)
{
    refuseSecondWriter(job);
    new Background(context, job, std::move(work), std::move(done), std::move(progress));
}

bool busy()
{
    return !running().empty();
}

QString runningName()
{
    return running().empty() ? QString() : running().front()->name;
}

bool mayClose(QWidget *window)
{
    if (running().empty())
        return true;
    const int chosen = messages::choose(
        window, Application->Title(),
        QStringLiteral("Идёт работа: «%1». Прервать её и закрыть программу?").arg(runningName()),
        {.answers = {{QStringLiteral("&Прервать и закрыть")}},
         .refusal = QStringLiteral("П&родолжить работу"),
         .objectName = QStringLiteral("StopWorkQuestion")});
    if (chosen != 0)
        return false;
    for (JobState *job : running())
        job->cancel = true;
    // Each job ends within moments of being asked: those in the background
    // are waited for here, a waiting handler's once it goes on below.
    const auto inBackground = [] {
        return std::any_of(running().begin(), running().end(), [](const JobState *job) { return job->background; });
    };
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!inBackground())
            loop.quit();
    });
    poll.start(5);
    if (inBackground())
        loop.exec();
    return true;
}

} // namespace runner
