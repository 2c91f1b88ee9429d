/*
 * Keeps the running job's name in one string shared by all threads under a mutex: WritingMark sets
 * it and its destructor empties it.
 */
#include "RunningWork.h"

#include <QMutex>

namespace work {

namespace {
QMutex mutex;
QString running;
} // namespace

QString writingJob()
{
    const QMutexLocker lock(&mutex);
    // The copy is made before the lock is released.
    return running;
}

WritingMark::WritingMark(const QString &what)
{
    const QMutexLocker lock(&mutex);
    running = what;
}

WritingMark::~WritingMark()
{
    const QMutexLocker lock(&mutex);
    running.clear();
}

QString refusedWhileWriting(const QString &what)
{
    return QStringLiteral("Каталог сейчас меняет эта же программа: идёт «%1». Дождитесь конца этой работы "
                          "и повторите.")
        .arg(what);
}

} // namespace work
