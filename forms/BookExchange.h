#pragma once
// The main window's "Каталог" entries that take books out and bring them in:
// CSV export and import, the printed shelf list and its PDF.

#include <QObject>

#include <cstdint>
#include <vector>

class QPrinter;
class QWidget;
class CatalogueSession;

// Asks where to save a PDF, `suggested` first; "" when the user cancels.
QString choosePdfFile(QWidget *parent, const QString &title, const QString &suggested);
namespace exchange {
struct ShelfList;
}

// Sets `printer` up for a printed list named `document` (its page as the shelf
// list's) and lets the user choose it; false when the user cancels.
bool choosePrinter(QPrinter &printer, QWidget *parent, const QString &title, const QString &document);

class BookExchange : public QObject
{
    Q_OBJECT
public:
    // Connects the main window's four entries; a child of the window.
    explicit BookExchange(CatalogueSession &session);

    void ActionExportCsvClick();
    void ActionImportCsvClick();
    void ActionPrintClick();
    void ActionSavePdfClick();

    // Prints a list laid out as the shelf list, after the print dialog.
    static void printList(const exchange::ShelfList &list, QWidget *parent);
    // Saves it as PDF where the user chooses, `suggested` first.
    static void saveListPdf(const exchange::ShelfList &list, QWidget *parent, const QString &suggested);
    // Freeing the list of a million books takes most of a second (three
    // million texts): a long list is let go of on the runner's thread.
    static void letGo(QWidget *parent, exchange::ShelfList list);

    // The catalogue file the main window has open.
    QString cataloguePath() const;
    // The keys of the books the grid shows, in its order.
    std::vector<qint64> shownBooks() const;

private:
    exchange::ShelfList readList() const;

    CatalogueSession &session_;
};
