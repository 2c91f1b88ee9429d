#pragma once
// Rows that enter the import one at a time, from a reader that makes them as
// it goes (the books of another program's file, ForeignImport.h), never held
// all at once: each is cleaned, checked and written as a CSV file's row is
// (CsvImport.h), with the same refusals and the same-book rule.

#include "CsvImport.h"

#include <QStringList>

#include <functional>

namespace exchange {

class RowSource
{
public:
    virtual ~RowSource() = default;

    // How many rows there are, or about how many, for the progress.
    virtual qint64 rowCount() const = 0;

    // Every row in turn, its fields in the columns `RowImport::mapping`
    // names, with its number (the file's row, or its entry; rising), until
    // `each` returns false. Called once per import. A reader that finds the
    // file damaged on the way raises ExchangeError: then nothing is written.
    virtual void forEachRow(const std::function<bool(int row, const QStringList &fields)> &each) = 0;

    // Whether rowAgain() can give a row again by its number (once forEachRow
    // has given it), so that a row that seems to repeat an earlier one is
    // compared with it field by field; otherwise rows are told apart by a
    // digest of 128 bits.
    virtual bool readsAgain() const { return false; }
    virtual QStringList rowAgain(int row) const
    {
        Q_UNUSED(row);
        return {};
    }
};

struct RowImport
{
    Mapping mapping;          // the source's columns
    bool addExisting = false; // as ImportPlan::addExisting
    // Told of each book written: its row and its key in the catalogue.
    std::function<void(int row, qint64 key)> added;
};

// Reads the source once into the catalogue at `cataloguePath`, in one
// transaction after a backup of it, as runImport writes a plan: rows refused
// with their number and reason, books already there skipped unless
// `how.addExisting`, rows identical to an earlier one skipped too. A
// cancelled import, any failure, or one
// that adds no book writes nothing and leaves no backup.
ImportReport importRows(const QString &cataloguePath, RowSource &rows, const RowImport &how,
                        const Progress &progress = {});

} // namespace exchange
