#pragma once
// Window toolkit: the form base, the application object, the event-handler
// guard, the error box and the message window.
//
// Every window derives from TForm. Every event handler is entered through
// guarded() (onEvent() connects a signal that way): a failure ends the handler,
// is shown in the error box, and the message loop goes on.

#include "../data/DataError.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

class QEventLoop;

enum TBorderStyle {
    bsSizeable, // frame can be dragged; minimise, maximise, close
    bsSingle,   // the designed size, but minimise, maximise and close
    bsDialog    // fixed size, close button only, no icon
};

enum TPosition {
    poScreenCenter,
    poDefault // where the window system places a new window
};

// Base of every window. Hidden on close, never destroyed while the program runs.
// No button is a default button: Enter presses only the focused button. Escape
// closes nothing unless the window names the button it presses
// (setEscapeButton(), for the windows added since the first six).
class TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);

    void setCaption(const QString &caption) { setWindowTitle(caption); }
    QString Caption() const { return windowTitle(); }
    // The size inside the frame. Fixed for bsDialog; for bsSingle the size the
    // window keeps whenever it is neither maximised nor minimised.
    void setClientSize(int width, int height);
    // Without setClientSize first, the size the window has now (the one its
    // .ui file gave) is the designed size.
    void setBorderStyle(TBorderStyle style);
    TBorderStyle BorderStyle() const { return border_; }
    void setPosition(TPosition position) { position_ = position; }
    // The button Escape presses, as if clicked: the window's "Отмена".
    void setEscapeButton(QAbstractButton *button) { escapeButton_ = button; }
    // Outer width, frame included.
    int Width() const;

    // Shows the window and runs until it is hidden; the other windows take no
    // input meanwhile. Returns at once when the window is already visible.
    int ShowModal();
    bool Modal() const { return modalLoop_ != nullptr; }
    // Deferred: the close handler runs after the calling handler has returned;
    // several calls before then close once.
    void Close();

    // Run by the application right after the global reference is set.
    virtual void FormCreate(QObject * /*Sender*/) {}

signals:
    // The window was closed (the close handler succeeded) and hidden.
    void closed();

protected:
    // Runs on every way of closing; a failure is shown and keeps the window open.
    // From the second failure in a row on, the error box also offers to close
    // the window anyway, so that no window ever traps the user.
    virtual void FormClose(QObject * /*Sender*/) {}
    // Runs on every size report of the window.
    virtual void FormResize(QObject * /*Sender*/) {}

    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeOnScreen();
    void keepAboveOpener();
    // Shows a failure of the close handler; true when the user closes anyway.
    bool closeFailed(const Exception &failure);
    void keepDesignedSize();
    void reportSize();

    TBorderStyle border_ = bsSizeable;
    QSize designed_;
    int reportedFrame_ = -1; // the frame's width at the last size report
    TPosition position_ = poScreenCenter;
    QEventLoop *modalLoop_ = nullptr;
    QPointer<QAbstractButton> escapeButton_;
    bool closePending_ = false;
    bool placed_ = false;
    int closeFailures_ = 0; // failures of the close handler in a row
};

class TApplication : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Needs the QApplication. Loads the program's pictures and icon.
    void Initialize();
    // Creates the window and sets the reference, then runs its creation handler
    // (a failure there is shown and creation goes on). A failure while the
    // window is built leaves the reference empty and propagates.
    // The first form created is the main one.
    template <class T>
    void CreateForm(T *&reference)
    {
        reference = nullptr;
        T *form = new T();
        reference = form;
        registerForm(form);
        guarded([form] { form->FormCreate(form); });
    }
    // Shows the main window as designed.
    void ShowMainForm();
    // Shows the main window and runs the message loop until it closes.
    int Run();
    // The error box: critical icon, owned by the active window, the title as
    // caption, one OK button; the text by errorBoxText(), the failure's
    // details (the engine's own words) behind the box's details button.
    void ShowException(const Exception &failure);
    // The error box with a second choice beside OK: close the window anyway,
    // explained by `offer`. True when the user took it.
    bool ShowExceptionOfferingClose(const Exception &failure, const QString &offer);

    // The program file's name without folder and extension, the first letter
    // in upper case and the rest in lower case ("stellana" gives "Stellana").
    QString Title() const;
    void setTitle(const QString &title) { title_ = title; }
    TForm *MainForm() const { return mainForm_; }
    // Forgets the windows (they were destroyed); the next created is the main one.
    void ForgetForms();

private:
    // Not static inside the template, so that guarded() is visible here.
    static bool guarded(const std::function<void()> &handler) noexcept;
    void registerForm(TForm *form);
    QString title_;
    QPointer<TForm> mainForm_;
};

extern TApplication *Application;

// The title made from a program file path ("/usr/bin/stellana" -> "Stellana").
QString titleFromProgramFile(const QString &path);

// The error box text: a full stop is added when the message is not empty and
// its last character has a higher code than ".".
QString errorBoxText(const QString &message);

// Qt's own texts (context menus of text fields, message-box buttons, standard
// dialogs) in Russian, as every other text of the program, whatever the
// system's language: Qt's catalogue, the few texts it lacks, the default
// locale (file types and dates in the file dialog), and Qt's own file dialog
// where the system's would speak another language. Needs the QApplication;
// once is enough.
void loadQtTranslation();

// Message window: the text, the application's title as caption, no icon, OK,
// centred on the screen. Returns when it is closed.
void ShowMessage(const QString &text);

// Runs an event handler. A failure ends it, is shown in the error box, and
// false is returned; nothing propagates into Qt. A thrown object that is not an
// Exception is shown with an empty message.
bool guarded(const std::function<void()> &handler) noexcept;

// Connects a signal to a handler entered through the guard. The handler takes
// no arguments (capture what it needs).
template <class Sender, class Signal, class Handler>
QMetaObject::Connection onEvent(Sender *sender, Signal signal, QObject *context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler] { guarded(handler); });
}

// Fonts and colours the windows share.
namespace look {
// "Tahoma" at 11 pixels, else the system's sans font.
QFont windowFont();
// "Lucida Console" bold at 16 pixels, else a monospaced font with Cyrillic.
QFont gridFont();
} // namespace look
