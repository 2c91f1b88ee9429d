// stellana-launch.exe: starts Стеллана in the user's own catalogue folder,
// %LOCALAPPDATA%\Стеллана (local, never synchronised, unlike Documents,
// which OneDrive often is). The program opens db.mdb in its working folder
// and never makes one: the first start makes the folder and an empty
// catalogue there. A failure is shown in a window (nobody reads the standard
// error of a program started from the Start menu).

#include "Catalogue.h"
#include "data/DataError.h"
#include "widgets/Forms.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace {

int fail(const QString &text, const QString &details = QString())
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Стеллана"), text, QMessageBox::Ok);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    loadQtTranslation();
    // %LOCALAPPDATA% on Windows.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = QDir(data).filePath(QStringLiteral("Стеллана"));
    const QString shownFolder = QDir::toNativeSeparators(folder);
    if (data.isEmpty() || !QDir().mkpath(folder))
        return fail(QStringLiteral("Не удалось создать папку каталога «%1». Проверьте, что в папке %2 "
                                   "можно записывать, и запустите программу снова.")
                        .arg(shownFolder, QDir::toNativeSeparators(data)));
    const QString catalogue = QDir(folder).filePath(QStringLiteral("db.mdb"));
    if (!QFileInfo::exists(catalogue)) {
        try {
            // Written beside and renamed into place, never over a file that
            // appeared meanwhile (a second start at the same moment).
            catalogue::createCatalogue(catalogue, false);
        } catch (const Exception &e) {
            if (!QFileInfo::exists(catalogue))
                return fail(QStringLiteral("Не удалось создать пустой каталог «%1». Проверьте, что в папке "
                                           "можно записывать и на диске есть место, и запустите программу снова.")
                                .arg(QDir::toNativeSeparators(catalogue)),
                            e.Message() + (e.Details().isEmpty() ? QString() : QLatin1Char('\n') + e.Details()));
        }
    }
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("stellana.exe"));
    if (!QFileInfo::exists(program))
        return fail(QStringLiteral("Программа «%1» не найдена. Установите Стеллану заново.")
                        .arg(QDir::toNativeSeparators(program)));
    if (!QProcess::startDetached(program, {}, folder))
        return fail(QStringLiteral("Не удалось запустить программу «%1».").arg(QDir::toNativeSeparators(program)));
    return 0;
}
