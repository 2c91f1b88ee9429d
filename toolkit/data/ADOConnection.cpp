// TADOConnection: one connection to an SQLite file, and how it waits for a
// lock another program holds.

#include "ADO.h"
#include "EngineCalls.h"
#include "FoldingLike.h"
#include "RunningWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

using engine::raise;
using engine::raiseEngine;
using engine::Statement;

namespace {

// A wait for a lock longer than this is told (the busy cursor).
constexpr qint64 kMomentMs = 100;

// TSingleLockWait: how many are alive, and whether a wait ran out meanwhile.
// One thread uses connections.
int singleWaitScopes = 0;
bool singleWaitRanOut = false;

} // namespace

TADOConnection::TADOConnection(QObject *parent) : QObject(parent) {}

TADOConnection::~TADOConnection()
{
    // A query told of the close may leave, or another one may be deleted:
    // each is taken off the list before it hears of it.
    while (!queries_.isEmpty()) {
        const QPointer<TADOQuery> query = queries_.takeFirst();
        query->connectionClosing();
        if (query && query->connection_ == this)
            query->connection_ = nullptr;
    }
    db_.reset();
}

void TADOConnection::setConnectionString(const QString &text)
{
    if (text == connectionString_)
        return;
    setConnected(false);
    connectionString_ = text;
}

QString TADOConnection::DataSource() const
{
    // key=value;key=value, a value possibly in double quotes ("" is empty).
    const QString &text = connectionString_;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        QString value;
        if (j < text.size() && text.at(j) == QLatin1Char('"')) {
            ++j;
            while (j < text.size()) {
                if (text.at(j) == QLatin1Char('"')) {
                    if (j + 1 < text.size() && text.at(j + 1) == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text.at(j++);
            }
            const qsizetype semi = text.indexOf(QLatin1Char(';'), j);
            j = semi < 0 ? text.size() : semi;
        } else {
            const qsizetype semi = text.indexOf(QLatin1Char(';'), j);
            const qsizetype stop = semi < 0 ? text.size() : semi;
            value = text.mid(j, stop - j).trimmed();
            j = stop;
        }
        if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            return value.isEmpty() ? QString() : QDir::current().absoluteFilePath(value);
        i = j + 1;
    }
    return QString();
}

void TADOConnection::setBusyTimeout(int milliseconds)
{
    busyTimeoutMs_ = milliseconds;
}

int TADOConnection::lockWaitHandler(void *connection, int attempt)
{
    return static_cast<TADOConnection *>(connection)->waitForLock(attempt) ? 1 : 0;
}

// The engine calls this each time a statement finds the file locked; true
// means try again. Short sleeps first: another copy's write is usually over
// within milliseconds.
bool TADOConnection::waitForLock(int attempt)
{
    if (attempt == 0) {
        if (singleWaitRanOut || busyTimeoutMs_ <= 0)
            return false;
        // On the window's thread, the lock is held by this program's own long
        // work, to its end: the window is not frozen waiting, the failure
        // names the work instead.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()
            && !work::writingJob().isEmpty())
            return false;
        ++lockWaits_;
        waitClock_.start();
        waitTold_ = false;
    }
    const qint64 waited = waitClock_.elapsed();
    if (keepWaiting_ && !keepWaiting_())
        return false;
    if (waited >= busyTimeoutMs_) {
        if (singleWaitScopes > 0)
            singleWaitRanOut = true;
        return false;
    }
    if (!waitTold_ && waited >= kMomentMs) {
        waitTold_ = true;
        emit waitingForLock();
    }
    static constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int step = attempt < int(std::size(delays)) ? delays[attempt] : 100;
    sqlite3_sleep(int(std::min<qint64>(step, busyTimeoutMs_ - waited)));
    return true;
}

TSingleLockWait::TSingleLockWait()
{
    ++singleWaitScopes;
}

TSingleLockWait::~TSingleLockWait()
{
    if (--singleWaitScopes == 0)
        singleWaitRanOut = false;
}

QString TADOConnection::openFailureMessage(const QString &path, int /*engineCode*/,
                                           const QString &engineMessage) const
{
    if (engineMessage.contains(path))
        return engineMessage;
    return engineMessage + QStringLiteral(": ") + QDir::toNativeSeparators(path);
}

QString TADOConnection::failureMessage(const TFailure &failure) const
{
    return failure.engineMessage;
}

SqliteConnection TADOConnection::openFile(const QString &path)
{
    sqlite3 *raw = nullptr;
    // Never SQLITE_OPEN_CREATE: a missing catalogue is an error, not a new file.
    int rc = sqlite3_open_v2(engine::filePath(path).constData(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteConnection db(raw);
    auto fail = [&](int code) {
        if (db && (sqlite3_extended_errcode(db.get()) & 0xFF) == (code & 0xFF))
            code = sqlite3_extended_errcode(db.get());
        const QString engineMessage = db ? QString::fromUtf8(sqlite3_errmsg(db.get()))
                                         : QString::fromUtf8(sqlite3_errstr(code));
        const QString message = openFailureMessage(path, code, engineMessage);
        throw EDatabaseError(message, code, message == engineMessage ? QString() : engineMessage);
    };
    if (rc != SQLITE_OK)
        fail(rc);
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_handler(db.get(), &TADOConnection::lockWaitHandler, this);

    // Reading the schema is what tells a file that is not a database (or one
    // locked by another process) at connect time rather than at the first query.
    sqlite3_stmt *check = nullptr;
    rc = sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM sqlite_master", -1, &check, nullptr);
    Statement guard(check);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK)
        fail(rc);
    rc = sqlite3_exec(db.get(), "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raiseEngine(db.get(), rc);
    return db;
}

void TADOConnection::setConnected(bool connected)
{
    if (connected == Connected())
        return;
    if (!connected) {
        // Queries first: a row being inserted or changed is dropped unwritten.
        // Only those still attached: one told earlier may have dropped another.
        const auto queries = queries_;
        for (TADOQuery *query : queries) {
            if (queries_.contains(query))
                query->connectionClosing();
        }
        rowsWrittenBefore_ += sqlite3_total_changes64(db_.get());
        db_.reset();
        emit connectedChanged(false);
        return;
    }

    const QString path = DataSource();
    if (path.isEmpty())
        raise(QStringLiteral("В строке соединения не указан файл базы данных"));

    SqliteConnection db = openFile(path);
    checkOpened(db.get(), path);
    registerFoldingLike(db.get());

    db_ = std::move(db);
    emit connectedChanged(true);
}

qint64 TADOConnection::rowsWritten() const
{
    return rowsWrittenBefore_ + (db_ ? sqlite3_total_changes64(db_.get()) : 0);
}

void TADOConnection::attach(TADOQuery *query)
{
    if (!queries_.contains(query))
        queries_.append(query);
}

void TADOConnection::detach(TADOQuery *query)
{
    queries_.removeAll(query);
}
