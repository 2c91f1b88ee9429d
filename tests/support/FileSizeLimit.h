#pragma once
// Limits for one child process, standing in for what CI cannot arrange: a
// full disk (the files it writes cannot grow past a size, so its writes fail
// with EFBIG as they would with no room left; the signal that would otherwise
// end the process is ignored, as it stays through exec), and little memory
// (it may map no more than so much). Windows has no such limits: a test that
// needs one starts with SKIP_WITHOUT_PROCESS_LIMITS().

#include <QProcess>
#include <QTest>

#ifdef Q_OS_WIN
#define SKIP_WITHOUT_PROCESS_LIMITS()                                                                          \
    QSKIP("Windows has no per-process limits (setrlimit) of file size or memory")

inline void limitChild(QProcess &, qint64, qint64 = 0) {}
#else
#include <csignal>
#include <sys/resource.h>

#define SKIP_WITHOUT_PROCESS_LIMITS() (void)0

// No limit where a size is 0.
inline void limitChild(QProcess &process, qint64 fileSize, qint64 addressSpace = 0)
{
    if (fileSize <= 0 && addressSpace <= 0)
        return;
    process.setChildProcessModifier([fileSize, addressSpace] {
        if (fileSize > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(fileSize), rlim_t(fileSize)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (addressSpace > 0) {
            const rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
    });
}
#endif

inline void limitFileSize(QProcess &process, qint64 bytes)
{
    limitChild(process, bytes);
}
