/*
 * Shrinks a window that is too big for its screen, or moves its contents into a scroll area when
 * shrinking is not possible. fitToScreen() measures and decides; one helper handles windows with a
 * layout, the other windows whose controls sit at fixed places. An application-wide event filter
 * calls the same function for windows about to appear, then centres those it changed. Each window
 * is handled by the filter once, remembered by a property on the window itself.
 */
#include "FitToScreen.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace {

// A row of buttons (and spaces) only: what a dialog keeps in view.
bool onlyButtons(QLayoutItem *item)
{
    if (QWidget *widget = item->widget())
        return qobject_cast<QAbstractButton *>(widget) || qobject_cast<QDialogButtonBox *>(widget);
    QLayout *row = item->layout();
    if (!row)
        return false;
    // Stays false for a row that is empty or holds only spacers, so such a row is not taken for
    // buttons.
    bool any = false;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem *part = row->itemAt(i);
        if (part->spacerItem())
            continue;
        if (!onlyButtons(part))
            return false;
        any = true;
    }
    return any;
}

QScrollArea *newScrollArea(QWidget *window)
{
    auto *area = new QScrollArea(window);
    area->setObjectName(QStringLiteral("fittedContents"));
    area->setFrameShape(QFrame::NoFrame);
    // A scroll area takes focus by default; without this Tab would stop on it between the
    // controls.
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

// A window laid out by hand: its controls move, at their places, onto a
// page of the designed size that scrolls inside the window.
void scrollPlacedControls(QWidget *window)
{
    // Listed before the scroll area exists, which would otherwise be moved into its own page.
    const QList<QWidget *> controls = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("fittedPage"));
    // Still the designed size: the caller shrinks the window only afterwards.
    page->setFixedSize(window->size());
    for (QWidget *control : controls) {
        if (control->isWindow())
            continue;
        // Read before setParent(), which hides the control. isVisible() would not do, being false
        // for every child of a window not yet shown.
        const bool hidden = control->isHidden();
        const QRect at = control->geometry();
        control->setParent(page);
        control->setGeometry(at);
        control->setVisible(!hidden);
    }
    QScrollArea *area = newScrollArea(window);
    area->setWidget(page);
    auto *whole = new QVBoxLayout(window);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(area);
}

// A window with a layout: all but its last row of buttons scrolls.
void scrollLaidOutContents(QWidget *window)
{
    QLayout *old = window->layout();
    auto *box = qobject_cast<QBoxLayout *>(old);
    // Taken out before the layout moves to the page, so the buttons stay children of the window.
    // At least one other item must remain to scroll.
    QLayoutItem *buttons = nullptr;
    if (box && box->direction() == QBoxLayout::TopToBottom && box->count() > 1
        && onlyButtons(box->itemAt(box->count() - 1)))
        buttons = box->takeAt(box->count() - 1);
    const QMargins margins = old->contentsMargins();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("fittedPage"));
    page->setLayout(old); // taken from the window
    QScrollArea *area = newScrollArea(window);
    area->setWidgetResizable(true);
    area->setWidget(page);
    // Possible only now that the old layout has left the window, since a widget holds one layout.
    // The old one keeps its margins inside the page, so the button row repeats them at the sides
    // and bottom.
    auto *whole = new QVBoxLayout(window);
    whole->setContentsMargins(0, 0, 0, buttons ? margins.bottom() : 0);
    whole->addWidget(area, 1);
    if (buttons) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(margins.left(), 0, margins.right(), 0);
        row->addItem(buttons);
        whole->addLayout(row);
    }
}

} // namespace

bool fitToScreen(QWidget *window, int frameWidth, int frameHeight)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QSize room = screen->availableGeometry().size() - QSize(frameWidth, frameHeight);
    const QSize wanted = window->size();
    if (wanted.width() <= room.width() && wanted.height() <= room.height())
        return false;
    // Each side is cut separately: with 1272 × 992 of room, 1600 × 900 becomes 1272 × 900.
    const QSize fitted = wanted.boundedTo(room);
    // Smaller where the window's layout allows it (and the window may change size).
    if (window->layout() && window->minimumSizeHint().width() <= room.width()
        && window->minimumSizeHint().height() <= room.height() && window->minimumSize().width() <= room.width()
        && window->minimumSize().height() <= room.height() && window->maximumSize() != window->minimumSize()) {
        window->resize(fitted.expandedTo(window->minimumSizeHint()));
        return true;
    }
    if (window->layout())
        scrollLaidOutContents(window);
    else
        scrollPlacedControls(window);
    // A fixed or minimum size was the designed one: the fitted one takes its place.
    window->setMinimumSize(0, 0);
    // A maximum equal to the old size would keep the window fixed at a size that no longer
    // applies, so both limits move to the fitted one.
    if (window->maximumSize() == wanted)
        window->setFixedSize(fitted);
    else
        window->resize(fitted);
    return true;
}

namespace {

class FitOnShow : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        // A TForm fits itself before it takes its place on the screen.
        if (!window->isWindow() || window->inherits("TForm") || window->property(fittedOnce).toBool()
            || (window->windowFlags() & Qt::WindowType_Mask) == Qt::Popup
            || (window->windowFlags() & Qt::WindowType_Mask) == Qt::ToolTip)
            return false;
        // Set even if the window turns out to fit, so later shows leave its size and place alone.
        window->setProperty(fittedOnce, true);
        if (!fitToScreen(window, 8, 32))
            return false;
        // Not null here: fitToScreen() returns false without a screen.
        QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        QRect frame(window->pos(), window->size() + QSize(8, 32));
        frame.moveCenter(area.center());
        // Should the frame still exceed the area, its top left corner stays on screen.
        window->move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
        return false;
    }

private:
    static constexpr const char *fittedOnce = "stellanaFittedToScreen";
};

} // namespace

void fitEveryWindowToScreen()
{
    // The static runs its initialiser once, so repeated calls add no second filter; qApp owns it.
    static FitOnShow *const filter = [] {
        auto *installed = new FitOnShow(qApp);
        qApp->installEventFilter(installed);
        return installed;
    }();
    Q_UNUSED(filter);
}
