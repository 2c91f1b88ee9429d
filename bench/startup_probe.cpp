// The program's start-up exactly as it runs (the same start-up code on the
// "db.mdb" of the working folder), cut short once the main window is on screen:
// when it is first exposed and that exposure has been handled, "shown" goes to
// standard output and the program quits as if the window had been closed.
// Only the start-up benchmark runs it; the program itself has no such mode.

#include "Startup.h"
#include "Unit1.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

class FirstExposure : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!seen_ && event->type() == QEvent::Expose && Form1 && watched == Form1->windowHandle()
            && Form1->windowHandle()->isExposed()) {
            seen_ = true;
            // After the exposure is handled, the first picture painted included.
            QTimer::singleShot(0, qApp, [] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    FirstExposure watch;
    application.installEventFilter(&watch);
    return startup::run();
}
