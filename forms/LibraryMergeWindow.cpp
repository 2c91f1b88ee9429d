/*
 * Shows a merge plan and lets the reader settle it row by row, writing only to its own copy,
 * plan_. fillList puts one entry in the list for each plan item and stores the item's index in it;
 * moving to an entry makes showFields compare the two sides and set up the two choice buttons.
 * Single and bulk choices both pass through choose, which changes takeThere and refreshes that
 * entry. The plan index is what ties list and plan together, so neither may be reordered while the
 * window is open. The merge button only marks the plan accepted and closes the window.
 */
#include "LibraryMergeWindow.h"
#include "ui_LibraryMergeWindow.h"

#include "RowIdentity.h"
#include "widgets/ScreenReader.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Whether the row offers a choice, and how it reads.
bool choosable(const librarymerge::Item &item)
{
    // InUseHere is ruled out by name, so it offers no choice whatever isConflict says of it.
    // MaybeSame is let in by name in the same way, so it can be decided even in a plan that counts
    // no conflicts.
    return (librarymerge::isConflict(item.change) && item.change != librarymerge::Change::InUseHere)
           || item.change == librarymerge::Change::MaybeSame;
}

QString choiceText(const librarymerge::Item &item)
{
    // MaybeSame has to be answered first: choosable accepts it too, and the last line would give
    // it the words meant for a conflict.
    if (item.change == librarymerge::Change::MaybeSame)
        return item.takeThere ? QStringLiteral("считать одной книгой") : QStringLiteral("оставить обе");
    if (!choosable(item))
        return item.change == librarymerge::Change::InUseHere ? QStringLiteral("остаётся") : QString();
    return item.takeThere ? QStringLiteral("взять оттуда") : QStringLiteral("оставить здесь");
}

// "Книги: новые там — 3, изменены там — 2. Места: …"
QString countsText(const librarymerge::Plan &plan)
{
    QStringList kinds;
    // The same index picks the counts and the kind's name, so plan.counts must keep the order of
    // identity::kinds(). Zero counts are skipped, a kind with nothing but zeros is left out, and a
    // plan without changes gives an empty string.
    for (int kind = 0; kind < int(plan.counts.size()); ++kind) {
        QStringList counts;
        for (int change = 0; change < librarymerge::changeCount; ++change)
            if (const int n = plan.counts[kind][change])
                counts << QStringLiteral("%1 — %2").arg(librarymerge::changeText(librarymerge::Change(change))).arg(n);
        if (!counts.isEmpty())
            kinds << QStringLiteral("%1: %2.").arg(identity::kinds()[kind].plural, counts.join(QStringLiteral(", ")));
    }
    return kinds.join(QLatin1Char(' '));
}

} // namespace

LibraryMergeWindow::LibraryMergeWindow(const QString &otherPath, librarymerge::Plan plan, QWidget *parent)
    : TForm(parent), ui(std::make_unique<Ui::LibraryMergeWindowDesign>()), plan_(std::move(plan))
{
    ui->setupUi(this);
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setEscapeButton(ui->cancelButton);
    tellCurrentRow(ui->changesList);
    tellCurrentRow(ui->fieldsTable);

    // Both values go into one arg call, which fills the places in a single pass; with chained
    // calls a "%2" inside the path would be taken for a place to fill.
    QString summary = QStringLiteral("Из каталога «%1» в этот каталог: %2")
                          .arg(QDir::toNativeSeparators(QFileInfo(otherPath).absoluteFilePath()), countsText(plan_));
    if (plan_.conflicts > 0)
        summary += QStringLiteral(" Конфликтов: %1 — выберите для каждого, чью версию взять.").arg(plan_.conflicts);
    summary += QStringLiteral(" Ничего не записывается до «Объединить»; перед записью будет сделана резервная копия.");
    ui->summaryLabel->setText(summary);
    // The list is filled before currentItemChanged is connected; the fields are first shown when
    // the first row is made current below.
    fillList();

    onEvent(ui->changesList, &QTreeWidget::currentItemChanged, this, [this] { showFields(); });
    onEvent(ui->takeThereButton, &QPushButton::clicked, this, [this] { takeThereButtonClick(ui->takeThereButton); });
    onEvent(ui->keepHereButton, &QPushButton::clicked, this, [this] { keepHereButtonClick(ui->keepHereButton); });
    onEvent(ui->allThereButton, &QPushButton::clicked, this, [this] { chooseAll(1); });
    onEvent(ui->allHereButton, &QPushButton::clicked, this, [this] { chooseAll(0); });
    onEvent(ui->allNewerButton, &QPushButton::clicked, this, [this] { chooseAll(2); });
    onEvent(ui->mergeButton, &QPushButton::clicked, this, [this] { mergeButtonClick(ui->mergeButton); });
    onEvent(ui->cancelButton, &QPushButton::clicked, this, [this] { Close(); });
    // The bulk buttons depend on conflicts alone, the row buttons on any choosable item: a plan
    // with two MaybeSame rows and no conflicts disables the first three and leaves the other two
    // usable.
    const bool anyChoice = std::any_of(plan_.items.begin(), plan_.items.end(), choosable);
    for (QPushButton *button : {ui->allThereButton, ui->allHereButton, ui->allNewerButton})
        button->setEnabled(plan_.conflicts > 0);
    ui->takeThereButton->setEnabled(anyChoice);
    ui->keepHereButton->setEnabled(anyChoice);
    // This comes after the connection above, so that making the row current runs showFields, which
    // then sets the row buttons for that row. An empty plan has no row to select, and they stay
    // disabled.
    if (ui->changesList->topLevelItemCount() > 0)
        ui->changesList->setCurrentItem(ui->changesList->topLevelItem(0));
    ui->changesList->setFocus();
}

// Defined here, where the Ui class is complete; unique_ptr cannot delete a type that is only
// forward-declared, as it is in the header.
LibraryMergeWindow::~LibraryMergeWindow() = default;

void LibraryMergeWindow::fillList()
{
    ui->changesList->clear();
    for (int row = 0; row < int(plan_.items.size()); ++row) {
        const librarymerge::Item &item = plan_.items[size_t(row)];
        auto *entry = new QTreeWidgetItem(ui->changesList,
                                          {identity::kinds()[item.kind].plural,
                                           librarymerge::changeText(item.change), item.describe(), choiceText(item)});
        // The index into plan_.items, read back by showFields and chooseCurrent.
        entry->setData(0, Qt::UserRole, row);
    }
    for (int column = 0; column < 3; ++column)
        ui->changesList->resizeColumnToContents(column);
    // A long row leaves room for the choice beside it.
    ui->changesList->setColumnWidth(2, std::min(ui->changesList->columnWidth(2), width() / 2));
}

void LibraryMergeWindow::showChoice(int row)
{
    // The position in the list is taken as the plan index, which holds while the entries stay in
    // the order fillList added them.
    if (QTreeWidgetItem *entry = ui->changesList->topLevelItem(row))
        entry->setText(3, choiceText(plan_.items[size_t(row)]));
}

// The current row's fields, here and there, one a line.
void LibraryMergeWindow::showFields()
{
    // Cleared before the check, so that with no current entry the table is left empty instead of
    // showing the previous row.
    ui->fieldsTable->clear();
    const QTreeWidgetItem *entry = ui->changesList->currentItem();
    if (!entry)
        return;
    const librarymerge::Item &item = plan_.items[size_t(entry->data(0, Qt::UserRole).toInt())];
    const identity::RowKind &kind = identity::kinds()[item.kind];
    const QString none = QStringLiteral("(нет)");
    for (int c = 0; c < int(kind.columns.size()); ++c) {
        // A side without the row reads "(нет)" in every column, while a row that exists with an
        // empty field stays blank. The two therefore count as different below and the field is
        // marked.
        const QString here = item.here.isEmpty() ? none : item.here.value(c);
        const QString there = item.there.isEmpty() ? none : item.there.value(c);
        auto *field = new QTreeWidgetItem(ui->fieldsTable, {kind.columns[c].caption, here, there});
        if (here != there) {
            QFont bold = field->font(0);
            bold.setBold(true);
            field->setFont(0, bold);
            field->setData(0, Qt::AccessibleTextRole,
                           QStringLiteral("%1, различается").arg(kind.columns[c].caption));
        }
    }
    for (int column = 0; column < 2; ++column)
        ui->fieldsTable->resizeColumnToContents(column);
    const bool choice = choosable(item);
    const bool same = item.change == librarymerge::Change::MaybeSame;
    ui->takeThereButton->setEnabled(choice);
    ui->keepHereButton->setEnabled(choice);
    // The texts must be set before showChoiceWords, which reads them back from the buttons to
    // build its label.
    ui->takeThereButton->setText(same ? QStringLiteral("&Считать одной книгой") : QStringLiteral("&Взять оттуда"));
    ui->keepHereButton->setText(same ? QStringLiteral("О&ставить обе") : QStringLiteral("О&ставить здесь"));
    showChoiceWords(item);
}

// What each of the two buttons does with the current row: under them for
// the eye, and as their descriptions (tooltip, screen reader).
void LibraryMergeWindow::showChoiceWords(const librarymerge::Item &item)
{
    // Both stay empty for a row without a choice, which clears the tooltips, the descriptions and
    // the label left by the previous row.
    QString take;
    QString keep;
    if (item.change == librarymerge::Change::MaybeSame) {
        take = QStringLiteral("Это одна и та же книга: книга другого каталога сюда не добавляется, книга этого "
                              "каталога остаётся со своими данными, а на другом компьютере при объединении "
                              "получит их же.");
        keep = QStringLiteral("Это разные книги: книга другого каталога добавляется сюда отдельной книгой, "
                              "книга этого каталога не меняется.");
    } else if (choosable(item)) {
        // An empty side means the row is gone there, so taking that side is a deletion: with there
        // empty the row is removed here, with here empty it is brought back, and with both present
        // it is overwritten.
        take = item.there.isEmpty() ? QStringLiteral("Удалить строку и здесь: в другом каталоге её удалили.")
               : item.here.isEmpty() ? QStringLiteral("Вернуть сюда строку, удалённую здесь, в версии другого каталога.")
                                     : QStringLiteral("Записать сюда версию другого каталога.");
        keep = item.here.isEmpty() ? QStringLiteral("Не возвращать строку: здесь она останется удалённой.")
                                   : QStringLiteral("Оставить версию этого каталога.");
    }
    ui->takeThereButton->setToolTip(take);
    ui->takeThereButton->setAccessibleDescription(take);
    ui->keepHereButton->setToolTip(keep);
    ui->keepHereButton->setAccessibleDescription(keep);
    // The ampersand marks the shortcut key on a button but would be drawn as a character within
    // the label's text.
    const QString takeName = ui->takeThereButton->text().remove(QLatin1Char('&'));
    const QString keepName = ui->keepHereButton->text().remove(QLatin1Char('&'));
    // The first letter is lowered because the sentence follows a dash: "Записать сюда версию
    // другого каталога." becomes "«Взять оттуда» — записать сюда версию другого каталога."
    ui->choiceLabel->setText(take.isEmpty() ? QString()
                                            : QStringLiteral("«%1» — %2\n«%3» — %4")
                                                  .arg(takeName, take.left(1).toLower() + take.mid(1), keepName,
                                                       keep.left(1).toLower() + keep.mid(1)));
}

void LibraryMergeWindow::choose(int row, bool takeThere)
{
    librarymerge::Item &item = plan_.items[size_t(row)];
    // Rows without a choice keep the takeThere the plan came with, so callers may pass any valid
    // index.
    if (!choosable(item))
        return;
    item.takeThere = takeThere;
    showChoice(row);
}

void LibraryMergeWindow::chooseAll(int how)
{
    int there = 0;
    for (int row = 0; row < int(plan_.items.size()); ++row) {
        // A reference into plan_, so takeThere read after choose is the new value, or the old one
        // where choose refused the row. With plan_.conflicts at 5 and two rows taking the other
        // side, the message says 2 and 3.
        const librarymerge::Item &item = plan_.items[size_t(row)];
        if (librarymerge::isConflict(item.change)) {
            // Only mode 2 looks at the row itself; modes 1 and 0 give every conflict the same
            // answer. The fields and button words do not depend on takeThere, so just the choice
            // column is refreshed.
            choose(row, how == 2 ? item.thereIsNewer() : how == 1);
            there += item.takeThere ? 1 : 0;
        }
    }
    tellResult(this, QStringLiteral("Конфликтов: %1; взять оттуда: %2, оставить здесь: %3.")
                         .arg(plan_.conflicts)
                         .arg(there)
                         .arg(plan_.conflicts - there));
}

// The current row's choice, said where the focus stays (on the button).
void LibraryMergeWindow::chooseCurrent(bool takeThere)
{
    const QTreeWidgetItem *entry = ui->changesList->currentItem();
    if (!entry)
        return;
    const int row = entry->data(0, Qt::UserRole).toInt();
    // On a row without a choice this changes nothing, and the message repeats how the row stands.
    choose(row, takeThere);
    const librarymerge::Item &item = plan_.items[size_t(row)];
    tellResult(this, QStringLiteral("%1: %2").arg(item.describe(), choiceText(item)));
}

void LibraryMergeWindow::takeThereButtonClick(QObject *)
{
    chooseCurrent(true);
}

void LibraryMergeWindow::keepHereButtonClick(QObject *)
{
    chooseCurrent(false);
}

void LibraryMergeWindow::mergeButtonClick(QObject *)
{
    // The cancel button closes without setting this, so the flag alone tells the caller whether to
    // carry out the plan.
    accepted_ = true;
    Close();
}
