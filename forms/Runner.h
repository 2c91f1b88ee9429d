#pragma once
// The one runner of long work: the work runs on a thread of its own, the
// window's thread keeps its event loop (it repaints, answers a screen reader,
// shows what is done), and a failure of the work comes back to the window's
// thread as the exception it was.
//
// Waiting for the work, as a modal window does (the handler goes on with the
// result; a failure is raised here, so the handler's guard shows it):
//
//     const runner::Job job{QStringLiteral("Книги записываются в CSV…"), books};
//     const ExportResult result = runner::run<ExportResult>(mainWindow, job, [=](runner::Work &work) {
//         return exchange::exportCsv(cataloguePath, csvPath, separator, keys, work.progress());
//     });
//
// In the background (thumbnails, a preview): runner::start() returns at once
// and calls `done` on the window's thread with the result.
//
// The rules for the work itself:
// - it opens its own connection to the catalogue, by path, on its thread, and
//   touches no window, widget or connection of the window's thread;
// - it calls work.progress(done, total) (or work.cancelled()) at least every
//   50 ms, and stops, writing nothing, once that returns false: "Отмена" must
//   stop it within 200 ms;
// - work that only reads reads in short transactions (none over 200 ms), so
//   that the window's saves are never held off;
// - work that writes the catalogue says so (Writes::Catalogue): only one such
//   job runs at a time, and the window's own writes meanwhile are refused with
//   a sentence naming the work (toolkit/data/RunningWork.h).
//
// The progress window shows after 300 ms of work (Job::showAfterMs), or at
// once for work on more rows than exchange::progressThreshold, and stays at
// least 200 ms; until it shows, the program's windows take no input from the
// user, as under any modal window. A screen reader hears what is done every
// 5 s (ProgressWindow). Jobs are started from the window's thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace runner {

enum class Writes { Nothing, Catalogue };

struct Job
{
    QString label;    // what the progress window says: "Книги добавляются в каталог…"
    qint64 rows = 0;  // the work's size in rows, 0 when not known beforehand
    Writes writes = Writes::Nothing;
    QString name = {}; // the work in a few words for a refusal: "Импорт из CSV"; label when empty
    // What is done said in other words than "Готово книг: N из M."
    std::function<QString(qint64 done, qint64 total)> countLabel = {};
    // When the progress window shows, unless the work is over by then; work
    // on more rows than exchange::progressThreshold shows it at once.
    int showAfterMs = 300;
};

// Shared by the work's thread and the window's thread.
struct JobState;

// What the work sees on its thread.
class Work
{
public:
    explicit Work(std::shared_ptr<JobState> state) : state_(std::move(state)) {}
    // False once the work is to stop.
    bool cancelled() const;
    // Rows done of rows in all; cheap enough for every row. False once the
    // work is to stop.
    bool report(qint64 done, qint64 total);
    // report() as the exchange functions take it (exchange::Progress).
    std::function<bool(qint64, qint64)> progress();
    // cancelled() turned round, as the readers of the catalogue take it: false
    // once the work is to stop.
    std::function<bool()> keepGoing();

private:
    std::shared_ptr<JobState> state_;
};

// Runs `work` on its own thread and returns when it has ended, the window's
// events going on meanwhile; raises what the work raised. A second job that
// writes the catalogue is refused with an Exception before anything runs.
// True when "Отмена" was pressed, even after the work had ended: a progress
// window that showed stays at least a moment, so that it never just flashes.
bool runErased(QWidget *parent, const Job &job, const std::function<void(Work &)> &work);

template <class Result, class Function>
Result run(QWidget *parent, const Job &job, Function work)
{
    std::optional<Result> result;
    runErased(parent, job, [&result, &work](Work &w) { result.emplace(work(w)); });
    return std::move(*result);
}

// The same, nullopt when "Отмена" was pressed at any time: for work whose
// result is still to be used, and "Отмена" pressed as it ended means no.
template <class Result, class Function>
std::optional<Result> runUnlessStopped(QWidget *parent, const Job &job, Function work)
{
    std::optional<Result> result;
    if (runErased(parent, job, [&result, &work](Work &w) { result.emplace(work(w)); }))
        return std::nullopt;
    return result;
}

// Runs `work` in the background: returns at once; `done(result)` runs later on
// the window's thread, entered through the guard, unless the work failed (the
// guard shows the failure) or `context` went first (the work is then asked to
// stop, and waited for).
// `progress(done, total)`, when given, is called on the window's thread as
// the work reports what is done (at most every 20 ms): for work shown in the
// window that waits for it rather than in a progress window.
void startErased(QObject *context, const Job &job, std::function<void(Work &)> work,
                 std::function<void()> done, std::function<void(qint64, qint64)> progress = {});

template <class Result, class Function, class Done>
void start(QObject *context, const Job &job, Function work, Done done,
           std::function<void(qint64, qint64)> progress = {})
{
    auto result = std::make_shared<std::optional<Result>>();
    startErased(context, job, [result, work = std::move(work)](Work &w) mutable { result->emplace(work(w)); },
                [result, done = std::move(done)]() mutable { done(std::move(**result)); }, std::move(progress));
}

// Whether any job runs now, and what the first of them does.
bool busy();
QString runningName();

// Asked before the main window closes: true when no job runs, or the user
// chose to stop them (they have then ended). False keeps the window open.
bool mayClose(QWidget *window);

} // namespace runner
