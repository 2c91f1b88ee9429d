/*
 * Lists the backups of a session's catalogue and replaces that catalogue with a listed copy, a
 * file picked anywhere, or an old Jet catalogue once converted. The three routes meet in
 * restoreFrom(), which runs the restore as a catalogue-writing job on a thread of its own, then
 * tells the session, closes the window and reports the result. The picked file is asked about
 * beforehand, with the book counts of both sides, and a Jet file gets an offer of its own; a
 * listed copy is restored without a further question. A failure of the restore leaves
 * restoreFrom() as an exception before the session is told, so the window stays open.
 */
#include "RestoreWindow.h"
#include "Runner.h"
#include "ui_RestoreWindow.h"

#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"

#include "Backup.h"
#include "JetConversion.h"
#include "JetFile.h"
#include "JetMessageWindow.h"
#include "widgets/ScreenReader.h"
#include "CatalogueDoor.h"
#include "SchemaVersion.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace {
// In Qt's format letters MM is the month and mm the minutes, so their case matters.
const QString dateFormat = QStringLiteral("dd.MM.yyyy");
const QString timeFormat = QStringLiteral("HH:mm:ss");
}

// The catalogue's path is taken once, here; the list, the restore and the counts in the messages
// all use this copy. The session is held by reference and must outlive the window.
RestoreWindow::RestoreWindow(CatalogueSession &session)
    : TForm(session.sessionWindow()), ui(std::make_unique<Ui::RestoreWindowDesign>()), session_(session),
      cataloguePath_(session.cataloguePath())
{
    ui->setupUi(this);
    // The designed size is the one RestoreWindow.ui gives.
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setEscapeButton(ui->cancelButton);
    tellCurrentRow(ui->backupList);

    fillList();
    onEvent(ui->restoreButton, &QPushButton::clicked, this, [this] { restoreButtonClick(ui->restoreButton); });
    onEvent(ui->cancelButton, &QPushButton::clicked, this, [this] { cancelButtonClick(ui->cancelButton); });
    onEvent(ui->otherFileButton, &QPushButton::clicked, this, [this] { otherFileButtonClick(ui->otherFileButton); });
}

// Defined here, where ui_RestoreWindow.h is included: the header only declares
// RestoreWindowDesign, and unique_ptr needs the complete type to delete it.
RestoreWindow::~RestoreWindow() = default;

void RestoreWindow::fillList()
{
    const QString folder = QDir::toNativeSeparators(backup::folderOf(cataloguePath_));
    ui->backupList->clear();
    for (const backup::Entry &entry : backup::list(cataloguePath_)) {
        QString books;
        QString booksHeard; // a lone "3." would say nothing
        QString version;    // of the catalogue in the copy: an older one is upgraded when restored
        // Each copy is opened to be counted, and one that cannot be read does not stop the list.
        // If the count succeeds but reading the version fails, the count is overwritten too, so
        // the row says "не каталог" and its version stays empty.
        try {
            const catalogue::Database db = catalogue::openCatalogue(entry.path, catalogue::Access::Read);
            books = QString::number(catalogue::bookCount(db.get()));
            booksHeard = QStringLiteral("книг: %1").arg(books);
            version = QString::number(catalogue::versionOf(db.get()).version);
        } catch (const EDatabaseError &) {
            books = booksHeard = QStringLiteral("не каталог");
        }
        // The order of the texts fixes the column numbers used below: 2 is books, 3 version, 4
        // kind. restoreButtonClick() builds its wording from columns 0 and 1, so a column added in
        // front changes that message as well.
        auto *item = new QTreeWidgetItem(ui->backupList, {entry.taken.toString(dateFormat),
                                                          entry.taken.toString(timeFormat), books, version,
                                                          backup::kindText(entry.kind),
                                                          QFileInfo(entry.path).fileName()});
        // The full path travels with the row, since the last column shows the bare file name only.
        item->setData(0, Qt::UserRole, entry.path);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(2, Qt::AccessibleTextRole, booksHeard);
        // Without a version the cell keeps no spoken text, rather than a "версия: " with nothing
        // after it.
        if (!version.isEmpty())
            item->setData(3, Qt::AccessibleTextRole, QStringLiteral("версия: %1").arg(version));
        item->setData(4, Qt::AccessibleTextRole, QStringLiteral("копия: %1").arg(item->text(4)));
    }
    // Stops before the last column: with six columns, 0 to 4 are fitted to their contents and the
    // file name is left as it is.
    for (int column = 0; column < ui->backupList->columnCount() - 1; ++column)
        ui->backupList->resizeColumnToContents(column);
    const bool any = ui->backupList->topLevelItemCount() > 0;
    ui->backupsLabel->setText(
        any ? QStringLiteral("Выберите копию, из которой восстановить каталог. То, что "
                             "сейчас в каталоге, сначала будет сохранено в отдельной копии.")
            : QStringLiteral("Резервных копий пока нет. Они появятся в папке «%1» после "
                             "работы, в которой каталог менялся, или по команде "
                             "«Сделать резервную копию».")
                  .arg(folder));
    // Spoken as the window opens: the label names the list, so a screen
    // reader would not read it by itself.
    setAccessibleDescription(ui->backupsLabel->text());
    // Only this button depends on the list; with no backups a catalogue can still be restored
    // through otherFileButton.
    ui->restoreButton->setEnabled(any);
    if (any)
        ui->backupList->setCurrentItem(ui->backupList->topLevelItem(0));
    ui->backupList->setFocus();
}

void RestoreWindow::restoreButtonClick(QObject *)
{
    const QTreeWidgetItem *chosen = ui->backupList->currentItem();
    if (!chosen)
        throw Exception(QStringLiteral("Выберите копию в списке"));
    // The wording is in the genitive because restoreFrom() puts it after "Каталог восстановлен
    // из"; the other callers keep to the same form.
    restoreFrom(chosen->data(0, Qt::UserRole).toString(),
                QStringLiteral("копии от %1 %2").arg(chosen->text(0), chosen->text(1)));
}

void RestoreWindow::otherFileButtonClick(QObject *)
{
    QFileDialog dialog(this, QStringLiteral("Восстановить каталог из файла"), QDir::homePath());
    dialog.setObjectName(QStringLiteral("RestoreFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Каталоги и копии (*.mdb)"), QStringLiteral("Все файлы (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().first();
    // The name filter lets both kinds through as *.mdb, so the format decides. This comes before
    // replaceWith(), which counts books as in a current catalogue and takes a failed count as
    // leave to go on.
    if (catalogue::jetFormatOf(chosen) != catalogue::JetFormat::NotJet) {
        restoreFromJet(chosen);
        return;
    }
    const QString shown = QDir::toNativeSeparators(chosen);
    if (!replaceWith(chosen))
        return;
    restoreFrom(chosen, QStringLiteral("файла «%1»").arg(shown));
}

// As for a Jet file: the person says yes knowing what goes and what comes.
// A file whose books cannot be counted is no catalogue: the restore, which
// checks the file first, says what is wrong with it.
bool RestoreWindow::replaceWith(const QString &chosen)
{
    qint64 coming = 0;
    try {
        coming = catalogue::bookCount(chosen);
    } catch (const Exception &) {
        // True here means "go on", not that the user agreed: no question has been shown.
        return true;
    }
    JetMessageWindow question(QMessageBox::Question,
                              QStringLiteral("Заменить каталог (книг: %1) содержимым файла «%2» (книг: %3)? "
                                             "Сегодняшний каталог сохранится в копии.")
                                  .arg(catalogue::bookCount(cataloguePath_))
                                  .arg(QDir::toNativeSeparators(chosen))
                                  .arg(coming),
                              QString(), JetMessageWindow::Details::Hidden, this);
    question.setObjectName(QStringLiteral("RestoreFileQuestion"));
    question.setNo(QStringLiteral("Отмена"));
    question.setYes(QStringLiteral("Заменить каталог"));
    return question.ask();
}

void RestoreWindow::restoreFromJet(const QString &jetPath)
{
    JetMessageWindow offer(QMessageBox::Question,
                           QStringLiteral("Файл «%1» — каталог старой программы (Jet). Его можно перенести: "
                                          "его книги и места встанут в каталог вместо нынешних, а то, что сейчас "
                                          "в каталоге, сначала будет сохранено в отдельной копии. Старый файл "
                                          "не меняется.")
                               .arg(QDir::toNativeSeparators(jetPath)),
                           QString(), JetMessageWindow::Details::Hidden, this);
    offer.setObjectName(QStringLiteral("RestoreJetWindow"));
    offer.setNo(QStringLiteral("Отмена"));
    offer.setYes(QStringLiteral("Перенести каталог"));
    if (!offer.ask())
        return;
    // The converted catalogue goes with this folder, whatever happens.
    const QTemporaryDir work;
    QString converted;
    if (!jetconversion::convertToTemporary(this, jetPath, work, converted))
        return;
    // The converted file lives in `work`, which is deleted when this method returns. That is late
    // enough only because restoreFrom() waits for the job to end.
    restoreFrom(converted, QStringLiteral("старого каталога «%1»").arg(QDir::toNativeSeparators(jetPath)));
}

void RestoreWindow::restoreFrom(const QString &from, const QString &source)
{
    // Stays 0 unless the restore reports an upgrade; a 3 here, for example, adds the sentence
    // "Копия была версии 3" to the message. The job may capture it by reference because run()
    // returns only after the work's thread has ended.
    int upgradedFrom = 0;
    // With 0 rows the size is unknown, so the progress window waits the usual 300 ms and shows no
    // length. Writes::Catalogue makes the runner refuse the job, before anything is replaced,
    // while another one is writing.
    const runner::Job job{QStringLiteral("Каталог восстанавливается из копии…"), 0, runner::Writes::Catalogue,
                          QStringLiteral("Восстановление каталога")};
    // run() gives back the result even when "Отмена" was pressed, unlike runUnlessStopped(). The
    // restore does not consult its Work handle, so once it has succeeded the steps below must
    // follow in any case.
    const QString kept = runner::run<QString>(this, job, [this, &from, &upgradedFrom](runner::Work &) {
        return backup::restore(cataloguePath_, from, &upgradedFrom);
    });
    session_.catalogueRewritten();
    // Members are still used after this call, so closing must not destroy the window at once.
    Close();
    session_.rebuildList();
    // The count is read afresh from the catalogue now in place. The three texts go in with a
    // single arg() call, which replaces them in one pass, so a "%2" inside a file name in `source`
    // is not taken for a place to fill.
    ShowMessage(QStringLiteral("Каталог восстановлен из %1 (книг: %2). То, что было в "
                               "каталоге до этого, сохранено в копии «%3».")
                    .arg(source, QString::number(catalogue::bookCount(cataloguePath_)),
                         QFileInfo(kept).fileName())
                + (upgradedFrom > 0 ? QStringLiteral(" Копия была версии %1, каталог обновлён до версии %2.")
                                          .arg(upgradedFrom)
                                          .arg(catalogue::schemaVersion())
                                    : QString()));
}

void RestoreWindow::cancelButtonClick(QObject *)
{
    Close();
}
