#pragma once
// A window's control found by its object name, as the window's .ui file names
// it; a missing one stops the test with its name.

#include <QObject>
#include <QString>

template <typename T>
T *control(const QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("No control \"%s\" of that kind in %s", name, qPrintable(window->objectName()));
    return found;
}
