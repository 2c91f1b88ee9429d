/*
 * Reads the series of a catalogue once into list_ and shows them as a sortable table, one row per
 * series. Each cell carries its series' index in list_, so choosing works in whatever order the
 * table is sorted. Choosing a row copies its series into chosen_ and closes the window; the opener
 * then reads chosen(), which stays empty if the window was closed any other way. Printing and PDF
 * work from list_, not from the table.
 */
#include "SeriesWindow.h"
#include "ui_SeriesWindow.h"

#include "BookDetails.h"
#include "BookExchange.h"
#include "CountTable.h"

#include "widgets/ScreenReader.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The values are the table's column numbers, so their order has to match the columns in the form.
enum Column { Name, FullTitle, Books, Volumes, Missing };

// Names in Russian order, counts by value; a row keeps its series' place in the list.
class SeriesItem : public CountCell
{
public:
    // The default count of -1 marks a text cell, which keeps the normal alignment; 0 is a real
    // count and is aligned right like any other.
    SeriesItem(const QString &text, int row, qint64 count = -1) : CountCell(text, count)
    {
        // Sorting moves the items but not this number, so it still leads to the right entry of
        // list_.series.
        setData(Qt::UserRole, row);
        if (count >= 0)
            setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
};

} // namespace

SeriesWindow::SeriesWindow(const QString &cataloguePath, QWidget *parent)
    : TForm(parent), ui(std::make_unique<Ui::SeriesWindowDesign>()), cataloguePath_(cataloguePath)
{
    ui->setupUi(this);
    setBorderStyle(bsSizeable);
    setPosition(poScreenCenter);
    setEscapeButton(ui->closeButton);
    tellCurrentRow(ui->seriesTable);
    // The filter sees the table's keys before the table does, which is how Enter can mean "show
    // the books" here.
    ui->seriesTable->installEventFilter(this);
    onEvent(ui->showButton, &QPushButton::clicked, this, [this] { showButtonClick(ui->showButton); });
    onEvent(ui->printButton, &QPushButton::clicked, this, [this] { printButtonClick(ui->printButton); });
    onEvent(ui->pdfButton, &QPushButton::clicked, this, [this] { pdfButtonClick(ui->pdfButton); });
    onEvent(ui->closeButton, &QPushButton::clicked, this, [this] { closeButtonClick(ui->closeButton); });
    fill();
}

SeriesWindow::~SeriesWindow() = default;

void SeriesWindow::fill()
{
    QTableWidget *table = ui->seriesTable;
    list_ = exchange::readSeriesList(cataloguePath_);
    // While sorting is on, QTableWidget may move a row as soon as a cell is set, and the remaining
    // cells of that series would land in other rows.
    table->setSortingEnabled(false);
    table->setRowCount(int(list_.series.size()));
    qint64 books = 0;
    int incomplete = 0;
    for (int row = 0; row < int(list_.series.size()); ++row) {
        const exchange::SeriesRow &series = list_.series[std::size_t(row)];
        table->setItem(row, Name, new SeriesItem(series.name, row));
        table->setItem(row, FullTitle, new SeriesItem(series.fullTitle, row));
        auto *count = new SeriesItem(QString::number(series.books.size()), row, qint64(series.books.size()));
        count->setData(Qt::AccessibleTextRole, QStringLiteral("книг: %1").arg(series.books.size()));
        table->setItem(row, Books, count);
        // A series without a stated number of volumes shows an empty cell instead of "0", still
        // sorts as 0, and tells the screen reader that the number is not given.
        auto *volumes = new SeriesItem(series.volumes ? QString::number(series.volumes) : QString(), row, series.volumes);
        volumes->setData(Qt::AccessibleTextRole, series.volumes ? QStringLiteral("томов в собрании: %1").arg(series.volumes)
                                                                : QStringLiteral("число томов не указано"));
        table->setItem(row, Volumes, volumes);
        const QString missing = catalogue::missingVolumesText(series.missing);
        // Only the part after the colon is shown, as the column's title already says what it
        // lists; +2 skips the colon and the space. In a text such as "Нет томов: 3, 5" the colon
        // is at 9, so mid(11) leaves "3, 5". The screen reader gets the full sentence.
        auto *gaps = new SeriesItem(missing.isEmpty() ? QString() : missing.mid(missing.indexOf(u':') + 2), row);
        gaps->setData(Qt::AccessibleTextRole, missing.isEmpty() ? QStringLiteral("все тома на месте") : missing);
        table->setItem(row, Missing, gaps);
        books += qint64(series.books.size());
        incomplete += missing.isEmpty() ? 0 : 1;
    }
    finishCountTable(table, Name);
    // Caps the width without widening: 400 pixels become 260, while 150 stay 150.
    table->setColumnWidth(Name, std::min(table->columnWidth(Name), 260));
    table->setColumnWidth(FullTitle, std::min(table->columnWidth(FullTitle), 220));

    const QString total = list_.series.empty()
        ? QStringLiteral("Серий и собраний пока нет: их задают в части «Подробно» окна книги.")
        : QStringLiteral("Серий и собраний: %1, книг в них: %2, неполных: %3.")
              .arg(list_.series.size())
              .arg(books)
              .arg(incomplete);
    ui->showButton->setEnabled(!list_.series.empty());
    tellCountTable(this, table, Name, ui->explanationLabel,
                   QStringLiteral("Каждая серия и собрание: сколько книг из них есть и каких томов нет. Enter — "
                                  "книги выбранной серии в главном списке."),
                   ui->totalLabel, total);
}

bool SeriesWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->seriesTable && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([this] { showButtonClick(ui->seriesTable); });
            // The key ends here and does not reach the table; all other keys go on to the base
            // class.
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

void SeriesWindow::showButtonClick(QObject *)
{
    const QTableWidgetItem *item = ui->seriesTable->currentItem();
    if (!item)
        return;
    // Copied before Close(), using the index stored in the item, not the visible row, which
    // differs after sorting.
    chosen_ = list_.series[std::size_t(item->data(Qt::UserRole).toInt())];
    Close();
}

void SeriesWindow::printButtonClick(QObject *)
{
    // Built from list_, so sorting the table does not change the order on paper.
    BookExchange::printList(exchange::seriesShelfList(list_), this);
}

void SeriesWindow::pdfButtonClick(QObject *)
{
    // The suggested file lies in the catalogue's own folder.
    BookExchange::saveListPdf(exchange::seriesShelfList(list_), this,
                              QFileInfo(cataloguePath_).dir().filePath(QStringLiteral("Серии и собрания.pdf")));
}

void SeriesWindow::closeButtonClick(QObject *)
{
    Close();
}
