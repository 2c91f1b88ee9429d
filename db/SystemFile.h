#pragma once
// The system's file calls the catalogue needs beyond what Qt offers: a new
// file locked while its writer lives, data flushed to the disk, a rename that
// never replaces (or replaces in one step), and a write whose failure says
// why. Each call returns 0 or the system's error number (errno on Linux,
// GetLastError() on Windows), so that a full disk is told from other faults.
// One version per system: SystemFilePosix.cpp and SystemFileWindows.cpp.

#include <QString>

#include <cstdint>
#include <functional>

namespace systemfile {

using Error = int;

// The system's own words for an error (in the system's language).
QString words(Error error);
// A full disk, a quota or the file size limit.
bool isDiskFull(Error error);
// Qt's words for a file's failure (QFileDevice::errorString()) say the disk
// was full, a quota or the file size limit.
bool saysDiskFull(const QString &qtErrorString);
// The target of a rename that never replaces is there.
bool isExisting(Error error);
// Another program holds the file open, and the system will not replace or
// remove it until that program lets go (Windows; never on Linux).
bool isHeldOpen(Error error);

// A file this process made, locked while this object lives, so that another
// run can tell it from one whose writer is gone. The writer (SQLite, say)
// opens and writes it by its name meanwhile.
class LockedFile
{
public:
    LockedFile() = default;
    ~LockedFile() { close(); }
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    // Makes `path`, which must not exist yet, and locks it.
    Error create(const QString &path);
    // Locks an existing file of this kind; fails when its writer still holds
    // it (or it is not a plain file). Removing it is then safe.
    Error takeOver(const QString &path);
    void close();

private:
    std::intptr_t handle_ = -1;
};

// The file's data and size on the disk.
Error flush(const QString &path);
// The folder's names on the disk (nothing to do where a rename is written
// through).
Error flushFolder(const QString &folder);
// `from` to the name `to` in one step, refused when `to` exists.
Error moveNoReplace(const QString &from, const QString &to);
// `from` to the name `to` in one step, replacing what is there (whose
// permissions stay with the name where the system keeps them per file).
Error moveReplacing(const QString &from, const QString &to);
// All of `bytes` into the existing file `path`, which is emptied first; a
// cancellation (isCancelled) once `keepGoing` says no, asked between pieces
// of 16 MB.
Error writeWhole(const QString &path, const unsigned char *bytes, std::int64_t size,
                 const std::function<bool()> &keepGoing = {});
// What writeWhole returns when it was stopped.
bool isCancelled(Error error);

} // namespace systemfile
