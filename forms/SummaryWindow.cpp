/*
 * Counts the books of each place on the runner, keeps the result in summary_, and shows it as a
 * sortable table with a bar drawn beside each count. fill() does this once, from the constructor;
 * afterwards sortBy() only reorders the table. Printing and PDF draw from summary_, so they need
 * no second count and do not follow the table's sorting.
 */
#include "SummaryWindow.h"
#include "Runner.h"
#include "ui_SummaryWindow.h"

#include "BookExchange.h"
#include "CountTable.h"

#include "widgets/ScreenReader.h"
#include "widgets/MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

namespace {

const QString printTitle = QStringLiteral("Печать сводки");
const QString pdfTitle = QStringLiteral("Сохранить сводку в PDF");

// The column numbers; the constructor also derives the sorting shortcuts from them, so changing
// the order changes the keys.
enum Column { ShortName, FullName, Books, Lent };

// The count as text (what a screen reader reads), and beside it a bar as long
// as the count is against the largest.
class CountBar : public QStyledItemDelegate
{
public:
    // The largest count is raised to at least 1, so a catalogue whose places are all empty does
    // not lead to a division by zero in paint().
    CountBar(qint64 largest, QObject *parent) : QStyledItemDelegate(parent), largest_(std::max<qint64>(largest, 1)) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString number = cell.text;
        // The text is removed before the style draws the cell, which then paints only background,
        // selection and focus; the number is drawn separately below in its own narrow strip.
        cell.text.clear();
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view); // background and focus

        // A fixed strip of seven digits' width, the same in each row, so the bars all begin at one
        // edge and their lengths can be compared.
        const int numberWidth = option.fontMetrics.horizontalAdvance(QStringLiteral("0000000"));
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRect(option.rect.left(), option.rect.top(), numberWidth, option.rect.height()),
                          Qt::AlignRight | Qt::AlignVCenter, number);
        // The raw number that fill() stored under this role; the cell's text is not parsed.
        const qint64 count = index.data(Qt::UserRole).toLongLong();
        const QRect room = option.rect.adjusted(numberWidth + 8, 4, -8, -4);
        if (count > 0 && room.width() > 0) {
            QRect bar = room;
            // Proportional to the largest count: with 200 pixels of room and a largest count of
            // 80, 20 books give a bar of 50. At least one pixel is kept, so a small count still
            // differs from zero, which gets no bar.
            bar.setWidth(std::max(1, int(room.width() * double(count) / double(largest_))));
            // On a selected row the bar takes the text's colour, since the usual highlight colour
            // would vanish into the selection's background.
            painter->fillRect(bar, option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
        }
        painter->restore();
    }

private:
    qint64 largest_;
};

} // namespace

SummaryWindow::SummaryWindow(const QString &cataloguePath, QWidget *parent)
    : TForm(parent), ui(std::make_unique<Ui::SummaryWindowDesign>()), cataloguePath_(cataloguePath)
{
    ui->setupUi(this);
    setBorderStyle(bsSizeable);
    setPosition(poScreenCenter);
    setEscapeButton(ui->closeButton);
    tellCurrentRow(ui->summaryTable);
    onEvent(ui->printButton, &QPushButton::clicked, this, [this] { printButtonClick(ui->printButton); });
    onEvent(ui->pdfButton, &QPushButton::clicked, this, [this] { pdfButtonClick(ui->pdfButton); });
    onEvent(ui->closeButton, &QPushButton::clicked, this, [this] { closeButtonClick(ui->closeButton); });
    // Sorting from the keyboard, as a click on a column's title does.
    for (const int column : {ShortName, FullName, Books, Lent}) {
        auto *sort = new QAction(this);
        sort->setObjectName(QStringLiteral("ActionSort%1").arg(column + 1));
        // Column 0 gets Ctrl+1, column 3 gets Ctrl+4.
        sort->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + column)));
        addAction(sort);
        // column is captured by value: the loop variable is gone by the time the shortcut is
        // pressed.
        onEvent(sort, &QAction::triggered, this, [this, column] { sortBy(column); });
    }
    fill();
}

SummaryWindow::~SummaryWindow() = default;

void SummaryWindow::fill()
{
    QTableWidget *table = ui->summaryTable;
    // The job only returns its result; the assignment to summary_ and all work on the table happen
    // here, after run() has returned.
    summary_ = runner::run<exchange::PlaceSummary>(this,
                                                   runner::Job{QStringLiteral("Книги считаются по местам…")},
                                                   [this](runner::Work &work) {
                                                       return exchange::readPlaceSummary(cataloguePath_, work.keepGoing());
                                                   });
    // Off while the rows are filled; otherwise setting a cell in the sorted column could move the
    // row in the middle of filling it.
    table->setSortingEnabled(false);
    table->setRowCount(int(summary_.places.size()));
    qint64 largest = 0;
    QStringList empty;
    for (int row = 0; row < int(summary_.places.size()); ++row) {
        const exchange::PlaceCount &place = summary_.places[std::size_t(row)];
        table->setItem(row, ShortName, new CountCell(exchange::placeTitle(place)));
        table->setItem(row, FullName, new CountCell(place.fullName));
        auto *count = new CountCell(QString::number(place.books), place.books);
        // Stored for CountBar::paint(), which takes the bar's length from this role.
        count->setData(Qt::UserRole, place.books);
        // A bare "3." would say nothing.
        count->setData(Qt::AccessibleTextRole, QStringLiteral("книг: %1").arg(place.books));
        table->setItem(row, Books, count);
        const qint64 lent = place.lent.value_or(0);
        // A place without lending data gets an empty cell that sorts as 0, while a known count of
        // nothing lent is shown as "0".
        auto *out = new CountCell(place.lent ? QString::number(lent) : QString(), lent);
        out->setData(Qt::AccessibleTextRole, QStringLiteral("выдано: %1").arg(lent));
        out->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, Lent, out);
        largest = std::max(largest, place.books);
        if (place.books == 0)
            empty << place.name;
    }
    // Created only after the loop, because the delegate takes the largest count once and keeps it.
    // The table is its parent and deletes it; setting a delegate does not pass ownership.
    table->setItemDelegateForColumn(Books, new CountBar(largest, table));
    finishCountTable(table, ShortName);
    // The books' column takes the room left, for its bars.
    table->horizontalHeader()->setStretchLastSection(false);
    // Has to go with switching off the stretched last section above, or the lending column would
    // compete for the same space.
    table->horizontalHeader()->setSectionResizeMode(Books, QHeaderView::Stretch);
    table->setColumnWidth(ShortName, std::min(table->columnWidth(ShortName), 260));
    table->setColumnWidth(FullName, std::min(table->columnWidth(FullName), 260));
    // A catalogue that does not keep lending yet has nothing to show there.
    table->setColumnHidden(Lent, std::none_of(summary_.places.cbegin(), summary_.places.cend(),
                                              [](const exchange::PlaceCount &place) { return place.lent.has_value(); }));

    QString total = QStringLiteral("Всего: %1, мест: %2.")
                        .arg(exchange::bookCount(summary_.total))
                        .arg(summary_.placeCount);
    // Names the empty places as well as counting them: two of them give "Без книг: 2 (Чердак,
    // Дача)", for example.
    total += empty.isEmpty() ? QStringLiteral(" Мест без книг нет.")
                             : QStringLiteral(" Без книг: %1 (%2).").arg(empty.size()).arg(empty.join(QStringLiteral(", ")));
    total += exchange::wantedWords(summary_);
    // How to sort is spoken as the window opens (after the total, a label of
    // its own): the label above names the table, so a screen reader would
    // not read it by itself.
    tellCountTable(this, table, ShortName, ui->explanationLabel,
                   QStringLiteral("Сколько книг стоит на каждом месте и сколько из них выдано. Ctrl+1, Ctrl+2, "
                                  "Ctrl+3, Ctrl+4 или щелчок по заголовку сортируют по столбцу, ещё раз — в "
                                  "обратном порядке."),
                   ui->totalLabel, total);
}

void SummaryWindow::sortBy(int column)
{
    QTableWidget *table = ui->summaryTable;
    QHeaderView *titles = table->horizontalHeader();
    // Read before the indicator is changed, since afterwards the section always equals column. The
    // first press sorts ascending, a second on the same column descending, a third ascending
    // again; another column starts ascending.
    const bool again = titles->sortIndicatorSection() == column;
    titles->setSortIndicator(column, again && titles->sortIndicatorOrder() == Qt::AscendingOrder
                                         ? Qt::DescendingOrder
                                         : Qt::AscendingOrder);
    // The first row of the new order becomes current, and is told as it
    // becomes so: the reordering alone would be silent.
    table->selectionModel()->clearCurrentIndex();
    // An empty table has no cell to make current. Clearing the current index first matters when
    // cell 0 was already current: setting it again would be no change, and nothing would be told.
    if (table->rowCount() > 0)
        table->setCurrentCell(0, column);
}

void SummaryWindow::printButtonClick(QObject *)
{
    QPrinter printer(QPrinter::HighResolution);
    // Nothing is painted unless the printer dialog was accepted.
    if (choosePrinter(printer, this, printTitle, QStringLiteral("Сводка по местам")))
        exchange::paintPlaceSummary(summary_, printer);
}

void SummaryWindow::pdfButtonClick(QObject *)
{
    const QString path = choosePdfFile(
        this, pdfTitle, QFileInfo(cataloguePath_).dir().filePath(QStringLiteral("Сводка по местам.pdf")));
    // An empty path means that no file was chosen, so nothing is written and no message appears.
    if (path.isEmpty())
        return;
    // The message follows the saving and takes its page count from the result, so it appears only
    // if the call returned without throwing.
    const exchange::PrintResult result = exchange::savePlaceSummaryPdf(summary_, path);
    messages::inform(this, pdfTitle,
                     QStringLiteral("Сводка сохранена в \"%1\", страниц: %2.")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(result.pages));
}

void SummaryWindow::closeButtonClick(QObject *)
{
    Close();
}
