/*
 * Runs one worker thread per start(), which reads the photos in turn and posts each reading to
 * this object's thread, where read() and at the end finished() are emitted. Both threads share a
 * cancel flag, looked at before each photo and again before each reading is handed on.
 */
#include "PhotoBarcodes.h"

#include <QPointer>
#include <QThread>

PhotoBarcodes::PhotoBarcodes(QObject *parent) : QObject(parent) {}

PhotoBarcodes::~PhotoBarcodes()
{
    stopThread();
}

void PhotoBarcodes::start(const QStringList &paths)
{
    if (busy())
        return;
    cancelled_ = std::make_shared<std::atomic_bool>(false);
    const auto cancelled = cancelled_;
    const QPointer<PhotoBarcodes> self(this);
    thread_ = QThread::create([self, paths, cancelled] {
        const int total = int(paths.size());
        for (int i = 0; i < total && !*cancelled; ++i) {
            const barcode::PhotoReading reading = barcode::readPhoto(paths.at(i));
            // Queued: it runs on the window's thread, and not at all once this object is gone.
            QMetaObject::invokeMethod(
                self, [self, reading, i, total, cancelled] {
                    if (self && !*cancelled)
                        emit self->read(reading, i + 1, total);
                },
                Qt::QueuedConnection);
        }
    });
    connect(thread_, &QThread::finished, this, [this] {
        // Taken before stopThread(), which sets the flag itself: read afterwards, every run would
        // look cancelled. finished() follows it, so busy() is already false for its receivers.
        const bool cancelled = *cancelled_;
        stopThread();
        emit finished(cancelled);
    });
    thread_->start();
}

void PhotoBarcodes::cancel()
{
    if (cancelled_)
        *cancelled_ = true;
}

void PhotoBarcodes::stopThread()
{
    if (!thread_)
        return;
    cancel();
    thread_->wait(); // at most the one photo being read
    delete thread_;
    thread_ = nullptr;
}
