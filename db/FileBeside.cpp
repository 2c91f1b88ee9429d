#include "FileBeside.h"

#include "FailureWords.h"
#include "data/DataError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const sideSuffixes[] = {"-journal", "-wal", "-shm"};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString systemSays(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void cannotWrite(const QString &target, int error)
{
    if (catalogue::isDiskFull(error))
        throw EDatabaseError(QStringLiteral("Файл не записан: %1.").arg(catalogue::diskFullAt(target)), 0,
                             systemSays(error));
    throw EDatabaseError(QStringLiteral("Не удалось записать файл \"%1\": %2.")
                             .arg(shown(target), systemSays(error)));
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
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Moves `from` to `to` unless `to` exists, in one step where the file system
// can, else by a hard link (which never replaces) and an unlink.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData()); // a second name of the same file if it stays; harmless
    return true;
}

QString patternFor(const QString &tag)
{
    return QStringLiteral("^\\..+\\.%1\\.[0-9a-f]{16}\\.tmp(-journal|-wal|-shm)?$")
        .arg(QRegularExpression::escape(tag));
}

} // namespace

FileBeside::FileBeside(const QString &targetPath, const QString &tag)
    : target_(targetPath)
{
    Q_ASSERT_X(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(tag).hasMatch(),
               "FileBeside", "a tag is letters, digits, '-' and '_'");
    const QFileInfo target(targetPath);
    const QDir folder = target.absoluteDir();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folder.filePath(
            QStringLiteral(".%1.%2.%3.tmp")
                .arg(target.fileName(), tag)
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Never contended: the file is new. Released when the process ends, however it ends.
            ::flock(fd, LOCK_EX | LOCK_NB);
            lock_ = fd;
            temporary_ = candidate;
            return;
        }
        if (errno != EEXIST)
            cannotWrite(targetPath, errno);
    }
    cannotWrite(targetPath, EEXIST);
}

FileBeside::~FileBeside()
{
    if (!committed_ && !temporary_.isEmpty()) {
        QFile::remove(temporary_);
        for (const char *suffix : sideSuffixes)
            QFile::remove(temporary_ + QLatin1String(suffix));
    }
    if (lock_ >= 0)
        ::close(lock_);
}

void FileBeside::commit(Mode mode)
{
    Q_ASSERT(!committed_);
    // A journal means the writer did not finish: the file alone is not the
    // whole of what it wrote.
    for (const char *suffix : {"-journal", "-wal"})
        if (QFileInfo::exists(temporary_ + QLatin1String(suffix)))
            throw EDatabaseError(QStringLiteral("Не удалось записать файл \"%1\": запись в него не "
                                                "закончена (остался журнал).")
                                     .arg(shown(target_)));

    const QByteArray from = QFile::encodeName(temporary_);
    const QByteArray to = QFile::encodeName(target_);
    {
        Descriptor file(::open(from.constData(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0)
            cannotWrite(target_, errno);
        if (mode == Mode::ReplaceExisting) {
            // The replaced file's permissions stay with the name.
            struct stat existing;
            if (::stat(to.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
                ::fchmod(file.get(), existing.st_mode & 07777);
        }
        if (::fsync(file.get()) != 0 || !file.close())
            cannotWrite(target_, errno);
    }

    if (mode == Mode::NeverReplace) {
        if (!renameNoReplace(from, to)) {
            if (errno == EEXIST)
                throw EDatabaseError(QStringLiteral("Файл \"%1\" уже есть; он не будет перезаписан.")
                                         .arg(shown(target_)));
            cannotWrite(target_, errno);
        }
    } else if (::rename(from.constData(), to.constData()) != 0) {
        cannotWrite(target_, errno);
    }
    committed_ = true;

    // The new name itself is on disk only once the folder is.
    const QByteArray folder = QFile::encodeName(QFileInfo(target_).absolutePath());
    Descriptor directory(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0 && ::fsync(directory.get()) != 0 && errno != EINVAL)
        cannotWrite(target_, errno);
}

QStringList FileBeside::leftovers(const QString &folder, const QString &tag)
{
    const QRegularExpression pattern(patternFor(tag));
    const QDir dir(folder);
    QStringList found;
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        if (pattern.match(name).hasMatch())
            found << dir.absoluteFilePath(name);
    return found;
}

QStringList FileBeside::removeLeftovers(const QString &folder, const QString &tag)
{
    const QStringList found = leftovers(folder, tag);
    QStringList removed;
    for (const QString &path : found) {
        const auto sideOf = [&](const char *suffix) { return path.endsWith(QLatin1String(suffix)); };
        const bool side = std::any_of(std::begin(sideSuffixes), std::end(sideSuffixes), sideOf);
        if (side) {
            // Beside a temporary file its writer's own; alone, a writer's that is gone.
            const QString owner = path.left(path.lastIndexOf(QLatin1Char('-')));
            if (!QFileInfo::exists(owner) && QFile::remove(path))
                removed << path;
            continue;
        }
        Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.get() < 0 || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // a writer still at work, or not a file of ours
        for (const char *suffix : sideSuffixes)
            if (QFile::remove(path + QLatin1String(suffix)))
                removed << path + QLatin1String(suffix);
        if (QFile::remove(path))
            removed << path;
    }
    removed.sort();
    return removed;
}
