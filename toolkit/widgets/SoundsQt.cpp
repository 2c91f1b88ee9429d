/*
 * Loads one sound effect per resource when an audio output exists at construction. Otherwise the
 * list stays empty, audible() is false and play() does nothing.
 */
#include "Sounds.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <vector>

struct Sounds::Impl
{
    std::vector<QSoundEffect *> effects;
};

Sounds::Sounds(const QStringList &resources, QObject *parent) : QObject(parent), impl_(std::make_unique<Impl>())
{
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    for (const QString &resource : resources) {
        // The effects are children of this object, so Qt deletes them with it and the list needs
        // only plain pointers.
        auto *effect = new QSoundEffect(this);
        effect->setSource(QUrl(QStringLiteral("qrc") + resource));
        impl_->effects.push_back(effect);
    }
}

Sounds::~Sounds() = default;

bool Sounds::audible() const
{
    return !impl_->effects.empty();
}

void Sounds::play(int index)
{
    if (index >= 0 && std::size_t(index) < impl_->effects.size())
        impl_->effects[std::size_t(index)]->play();
}
