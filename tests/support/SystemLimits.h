#pragma once
// What a test cannot do to the program's files on this system, and why.

#ifndef _WIN32
#include <unistd.h>
#endif

// Why a folder made read-only here still takes new files, or nullptr when it
// does not: root writes in any folder, and on Windows a folder's read-only
// mark stops nothing (only its access list would, which a test cannot take
// from its own user).
inline const char *readOnlyFolderCannotBeShown()
{
#ifdef _WIN32
    return "a folder's read-only mark does not stop new files on Windows";
#else
    return ::geteuid() == 0 ? "root writes in any folder" : nullptr;
#endif
}

// Why a catalogue the program holds open cannot be renamed or replaced from
// outside here (to make its next reading fail), or nullptr when it can:
// Windows refuses to rename a file that SQLite holds open.
inline const char *openCatalogueCannotBeMoved()
{
#ifdef _WIN32
    return "Windows does not let a file that SQLite holds open be renamed or replaced";
#else
    return nullptr;
#endif
}

// Why the print dialog is no window a test can see here, or nullptr: on
// Windows Qt shows the system's own print dialog.
inline const char *printDialogIsTheSystems()
{
#ifdef _WIN32
    return "Windows' print dialog is the system's own, not a Qt window";
#else
    return nullptr;
#endif
}

// Whether the tests run as root (some programs they start refuse to, or
// need to be told).
inline bool testsRunAsRoot()
{
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

// Why a PDF the program writes cannot be read back here, or nullptr: the
// tests read it with poppler's pdftotext, which has no Windows build here.
inline const char *pdfCannotBeReadBack()
{
#ifdef _WIN32
    return "the PDF is read back with poppler's pdftotext, which has no Windows build here";
#else
    return nullptr;
#endif
}

// Why the Linux programs a test compares with (mdbtools, Tellico) cannot run
// here, or nullptr: they have no Windows build, and Wine runs none of Linux.
inline const char *linuxPeersCannotRun()
{
#ifdef _WIN32
    return "the program compared with (mdbtools, Tellico) runs on Linux only, not under Windows";
#else
    return nullptr;
#endif
}
