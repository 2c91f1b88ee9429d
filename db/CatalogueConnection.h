#pragma once
// The program's connection to its catalogue file. Every failure is said in the
// catalogue's terms (FailureWords.h); a file that is not a catalogue is refused
// on opening, before any statement runs. When the file is a catalogue of the
// older Windows program (a Jet database), the error names the file and the
// command that converts it.

#include "data/ADO.h"

class CatalogueConnection : public TADOConnection
{
    Q_OBJECT
public:
    using TADOConnection::TADOConnection;

    // The shell command that converts the Jet file at `path` and puts the new
    // catalogue in its place, keeping the old file beside it.
    static QString conversionCommand(const QString &path);

protected:
    QString openFailureMessage(const QString &path, int engineCode,
                               const QString &engineMessage) const override;
    void checkOpened(sqlite3 *db, const QString &path) const override;

public:
    QString failureMessage(const TFailure &failure) const override;
};
