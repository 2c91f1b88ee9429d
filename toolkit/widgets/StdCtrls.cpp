#include "StdCtrls.h"

#include <QLabel>

#include <algorithm>

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
}

void TComboBox::showPopup()
{
    emit DropDown();
    QComboBox::showPopup();
}

void fitLabelBeforeField(QLabel *label)
{
    const QRect designed = label->geometry();
    const QSize needed = label->sizeHint();
    const int width = std::max(designed.width(), needed.width());
    // Only what the window's edge leaves no room for goes to the right.
    const int left = std::max(0, designed.right() + 1 - width);
    label->setGeometry(left, designed.top(), width,
                       std::max(designed.height(), needed.height()));
}
