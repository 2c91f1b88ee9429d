#pragma once
// The settings window: created with the others, never shown.

#include "widgets/Forms.h"

class TForm6 : public TForm
{
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);
};

extern TForm6 *Form6;
