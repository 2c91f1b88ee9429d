#include "OutputFile.h"

#include "ExchangeError.h"

#include <QDir>

namespace exchange {

OutputFile::OutputFile(const QString &path, const QString &tag)
    : beside_(path, tag), file_(beside_.temporaryPath())
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ExchangeError(QStringLiteral("Не удалось создать файл \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file_.errorString()));
}

void OutputFile::commit(FileBeside::Mode mode)
{
    const bool flushed = file_.flush();
    file_.close();
    if (!flushed || file_.error() != QFileDevice::NoError)
        throw ExchangeError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                                .arg(QDir::toNativeSeparators(beside_.targetPath()), file_.errorString()));
    beside_.commit(mode);
}

} // namespace exchange
