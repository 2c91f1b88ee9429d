#include "SummaryWindow.h"

#include "BookExchange.h"

#include "data/RussianOrder.h"
#include "widgets/ScreenReader.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

namespace {

const QString printTitle = QStringLiteral("Печать сводки");
const QString pdfTitle = QStringLiteral("Сохранить сводку в PDF");

enum Column { ShortName, FullName, Books, Lent };

// Text columns sort in Russian order, counts by value.
class SummaryItem : public QTableWidgetItem
{
public:
    SummaryItem(const QString &text, qint64 count = -1) : QTableWidgetItem(text), count_(count)
    {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }

    bool operator<(const QTableWidgetItem &other) const override
    {
        const auto &that = static_cast<const SummaryItem &>(other);
        if (count_ >= 0)
            return count_ < that.count_;
        static const RussianOrder order;
        return order.compare(text(), that.text()) < 0;
    }

private:
    qint64 count_;
};

// The count as text (what a screen reader reads), and beside it a bar as long
// as the count is against the largest.
class CountBar : public QStyledItemDelegate
{
public:
    CountBar(qint64 largest, QObject *parent) : QStyledItemDelegate(parent), largest_(std::max<qint64>(largest, 1)) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString number = cell.text;
        cell.text.clear();
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view); // background and focus

        const int numberWidth = option.fontMetrics.horizontalAdvance(QStringLiteral("0000000"));
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRect(option.rect.left(), option.rect.top(), numberWidth, option.rect.height()),
                          Qt::AlignRight | Qt::AlignVCenter, number);
        const qint64 count = index.data(Qt::UserRole).toLongLong();
        const QRect room = option.rect.adjusted(numberWidth + 8, 4, -8, -4);
        if (count > 0 && room.width() > 0) {
            QRect bar = room;
            bar.setWidth(std::max(1, int(room.width() * double(count) / double(largest_))));
            painter->fillRect(bar, option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
        }
        painter->restore();
    }

private:
    qint64 largest_;
};

} // namespace

SummaryWindow::SummaryWindow(const QString &cataloguePath, QWidget *parent)
    : TForm(parent), cataloguePath_(cataloguePath)
{
    setupUi(this);
    setBorderStyle(bsSizeable);
    setPosition(poScreenCenter);
    setEscapeButton(Button3);
    tellCurrentRow(ListView1);
    onEvent(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    onEvent(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    onEvent(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    // Sorting from the keyboard, as a click on a column's title does.
    for (const int column : {ShortName, FullName, Books, Lent}) {
        auto *sort = new QAction(this);
        sort->setObjectName(QStringLiteral("ActionSort%1").arg(column + 1));
        sort->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + column)));
        addAction(sort);
        onEvent(sort, &QAction::triggered, this, [this, column] { sortBy(column); });
    }
    fill();
}

void SummaryWindow::fill()
{
    summary_ = exchange::readPlaceSummary(cataloguePath_);
    ListView1->setSortingEnabled(false);
    ListView1->setRowCount(int(summary_.places.size()));
    qint64 largest = 0;
    QStringList empty;
    for (int row = 0; row < int(summary_.places.size()); ++row) {
        const exchange::PlaceCount &place = summary_.places[std::size_t(row)];
        ListView1->setItem(row, ShortName, new SummaryItem(exchange::placeTitle(place)));
        ListView1->setItem(row, FullName, new SummaryItem(place.fullName));
        auto *count = new SummaryItem(QString::number(place.books), place.books);
        count->setData(Qt::UserRole, place.books);
        // A bare "3." would say nothing.
        count->setData(Qt::AccessibleTextRole, QStringLiteral("книг: %1").arg(place.books));
        ListView1->setItem(row, Books, count);
        const qint64 lent = place.lent.value_or(0);
        auto *out = new SummaryItem(place.lent ? QString::number(lent) : QString(), lent);
        out->setData(Qt::AccessibleTextRole, QStringLiteral("выдано: %1").arg(lent));
        out->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ListView1->setItem(row, Lent, out);
        largest = std::max(largest, place.books);
        if (place.books == 0)
            empty << place.name;
    }
    ListView1->setItemDelegateForColumn(Books, new CountBar(largest, ListView1));
    ListView1->setSortingEnabled(true);
    ListView1->sortItems(ShortName, Qt::AscendingOrder);
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 8);
    ListView1->resizeColumnsToContents();
    // The books' column takes the room left, for its bars.
    ListView1->horizontalHeader()->setStretchLastSection(false);
    ListView1->horizontalHeader()->setSectionResizeMode(Books, QHeaderView::Stretch);
    ListView1->setColumnWidth(ShortName, std::min(ListView1->columnWidth(ShortName), 260));
    ListView1->setColumnWidth(FullName, std::min(ListView1->columnWidth(FullName), 260));
    // A catalogue that does not keep lending yet has nothing to show there.
    ListView1->setColumnHidden(Lent, std::none_of(summary_.places.cbegin(), summary_.places.cend(),
                                                  [](const exchange::PlaceCount &place) { return place.lent.has_value(); }));

    Label1->setText(QStringLiteral("Сколько книг стоит на каждом месте и сколько из них выдано. Ctrl+1, Ctrl+2, "
                                   "Ctrl+3, Ctrl+4 или щелчок по заголовку сортируют по столбцу, ещё раз — "
                                   "в обратном порядке."));
    QString total = QStringLiteral("Всего: %1, мест: %2.")
                        .arg(exchange::bookCount(summary_.total))
                        .arg(summary_.placeCount);
    total += empty.isEmpty() ? QStringLiteral(" Мест без книг нет.")
                             : QStringLiteral(" Без книг: %1 (%2).").arg(empty.size()).arg(empty.join(QStringLiteral(", ")));
    Label2->setText(total);
    ListView1->setAccessibleDescription(total);
    // How to sort, spoken as the window opens (after the total, a label of
    // its own): the label above names the table, so a screen reader would
    // not read it by itself.
    setAccessibleDescription(Label1->text());
    if (ListView1->rowCount() > 0)
        ListView1->setCurrentCell(0, ShortName);
    ListView1->setFocus();
}

void SummaryWindow::sortBy(int column)
{
    QHeaderView *titles = ListView1->horizontalHeader();
    const bool again = titles->sortIndicatorSection() == column;
    titles->setSortIndicator(column, again && titles->sortIndicatorOrder() == Qt::AscendingOrder
                                         ? Qt::DescendingOrder
                                         : Qt::AscendingOrder);
    // The first row of the new order becomes current, and is told as it
    // becomes so: the reordering alone would be silent.
    ListView1->selectionModel()->clearCurrentIndex();
    if (ListView1->rowCount() > 0)
        ListView1->setCurrentCell(0, column);
}

void SummaryWindow::Button1Click(QObject *)
{
    QPrinter printer(QPrinter::HighResolution);
    if (choosePrinter(printer, this, printTitle, QStringLiteral("Сводка по местам")))
        exchange::paintPlaceSummary(summary_, printer);
}

void SummaryWindow::Button2Click(QObject *)
{
    const QString path = choosePdfFile(
        this, pdfTitle, QFileInfo(cataloguePath_).dir().filePath(QStringLiteral("Сводка по местам.pdf")));
    if (path.isEmpty())
        return;
    const exchange::PrintResult result = exchange::savePlaceSummaryPdf(summary_, path);
    QMessageBox box(QMessageBox::Information, pdfTitle,
                    QStringLiteral("Сводка сохранена в \"%1\", страниц: %2.")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(result.pages),
                    QMessageBox::Ok, this);
    box.exec();
}

void SummaryWindow::Button3Click(QObject *)
{
    Close();
}
