#include "LendWindow.h"
#include "ui_LendWindow.h"

#include <QCompleter>
#include <QKeyEvent>

LendWindow::LendWindow(const QString &bookText, const QStringList &knownNames, QWidget *parent)
    : TForm(parent), ui(std::make_unique<Ui::LendWindowDesign>())
{
    ui->setupUi(this);
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    ui->bookLabel->setText(QStringLiteral("Книга: ") + bookText);

    // Known names offered as one types, any part of a name, without case.
    auto *completer = new QCompleter(knownNames, ui->nameEdit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    ui->nameEdit->setCompleter(completer);

    const QDate today = lending::today();
    ui->lentOnDate->setDate(today);
    ui->dueDate->setDate(today.addDays(14));
    connect(ui->dueCheck, &QCheckBox::toggled, ui->dueDate, &QWidget::setEnabled);

    onEvent(ui->lendButton, &QPushButton::clicked, this, [this] { lendButtonClick(ui->lendButton); });
    onEvent(ui->cancelButton, &QPushButton::clicked, this, [this] { cancelButtonClick(ui->cancelButton); });
    setEscapeButton(ui->cancelButton);
    ui->nameEdit->setFocus();
}

LendWindow::~LendWindow() = default;

lending::NewLoan LendWindow::loan() const
{
    return {ui->nameEdit->text(), ui->lentOnDate->date(),
            ui->dueCheck->isChecked() ? ui->dueDate->date() : QDate(), ui->noteEdit->text()};
}

void LendWindow::lendButtonClick(QObject *)
{
    const QString refusal = lending::checkNewLoan(loan(), lending::today());
    if (!refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    accepted_ = true;
    Close();
}

void LendWindow::cancelButtonClick(QObject *)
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
        if (focusWidget() == ui->cancelButton)
            guarded([this] { cancelButtonClick(ui->cancelButton); });
        else
            guarded([this] { lendButtonClick(ui->lendButton); });
        return;
    default:
        TForm::keyPressEvent(event);
    }
}
