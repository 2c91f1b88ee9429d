#include "Unit6.h"

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("Form6"));
    setCaption(QStringLiteral("Настройки"));
    setBorderStyle(bsSizeable);
    setClientSize(426, 223);
    setPosition(poDefault);
}
