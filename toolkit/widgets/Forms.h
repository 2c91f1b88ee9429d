#pragma once
// Window toolkit: the form base, the application object, the event-handler
// guard, the error box and the message window.

#include "../data/DataError.h"

#include <QWidget>
#include <functional>

class QEventLoop;

enum TBorderStyle {
    bsSizeable, // frame can be dragged; minimise, maximise, close
    bsSingle,   // fixed size, but minimise, maximise and close
    bsDialog    // fixed size, close button only, no icon
};

enum TPosition {
    poScreenCenter,
    poDefault // where the window system places a new window
};

// Base of every window. Hidden on close, never destroyed while the program runs.
class TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);

    void setCaption(const QString &caption) { setWindowTitle(caption); }
    QString Caption() const { return windowTitle(); }
    void setClientSize(int width, int height);
    void setBorderStyle(TBorderStyle style);
    void setPosition(TPosition position);
    // Outer width, frame included.
    int Width() const;

    // Shows the window and runs until it closes; the other windows take no input.
    int ShowModal();
    // Deferred: the close handler runs after the calling handler has returned.
    void Close();

    // Run by the application right after the global reference is set.
    virtual void FormCreate(QObject * /*Sender*/) {}

protected:
    // Runs on every way of closing; a failure is shown and keeps the window open.
    virtual void FormClose(QObject * /*Sender*/) {}
    // Runs on every size report of the window.
    virtual void FormResize(QObject * /*Sender*/) {}

    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    TPosition position_ = poScreenCenter;
    QEventLoop *modalLoop_ = nullptr;
    bool closePending_ = false;
};

class TApplication : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void Initialize();
    // Creates the window, sets the reference, then runs its creation handler
    // (a failure there is shown and creation goes on). The first form is the main one.
    template <class T>
    void CreateForm(T *&reference)
    {
        reference = new T();
        registerForm(reference);
        reference->FormCreate(reference);
    }
    // Shows the main window and runs the message loop until it closes.
    int Run();
    void ShowException(const std::exception &failure);
    void ShowException(const QString &message);

    // The program file's name without folder and extension, first letter kept,
    // the rest in lower case.
    QString Title() const;
    void setTitle(const QString &title) { title_ = title; }
    TForm *MainForm() const { return mainForm_; }

private:
    void registerForm(TForm *form);
    QString title_;
    TForm *mainForm_ = nullptr;
    QList<TForm *> forms_;
};

extern TApplication *Application;

// The error box text: a full stop is added when the message is not empty and
// its last character has a higher code than ".".
QString errorBoxText(const QString &message);

// Message window: the text, the application's title as caption, no icon, OK.
void ShowMessage(const QString &text);

// Runs an event handler. A failure ends it, is shown in the error box, and
// false is returned; nothing propagates into Qt.
bool guarded(const std::function<void()> &handler) noexcept;

// Connects a signal to a handler entered through the guard.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection onEvent(Sender *sender, Signal signal, QObject *context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler] { guarded(handler); });
}
