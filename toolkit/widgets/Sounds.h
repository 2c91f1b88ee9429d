#pragma once
// A few short sounds (WAV files among the program's resources), played where
// the machine has a sound output and skipped silently where it has none (a
// server, a test). One version per system: Qt Multimedia on Linux
// (SoundsQt.cpp), the system's own PlaySoundW on Windows
// (SoundsWindows.cpp), which needs no media framework for a short WAV.

#include <QObject>
#include <QStringList>

#include <memory>

class Sounds : public QObject
{
public:
    // `resources` are resource paths (":/scan/owned.wav"); play(i) plays the i-th.
    Sounds(const QStringList &resources, QObject *parent);
    ~Sounds() override;

    // Whether the machine has somewhere to play them.
    bool audible() const;
    void play(int index);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
