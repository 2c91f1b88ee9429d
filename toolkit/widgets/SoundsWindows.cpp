/*
 * Reads the WAV resources into memory if a wave output device exists at construction, then plays
 * them from those buffers asynchronously. The buffers must outlive the playback, so the destructor
 * ends it first.
 */
#include "Sounds.h"

#include <QFile>

#include <vector>

#include <windows.h>
#include <mmsystem.h>

struct Sounds::Impl
{
    std::vector<QByteArray> waves; // played from memory: kept while they may sound
};

Sounds::Sounds(const QStringList &resources, QObject *parent) : QObject(parent), impl_(std::make_unique<Impl>())
{
    if (waveOutGetNumDevs() == 0)
        return;
    for (const QString &resource : resources) {
        QFile file(resource);
        // A resource that cannot be read leaves an empty entry, so later indexes still match the
        // list; play() skips it.
        impl_->waves.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
}

Sounds::~Sounds()
{
    if (audible())
        PlaySoundW(nullptr, nullptr, 0); // stops a sound still playing from our memory
}

bool Sounds::audible() const
{
    return !impl_->waves.empty();
}

void Sounds::play(int index)
{
    if (index < 0 || std::size_t(index) >= impl_->waves.size() || impl_->waves[std::size_t(index)].isEmpty())
        return;
    PlaySoundW(reinterpret_cast<LPCWSTR>(impl_->waves[std::size_t(index)].constData()), nullptr,
               SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}
