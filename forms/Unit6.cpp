#include "Unit6.h"

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    Label1->adjustSize();
    // The designed size is the one Unit6.ui gives.
    setBorderStyle(bsSizeable);
    setPosition(poDefault);
}
