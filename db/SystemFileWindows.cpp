/*
 * Carries out the same file calls through the wide Windows functions and returns GetLastError()
 * values, which the predicates sort into kinds. LockedFile keeps a lock on one agreed byte through
 * an open handle; the other functions hold no state, and Handle closes what they open. Both
 * renames are written through, which is why flushFolder has nothing to do, and moveReplacing
 * rewrites one ambiguous error so that isHeldOpen can recognise it.
 */
#include "SystemFile.h"

#include <QDir>

#include <algorithm>
#include <iterator>

#include <windows.h>

namespace systemfile {

namespace {

// Paths as Windows' wide calls take them: any letters, backslashes.
std::wstring name(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// The writer's lock: one byte far past the end of any file, where SQLite's
// own locks (around 1 GiB) never come and no one reads.
OVERLAPPED lockPlace()
{
    // create and takeOver must lock the same byte, or they would not see each other. OffsetHigh is
    // the upper half of the offset, which makes it 0x7FFFFFFF00000000.
    OVERLAPPED place{};
    place.OffsetHigh = 0x7fffffff;
    return place;
}

// Sharing everything lets others read, write, rename or delete the file while a handle of ours is
// open.
const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Handle
{
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (valid())
            CloseHandle(handle_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool close()
    {
        // Forgotten first, so that the destructor does not close the handle a second time.
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

Error lastError()
{
    return Error(GetLastError());
}

} // namespace

QString words(Error error)
{
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the system makes the buffer and stores its address in text, hence the
    // cast; LocalFree must release it. IGNORE_INSERTS is needed because no arguments are passed
    // for placeholders in the message.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // The message ends in a line break, which has to go before the full stops can be found at the
    // end.
    QString said = length ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    LocalFree(text);
    while (said.endsWith(QLatin1Char('.')))
        said.chop(1);
    // A code the system has no words for, say 99999, gives "ошибка Windows 99999".
    return said.isEmpty() ? QStringLiteral("ошибка Windows %1").arg(error) : said;
}

// Shared by isDiskFull and saysDiskFull, so a code added here counts in both.
const Error diskFullErrors[] = {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, ERROR_FILE_TOO_LARGE,
                                1295 /* ERROR_DISK_QUOTA_EXCEEDED, which mingw's headers lack */};

bool isDiskFull(Error error)
{
    return std::find(std::begin(diskFullErrors), std::end(diskFullErrors), error) != std::end(diskFullErrors);
}

bool saysDiskFull(const QString &qtErrorString)
{
    for (const Error error : diskFullErrors)
        if (qtErrorString == qt_error_string(error))
            return true;
    return false;
}

bool isExisting(Error error)
{
    // CreateFileW with CREATE_NEW reports the second code, MoveFileExW the first.
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

bool isHeldOpen(Error error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

Error LockedFile::create(const QString &path)
{
    close();
    // Read access only: the writer opens the file for writing beside this handle.
    const HANDLE file = CreateFileW(name(path).c_str(), GENERIC_READ, shareAll, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    // Never contended: the file is new. Released when the process ends, however it ends.
    OVERLAPPED place = lockPlace();
    LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place);
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return 0;
}

Error LockedFile::takeOver(const QString &path)
{
    close();
    // OPEN_REPARSE_POINT opens a link itself, not the file it points to.
    const HANDLE file = CreateFileW(name(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    OVERLAPPED place = lockPlace();
    if (GetFileType(file) != FILE_TYPE_DISK
        || !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
        // For a wrong file type LockFileEx was never called and left no error, so one is chosen
        // here. It is kept before CloseHandle can change the last error.
        const Error error = GetFileType(file) != FILE_TYPE_DISK ? Error(ERROR_INVALID_HANDLE) : lastError();
        CloseHandle(file);
        return error;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return 0;
}

void LockedFile::close()
{
    // INVALID_HANDLE_VALUE is also -1, so no open handle is mistaken for "none". Closing releases
    // the lock.
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

Error flush(const QString &path)
{
    // FlushFileBuffers needs write access, though nothing is written.
    Handle file(CreateFileW(name(path).c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return lastError();
    if (!FlushFileBuffers(file.get()) || !file.close())
        return lastError();
    return 0;
}

Error flushFolder(const QString &)
{
    return 0; // the renames below are written through
}

Error moveNoReplace(const QString &from, const QString &to)
{
    // Without REPLACE_EXISTING an existing target makes the call fail. Without COPY_ALLOWED a move
    // to another volume fails too, instead of becoming a copy that is not one step.
    if (MoveFileExW(name(from).c_str(), name(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    return lastError();
}

Error moveReplacing(const QString &from, const QString &to)
{
    if (MoveFileExW(name(from).c_str(), name(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    const Error error = lastError();
    if (error != ERROR_ACCESS_DENIED)
        return error;
    // Windows says "access denied" when a program holds the target open
    // without letting others remove it (as SQLite does with a catalogue):
    // tell that from a lack of rights.
    Handle target(CreateFileW(name(to).c_str(), DELETE, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
    // Only a sharing violation on this trial opening changes the answer. If the target opens, or
    // fails otherwise, the first "access denied" stands.
    return !target.valid() && GetLastError() == ERROR_SHARING_VIOLATION ? Error(ERROR_SHARING_VIOLATION) : error;
}

bool isCancelled(Error error)
{
    return error == ERROR_CANCELLED;
}

Error writeWhole(const QString &path, const unsigned char *bytes, std::int64_t size,
                 const std::function<bool()> &keepGoing)
{
    // TRUNCATE_EXISTING fails when the file is missing, and empties it before the first question
    // to keepGoing; a cancelled write therefore leaves it empty or partly written.
    Handle file(CreateFileW(name(path).c_str(), GENERIC_WRITE, shareAll, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return lastError();
    // With keepGoing, 40 MB goes in pieces of 16, 16 and 8 MB with a question before each. Without
    // it a piece is up to 1 GB, which still fits the DWORD that WriteFile takes.
    const std::int64_t piece = keepGoing ? std::int64_t(16) << 20 : std::int64_t(1) << 30;
    for (std::int64_t done = 0; done < size;) {
        if (keepGoing && !keepGoing())
            return Error(ERROR_CANCELLED);
        DWORD wrote = 0;
        const DWORD chunk = DWORD(std::min<std::int64_t>(size - done, piece));
        if (!WriteFile(file.get(), bytes + done, chunk, &wrote, nullptr))
            return lastError();
        // Success with nothing written would repeat forever.
        if (wrote == 0)
            return Error(ERROR_WRITE_FAULT);
        done += wrote;
    }
    // Closed by hand so that a failure to close is reported; the earlier returns leave closing to
    // the destructor.
    return file.close() ? 0 : lastError();
}

} // namespace systemfile
