#include "StdCtrls.h"

#include "ScreenReader.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    tellChosenItem(this);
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
    const int right = designed.right() + 1;
    // To the left first, as far as the window's margin...
    const int left = std::max(std::min(designed.left(), right - needed.width()),
                              std::min(designed.left(), controlMargin));
    // ...then what still does not fit to the right, short of the field.
    int end = std::max(right, left + needed.width());
    if (const QWidget *field = label->buddy())
        end = std::min(end, std::max(right, field->x() - 2));
    label->setGeometry(left, designed.top(), end - left, std::max(designed.height(), needed.height()));
    // A font so wide that even that is too little is stepped down, a pixel at
    // a time, rather than cut or pushed under the field.
    QFont font = label->font();
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(label->text()) > label->width())
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}

void fitButtonText(QPushButton *button)
{
    // The text and the style's margin and frame on either side; not sizeHint(),
    // which also asks for a minimum width the designed buttons do not have.
    const QStyle *style = button->style();
    const int needed = button->fontMetrics().horizontalAdvance(button->text())
                       + 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                              + style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
    if (needed > button->width())
        button->resize(needed, button->height());
}
