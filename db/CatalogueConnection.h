#pragma once
// The program's connection to its catalogue file. When the file is a catalogue
// of the older Windows program (a Jet database), the error names the file and
// the command that converts it, instead of the engine's bare "file is not a
// database".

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
};
