#pragma once
// The user's own settings file (~/.config/stellana/stellana.conf on Linux,
// %APPDATA%\stellana\stellana.ini on Windows: a file there too, not the
// registry, so that tests keep it in a folder of their own as on Linux),
// never the catalogue: what a person chose once and
// expects the program to remember (the lookup's consent, the editor's
// "Подробно" part, the list's columns).

#include <QSettings>

#include <memory>

inline std::unique_ptr<QSettings> userSettings()
{
#ifdef Q_OS_WIN
    const QSettings::Format format = QSettings::IniFormat;
#else
    const QSettings::Format format = QSettings::NativeFormat;
#endif
    return std::make_unique<QSettings>(format, QSettings::UserScope, QStringLiteral("stellana"),
                                       QStringLiteral("stellana"));
}
