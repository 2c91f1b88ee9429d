#pragma once
// The window in which a book is lent: to whom (known names offered as one
// types; a new name adds the person), since when (today unless changed), until
// when (no due date unless "Вернуть до" is ticked), a note. Enter lends, Escape
// cancels; the focus starts on the name.

#include "Lending.h"
#include "ui_LendWindow.h"
#include "widgets/Forms.h"

// The controls are described in LendWindow.ui: Label1, the book; Edit1, to
// whom; DateEdit1, lent on; CheckBox1 and DateEdit2, the due date; Edit2, the
// note; Button1 "Выдать"; Button2 "Отмена".
class LendWindow : public TForm, public Ui::LendWindowDesign
{
    Q_OBJECT
public:
    LendWindow(const QString &bookText, const QStringList &knownNames, QWidget *parent = nullptr);

    // The loan as filled in.
    lending::NewLoan loan() const;
    // True once "Выдать" has closed the window with a loan that passed the checks.
    bool Accepted() const { return accepted_; }

    // Checks the loan; a refusal is shown and the window stays open.
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool accepted_ = false;
};
