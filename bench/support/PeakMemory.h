#pragma once
// Peak resident memory, the one place the benchmarks ask the system for it:
// getrusage and wait4 on Linux, the process's peak working set on Windows.

#include <QtGlobal>

namespace benchsupport {

// This process's peak resident memory so far, in bytes.
qint64 ownPeakMemory();

// Runs argv[0] with the arguments after it (a null-ended list), its output
// dropped, and prints its peak resident memory in bytes on a line of its
// own; 0 when it ran, 1 when it could not be run or measured. The caller
// must be small (run it before anything else): on Linux a child's peak
// starts from its parent's.
int printPeakMemoryOf(char **argv);

} // namespace benchsupport
