#pragma once
// "Сводка": how many books stand at each place, places without books too,
// with the total; sortable by each column, printable and savable as PDF.

#include "PlaceSummary.h"
#include "ui_SummaryWindow.h"
#include "widgets/Forms.h"

// The controls are described in SummaryWindow.ui and are members by their
// names there: Label1, what the table holds; ListView1, a row per place
// (short name, full name, books with a bar, books lent); Label2, the total; Button1
// "Печать…"; Button2 "Сохранить в PDF…"; Button3 "Закрыть" (Escape).
class SummaryWindow : public TForm, public Ui::SummaryWindowDesign
{
    Q_OBJECT
public:
    SummaryWindow(const QString &cataloguePath, QWidget *parent = nullptr);

    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);

    const exchange::PlaceSummary &summary() const { return summary_; }
    // Sorts by the column, in reverse when it is sorted by it already (Ctrl+1…4),
    // and goes to the first row.
    void sortBy(int column);

private:
    void fill();

    QString cataloguePath_;
    exchange::PlaceSummary summary_;
};
