/*
 * Builds a file under a temporary name in the target's folder and moves it into place once
 * finished, so that unfinished work does not replace the target. The constructor claims a name and
 * holds its lock, the caller fills the file, and commit() flushes and moves it; without a commit
 * the destructor deletes it. Files left by a writer that died are found by leftovers() from their
 * names, and removeLeftovers() deletes those whose lock it can take.
 */
#include "FileBeside.h"

#include "FailureWords.h"
#include "SystemFile.h"
#include "data/DataError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace {

// The files SQLite keeps beside a database. patternFor() spells out the same three, so the two
// must change together.
const char *const sideSuffixes[] = {"-journal", "-wal", "-shm"};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The messages name the target, the name the user knows, and not the temporary file.
[[noreturn]] void cannotWrite(const QString &target, systemfile::Error error)
{
    const QString says = systemfile::words(error);
    if (systemfile::isDiskFull(error))
        throw EDatabaseError(QStringLiteral("Файл не записан: %1.").arg(catalogue::diskFullAt(target)), 0, says);
    if (systemfile::isHeldOpen(error))
        throw EDatabaseError(QStringLiteral("Файл \"%1\" открыт другой программой, и система не даёт его "
                                            "заменить. Закройте эту программу и повторите.")
                                 .arg(shown(target)),
                             0, says);
    throw EDatabaseError(QStringLiteral("Не удалось записать файл \"%1\": %2.").arg(shown(target), says));
}

QString patternFor(const QString &tag)
{
    // Must match the names the constructor makes: for the tag "save",
    // ".books.db.save.00000000000000ff.tmp" or the same with "-journal".
    return QStringLiteral("^\\..+\\.%1\\.[0-9a-f]{16}\\.tmp(-journal|-wal|-shm)?$")
        .arg(QRegularExpression::escape(tag));
}

} // namespace

FileBeside::FileBeside(const QString &targetPath, const QString &tag)
    : target_(targetPath), lock_(std::make_unique<systemfile::LockedFile>())
{
    Q_ASSERT_X(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(tag).hasMatch(),
               "FileBeside", "a tag is letters, digits, '-' and '_'");
    const QFileInfo target(targetPath);
    const QDir folder = target.absoluteDir();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The number is padded to 16 hexadecimal digits, because leftovers() would not recognise a
        // shorter one.
        const QString candidate = folder.filePath(
            QStringLiteral(".%1.%2.%3.tmp")
                .arg(target.fileName(), tag)
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        const systemfile::Error error = lock_->create(candidate);
        if (error == 0) {
            temporary_ = candidate;
            return;
        }
        // Only a name already taken is worth another try; other errors would repeat.
        if (!systemfile::isExisting(error))
            cannotWrite(targetPath, error);
    }
    throw EDatabaseError(QStringLiteral("Не удалось записать файл \"%1\": в папке нет свободного "
                                        "временного имени.")
                             .arg(shown(targetPath)));
}

FileBeside::~FileBeside()
{
    // Closed before the removal, as Windows may refuse to delete a file that is open.
    lock_->close();
    if (!committed_ && !temporary_.isEmpty()) {
        QFile::remove(temporary_);
        for (const char *suffix : sideSuffixes)
            QFile::remove(temporary_ + QLatin1String(suffix));
    }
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

    // Flushed before the move: after a power cut the target's name could otherwise stand for data
    // that never reached the disk.
    if (const systemfile::Error error = systemfile::flush(temporary_))
        cannotWrite(target_, error);
    if (mode == Mode::NeverReplace) {
        if (const systemfile::Error error = systemfile::moveNoReplace(temporary_, target_)) {
            if (systemfile::isExisting(error))
                throw EDatabaseError(QStringLiteral("Файл \"%1\" уже есть; он не будет перезаписан.")
                                         .arg(shown(target_)));
            cannotWrite(target_, error);
        }
    } else if (const systemfile::Error error = systemfile::moveReplacing(temporary_, target_)) {
        cannotWrite(target_, error);
    }
    // Set before the folder is flushed: if that fails, the exception leaves a file already in
    // place, and the destructor has nothing to delete.
    committed_ = true;

    // The new name itself is on disk only once the folder is.
    if (const systemfile::Error error = systemfile::flushFolder(QFileInfo(target_).absolutePath()))
        cannotWrite(target_, error);
}

QStringList FileBeside::leftovers(const QString &folder, const QString &tag)
{
    const QRegularExpression pattern(patternFor(tag));
    const QDir dir(folder);
    QStringList found;
    // The names begin with a dot, so on Unix they are not listed without QDir::Hidden.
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
            // With its owner present a side file is left to the branch below, which takes the lock
            // first. The owner sorts before its side files, so those it removed fail here and are
            // not listed twice.
            if (!QFileInfo::exists(owner) && QFile::remove(path))
                removed << path;
            continue;
        }
        systemfile::LockedFile file;
        if (file.takeOver(path) != 0)
            continue; // a writer still at work, or not a file of ours
        for (const char *suffix : sideSuffixes)
            if (QFile::remove(path + QLatin1String(suffix)))
                removed << path + QLatin1String(suffix);
        if (QFile::remove(path))
            removed << path;
    }
    // Side files were added before their owner, so the order is restored.
    removed.sort();
    return removed;
}
