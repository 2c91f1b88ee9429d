#pragma once
// The user's settings of a test run kept in a folder of its own, set before
// the first settings are read. The first folder named holds for the whole
// run: on Linux Qt reads XDG_CONFIG_HOME once, and on Windows a later call
// (the program fixture's) would otherwise move the settings away from what
// the test has already written.

#include <QFile>
#include <QSettings>
#include <QString>

inline void keepUserSettingsIn(const QString &folder)
{
    static bool kept = false;
    if (kept)
        return;
    kept = true;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder)); // Linux
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder); // Windows' INI file
}
