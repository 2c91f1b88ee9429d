#include "CatalogueConnection.h"

#include "CatalogueDoor.h"
#include "FailureWords.h"
#include "Upgrade.h"
#include "JetFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <utility>

namespace {

using catalogue::shellWord;

const QString importerName = QStringLiteral("stellana-import");
#ifdef Q_OS_WIN
const QString importerFile = importerName + QStringLiteral(".exe");
#else
const QString importerFile = importerName;
#endif

// The importer by the name the user can type: on PATH by its bare name, else
// where it was built or installed beside the program.
QString importerCommand()
{
    if (!QStandardPaths::findExecutable(importerName).isEmpty())
        return importerName;
    if (QCoreApplication::instance()) {
        const QDir programFolder(QCoreApplication::applicationDirPath());
        for (const QString &candidate : {programFolder.filePath(importerFile),
                                         programFolder.filePath(QStringLiteral("../tools/import/") + importerFile)}) {
            const QFileInfo info(candidate);
            if (info.isFile() && info.isExecutable())
                return shellWord(QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath())));
        }
    }
    return importerName;
}

// "db.mdb" -> "db-new.mdb", or "db-new-2.mdb"... when a file left from an
// earlier conversion has the name: mv -n would quietly leave both in place.
QString besideName(const QFileInfo &file, const QString &tag)
{
    const QString suffix = file.suffix();
    const auto named = [&](const QString &tagged) {
        return suffix.isEmpty() ? file.fileName() + tagged
                                : file.completeBaseName() + tagged + QLatin1Char('.') + suffix;
    };
    const auto taken = [&](const QString &name) {
        const QFileInfo there(file.dir().filePath(name));
        return there.exists() || there.isSymLink();
    };
    QString name = named(tag);
    for (int n = 2; taken(name); ++n)
        name = named(tag + QLatin1Char('-') + QString::number(n));
    return name;
}

} // namespace

QString CatalogueConnection::keptJetName(const QString &path)
{
    return besideName(QFileInfo(QFileInfo(path).absoluteFilePath()), QStringLiteral("-jet"));
}

QString CatalogueConnection::convertedName(const QString &path)
{
    return besideName(QFileInfo(QFileInfo(path).absoluteFilePath()), QStringLiteral("-new"));
}

QString CatalogueConnection::conversionCommand(const QString &path)
{
    const QFileInfo file(QFileInfo(path).absoluteFilePath());
    const QString old = shellWord(file.fileName());
    const QString converted = shellWord(convertedName(path));
    const QString kept = shellWord(keptJetName(path));
    // Neither renaming step may replace a file that happens to bear its
    // name: mv -n, and cmd.exe's ren, which refuses to.
#ifdef Q_OS_WIN
    const QString steps = QStringLiteral("cd /d %1 && %2 %3 %4 && ren %3 %5 && ren %4 %3");
#else
    const QString steps = QStringLiteral("cd %1 && %2 %3 %4 && mv -n %3 %5 && mv -n %4 %3");
#endif
    return steps.arg(shellWord(QDir::toNativeSeparators(file.absolutePath())), importerCommand(), old, converted,
                     kept);
}

QString CatalogueConnection::jetFileText(const QString &path)
{
    const QFileInfo file(QFileInfo(path).absoluteFilePath());
    return QStringLiteral("Файл \"%1\" — каталог старого формата (Jet), программа его не открывает. "
                          "Переведите его в новый формат командой\n\n%2\n\n"
                          "Новый каталог встанет на место старого, а старый файл останется рядом "
                          "под именем \"%3\".")
        .arg(QDir::toNativeSeparators(file.absoluteFilePath()), conversionCommand(path), keptJetName(path));
}

SqliteConnection CatalogueConnection::openFile(const QString &path)
{
    return catalogue::openCatalogue(path, catalogue::Access::Write, {&TADOConnection::lockWaitHandler, this},
                                    &marks_);
}

// The program upgrades an older catalogue when it first opens it. When that
// fails, the file is as it was and the program works on it as it is, as an
// older copy would, and says why once.
void CatalogueConnection::checkOpened(sqlite3 *db, const QString &path) const
{
    if (!upgradeTried_) {
        upgradeTried_ = true;
        try {
            if (marks_.version < catalogue::schemaVersion()) {
                if (const auto upgraded = catalogue::upgradeCatalogue(db, path))
                    notices_ << catalogue::upgradedText(path, *upgraded);
            }
        } catch (const EDatabaseError &failure) {
            notices_ << failure.Message();
        }
    }
    if (!newerTold_) {
        const QString newer = catalogue::newerFileText(path, marks_);
        if (!newer.isEmpty()) {
            newerTold_ = true;
            notices_ << newer;
        }
    }
}

QStringList CatalogueConnection::takeNotices()
{
    return std::exchange(notices_, {});
}

QString CatalogueConnection::failureMessage(const TFailure &failure) const
{
    return catalogue::failureText(failure);
}
