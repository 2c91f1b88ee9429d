#pragma once
// The settings window: created with the others, never shown.

#include "ui_Unit6.h"
#include "widgets/Forms.h"

// The controls are described in Unit6.ui and are members by their names
// there: Label1 "Цвет фона ".
class TForm6 : public TForm, public Ui::Form6Design
{
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);
};

extern TForm6 *Form6;
