/*
 * Holds two choices about the book list, the extra detail columns and the filter, and turns them
 * into pieces of the list statement: select items, condition lines and the parameters for them.
 * Menu handlers change the choices through showColumns and setFilter, which store but do not
 * refresh, so a call to rebuild follows. Columns are written to the user settings and read back at
 * construction; the filter lives in memory only. The order of columns_ and the order of the
 * filter's parts are shared by several methods and must stay in step.
 */
#include "BookViews.h"

#include "Book.h"
#include "BookExchange.h"
#include "BookLabels.h"
#include "LabelsWindow.h"
#include "SeriesList.h"
#include "SeriesWindow.h"
#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"
#include "widgets/MessageBoxes.h"

#include "data/UserSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QDir>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using catalogue::BookField;

// These strings are where earlier choices are stored; under a changed key the saved value would no
// longer be found and the default would apply.
const QString columnsKey = QStringLiteral("list/columns");
const QString shelfDetailsKey = QStringLiteral("list/shelfDetails");

// A detail as the settings remember it: where it is kept ("BookImprint.Year").
QString settingsName(BookField field)
{
    // Remembering the column text rather than the enum's number keeps saved choices valid when the
    // enum is reordered. A column that gets another name no longer matches at start-up and drops
    // out of the saved set.
    return catalogue::bookField(field).column;
}

// The buttons of a small window: the one that does it (the default) and "Отмена".
QDialogButtonBox *okCancel(QDialog *dialog, const QString &ok)
{
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *yes = buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    yes->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // Closing through accept or reject is what makes exec return the code the callers test before
    // they take anything over.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

QString BookFilter::words() const
{
    // Parts that are not set add nothing, so an empty filter gives an empty string. For the
    // reading state the test is whether the optional holds a value, so a filter on unread books is
    // named as well.
    QStringList parts;
    if (series)
        parts << QStringLiteral("серия «%1»").arg(seriesName);
    if (label)
        parts << QStringLiteral("метка «%1»").arg(labelName);
    if (reading)
        parts << catalogue::readingWord(*reading);
    if (wantedOnly)
        parts << catalogue::wantedWord();
    return parts.join(QStringLiteral(" · "));
}

BookViews::BookViews(CatalogueSession &session)
    : QObject(session.sessionWindow()), session_(session)
{
    buildMenu();
    // Each saved name is looked up among the known details; one that matches none is skipped
    // without a message, and with nothing saved the list starts with its own columns alone.
    for (const QString &name : userSettings()->value(columnsKey).toStringList())
        for (const BookField field : catalogue::detailFields)
            if (settingsName(field) == name)
                columns_.push_back(field);
    // Same order as showColumns keeps, whatever order the settings hold.
    std::sort(columns_.begin(), columns_.end());
    // The header's context menu: the same columns, one by one.
    QHeaderView *header = session_.bookGrid()->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    onEvent(header, &QWidget::customContextMenuRequested, this, [this] { headerMenu(); });
}

void BookViews::buildMenu()
{
    MenuView = new QMenu(QStringLiteral("&Вид"), session_.sessionWindow());
    MenuView->setObjectName(QStringLiteral("MenuView"));
    session_.addMenu(MenuView, MainEntry::About);
    const auto entry = [this](const QString &text, const char *name, const QKeySequence &keys = {}) {
        auto *action = MenuView->addAction(text);
        action->setObjectName(QLatin1String(name));
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::WindowShortcut);
            // Adding the action to the window as well ties its shortcut to the window itself, not
            // just to the menu that lists it.
            session_.sessionWindow()->addAction(action);
        }
        return action;
    };
    ActionColumns = entry(QStringLiteral("&Столбцы…"), "ActionColumns");
    ActionFilter = entry(QStringLiteral("&Фильтр…"), "ActionFilter", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    ActionClearFilter = entry(QStringLiteral("Сн&ять фильтр"), "ActionClearFilter");
    // Matches the empty filter at start; from then on setFilter keeps this state right.
    ActionClearFilter->setEnabled(false);
    MenuView->addSeparator();
    ActionSeries = entry(QStringLiteral("Се&рии и собрания…"), "ActionSeries");
    ActionWanted = entry(QStringLiteral("Список «&хочу купить»…"), "ActionWanted");
    ActionLabels = entry(QStringLiteral("&Метки…"), "ActionLabels");
    MenuView->addSeparator();
    ActionShelfDetails = entry(QStringLiteral("&Год и серия в печатном списке"), "ActionShelfDetails");
    ActionShelfDetails->setCheckable(true);
    // The stored state is put in before toggled is connected below, so restoring it does not write
    // the setting back.
    ActionShelfDetails->setChecked(userSettings()->value(shelfDetailsKey, false).toBool());

    onEvent(ActionColumns, &QAction::triggered, this, [this] { ActionColumnsClick(); });
    onEvent(ActionFilter, &QAction::triggered, this, [this] { ActionFilterClick(); });
    onEvent(ActionClearFilter, &QAction::triggered, this, [this] { ActionClearFilterClick(); });
    onEvent(ActionSeries, &QAction::triggered, this, [this] { ActionSeriesClick(); });
    onEvent(ActionWanted, &QAction::triggered, this, [this] { ActionWantedClick(); });
    onEvent(ActionLabels, &QAction::triggered, this, [this] { ActionLabelsClick(); });
    onEvent(ActionShelfDetails, &QAction::toggled, this,
            [this] { userSettings()->setValue(shelfDetailsKey, ActionShelfDetails->isChecked()); });
}

// Takes any order and repeats, and leaves the caller to rebuild the list. The sort must come first
// because unique drops only neighbouring repeats: fields numbered 4, 2, 4 become 2, 4, 4 and then
// 2, 4.
void BookViews::showColumns(std::vector<BookField> columns)
{
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    columns_ = std::move(columns);
    saveColumns();
}

QStringList BookViews::columnItems() const
{
    // Items come in the order of columns_; layOutColumns counts on this when it gives widths by
    // position.
    QStringList items;
    for (const BookField field : columns_)
        items << catalogue::listedAs(field);
    return items;
}

void BookViews::layOutColumns() const
{
    // The details start right after the list's own columns. With five of those and two details
    // shown, the widths go to grid columns 5 and 6. The grid must already hold the columns of the
    // current columns_.
    const int first = int(catalogue::listedFields.size());
    for (std::size_t i = 0; i < columns_.size(); ++i)
        session_.bookGrid()->setColumnWidth(first + int(i), catalogue::bookField(columns_[i]).width);
}

void BookViews::saveColumns() const
{
    QStringList names;
    for (const BookField field : columns_)
        names << settingsName(field);
    userSettings()->setValue(columnsKey, names);
}

// Replaces the whole filter, so a caller that wants to keep some parts has to start from a copy of
// the old one.
void BookViews::setFilter(const BookFilter &filter)
{
    filter_ = filter;
    ActionClearFilter->setEnabled(!filter_.isEmpty());
}

QStringList BookViews::filterLines() const
{
    // Every "?" written here needs its value from addFilterParameters, in the same order: series,
    // label, reading. A filter on series 7 and on read books gives two lines, and the parameters 7
    // and then the number of that state. A new condition with a "?" has to be added in both
    // methods at the same place.
    QStringList lines;
    if (filter_.series)
        lines << QStringLiteral("and Books.IDKey in (select Book from BookSeries where Series = ?)");
    if (filter_.label)
        lines << QStringLiteral("and Books.IDKey in (select Book from BookLabels where Label = ?)");
    // Unread is asked the other way round so that books without any BookStatus row count as unread
    // too. The line has no "?", and addFilterParameters leaves this state out accordingly. An
    // unset optional equals no state and falls through both branches.
    if (filter_.reading == catalogue::Reading::Unread)
        lines << QStringLiteral("and Books.IDKey not in (select Book from BookStatus where Reading <> 0)");
    else if (filter_.reading)
        lines << QStringLiteral("and Books.IDKey in (select Book from BookStatus where Reading = ?)");
    if (filter_.wantedOnly)
        lines << QStringLiteral("and Books.IDKey in (select Book from BookStatus where Wanted = 1)");
    return lines;
}

void BookViews::addFilterParameters(TParameters &parameters) const
{
    if (filter_.series)
        parameters.Add(filter_.series);
    if (filter_.label)
        parameters.Add(filter_.label);
    // Unread must be left out: its line has no placeholder, and an extra value would shift or
    // overrun the parameters.
    if (filter_.reading && *filter_.reading != catalogue::Reading::Unread)
        parameters.Add(int(*filter_.reading));
}

void BookViews::rebuild()
{
    session_.rebuildKeepingSearch();
}

void BookViews::headerMenu()
{
    QMenu menu(session_.bookGrid());
    for (const BookField field : catalogue::detailFields) {
        QAction *toggle = menu.addAction(catalogue::caption(field));
        toggle->setCheckable(true);
        // Set before the connection below, otherwise opening the menu would itself count as a
        // toggle and rebuild the list.
        toggle->setChecked(std::find(columns_.begin(), columns_.end(), field) != columns_.end());
        connect(toggle, &QAction::toggled, this, [this, field](bool on) {
            guarded([this, field, on] {
                // Works on a copy, and columns_ changes only through showColumns. That sorts, so a
                // detail appended at the end still lands in its fixed place, and it saves the
                // choice as well.
                std::vector<BookField> columns = columns_;
                if (on)
                    columns.push_back(field);
                else
                    columns.erase(std::remove(columns.begin(), columns.end(), field), columns.end());
                showColumns(columns);
                rebuild();
            });
        });
    }
    menu.addSeparator();
    // The same action as in the main menu; it belongs to MenuView, so it stays when this menu
    // goes.
    menu.addAction(ActionColumns);
    menu.exec(QCursor::pos());
}

// Which details the list shows after its own five columns.
void BookViews::ActionColumnsClick()
{
    QDialog dialog(session_.sessionWindow());
    dialog.setObjectName(QStringLiteral("ColumnsWindow"));
    dialog.setWindowTitle(QStringLiteral("Столбцы списка"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("&Показывать после своих столбцов списка:"), &dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("columnsList"));
    list->setAccessibleName(QStringLiteral("Столбцы"));
    label->setBuddy(list);
    for (const BookField field : catalogue::detailFields) {
        auto *item = new QListWidgetItem(catalogue::caption(field), list);
        // The field travels with its item, so reading the choice back does not depend on how rows
        // map to fields.
        item->setData(Qt::UserRole, int(field));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(std::find(columns_.begin(), columns_.end(), field) != columns_.end() ? Qt::Checked
                                                                                               : Qt::Unchecked);
    }
    list->setCurrentRow(0);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(okCancel(&dialog, QStringLiteral("Показать")));
    // Up to here only the dialog's own items have changed, so cancelling leaves both the columns
    // and the settings as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Accepting with nothing checked gives an empty set, which takes all the details off the list.
    std::vector<BookField> columns;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->checkState() == Qt::Checked)
            columns.push_back(BookField(list->item(row)->data(Qt::UserRole).toInt()));
    showColumns(columns);
    rebuild();
}

// A series, a label, a reading state, the wanted books: what the list shows
// until the filter is cleared.
void BookViews::ActionFilterClick()
{
    sqlite3 *db = session_.openHandle();
    QDialog dialog(session_.sessionWindow());
    dialog.setObjectName(QStringLiteral("FilterWindow"));
    dialog.setWindowTitle(QStringLiteral("Фильтр списка"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    // Builds one row for a choice by key. The first entry carries 0, the value that means "any" in
    // BookFilter, so the chosen data can go into the filter unchanged.
    const auto picker = [&](const char *name, const QString &caption, const QList<catalogue::NamedKey> &named,
                            qint64 current) {
        auto *box = new QComboBox(&dialog);
        box->setObjectName(QLatin1String(name));
        box->addItem(QStringLiteral("любая"), 0);
        for (const catalogue::NamedKey &each : named)
            box->addItem(each.name, each.key);
        // findData gives -1 when the filter's key is no longer among the names, for example after
        // a series was deleted; max turns that into row 0, "любая".
        box->setCurrentIndex(std::max(0, box->findData(current)));
        form->addRow(caption, box);
        return box;
    };
    QComboBox *series = picker("seriesBox", QStringLiteral("&Серия:"), catalogue::namedSeries(db), filter_.series);
    QComboBox *label = picker("labelBox", QStringLiteral("&Метка:"), catalogue::namedLabels(db), filter_.label);
    auto *reading = new QComboBox(&dialog);
    reading->setObjectName(QStringLiteral("readingBox"));
    // "Any" is -1 here, not 0 as in the boxes above, because 0 and up are taken as reading states
    // when the dialog is read.
    reading->addItem(QStringLiteral("любое"), -1);
    for (const catalogue::Reading state :
         {catalogue::Reading::Unread, catalogue::Reading::Reading, catalogue::Reading::Read})
        reading->addItem(catalogue::readingWord(state), int(state));
    // Without a reading filter -1 finds row 0; a filter on unread books finds row 1, the first
    // state added.
    reading->setCurrentIndex(std::max(0, reading->findData(filter_.reading ? int(*filter_.reading) : -1)));
    form->addRow(QStringLiteral("&Чтение:"), reading);
    auto *wanted = new QCheckBox(QStringLiteral("Только «&хочу купить»"), &dialog);
    wanted->setObjectName(QStringLiteral("wantedCheck"));
    wanted->setChecked(filter_.wantedOnly);
    form->addRow(wanted);
    layout->addLayout(form);
    layout->addWidget(okCancel(&dialog, QStringLiteral("Показать")));
    series->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Starts empty, so a part set back to "any" in the dialog really leaves the filter.
    BookFilter chosen;
    chosen.series = series->currentData().toLongLong();
    // The name is kept only with a real key; otherwise the text "любая" would be stored as if it
    // were a series.
    chosen.seriesName = chosen.series ? series->currentText() : QString();
    chosen.label = label->currentData().toLongLong();
    chosen.labelName = chosen.label ? label->currentText() : QString();
    if (reading->currentData().toInt() >= 0)
        chosen.reading = catalogue::Reading(reading->currentData().toInt());
    chosen.wantedOnly = wanted->isChecked();
    setFilter(chosen);
    rebuild();
}

void BookViews::ActionClearFilterClick()
{
    // An empty filter also disables this action again, through setFilter.
    setFilter({});
    rebuild();
}

void BookViews::ActionSeriesClick()
{
    SeriesWindow window(session_.cataloguePath(), session_.sessionWindow());
    window.ShowModal();
    // Closing the window without a choice leaves the present filter and the list untouched.
    if (!window.chosen())
        return;
    // A fresh filter: choosing a series here drops any label, reading state or wanted condition
    // set before, unlike the filter dialog, which opens with them.
    BookFilter filter;
    filter.series = window.chosen()->key;
    filter.seriesName = window.chosen()->name;
    setFilter(filter);
    rebuild();
}

void BookViews::ActionLabelsClick()
{
    sqlite3 *db = session_.openHandle();
    // Checked before the window opens, so a catalogue that does not keep details gets an
    // explanation and no label editing.
    if (!catalogue::keepsDetails(db)) {
        ShowMessage(QStringLiteral("Метки хранятся в каталоге новой версии, а этот каталог ещё не переведён на неё."));
        return;
    }
    LabelsWindow window(db, session_.sessionWindow());
    window.ShowModal();
    // A label renamed or deleted shows in the list at once; the filter by a
    // label follows its new name, and is cleared when the label is gone.
    if (filter_.label) {
        BookFilter filter = filter_;
        // Cleared in the copy first and put back only if the key is still in use; the loop
        // therefore compares with filter_.label, not with the copy. If label 5 was renamed, key 5
        // is found and the new name taken; if it was deleted, the label stays 0 while the other
        // parts of the filter remain.
        filter.label = 0;
        for (const catalogue::LabelUse &label : catalogue::labelUses(db))
            if (label.key == filter_.label) {
                filter.label = label.key;
                filter.labelName = label.name;
            }
        // When the lost label was the only condition, the filter is now empty and "Снять фильтр"
        // goes grey.
        setFilter(filter);
    }
    rebuild();
}

void BookViews::ActionWantedClick()
{
    const QString catalogue = session_.cataloguePath();
    // Read once, before the question: the count asked about and the list then printed or saved are
    // the same.
    const exchange::ShelfList list = exchange::readWantedList(catalogue);
    // The result is the position in answers, 0 for printing and 1 for the PDF, so the order there
    // and the tests below belong together. With no wanted books the text says so and both answers
    // are disabled, which leaves just the refusal.
    const int chosen = messages::choose(
        session_.sessionWindow(), QStringLiteral("Хочу купить"),
        list.total == 0 ? list.noBooks
                        : QStringLiteral("В списке «хочу купить» %1. Напечатать его или сохранить в PDF?")
                              .arg(exchange::bookCount(list.total)),
        {.answers = {{QStringLiteral("&Печать…"), list.total > 0}, {QStringLiteral("&Сохранить в PDF…"), list.total > 0}},
         .refusal = QStringLiteral("Отмена"),
         .byDefault = 0,
         .objectName = QStringLiteral("WantedQuestion")});
    if (chosen == 0)
        BookExchange::printList(list, session_.sessionWindow());
    else if (chosen == 1)
        BookExchange::saveListPdf(list, session_.sessionWindow(), QFileInfo(catalogue).dir().filePath(QStringLiteral("Хочу купить.pdf")));
}
