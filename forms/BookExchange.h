#pragma once
// The main window's "Каталог" entries that take books out and bring them in:
// CSV export and import, the printed shelf list and its PDF.

#include <QObject>

#include <cstdint>
#include <vector>

class QWidget;
class TForm1;

// Asks where to save a PDF, `suggested` first; "" when the user cancels.
QString choosePdfFile(QWidget *parent, const QString &title, const QString &suggested);

class BookExchange : public QObject
{
    Q_OBJECT
public:
    // Connects the main window's four entries; a child of the window.
    explicit BookExchange(TForm1 *mainWindow);

    void ActionExportCsvClick();
    void ActionImportCsvClick();
    void ActionPrintClick();
    void ActionSavePdfClick();

    // The catalogue file the main window has open.
    QString cataloguePath() const;
    // The keys of the books the grid shows, in its order.
    std::vector<qint64> shownBooks() const;

private:
    TForm1 *main_;
};
