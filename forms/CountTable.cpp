/*
 * Sorts table cells by count or by Russian text, and readies and announces the filled table.
 */
#include "CountTable.h"

#include "data/RussianOrder.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

CountCell::CountCell(const QString &text, qint64 count) : QTableWidgetItem(text), count_(count)
{
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

bool CountCell::operator<(const QTableWidgetItem &other) const
{
    // The cast is unchecked: every cell of a sorted column must be a CountCell.
    const auto &that = static_cast<const CountCell &>(other);
    // The default count of -1 marks a text cell, while 0 is a real count.
    if (count_ >= 0)
        return count_ < that.count_;
    static const RussianOrder order;
    return order.compare(text(), that.text()) < 0;
}

void finishCountTable(QTableWidget *table, int column)
{
    // Switched on after filling, since a sorted table moves rows while cells are being set.
    table->setSortingEnabled(true);
    table->sortItems(column, Qt::AscendingOrder);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->resizeColumnsToContents();
}

void tellCountTable(QWidget *window, QTableWidget *table, int column, QLabel *explanation,
                    const QString &explanationText, QLabel *totalLabel, const QString &total)
{
    explanation->setText(explanationText);
    totalLabel->setText(total);
    table->setAccessibleDescription(total);
    window->setAccessibleDescription(explanation->text());
    // An empty table has no cell to select.
    if (table->rowCount() > 0)
        table->setCurrentCell(0, column);
    table->setFocus();
}
