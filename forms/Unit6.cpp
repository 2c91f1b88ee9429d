#include "Unit6.h"

#include "ui_Unit6.h"

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent) : TForm(parent)
{
    Ui::Form6Design design;
    design.setupUi(this);
    Label1 = design.Label1;
    Label1->adjustSize();
    setObjectName(QStringLiteral("Form6"));
    setCaption(QStringLiteral("Настройки"));
    setBorderStyle(bsSizeable);
    setClientSize(426, 223);
    setPosition(poDefault);
}
