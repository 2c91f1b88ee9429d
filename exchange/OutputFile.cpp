/*
 * Gives callers a temporary file to write to and turns it into the real one once its bytes have
 * gone out without an error. The constructor opens it, callers write through the device, and
 * commit() flushes, closes, checks and only then lets FileBeside act.
 */
#include "OutputFile.h"

#include "ExchangeError.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace exchange {

// beside_ is declared before file_, so the temporary path exists when file_ is built from it.
OutputFile::OutputFile(const QString &path, const QString &tag)
    : beside_(path, tag), file_(beside_.temporaryPath())
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ExchangeError(QStringLiteral("Не удалось создать файл \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file_.errorString()));
}

void OutputFile::commit(FileBeside::Mode mode)
{
    // Taken before close(), which ignores the errors of its own flush.
    const bool flushed = file_.flush();
    file_.close();
    if (!flushed || file_.error() != QFileDevice::NoError)
        throw writeFailure(file_, beside_.targetPath());
    beside_.commit(mode);
}

QString noRoomFor(const QString &path)
{
    const QFileInfo file(path);
    return QStringLiteral("на диске не хватает места для файла «%1» в папке «%2»; освободите место "
                          "на диске и повторите")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
}

ExchangeError writeFailure(const QFileDevice &file, const QString &target)
{
    // Qt says ResourceError for a full disk; a quota or a file size limit
    // come only as the system's words.
    bool noRoom = file.error() == QFileDevice::ResourceError;
    // QFileDevice offers no errno, only its text, so the texts are compared.
    for (const int code : {ENOSPC, EDQUOT, EFBIG})
        noRoom = noRoom || file.errorString() == qt_error_string(code);
    if (noRoom)
        return ExchangeError(QStringLiteral("Не удалось записать файл: %1.").arg(noRoomFor(target)));
    return ExchangeError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                             .arg(QDir::toNativeSeparators(target), file.errorString()));
}

} // namespace exchange
