#pragma once
// The delete confirmation: the caller fills the description and reads its own flag.

#include "ui_Unit5.h"
#include "widgets/Forms.h"

// The controls are described in Unit5.ui and are members by their names there:
// Label1, the question; Memo1, the caller's description of what is to be
// deleted; Button1 "Да, хочу удалить."; Button2 "Нет!!! Ни в коем случае!!!".
class TForm5 : public TForm, public Ui::Form5Design
{
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);

    // Sets the delete-confirmed flags of both callers, the main window's and the
    // places window's, and closes.
    void Button1Click(QObject *Sender);
    // Closes; no flag changes.
    void Button2Click(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm5 *Form5;
