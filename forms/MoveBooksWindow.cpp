#include "MoveBooksWindow.h"

#include "ShelfList.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

MoveBooksWindow::MoveBooksWindow(qint64 books, const QStringList &places, QWidget *parent) : TForm(parent)
{
    setupUi(this);
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    Label1->setText(QStringLiteral("В списке %1. &Куда их переместить:").arg(exchange::bookCount(books)));
    ComboBox1->addItems(places);
    // Nothing is chosen for the user: a move of many books starts from a choice.
    ComboBox1->setPlaceholderText(QStringLiteral("выберите место"));
    ComboBox1->setCurrentIndex(-1);
    // Enter in the place box moves; on a button, Enter presses that button.
    removeAction(ActionMove);
    ActionMove->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    ActionMove->setShortcutContext(Qt::WidgetShortcut);
    ComboBox1->addAction(ActionMove);
    onEvent(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    onEvent(ActionMove, &QAction::triggered, this, [this] { Button1Click(ActionMove); });
    onEvent(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    onEvent(ActionClose, &QAction::triggered, this, [this] { Button2Click(ActionClose); });
    ComboBox1->setFocus();
}

void MoveBooksWindow::Button1Click(QObject *)
{
    if (ComboBox1->currentIndex() < 0) {
        ShowMessage(QStringLiteral("Выберите место, куда переместить книги."));
        ComboBox1->setFocus();
        return;
    }
    chosen_ = ComboBox1->currentText();
    Close();
}

void MoveBooksWindow::Button2Click(QObject *)
{
    chosen_.clear();
    Close();
}
