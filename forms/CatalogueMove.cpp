#include "CatalogueMove.h"

#include "Backup.h"
#include "CatalogueMerge.h"
#include "Runner.h"
#include "JetConversion.h"
#include "JetMessageWindow.h"
#include "Unit1.h"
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

const QString addTitle = QStringLiteral("Перенос книг из старого каталога");

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The counts before adding to a catalogue that has books; false when the
// user says no. `skipSame` receives the choice to leave out books already there.
bool askToAdd(QWidget *parent, const QString &jetPath, const exchange::MergeCounts &plan,
              const jetconversion::Converted &read, bool &skipSame)
{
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
    if (!preview.ask())
        return false;
    skipSame = plan.alreadyThere == 0 || preview.choiceChecked();
    return true;
}

// What came across, where the catalogue as it was is kept, the importer's report under the details.
void tellAdded(QWidget *parent, const exchange::MergeCounts &done, const jetconversion::Converted &read,
               const QString &kept)
{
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

CatalogueMove::CatalogueMove(TForm1 *mainWindow) : QObject(mainWindow), main_(mainWindow)
{
    onEvent(main_->ActionAddOldCatalogue, &QAction::triggered, this, [this] { ActionAddOldCatalogueClick(); });
    onEvent(main_->ActionShowFolder, &QAction::triggered, this, [this] { ActionShowFolderClick(); });
}

QString CatalogueMove::cataloguePath() const
{
    return QFileInfo(main_->ADOConnection1->DataSource()).absoluteFilePath();
}

void CatalogueMove::ActionAddOldCatalogueClick()
{
    const QString catalogue = cataloguePath();
    QString jetPath;
    {
        // Gone before the work begins: an open dialog tells a screen reader
        // of every change the work makes in its folder.
        QFileDialog dialog(main_, addTitle, QFileInfo(catalogue).absolutePath());
        dialog.setObjectName(QStringLiteral("OldCatalogueFileDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Каталоги старой программы (*.mdb)"), QStringLiteral("Все файлы (*)")});
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        jetPath = dialog.selectedFiles().first();
    }

    // The converted catalogue goes with this folder, whatever happens.
    const QTemporaryDir work;
    QString converted;
    const std::optional<jetconversion::Converted> read =
        jetconversion::convertToTemporary(main_, jetPath, work, converted);
    if (!read)
        return;

    const auto plan = runner::run<exchange::MergeCounts>(
        main_, runner::Job{QStringLiteral("Книги сверяются с каталогом…")},
        [&](runner::Work &) { return exchange::planMerge(catalogue, converted); });
    bool skipSame = true;
    if (!plan.intoEmpty && !askToAdd(main_, jetPath, plan, *read, skipSame))
        return;

    QString kept;
    const runner::Job adding{QStringLiteral("Книги добавляются в каталог…"), 0, runner::Writes::Catalogue,
                             addTitle};
    const auto done = runner::run<exchange::MergeCounts>(main_, adding, [&](runner::Work &) {
        kept = backup::makeBackup(catalogue, backup::Kind::BeforeImport);
        return exchange::mergeCatalogue(catalogue, converted, skipSame);
    });
    // Written past the main window's connection: the run still ends with a backup.
    main_->catalogueRewritten();
    main_->N9Click(main_);

    tellAdded(main_, done, *read, kept);
}

void CatalogueMove::ActionShowFolderClick()
{
    const QString folder = QFileInfo(cataloguePath()).absolutePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return;
    JetMessageWindow window(QMessageBox::Information,
                            QStringLiteral("Файловый менеджер не открылся. Каталог лежит в папке\n\n%1\n\n"
                                           "Чтобы перенести его на другой компьютер, скопируйте оттуда файл "
                                           "\"%2\" (и, если нужно, папку резервных копий \"backups\").")
                                .arg(shown(folder), QFileInfo(cataloguePath()).fileName()),
                            QString(), JetMessageWindow::Details::Hidden, main_);
    window.setObjectName(QStringLiteral("CatalogueFolderWindow"));
    QPushButton *copy = window.setYes(QStringLiteral("Скопировать путь"));
    window.setNo(QStringLiteral("Закрыть"));
    copy->disconnect();
    connect(copy, &QPushButton::clicked, &window, [folder, copy] {
        QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(folder));
        copy->setText(QStringLiteral("Путь скопирован"));
    });
    window.ask();
}
