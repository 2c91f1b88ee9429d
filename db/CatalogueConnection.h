#pragma once
// The program's connection to its catalogue file, opened through the one
// door (CatalogueDoor.h). Every failure is said in the catalogue's terms
// (FailureWords.h); a file that is not a catalogue is refused on opening,
// before any statement runs. When the file is a catalogue of the older
// Windows program (a Jet database), the error names the file and the command
// that converts it. An older catalogue is upgraded at its first opening.

#include "SchemaVersion.h"
#include "data/ADO.h"

class CatalogueConnection : public TADOConnection
{
    Q_OBJECT
public:
    using TADOConnection::TADOConnection;

    // The shell command that converts the Jet file at `path` and puts the new
    // catalogue in its place, keeping the old file beside it.
    static QString conversionCommand(const QString &path);
    // Why a Jet file at `path` does not open, and the command that converts it.
    static QString jetFileText(const QString &path);
    // The free name beside the file at `path` for the old Jet file once it is
    // converted: "db-jet.mdb", else "db-jet-2.mdb"... (a name, no folder).
    static QString keptJetName(const QString &path);
    // The same for the new catalogue until it takes the old one's place: "db-new.mdb"...
    static QString convertedName(const QString &path);

    QString failureMessage(const TFailure &failure) const override;

    // What the user is to be told once about the catalogue since the last
    // call: its upgrade (or why it failed), a newer version having made it.
    QStringList takeNotices();

protected:
    SqliteConnection openFile(const QString &path) override;
    void checkOpened(sqlite3 *db, const QString &path) const override;

private:
    // Each is tried and told once a run, however often the list reconnects.
    mutable bool upgradeTried_ = false;
    mutable bool newerTold_ = false;
    catalogue::FileVersion marks_; // of the file as last opened
    mutable QStringList notices_;
};
