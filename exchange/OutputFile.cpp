/*
 * Writes a file through a temporary path and hands it to its target only once everything has been
 * flushed and closed. Failures leave as ExchangeError, those of writing worded by writeFailure().
 */
#include "OutputFile.h"

#include "ExchangeError.h"
#include "FailureWords.h"
#include "SystemFile.h"

#include <QDir>

namespace exchange {

// beside_ must stay declared before file_, which takes its path from it.
OutputFile::OutputFile(const QString &path, const QString &tag)
    : beside_(path, tag), file_(beside_.temporaryPath())
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ExchangeError(QStringLiteral("Не удалось создать файл \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file_.errorString()));
}

void OutputFile::commit(FileBeside::Mode mode)
{
    // Kept because close() returns nothing; if either step fails, beside_.commit() is not reached
    // and no half-written file takes the target's place.
    const bool flushed = file_.flush();
    file_.close();
    if (!flushed || file_.error() != QFileDevice::NoError)
        throw writeFailure(file_, beside_.targetPath());
    beside_.commit(mode);
}

ExchangeError writeFailure(const QFileDevice &file, const QString &target)
{
    // Qt says ResourceError for a full disk; a quota or a file size limit
    // come only as the system's words.
    if (file.error() == QFileDevice::ResourceError || systemfile::saysDiskFull(file.errorString()))
        return ExchangeError(QStringLiteral("Не удалось записать файл: %1.")
                                 .arg(catalogue::diskFullAt(target, catalogue::DiskNaming::NameInFolder)));
    // The target is named, not the temporary file.
    return ExchangeError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                             .arg(QDir::toNativeSeparators(target), file.errorString()));
}

} // namespace exchange
