#pragma once
// Reads the barcodes of photo files off the window's thread, one photo after
// another, and hands each reading to the window's thread as it is done.
// The one place the scanning window's threading lives: when the program's
// long-work runner is there, this class becomes a job given to it.

#include "BarcodePhoto.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;

class PhotoBarcodes : public QObject
{
    Q_OBJECT
public:
    explicit PhotoBarcodes(QObject *parent = nullptr);
    ~PhotoBarcodes() override; // stops and waits for the photo being read

    bool busy() const { return thread_ != nullptr; }
    // Reads the photos in order; nothing when busy.
    void start(const QStringList &paths);
    // The photos not yet begun are dropped; finished() still comes.
    void cancel();

signals:
    void read(const barcode::PhotoReading &reading, int done, int total);
    void finished(bool cancelled);

private:
    void stopThread();

    QThread *thread_ = nullptr;
    std::shared_ptr<std::atomic_bool> cancelled_;
};
