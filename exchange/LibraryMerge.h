#pragma once
// Two computers, one library: bringing the changes of another copy of the
// catalogue (the other computer's file, a copy saved for it, a backup of any
// version) into this one. Rows are matched by the identities both sides keep
// (db/RowIdentity.h); what each side changed since the two last agreed is
// told apart by the digests, so a row changed on one side only is simply
// carried over and a row changed on both is a conflict the user decides.
// Books without a shared identity that the same-book rule calls the same are
// offered as "возможно, одна и та же книга". The other file is only read: it
// passes the restore check and is upgraded in memory. Nothing is written
// before apply(): then a backup "перед-объединением" and one transaction.
//
// Not to be confused with CatalogueMerge (books of an old Jet file added to
// this catalogue): this one goes both ways between two catalogues of this
// program.

#include "RowIdentity.h"
#include "data/SqliteHandles.h"

#include <QString>
#include <QSet>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace librarymerge {

enum class Change {
    NewThere,                // only there: added here
    ChangedThere,            // changed there only: taken
    ChangedHere,             // changed here only: kept
    ChangedBoth,             // a conflict
    DeletedThere,            // deleted there, not changed here: deleted here
    DeletedHere,             // deleted here, not changed there: stays deleted
    DeletedHereChangedThere, // a conflict: back from there, or stays deleted
    ChangedHereDeletedThere, // a conflict: deleted, or kept
    InUseHere,               // a place or person deleted there still used here: a conflict, kept
    MaybeSame,               // a book only there that the same-book rule finds here
};
inline constexpr int changeCount = 10;

// "новые там", "изменены там"...
QString changeText(Change change);
bool isConflict(Change change);

struct Item
{
    int kind = 0; // in identity::kinds()
    Change change = Change::NewThere;
    identity::Uid uid;      // the row's identity (there's, for a book that may be the same)
    qint64 hereKey = 0;     // the row here, 0 when there is none
    qint64 thereKey = 0;    // the row there, 0 when there is none
    identity::Time hereTime; // when each side last changed or deleted it (UTC)
    identity::Time thereTime;
    QStringList here;       // the values as shown, empty when there is no row
    QStringList there;
    // The same as stored (references by each side's keys), read once by the
    // preview for the write (here's only for a row changed there).
    QVariantList hereStored;
    QVariantList thereStored;
    // For a conflict: take the other side's version (or deletion). For a book
    // that may be the same: join the two (else both are kept).
    bool takeThere = false;
    // The choice "newer wins" makes: there only when strictly newer.
    bool thereIsNewer() const { return thereTime > hereTime; }
    QString describe() const;
};

struct Plan
{
    std::vector<Item> items; // kind by kind as identity::kinds() go, then by change
    std::vector<std::array<int, changeCount>> counts; // by kind, then by change
    int conflicts = 0;
    bool empty() const { return items.empty(); }
    // The counts, then row by row, as text (the tool prints it; tests read it).
    QString text() const;
};

struct Result
{
    QString backupPath;
    int written = 0;  // rows added, changed or deleted here
    int conflictsKept = 0; // conflicts that kept this side's version
};

class Merge
{
public:
    // Reads `other` for a merge into the catalogue at `catalogue`: refuses
    // (EDatabaseError, nothing written) the catalogue itself, a file that
    // does not pass the restore check, and one whose upgrade in memory fails.
    // `keepGoing`, when given, is asked as the files are read; once it says
    // no, the reading stops with exchange::Cancelled.
    Merge(const QString &catalogue, const QString &other, std::function<bool()> keepGoing = {});

    const QString &otherPath() const { return other_; }
    int otherVersion() const { return otherVersion_; }

    // What the merge would do, read without writing either file.
    Plan preview();
    // Makes the backup and writes the plan's choices in one transaction.
    // Refuses, writing nothing, when the catalogue changed since the plan was
    // made so that the plan no longer holds.
    Result apply(const Plan &plan);

    // "Newer wins": each conflict takes the side changed later (a tie keeps this one).
    static void chooseNewer(Plan &plan);

    // Called in apply() once the backup is made (or found not needed), just
    // before the write: the benchmarks time the write alone from there.
    void setAfterBackup(std::function<void()> afterBackup) { afterBackup_ = std::move(afterBackup); }

private:
    void bringPictures(const Plan &plan, sqlite3 *here);

    QString catalogue_;
    QString other_;
    int otherVersion_ = 0;
    SqliteConnection there_;
    identity::Side thereSide_;
    // This side as the preview read it, and the file's change counter then:
    // the merge reads it again only when another writer changed the file.
    identity::Side hereSide_;
    std::optional<quint32> hereCounter_;
    std::function<bool()> keepGoing_;
    std::function<void()> afterBackup_;
};

// Whether `path` is a Jet file (the old program's), offered its own import.
bool isJetFile(const QString &path);

} // namespace librarymerge
