/*
 * Converts an old catalogue in two runner jobs, reading it whole into memory and then writing the
 * new file, with a question between them when the reading found damage. The other conversions are
 * built on convertToFile: one aims it at a temporary folder, the other at a new name beside the
 * catalogue and then swaps the files by renaming. An empty result means the user declined or
 * cancelled, while failures are raised as exceptions. Only the start-up offer catches those,
 * through the guard, because its caller expects a plain result.
 */
#include "JetConversion.h"

#include "CatalogueConnection.h"
#include "JetImport.h"
#include "JetMessageWindow.h"
#include "Runner.h"
#include "widgets/Forms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>

namespace jetconversion {
namespace {

// The form of a path used in messages: absolute, with the platform's separators.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The damaged file's report; true when the user asks to salvage what can be read.
bool askToSalvage(QWidget *parent, const QString &report)
{
    JetMessageWindow window(
        QMessageBox::Warning,
        QStringLiteral("Старый каталог повреждён, и целиком его перенести нельзя. Ниже — что показало "
                       "повреждение и что можно сделать; текст можно выделить и скопировать.\n\n"
                       "«Спасти то, что читается» переносит каждую книгу, которую удалось прочитать, "
                       "и перечисляет, чего не хватает: сколько книг в файле и сколько перенесено, ключи "
                       "непрочитанных книг, ненайденные таблицы и столбцы, повторные строки с тем же "
                       "ключом (переносится первая) и тексты, которые могли быть обрезаны. "
                       "Старый файл при этом не меняется."),
        report, JetMessageWindow::Details::Shown, parent);
    window.setObjectName(QStringLiteral("JetDamageWindow"));
    window.resize(720, 480);
    // Nothing is replaced unless asked: Enter closes.
    window.setYes(QStringLiteral("Спасти то, что читается"), JetMessageWindow::Answer::Other);
    // Both answers are set explicitly, since by default "yes" would be the one Enter gives.
    window.setNo(QStringLiteral("Закрыть"), JetMessageWindow::Answer::Default);
    return window.ask();
}

// keptPath is left empty here; convertInPlace fills it in once the old file has its new name.
Converted convertedFrom(const jetimport::ImportReport &report)
{
    return Converted{report.booksWritten, report.placesWritten, report.partial, report.lines, QString()};
}

} // namespace

std::optional<Converted> convertToFile(QWidget *parent, const QString &jetPath, const QString &targetPath)
{
    // Checked before the reading, so an unusable target is reported at once and not after a long
    // wait.
    jetimport::checkTarget(targetPath);
    runner::Job reading{QStringLiteral("Чтение старого каталога…")};
    // The total can be unknown (0) and is then left out: 120 of 450 names both numbers, 120 of 0
    // only the first.
    reading.countLabel = [](qint64 read, qint64 held) {
        const QLocale russian(QLocale::Russian);
        return held > 0 ? QStringLiteral("Прочитано книг: %1 из %2").arg(russian.toString(read), russian.toString(held))
                        : QStringLiteral("Прочитано книг: %1").arg(russian.toString(read));
    };
    // Its length is not known, and the readers are started at once: shown at once.
    reading.showAfterMs = 0;
    std::optional<jetimport::OldCatalogue> read;
    try {
        // "Отмена" pressed after the last book still cancels.
        read = runner::runUnlessStopped<jetimport::OldCatalogue>(parent, reading, [&jetPath](runner::Work &work) {
            jetimport::ReaderOptions options;
            options.progress = work.progress();
            jetimport::OldCatalogue old = jetimport::readJetCatalogue(jetPath, options);
            // A last report with the count equal to the total, so the progress ends on the number
            // of books really read.
            work.report(qint64(old.books.size()), qint64(old.books.size()));
            return old;
        });
    } catch (const jetimport::ImportCancelled &) {
        // Raised when the reader itself notices the cancelling; the empty result checked below is
        // the other way it arrives. Both mean the same to the caller, and the target has not been
        // written.
        return std::nullopt;
    }
    if (!read)
        return std::nullopt;
    jetimport::OldCatalogue &old = *read;
    const QStringList damage = jetimport::damageOf(old);
    // Becomes true only after the user has agreed, so the writer is never told to salvage without
    // a question. With no damage found, no question is asked.
    bool salvage = false;
    if (!damage.isEmpty()) {
        if (!askToSalvage(parent, jetimport::damagedFileMessage(jetPath, old, damage)))
            return std::nullopt;
        salvage = true;
    }
    const runner::Job writing{QStringLiteral("Записывается новый каталог…")};
    return convertedFrom(runner::run<jetimport::ImportReport>(parent, writing, [&](runner::Work &) {
        // The books are moved into the writer, so `old` must not be used after this job. The job
        // makes no use of its Work argument: it reports no progress of its own.
        return jetimport::writeReadCatalogue(jetPath, std::move(old), targetPath, salvage);
    }));
}

std::optional<Converted> convertToTemporary(QWidget *parent, const QString &jetPath, const QTemporaryDir &work,
                                            QString &convertedPath)
{
    // Without a valid folder there is no path to convert into, so this is checked before any
    // reading.
    if (!work.isValid())
        throw jetimport::ImportError(
            QStringLiteral("Не удалось создать временную папку для переноса (%1)").arg(work.errorString()));
    // Set before the conversion starts, so the caller has a path even when nothing was converted;
    // the returned value tells whether it can be used. The file lasts only as long as `work`.
    convertedPath = work.filePath(QStringLiteral("converted.mdb"));
    return convertToFile(parent, jetPath, convertedPath);
}

std::optional<Converted> convertInPlace(QWidget *parent, const QString &cataloguePath)
{
    const QFileInfo catalogueFile(QFileInfo(cataloguePath).absoluteFilePath());
    const QDir folder = catalogueFile.dir();
    // The new file is made in the catalogue's own folder, so putting it in place is a rename
    // within one directory and not a copy between disks.
    const QString newPath = folder.filePath(CatalogueConnection::convertedName(cataloguePath));
    // The old file keeps its name until the new catalogue is completely written; a cancelled or
    // failed conversion ends here before any renaming.
    std::optional<Converted> converted = convertToFile(parent, catalogueFile.filePath(), newPath);
    if (!converted)
        return std::nullopt;
    // QFile::rename never replaces a file: neither step can take another's name.
    const QString keptPath = folder.filePath(CatalogueConnection::keptJetName(cataloguePath));
    // For "db.mdb" the order is: "db.mdb" becomes "db-jet.mdb", then the new file becomes
    // "db.mdb". The old file must move first, because the second rename needs its name to be free.
    // If this step fails, only the new file has to be removed.
    if (!QFile::rename(catalogueFile.filePath(), keptPath)) {
        QFile::remove(newPath);
        throw jetimport::ImportError(
            QStringLiteral("Не удалось переименовать старый каталог \"%1\" в \"%2\"; ничего не изменено.")
                .arg(shown(catalogueFile.filePath()), QFileInfo(keptPath).fileName()));
    }
    if (!QFile::rename(newPath, catalogueFile.filePath())) {
        // Undoes the first rename, giving the old catalogue its name back, before the converted
        // file is dropped.
        QFile::rename(keptPath, catalogueFile.filePath());
        QFile::remove(newPath);
        throw jetimport::ImportError(
            QStringLiteral("Не удалось поставить новый каталог на место \"%1\"; старый каталог оставлен как был.")
                .arg(shown(catalogueFile.filePath())));
    }
    converted->keptPath = keptPath;
    return converted;
}

void tellConverted(QWidget *parent, const Converted &converted)
{
    QString text = QStringLiteral("Каталог перенесён: книг %1, мест %2.").arg(converted.books).arg(converted.places);
    if (converted.partial)
        text += QStringLiteral(" Старый файл был повреждён: перенесено то, что из него прочиталось "
                               "(подробности ниже).");
    // Only a conversion in place has a kept path; for the others this sentence is left out.
    if (!converted.keptPath.isEmpty())
        text += QStringLiteral(" Старый файл сохранён рядом: \"%1\".").arg(shown(converted.keptPath));
    JetMessageWindow::tellDone(parent, QStringLiteral("JetConvertedWindow"), text, converted.reportLines);
}

std::optional<Converted> offerAtStartUp(const QString &cataloguePath)
{
    const QString path = shown(cataloguePath);
    // Both names go into one arg call, which replaces the markers in a single pass, so a "%2"
    // inside the path itself is not taken for a marker.
    JetMessageWindow window(
        QMessageBox::Warning,
        QStringLiteral("Файл \"%1\" — каталог старого формата (Jet), программа его не открывает.\n\n"
                       "«Перенести каталог» переводит его в новый формат: новый каталог встанет на место "
                       "старого, а старый файл останется рядом под именем \"%2\".")
            .arg(path, CatalogueConnection::keptJetName(cataloguePath)),
#ifdef Q_OS_WIN
        QStringLiteral("То же в командной строке (cmd):\n\n%1")
#else
        QStringLiteral("То же в терминале:\n\n%1")
#endif
            .arg(CatalogueConnection::conversionCommand(cataloguePath)),
        JetMessageWindow::Details::Hidden);
    window.setObjectName(QStringLiteral("JetCatalogueWindow"));
    window.setNo(QStringLiteral("Закрыть"));
    window.setYes(QStringLiteral("Перенести каталог"));
    if (!window.ask())
        return std::nullopt;
    std::optional<Converted> converted;
    // An exception leaves `converted` unassigned, so after a failure the caller gets the same
    // empty result as after "Закрыть". There is no parent window to give at this point.
    guarded([&] { converted = convertInPlace(nullptr, cataloguePath); });
    return converted;
}

} // namespace jetconversion
