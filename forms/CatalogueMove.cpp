/*
 * Carries whole catalogues in and out of the open one: an old Jet catalogue's books, another
 * catalogue's changes, a copy for a second computer, or the folder to copy by hand. The import and
 * the merge take the same path: choose a file, read and compare on the runner, ask about the
 * counts or rows found, write in a second job, then tell the session. Those jobs open the
 * catalogue by its path and not through the session's connection, so catalogueRewritten() and
 * rebuildList() must follow a write that changed it. A merge that is given a Jet file crosses over
 * to the import.
 */
#include "CatalogueMove.h"

#include "Backup.h"
#include "ExchangeError.h"
#include "CatalogueMerge.h"
#include "Runner.h"
#include "JetConversion.h"
#include "JetMessageWindow.h"
#include "LibraryMerge.h"
#include "LibraryMergeWindow.h"
#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"
#include "widgets/Forms.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// A relative path is resolved against the current directory, and the separators are the
// platform's: on Windows "C:/Books/a.mdb" is shown with backslashes. For messages only; the work
// itself uses the paths as they were chosen.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Each title serves twice, on the file dialog and in the job that writes, so the user meets the
// same words at both steps.
const QString addTitle = QStringLiteral("Перенос книг из старого каталога");
const QString mergeTitle = QStringLiteral("Объединение с другим каталогом");

// Offered when the file chosen for a merge is an old catalogue; true for the import.
bool askJetInstead(QWidget *parent, const QString &jetPath)
{
    JetMessageWindow question(QMessageBox::Question,
                              QStringLiteral("Файл «%1» — каталог старой программы (файл Jet), а не каталог "
                                             "Стелланы. Объединять можно только каталоги Стелланы; книги старого "
                                             "каталога можно перенести сюда.")
                                  .arg(shown(jetPath)),
                              QString(), JetMessageWindow::Details::Hidden, parent);
    question.setObjectName(QStringLiteral("MergeJetQuestion"));
    question.setYes(QStringLiteral("Перенести книги из старого каталога…"));
    question.setNo(QStringLiteral("Отмена"));
    // Only the answer goes back. The caller starts the import with the file already chosen, so the
    // user does not have to pick it a second time.
    return question.ask();
}

// The other catalogue is named by its full path, the backup by its file name alone. The line on
// conflicts appears only when the local version won at least once.
QString mergedText(const QString &other, const librarymerge::Result &done)
{
    QString text = QStringLiteral("Каталог объединён с «%1»: записано строк: %2.").arg(shown(other)).arg(done.written);
    if (done.conflictsKept > 0)
        text += QStringLiteral(" В конфликтах оставлена здешняя версия: %1.").arg(done.conflictsKept);
    text += QStringLiteral(" Каталог до объединения сохранён в копии «%1».\n\nЧтобы и на другом компьютере был "
                           "тот же каталог, сохраните копию этого («Каталог» → «Сохранить копию для другого "
                           "компьютера…») и объедините её там.")
                .arg(QFileInfo(done.backupPath).fileName());
    return text;
}

// The counts before adding to a catalogue that has books; false when the
// user says no. `skipSame` receives the choice to leave out books already there.
bool askToAdd(QWidget *parent, const QString &jetPath, const exchange::MergeCounts &plan,
              const jetconversion::Converted &read, bool &skipSame)
{
    // %4 and %5 are whole optional sentences that begin with their own space. With 3 books already
    // there and no matched places, %4 becomes the sentence with the 3 and %5 an empty string, so
    // no stray gap or zero count is shown.
    JetMessageWindow preview(
        QMessageBox::Question,
        QStringLiteral("Из старого каталога \"%1\" в каталог будет добавлено книг: %2, новых мест: %3.%4%5\n\n"
                       "Книги получат новые номера. Перед добавлением будет сделана резервная копия каталога.")
            .arg(shown(jetPath))
            .arg(plan.books)
            .arg(plan.places)
            .arg(plan.alreadyThere > 0
                     ? QStringLiteral(" Из них уже есть в каталоге (тот же автор и то же название): %1.")
                           .arg(plan.alreadyThere)
                     : QString())
            .arg(plan.placesMatched > 0
                     ? QStringLiteral(" Мест, которые уже есть в каталоге под тем же кратким названием: %1 — "
                                      "их книги встанут туда.")
                           .arg(plan.placesMatched)
                     : QString()),
        read.reportLines.join(QLatin1Char('\n')), JetMessageWindow::Details::Hidden, parent);
    preview.setObjectName(QStringLiteral("OldCatalogueAddWindow"));
    preview.setNo(QStringLiteral("Отмена"));
    preview.setYes(QStringLiteral("Добавить"));
    if (plan.alreadyThere > 0)
        preview.setChoice(QStringLiteral("&Пропустить книги, которые уже есть в каталоге (%1)").arg(plan.alreadyThere),
                          true);
    // On a refusal skipSame is left as the caller set it; the caller stops there and does not use
    // it.
    if (!preview.ask())
        return false;
    // The checkbox exists only when some books are already there, so the left side keeps it from
    // being read when it was not made. With alreadyThere at 0 the result is true; with 3 the
    // user's tick decides.
    skipSame = plan.alreadyThere == 0 || preview.choiceChecked();
    return true;
}

// What came across, where the catalogue as it was is kept, the importer's report under the details.
void tellAdded(QWidget *parent, const exchange::MergeCounts &done, const jetconversion::Converted &read,
               const QString &kept)
{
    // Only a move into an empty catalogue can promise the old book numbers. Into one with books
    // they come under new numbers, so that wording speaks of added books and new places.
    QString text = done.intoEmpty ? QStringLiteral("Каталог перенесён с прежними номерами книг: книг %1, мест %2.")
                                        .arg(done.books)
                                        .arg(done.places)
                                  : QStringLiteral("Добавлено книг: %1, новых мест: %2.").arg(done.books).arg(done.places);
    if (done.alreadyThere > 0)
        text += QStringLiteral(" Уже были в каталоге и не добавлены: %1.").arg(done.alreadyThere);
    if (read.partial)
        text += QStringLiteral(" Старый файл был повреждён: перенесено то, что из него прочиталось.");
    text += QStringLiteral(" Каталог до переноса сохранён в копии «%1».").arg(QFileInfo(kept).fileName());
    JetMessageWindow::tellDone(parent, QStringLiteral("OldCatalogueAddedWindow"), text, read.reportLines);
}

} // namespace

// The window is the QObject parent and deletes this object with itself. The session is held by
// reference and must live at least as long.
CatalogueMove::CatalogueMove(CatalogueSession &session)
    : QObject(session.sessionWindow()), session_(session)
{
    onEvent(session_.entry(MainEntry::AddOldCatalogue), &QAction::triggered, this, [this] { ActionAddOldCatalogueClick(); });
    onEvent(session_.entry(MainEntry::ShowFolder), &QAction::triggered, this, [this] { ActionShowFolderClick(); });
    onEvent(session_.entry(MainEntry::MergeCatalogue), &QAction::triggered, this, [this] { ActionMergeCatalogueClick(); });
    onEvent(session_.entry(MainEntry::SaveCopy), &QAction::triggered, this, [this] { ActionSaveCopyClick(); });
}

// Asked of the connection at each call, so it names the file that is open now. Made absolute so
// that the jobs and messages do not depend on the current directory.
QString CatalogueMove::cataloguePath() const
{
    return QFileInfo(session_.connection()->DataSource()).absoluteFilePath();
}

void CatalogueMove::ActionAddOldCatalogueClick()
{
    const QString catalogue = cataloguePath();
    QString jetPath;
    {
        // Gone before the work begins: an open dialog tells a screen reader
        // of every change the work makes in its folder.
        QFileDialog dialog(session_.sessionWindow(), addTitle, QFileInfo(catalogue).absolutePath());
        dialog.setObjectName(QStringLiteral("OldCatalogueFileDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Каталоги старой программы (*.mdb)"), QStringLiteral("Все файлы (*)")});
        // An accepted dialog with nothing selected is treated as a cancel, which also keeps
        // first() off an empty list.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        jetPath = dialog.selectedFiles().first();
    }
    addOldCatalogue(jetPath);
}

// Shared by the menu entry and by a merge that was given a Jet file. The old file is first
// converted into a temporary folder, and both the count and the merge then read that converted
// file. Backup and merge come last, after the user has agreed, so each earlier return leaves
// before the writing job.
void CatalogueMove::addOldCatalogue(const QString &jetPath)
{
    const QString catalogue = cataloguePath();

    // The converted catalogue goes with this folder, whatever happens.
    const QTemporaryDir work;
    QString converted;
    // No value means there is nothing to import; this method then ends without a message of its
    // own.
    const std::optional<jetconversion::Converted> read =
        jetconversion::convertToTemporary(session_.sessionWindow(), jetPath, work, converted);
    if (!read)
        return;

    // The job captures locals by reference. That holds because run() hands back the job's result,
    // so it returns only once the job is over.
    const auto plan = runner::run<exchange::MergeCounts>(
        session_.sessionWindow(), runner::Job{QStringLiteral("Книги сверяются с каталогом…")},
        [&](runner::Work &) { return exchange::planMerge(catalogue, converted); });
    bool skipSame = true;
    // An empty catalogue has no books to repeat and no numbers to clash with, so no question is
    // asked and skipSame stays true.
    if (!plan.intoEmpty && !askToAdd(session_.sessionWindow(), jetPath, plan, *read, skipSame))
        return;

    QString kept;
    const runner::Job adding{QStringLiteral("Книги добавляются в каталог…"), 0, runner::Writes::Catalogue,
                             addTitle};
    // The backup is made first and in the same job: if makeBackup() throws, mergeCatalogue() is
    // not reached and the catalogue stays as it was. The backup's path goes out through `kept` for
    // the closing message.
    const auto done = runner::run<exchange::MergeCounts>(session_.sessionWindow(), adding, [&](runner::Work &) {
        kept = backup::makeBackup(catalogue, backup::Kind::BeforeImport);
        return exchange::mergeCatalogue(catalogue, converted, skipSame);
    });
    // Written past the main window's connection: the run still ends with a backup.
    session_.catalogueRewritten();
    // The list still holds the rows read before the import; it is rebuilt before the message, so
    // the new books are already there behind it.
    session_.rebuildList();

    tellAdded(session_.sessionWindow(), done, *read, kept);
}

void CatalogueMove::ActionShowFolderClick()
{
    const QString folder = QFileInfo(cataloguePath()).absolutePath();
    // fromLocalFile() escapes what has a meaning in a URL. A folder named "Книги #2" parsed as a
    // plain URL string would lose everything after the "#". A false result means that nothing
    // could be opened, and the path is offered instead.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return;
    JetMessageWindow window(QMessageBox::Information,
                            QStringLiteral("Файловый менеджер не открылся. Каталог лежит в папке\n\n%1\n\n"
                                           "Чтобы перенести его на другой компьютер, скопируйте оттуда файл "
                                           "\"%2\" (и, если нужно, папку резервных копий \"backups\").")
                                .arg(shown(folder), QFileInfo(cataloguePath()).fileName()),
                            QString(), JetMessageWindow::Details::Hidden, session_.sessionWindow());
    window.setObjectName(QStringLiteral("CatalogueFolderWindow"));
    QPushButton *copy = window.setYes(QStringLiteral("Скопировать путь"));
    window.setNo(QStringLiteral("Закрыть"));
    // Drops every connection made from the button's signals so far, so that a click runs only the
    // handler below: the path is copied, the caption says so and the window stays open.
    copy->disconnect();
    connect(copy, &QPushButton::clicked, &window, [folder, copy] {
        QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(folder));
        copy->setText(QStringLiteral("Путь скопирован"));
    });
    // The answer is of no use here: copying is done by the button's own handler, and closing needs
    // nothing more.
    window.ask();
}

void CatalogueMove::ActionMergeCatalogueClick()
{
    const QString catalogue = cataloguePath();
    QString other;
    {
        // Gone before the work begins, as the old catalogue's dialog is.
        QFileDialog dialog(session_.sessionWindow(), mergeTitle, QDir::homePath());
        dialog.setObjectName(QStringLiteral("MergeFileDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Каталоги и копии (*.mdb)"), QStringLiteral("Все файлы (*)")});
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        other = dialog.selectedFiles().first();
    }
    // Both kinds of catalogue carry the .mdb suffix, so the name cannot tell them apart. The check
    // stands before the comparison, which is meant for two catalogues of this program.
    if (librarymerge::isJetFile(other)) {
        if (askJetInstead(session_.sessionWindow(), other))
            addOldCatalogue(other);
        // Whether the import was accepted or refused, there is nothing left to merge.
        return;
    }
    // Read and compared on the runner, each file through connections of its own.
    std::unique_ptr<librarymerge::Merge> merge;
    librarymerge::Plan plan;
    // Only a cancel is caught here. Other exceptions from the reading pass on to the caller, and
    // since the plan was not made, nothing after this block runs.
    try {
        plan = runner::run<librarymerge::Plan>(
            session_.sessionWindow(), runner::Job{QStringLiteral("Каталоги сравниваются…")}, [&](runner::Work &work) {
                merge = std::make_unique<librarymerge::Merge>(catalogue, other, [&work] { return !work.cancelled(); });
                return merge->preview();
            });
    } catch (const exchange::Cancelled &) {
        return; // "Отмена" while reading: nothing was written
    }
    // Described once for both calls of apply() below, the one with an empty plan and the one with
    // the accepted plan.
    const runner::Job writing{QStringLiteral("Изменения записываются в каталог…"), 0, runner::Writes::Catalogue,
                              mergeTitle};
    if (plan.empty()) {
        runner::run<librarymerge::Result>(session_.sessionWindow(), writing, [&](runner::Work &) { return merge->apply(plan); });
        ShowMessage(QStringLiteral("В каталоге «%1» нет ничего, чего не было бы здесь: каталоги одинаковы.")
                        .arg(shown(other)));
        return;
    }
    // The plan moves into the window, so the local one must not be used from here on. What is
    // applied later is window.plan(), the plan as the user left it.
    LibraryMergeWindow window(other, std::move(plan), session_.sessionWindow());
    window.ShowModal();
    // Closing the window without accepting ends the merge before the writing job starts.
    if (!window.accepted())
        return;
    const librarymerge::Result done = runner::run<librarymerge::Result>(
        session_.sessionWindow(), writing, [&](runner::Work &) { return merge->apply(window.plan()); });
    // Written past the main window's connection: the run still ends with a backup.
    session_.catalogueRewritten();
    session_.rebuildList();
    ShowMessage(mergedText(other, done));
}

void CatalogueMove::ActionSaveCopyClick()
{
    const QString catalogue = cataloguePath();
    QFileDialog dialog(session_.sessionWindow(), QStringLiteral("Копия каталога для другого компьютера"), QDir::homePath());
    dialog.setObjectName(QStringLiteral("SaveCopyFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no suffix: "copy" becomes "copy.mdb".
    dialog.setDefaultSuffix(QStringLiteral("mdb"));
    dialog.setNameFilters({QStringLiteral("Каталоги (*.mdb)")});
    // completeBaseName() cuts only the last suffix, so "my.books.mdb" suggests
    // "my.books-для-другого-компьютера.mdb".
    dialog.selectFile(QFileInfo(catalogue).completeBaseName() + QStringLiteral("-для-другого-компьютера.mdb"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString target = dialog.selectedFiles().first();
    // The dialog has asked before a file is replaced.
    backup::saveCopy(catalogue, target, true);
    // Reached only when saveCopy() has returned; an exception from it skips this message, so a
    // failed copy is not reported as written.
    ShowMessage(QStringLiteral("Копия каталога записана: «%1».\n\nПеренесите её на другой компьютер (на флешке или "
                               "через синхронизируемую папку) и там выберите «Каталог» → «Объединить с другим "
                               "каталогом…»: туда придёт всё, что изменено здесь, а изменённое там останется.")
                    .arg(shown(target)));
}
