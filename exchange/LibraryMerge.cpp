#include "LibraryMerge.h"

#include "Backup.h"
#include "CatalogueDoor.h"
#include "CoverStore.h"
#include "Isbn.h"
#include "JetFile.h"
#include "RecordsInSync.h"
#include "SameBook.h"
#include "Upgrade.h"
#include "WriteTransaction.h"
#include "ExchangeError.h"
#include "data/DataError.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <functional>

namespace librarymerge {

namespace {

// A book's cover name, the last of its columns (db/RowKinds.cpp).
constexpr int coverColumn = 16;

using identity::KindRows;
using identity::Row;
using identity::Side;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A row is unchanged on a side since the two last agreed when its digest is
// the base either side keeps.
bool unchangedSince(std::int64_t digest, std::int64_t base, std::int64_t otherBase)
{
    return digest == base || digest == otherBase;
}

struct Planner
{
    Planner(sqlite3 *hereDb, const Side &here, sqlite3 *thereDb, const Side &there, bool withValues)
        : hereDb(hereDb), here(here), thereDb(thereDb), there(there), withValues(withValues)
    {
    }

    sqlite3 *hereDb;
    const Side &here;
    sqlite3 *thereDb;
    const Side &there;
    bool withValues;
    Plan plan;
    identity::ValueReader hereValues{hereDb};
    identity::ValueReader thereValues{thereDb};

    void add(int kind, Change change, const identity::Uid &uid, const Row *h, const Row *t,
             const identity::Time &hereTime, const identity::Time &thereTime)
    {
        Item item;
        item.kind = kind;
        item.change = change;
        item.uid = uid;
        item.hereKey = h ? h->key : 0;
        item.thereKey = t ? t->key : 0;
        item.hereTime = hereTime;
        item.thereTime = thereTime;
        // Deleted here and changed there: nothing here is lost by bringing it back.
        item.takeThere = false;
        if (withValues) {
            if (h) {
                // Kept only where the write may write over the row here.
                QVariantList stored = hereValues.stored(kind, h->key);
                item.here = hereValues.shown(kind, stored);
                if (change == Change::ChangedThere || change == Change::ChangedBoth)
                    item.hereStored = std::move(stored);
            }
            if (t) {
                item.thereStored = thereValues.stored(kind, t->key);
                item.there = thereValues.shown(kind, item.thereStored);
            }
        }
        plan.items.push_back(std::move(item));
    }

    void rowsThere(int kind)
    {
        const KindRows &hereRows = here.kinds[kind];
        for (const Row &t : there.kinds[kind].rows) {
            if (const Row *h = here.find(kind, t.uid)) {
                if (h->digest == t.digest)
                    continue;
                const bool hereSame = unchangedSince(h->digest, h->base, t.base);
                const bool thereSame = unchangedSince(t.digest, t.base, h->base);
                const Change change = hereSame && !thereSame   ? Change::ChangedThere
                                      : thereSame && !hereSame ? Change::ChangedHere
                                                               : Change::ChangedBoth;
                add(kind, change, t.uid, h, &t, h->changedAt, t.changedAt);
            } else if (const auto gone = hereRows.deleted.constFind(t.uid); gone != hereRows.deleted.cend()) {
                const bool thereSame = t.digest == t.base || t.digest == gone->digest;
                add(kind, thereSame ? Change::DeletedHere : Change::DeletedHereChangedThere, t.uid, nullptr, &t,
                    gone->at, t.changedAt);
            } else {
                add(kind, Change::NewThere, t.uid, nullptr, &t, identity::Time(), t.changedAt);
            }
        }
        const KindRows &thereRows = there.kinds[kind];
        for (const Row &h : hereRows.rows) {
            const auto gone = thereRows.deleted.constFind(h.uid);
            if (gone == thereRows.deleted.cend() || there.find(kind, h.uid))
                continue;
            const bool hereSame = h.digest == h.base || h.digest == gone->digest;
            add(kind, hereSame ? Change::DeletedThere : Change::ChangedHereDeletedThere, h.uid, &h, nullptr,
                h.changedAt, gone->at);
        }
    }

    // A place or person deleted there that rows here still refer to after
    // the merge stays: a conflict the merge never resolves by deleting.
    void keepWhatIsUsed()
    {
        QHash<int, QSet<qint64>> goingHere; // by kind, the keys here the merge deletes
        for (const Item &item : plan.items)
            if (item.change == Change::DeletedThere)
                goingHere[item.kind].insert(item.hereKey);
        for (Item &item : plan.items) {
            const identity::RowKind &kind = identity::kinds()[item.kind];
            if (!kind.inUse || (item.change != Change::DeletedThere && item.change != Change::ChangedHereDeletedThere))
                continue;
            if (usedBySurvivors(item.kind, item.hereKey, goingHere))
                item.change = Change::InUseHere;
        }
    }

    // Whether a row here that the merge keeps refers to the row `key` of `kind`.
    bool usedBySurvivors(int kind, qint64 key, const QHash<int, QSet<qint64>> &goingHere)
    {
        const QString doing = QStringLiteral("проверить, что ссылается на строку");
        for (int other = 0; other < int(identity::kinds().size()); ++other) {
            const identity::RowKind &referring = identity::kinds()[other];
            for (int c = 0; c < int(referring.columns.size()); ++c) {
                if (referring.columns[c].refersTo != kind)
                    continue;
                // The referring rows by the key they refer to, read once.
                QMultiHash<qint64, qint64> &by = referrers_[{other, c}];
                if (by.isEmpty()) {
                    const catalogue::Statement rows = catalogue::prepare(hereDb, referring.select, doing);
                    while (catalogue::step(hereDb, rows.get(), doing))
                        by.insert(sqlite3_column_int64(rows.get(), c + 1), sqlite3_column_int64(rows.get(), 0));
                    by.insert(0, 0); // read, even when empty
                }
                for (auto row = by.constFind(key); row != by.cend() && row.key() == key; ++row)
                    if (!goingHere.value(other).contains(*row))
                        return true;
            }
        }
        return false;
    }
    QHash<QPair<int, int>, QMultiHash<qint64, qint64>> referrers_;

    // A new book there that the same-book rule finds among the books here
    // the other side has never known.
    void maybeSame()
    {
        QHash<QString, qint64> byKey;
        QHash<QString, qint64> byIsbn;
        bool read = false;
        const auto keyText = [](const QVariantList &values) {
            const samebook::Key key = samebook::keyOf(values.value(0).toString(), values.value(1).toString());
            return key.author + QChar(0) + key.title;
        };
        const auto isbnOf = [](const QVariantList &values) {
            const std::optional<catalogue::Isbn> isbn = values.value(4).isNull()
                                                            ? std::nullopt
                                                            : catalogue::parseIsbn(values.value(4).toString());
            return isbn ? isbn->isbn13 : QString();
        };
        for (Item &item : plan.items) {
            if (item.kind != identity::Book || item.change != Change::NewThere)
                continue;
            if (!read) {
                read = true;
                const KindRows &thereRows = there.kinds[identity::Book];
                for (const Row &h : here.kinds[identity::Book].rows) {
                    if (thereRows.byUid.contains(h.uid) || thereRows.deleted.contains(h.uid))
                        continue;
                    const QVariantList values = hereValues.stored(identity::Book, h.key);
                    byKey.insert(keyText(values), h.key);
                    if (const QString isbn = isbnOf(values); !isbn.isEmpty())
                        byIsbn.insert(isbn, h.key);
                }
            }
            if (byKey.isEmpty())
                return;
            const QVariantList values = thereValues.stored(identity::Book, item.thereKey);
            qint64 found = byKey.value(keyText(values));
            if (const QString isbn = isbnOf(values); found == 0 && !isbn.isEmpty())
                found = byIsbn.value(isbn);
            if (found == 0)
                continue;
            item.change = Change::MaybeSame;
            item.hereKey = found;
            item.hereTime = here.atKey(identity::Book, found)->changedAt;
            if (withValues)
                item.here = hereValues.shown(identity::Book, found);
        }
    }

    Plan make()
    {
        plan.counts.assign(identity::kinds().size(), {});
        for (int kind = 0; kind < int(identity::kinds().size()); ++kind)
            rowsThere(kind);
        keepWhatIsUsed();
        maybeSame();
        std::stable_sort(plan.items.begin(), plan.items.end(), [](const Item &a, const Item &b) {
            return a.kind != b.kind ? a.kind < b.kind : int(a.change) < int(b.change);
        });
        for (const Item &item : plan.items) {
            ++plan.counts[item.kind][int(item.change)];
            if (isConflict(item.change))
                ++plan.conflicts;
        }
        return std::move(plan);
    }
};

Plan planOf(sqlite3 *hereDb, const Side &here, sqlite3 *thereDb, const Side &there, bool withValues)
{
    return Planner(hereDb, here, thereDb, there, withValues).make();
}

bool samePlan(const Plan &a, const Plan &b)
{
    if (a.items.size() != b.items.size())
        return false;
    for (size_t i = 0; i < a.items.size(); ++i) {
        const Item &x = a.items[i];
        const Item &y = b.items[i];
        if (x.kind != y.kind || x.change != y.change || x.uid != y.uid || x.hereKey != y.hereKey)
            return false;
    }
    return true;
}

// Rows both sides now hold alike take that as their base, in the caller's
// transaction: the rows the plan lists are written with theirs.
void agree(sqlite3 *db, const Side &here, const Side &there, const Plan &plan)
{
    QSet<QPair<int, identity::Uid>> listed;
    for (const Item &item : plan.items)
        listed.insert({item.kind, item.uid});
    for (int kind = 0; kind < int(here.kinds.size()); ++kind) {
        for (const Row &h : here.kinds[kind].rows) {
            if (h.base == h.digest)
                continue;
            const Row *t = there.find(kind, h.uid);
            if (t && t->digest == h.digest && !listed.contains({kind, h.uid}))
                identity::setBase(db, kind, h.key, h.digest);
        }
    }
}

// Writes the plan's choices into the catalogue open as `db`, in its transaction.
class Writer
{
public:
    Writer(sqlite3 *db, const Side &here, sqlite3 *thereDb, const Side &there)
        : db_(db), here_(here), thereDb_(thereDb), there_(there), thereValues_(thereDb)
    {
    }

    // `hereAsRead`: whether this side is as the preview read it, so that the
    // values it read of the rows here still stand.
    Result write(const Plan &plan, bool hereAsRead)
    {
        for (const Item &item : plan.items) {
            if (item.thereKey != 0 && !item.thereStored.isEmpty())
                thereRead_.insert({item.kind, item.thereKey}, &item.thereStored);
            if (hereAsRead && item.hereKey != 0 && !item.hereStored.isEmpty())
                hereRead_.insert({item.kind, item.hereKey}, &item.hereStored);
        }
        Result result;
        for (const Item &item : plan.items)
            if (writes(item) && !deletes(item))
                put(item, result);
        for (auto item = plan.items.rbegin(); item != plan.items.rend(); ++item)
            if (writes(*item) && deletes(*item))
                remove(*item, result);
        for (const Item &item : plan.items)
            if (isConflict(item.change) && !writes(item))
                ++result.conflictsKept;
        agree(db_, here_, there_, plan);
        return result;
    }

private:
    static bool deletes(const Item &item)
    {
        return item.change == Change::DeletedThere || item.change == Change::ChangedHereDeletedThere;
    }
    static bool writes(const Item &item)
    {
        switch (item.change) {
        case Change::NewThere:
        case Change::ChangedThere:
        case Change::DeletedThere:
        case Change::MaybeSame:
            return true;
        case Change::ChangedBoth:
        case Change::DeletedHereChangedThere:
        case Change::ChangedHereDeletedThere:
            return item.takeThere;
        case Change::ChangedHere:
        case Change::DeletedHere:
        case Change::InUseHere:
            return false;
        }
        return false;
    }

    // The key here of the row with this identity, brought back from there
    // when it was deleted here (a book there still stands at the place).
    qint64 keyHere(int kind, const identity::Uid &uid)
    {
        if (const auto known = written_.constFind({kind, uid}); known != written_.cend())
            return *known;
        if (const Row *h = here_.find(kind, uid))
            return h->key;
        const Row *t = there_.find(kind, uid);
        if (!t)
            return 0;
        return insert(kind, *t);
    }

    QVariantList valuesHere(int kind, const Row &t)
    {
        const auto read = thereRead_.constFind({kind, t.key});
        QVariantList values = read != thereRead_.cend() ? **read : thereValues_.stored(kind, t.key);
        // A cover whose picture did not come across is named here all the
        // same: its picture is missing, not removed (taking the name away
        // would read as a removal here and remove it there at the next
        // merge back); it comes with a later merge. A name that is none
        // names no cover.
        if (kind == identity::Book && values.size() > coverColumn && !values[coverColumn].isNull()
            && !covers::isCoverName(values[coverColumn].toString()))
            values[coverColumn] = QVariant();
        const identity::RowKind &declared = identity::kinds()[kind];
        for (int c = 0; c < values.size(); ++c) {
            const int target = declared.columns[c].refersTo;
            if (target < 0 || values[c].isNull())
                continue;
            const Row *referred = there_.atKey(target, values[c].toLongLong());
            values[c] = referred ? QVariant(keyHere(target, referred->uid)) : QVariant();
        }
        return values;
    }

    qint64 insert(int kind, const Row &t)
    {
        const identity::RowKind &declared = identity::kinds()[kind];
        const QVariantList values = valuesHere(kind, t);
        // A place or person of the same name here is the same one: the two
        // are joined under the smaller identity, which the other side picks too.
        if (declared.sameNamed) {
            if (const qint64 key = declared.sameNamed(db_, values)) {
                const Row *h = here_.atKey(kind, key);
                if (h && t.uid < h->uid)
                    identity::setUid(db_, kind, key, t.uid);
                written_.insert({kind, t.uid}, key);
                return key;
            }
        }
        const qint64 key = declared.write(db_, 0, values);
        identity::setRecord(db_, kind, key, t.uid, t.digest, t.digest, t.changedAt);
        written_.insert({kind, t.uid}, key);
        return key;
    }

    void put(const Item &item, Result &result)
    {
        const identity::RowKind &declared = identity::kinds()[item.kind];
        const Row *t = there_.find(item.kind, item.uid);
        if (!t)
            return;
        if (item.change == Change::MaybeSame && item.takeThere) {
            // Joined: the book here takes the identity; its values stay and
            // go back to the other side at its merge.
            const Row *h = here_.atKey(item.kind, item.hereKey);
            identity::setRecord(db_, item.kind, item.hereKey, item.uid, h ? h->digest : 0, t->digest,
                                h ? h->changedAt : t->changedAt);
            written_.insert({item.kind, item.uid}, item.hereKey);
            ++result.written;
            return;
        }
        const qint64 key = item.hereKey && item.change != Change::MaybeSame ? item.hereKey : 0;
        try {
            if (key == 0 && !written_.contains({item.kind, item.uid})) {
                insert(item.kind, *t);
            } else if (key != 0) {
                const QVariantList values = valuesHere(item.kind, *t);
                const auto was = hereRead_.constFind({item.kind, key});
                if (declared.writeOver && was != hereRead_.cend())
                    declared.writeOver(db_, key, values, **was);
                else
                    declared.write(db_, key, values);
                identity::updateRecord(db_, item.kind, key, t->digest, t->digest, t->changedAt);
            }
            ++result.written;
        } catch (const EDatabaseError &refused) {
            // A loan of a book lent out here meanwhile: the one here stays.
            if (item.kind != identity::Loan || (refused.engineCode() & 0xff) != SQLITE_CONSTRAINT)
                throw;
            ++result.conflictsKept;
        }
    }

    void remove(const Item &item, Result &result)
    {
        const identity::RowKind &declared = identity::kinds()[item.kind];
        if (declared.inUse) {
            const QString doing = QStringLiteral("проверить, что ссылается на строку");
            const catalogue::Statement used = catalogue::prepare(db_, declared.inUse, doing);
            sqlite3_bind_int64(used.get(), 1, item.hereKey);
            if (catalogue::step(db_, used.get(), doing) && sqlite3_column_int(used.get(), 0)) {
                ++result.conflictsKept;
                return;
            }
        }
        const Row *h = here_.atKey(item.kind, item.hereKey);
        declared.remove(db_, item.hereKey);
        identity::dropRecord(db_, item.kind, item.hereKey, item.uid, h ? h->digest : 0, item.thereTime);
        ++result.written;
    }

    sqlite3 *db_;
    const Side &here_;
    sqlite3 *thereDb_;
    const Side &there_;
    identity::ValueReader thereValues_;
    QHash<QPair<int, identity::Uid>, qint64> written_; // rows added here, by identity
    // The rows' values the preview read, by kind and key on each side.
    QHash<QPair<int, qint64>, const QVariantList *> thereRead_;
    QHash<QPair<int, qint64>, const QVariantList *> hereRead_;
};

} // namespace

QString changeText(Change change)
{
    switch (change) {
    case Change::NewThere:
        return QStringLiteral("новые там");
    case Change::ChangedThere:
        return QStringLiteral("изменены там");
    case Change::ChangedHere:
        return QStringLiteral("изменены здесь");
    case Change::ChangedBoth:
        return QStringLiteral("изменены с обеих сторон (конфликт)");
    case Change::DeletedThere:
        return QStringLiteral("удалены там");
    case Change::DeletedHere:
        return QStringLiteral("удалены здесь");
    case Change::DeletedHereChangedThere:
        return QStringLiteral("удалены здесь, но изменены там (конфликт)");
    case Change::ChangedHereDeletedThere:
        return QStringLiteral("изменены здесь, но удалены там (конфликт)");
    case Change::InUseHere:
        return QStringLiteral("удалены там, но здесь ещё нужны (конфликт, остаются)");
    case Change::MaybeSame:
        return QStringLiteral("возможно, одна и та же книга");
    }
    return QString();
}

bool isConflict(Change change)
{
    return change == Change::ChangedBoth || change == Change::DeletedHereChangedThere
           || change == Change::ChangedHereDeletedThere || change == Change::InUseHere;
}

QString Item::describe() const
{
    const identity::RowKind &declared = identity::kinds()[kind];
    const QString hereText = here.isEmpty() ? QString() : declared.describe(here);
    const QString thereText = there.isEmpty() ? QString() : declared.describe(there);
    if (hereText.isEmpty() || thereText.isEmpty() || hereText == thereText)
        return hereText.isEmpty() ? thereText : hereText;
    return QStringLiteral("%1 (здесь) / %2 (там)").arg(hereText, thereText);
}

QString Plan::text() const
{
    QString out;
    if (items.empty())
        return QStringLiteral("Каталоги одинаковы: переносить нечего.\n");
    for (int kind = 0; kind < int(counts.size()); ++kind) {
        for (int change = 0; change < changeCount; ++change) {
            if (const int n = counts[kind][change])
                out += QStringLiteral("%1, %2: %3\n")
                           .arg(identity::kinds()[kind].plural, changeText(Change(change)))
                           .arg(n);
        }
    }
    out += QLatin1Char('\n');
    for (const Item &item : items) {
        QString line = QStringLiteral("%1 — %2: %3")
                           .arg(identity::kinds()[item.kind].plural, changeText(item.change), item.describe());
        if (isConflict(item.change) && item.change != Change::InUseHere)
            line += item.takeThere ? QStringLiteral(" → взять оттуда") : QStringLiteral(" → оставить здесь");
        else if (item.change == Change::MaybeSame)
            line += item.takeThere ? QStringLiteral(" → объединить") : QStringLiteral(" → оставить обе");
        out += line + QLatin1Char('\n');
    }
    return out;
}

Merge::Merge(const QString &catalogue, const QString &other, std::function<bool()> keepGoing)
    : catalogue_(QFileInfo(catalogue).absoluteFilePath()), other_(QFileInfo(other).absoluteFilePath()),
      keepGoing_(std::move(keepGoing))
{
    const QString what = QStringLiteral("Каталог не объединён с «%1»").arg(shown(other_));
    if (QFileInfo(other_).canonicalFilePath() == QFileInfo(catalogue_).canonicalFilePath())
        throw EDatabaseError(what + QStringLiteral(": это и есть сам каталог. Выберите каталог другого компьютера."));
    try {
        there_ = backup::checkedCopy(other_, what, &otherVersion_, keepGoing_);
        thereSide_ = identity::readSide(there_.get(), identity::utcNow(), keepGoing_);
    } catch (const identity::Stopped &) {
        throw exchange::Cancelled();
    }
    // The other side's records, brought up to date in its copy in memory.
    catalogue::execute(there_.get(), "BEGIN", what);
    identity::record(there_.get(), thereSide_);
    catalogue::execute(there_.get(), "COMMIT", what);
}

Plan Merge::preview()
{
    catalogue::Database here = catalogue::openCatalogue(catalogue_, catalogue::Access::Read);
    hereCounter_.reset();
    // A catalogue not yet of this version is read through a copy upgraded in memory.
    if (!identity::available(here.get())) {
        here = backup::checkedCopy(catalogue_, QStringLiteral("Каталог не прочитан"), nullptr, keepGoing_);
    } else {
        // Read under one read lock, with the counter of that moment.
        catalogue::execute(here.get(), "BEGIN", QStringLiteral("прочитать каталог"));
        hereCounter_ = identity::changeCounter(here.get());
    }
    try {
        hereSide_ = identity::readSide(here.get(), identity::utcNow(), keepGoing_);
    } catch (const identity::Stopped &) {
        throw exchange::Cancelled();
    }
    Plan plan = planOf(here.get(), hereSide_, there_.get(), thereSide_, true);
    if (hereCounter_)
        catalogue::execute(here.get(), "COMMIT", QStringLiteral("прочитать каталог"));
    return plan;
}

// The pictures the merge may name here, copied beside this catalogue before
// anything names them: those of the other side's covers the plan brings, and
// those of covers named here whose pictures are missing (they did not come
// with an earlier merge) and have reached the other side since. A picture
// missing on both sides stays missing. Names that are not exactly 64 hex
// digits never reach the file system.
void Merge::bringPictures(const Plan &plan, sqlite3 *here)
{
    QSet<QString> wanted;
    const bool anyBook = std::any_of(plan.items.begin(), plan.items.end(),
                                     [](const Item &item) { return item.kind == identity::Book && item.thereKey != 0; });
    // The other side's covers in one reading: a book's whole row read for
    // each would cost more than the rest of the write.
    if (anyBook && catalogue::keepsCovers(there_.get())) {
        QHash<qint64, QString> coverOf;
        const QString doing = QStringLiteral("прочитать обложки другого каталога");
        const catalogue::Statement read = catalogue::prepare(there_.get(), "SELECT Book, Picture FROM BookCover", doing);
        while (catalogue::step(there_.get(), read.get(), doing))
            coverOf.insert(sqlite3_column_int64(read.get(), 0), catalogue::columnText(read.get(), 1));
        for (const Item &item : plan.items)
            if (item.kind == identity::Book && item.thereKey != 0)
                if (const QString cover = coverOf.value(item.thereKey); covers::isCoverName(cover))
                    wanted.insert(cover);
    }
    const QString hereFolder = covers::folderOf(catalogue_);
    wanted += covers::missingFrom(hereFolder, covers::namedBy(here));
    if (!wanted.isEmpty())
        covers::copyPictures(covers::folderOf(other_), hereFolder, covers::missingFrom(hereFolder, wanted));
}

Result Merge::apply(const Plan &plan)
{
    catalogue::upgradeCatalogue(catalogue_);
    Result result;
    // The backup first, while nothing else holds the file open.
    if (!plan.empty())
        result.backupPath = backup::makeBackup(catalogue_, backup::Kind::BeforeMerge);
    if (afterBackup_)
        afterBackup_();
    const catalogue::Database db = catalogue::openCatalogue(catalogue_, catalogue::Access::Write);
    bringPictures(plan, db.get());
    const QString doing = QStringLiteral("объединить каталог с «%1»").arg(shown(other_));
    if (plan.empty()) {
        // Nothing to carry: this side's records are brought up to date, and
        // rows the two hold alike agree, so that a later change on either
        // side reads as that side's.
        catalogue::WriteTransaction transaction(db.get(), doing);
        hereSide_ = identity::readSide(db.get(), identity::utcNow());
        identity::record(db.get(), hereSide_);
        agree(db.get(), hereSide_, thereSide_, plan);
        transaction.commit();
        hereCounter_.reset();
        return result;
    }
    catalogue::WriteTransaction transaction(db.get(), doing);
    // Each row is written through the owner of its facts: their statements
    // are prepared once for all the rows.
    const SqliteStatementReuse reuse(db.get());
    const QString now = identity::utcNow();
    // Unless another writer changed the file since the preview, this side is as it read it.
    const bool unchanged = hereCounter_ && identity::changeCounter(db.get()) == hereCounter_;
    if (!unchanged)
        hereSide_ = identity::readSide(db.get(), now);
    const Side &here = hereSide_;
    identity::record(db.get(), here);
    if (!unchanged && !samePlan(planOf(db.get(), here, there_.get(), thereSide_, false), plan))
        throw EDatabaseError(QStringLiteral("Каталог не объединён: пока вы смотрели, что изменится, каталог изменили "
                                            "(в другом окне программы или другой программой). Ничего не записано; "
                                            "посмотрите ещё раз."));
    const Result written = Writer(db.get(), here, there_.get(), thereSide_).write(plan, unchanged);
    result.written = written.written;
    result.conflictsKept = written.conflictsKept;
    // What the writes took with them (the loans of a deleted book).
    QSet<int> removed;
    for (const Item &item : plan.items)
        if (item.change == Change::DeletedThere || (item.change == Change::ChangedHereDeletedThere && item.takeThere))
            removed.insert(item.kind);
    for (int kind = 0; kind < int(identity::kinds().size()); ++kind) {
        for (const identity::Column &column : identity::kinds()[kind].columns) {
            if (removed.contains(column.refersTo)) {
                identity::dropGone(db.get(), kind, identity::Time(now));
                break;
            }
        }
    }
    transaction.commit();
    hereCounter_.reset();
    return result;
}

void Merge::chooseNewer(Plan &plan)
{
    for (Item &item : plan.items)
        if (isConflict(item.change))
            item.takeThere = item.thereIsNewer();
}

bool isJetFile(const QString &path)
{
    return catalogue::jetFormatOf(path) != catalogue::JetFormat::NotJet;
}

} // namespace librarymerge
