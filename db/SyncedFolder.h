#pragma once
// Whether a catalogue lies in a folder that a file-synchronising service
// keeps (Dropbox, Yandex.Disk, OneDrive, Resilio Sync, Syncthing): such a
// service copies the file while the program writes it and can hand the other
// computer, or this one, a damaged catalogue. Told by the marks the services
// leave in the folder they keep or by its name, where they can be told.

#include <QString>

namespace syncedfolder {

// The service that keeps a folder holding `path` ("Dropbox"); empty when none is found.
QString serviceOver(const QString &path);

// What the user is told of it once; empty when there is nothing to tell.
QString warningFor(const QString &cataloguePath);

} // namespace syncedfolder
