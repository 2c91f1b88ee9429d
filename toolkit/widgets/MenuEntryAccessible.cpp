/*
 * Gives Qt an accessible interface for actions that sit in a menu or menu bar. tellMenuShortcuts()
 * registers a factory; Qt calls it when it needs an interface for an object, and gets a
 * MenuEntryAccessible or nullptr, on which it looks elsewhere. The interface stores nothing but a
 * guarded pointer to the action. Geometry, state, parent and children are worked out anew at each
 * call, through owner() for the menu that holds the entry and submenu() for the one it opens.
 */
#include "MenuEntryAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

// An ampersand is dropped and the character after it kept unread, so "&Open" gives "Open" and "A
// && B" gives "A & B". One at the very end has nothing to mark and stays.
QString withoutAmpersands(const QString &caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        text += caption.at(i);
    }
    return text;
}

// What an entry of a QMenu or of the menu bar tells, as Qt's own entry does,
// but for its key binding.
class MenuEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    explicit MenuEntryAccessible(QAction *action) : action_(action) {}

    bool isValid() const override { return action_ && owner(); }
    QObject *object() const override { return action_; }
    QWindow *window() const override { return owner() ? owner()->window()->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
    QAccessibleInterface *child(int index) const override
    {
        // A submenu is the entry's single child, so 0 is the one valid index; childCount() and
        // indexOfChild() keep to the same rule.
        return index == 0 && submenu() ? QAccessible::queryAccessibleInterface(submenu()) : nullptr;
    }
    int childCount() const override { return submenu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && submenu() && child->object() == submenu() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        if (!action_)
            return QString();
        if (kind == QAccessible::Name)
            return withoutAmpersands(action_->text());
        if (kind == QAccessible::Accelerator)
            return action_->shortcut().toString(QKeySequence::NativeText);
        if (kind == QAccessible::Description)
            return action_->statusTip();
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        QWidget *menu = owner();
        if (!menu || !action_)
            return QRect();
        QRect at;
        if (auto *list = qobject_cast<QMenu *>(menu))
            at = list->actionGeometry(action_);
        else if (auto *bar = qobject_cast<QMenuBar *>(menu))
            at = bar->actionGeometry(action_);
        // actionGeometry() answers in the menu's own coordinates, while accessibility wants those
        // of the screen.
        return QRect(menu->mapToGlobal(at.topLeft()), at.size());
    }
    QAccessible::Role role() const override
    {
        return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        QWidget *menu = owner();
        if (!action_ || !menu) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.disabled = !action_->isEnabled();
        // An entry of a closed menu counts as invisible even when its action is set visible.
        state.invisible = !action_->isVisible() || !menu->isVisible();
        QAction *active = nullptr;
        if (auto *list = qobject_cast<QMenu *>(menu))
            active = list->activeAction();
        else if (auto *bar = qobject_cast<QMenuBar *>(menu))
            active = bar->activeAction();
        // With nothing active the pointer is null and matches no entry, as action_ was tested
        // above.
        state.focused = state.selected = active == action_;
        state.checkable = action_->isCheckable();
        state.checked = action_->isChecked();
        state.hasPopup = submenu() != nullptr;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action interface is the second base, at another address than
        // `this`, and a void pointer can't be adjusted later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!action_ || !action_->isEnabled() || action_->isSeparator())
            return {};
        // doAction() compares with these same names, so the two must change together.
        return {submenu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString &name) override
    {
        if (!action_ || !action_->isEnabled())
            return;
        if (name == pressAction())
            action_->trigger();
        else if (name == showMenuAction()) {
            // The two classes share no base that has setActiveAction(), hence a branch for each.
            if (auto *bar = qobject_cast<QMenuBar *>(owner()))
                bar->setActiveAction(action_);
            else if (auto *list = qobject_cast<QMenu *>(owner()))
                list->setActiveAction(action_);
        }
    }
    // Mnemonic, key path, shortcut: the shortcut in the place where it is said.
    QStringList keyBindingsForAction(const QString &) const override
    {
        if (!action_ || action_->shortcut().isEmpty())
            return {};
        // The empty strings hold the first two places: F5 gives "", "", "F5".
        return {QString(), QString(), action_->shortcut().toString(QKeySequence::PortableText)};
    }

private:
    QMenu *submenu() const { return action_ ? action_->menu() : nullptr; }
    // The menu shown with this entry, else the first that holds it.
    QWidget *owner() const
    {
        if (!action_)
            return nullptr;
        QWidget *first = nullptr;
        // One action may sit in several menus and in a toolbar too. Toolbars are passed over; of a
        // hidden main menu and an open context menu, the open one wins, so that rect() and state()
        // speak of what is on the screen.
        for (QObject *holder : action_->associatedObjects()) {
            auto *widget = qobject_cast<QWidget *>(holder);
            if (!widget || !(qobject_cast<QMenu *>(widget) || qobject_cast<QMenuBar *>(widget)))
                continue;
            if (widget->isVisible())
                return widget;
            if (!first)
                first = widget;
        }
        return first;
    }

    // Becomes null when the action is deleted, which may happen while the interface is still held;
    // hence the tests throughout.
    QPointer<QAction> action_;
};

// The name is compared exactly, and it is what allows the static_cast below. Qt takes ownership of
// the interface returned.
QAccessibleInterface *menuEntryAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String("QAction") || !object)
        return nullptr;
    auto *action = static_cast<QAction *>(object);
    for (QObject *holder : action->associatedObjects()) {
        if (qobject_cast<QMenu *>(holder) || qobject_cast<QMenuBar *>(holder))
            return new MenuEntryAccessible(action);
    }
    return nullptr;
}

} // namespace

void tellMenuShortcuts()
{
    // The initializer of a local static runs once, so later calls install nothing.
    static const bool installed = [] {
        QAccessible::installFactory(menuEntryAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
