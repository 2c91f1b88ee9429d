#include "StdCtrls.h"

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
}

void TComboBox::showPopup()
{
    emit DropDown();
    QComboBox::showPopup();
}
