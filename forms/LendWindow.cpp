#include "LendWindow.h"

#include <QCompleter>
#include <QKeyEvent>

LendWindow::LendWindow(const QString &bookText, const QStringList &knownNames, QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    Label1->setText(QStringLiteral("Книга: ") + bookText);

    // Known names offered as one types, any part of a name, without case.
    auto *completer = new QCompleter(knownNames, Edit1);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    Edit1->setCompleter(completer);

    const QDate today = lending::today();
    DateEdit1->setDate(today);
    DateEdit2->setDate(today.addDays(14));
    connect(CheckBox1, &QCheckBox::toggled, DateEdit2, &QWidget::setEnabled);

    onEvent(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    onEvent(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    setEscapeButton(Button2);
    Edit1->setFocus();
}

lending::NewLoan LendWindow::loan() const
{
    return {Edit1->text(), DateEdit1->date(), CheckBox1->isChecked() ? DateEdit2->date() : QDate(),
            Edit2->text()};
}

void LendWindow::Button1Click(QObject *)
{
    const QString refusal = lending::checkNewLoan(loan(), lending::today());
    if (!refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    accepted_ = true;
    Close();
}

void LendWindow::Button2Click(QObject *)
{
    accepted_ = false;
    Close();
}

// The fields leave Enter and Escape to the window (the name's list of known
// names and the calendars keep them while open); Escape is "Отмена". Enter
// on "Отмена" cancels.
void LendWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focusWidget() == Button2)
            guarded([this] { Button2Click(Button2); });
        else
            guarded([this] { Button1Click(Button1); });
        return;
    default:
        TForm::keyPressEvent(event);
    }
}
