#pragma once
// Every book that is out: to whom, since when, until when, overdue by how
// much; with "Показать возвращённые" the returned ones too. A loan is returned,
// a return undone, the people managed ("Люди…"), and the list printed or saved
// as PDF grouped by person. Enter on a row goes to that book in the main list;
// Escape closes. No button is the default: Enter belongs to the table.

#include "LoansModel.h"
#include "widgets/Forms.h"

#include <memory>

namespace Ui {
class LoansWindowDesign;
}

#include <functional>

class CatalogueSession;

namespace exchange {
struct ShelfList;
}

// The controls are described in LoansWindow.ui: personBox, whose loans
// ("Все" or a person); historyCheck "Показать возвращённые"; loansTable, the
// loans; countLabel, how many; returnButton "Вернуть"; undoReturnButton
// "Отменить возврат"; peopleButton "Люди…"; printButton "Печать…"; pdfButton
// "Сохранить в PDF…"; closeButton "Закрыть".
class LoansWindow : public TForm
{
    Q_OBJECT
public:
    // Over the session's window, on its catalogue.
    explicit LoansWindow(CatalogueSession &session);
    ~LoansWindow() override;

    // The book chosen with Enter, to be shown in the main list; 0 when none.
    qint64 chosenBook() const { return chosenBook_; }
    LoansModel *model() const { return model_; }

    void returnButtonClick(QObject *Sender); // returns the selected loan
    void undoReturnButtonClick(QObject *Sender); // reopens the selected returned loan
    void peopleButtonClick(QObject *Sender); // the people
    void printButtonClick(QObject *Sender); // print
    void pdfButtonClick(QObject *Sender); // PDF
    void closeButtonClick(QObject *Sender); // close
    // Re-reads the loans; the selected one stays selected when still listed.
    void refill();

    // The rows shown, grouped by person, as the printed list has them.
    exchange::ShelfList printedList() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    sqlite3 *db() const;
    void fillPeople();
    void selectionChanged();
    const lending::LoanRow *selected() const;
    void goToBook();
    bool change(const std::function<void()> &write);

    std::unique_ptr<Ui::LoansWindowDesign> ui;
    CatalogueSession &session_;
    LoansModel *model_;
    qint64 chosenBook_ = 0;
};
