#include "LabelsWindow.h"
#include "ui_LabelsWindow.h"

#include "BookLabels.h"
#include "ShelfList.h"
#include "widgets/ScreenReader.h"
#include "widgets/MessageBoxes.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QPushButton>

LabelsWindow::LabelsWindow(sqlite3 *db, QWidget *parent)
    : TForm(parent), ui(std::make_unique<Ui::LabelsWindowDesign>()), db_(db)
{
    ui->setupUi(this);
    setWindowFlag(Qt::Window);
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    fillList();
    onEvent(ui->renameButton, &QPushButton::clicked, this, [this] { renameButtonClick(ui->renameButton); });
    onEvent(ui->deleteButton, &QPushButton::clicked, this, [this] { deleteButtonClick(ui->deleteButton); });
    onEvent(ui->closeButton, &QPushButton::clicked, this, [this] { closeButtonClick(ui->closeButton); });
    setEscapeButton(ui->closeButton);
    tellCurrentRow(ui->labelsList);
    ui->labelsList->setFocus();
}

LabelsWindow::~LabelsWindow() = default;

void LabelsWindow::fillList(qint64 select)
{
    if (select == 0)
        select = selectedLabel();
    ui->labelsList->clear();
    for (const catalogue::LabelUse &label : catalogue::labelUses(db_)) {
        auto *item = new QTreeWidgetItem(ui->labelsList, {label.name, QString::number(label.books)});
        item->setData(0, Qt::UserRole, label.key);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(1, Qt::AccessibleTextRole, exchange::bookCount(label.books));
        if (label.key == select || !ui->labelsList->currentItem())
            ui->labelsList->setCurrentItem(item);
    }
    ui->labelsList->resizeColumnToContents(0);
    const bool any = ui->labelsList->topLevelItemCount() > 0;
    ui->renameButton->setEnabled(any);
    ui->deleteButton->setEnabled(any);
}

qint64 LabelsWindow::selectedLabel() const
{
    const QTreeWidgetItem *item = ui->labelsList->currentItem();
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

// The answer that changes nothing has the focus and Escape.
bool LabelsWindow::ask(const QString &question, const QString &yes)
{
    return messages::ask(this, windowTitle(), question,
                         {.yes = yes, .no = QStringLiteral("Отмена"), .objectName = QStringLiteral("LabelQuestion")});
}

void LabelsWindow::renameButtonClick(QObject *)
{
    const qint64 label = selectedLabel();
    if (label == 0)
        return;
    const QString old = ui->labelsList->currentItem()->text(0);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("RenameDialog"));
    dialog.setWindowTitle(QStringLiteral("Переименовать метку"));
    dialog.setLabelText(QStringLiteral("Новое название для «%1»:").arg(old));
    dialog.setTextValue(old);
    dialog.setOkButtonText(QStringLiteral("Переименовать"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::optional<catalogue::LabelUse> other = catalogue::labelNamed(db_, dialog.textValue());
    if (other && other->key != label
        && !ask(QStringLiteral("Метка «%1» уже есть. Объединить «%2» с «%1»? Все книги с меткой «%2» "
                               "получат метку «%1».")
                    .arg(other->name, old),
                QStringLiteral("Объединить")))
        return;
    fillList(catalogue::renameLabel(db_, label, dialog.textValue()));
}

void LabelsWindow::deleteButtonClick(QObject *)
{
    const qint64 label = selectedLabel();
    if (label == 0)
        return;
    const QTreeWidgetItem *item = ui->labelsList->currentItem();
    const qint64 books = item->text(1).toLongLong();
    const QString question =
        books > 0 ? QStringLiteral("Удалить метку «%1»? Её снимут с книг (%2); сами книги останутся.")
                        .arg(item->text(0), exchange::bookCount(books))
                  : QStringLiteral("Удалить метку «%1»? Книг с ней нет.").arg(item->text(0));
    if (!ask(question, QStringLiteral("Удалить")))
        return;
    catalogue::deleteLabel(db_, label);
    QTreeWidgetItem *current = ui->labelsList->currentItem();
    ui->labelsList->setCurrentItem(ui->labelsList->itemBelow(current) ? ui->labelsList->itemBelow(current)
                                                                      : ui->labelsList->itemAbove(current));
    fillList();
}

void LabelsWindow::closeButtonClick(QObject *)
{
    Close();
}

void LabelsWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        return;
    }
    TForm::keyPressEvent(event);
}
