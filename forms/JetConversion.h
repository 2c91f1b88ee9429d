#pragma once
// Bringing a catalogue of the older Windows program (a Jet file) across in the
// program, through the same reading and writing as stellana-import: the
// reading shows its progress and can be cancelled, a damaged file shows the
// importer's report and is salvaged only when asked.

#include <QString>
#include <QStringList>

#include <optional>

class QTemporaryDir;
class QWidget;

namespace jetconversion {

// What came across.
struct Converted
{
    int books = 0;
    int places = 0;
    bool partial = false;    // a damaged file salvaged: only what could be read
    QStringList reportLines; // the importer's report: repairs, texts cut, what was missing
    QString keptPath;        // where the old Jet file stays (converting in place)
};

// Converts the Jet file into a new catalogue at targetPath, which must not
// exist. Nothing when the user cancelled the reading or refused to salvage a
// damaged file; then nothing is written. Raises jetimport::ImportError (shown
// by the guard) when the file cannot be read at all (not Jet 4, no Books).
std::optional<Converted> convertToFile(QWidget *parent, const QString &jetPath, const QString &targetPath);

// convertToFile into `work` (a temporary folder that takes the file away with
// it); `convertedPath` receives the file's path.
std::optional<Converted> convertToTemporary(QWidget *parent, const QString &jetPath, const QTemporaryDir &work,
                                            QString &convertedPath);

// Converts the Jet file at cataloguePath and puts the new catalogue in its
// place; the old file stays beside it under a free name ("db-jet.mdb",
// "db-jet-2.mdb"...). No connection may be open on the file. Nothing changes
// when it gives nothing or raises.
std::optional<Converted> convertInPlace(QWidget *parent, const QString &cataloguePath);

// The once-told result of convertInPlace, with the report under the details.
void tellConverted(QWidget *parent, const Converted &converted);

// The start-up message on a Jet catalogue: its explanation, the shell command
// under the details, "Перенести каталог" and "Закрыть". Gives what came across
// when the user chose to convert and it went through; a failure of the
// conversion is shown and gives nothing, so start-up goes on as without it.
std::optional<Converted> offerAtStartUp(const QString &cataloguePath);

} // namespace jetconversion
