#pragma once
// "Сводка": how many books stand at each place, places without books too,
// with the total; sortable by each column, printable and savable as PDF.

#include "PlaceSummary.h"
#include "widgets/Forms.h"

#include <memory>

namespace Ui {
class SummaryWindowDesign;
}

// The controls are described in SummaryWindow.ui: explanationLabel, what the
// table holds; summaryTable, a row per place (short name, full name, books
// with a bar, books lent); totalLabel, the total; printButton "Печать…";
// pdfButton "Сохранить в PDF…"; closeButton "Закрыть" (Escape). No default
// button: Enter belongs to the table.
class SummaryWindow : public TForm
{
    Q_OBJECT
public:
    SummaryWindow(const QString &cataloguePath, QWidget *parent = nullptr);
    ~SummaryWindow() override;

    void printButtonClick(QObject *Sender);
    void pdfButtonClick(QObject *Sender);
    void closeButtonClick(QObject *Sender);

    const exchange::PlaceSummary &summary() const { return summary_; }
    // Sorts by the column, in reverse when it is sorted by it already (Ctrl+1…4),
    // and goes to the first row.
    void sortBy(int column);

private:
    void fill();

    std::unique_ptr<Ui::SummaryWindowDesign> ui;
    QString cataloguePath_;
    exchange::PlaceSummary summary_;
};
