#pragma once
// The user's own settings file (~/.config/stellana/stellana.conf on Linux,
// the registry on Windows), never the catalogue: what a person chose once and
// expects the program to remember (the lookup's consent, the editor's
// "Подробно" part, the list's columns).

#include <QSettings>

#include <memory>

inline std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("stellana"),
                                       QStringLiteral("stellana"));
}
