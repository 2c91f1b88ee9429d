#pragma once
// The window in which a book is lent: to whom (known names offered as one
// types; a new name adds the person), since when (today unless changed), until
// when (no due date unless "Вернуть до" is ticked), a note. Enter lends, Escape
// cancels; the focus starts on the name.

#include "Lending.h"
#include "widgets/Forms.h"

#include <memory>

namespace Ui {
class LendWindowDesign;
}

// The controls are described in LendWindow.ui: bookLabel, the book; nameEdit,
// to whom; lentOnDate, lent on; dueCheck and dueDate, the due date; noteEdit,
// the note; lendButton "Выдать", the default; cancelButton "Отмена".
class LendWindow : public TForm
{
    Q_OBJECT
public:
    LendWindow(const QString &bookText, const QStringList &knownNames, QWidget *parent = nullptr);
    ~LendWindow() override;

    // The loan as filled in.
    lending::NewLoan loan() const;
    // True once "Выдать" has closed the window with a loan that passed the checks.
    bool Accepted() const { return accepted_; }

    // Checks the loan; a refusal is shown and the window stays open.
    void lendButtonClick(QObject *Sender);
    void cancelButtonClick(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::LendWindowDesign> ui;
    bool accepted_ = false;
};
