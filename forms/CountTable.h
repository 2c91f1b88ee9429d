#pragma once
// What the windows that count books in a table (the series, the summary by
// place) share: cells that sort texts in Russian order and counts by value,
// the table made ready once filled, and the totals told under it.

#include <QTableWidgetItem>

class QLabel;
class QTableWidget;
class QWidget;

// A cell whose text sorts in Russian order or, given a count, by the count.
class CountCell : public QTableWidgetItem
{
public:
    explicit CountCell(const QString &text, qint64 count = -1);
    bool operator<(const QTableWidgetItem &other) const override;

private:
    qint64 count_;
};

// Sorting on, by `column`, rows a line high, the columns fitted to their cells.
void finishCountTable(QTableWidget *table, int column);

// The explanation above the table and the total under it, told to a screen
// reader too (the window describes itself by the explanation, the table by
// the total); then the table's first row current and the focus in the table.
void tellCountTable(QWidget *window, QTableWidget *table, int column, QLabel *explanation,
                    const QString &explanationText, QLabel *totalLabel, const QString &total);
