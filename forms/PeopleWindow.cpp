#include "PeopleWindow.h"
#include "ui_PeopleWindow.h"

#include "Lending.h"
#include "widgets/ScreenReader.h"
#include "widgets/MessageBoxes.h"

#include <QInputDialog>
#include <QKeyEvent>

PeopleWindow::PeopleWindow(sqlite3 *db, QWidget *parent)
    : TForm(parent), ui(std::make_unique<Ui::PeopleWindowDesign>()), db_(db)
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
    tellCurrentRow(ui->peopleList);
    ui->peopleList->setFocus();
}

PeopleWindow::~PeopleWindow() = default;

void PeopleWindow::fillList(qint64 select)
{
    if (select == 0)
        select = selectedPerson();
    ui->peopleList->clear();
    for (const lending::Person &person : lending::people(db_)) {
        auto *item = new QTreeWidgetItem(ui->peopleList, {person.name, QString::number(person.out),
                                                          QString::number(person.history)});
        item->setData(0, Qt::UserRole, person.id);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(1, Qt::AccessibleTextRole, QStringLiteral("на руках: %1").arg(person.out));
        item->setData(2, Qt::AccessibleTextRole, QStringLiteral("возвращено: %1").arg(person.history));
        if (person.id == select || !ui->peopleList->currentItem())
            ui->peopleList->setCurrentItem(item);
    }
    ui->peopleList->resizeColumnToContents(0);
    const bool any = ui->peopleList->topLevelItemCount() > 0;
    ui->renameButton->setEnabled(any);
    ui->deleteButton->setEnabled(any);
}

qint64 PeopleWindow::selectedPerson() const
{
    const QTreeWidgetItem *item = ui->peopleList->currentItem();
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

bool PeopleWindow::ask(const QString &question)
{
    return messages::ask(this, windowTitle(), question);
}

void PeopleWindow::renameButtonClick(QObject *)
{
    const qint64 person = selectedPerson();
    if (person == 0)
        return;
    const QString old = ui->peopleList->currentItem()->text(0);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("RenameDialog"));
    dialog.setWindowTitle(QStringLiteral("Переименовать"));
    dialog.setLabelText(QStringLiteral("Новое имя для «%1»:").arg(old));
    dialog.setTextValue(old);
    dialog.setOkButtonText(QStringLiteral("Переименовать"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = lending::cleanName(dialog.textValue());
    const std::optional<lending::Person> other = lending::personNamed(db_, name);
    if (other && other->id != person
        && !ask(QStringLiteral("«%1» уже есть в списке. Объединить «%2» с «%1»? Все выдачи «%2» "
                               "перейдут к «%1».")
                    .arg(other->name, old)))
        return;
    lending::renamePerson(db_, person, name);
    fillList(other ? other->id : person);
}

void PeopleWindow::deleteButtonClick(QObject *)
{
    const qint64 person = selectedPerson();
    if (person == 0)
        return;
    const QTreeWidgetItem *item = ui->peopleList->currentItem();
    const QString name = item->text(0);
    const QStringList out = lending::booksOutWith(db_, person);
    if (!out.isEmpty()) {
        ShowMessage(QStringLiteral("«%1» нельзя удалить: на руках книги (%2):\n%3\n\nСначала отметьте их возврат.")
                        .arg(name)
                        .arg(out.size())
                        .arg(out.join(QLatin1Char('\n'))));
        return;
    }
    const int history = item->text(2).toInt();
    if (history > 0
        && !ask(QStringLiteral("У «%1» есть история выдач (книг: %2). Удалить человека вместе с "
                               "историей?")
                    .arg(name)
                    .arg(history)))
        return;
    lending::deletePerson(db_, person);
    QTreeWidgetItem *current = ui->peopleList->currentItem();
    ui->peopleList->setCurrentItem(ui->peopleList->itemBelow(current) ? ui->peopleList->itemBelow(current)
                                                                      : ui->peopleList->itemAbove(current));
    fillList();
}

void PeopleWindow::closeButtonClick(QObject *)
{
    Close();
}

void PeopleWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        return;
    }
    TForm::keyPressEvent(event);
}
