#include "BusyCursor.h"

#include "data/ADO.h"

#include <QApplication>
#include <QTimer>

void showBusyCursorWhileWaiting(TADOConnection *connection)
{
    QObject::connect(connection, &TADOConnection::waitingForLock, connection, [] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The wait itself gives no sign when it ends well; the handler that
        // waited is over by the time a message loop runs again.
        QTimer::singleShot(0, qApp, [] { QApplication::restoreOverrideCursor(); });
    });
}
