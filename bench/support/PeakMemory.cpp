/*
 * Measures peak memory, with one version of the same two functions for Windows and one for other
 * systems. ownPeakMemory() asks about the calling process; printPeakMemoryOf() starts a child with
 * its output sent to the null device, waits for it to end, and only then reads its peak and prints
 * it.
 */
#include "PeakMemory.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#include <string>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace benchsupport {

#ifdef _WIN32

namespace {

// One word of a command line as the C runtime's parser reads it back.
std::wstring quoted(const std::wstring &word)
{
    // An empty word needs its quotes, or it would vanish from the line.
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos)
        return word;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: there they are doubled and one more
        // escapes the quote, elsewhere they stay single.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L'"';
}

std::wstring wide(const char *text)
{
    // With length -1 the size includes the closing zero: "ab" gives 3, so the string is made 2
    // long. A failure gives 0 and an empty string.
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring out(size_t(size > 0 ? size - 1 : 0), L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), size);
    return out;
}

} // namespace

qint64 ownPeakMemory()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.PeakWorkingSetSize);
}

int printPeakMemoryOf(char **argv)
{
    std::wstring line;
    for (char **word = argv; *word; ++word)
        line += (line.empty() ? L"" : L" ") + quoted(wide(*word));
    // The child can use the handle only if it is inheritable and CreateProcessW is told to pass
    // handles on.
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
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    CloseHandle(quiet);
    if (!started)
        return 1;
    // The counters are read after the process has ended but before its handle is closed, which
    // would lose them.
    WaitForSingleObject(process.hProcess, INFINITE);
    PROCESS_MEMORY_COUNTERS counters{};
    const bool measured = GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!measured)
        return 1;
    std::printf("%lld\n", static_cast<long long>(counters.PeakWorkingSetSize));
    return 0;
}

#else

qint64 ownPeakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports kilobytes: 2,048 becomes 2,097,152 bytes.
    return qint64(usage.ru_maxrss) * 1024;
}

int printPeakMemoryOf(char **argv)
{
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execv(argv[0], argv);
        // Reached only when execv fails; _exit() keeps the child from flushing output buffers
        // copied from the parent.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    std::printf("%lld\n", static_cast<long long>(usage.ru_maxrss) * 1024);
    return 0;
}

#endif

} // namespace benchsupport
