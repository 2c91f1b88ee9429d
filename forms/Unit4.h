#pragma once
// The About window.

#include "widgets/Forms.h"

class QPlainTextEdit;
class QPushButton;

class TForm4 : public TForm
{
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

    // Laid out in Unit4.ui.
    QPlainTextEdit *Memo1; // the text about the program
    QPushButton *Button1;  // "Понятно"

    // Closes the window.
    void Button1Click(QObject *Sender);
};

extern TForm4 *Form4;
