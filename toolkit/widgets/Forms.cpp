#include "Forms.h"
#include "EitherLayout.h"
#include "FitToScreen.h"
#include "InputCleaning.h"
#include "MenuEntryAccessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

namespace {
TApplication theApplication;
}

TApplication *Application = &theApplication;

// ---------------------------------------------------------------------------
// Fonts

namespace look {

QFont windowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"),
                      QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    font.setPixelSize(11);
    return font;
}

QFont gridFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Lucida Console"), QStringLiteral("DejaVu Sans Mono"),
                      QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

} // namespace look

// ---------------------------------------------------------------------------
// TForm

// ---------------------------------------------------------------------------
// Windows as a screen reader sees them

namespace {

// A plain widget window would be announced as a mere filler. The main window
// is announced as a frame and every other as a dialog, so that a screen reader
// reads out a dialog's text (the delete confirmation's question) as it opens.
class FormAccessible : public QAccessibleWidget
{
public:
    explicit FormAccessible(QWidget *form) : QAccessibleWidget(form) {}

    QAccessible::Role role() const override
    {
        const bool main = Application && Application->MainForm() == widget();
        return main ? QAccessible::Window : QAccessible::Dialog;
    }
};

QAccessibleInterface *formAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TForm") && object && object->isWidgetType())
        return new FormAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

TForm::TForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    static const bool announcedAsWindows = [] {
        QAccessible::installFactory(formAccessible);
        return true;
    }();
    Q_UNUSED(announcedAsWindows);
    setFont(look::windowFont());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);
}

namespace {

// A picture with nothing in it: window managers that draw a window's icon
// whatever its hints say (openbox among them) then draw nothing.
QIcon noIcon()
{
    QIcon icon;
    for (int side : {16, 32, 48}) {
        QPixmap empty(side, side);
        empty.fill(Qt::transparent);
        icon.addPixmap(empty);
    }
    return icon;
}

} // namespace

void TForm::setClientSize(int width, int height)
{
    designed_ = QSize(width, height);
    switch (border_) {
    case bsSizeable:
        resize(designed_);
        break;
    case bsSingle:
        setMinimumSize(designed_);
        resize(designed_);
        break;
    case bsDialog:
        setFixedSize(designed_);
        break;
    }
}

void TForm::setBorderStyle(TBorderStyle style)
{
    border_ = style;
    if (!designed_.isValid())
        designed_ = size();
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    switch (style) {
    case bsSizeable:
        flags |= Qt::WindowMinMaxButtonsHint;
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        break;
    case bsSingle:
        // Window managers offer maximising only to a window they may resize;
        // dragging the border is undone by keepDesignedSize().
        flags |= Qt::WindowMinMaxButtonsHint;
        setMinimumSize(designed_);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        break;
    case bsDialog:
        // No window menu: window managers that follow the hints then show
        // neither the icon nor the menu button.
        flags = (flags & ~(Qt::Window | Qt::WindowSystemMenuHint)) | Qt::Dialog;
        setFixedSize(designed_);
        setWindowIcon(noIcon());
        break;
    }
    setWindowFlags(flags);
}

// A window of single border is maximised like any other but otherwise keeps
// its designed size: a drag of its border springs back. Looked at once the
// window system has reported the state that came with the size, since a
// maximised size may arrive before the maximised state.
void TForm::keepDesignedSize()
{
    if (border_ != bsSingle)
        return;
    QTimer::singleShot(0, this, [this] {
        const Qt::WindowStates free = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
        if (!(windowState() & free) && size() != designed_)
            resize(designed_);
    });
}

void TForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        keepDesignedSize();
}

namespace {

// While a modal window is shown, it and the windows it blocks (message boxes
// included) are one program to the user: minimising any of them minimises all,
// and restoring any of them restores all, with the modal window on top and
// active. A modal window minimised alone would leave the others looking usable
// while they take no input. Only what the window system reports (title-bar
// buttons, the task list) is followed: the program's own changes come back
// from the window system later and may then be out of date.
class MinimisedTogether : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange && event->spontaneous() && !following_
            && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
            auto *window = static_cast<QWidget *>(watched);
            const bool minimised = window->windowState() & Qt::WindowMinimized;
            const bool was = static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized;
            if (minimised != was && QApplication::activeModalWidget())
                follow(window, minimised);
        }
        return false;
    }

private:
    void follow(QWidget *source, bool minimised)
    {
        following_ = true;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            const Qt::WindowType type = window->windowType();
            if (window == source || !window->isVisible() || type == Qt::Popup || type == Qt::ToolTip)
                continue;
            const Qt::WindowStates state = window->windowState();
            window->setWindowState(minimised ? state | Qt::WindowMinimized : state & ~Qt::WindowMinimized);
        }
        // The modal window on top and active, and again once the window system
        // has dealt with the restored windows, whose reports may take the
        // activation away meanwhile.
        if (!minimised) {
            activateModal();
            QTimer::singleShot(100, this, [] { activateModal(); });
        }
        following_ = false;
    }

    static void activateModal()
    {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        }
    }

    bool following_ = false;
};

} // namespace

int TForm::Width() const
{
    return frameGeometry().width();
}

// Window managers keep a window above its transient parent and out of the
// task list; without it a modal window can fall behind the blocked window.
void TForm::keepAboveOpener()
{
    QWidget *opener = QApplication::activeWindow();
    if (!opener || opener == this)
        opener = Application ? Application->MainForm() : nullptr;
    if (!opener || opener == this || !opener->windowHandle())
        return;
    winId(); // the native window must exist to be given a parent
    if (QWindow *window = windowHandle())
        window->setTransientParent(opener->windowHandle());
}

int TForm::ShowModal()
{
    if (isVisible())
        return 0;
    QEventLoop loop;
    modalLoop_ = &loop;
    setWindowModality(Qt::ApplicationModal);
    keepAboveOpener();
    show();
    raise();
    activateWindow();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
    return 0;
}

void TForm::Close()
{
    if (closePending_)
        return;
    closePending_ = true;
    QTimer::singleShot(0, this, [this] {
        closePending_ = false;
        if (isVisible())
            close();
    });
}

void TForm::closeEvent(QCloseEvent *event)
{
    bool closing = false;
    try {
        try {
            FormClose(this);
            closing = true;
        } catch (const Exception &failure) {
            closing = closeFailed(failure);
        } catch (...) {
            closing = closeFailed(Exception(QString()));
        }
    } catch (...) {
        // Showing the failure failed (out of memory): the window stays open.
    }
    if (closing) {
        closeFailures_ = 0;
        event->accept();
        QTimer::singleShot(0, this, [this] { emit closed(); });
    } else {
        event->ignore();
    }
}

bool TForm::closeFailed(const Exception &failure)
{
    if (++closeFailures_ < 2) {
        Application->ShowException(failure);
        return false;
    }
    return Application->ShowExceptionOfferingClose(
        failure, QStringLiteral("Окно «%1» осталось открытым, чтобы введённое в нём не пропало. "
                                "Его можно закрыть и так, кнопкой «Закрыть окно»: тогда "
                                "несохранённый текст в нём будет потерян, а список книг "
                                "обновится, когда каталог снова станет доступен (F5).")
                     .arg(Caption()));
}

void TForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    keepDesignedSize();
    reportSize();
}

void TForm::reportSize()
{
    reportedFrame_ = Width() - width();
    guarded([this] { FormResize(this); });
}

// A window manager puts its frame around a window only once it is shown, so
// the outer size grows then without any resize. It is reported like a resize,
// so that the size handler sees at start-up the outer width that every later
// report shows.
void TForm::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible() && reportedFrame_ >= 0 && Width() - width() != reportedFrame_)
        reportSize();
}

void TForm::showEvent(QShowEvent *event)
{
    // Plain widgets ignore Enter on a push button unless it is auto-default;
    // outside a dialog that makes Enter press the focused button and nothing else.
    // A default button is left alone: auto-default, it would lose its mark for
    // good once the focus left it, and it presses on Enter without.
    for (QPushButton *button : findChildren<QPushButton *>())
        if (!button->isDefault())
            button->setAutoDefault(true);
    if (!placed_) {
        placed_ = true;
        placeOnScreen();
    }
    closeFailures_ = 0;
    QWidget::showEvent(event);
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    // Only what the focused control leaves: an open list closes first.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && escapeButton_
        && escapeButton_->isVisible() && escapeButton_->isEnabled()) {
        escapeButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm::placeOnScreen()
{
    // The frame the window manager will draw, as the last window showed it.
    static QSize lastFrame(8, 32);
    const QSize drawn = frameGeometry().size() - size();
    if (!drawn.isEmpty())
        lastFrame = drawn;
    fitToScreen(this, lastFrame.width(), lastFrame.height());
    if (position_ != poScreenCenter)
        return;
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
}

void TForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (modalLoop_ && !event->spontaneous())
        modalLoop_->quit();
}

// ---------------------------------------------------------------------------
// TApplication

void TApplication::Initialize()
{
    // A window closed by the user is hidden; the program ends when the main
    // window closes, not when the last visible one does.
    QApplication::setQuitOnLastWindowClosed(false);
    static MinimisedTogether *const minimisedTogether = [] {
        auto *filter = new MinimisedTogether(qApp);
        qApp->installEventFilter(filter);
        return filter;
    }();
    Q_UNUSED(minimisedTogether);
    answerMnemonicsInEitherLayout();
    fitEveryWindowToScreen();
    dropUnwantedCharactersOnInput();
    tellMenuShortcuts();
}

void TApplication::registerForm(TForm *form)
{
    if (!mainForm_) {
        mainForm_ = form;
        connect(form, &TForm::closed, qApp, &QCoreApplication::quit);
        // The window exists on screen (hidden) once its creation is complete.
        form->winId();
    }
}

void TApplication::ForgetForms()
{
    mainForm_ = nullptr;
}

void TApplication::ShowMainForm()
{
    if (mainForm_)
        mainForm_->show();
}

int TApplication::Run()
{
    ShowMainForm();
    return QCoreApplication::exec();
}

bool TApplication::guarded(const std::function<void()> &handler) noexcept
{
    return ::guarded(handler);
}

QString titleFromProgramFile(const QString &path)
{
    const QString name = QFileInfo(path).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString TApplication::Title() const
{
    if (!title_.isEmpty())
        return title_;
    return titleFromProgramFile(QCoreApplication::applicationFilePath());
}

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

namespace {

// Returns true when the close offer was taken.
bool showErrorBox(const Exception &failure, const QString &closeOffer)
{
    QMessageBox box(QMessageBox::Critical, Application->Title(), errorBoxText(failure.Message()),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setEscapeButton(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    if (!failure.Details().isEmpty())
        box.setDetailedText(failure.Details());
    QAbstractButton *closeAnyway = nullptr;
    if (!closeOffer.isEmpty()) {
        box.setInformativeText(closeOffer);
        closeAnyway = box.addButton(QMessageBox::Discard);
        closeAnyway->setText(QStringLiteral("Закрыть окно"));
    }
    box.exec();
    return closeAnyway && box.clickedButton() == closeAnyway;
}

} // namespace

void TApplication::ShowException(const Exception &failure)
{
    showErrorBox(failure, QString());
}

bool TApplication::ShowExceptionOfferingClose(const Exception &failure, const QString &offer)
{
    return showErrorBox(failure, offer);
}

namespace {

// Qt's texts that its Russian catalogue (qtbase_ru) lacks: the type of a
// folder or drive in the file dialog's list.
class QtTextsLeftOut : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        if (qstrcmp(sourceText, "Folder") == 0)
            return QStringLiteral("Папка");
        if (qstrcmp(sourceText, "Drive") == 0)
            return QStringLiteral("Диск");
        return QString();
    }
};

} // namespace

void loadQtTranslation()
{
    static bool loaded = false;
    if (std::exchange(loaded, true))
        return;
    // The file types in the file dialog (from the system's MIME data) and its
    // dates follow the default locale, which is the system's unless set.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The system's own file dialog speaks the system's language: Qt's then.
    if (QLocale::system().language() != QLocale::Russian)
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QCoreApplication::installTranslator(new QtTextsLeftOut(qApp));
    auto *qtTexts = new QTranslator(qApp);
    // Without the translation installed (qt6-translations-l10n) they stay English.
    if (qtTexts->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(qtTexts))
        return;
    delete qtTexts;
}

void ShowMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, Application->Title(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

bool guarded(const std::function<void()> &handler) noexcept
{
    try {
        try {
            handler();
            return true;
        } catch (const EAbort &) {
            // Stopped as the user asked: nothing to say.
        } catch (const Exception &failure) {
            Application->ShowException(failure);
        } catch (...) {
            Application->ShowException(Exception(QString()));
        }
    } catch (...) {
        // Showing the failure failed (out of memory): nothing more can be done here.
    }
    return false;
}
