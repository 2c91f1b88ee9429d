/*
 * Holds the common behaviour of windows that edit a list of names; what rename and delete do is
 * left to the derived class. That class hands over its widgets with useParts(), fills the list,
 * then calls connectParts(). A filling runs startFilling(), addRow() for each row and
 * endFilling(), and the key startFilling() returns has to be passed on to addRow().
 */
#include "NamesWindow.h"

#include "widgets/ScreenReader.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

NamesWindow::NamesWindow(QWidget *parent) : TForm(parent) {}

void NamesWindow::useParts(QTreeWidget *list, QPushButton *rename, QPushButton *remove, QPushButton *close)
{
    list_ = list;
    rename_ = rename;
    remove_ = remove;
    close_ = close;
    setWindowFlag(Qt::Window);
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
}

void NamesWindow::connectParts()
{
    onEvent(rename_, &QPushButton::clicked, this, [this] { renameButtonClick(rename_); });
    onEvent(remove_, &QPushButton::clicked, this, [this] { deleteButtonClick(remove_); });
    onEvent(close_, &QPushButton::clicked, this, [this] { closeButtonClick(close_); });
    setEscapeButton(close_);
    tellCurrentRow(list_);
    list_->setFocus();
}

qint64 NamesWindow::selectedKey() const
{
    const QTreeWidgetItem *item = list_->currentItem();
    // 0 stands for "no row", so no real row may have the key 0.
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

qint64 NamesWindow::startFilling(qint64 select)
{
    // Read before clear(), which takes the current item away with the rows.
    if (select == 0)
        select = selectedKey();
    list_->clear();
    return select;
}

QTreeWidgetItem *NamesWindow::addRow(const QStringList &cells, qint64 key, qint64 select)
{
    auto *item = new QTreeWidgetItem(list_, cells);
    item->setData(0, Qt::UserRole, key);
    for (int column = 1; column < cells.size(); ++column)
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    // The first row becomes current at once and gives way if the wanted key turns up: with keys 5,
    // 7, 9 and select 7, row 5 is current, then 7, and 9 changes nothing. A key no longer listed
    // leaves the first row current.
    if (key == select || !list_->currentItem())
        list_->setCurrentItem(item);
    return item;
}

void NamesWindow::endFilling()
{
    list_->resizeColumnToContents(0);
    const bool any = list_->topLevelItemCount() > 0;
    rename_->setEnabled(any);
    remove_->setEnabled(any);
}

void NamesWindow::selectNeighbour()
{
    QTreeWidgetItem *current = list_->currentItem();
    list_->setCurrentItem(list_->itemBelow(current) ? list_->itemBelow(current) : list_->itemAbove(current));
}

std::optional<QString> NamesWindow::askNewName(const QString &title, const QString &label, const QString &old)
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("RenameDialog"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(old);
    dialog.setOkButtonText(QStringLiteral("Переименовать"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    // Cancelling gives nullopt, which is not the same as an accepted empty text.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

void NamesWindow::closeButtonClick(QObject *)
{
    Close();
}

void NamesWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        // Enter ends here even when no button has the focus, so TForm does not see it.
        return;
    }
    TForm::keyPressEvent(event);
}
