#include "ScreenReader.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace {

void describeChosen(QComboBox *box)
{
    // Nothing chosen yet: what the box shows instead ("выберите место").
    if (box->currentIndex() < 0) {
        box->setAccessibleDescription(box->placeholderText());
        return;
    }
    const QString heard = box->currentData(Qt::AccessibleTextRole).toString();
    box->setAccessibleDescription(heard.isEmpty() ? box->currentText() : heard);
}

// A choice changed by the arrows on the closed box: a screen reader takes a
// change of the box's name or description for noise, but speaks the item of
// its list that is told to have the focus, as when the list is open.
void tellNewChoice(QComboBox *box)
{
    QAbstractItemView *list = box->view();
    if (!box->hasFocus() || !QAccessible::isActive() || !list || list->isVisible() || box->currentIndex() < 0)
        return;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
    if (!table || !table->tableInterface())
        return;
    QAccessibleInterface *item = table->tableInterface()->cellAt(box->currentIndex(), box->modelColumn());
    if (!item)
        return;
    QAccessibleEvent focus(list, QAccessible::Focus);
    focus.setChild(table->indexOfChild(item));
    QAccessible::updateAccessibility(&focus);
}

// Tells the view's current cell as the one with the focus. The view finds the
// cell itself: a tree counts its rows as shown, across its branches, so the
// current index's own row would name another one.
void announceCurrentCell(QAbstractItemView *view)
{
    if (!view->hasFocus() || !QAccessible::isActive() || !view->currentIndex().isValid())
        return;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    if (!table || !table->tableInterface())
        return;
    QAccessibleInterface *cell = table->focusChild();
    if (!cell)
        return;
    QAccessibleEvent focus(view, QAccessible::Focus);
    focus.setChild(table->indexOfChild(cell));
    QAccessible::updateAccessibility(&focus);
}

class CurrentRowTeller : public QObject
{
public:
    explicit CurrentRowTeller(QAbstractItemView *view) : QObject(view), view_(view) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // After the view's own focus is told, which follows this event; by
        // then a view without a current cell has taken its first one.
        if (watched == view_ && event->type() == QEvent::FocusIn) {
            QMetaObject::invokeMethod(this, [view = view_] {
                if (view)
                    announceCurrentCell(view);
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QAbstractItemView> view_;
};

} // namespace

void tellChosenItem(QComboBox *box)
{
    describeChosen(box);
    // Whenever it changes (a refilled list too); spoken only when the user
    // chose, not while a window fills the list.
    QObject::connect(box, &QComboBox::currentTextChanged, box, [box] { describeChosen(box); });
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] { describeChosen(box); });
    QObject::connect(box, &QComboBox::activated, box, [box] { tellNewChoice(box); });
}

void tellCurrentRow(QAbstractItemView *view)
{
    view->setTabKeyNavigation(false);
    view->installEventFilter(new CurrentRowTeller(view));
}

void tellCellTextChanged(QAbstractItemView *view, const QModelIndex &cell)
{
    if (!view->hasFocus() || !QAccessible::isActive())
        return;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface *item = cells ? cells->cellAt(cell.row(), cell.column()) : nullptr;
    if (!item)
        return;
    QAccessibleEvent named(view, QAccessible::NameChanged);
    named.setChild(table->indexOfChild(item));
    QAccessible::updateAccessibility(&named);
}
