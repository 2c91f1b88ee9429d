#include "ProgramFixture.h"
#include "TestSettings.h"

#include "data/UserSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include "Runner.h"
#include "Startup.h"
#include "Unit1.h"

#include <QDir>
#include <QTest>

ProgramFixture::ProgramFixture(const QList<PlaceRow> &places, const QList<BookRow> &books,
                               const QString &fileName)
    : previousDir_(QDir::currentPath()), catalogue_(places, books, fileName)
{
    QDir::setCurrent(catalogue_.folder());
    // The user's settings in a folder of the test run's own, set before the
    // first settings are read (Qt keeps the path from then on); each test
    // starts with what the windows remember cleared.
    static QTemporaryDir config;
    static const bool configSet = (keepUserSettingsIn(config.path()), true);
    Q_UNUSED(configSet);
    userSettings()->remove(QStringLiteral("editor"));
    userSettings()->remove(QStringLiteral("list"));
}

ProgramFixture::~ProgramFixture()
{
    stop();
    // Members are destroyed after this body, so the catalogue's folder is no longer the working
    // directory when catalogue_ goes.
    QDir::setCurrent(previousDir_);
}

void ProgramFixture::create()
{
    // Set before the start-up, so stop() still destroys the windows if it throws half-way.
    started_ = true;
    startup::initialize();
    startup::createWindows();
}

void ProgramFixture::start()
{
    started_ = true;
    startup::start();
    if (Form1 && !QTest::qWaitForWindowExposed(Form1))
        qWarning("the main window was not exposed");
    // The opening's check of the rows runs in the background: tests begin
    // once it has ended, so that what they see of the file is theirs.
    QCoreApplication::processEvents();
    for (int waited = 0; runner::busy() && waited < 10000; waited += 5)
        QTest::qWait(5);
}

void ProgramFixture::stop()
{
    if (!started_)
        return;
    started_ = false;
    startup::destroyWindows();
    // Deferred deletions and closes of the windows run before the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool selectBookRow(const QString &key)
{
    TADOQuery *list = Form1->ADOQuery1;
    for (int row = 0; row < list->RecordCount(); ++row) {
        // Rows count from 0; without a match the list stays on its last row.
        list->setRecNo(row);
        if (Form1->DBEdit1->text() == key)
            return true;
    }
    return false;
}
