/*
 * Edits the people books are lent to, with the rows kept by NamesWindow and the data by the
 * lending functions on db_. Renaming and deleting go the same way: take the selected key, ask
 * where people would be joined or history lost, change the database, then read the whole list
 * again.
 */
#include "PeopleWindow.h"
#include "ui_PeopleWindow.h"

#include "Lending.h"
#include "widgets/ScreenReader.h"
#include "widgets/MessageBoxes.h"


PeopleWindow::PeopleWindow(sqlite3 *db, QWidget *parent)
    : NamesWindow(parent), ui(std::make_unique<Ui::PeopleWindowDesign>()), db_(db)
{
    ui->setupUi(this);
    // Must come before fillList(): the base class reaches the list through pointers that are null
    // until now.
    useParts(ui->peopleList, ui->renameButton, ui->deleteButton, ui->closeButton);
    fillList();
    connectParts();
}

PeopleWindow::~PeopleWindow() = default;

void PeopleWindow::fillList(qint64 select)
{
    select = startFilling(select);
    for (const lending::Person &person : lending::people(db_)) {
        QTreeWidgetItem *item = addRow({person.name, QString::number(person.out), QString::number(person.history)},
                                       person.id, select);
        item->setData(1, Qt::AccessibleTextRole, QStringLiteral("на руках: %1").arg(person.out));
        item->setData(2, Qt::AccessibleTextRole, QStringLiteral("возвращено: %1").arg(person.history));
    }
    endFilling();
}

bool PeopleWindow::ask(const QString &question)
{
    return messages::ask(this, windowTitle(), question);
}

void PeopleWindow::renameButtonClick(QObject *)
{
    const qint64 person = selectedKey();
    if (person == 0)
        return;
    const QString old = ui->peopleList->currentItem()->text(0);
    const std::optional<QString> given =
        askNewName(QStringLiteral("Переименовать"), QStringLiteral("Новое имя для «%1»:").arg(old), old);
    if (!given)
        return;
    const QString name = lending::cleanName(*given);
    const std::optional<lending::Person> other = lending::personNamed(db_, name);
    // Finding the person's own entry asks nothing; only another person's name means a merge.
    if (other && other->id != person
        && !ask(QStringLiteral("«%1» уже есть в списке. Объединить «%2» с «%1»? Все выдачи «%2» "
                               "перейдут к «%1».")
                    .arg(other->name, old)))
        return;
    lending::renamePerson(db_, person, name);
    // After a merge the selection goes to the other person: renaming 4 to the name of 9 selects 9.
    fillList(other ? other->id : person);
}

void PeopleWindow::deleteButtonClick(QObject *)
{
    const qint64 person = selectedKey();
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
    // Read back from the cell fillList() wrote, which must stay plain digits: with a word added,
    // toInt() would give 0 and the question would be skipped.
    const int history = item->text(2).toInt();
    if (history > 0
        && !ask(QStringLiteral("У «%1» есть история выдач (книг: %2). Удалить человека вместе с "
                               "историей?")
                    .arg(name)
                    .arg(history)))
        return;
    lending::deletePerson(db_, person);
    // Moved before the refill, as fillList() without a key keeps the selected one: with rows 3, 8,
    // 5, deleting 8 selects 5, and deleting 5 selects 8.
    selectNeighbour();
    fillList();
}
