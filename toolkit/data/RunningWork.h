#pragma once
// Which long work that changes the catalogue this program runs now. The
// runner (forms/Runner.h) sets it; the window's connection reads it, so that
// a write of the window meanwhile is refused at once with a sentence that
// names the work, rather than waiting for a lock the work holds to its end.

#include <QString>

namespace work {

// What the running writing job does ("Импорт из CSV"), "" when none runs.
// Safe from any thread.
QString writingJob();

// Marks `what` as the running writing job for as long as it exists.
class WritingMark
{
public:
    explicit WritingMark(const QString &what);
    ~WritingMark();
    WritingMark(const WritingMark &) = delete;
    WritingMark &operator=(const WritingMark &) = delete;
};

// The sentence a write of the window hears while `what` changes the catalogue.
QString refusedWhileWriting(const QString &what);

} // namespace work
