#pragma once
// A full disk for one child process: the files it writes cannot grow past
// `bytes`, so its writes fail (EFBIG) as they would with no room left. The
// signal that would otherwise end the process is ignored, as it stays through
// exec. CI has no small file system to fill.

#include <QProcess>

#include <csignal>
#include <sys/resource.h>

inline void limitFileSize(QProcess &process, rlim_t bytes)
{
    process.setChildProcessModifier([bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}
