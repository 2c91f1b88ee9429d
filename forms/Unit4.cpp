#include "Unit4.h"

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setCaption(QStringLiteral("О программе"));
    setBorderStyle(bsDialog);
    setClientSize(413, 260);
    setPosition(poScreenCenter);
}
