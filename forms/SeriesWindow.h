#pragma once
// "Серии и собрания": every series and set with how many of its books are
// there and which volumes are missing; Enter (or "Показать книги") shows the
// series' books in the main list; printable and savable as PDF.

#include "SeriesList.h"
#include "widgets/Forms.h"

#include <memory>
#include <optional>

namespace Ui {
class SeriesWindowDesign;
}

// The controls are described in SeriesWindow.ui: explanationLabel, what the
// table holds; seriesTable, a row per series (name, full title, books,
// volumes of the set, the missing ones); totalLabel; showButton "Показать
// книги"; printButton "Печать…"; pdfButton "Сохранить в PDF…"; closeButton
// "Закрыть" (Escape). No default button: Enter belongs to the table.
class SeriesWindow : public TForm
{
    Q_OBJECT
public:
    SeriesWindow(const QString &cataloguePath, QWidget *parent = nullptr);
    ~SeriesWindow() override;

    void showButtonClick(QObject *Sender);
    void printButtonClick(QObject *Sender);
    void pdfButtonClick(QObject *Sender);
    void closeButtonClick(QObject *Sender);

    const exchange::SeriesList &list() const { return list_; }
    // The series whose books the user asked to see, once the window is closed.
    const std::optional<exchange::SeriesRow> &chosen() const { return chosen_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();

    std::unique_ptr<Ui::SeriesWindowDesign> ui;
    QString cataloguePath_;
    exchange::SeriesList list_;
    std::optional<exchange::SeriesRow> chosen_;
};
