/*
 * Carries out the file calls with plain descriptors and hands back errno values, which the small
 * predicates sort into kinds. LockedFile keeps its lock through an open descriptor, while the
 * flush, rename and write functions hold no state and close what they open before they return. A
 * rename here does not by itself put the new name on the disk, so flushFolder has to follow where
 * the name must survive a power loss.
 */
#include "SystemFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace systemfile {

namespace {

QByteArray name(const QString &path)
{
    return QFile::encodeName(path);
}

// A descriptor closed on every way out.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    // Closes now; false (errno set) when the system reports a failure.
    bool close()
    {
        // Forgotten before the call, so that the destructor cannot close the same number again
        // after another open has been given it. Only for a valid descriptor.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

} // namespace

QString words(Error error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isDiskFull(Error error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

bool saysDiskFull(const QString &qtErrorString)
{
    // Qt's text is compared whole with its wording for each code, so this list has to match the
    // one in isDiskFull.
    for (const Error error : {ENOSPC, EDQUOT, EFBIG})
        if (qtErrorString == qt_error_string(error))
            return true;
    return false;
}

bool isExisting(Error error)
{
    return error == EEXIST;
}

bool isHeldOpen(Error)
{
    return false;
}

Error LockedFile::create(const QString &path)
{
    close();
    // O_EXCL makes an existing path fail with EEXIST, which isExisting knows. O_CLOEXEC keeps a
    // program started from this one from inheriting the descriptor and holding the lock on.
    const int fd = ::open(name(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    // Never contended: the file is new. Released when the process ends, however it ends.
    ::flock(fd, LOCK_EX | LOCK_NB);
    handle_ = fd;
    return 0;
}

Error LockedFile::takeOver(const QString &path)
{
    close();
    // O_NOFOLLOW refuses a symbolic link instead of locking the file it points to.
    const int fd = ::open(name(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The lock belongs to this opening of the file, so a file held by another LockedFile of the
    // same process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Taken before the close, which may change errno.
        const Error error = errno;
        ::close(fd);
        return error;
    }
    handle_ = fd;
    return 0;
}

void LockedFile::close()
{
    // Closing the descriptor is what releases the lock.
    if (handle_ >= 0)
        ::close(int(handle_));
    handle_ = -1;
}

Error flush(const QString &path)
{
    Descriptor file(::open(name(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return errno;
    if (::fsync(file.get()) != 0 || !file.close())
        return errno;
    return 0;
}

Error flushFolder(const QString &folder)
{
    Descriptor directory(::open(name(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // EINVAL comes from file systems that cannot sync a folder, and counts as done.
    if (directory.get() >= 0 && ::fsync(directory.get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

Error moveNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = name(from);
    const QByteArray target = name(to);
    // In one step where the file system can, else by a hard link (which
    // never replaces) and an unlink.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These three mean that the kernel or the file system lacks the flag; any other error, EEXIST
    // among them, is the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData()); // a second name of the same file if it stays; harmless
    return 0;
}

Error moveReplacing(const QString &from, const QString &to)
{
    const QByteArray source = name(from);
    const QByteArray target = name(to);
    // The replaced file's permissions stay with the name (on the disk
    // before the rename, as the data is).
    struct stat existing;
    if (::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        Descriptor file(::open(source.constData(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0)
            return errno;
        // The mask takes off the file type: 0100640 becomes 0640.
        if (::fchmod(file.get(), existing.st_mode & 07777) != 0 || ::fsync(file.get()) != 0 || !file.close())
            return errno;
    }
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

bool isCancelled(Error error)
{
    return error == ECANCELED;
}

Error writeWhole(const QString &path, const unsigned char *bytes, std::int64_t size,
                 const std::function<bool()> &keepGoing)
{
    const int fd = ::open(name(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return errno;
    Error error = 0;
    const std::int64_t piece = keepGoing ? std::int64_t(16) << 20 : std::int64_t(1) << 30;
    for (std::int64_t done = 0; done < size && error == 0;) {
        // Asked before the first piece as well, when the file is already emptied, so a cancelled
        // write leaves it empty or partly written.
        if (keepGoing && !keepGoing()) {
            error = ECANCELED;
            break;
        }
        // A write may take less than it was given, so done moves by what was taken. After EINTR
        // the same piece is tried again; a write of nothing becomes EIO, as the loop would
        // otherwise not end.
        const ssize_t wrote = ::write(fd, bytes + done, size_t(std::min<std::int64_t>(size - done, piece)));
        if (wrote > 0)
            done += wrote;
        else if (wrote == 0 || errno != EINTR)
            error = wrote == 0 ? EIO : errno;
    }
    // Closing can report a late write failure, but must not hide an earlier error.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace systemfile
