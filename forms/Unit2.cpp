#include "Unit2.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setCaption(QStringLiteral("Добавить/изменить книгу"));
    setBorderStyle(bsSingle);
    setClientSize(549, 177);
    setPosition(poScreenCenter);
}
