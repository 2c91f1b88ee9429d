#include "ScreenReader.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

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

// The invisible object a result is told through: named by the text, in the
// notification role that a screen reader speaks when it appears.
class ToldResult : public QWidget
{
    Q_OBJECT
public:
    ToldResult(const QString &text, QWidget *window) : QWidget(window), text_(text)
    {
        setObjectName(QStringLiteral("toldResult"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
    }
    QString text() const { return text_; }

private:
    QString text_;
};

class ToldResultAccessible : public QAccessibleWidget
{
public:
    explicit ToldResultAccessible(ToldResult *told) : QAccessibleWidget(told, QAccessible::Notification) {}
    // The application's, as a desktop notification is: a screen reader
    // then says the text alone, without the name of the dialog it is in.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<ToldResult *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *toldResultAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("ToldResult") && object && object->isWidgetType())
        return new ToldResultAccessible(static_cast<ToldResult *>(object));
    return nullptr;
}

// Holds the results back while the screen reader may still be behind with
// the keys typed: it reads each key of a fast burst (a scanner's) and drops
// what else it meets while it is behind. A burst is the keys that came less
// than burstGapMs apart; results are told once the keyboard has been quiet
// for quietMs plus keyCostMs for each key of the last burst (at most maxWaitMs).
class ResultTeller : public QObject
{
public:
    static ResultTeller &instance()
    {
        static ResultTeller *teller = new ResultTeller(qApp);
        return *teller;
    }

    void tell(QWidget *window, const QString &text)
    {
        pending_.append({window, text});
        schedule();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key reaches the window and then each widget it passes through: count it once.
        if (event->type() == QEvent::KeyPress && watched->isWindowType()
            && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
            if (!lastKey_.isValid() || lastKey_.elapsed() > burstGapMs)
                burstKeys_ = 0;
            ++burstKeys_;
            lastKey_.start();
            if (!pending_.isEmpty())
                schedule();
        }
        return false;
    }

private:
    static constexpr int keyCostMs = 60;
    static constexpr int quietMs = 150;
    static constexpr int burstGapMs = 1000;
    static constexpr qint64 maxWaitMs = 8000;

    struct Pending
    {
        QPointer<QWidget> window;
        QString text;
    };

    explicit ResultTeller(QObject *parent) : QObject(parent)
    {
        QAccessible::installFactory(toldResultAccessible);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { tellPending(); });
        qApp->installEventFilter(this);
    }

    qint64 waitLeft() const
    {
        if (!lastKey_.isValid())
            return 0;
        const qint64 wait = qMin<qint64>(quietMs + qint64(keyCostMs) * burstKeys_, maxWaitMs);
        return qMax<qint64>(0, wait - lastKey_.elapsed());
    }

    void schedule() { timer_.start(int(waitLeft())); }

    void tellPending()
    {
        if (waitLeft() > 0) {
            schedule();
            return;
        }
        const QList<Pending> told = std::exchange(pending_, {});
        for (const Pending &result : told) {
            QWidget *window = result.window ? result.window->window() : nullptr;
            if (!window || !window->isVisible())
                window = QApplication::activeWindow();
            if (!window)
                continue;
            // Showing it is what the screen reader hears; it goes once read.
            auto *shown = new ToldResult(result.text, window);
            shown->show();
            QTimer::singleShot(toldResultLifetimeMs, shown, &QObject::deleteLater);
        }
    }

    QList<Pending> pending_;
    QTimer timer_;
    QElapsedTimer lastKey_;
    int burstKeys_ = 0;
};

} // namespace

void tellResult(QWidget *window, const QString &text)
{
    if (text.isEmpty() || !QAccessible::isActive())
        return;
    ResultTeller::instance().tell(window, text);
}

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

#include "ScreenReader.moc"
