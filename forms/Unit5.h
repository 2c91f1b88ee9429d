#pragma once
// The delete confirmation: the caller fills the description and reads its own flag.

#include "widgets/Forms.h"

class TForm5 : public TForm
{
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);
};

extern TForm5 *Form5;
