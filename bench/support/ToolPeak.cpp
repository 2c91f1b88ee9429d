#include "ToolPeak.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchsupport {
namespace {

const char peakOption[] = "--peak-memory-of";

} // namespace

int runPeakProbe(int argc, char **argv)
{
    if (argc <= 2 || std::strcmp(argv[1], peakOption) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    std::printf("%lld\n", static_cast<long long>(usage.ru_maxrss) * 1024);
    return 0;
}

qint64 toolPeakMemory(const QString &program, const QStringList &arguments)
{
    QProcess helper;
    helper.start(QCoreApplication::applicationFilePath(),
                 QStringList{QString::fromLatin1(peakOption), program} + arguments);
    if (!helper.waitForFinished(600000) || helper.exitCode() != 0)
        return -1;
    return helper.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace benchsupport
