#pragma once
// The delete confirmation: the caller fills the description and reads its own flag.

#include "widgets/Forms.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TForm5 : public TForm
{
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);

    // Laid out in Unit5.ui.
    QLabel *Label1;
    QPlainTextEdit *Memo1;  // the caller's description of what is to be deleted
    QPushButton *Button1;   // "Да, хочу удалить."
    QPushButton *Button2;   // "Нет!!! Ни в коем случае!!!"

    // Sets the delete-confirmed flags of both callers, the main window's and the
    // places window's, and closes.
    void Button1Click(QObject *Sender);
    // Closes; no flag changes.
    void Button2Click(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm5 *Form5;
