/*
 * Looks for a synchronising service by walking up from the folder that holds the given path,
 * testing each folder first for a service's mark and then for its own name. serviceOver returns at
 * the first hit, so the nearest folder decides, and warningFor puts that name into the user's
 * message. Nothing is kept between calls.
 */
#include "SyncedFolder.h"

#include <QDir>
#include <QFileInfo>

namespace syncedfolder {

namespace {

struct Mark
{
    const char *name; // a file or folder inside the kept folder
    const char *service;
};

// serviceOver reads a name as Latin-1 and a service as UTF-8, so a name here must stay ASCII while
// a service may be Cyrillic.
constexpr Mark marks[] = {
    {".dropbox", "Dropbox"},        {".dropbox.cache", "Dropbox"},  {".sync", "Яндекс Диск или Resilio Sync"},
    {".stfolder", "Syncthing"},     {".yandex.disk", "Яндекс Диск"},
};

// Folders named by the service itself.
QString serviceNamed(const QString &folder)
{
    if (folder.startsWith(QLatin1String("OneDrive"), Qt::CaseInsensitive))
        return QStringLiteral("OneDrive");
    if (folder.compare(QLatin1String("Yandex.Disk"), Qt::CaseInsensitive) == 0
        || folder.startsWith(QLatin1String("YandexDisk"), Qt::CaseInsensitive)
        || folder.compare(QLatin1String("Яндекс.Диск"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Яндекс Диск");
    if (folder.compare(QLatin1String("Dropbox"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Dropbox");
    return QString();
}

} // namespace

QString serviceOver(const QString &path)
{
    QDir folder = QFileInfo(path).absoluteDir();
    // For /home/u/Dropbox/books/a.db the walk tests books, then Dropbox, and ends there. At the
    // root cdUp fails; the bound ends the walk in any case.
    for (int depth = 0; depth < 64; ++depth) {
        for (const Mark &mark : marks)
            if (QFileInfo::exists(folder.filePath(QString::fromLatin1(mark.name))))
                return QString::fromUtf8(mark.service);
        if (const QString named = serviceNamed(folder.dirName()); !named.isEmpty())
            return named;
        if (!folder.cdUp())
            break;
    }
    return QString();
}

QString warningFor(const QString &cataloguePath)
{
    const QString service = serviceOver(cataloguePath);
    if (service.isEmpty())
        return QString();
    // Both values go in through one arg call: with two calls, a "%2" in the path would itself be
    // replaced by the service.
    return QStringLiteral("Каталог «%1» лежит в папке, которую синхронизирует %2. Служба может скопировать файл "
                          "в тот момент, когда программа его записывает, и тогда на другом компьютере (или на "
                          "этом) окажется повреждённый каталог.\n\nПереложите каталог в папку на этом компьютере, "
                          "которую ничто не синхронизирует. Чтобы работать с одной библиотекой на двух "
                          "компьютерах, переносите копию: «Каталог» → «Сохранить копию для другого компьютера…» "
                          "(её можно класть в синхронизируемую папку), а на другом компьютере — «Каталог» → "
                          "«Объединить с другим каталогом…».")
        .arg(QDir::toNativeSeparators(QFileInfo(cataloguePath).absoluteFilePath()), service);
}

} // namespace syncedfolder
