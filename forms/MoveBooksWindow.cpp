#include "MoveBooksWindow.h"
#include "ui_MoveBooksWindow.h"

#include "ShelfList.h"

#include "widgets/ScreenReader.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

MoveBooksWindow::MoveBooksWindow(qint64 books, const QStringList &places, bool wholeCatalogue, QWidget *parent)
    : TForm(parent), ui(std::make_unique<Ui::MoveBooksWindowDesign>())
{
    ui->setupUi(this);
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setEscapeButton(ui->cancelButton);
    // After a refresh the list holds every book while the search box still
    // shows the last search: say which it is.
    ui->placeLabel->setText(wholeCatalogue
                                ? QStringLiteral("В списке все книги каталога (%1). &Куда их переместить:").arg(books)
                                : QStringLiteral("В списке %1. &Куда их переместить:").arg(exchange::bookCount(books)));
    ui->placeBox->addItems(places);
    // Nothing is chosen for the user: a move of many books starts from a choice.
    ui->placeBox->setPlaceholderText(QStringLiteral("выберите место"));
    ui->placeBox->setCurrentIndex(-1);
    tellChosenItem(ui->placeBox);
    // Enter in the place box moves; on a button, Enter presses that button.
    removeAction(ui->ActionMove);
    ui->ActionMove->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    ui->ActionMove->setShortcutContext(Qt::WidgetShortcut);
    ui->placeBox->addAction(ui->ActionMove);
    onEvent(ui->moveButton, &QPushButton::clicked, this, [this] { moveButtonClick(ui->moveButton); });
    onEvent(ui->ActionMove, &QAction::triggered, this, [this] { moveButtonClick(ui->ActionMove); });
    onEvent(ui->cancelButton, &QPushButton::clicked, this, [this] { cancelButtonClick(ui->cancelButton); });
    ui->placeBox->setFocus();
}

MoveBooksWindow::~MoveBooksWindow() = default;

void MoveBooksWindow::moveButtonClick(QObject *)
{
    if (ui->placeBox->currentIndex() < 0) {
        ShowMessage(QStringLiteral("Выберите место, куда переместить книги."));
        ui->placeBox->setFocus();
        return;
    }
    chosen_ = ui->placeBox->currentText();
    Close();
}

void MoveBooksWindow::cancelButtonClick(QObject *)
{
    // Leaves the empty text that tells the caller nothing was chosen.
    chosen_.clear();
    Close();
}
