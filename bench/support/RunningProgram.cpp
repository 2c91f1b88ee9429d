/*
 * Starts the program's windows inside a chosen working folder, handles events until the main one
 * is exposed, and on destruction takes the windows down before returning to the earlier folder.
 */
#include "RunningProgram.h"

#include "Startup.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWindow>

namespace benchsupport {

bool exposed(QWidget *window)
{
    return window && window->windowHandle() && window->windowHandle()->isExposed();
}

RunningProgram::RunningProgram(const QString &folder) : previousDir_(QDir::currentPath())
{
    QDir::setCurrent(folder);
    startup::initialize();
    startup::createWindows();
    Application->ShowMainForm();
    QElapsedTimer waited;
    waited.start();
    while (!exposed(Form1) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

RunningProgram::~RunningProgram()
{
    startup::destroyWindows();
    // Objects handed to deleteLater() go now, while the folder is still current.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir::setCurrent(previousDir_);
}

} // namespace benchsupport
