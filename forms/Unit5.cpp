#include "Unit5.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("Form5"));
    setCaption(QStringLiteral("Удалить"));
    setBorderStyle(bsDialog);
    setClientSize(328, 150);
    setPosition(poScreenCenter);
}
