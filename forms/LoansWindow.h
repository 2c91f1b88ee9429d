#pragma once
// Every book that is out: to whom, since when, until when, overdue by how
// much; with "Показать возвращённые" the returned ones too. A loan is returned,
// a return undone, the people managed ("Люди…"), and the list printed or saved
// as PDF grouped by person. Enter on a row goes to that book in the main list;
// Escape closes. No button is the default: Enter belongs to the table.

#include "LoansModel.h"
#include "ui_LoansWindow.h"
#include "widgets/Forms.h"

#include <functional>

class TForm1;

namespace exchange {
struct ShelfList;
}

// The controls are described in LoansWindow.ui: ComboBox1, whose loans
// ("Все" or a person); CheckBox1 "Показать возвращённые"; ListView1, the
// loans; Label2, how many; Button1 "Вернуть"; Button2 "Отменить возврат";
// Button3 "Люди…"; Button4 "Печать…"; Button5 "Сохранить в PDF…"; Button6
// "Закрыть".
class LoansWindow : public TForm, public Ui::LoansWindowDesign
{
    Q_OBJECT
public:
    explicit LoansWindow(TForm1 *mainWindow);

    // The book chosen with Enter, to be shown in the main list; 0 when none.
    qint64 chosenBook() const { return chosenBook_; }
    LoansModel *model() const { return model_; }

    void Button1Click(QObject *Sender); // returns the selected loan
    void Button2Click(QObject *Sender); // reopens the selected returned loan
    void Button3Click(QObject *Sender); // the people
    void Button4Click(QObject *Sender); // print
    void Button5Click(QObject *Sender); // PDF
    void Button6Click(QObject *Sender); // close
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
    void change(const std::function<void()> &write);

    TForm1 *main_;
    LoansModel *model_;
    qint64 chosenBook_ = 0;
};
