/*
 * Lists the labels with their book counts and carries out renaming, merging and deleting directly
 * on the database. Each command takes the selected key, where 0 means no selection, asks what it
 * has to, changes the database and then fills the list again from it. The handling of rows and
 * selection comes from the NamesWindow base, which is given this window's controls in the
 * constructor.
 */
#include "LabelsWindow.h"
#include "ui_LabelsWindow.h"

#include "BookLabels.h"
#include "ShelfList.h"
#include "widgets/ScreenReader.h"
#include "widgets/MessageBoxes.h"


// The connection is borrowed: the window keeps the pointer and does not close it, so it must stay
// open as long as the window is in use.
LabelsWindow::LabelsWindow(sqlite3 *db, QWidget *parent)
    : NamesWindow(parent), ui(std::make_unique<Ui::LabelsWindowDesign>()), db_(db)
{
    ui->setupUi(this);
    useParts(ui->labelsList, ui->renameButton, ui->deleteButton, ui->closeButton);
    fillList();
    connectParts();
}

LabelsWindow::~LabelsWindow() = default;

void LabelsWindow::fillList(qint64 select)
{
    select = startFilling(select);
    for (const catalogue::LabelUse &label : catalogue::labelUses(db_)) {
        QTreeWidgetItem *item = addRow({label.name, QString::number(label.books)}, label.key, select);
        // A screen reader gets the count in words from bookCount, while the column shows the bare
        // number.
        item->setData(1, Qt::AccessibleTextRole, exchange::bookCount(label.books));
    }
    endFilling();
}

// The answer that changes nothing has the focus and Escape.
bool LabelsWindow::ask(const QString &question, const QString &yes)
{
    return messages::ask(this, windowTitle(), question,
                         {.yes = yes, .no = QStringLiteral("Отмена"), .objectName = QStringLiteral("LabelQuestion")});
}

void LabelsWindow::renameButtonClick(QObject *)
{
    const qint64 label = selectedKey();
    if (label == 0)
        return;
    const QString old = ui->labelsList->currentItem()->text(0);
    const std::optional<QString> name =
        askNewName(QStringLiteral("Переименовать метку"), QStringLiteral("Новое название для «%1»:").arg(old), old);
    if (!name)
        return;
    const std::optional<catalogue::LabelUse> other = catalogue::labelNamed(db_, *name);
    // The name found may belong to the label being renamed itself; comparing keys lets that
    // through without a question about merging.
    if (other && other->key != label
        && !ask(QStringLiteral("Метка «%1» уже есть. Объединить «%2» с «%1»? Все книги с меткой «%2» "
                               "получат метку «%1».")
                    .arg(other->name, old),
                QStringLiteral("Объединить")))
        return;
    // renameLabel gives the key to select afterwards, so the selection follows the label that now
    // carries the name.
    fillList(catalogue::renameLabel(db_, label, *name));
}

void LabelsWindow::deleteButtonClick(QObject *)
{
    const qint64 label = selectedKey();
    if (label == 0)
        return;
    const QTreeWidgetItem *item = ui->labelsList->currentItem();
    // The count is read back from the row's text, which fillList wrote as a plain number;
    // formatting that column differently would break this.
    const qint64 books = item->text(1).toLongLong();
    const QString question =
        books > 0 ? QStringLiteral("Удалить метку «%1»? Её снимут с книг (%2); сами книги останутся.")
                        .arg(item->text(0), exchange::bookCount(books))
                  : QStringLiteral("Удалить метку «%1»? Книг с ней нет.").arg(item->text(0));
    if (!ask(question, QStringLiteral("Удалить")))
        return;
    catalogue::deleteLabel(db_, label);
    // Moves the selection while the deleted label's row is still in the list, as refilling removes
    // the row and with it the position to move from.
    selectNeighbour();
    fillList();
}
