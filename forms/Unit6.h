#pragma once
// The settings window: created with the others, never shown.

#include "widgets/Forms.h"

class QLabel;

class TForm6 : public TForm
{
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);

    QLabel *Label1; // "Цвет фона ", laid out in Unit6.ui
};

extern TForm6 *Form6;
