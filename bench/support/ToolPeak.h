#pragma once
// The peak resident memory of a command-line tool run as a process of its
// own (getrusage and wait4 on Linux, the peak working set on Windows: the
// benchmarks ask the system for memory only here). A child's peak starts from its parent's, so a benchmark (large by the
// time it measures) runs itself anew, small, as that parent: its main()
// hands `--peak-memory-of PROGRAM ARGS...` to runPeakProbe() first of all.

#include <QStringList>

#include <string>

namespace benchsupport {

// When argv asks for it: runs the program, its output dropped, prints its
// peak resident memory in bytes, and returns the exit code for main();
// otherwise -1.
int runPeakProbe(int argc, char **argv);

// The peak resident memory of `program` run with `arguments`, in bytes; -1
// when it could not be measured.
qint64 toolPeakMemory(const QString &program, const QStringList &arguments);

// This process's own peak resident memory so far, in bytes; -1 when unknown.
qint64 ownPeakMemory();

// A field of this process's /proc/self/status in megabytes ("VmRSS",
// "VmHWM"); 0 where the system has none.
double statusMegabytes(const std::string &field);

} // namespace benchsupport
