#pragma once
// The book editor: a book is added or changed here.

#include "widgets/Forms.h"

class TForm2 : public TForm
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
};

extern TForm2 *Form2;
