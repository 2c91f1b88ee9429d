/*
 * Adds two entries to the main window's catalogue menu and runs each as one straight sequence: a
 * file dialog, work done through the runner, then a message. The import has two jobs with the
 * preview between them, so nothing is written until the preview is accepted. Both commands take
 * the catalogue's path from the session's connection and pass that path, not the connection, to
 * the reading and writing functions. After books are added, the session is told first and its list
 * is rebuilt next.
 */
#include "ForeignExchange.h"

#include "CatalogueDoor.h"
#include "ForeignImport.h"
#include "ForeignImportWindow.h"
#include "Runner.h"
#include "TellicoExport.h"
#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"
#include "widgets/MessageBoxes.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <sqlite3.h>

namespace {

const QString importTitle = QStringLiteral("Импорт из другой программы");
const QString exportTitle = QStringLiteral("Экспорт для Tellico");

// What the reading job gives back in one piece, so the preview has both the file and the places to
// offer without going to the catalogue again.
struct ReadFile
{
    exchange::ForeignFile file;
    QStringList places;
};

// The catalogue's places by short name, for the preview's choice.
QStringList placeNames(const QString &cataloguePath)
{
    // Called inside the reading job, so it opens the catalogue itself, for reading only, instead
    // of using the session's connection.
    catalogue::Database db = catalogue::openCatalogue(cataloguePath, catalogue::Access::Read);
    const QString reading = QStringLiteral("прочитать список мест");
    catalogue::Statement places = catalogue::prepare(db.get(), "SELECT Place FROM Place ORDER BY Place", reading);
    QStringList names;
    while (sqlite3_step(places.get()) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(places.get(), 0)));
    return names;
}

using messages::inform;

} // namespace

// The session's window is the parent of this object and of both actions, so they live as long as
// the window.
ForeignExchange::ForeignExchange(CatalogueSession &session)
    : QObject(session.sessionWindow()), session_(session)
{
    ActionImportForeign = new QAction(QStringLiteral("И&мпорт из другой программы…"), session_.sessionWindow());
    ActionImportForeign->setObjectName(QStringLiteral("ActionImportForeign"));
    ActionExportTellico = new QAction(QStringLiteral("Экспорт д&ля Tellico…"), session_.sessionWindow());
    ActionExportTellico->setObjectName(QStringLiteral("ActionExportTellico"));
    QMenu *menu = session_.catalogueMenu();
    const QList<QAction *> entries = menu->actions();
    const qsizetype csv = entries.indexOf(session_.entry(MainEntry::ImportCsv));
    // The entry that follows the CSV import, before which both new ones go. With the CSV import at
    // index 3 of 8 entries this is entry 4; when it is last, or not in the menu (index -1), this
    // is null and insertAction appends to the end.
    QAction *after = csv >= 0 && csv + 1 < entries.size() ? entries.at(csv + 1) : nullptr;
    menu->insertAction(after, ActionImportForeign);
    // Inserted before the same entry as the import, so it lands after the import and the two keep
    // this order.
    menu->insertAction(after, ActionExportTellico);
    onEvent(ActionImportForeign, &QAction::triggered, this, [this] { ActionImportForeignClick(); });
    onEvent(ActionExportTellico, &QAction::triggered, this, [this] { ActionExportTellicoClick(); });
}

QString ForeignExchange::cataloguePath() const
{
    // Absolute, so the path does not depend on the current directory when a job opens it later.
    return QFileInfo(session_.connection()->DataSource()).absoluteFilePath();
}

void ForeignExchange::ActionImportForeignClick()
{
    const QString catalogue = cataloguePath();
    QString path;
    {
        // The block ends the dialog's life before the reading starts; only the chosen path leaves
        // it.
        QFileDialog dialog(session_.sessionWindow(), importTitle, QFileInfo(catalogue).absolutePath());
        dialog.setObjectName(QStringLiteral("ForeignFileDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Tellico, Goodreads, LibraryThing, Book Catalogue (*.tc *.xml *.csv *.tsv *.txt)"),
                               QStringLiteral("Все файлы (*)")});
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().first();
    }
    std::optional<ReadFile> read;
    try {
        // Stopping can show in two ways: an empty result from the runner, or Cancelled raised
        // while reading. Both end the command without a message, as nothing has been changed yet.
        // Other exceptions leave this method.
        read = runner::runUnlessStopped<ReadFile>(
            session_.sessionWindow(), runner::Job{QStringLiteral("Файл читается…")}, [&](runner::Work &work) {
                return ReadFile{exchange::readForeign(path, work.progress()), placeNames(catalogue)};
            });
    } catch (const exchange::Cancelled &) {
        return;
    }
    if (!read)
        return;
    ForeignImportWindow window(read->file, read->places, session_.sessionWindow());
    if (window.exec() != QDialog::Accepted)
        return;
    // Taken once the window is accepted; the same parsed file then goes to the import, so it is
    // not read a second time.
    const exchange::ForeignChoices choices = window.choices();
    const runner::Job job{QStringLiteral("Книги добавляются в каталог…"), qint64(read->file.bookCount),
                          runner::Writes::Catalogue, importTitle};
    const auto report = runner::run<exchange::ForeignReport>(session_.sessionWindow(), job, [&](runner::Work &work) {
        return exchange::importForeign(catalogue, read->file, choices, work.progress());
    });
    // When no book was added the list on screen is left alone; the report is still shown below.
    if (report.books.booksAdded > 0) {
        session_.catalogueRewritten();
        session_.rebuildList();
    }
    QStringList lines = report.lines();
    // Keeps the message to a readable height: 20 lines are shown whole, 25 become the first 20 and
    // a line with an ellipsis.
    if (lines.size() > 20)
        lines = lines.mid(0, 20) << QStringLiteral("…");
    inform(session_.sessionWindow(), importTitle, lines.join(u'\n'));
}

void ForeignExchange::ActionExportTellicoClick()
{
    const QString catalogue = cataloguePath();
    QString path;
    {
        QFileDialog dialog(session_.sessionWindow(), exportTitle, QFileInfo(catalogue).dir().filePath(QStringLiteral("Книги.tc")));
        dialog.setObjectName(QStringLiteral("TellicoFileDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({QStringLiteral("Файл Tellico (*.tc)")});
        // A name typed without an extension gets this one: "Книги" is saved as "Книги.tc".
        dialog.setDefaultSuffix(QStringLiteral("tc"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().first();
    }
    const runner::Job job{QStringLiteral("Книги записываются в файл Tellico…"), catalogue::bookCount(catalogue)};
    // Stays empty when the export is cancelled, and the message at the end is chosen by that.
    // Unlike the import's reading, a cancelled export is told to the user.
    std::optional<qint64> books;
    try {
        books = runner::run<qint64>(session_.sessionWindow(), job, [&](runner::Work &work) {
            return exchange::exportTellico(catalogue, path, work.progress());
        });
    } catch (const exchange::Cancelled &) {
        books.reset();
    }
    inform(session_.sessionWindow(), exportTitle,
           books ? QStringLiteral("В файл \"%1\" записано книг: %2.").arg(QDir::toNativeSeparators(path)).arg(*books)
                 : QStringLiteral("Экспорт отменён, файл не записан."));
}
