#pragma once
// Jet files for the importer's benchmarks, and the mdbtools-based import they
// are measured against.
//
// No program here writes Jet files, so a file of many books is made from the
// Jet test file: its Books data page (10 books) copied as often as needed,
// each copy's keys renumbered and the page given to Books by its usage map
// and counted by its definition.

#include "JetImport.h"

#include <QByteArray>
#include <QString>

namespace benchsupport {

// The Jet test file of ten books (STELLANA_JET_FIXTURES names another folder
// of Jet test files than the one beside the benchmark).
QString jetTestFile();

// The Jet file of `books` books, made once for the run in a folder kept for
// it; 10 is the test file itself.
QString jetFileOf(int books);

// The Jet test file with `books` books (a multiple of 10, at most 300,000).
QByteArray jetCatalogueOf(const QByteArray &testFile, int books);

// The import as it was before our own reader: mdbtools' mdb-tables,
// mdb-schema, mdb-count and mdb-json run as child processes (under stdbuf,
// with MDBICONV=UTF-8), their lines parsed, the catalogue written. Returns
// the books written; -1 when mdbtools is not installed or a reader fails.
int importThroughMdbtools(const QString &jetPath, const QString &targetPath);

// Whether mdbtools' readers are on PATH.
bool haveMdbtools();

} // namespace benchsupport
