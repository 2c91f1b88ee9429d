/*
 * Measures a tool's peak memory by way of a second, fresh process of this same executable.
 * toolPeakMemory() starts it with a special option; there runPeakProbe() recognises the option,
 * runs the tool as its child and prints one number, which toolPeakMemory() reads back from
 * standard output. The remaining functions report on the calling process itself.
 */
#include "ToolPeak.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#include <algorithm>
#include <string>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace benchsupport {
namespace {

// Both ends use this word: toolPeakMemory() passes it and runPeakProbe() looks for it as the first
// argument.
const char peakOption[] = "--peak-memory-of";

} // namespace

#ifdef _WIN32

namespace {

// One word of a command line as the C runtime's parser reads it back.
std::wstring quoted(const std::wstring &word)
{
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos)
        return word;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // One backslash before a quote becomes three: two for itself, one for the quote.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L'"';
}

} // namespace

// The arguments are taken from Windows' wide command line (argv is in the
// ANSI code page).
int runPeakProbe(int argc, char **argv)
{
    // The option needs a program after it, hence at least three words; -1 tells main() to carry on
    // as a benchmark.
    if (argc <= 2 || std::strcmp(argv[1], peakOption) != 0)
        return -1;
    int count = 0;
    wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words || count <= 2)
        return 1;
    std::wstring line;
    // Words 0 and 1 are this executable and the option; the tool's own command line starts at 2.
    for (int i = 2; i < count; ++i)
        line += (line.empty() ? L"" : L" ") + quoted(words[i]);
    LocalFree(words);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE quiet = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                               0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = quiet;
    startup.hStdError = quiet;
    PROCESS_INFORMATION process{};
    const bool started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(quiet);
    if (!started)
        return 1;
    // Windows keeps an ended process's peak, Wine does not: it is also
    // sampled while the program runs, and the largest figure counts.
    SIZE_T peak = 0;
    // A failed query leaves the largest figure so far untouched.
    const auto sample = [&] {
        PROCESS_MEMORY_COUNTERS counters{};
        if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters))
            peak = std::max(peak, counters.PeakWorkingSetSize);
    };
    // The wait doubles as the timer: it times out every 5 ms while the tool runs and returns at
    // once when it ends.
    while (WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT)
        sample();
    // One more reading after the end catches a peak reached since the last sample, or by a tool
    // that finished within 5 ms.
    sample();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Still 0 means that no query succeeded.
    if (peak == 0)
        return 1;
    std::printf("%lld\n", static_cast<long long>(peak));
    return 0;
}

qint64 ownPeakMemory()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.PeakWorkingSetSize);
}

#else

int runPeakProbe(int argc, char **argv)
{
    if (argc <= 2 || std::strcmp(argv[1], peakOption) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        // argv ends with a null pointer, so argv + 2 is already the tool's argument list. execv
        // does not search PATH: the program must be given as a path.
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, not a total over several.
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    std::printf("%lld\n", static_cast<long long>(usage.ru_maxrss) * 1024);
    return 0;
}

qint64 ownPeakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

#endif

double statusMegabytes(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    // The colon keeps a field from matching a longer name that begins the same way. stod skips the
    // blanks and stops at the unit, so "20480 kB" gives 20; the field must hold a number, or stod
    // throws.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

qint64 toolPeakMemory(const QString &program, const QStringList &arguments)
{
    QProcess helper;
    helper.start(QCoreApplication::applicationFilePath(),
                 QStringList{QString::fromLatin1(peakOption), program} + arguments);
    // Ten minutes at most; a helper that fails to start, runs over or exits with an error gives
    // -1.
    if (!helper.waitForFinished(600000) || helper.exitCode() != 0)
        return -1;
    return helper.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace benchsupport
