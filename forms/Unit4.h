#pragma once
// The About window.

#include "ui_Unit4.h"
#include "widgets/Forms.h"

// The controls are described in Unit4.ui and are members by their names there:
// Memo1, the text about the program, and Button1 "Понятно".
class TForm4 : public TForm, public Ui::Form4Design
{
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

    // Closes the window.
    void Button1Click(QObject *Sender);
};

extern TForm4 *Form4;
