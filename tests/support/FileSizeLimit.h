#pragma once
// A full disk for one child process: the files it writes cannot grow past
// `bytes`, so its writes fail (EFBIG) as they would with no room left. The
// signal that would otherwise end the process is ignored, as it stays through
// exec. CI has no small file system to fill. Windows has no such limit: a
// test that needs one starts with SKIP_WITHOUT_FILE_SIZE_LIMIT().

#include <QProcess>
#include <QTest>

#ifdef Q_OS_WIN
#define SKIP_WITHOUT_FILE_SIZE_LIMIT()                                                                         \
    QSKIP("Windows has no per-process file size limit (setrlimit) to stand in for a full disk")

inline void limitFileSize(QProcess &, qint64) {}
#else
#include <csignal>
#include <sys/resource.h>

#define SKIP_WITHOUT_FILE_SIZE_LIMIT() (void)0

inline void limitFileSize(QProcess &process, qint64 bytes)
{
    process.setChildProcessModifier([bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}
#endif
