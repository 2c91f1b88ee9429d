#pragma once
// The user's settings of a test run kept in a folder of its own, set before
// the first settings are read (Qt keeps the path from then on).

#include <QFile>
#include <QSettings>
#include <QString>

inline void keepUserSettingsIn(const QString &folder)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder)); // Linux
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder); // Windows' INI file
}
