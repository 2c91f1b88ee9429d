#pragma once
// Writing a file so that it appears whole or not at all: the writer fills a
// temporary file beside the target, and commit() puts it in the target's
// place with one rename. Until then the target is untouched; a writer that
// fails or is interrupted leaves no half-written target.
//
// The temporary name is hidden and says who made it:
//     .<target's name>.<tag>.<16 hex digits>.tmp
// so that a tool can find and remove what a killed run of its own left behind
// (leftovers(), removeLeftovers()) without ever touching a catalogue or its
// journal. The writer holds a lock on its temporary file while it lives, so
// that a run going on at the same time keeps its file.

#include <QString>
#include <QStringList>

#include <memory>

namespace systemfile {
class LockedFile;
}

class FileBeside
{
public:
    enum class Mode {
        NeverReplace,    // refuse when the target exists by the time of the rename
        ReplaceExisting, // the caller has decided (asked the user) to replace it
    };

    // Creates the empty temporary file (a new name, never an existing file).
    // `tag` names the writer: letters, digits, '-' and '_' only. Raises
    // EDatabaseError when the folder cannot take the file.
    FileBeside(const QString &targetPath, const QString &tag);
    // Removes the temporary file and its SQLite side files unless committed.
    ~FileBeside();
    FileBeside(const FileBeside &) = delete;
    FileBeside &operator=(const FileBeside &) = delete;

    const QString &targetPath() const { return target_; }
    const QString &temporaryPath() const { return temporary_; }
    bool committed() const { return committed_; }

    // Flushes the temporary file to disk, renames it to the target and
    // flushes the folder. The writer must have closed the file (and an
    // SQLite connection to it) first. Raises EDatabaseError, naming the
    // target, when the target exists (NeverReplace), when the writer left a
    // journal behind, or when the system refuses; the target is then as it
    // was.
    void commit(Mode mode = Mode::NeverReplace);

    // The temporary files of writers with this tag in `folder` (absolute
    // paths, with their SQLite side files), e.g. left by a killed run.
    static QStringList leftovers(const QString &folder, const QString &tag);

    // Removes those leftovers whose writer is gone (killed, crashed), side
    // files included, and returns them; a live writer's files stay.
    static QStringList removeLeftovers(const QString &folder, const QString &tag);

private:
    QString target_;
    QString temporary_;
    bool committed_ = false;
    std::unique_ptr<systemfile::LockedFile> lock_; // the temporary file, locked while the writer lives
};
