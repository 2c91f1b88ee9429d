#pragma once
// Drives modal windows from a test, the way a user would.
//
// While a ModalDriver exists it watches QApplication::activeModalWidget() (a
// timer polls it, so it works inside nested event loops such as ShowModal and
// QMessageBox::exec). Each modal window that appears is handled once per
// showing:
//   - if an action was queued with onNextModal(), the first queued action runs
//     with that window (it should close it, e.g. click a button);
//   - otherwise a message box is answered with answer() (OK by default) and a
//     TForm is closed with Close().
// The text of every message box seen is recorded, in order (messages()).
//
//   ModalDriver modals;
//   modals.onNextModal([](QWidget *w) { QTest::mouseClick(w->findChild<QPushButton *>(...), ...); });
//   QTest::mouseClick(Form1->ToolButton4, Qt::LeftButton);
//   QCOMPARE(modals.messages(), QStringList{"..."});

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class TForm;

class ModalDriver : public QObject
{
    Q_OBJECT
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QString details; // behind the box's details button
    };

    explicit ModalDriver(QObject *parent = nullptr);
    ~ModalDriver() override;

    // The action for the next modal window that appears (in the order queued).
    void onNextModal(std::function<void(QWidget *)> action);
    // How message boxes without a queued action are answered.
    void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    QMessageBox::StandardButton answer() const { return answer_; }

    // Texts of the message boxes seen so far; take clears them.
    QStringList messages() const;
    QStringList takeMessages();
    const QList<Box> &boxes() const { return boxes_; }
    // Modal windows handled so far (message boxes included).
    int handled() const { return handled_; }
    int pendingActions() const { return int(actions_.size()); }

    // Opens `window` as a modal window with `open` and runs `inside` while it is
    // shown. The window is closed afterwards whatever `inside` did, so a failed
    // check cannot leave the test waiting on it. True when it was this window
    // that showed, modal, and it is closed again.
    bool whileShown(TForm *window, const std::function<void()> &open,
                    const std::function<void()> &inside);

    // Clicks the button with this standard role in a message box.
    static void answerBox(QWidget *box, QMessageBox::StandardButton button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void poll();
    void answerDefault(QWidget *modal);

    QTimer timer_;
    std::deque<std::function<void(QWidget *)>> actions_;
    QMessageBox::StandardButton answer_ = QMessageBox::Ok;
    QList<Box> boxes_;
    int handled_ = 0;
    quint64 showSerial_ = 0;
};
