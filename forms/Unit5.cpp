#include "Unit5.h"

#include "Unit1.h"
#include "Unit3.h"

#include "widgets/StdCtrls.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    // The designed size is the one Unit5.ui gives.
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);

    // Where Tahoma is missing its substitute runs wider: step the size down
    // until the whole question fits the label.
    QFont labelFont = look::windowFont();
    const int smallest = labelFont.pixelSize();
    labelFont.setPixelSize(13);
    while (labelFont.pixelSize() > smallest
           && QFontMetrics(labelFont).horizontalAdvance(Label1->text()) > Label1->width())
        labelFont.setPixelSize(labelFont.pixelSize() - 1);
    Label1->setFont(labelFont);

    // "Нет!!! Ни в коем случае!!!" can be wider than its button under the
    // system's font: the button then grows to the left, into what the shorter
    // "Да, хочу удалить." does not need, so both end where designed.
    const int right = Button2->geometry().right();
    fitButtonText(Button2);
    const int overflow = Button2->geometry().right() - right;
    if (overflow > 0) {
        Button2->move(Button2->x() - overflow, Button2->y());
        Button1->resize(Button1->width() - overflow, Button1->height());
    }
    fitButtonText(Button1);

    // The memo reads as part of the window, not as an input box.
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    Memo1->setPalette(memoPalette);
    // Read line by line with the arrows once Tab reaches it.
    Memo1->setTextInteractionFlags(Memo1->textInteractionFlags() | Qt::TextSelectableByKeyboard);
    // The dialog's description is what a screen reader speaks as it opens: the
    // whole of what the caller wrote, not only the line the memo scrolled to.
    connect(Memo1, &QPlainTextEdit::textChanged, this,
            [this] { setAccessibleDescription(Memo1->toPlainText()); });

    // First in the tab order, so the first showing has "Да, хочу удалить." focused
    // and Enter confirms; the window then keeps whatever had the focus last.
    Button1->setFocus();

    onEvent(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    onEvent(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
}

// The description opens at its first line ("Автор:"), however long it is.
void TForm5::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    Memo1->moveCursor(QTextCursor::Start);
    Memo1->verticalScrollBar()->setValue(0);
}

void TForm5::Button1Click(QObject *)
{
    Form1->CheckBox1->setChecked(true);
    Form3->CheckBox1->setChecked(true);
    Close();
}

void TForm5::Button2Click(QObject *)
{
    Close();
}
