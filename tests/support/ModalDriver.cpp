#include "ModalDriver.h"

#include "widgets/Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>

namespace {
const char showSerialProperty[] = "modalDriverShowSerial";
const char handledSerialProperty[] = "modalDriverHandledSerial";
}

ModalDriver::ModalDriver(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &ModalDriver::poll);
    timer_.start();
}

ModalDriver::~ModalDriver()
{
    qApp->removeEventFilter(this);
}

void ModalDriver::onNextModal(std::function<void(QWidget *)> action)
{
    actions_.push_back(std::move(action));
}

QStringList ModalDriver::messages() const
{
    QStringList texts;
    for (const Box &box : boxes_)
        texts << box.text;
    return texts;
}

QStringList ModalDriver::takeMessages()
{
    QStringList texts = messages();
    boxes_.clear();
    return texts;
}

bool ModalDriver::eventFilter(QObject *watched, QEvent *event)
{
    // Every showing of a window gets a new number, so a window shown again
    // right after it was closed is handled again. A window restored from
    // minimised gets a spontaneous Show from the window system: the same
    // showing, which must not be answered (closed) a second time.
    if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isWindow())
        watched->setProperty(showSerialProperty, ++showSerial_);
    return false;
}

bool ModalDriver::whileShown(TForm *window, const std::function<void()> &open,
                             const std::function<void()> &inside)
{
    bool shown = false;
    onNextModal([&](QWidget *modal) {
        shown = modal == window && window->isModal();
        if (shown)
            inside();
        if (window->isVisible())
            window->Close();
    });
    open();
    return shown && !window->isVisible();
}

void ModalDriver::answerBox(QWidget *widget, QMessageBox::StandardButton button)
{
    auto *box = qobject_cast<QMessageBox *>(widget);
    if (!box)
        return;
    if (QAbstractButton *b = box->button(button))
        b->click();
    else if (!box->buttons().isEmpty())
        box->buttons().first()->click();
}

void ModalDriver::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    const quint64 serial = modal->property(showSerialProperty).toULongLong();
    // A modal window that is active again once a message box over it has gone
    // is the same showing: it was handled already.
    const QVariant handled = modal->property(handledSerialProperty);
    if (handled.isValid() && handled.toULongLong() == serial)
        return;
    modal->setProperty(handledSerialProperty, serial);
    ++handled_;

    if (auto *box = qobject_cast<QMessageBox *>(modal))
        boxes_.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                       box->detailedText()});

    // Run outside this timer's callback: an action may open a message box of
    // its own, which the timer must be free to see.
    QPointer<QWidget> target = modal;
    if (!actions_.empty()) {
        auto action = std::move(actions_.front());
        actions_.pop_front();
        QTimer::singleShot(0, this, [target, action = std::move(action)] {
            if (target)
                action(target);
        });
    } else {
        QTimer::singleShot(0, this, [this, target] {
            if (target && target->isVisible())
                answerDefault(target);
        });
    }
}

void ModalDriver::answerDefault(QWidget *modal)
{
    if (qobject_cast<QMessageBox *>(modal)) {
        answerBox(modal, answer_);
    } else if (auto *form = qobject_cast<TForm *>(modal)) {
        form->Close();
    } else {
        modal->close();
    }
}
