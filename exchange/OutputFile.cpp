#include "OutputFile.h"

#include "ExchangeError.h"

#include <QDir>

namespace exchange {

OutputFile::OutputFile(const QString &path) : file_(path)
{
    if (!file_.open(QIODevice::WriteOnly))
        throw ExchangeError(QStringLiteral("Не удалось создать файл \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file_.errorString()));
}

void OutputFile::commit()
{
    if (!file_.commit())
        throw ExchangeError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                                .arg(QDir::toNativeSeparators(file_.fileName()), file_.errorString()));
}

} // namespace exchange
