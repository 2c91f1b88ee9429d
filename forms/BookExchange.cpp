/*
 * Carries out four menu actions of the main window: export to CSV, import from CSV, printing the
 * shelf list and saving it as PDF. The long work of each goes through runner::run, whose result
 * says what the closing message reports. Export and import settle their questions first and then
 * run; the two list actions read the list first, show it to a dialog's choice of printer or file,
 * and hand it to letGo at the end. The work opens the catalogue by its path, not through the
 * session's connection, so after an import the session has to be told.
 */
#include "BookExchange.h"

#include "CatalogueDoor.h"
#include "CsvExport.h"
#include "CsvImport.h"
#include "CsvImportWindow.h"
#include "Runner.h"
#include "ShelfList.h"
#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"
#include "widgets/MessageBoxes.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// Each title heads both the dialog of its action and the messages that follow it.
const QString exportTitle = QStringLiteral("Экспорт в CSV");
const QString importTitle = QStringLiteral("Импорт из CSV");
const QString printTitle = QStringLiteral("Печать списка");
const QString pdfTitle = QStringLiteral("Сохранить список в PDF");

// The separators the save dialog offers, as its file type filters.
struct CsvKind
{
    // Also the key of the entry: the chosen kind is found by comparing this whole text with the
    // filter the dialog reports, so no two entries may share it.
    QString filter;
    char separator;
    QString suffix;
};

const std::vector<CsvKind> &csvKinds()
{
    // Built once, on the first call. The order is the order of the dialog's filters, and the first
    // is the one it opens with, matching the "csv" suffix and the semicolon that export starts
    // from.
    static const std::vector<CsvKind> kinds = {
        {QStringLiteral("CSV, разделитель «;» (*.csv)"), csv::semicolon, QStringLiteral("csv")},
        {QStringLiteral("CSV, разделитель «,» (*.csv)"), csv::comma, QStringLiteral("csv")},
        {QStringLiteral("Текст, разделитель табуляция (*.tsv *.txt)"), csv::tab, QStringLiteral("tsv")},
    };
    return kinds;
}

using messages::inform;

QString shownName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The file dialogs are gone before the work begins: an open one watches its
// folder, and each change the work makes there would be told to a screen
// reader, thousands of times.

// Where to export and with which separator; false when the user cancels.
bool chooseExportFile(QWidget *parent, const QString &catalogue, QString &path, char &separator)
{
    // Starts in the catalogue's own folder with a ready name, so accepting at once saves
    // "Книги.csv" beside the catalogue.
    QFileDialog dialog(parent, exportTitle, QFileInfo(catalogue).dir().filePath(QStringLiteral("Книги.csv")));
    dialog.setObjectName(QStringLiteral("ExportFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    for (const CsvKind &kind : csvKinds())
        filters << kind.filter;
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The suffix is added to a name typed without one, so it has to follow the filter: "list"
    // becomes "list.csv", but "list.tsv" once the tab-separated kind is chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        for (const CsvKind &kind : csvKinds())
            if (kind.filter == filter)
                dialog.setDefaultSuffix(kind.suffix);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().first();
    // When no filter matches, `separator` keeps the value the caller gave it.
    for (const CsvKind &kind : csvKinds())
        if (kind.filter == dialog.selectedNameFilter())
            separator = kind.separator;
    return true;
}

// The CSV file to import; "" when the user cancels.
QString chooseImportFile(QWidget *parent, const QString &catalogue)
{
    QFileDialog dialog(parent, importTitle, QFileInfo(catalogue).absolutePath());
    dialog.setObjectName(QStringLiteral("ImportFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Lets the user pick one file, and only one that exists.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Таблицы CSV (*.csv *.tsv *.txt)"), QStringLiteral("Все файлы (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace

// Gives "" when the user cancels. `suggested` is the path the dialog opens with, and a name typed
// without an extension gets ".pdf".
QString choosePdfFile(QWidget *parent, const QString &title, const QString &suggested)
{
    QFileDialog dialog(parent, title, suggested);
    dialog.setObjectName(QStringLiteral("PdfFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Документ PDF (*.pdf)")});
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// The session's window is the parent and deletes this object with itself. The session is held by
// reference, so it has to live at least as long.
BookExchange::BookExchange(CatalogueSession &session)
    : QObject(session.sessionWindow()), session_(session)
{
    onEvent(session_.entry(MainEntry::ExportCsv), &QAction::triggered, this, [this] { ActionExportCsvClick(); });
    onEvent(session_.entry(MainEntry::ImportCsv), &QAction::triggered, this, [this] { ActionImportCsvClick(); });
    onEvent(session_.entry(MainEntry::Print), &QAction::triggered, this, [this] { ActionPrintClick(); });
    onEvent(session_.entry(MainEntry::SavePdf), &QAction::triggered, this, [this] { ActionSavePdfClick(); });
}

QString BookExchange::cataloguePath() const
{
    // Made absolute, so the path handed to the work and to the file dialogs does not depend on the
    // current folder.
    return QFileInfo(session_.connection()->DataSource()).absoluteFilePath();
}

// The keys of the books in the grid, read from column 0 of the list's query: the key must stay its
// first column. A list that is closed or has no columns gives no keys.
std::vector<qint64> BookExchange::shownBooks() const
{
    std::vector<qint64> keys;
    TADOQuery *list = session_.bookList();
    if (!list->Active() || list->FieldCount() == 0)
        return keys;
    // In the order the grid shows them, sorted by a column or not.
    const std::vector<int> rows = session_.shownRows();
    keys.reserve(rows.size());
    for (const int row : rows)
        keys.push_back(list->displayText(row, 0).toLongLong());
    return keys;
}

// Every book, or only those the list shows after a search (the default).
void BookExchange::ActionExportCsvClick()
{
    const QString catalogue = cataloguePath();
    const qint64 all = catalogue::bookCount(catalogue);
    // Left unset it means the whole catalogue; set, only the books of these keys are exported.
    std::optional<std::vector<qint64>> keys;
    const std::vector<qint64> shown = shownBooks();
    // Counts are compared, not keys: 40 shown of 1,200 asks the question, while 1,200 of 1,200
    // goes straight to the file dialog with `keys` unset.
    if (qint64(shown.size()) != all) {
        const int chosen = messages::choose(
            session_.sessionWindow(), exportTitle,
            QStringLiteral("Список показывает %1 из %2 книг каталога. Какие книги сохранить?")
                .arg(shown.size())
                .arg(all),
            {.answers = {{QStringLiteral("&Показанные (%1)").arg(shown.size())}, {QStringLiteral("&Все (%1)").arg(all)}},
             .refusal = QStringLiteral("Отмена"),
             .byDefault = 0,
             .objectName = QStringLiteral("ExportQuestion")});
        // The answers are numbered as listed: 0 is the shown books, 1 is all of them and leaves
        // `keys` unset, and anything else is the refusal.
        if (chosen == 0)
            keys = shown;
        else if (chosen != 1)
            return;
    }

    QString path;
    char separator = csv::semicolon;
    if (!chooseExportFile(session_.sessionWindow(), catalogue, path, separator))
        return;

    const runner::Job job{QStringLiteral("Книги записываются в CSV…"), keys ? qint64(keys->size()) : all};
    // Capturing by reference works because run returns only with the result, so the locals outlive
    // the work.
    const auto result = runner::run<exchange::ExportResult>(session_.sessionWindow(), job, [&](runner::Work &work) {
        return exchange::exportCsv(catalogue, path, separator, keys, work.progress());
    });
    if (result.cancelled)
        inform(session_.sessionWindow(), exportTitle, QStringLiteral("Экспорт отменён, файл не записан."));
    else
        inform(session_.sessionWindow(), exportTitle,
               QStringLiteral("В файл \"%1\" записано книг: %2.").arg(shownName(path)).arg(result.books));
}

// Books from a CSV file into the open catalogue, after a look at the file.
void BookExchange::ActionImportCsvClick()
{
    const QString catalogue = cataloguePath();
    const QString csvPath = chooseImportFile(session_.sessionWindow(), catalogue);
    if (csvPath.isEmpty())
        return;
    // Open at once: a large file is read with the window open.
    CsvImportWindow window(csvPath, session_.sessionWindow(), CsvImportWindow::Reading::InWindow);
    // Given before exec, so the window knows the catalogue by the time the user works in it.
    window.setCatalogue(catalogue);
    if (window.exec() != QDialog::Accepted)
        return;

    // The only job here marked as writing to the catalogue; the others read it or work on a list
    // already read.
    const runner::Job job{QStringLiteral("Книги добавляются в каталог…"), qint64(window.table().recordCount),
                          runner::Writes::Catalogue, importTitle};
    // The work's own copies: the window stays on its thread.
    const exchange::CsvTable chosen = window.table();
    const exchange::Mapping mapping = window.mapping();
    const bool addExisting = window.addExisting();
    const auto report = runner::run<exchange::ImportReport>(session_.sessionWindow(), job, [&](runner::Work &work) {
        // The plan is made inside the try but used after it, hence the optional. Only the planning
        // is covered by the catch: an EAbort from runImport is not turned into an empty report
        // here.
        std::optional<exchange::ImportPlan> planned;
        try {
            planned = exchange::planImport(chosen, mapping, work.keepGoing());
        } catch (const EAbort &) {
            exchange::ImportReport stopped; // before anything was written
            // A stop during planning comes back as an ordinary report, so the code after the run
            // needs no separate branch for it.
            stopped.cancelled = true;
            return stopped;
        }
        exchange::ImportPlan &plan = *planned;
        plan.addExisting = addExisting;
        return exchange::runImport(catalogue, plan, work.progress());
    });
    // Goes by the number of books added and not by `cancelled`: a stopped run that reports added
    // books still refreshes the list, and one that added none leaves it alone.
    if (report.booksAdded > 0) {
        // Written past the main window's connection: the run still ends with a backup.
        session_.catalogueRewritten();
        session_.rebuildList();
    }

    // The counts in the message; the refused rows listed under "Подробности".
    const QStringList lines = report.lines();
    constexpr int shownRefusals = 10;
    // Relies on report.lines() giving the counts first and the refused rows last, one line each.
    // With 3 count lines and 25 refusals there are 28 lines: counted is 3, and the message takes
    // the first 13.
    const qsizetype counted = lines.size() - qsizetype(report.refused.size());
    QStringList text = lines.mid(0, counted + std::min<qsizetype>(shownRefusals, report.refused.size()));
    if (qsizetype(report.refused.size()) > shownRefusals)
        text << QStringLiteral("…и ещё %1 (в подробностях).").arg(report.refusedCount - shownRefusals);
    // The details are passed only when the message had to leave rows out; with 10 refusals or
    // fewer it already shows them all.
    inform(session_.sessionWindow(), importTitle, text.join(QLatin1Char('\n')),
           qsizetype(report.refused.size()) > shownRefusals ? lines.join(QLatin1Char('\n')) : QString());
}

// Sets up the caller's printer and gives false when the user cancels. The page is set before the
// dialog is made, so the dialog starts from it and the user's own choice comes last.
bool choosePrinter(QPrinter &printer, QWidget *parent, const QString &title, const QString &document)
{
    printer.setDocName(document);
    exchange::setShelfListPage(printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

// The books are read for the list on the runner, before any dialog opens;
// with each book's year and series when "Вид" asks for them.
exchange::ShelfList BookExchange::readList() const
{
    const QString catalogue = cataloguePath();
    // Asked from the session here, before the run, so the work itself gets a plain bool and does
    // not touch the session.
    const bool withDetails = session_.shelfListWithDetails();
    return runner::run<exchange::ShelfList>(
        session_.sessionWindow(), runner::Job{QStringLiteral("Книги читаются для списка…")},
        [&catalogue, withDetails](runner::Work &work) {
            return exchange::readShelfList(catalogue, withDetails, work.keepGoing());
        });
}

// Takes the list by value, so the caller gives it up with std::move and must not use it
// afterwards. A list under 10,000 books is simply freed on return; freeing a larger one is made a
// job of its own.
void BookExchange::letGo(QWidget *parent, exchange::ShelfList list)
{
    if (list.total < 10000)
        return;
    // Started with the list moved into the job and not captured by reference, since the parameter
    // ends with this call.
    runner::start<int>(
        parent, runner::Job{QStringLiteral("Список книг закрывается…")},
        [list = std::move(list)](runner::Work &) mutable {
            // Moved into a local so that the books are freed inside the work, when it returns, and
            // not later with the job's function object. The lambda is mutable because a captured
            // value could not be moved from otherwise.
            const exchange::ShelfList gone = std::move(list);
            return 0;
        },
        [](int) {});
}

void BookExchange::ActionPrintClick()
{
    // Not const, since the last step moves it away; printList only borrows it, so letGo has to
    // come after.
    exchange::ShelfList list = readList();
    printList(list, session_.sessionWindow());
    letGo(session_.sessionWindow(), std::move(list));
}

// Uses nothing of the session: the list and the window to show dialogs over both come from the
// caller.
void BookExchange::printList(const exchange::ShelfList &list, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!choosePrinter(printer, parent, printTitle, list.title))
        return;
    const runner::Job job{QStringLiteral("Список книг печатается…"), list.total};
    const auto result = runner::run<exchange::PrintResult>(parent, job, [&](runner::Work &work) {
        // The last argument lets the painting drop the print run through QPrinter::abort.
        return exchange::paintShelfList(list, printer, work.progress(), [&printer] { printer.abort(); });
    });
    // Only a cancelled print is reported; a finished one ends without a message.
    if (result.cancelled)
        inform(parent, printTitle, QStringLiteral("Печать отменена."));
}

void BookExchange::ActionSavePdfClick()
{
    const QString catalogue = cataloguePath();
    exchange::ShelfList list = readList();
    // The suggested file lies in the catalogue's folder, as with the CSV export.
    saveListPdf(list, session_.sessionWindow(), QFileInfo(catalogue).dir().filePath(QStringLiteral("Список книг.pdf")));
    letGo(session_.sessionWindow(), std::move(list));
}

// Like printList, works from a list already read and from the caller's window. Cancelling the file
// dialog ends it without a message, while cancelling the work itself is reported.
void BookExchange::saveListPdf(const exchange::ShelfList &list, QWidget *parent, const QString &suggested)
{
    const QString path = choosePdfFile(parent, pdfTitle, suggested);
    if (path.isEmpty())
        return;
    const runner::Job job{QStringLiteral("Список книг сохраняется в PDF…"), list.total};
    const auto result = runner::run<exchange::PrintResult>(
        parent, job, [&](runner::Work &work) { return exchange::saveShelfListPdf(list, path, work.progress()); });
    if (result.cancelled)
        inform(parent, pdfTitle, QStringLiteral("Сохранение отменено, файл не записан."));
    else
        inform(parent, pdfTitle,
               QStringLiteral("Список сохранён в \"%1\": %2, страниц: %3.")
                   .arg(shownName(path), exchange::bookCount(list.total))
                   .arg(result.pages));
}
