// Two copies of one catalogue, changed apart and merged both ways: after
// A←B and B←A with "newer wins" the two hold the same rows, every change that
// no later change overrode is there, and each conflict reported is one the
// changes made. Files that are no catalogue to merge with are refused with
// nothing written; a merge killed part-way leaves the catalogue as before or
// as after, never between.

#include "Backup.h"
#include "Book.h"
#include "BookIsbn.h"
#include "Catalogue.h"
#include "ExchangeError.h"
#include "CatalogueDoor.h"
#include "CoverStore.h"
#include "CsvImport.h"
#include "Isbn.h"
#include "LibraryMerge.h"
#include "Lending.h"
#include "RecordsInSync.h"
#include "RowIdentity.h"
#include "SchemaVersion.h"
#include "SyncedFolder.h"
#include "data/DataError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <map>
#include <tuple>
#include <random>

namespace {

constexpr std::uint32_t seed = 20270105;
constexpr int editsPerSide = 200;
constexpr int initialPlaces = 6;
constexpr int initialBooks = 60;
constexpr int lentBooks = 10; // books 1..10 are lent and returned, never deleted

void exec(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString said = QString::fromUtf8(error);
        sqlite3_free(error);
        QTest::qFail(qPrintable(sql + QStringLiteral(": ") + said), __FILE__, __LINE__);
    }
}

QStringList rows(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *raw = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    const SqliteStatement statement(raw);
    QStringList out;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(raw); ++c)
            row << (sqlite3_column_type(raw, c) == SQLITE_NULL ? QStringLiteral("<null>")
                                                                : catalogue::columnText(raw, c));
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// What the test expects of one row: its last state on each side and when
// that side's program saw it.
struct Expected
{
    QString values[2];  // as compared: a book's author|title|place name|note|isbn; "" when deleted
    QString seenAt[2];  // empty: untouched on that side
};

// One side's catalogue and the random changes made to it.
class Side
{
public:
    Side(int index, const QString &path, std::map<QString, Expected> &model, std::mt19937 &random)
        : index_(index), db_(catalogue::openCatalogue(path, catalogue::Access::Write)), model_(model),
          random_(random)
    {
    }

    sqlite3 *db() const { return db_.get(); }

    // One random change at the time `now`, through the program's writers
    // (touching the record at once) or as an older copy would (plain SQL,
    // seen at the next refresh).
    void change(int serial, const QString &now)
    {
        identity::setNowForTests(now);
        plain_ = random_() % 3 == 0;
        const QString token = QStringLiteral("%1%2").arg(QLatin1Char(index_ ? 'B' : 'A')).arg(serial);
        switch (random_() % 10) {
        case 0:
        case 1:
            addBook(token, now);
            break;
        case 2:
        case 3:
        case 4:
            changeBook(token, now);
            break;
        case 5:
            deleteBook(now);
            break;
        case 6:
            lendOrReturn(token, now);
            break;
        case 7:
            addPlace(token, now);
            break;
        case 8:
            renamePlace(token, now);
            break;
        default:
            deletePlace(now);
            break;
        }
        if (random_() % 12 == 0)
            refresh(now);
    }

    // The program opening the file: every plain change is seen now.
    void refresh(const QString &now)
    {
        identity::setNowForTests(now);
        identity::refresh(db());
        for (const QString &id : std::as_const(pending_))
            model_[id].seenAt[index_] = now;
        pending_.clear();
    }

    // The test's name of each book and place: its first title or name.
    QHash<qint64, QString> bookIds, placeIds;

private:
    qint64 pick(const char *sql)
    {
        const QStringList keys = rows(db(), sql);
        return keys.isEmpty() ? 0 : keys[int(random_() % keys.size())].toLongLong();
    }

    // A change to the row `id` with key `key` of `kind`, made now.
    void changed(int kind, qint64 key, const QString &id, const QString &now)
    {
        if (plain_) {
            pending_.insert(id);
        } else {
            identity::touch(db(), kind, key);
            pending_.remove(id);
            model_[id].seenAt[index_] = now;
        }
    }

    void remember(const QString &id)
    {
        model_[id].values[index_] = id.startsWith(QLatin1Char('P')) ? placeValues(placeKeyOf(id)) : bookValues(id);
    }

    qint64 placeKeyOf(const QString &id) const { return placeIds.key(id); }

    QString placeValues(qint64 key)
    {
        return rows(db(), QStringLiteral("SELECT Place, coalesce(Des, '') FROM Place WHERE IDPlace = %1")
                              .arg(key)
                              .toUtf8()
                              .constData())
            .value(0);
    }

    // The place as the test's name of it: its name changes apart from the book.
    QString bookValues(const QString &id)
    {
        const qint64 key = bookIds.key(id);
        QStringList values =
            rows(db(), QStringLiteral("SELECT b.Avtor, b.Name, b.Place, coalesce(b.Des, ''), coalesce(i.Typed, '') "
                                      "FROM Books b LEFT JOIN BookIsbn i ON i.Book = b.IDKey WHERE b.IDKey = %1")
                           .arg(key)
                           .toUtf8()
                           .constData())
                .value(0)
                .split(QLatin1Char('|'));
        values[2] = placeIds.value(values[2].toLongLong());
        return values.join(QLatin1Char('|'));
    }

    void addBook(const QString &token, const QString &now)
    {
        const qint64 place = pick("SELECT IDPlace FROM Place");
        exec(db(), QStringLiteral("INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Автор %1', 'Книга %1', %2, "
                                  "'добавлена %1')")
                       .arg(token)
                       .arg(place));
        const qint64 key = sqlite3_last_insert_rowid(db());
        const QString id = QStringLiteral("Книга ") + token;
        bookIds.insert(key, id);
        changed(identity::Book, key, id, now);
        remember(id);
    }

    void changeBook(const QString &token, const QString &now)
    {
        const qint64 key = pick("SELECT IDKey FROM Books");
        const QString id = bookIds.value(key);
        switch (random_() % 7) {
        case 0:
            exec(db(), QStringLiteral("UPDATE Books SET Avtor = 'Автор %1' WHERE IDKey = %2").arg(token).arg(key));
            break;
        case 1:
            exec(db(), QStringLiteral("UPDATE Books SET Des = 'заметка %1' WHERE IDKey = %2").arg(token).arg(key));
            break;
        case 2:
            exec(db(), QStringLiteral("UPDATE Books SET Place = %1 WHERE IDKey = %2")
                           .arg(pick("SELECT IDPlace FROM Place"))
                           .arg(key));
            break;
        case 3: {
            QString digits = QStringLiteral("978");
            for (int i = 0; i < 10; ++i)
                digits += QChar(u'0' + int(random_() % 10));
            catalogue::writeIsbn(db(), key, catalogue::parseIsbn(digits));
            break;
        }
        case 4:
            exec(db(), QStringLiteral("UPDATE Books SET Des = NULL WHERE IDKey = %1").arg(key));
            break;
        default: {
            // A series with its number, or a label: rows of kinds of their own.
            catalogue::BookFacts facts = catalogue::readFacts(db(), key);
            if (random_() % 2)
                facts.series = QStringLiteral("Серия %1").arg(token), facts.volume = QStringLiteral("1");
            else
                facts.labels << QStringLiteral("Метка %1").arg(token);
            catalogue::writeFacts(db(), key, facts);
            break;
        }
        }
        changed(identity::Book, key, id, now);
        remember(id);
    }

    void deleteBook(const QString &now)
    {
        const qint64 key = pick(QStringLiteral("SELECT IDKey FROM Books WHERE IDKey > %1").arg(lentBooks).toUtf8());
        if (!key)
            return;
        exec(db(), QStringLiteral("DELETE FROM Books WHERE IDKey = %1").arg(key));
        const QString id = bookIds.take(key);
        changed(identity::Book, key, id, now);
        model_[id].values[index_].clear();
    }

    // Each side lends its own half of the lent books, to people of its own.
    void lendOrReturn(const QString &token, const QString &now)
    {
        const qint64 book = 1 + index_ * (lentBooks / 2) + qint64(random_() % (lentBooks / 2));
        const QString open = rows(db(), QStringLiteral("SELECT IDLoan FROM Loans WHERE Book = %1 AND ReturnedOn IS "
                                                       "NULL")
                                             .arg(book)
                                             .toUtf8()
                                             .constData())
                                 .value(0);
        const QString day = now.left(10);
        if (!open.isEmpty()) {
            exec(db(), QStringLiteral("UPDATE Loans SET ReturnedOn = '%1' WHERE IDLoan = %2").arg(day, open));
            changed(identity::Loan, open.toLongLong(), QStringLiteral("loan"), now);
            return;
        }
        const QString name = QStringLiteral("Читатель %1").arg(token);
        exec(db(), QStringLiteral("INSERT INTO People (Name, FoldedName) VALUES (%1, %2)")
                       .arg(quoted(name), quoted(lending::foldedName(name))));
        const qint64 person = sqlite3_last_insert_rowid(db());
        exec(db(), QStringLiteral("INSERT INTO Loans (Book, Person, LentOn, Des) VALUES (%1, %2, '%3', 'выдача %4')")
                       .arg(book)
                       .arg(person)
                       .arg(day, token));
        changed(identity::Person, person, QStringLiteral("person"), now);
        changed(identity::Loan, sqlite3_last_insert_rowid(db()), QStringLiteral("loan"), now);
    }

    void addPlace(const QString &token, const QString &now)
    {
        exec(db(), QStringLiteral("INSERT INTO Place (Place, Des) VALUES ('Место %1', 'полка %1')").arg(token));
        const qint64 key = sqlite3_last_insert_rowid(db());
        const QString id = QStringLiteral("P Место ") + token;
        placeIds.insert(key, id);
        changed(identity::Place, key, id, now);
        remember(id);
    }

    void renamePlace(const QString &token, const QString &now)
    {
        const qint64 key = pick("SELECT IDPlace FROM Place");
        exec(db(), QStringLiteral("UPDATE Place SET Place = 'Место %1' WHERE IDPlace = %2").arg(token).arg(key));
        const QString id = placeIds.value(key);
        changed(identity::Place, key, id, now);
        remember(id);
    }

    void deletePlace(const QString &now)
    {
        const qint64 key =
            pick("SELECT IDPlace FROM Place WHERE IDPlace NOT IN (SELECT Place FROM Books) AND "
                 "(SELECT count(*) FROM Place) > 2");
        if (!key)
            return;
        exec(db(), QStringLiteral("DELETE FROM Place WHERE IDPlace = %1").arg(key));
        const QString id = placeIds.take(key);
        changed(identity::Place, key, id, now);
        model_[id].values[index_].clear();
    }

    int index_;
    catalogue::Database db_;
    std::map<QString, Expected> &model_;
    std::mt19937 &random_;
    bool plain_ = false;
    QSet<QString> pending_;
};

// Every row of each kind, by identity: what the two files must hold alike.
QStringList byIdentity(sqlite3 *db)
{
    QStringList out;
    for (int kind = 0; kind < int(identity::kinds().size()); ++kind) {
        const identity::Side side = identity::readSide(db, identity::utcNow());
        for (const identity::Row &row : side.kinds[kind].rows)
            out << QStringLiteral("%1 %2 %3")
                       .arg(QString::fromLatin1(identity::kinds()[kind].name), row.uid.text())
                       .arg(identity::shownValues(db, kind, row.key).join(QLatin1Char('|')));
    }
    out.sort();
    return out;
}

QByteArray digestOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A catalogue with `places` places and `books` books, its records written.
void makeCatalogue(const QString &path, int places, int books)
{
    catalogue::createCatalogue(path, false);
    const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
    exec(db.get(), QStringLiteral("BEGIN"));
    for (int p = 1; p <= places; ++p)
        exec(db.get(), QStringLiteral("INSERT INTO Place (Place, Des) VALUES ('Место %1', 'полка %1')").arg(p));
    for (int b = 1; b <= books; ++b)
        exec(db.get(), QStringLiteral("INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Автор %1', 'Книга %1', "
                                      "%2, 'заметка %1')")
                           .arg(b)
                           .arg(1 + b % places));
    exec(db.get(), QStringLiteral("COMMIT"));
    identity::refresh(db.get());
}

// One merge, newer wins; the conflicts it reported.
std::vector<librarymerge::Item> mergeNewerWins(const QString &here, const QString &there)
{
    librarymerge::Merge merge(here, there);
    librarymerge::Plan plan = merge.preview();
    librarymerge::Merge::chooseNewer(plan);
    merge.apply(plan);
    std::vector<librarymerge::Item> conflicts;
    for (const librarymerge::Item &item : plan.items)
        if (librarymerge::isConflict(item.change))
            conflicts.push_back(item);
    return conflicts;
}

} // namespace

class TestLibraryMerge : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { identity::setNowForTests(QString()); }
    void randomEditsBothWays();
    void refusedFiles_data();
    void refusedFiles();
    void changedBetweenPreviewAndMergeWritesNothing();
    void recordOfOneBookAgreesWithTheReading();
    void peopleRecordedWhenChanged_data();
    void peopleRecordedWhenChanged();
    void importRecordedWhenMade();
    void importRecordsAsTheReadingDoes_data();
    void importRecordsAsTheReadingDoes();
    void coversComeWithTheirPictures_data();
    void coversComeWithTheirPictures();
    void stoppedReadingWritesNothing_data();
    void stoppedReadingWritesNothing();
    void syncedFolders_data();
    void syncedFolders();
    void toolExitCodes_data();
    void toolExitCodes();
    void killedMergeIsBeforeOrAfter();
    void otherWritersFoundAtOpening_data();
    void otherWritersFoundAtOpening();
    void writerBetweenChunksAtOpening_data();
    void writerBetweenChunksAtOpening();

private:
    QTemporaryDir dir_;
};

void TestLibraryMerge::randomEditsBothWays()
{
    const QString a = dir_.filePath(QStringLiteral("a.mdb"));
    const QString b = dir_.filePath(QStringLiteral("b.mdb"));
    identity::setNowForTests(QStringLiteral("2027-01-01T00:00:00.000Z"));
    makeCatalogue(a, initialPlaces, initialBooks);
    QVERIFY(QFile::copy(a, b));

    std::map<QString, Expected> model;
    std::mt19937 random(seed);
    {
        Side sides[2] = {{0, a, model, random}, {1, b, model, random}};
        for (Side &side : sides) {
            for (int p = 1; p <= initialPlaces; ++p)
                side.placeIds.insert(p, QStringLiteral("P Место %1").arg(p));
            for (int k = 1; k <= initialBooks; ++k)
                side.bookIds.insert(k, QStringLiteral("Книга %1").arg(k));
        }
        // Initial values, alike on both sides.
        for (int p = 1; p <= initialPlaces; ++p)
            for (int s = 0; s < 2; ++s)
                model[QStringLiteral("P Место %1").arg(p)].values[s] = QStringLiteral("Место %1|полка %1").arg(p);
        for (int k = 1; k <= initialBooks; ++k)
            for (int s = 0; s < 2; ++s)
                model[QStringLiteral("Книга %1").arg(k)].values[s] =
                    QStringLiteral("Автор %1|Книга %1|P Место %2|заметка %1|").arg(k).arg(1 + k % initialPlaces);
        // The two sides change in turn, every change at its own millisecond.
        const QDateTime start = QDateTime::fromString(QStringLiteral("2027-01-02T00:00:00.000Z"), Qt::ISODateWithMs);
        for (int serial = 1; serial <= editsPerSide; ++serial)
            for (int s = 0; s < 2; ++s)
                sides[s].change(serial, start.addMSecs(serial * 10 + s).toString(Qt::ISODateWithMs));
        for (int s = 0; s < 2; ++s)
            sides[s].refresh(start.addSecs(3600 + s).toString(Qt::ISODateWithMs));
    }
    identity::setNowForTests(QStringLiteral("2027-01-03T00:00:00.000Z"));
    const std::vector<librarymerge::Item> there = mergeNewerWins(a, b);
    const std::vector<librarymerge::Item> back = mergeNewerWins(b, a);

    const catalogue::Database dbA = catalogue::openCatalogue(a, catalogue::Access::Read);
    const catalogue::Database dbB = catalogue::openCatalogue(b, catalogue::Access::Read);
    QCOMPARE(byIdentity(dbA.get()), byIdentity(dbB.get()));

    // Each row as the later of the two sides left it; a book's place by the
    // name the place has then (a place deleted on one side stays while a
    // book stands at it, as the other side has it).
    const auto later = [](const Expected &expected) { return expected.seenAt[1] > expected.seenAt[0] ? 1 : 0; };
    QStringList books, places;
    for (const auto &[id, expected] : model) {
        if (!id.startsWith(QStringLiteral("Книга ")) || expected.values[later(expected)].isEmpty())
            continue;
        QStringList values = expected.values[later(expected)].split(QLatin1Char('|'));
        const Expected &place = model[values[2]];
        const QString placeValues = place.values[later(place)].isEmpty() ? place.values[1 - later(place)]
                                                                         : place.values[later(place)];
        values[2] = placeValues.section(QLatin1Char('|'), 0, 0);
        books << values.join(QLatin1Char('|'));
    }
    for (const auto &[id, expected] : model)
        if (id.startsWith(QLatin1String("P ")) && !expected.values[later(expected)].isEmpty())
            places << expected.values[later(expected)];
    const QStringList booksThere =
        rows(dbA.get(), "SELECT b.Avtor, b.Name, p.Place, coalesce(b.Des, ''), coalesce(i.Typed, '') FROM Books b "
                        "JOIN Place p ON p.IDPlace = b.Place LEFT JOIN BookIsbn i ON i.Book = b.IDKey");
    QStringList sortedBooks = books;
    sortedBooks.sort();
    QStringList sortedThere = booksThere;
    sortedThere.sort();
    QCOMPARE(sortedThere, sortedBooks);
    // A place deleted on one side stays while a book stands at it.
    QStringList placesThere = rows(dbA.get(), "SELECT Place, coalesce(Des, '') FROM Place");
    for (const QString &place : std::as_const(placesThere))
        QVERIFY2(places.contains(place) || booksThere.join(QLatin1Char('\n')).contains(place.section('|', 0, 0)),
                 qPrintable(place));
    // The loans and people of both sides, each once.
    QCOMPARE(rows(dbA.get(), "SELECT count(*) FROM Loans").value(0),
             QString::number(rows(dbA.get(), "SELECT count(DISTINCT Des) FROM Loans").value(0).toInt()));

    // Every conflict is a row both sides changed: a book by its title, a
    // place by its full name, which no change touches.
    int conflicts = 0;
    for (const std::vector<librarymerge::Item> *reported : {&there, &back}) {
        for (const librarymerge::Item &item : *reported) {
            ++conflicts;
            QVERIFY2(item.kind == identity::Book || item.kind == identity::Place, qPrintable(item.describe()));
            const QStringList &shown = item.here.isEmpty() ? item.there : item.here;
            const QString id = item.kind == identity::Book
                                   ? shown.value(1)
                                   : QStringLiteral("P Место ") + shown.value(1).section(QLatin1Char(' '), 1);
            QVERIFY2(model.count(id), qPrintable(id));
            QVERIFY2(!model[id].seenAt[0].isEmpty() && !model[id].seenAt[1].isEmpty(), qPrintable(item.describe()));
        }
    }
    qInfo("seed %u, %d edits a side, %d conflicts reported", seed, editsPerSide, conflicts);
    QVERIFY(conflicts > 0);
}

void TestLibraryMerge::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("another program's file") << QByteArray("other");
    QTest::newRow("damaged file") << QByteArray("damaged");
    QTest::newRow("newer than the program") << QByteArray("newer");
    QTest::newRow("not a database") << QByteArray("text");
}

void TestLibraryMerge::refusedFiles()
{
    QFETCH(QByteArray, kind);
    QTemporaryDir dir;
    const QString here = dir.filePath(QStringLiteral("db.mdb"));
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    makeCatalogue(here, 2, 5);
    if (kind == "other") {
        sqlite3 *raw = nullptr;
        sqlite3_open(other.toUtf8().constData(), &raw);
        const SqliteConnection db(raw);
        exec(raw, QStringLiteral("CREATE TABLE Notes (Text TEXT); INSERT INTO Notes VALUES ('x')"));
    } else if (kind == "damaged") {
        makeCatalogue(other, 2, 400);
        QFile file(other);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(file.size() / 2);
        file.write(QByteArray(4096, '\x5a'));
    } else if (kind == "newer") {
        makeCatalogue(other, 2, 5);
        const catalogue::Database db = catalogue::openCatalogue(other, catalogue::Access::Write);
        exec(db.get(), QStringLiteral("PRAGMA user_version = %1; UPDATE SchemaInfo SET OldestWriter = %1")
                           .arg(catalogue::schemaVersion() + 1));
    } else {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Автор;Название\n");
    }
    const QByteArray before = digestOfFile(here);
    const QByteArray otherBefore = digestOfFile(other);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, librarymerge::Merge(here, other));
    QCOMPARE(digestOfFile(here), before);
    QCOMPARE(digestOfFile(other), otherBefore);
    QVERIFY(backup::list(here).isEmpty());
}

void TestLibraryMerge::changedBetweenPreviewAndMergeWritesNothing()
{
    QTemporaryDir dir;
    const QString here = dir.filePath(QStringLiteral("db.mdb"));
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    makeCatalogue(here, 2, 5);
    QVERIFY(QFile::copy(here, other));
    {
        const catalogue::Database db = catalogue::openCatalogue(other, catalogue::Access::Write);
        exec(db.get(), QStringLiteral("UPDATE Books SET Des = 'там' WHERE IDKey = 1"));
    }
    librarymerge::Merge merge(here, other);
    const librarymerge::Plan plan = merge.preview();
    QCOMPARE(plan.items.size(), size_t(1));
    {
        const catalogue::Database db = catalogue::openCatalogue(here, catalogue::Access::Write);
        exec(db.get(), QStringLiteral("DELETE FROM Books WHERE IDKey = 1"));
    }
    const QByteArray before = digestOfFile(here);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, merge.apply(plan));
    QCOMPARE(digestOfFile(here), before);
}

// A book recorded alone (the editor's save) reads as unchanged when the
// whole catalogue is read, every fact of it included.
void TestLibraryMerge::recordOfOneBookAgreesWithTheReading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    makeCatalogue(path, 2, 3);
    const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
    catalogue::BookFacts facts;
    facts.isbn = QStringLiteral("9785170900000");
    facts.people = {{QStringLiteral("переводчик"), QStringLiteral("Лозинский М. Л.")},
                    {QStringLiteral("художник"), QStringLiteral("Доре Г.")}};
    facts.city = QStringLiteral("Москва");
    facts.year = 1967;
    facts.series = QStringLiteral("Библиотека всемирной литературы");
    facts.volume = QStringLiteral("12");
    facts.labels = {QStringLiteral("любимое"), QStringLiteral("Ёлка")};
    facts.reading = catalogue::Reading::Read;
    catalogue::writeFacts(db.get(), 2, facts);
    identity::touch(db.get(), identity::Book, 2);
    const identity::Side side = identity::readSide(db.get(), identity::utcNow());
    const identity::Row *book = side.atKey(identity::Book, 2);
    QVERIFY(book);
    QCOMPARE(int(book->seen), int(identity::Row::Seen::Recorded));
    QVERIFY(side.find(identity::Series, side.kinds[identity::Series].rows.at(0).uid));
    QCOMPARE(side.kinds[identity::Label].rows.size(), size_t(2));
    // What the merge shows of it: every fact in its field.
    const QStringList shown = identity::shownValues(db.get(), identity::Book, 2);
    QVERIFY2(shown.contains(QStringLiteral("Библиотека всемирной литературы")), qPrintable(shown.join('|')));
    QVERIFY2(shown.contains(QStringLiteral("1967")), qPrintable(shown.join('|')));
}

// A person renamed, joined with another of the same name or deleted is
// recorded at that moment, loans that went with them too: the reading that
// follows finds every record in agreement, each change with its own time.
void TestLibraryMerge::peopleRecordedWhenChanged_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("changed"); // records with the time of the change
    QTest::addColumn<int>("deleted"); // deletions with that time
    QTest::newRow("renamed") << QStringLiteral("rename") << 1 << 0;
    QTest::newRow("joined with a namesake") << QStringLiteral("join") << 1 << 1;
    QTest::newRow("deleted with the history") << QStringLiteral("delete") << 0 << 2;
}

void TestLibraryMerge::peopleRecordedWhenChanged()
{
    QFETCH(QString, action);
    QFETCH(int, changed);
    QFETCH(int, deleted);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    makeCatalogue(path, 2, 3);
    const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
    identity::refresh(db.get());
    const QDate day(2026, 12, 1);
    const lending::Loan first = lending::lend(db.get(), 1, {QStringLiteral("Иванов И. И."), day, {}, {}});
    const lending::Loan second = lending::lend(db.get(), 2, {QStringLiteral("Петров П. П."), day, {}, {}});
    lending::giveBack(db.get(), first.id, day);
    lending::giveBack(db.get(), second.id, day);
    const QString then = QStringLiteral("2030-01-01T00:00:00.000Z");
    identity::setNowForTests(then);
    if (action == QLatin1String("rename"))
        lending::renamePerson(db.get(), first.person, QStringLiteral("Иванов Иван"));
    else if (action == QLatin1String("join"))
        lending::renamePerson(db.get(), second.person, QStringLiteral("Иванов И. И."));
    else
        lending::deletePerson(db.get(), first.person);
    QCOMPARE(rows(db.get(), "SELECT count(*) FROM RowIdentity WHERE ChangedAt = '2030-01-01T00:00:00.000Z'"),
             QStringList{QString::number(changed)});
    QCOMPARE(rows(db.get(), "SELECT count(*) FROM RowDeleted WHERE DeletedAt = '2030-01-01T00:00:00.000Z'"),
             QStringList{QString::number(deleted)});
    identity::setNowForTests(QStringLiteral("2031-01-01T00:00:00.000Z"));
    const identity::Side side = identity::readSide(db.get(), identity::utcNow());
    for (const identity::KindRows &kind : side.kinds) {
        QVERIFY(kind.newlyDeleted.isEmpty());
        for (const identity::Row &row : kind.rows)
            QCOMPARE(int(row.seen), int(identity::Row::Seen::Recorded));
    }
}

// Books imported from a CSV file are recorded by the import, with its time.
void TestLibraryMerge::importRecordedWhenMade()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    makeCatalogue(path, 2, 3);
    {
        const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
        identity::refresh(db.get());
    }
    const QString csv = dir.filePath(QStringLiteral("книги.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("Автор;Название;Место\r\nГоголь Н. В.;Мёртвые души;Дача\r\n"
                              "Чехов А. П.;Рассказы;Дача\r\n").toUtf8());
    file.close();
    identity::setNowForTests(QStringLiteral("2030-01-01T00:00:00.000Z"));
    QCOMPARE(exchange::importCsv(path, csv).booksAdded, 2);
    const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Read);
    // Two books and the place "Дача" the import made.
    QCOMPARE(rows(db.get(), "SELECT Kind, count(*) FROM RowIdentity WHERE ChangedAt = '2030-01-01T00:00:00.000Z' "
                            "GROUP BY Kind ORDER BY Kind"),
             (QStringList{QStringLiteral("book|2"), QStringLiteral("place|1")}));
}

// The import records the rows it adds as it writes them, without reading
// the catalogue back: its records are those the reading of the whole
// catalogue gives (replayed here on the same file: the records as they were
// before the import, then readSide() and record() at the import's time),
// byte for byte, RowDeleted included. Where an added row refers to one
// with no record, the whole catalogue is read as before. A change an older
// copy made elsewhere is left for the next reading (which shows the reading
// back was not done).
void TestLibraryMerge::importRecordsAsTheReadingDoes_data()
{
    QTest::addColumn<QString>("before"); // plain SQL on the recorded catalogue
    QTest::addColumn<qint64>("leftForLater"); // a book whose record the import leaves alone
    QTest::newRow("every row recorded") << QString() << qint64(0);
    // Book 1 holds the identity the first added book would be given (as one
    // brought by a merge may): the next one is derived.
    QTest::newRow("an identity taken") << QStringLiteral("taken") << qint64(0);
    QTest::newRow("no row recorded") << QStringLiteral("DELETE FROM RowIdentity") << qint64(0);
    QTest::newRow("a place an older copy added, used by the file")
        << QStringLiteral("INSERT INTO Place (Place, Des) VALUES ('Чердак', 'коробка')") << qint64(0);
    // Below the last recorded place: the whole catalogue is read.
    QTest::newRow("a place without its record, used by the file")
        << QStringLiteral("DELETE FROM RowIdentity WHERE Kind = 'place' AND RowKey = 1") << qint64(0);
    QTest::newRow("a book an older copy changed")
        << QStringLiteral("UPDATE Books SET Name = 'Другая книга' WHERE IDKey = 2") << qint64(2);
    // The last book's key given again (its sequence put back by a plain
    // tool) to a book with the values it had: the same identity, its
    // deletion taken back.
    QTest::newRow("a deletion revived") << QStringLiteral("UPDATE sqlite_sequence SET seq = 5 WHERE name = 'Books'")
                                        << qint64(0);
}

void TestLibraryMerge::importRecordsAsTheReadingDoes()
{
    QFETCH(QString, before);
    QFETCH(qint64, leftForLater);
    QTemporaryDir dir;
    const QString pristine = dir.filePath(QStringLiteral("pristine.mdb"));
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    identity::setNowForTests(QStringLiteral("2029-01-01T00:00:00.000Z"));
    makeCatalogue(pristine, 2, 4);
    {
        const catalogue::Database db = catalogue::openCatalogue(pristine, catalogue::Access::Write);
        // A series and a label there already, recorded.
        catalogue::Book book;
        book.author = QStringLiteral("Дюма А.");
        book.title = QStringLiteral("Три мушкетёра");
        book.place = 1;
        book.facts.series = QStringLiteral("Библиотека приключений");
        book.facts.volume = QStringLiteral("3");
        book.facts.labels = {QStringLiteral("детям")};
        catalogue::BookAdder(db.get()).add(book, QStringLiteral("записать книгу"));
        exec(db.get(), QStringLiteral("INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Автор 6', 'Книга 6', 1, "
                                      "'заметка 6')"));
        identity::refresh(db.get());
        exec(db.get(), QStringLiteral("DELETE FROM Books WHERE IDKey = 6"));
        identity::refresh(db.get()); // book 6 deleted, its deletion kept
        if (!before.isEmpty() && before != QLatin1String("taken"))
            exec(db.get(), before);
    }
    QStringList header;
    for (int field = 0; field < exchange::fieldCount; ++field)
        header << exchange::fieldCaption(field);
    const QStringList lines{
        header.join(QLatin1Char(';')),
        QStringLiteral("Автор 6;Книга 6;Место 1;;заметка 6;;;;;;;;;;;;;;"), // as book 6 was
        QStringLiteral("Гоголь Н. В.;Мёртвые души;Дача;на даче, в шкафу;;978-5-17-090830-2;"
                       "Ланн Е. (переводчик), Иванов И. (художник);Библиотека приключений;4;20;"
                       "Библиотека приключений в 20 томах;Москва;Детская литература;1981;352;русский;"
                       "детям, классика;прочитана;на полке"),
        QStringLiteral("Чехов А. П.;Рассказы;Дача;;;;;Школьная библиотека;1;;;;;;;;;читаю;хочу купить"),
        QStringLiteral("Пушкин А. С.;Сказки;Чердак;;;;;;;;;;;;;;;;"),
        QStringLiteral("Лермонтов М. Ю.;Стихи;Место 2;;;;;;;;;;;;;;;;"),
    };
    const QString csv = dir.filePath(QStringLiteral("книги.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    file.close();
    const QString now = QStringLiteral("2030-01-01T00:00:00.000Z");
    identity::setNowForTests(now);
    if (before == QLatin1String("taken")) {
        const QString trial = dir.filePath(QStringLiteral("trial.mdb"));
        QVERIFY(QFile::copy(pristine, trial));
        QCOMPARE(exchange::importCsv(trial, csv, {}, std::nullopt, true).booksAdded, 5);
        const catalogue::Database db = catalogue::openCatalogue(trial, catalogue::Access::Read);
        const QStringList uid = rows(db.get(), "SELECT Uid FROM RowIdentity WHERE Kind = 'book' AND RowKey = 7");
        QCOMPARE(uid.size(), 1);
        const catalogue::Database into = catalogue::openCatalogue(pristine, catalogue::Access::Write);
        exec(into.get(), QStringLiteral("UPDATE RowIdentity SET Uid = %1 WHERE Kind = 'book' AND RowKey = 1")
                             .arg(quoted(uid.first())));
    }
    QVERIFY(QFile::copy(pristine, path));
    QCOMPARE(exchange::importCsv(path, csv, {}, std::nullopt, true).booksAdded, 5);

    const char *const recordsSql = "SELECT Kind, RowKey, Uid, Hash, Base, ChangedAt FROM RowIdentity ORDER BY Kind, RowKey";
    const char *const deletedSql = "SELECT Uid, Kind, Hash, DeletedAt FROM RowDeleted ORDER BY Uid";
    const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
    const QStringList imported = rows(db.get(), recordsSql);
    const QStringList importedDeleted = rows(db.get(), deletedSql);
    // The reading back, replayed.
    exec(db.get(), QStringLiteral("ATTACH %1 AS before; BEGIN; DELETE FROM RowIdentity; DELETE FROM RowDeleted; "
                                  "INSERT INTO RowIdentity SELECT * FROM before.RowIdentity; "
                                  "INSERT INTO RowDeleted SELECT * FROM before.RowDeleted")
                       .arg(quoted(pristine)));
    identity::record(db.get(), identity::readSide(db.get(), now));
    exec(db.get(), QStringLiteral("COMMIT"));
    const QStringList readBack = rows(db.get(), recordsSql);
    QCOMPARE(rows(db.get(), deletedSql), importedDeleted);
    const QString later = QStringLiteral("book|%1|").arg(leftForLater);
    const auto without = [&](QStringList records) {
        records.removeIf([&](const QString &record) { return record.startsWith(later); });
        return records;
    };
    QCOMPARE(without(imported), without(readBack));
    if (leftForLater > 0) {
        const QStringList wasRecorded = rows(db.get(), qPrintable(QStringLiteral(
            "SELECT Kind, RowKey, Uid, Hash, Base, ChangedAt FROM before.RowIdentity WHERE Kind = 'book' AND RowKey = %1")
                                                                    .arg(leftForLater)));
        QCOMPARE(imported.filter(later), wasRecorded);
        QCOMPARE(readBack.filter(later).size(), 1);
        QVERIFY(readBack.filter(later) != wasRecorded);
    }
    // Recorded at the import's time where every row had its record: the
    // five books, the places "Дача" and "Чердак", the series the file
    // changed and the one it made, the label it made.
    if (before.isEmpty() || before == QLatin1String("taken"))
        QCOMPARE(imported.filter(now).replaceInStrings(QRegularExpression(QStringLiteral("\\|.*")), QString()),
                 (QStringList{QStringLiteral("book"), QStringLiteral("book"), QStringLiteral("book"),
                              QStringLiteral("book"), QStringLiteral("book"), QStringLiteral("label"),
                              QStringLiteral("place"), QStringLiteral("place"), QStringLiteral("series"),
                              QStringLiteral("series")}));
    if (before == QLatin1String("taken")) {
        const QStringList book1 = imported.filter(QRegularExpression(QStringLiteral("^book\\|1\\|")));
        const QStringList book7 = imported.filter(QRegularExpression(QStringLiteral("^book\\|7\\|")));
        QCOMPARE(book1.size(), 1);
        QCOMPARE(book7.size(), 1);
        QVERIFY(book1.first().section(QLatin1Char('|'), 2, 2) != book7.first().section(QLatin1Char('|'), 2, 2));
    }
    if (before.contains(QLatin1String("sqlite_sequence"))) {
        // Book 6 again, with the identity it had: its deletion taken back.
        QCOMPARE(rows(db.get(), "SELECT count(*) FROM before.RowDeleted WHERE Kind = 'book'"), QStringList{"1"});
        QCOMPARE(rows(db.get(), "SELECT count(*) FROM RowDeleted WHERE Kind = 'book'"), QStringList{"0"});
    }
    exec(db.get(), QStringLiteral("DETACH before"));
}

// A cover given to a book on the other computer comes with its picture,
// copied beside this catalogue. One whose picture did not come along is
// named here all the same (missing: a name, no file): it reads as no change
// here, so the merge back leaves the other side's cover alone, and the
// picture comes with a later merge once it is there. A cover taken away
// there (no name) is taken away here.
void TestLibraryMerge::coversComeWithTheirPictures_data()
{
    QTest::addColumn<QString>("there");
    QTest::newRow("picture beside the other file") << QStringLiteral("picture");
    QTest::newRow("picture missing there") << QStringLiteral("missing");
    QTest::newRow("cover removed there") << QStringLiteral("removed");
}

void TestLibraryMerge::coversComeWithTheirPictures()
{
    QFETCH(QString, there);
    QTemporaryDir dir;
    const QString here = dir.filePath(QStringLiteral("db.mdb"));
    QDir().mkpath(dir.filePath(QStringLiteral("другой")));
    const QString other = dir.filePath(QStringLiteral("другой/db.mdb"));
    makeCatalogue(here, 2, 3);
    const QByteArray picture = QByteArray("\xff\xd8\xff\xe0 обложка \xff\xd9");
    const auto giveCover = [](const QString &path, const QString &name) {
        const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
        catalogue::writeCover(db.get(), 2, name);
        identity::touch(db.get(), identity::Book, 2);
    };
    const auto merged = [](const QString &into, const QString &from) {
        librarymerge::Merge merge(into, from);
        const librarymerge::Plan plan = merge.preview();
        merge.apply(plan);
        return plan;
    };
    QVERIFY(QFile::copy(here, other));
    const QString name = covers::keep(covers::folderOf(other), picture);
    giveCover(other, name);
    if (there == QLatin1String("missing"))
        QVERIFY(QFile::remove(covers::pathOf(covers::folderOf(other), name)));
    if (there == QLatin1String("removed")) {
        // Both had it, merged both ways; then it is taken away there.
        merged(here, other);
        merged(other, here);
        giveCover(other, QString());
    }
    const auto coverOf = [](const QString &path) {
        const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Read);
        return catalogue::storedCover(db.get(), 2);
    };
    const QString expected = there == QLatin1String("removed") ? QString() : name;
    librarymerge::Plan plan = merged(here, other);
    QCOMPARE(plan.counts[identity::Book][int(librarymerge::Change::ChangedThere)], 1);
    QCOMPARE(coverOf(here), expected);
    QCOMPARE(covers::read(covers::folderOf(here), name), there != QLatin1String("missing") ? picture : QByteArray());

    // And back: nothing of the book is a change here.
    plan = merged(other, here);
    QCOMPARE(plan.counts[identity::Book][int(librarymerge::Change::ChangedThere)], 0);
    QCOMPARE(coverOf(other), expected);
    if (there != QLatin1String("missing"))
        return;
    // The picture reaches the other computer; the next merge brings it, nothing else to carry.
    covers::keep(covers::folderOf(other), picture);
    plan = merged(here, other);
    QVERIFY2(plan.empty(), qPrintable(plan.text()));
    QCOMPARE(coverOf(here), name);
    QCOMPARE(covers::read(covers::folderOf(here), name), picture);
}

// "Отмена" while the files are read, in the restore check of the other file
// (the first asks), in the reading of the rows or in the preview (the last):
// the reading stops at once, nothing is written.
void TestLibraryMerge::stoppedReadingWritesNothing_data()
{
    QTest::addColumn<double>("at"); // of the asks of a whole reading
    QTest::newRow("first ask, in the check") << 0.0;
    QTest::newRow("half way") << 0.5;
    QTest::newRow("last ask, in the rows") << 1.0;
    QTest::newRow("a random moment") << -1.0;
}

void TestLibraryMerge::stoppedReadingWritesNothing()
{
    QFETCH(double, at);
    QTemporaryDir dir;
    const QString here = dir.filePath(QStringLiteral("db.mdb"));
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    makeCatalogue(here, 2, 10000);
    QVERIFY(QFile::copy(here, other));
    const QByteArray before = digestOfFile(here);
    // The reading of both files and the preview of the merge.
    const auto preview = [&](const std::function<bool()> &keepGoing) {
        librarymerge::Merge merge(here, other, keepGoing);
        merge.preview();
    };
    int asks = 0;
    preview([&asks] { return ++asks > 0; });
    QVERIFY2(asks > 3, "the check and the reading both ask");
    const int stopAt = at < 0 ? QRandomGenerator::global()->bounded(1, asks + 1) : 1 + int(at * (asks - 1));
    qInfo("asked %d times when let go on; told to stop at %d", asks, stopAt);
    int asked = 0;
    QVERIFY_THROWS_EXCEPTION(exchange::Cancelled, preview([&asked, stopAt] { return ++asked < stopAt; }));
    QCOMPARE(asked, stopAt);
    QCOMPARE(digestOfFile(here), before);
    QVERIFY(backup::list(here).isEmpty());
}

void TestLibraryMerge::syncedFolders_data()
{
    QTest::addColumn<QString>("folders"); // under the temporary folder, the catalogue in the last
    QTest::addColumn<QString>("mark");    // a file made in the first folder; empty: none
    QTest::addColumn<QString>("service");
    QTest::newRow("Dropbox mark above") << "Dropbox-дом/книги" << ".dropbox" << "Dropbox";
    QTest::newRow("Syncthing mark") << "общая" << ".stfolder" << "Syncthing";
    QTest::newRow("Yandex.Disk by name") << "Yandex.Disk/Стеллана" << "" << "Яндекс Диск";
    QTest::newRow("OneDrive by name") << "OneDrive - Личный/Документы" << "" << "OneDrive";
    QTest::newRow("a plain folder") << "Документы/книги" << "" << "";
}

// The services that keep a folder are told by their marks or the folder's name.
void TestLibraryMerge::syncedFolders()
{
    QFETCH(QString, folders);
    QFETCH(QString, mark);
    QFETCH(QString, service);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(folders));
    if (!mark.isEmpty()) {
        QFile file(dir.filePath(folders.section(QLatin1Char('/'), 0, 0) + QLatin1Char('/') + mark));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString catalogue = dir.filePath(folders + QStringLiteral("/db.mdb"));
    QCOMPARE(syncedfolder::serviceOver(catalogue), service);
    QCOMPARE(syncedfolder::warningFor(catalogue).isEmpty(), service.isEmpty());
}

void TestLibraryMerge::toolExitCodes_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("noteAfter"); // of the book changed on both sides
    QTest::newRow("conflict kept here") << QStringList() << 3 << QStringLiteral("здесь");
    QTest::newRow("dry run") << QStringList{QStringLiteral("--dry-run")} << 3 << QStringLiteral("здесь");
    QTest::newRow("newer wins") << QStringList{QStringLiteral("--newer-wins")} << 0 << QStringLiteral("там");
    QTest::newRow("newer wins, dry run") << QStringList{QStringLiteral("--newer-wins"), QStringLiteral("--dry-run")}
                                         << 0 << QStringLiteral("здесь");
}

// stellana-backup merge: a conflict keeps this side and exits 3 unless the
// newer side wins; a dry run writes nothing.
void TestLibraryMerge::toolExitCodes()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, noteAfter);
    QTemporaryDir dir;
    const QString here = dir.filePath(QStringLiteral("db.mdb"));
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    makeCatalogue(here, 2, 5);
    QVERIFY(QFile::copy(here, other));
    // Here first, there a moment later: there is newer.
    for (const auto &[path, note, when] : {std::tuple{here, "здесь", "2027-01-02T00:00:00.000Z"},
                                           std::tuple{other, "там", "2027-01-02T00:00:01.000Z"}}) {
        identity::setNowForTests(QString::fromLatin1(when));
        const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
        exec(db.get(), QStringLiteral("UPDATE Books SET Des = '%1' WHERE IDKey = 1").arg(QString::fromUtf8(note)));
        identity::touch(db.get(), identity::Book, 1);
    }
    identity::setNowForTests(QString());
    const QByteArray before = digestOfFile(here);
    const bool dryRun = options.contains(QStringLiteral("--dry-run"));
    QProcess tool;
    tool.start(QStringLiteral(STELLANA_BACKUP_PROGRAM), QStringList{QStringLiteral("merge")} + options
                                                            + QStringList{here, other});
    QVERIFY(tool.waitForFinished());
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    QCOMPARE(tool.exitCode(), exitCode);
    QVERIFY2(out.contains(QStringLiteral("изменены с обеих сторон")), qPrintable(out));
    const catalogue::Database db = catalogue::openCatalogue(here, catalogue::Access::Read);
    QCOMPARE(rows(db.get(), "SELECT Des FROM Books WHERE IDKey = 1"), QStringList{noteAfter});
    if (dryRun)
        QCOMPARE(digestOfFile(here), before);
    QCOMPARE(backup::list(here).size(), dryRun ? 0 : 1);
}

// The tool killed at moments spread over its run: the catalogue is whole and
// holds either what it held or the merged rows.
void TestLibraryMerge::killedMergeIsBeforeOrAfter()
{
    QTemporaryDir dir;
    const QString pristine = dir.filePath(QStringLiteral("pristine.mdb"));
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    makeCatalogue(pristine, 20, 20000);
    QVERIFY(QFile::copy(pristine, other));
    {
        const catalogue::Database db = catalogue::openCatalogue(other, catalogue::Access::Write);
        exec(db.get(), QStringLiteral("UPDATE Books SET Des = 'там ' || IDKey WHERE IDKey % 10 = 0"));
        exec(db.get(), QStringLiteral("DELETE FROM Books WHERE IDKey % 97 = 0"));
    }
    const auto contents = [](const QString &path) {
        const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Read);
        return rows(db.get(), "SELECT IDKey, Avtor, Name, Place, Des FROM Books ORDER BY IDKey").join('\n');
    };
    const QString before = contents(pristine);
    const QString reference = dir.filePath(QStringLiteral("reference.mdb"));
    QVERIFY(QFile::copy(pristine, reference));
    QElapsedTimer timer;
    timer.start();
    {
        QProcess tool;
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.start(QStringLiteral(STELLANA_BACKUP_PROGRAM), {QStringLiteral("merge"), reference, other});
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), 0);
    }
    const qint64 whole = timer.elapsed();
    const QString after = contents(reference);
    QVERIFY(after != before);

    std::mt19937 random(seed);
    int sawBefore = 0, sawAfter = 0;
    for (int round = 0; round < 8; ++round) {
        const QString path = dir.filePath(QStringLiteral("killed-%1.mdb").arg(round));
        QVERIFY(QFile::copy(pristine, path));
        QProcess tool;
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.start(QStringLiteral(STELLANA_BACKUP_PROGRAM), {QStringLiteral("merge"), path, other});
        QVERIFY(tool.waitForStarted());
        QThread::msleep(std::uint32_t(whole * (round + 1) / 6) + random() % 20);
        tool.kill();
        tool.waitForFinished();
        const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Write);
        QCOMPARE(rows(db.get(), "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        const QString now = contents(path);
        QVERIFY2(now == before || now == after, qPrintable(QStringLiteral("round %1").arg(round)));
        (now == before ? sawBefore : sawAfter) += 1;
    }
    qInfo("killed over a run of %lld ms: %d before, %d after", whole, sawBefore, sawAfter);
}

namespace {

quint32 counterInHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(24))
        return 0;
    const QByteArray bytes = file.read(4);
    return quint32(quint8(bytes[0])) << 24 | quint32(quint8(bytes[1])) << 16 | quint32(quint8(bytes[2])) << 8
           | quint32(quint8(bytes[3]));
}

} // namespace

// Rows another writer changed while the program was closed are recorded at
// the next opening, at its time; a file no one wrote since is not read.
void TestLibraryMerge::otherWritersFoundAtOpening_data()
{
    QTest::addColumn<QString>("plainSql");
    QTest::addColumn<bool>("copied"); // the file opened is a copy (a backup restored)
    QTest::addColumn<int>("changedBook");
    QTest::addColumn<int>("deletedBook");
    QTest::newRow("untouched") << QString() << false << 0 << 0;
    QTest::newRow("untouched copy") << QString() << true << 0 << 0;
    QTest::newRow("one letter of an author") << QStringLiteral("UPDATE Books SET Avtor = 'Автор 9' WHERE IDKey = 2")
                                             << false << 2 << 0;
    QTest::newRow("a note, in a copy") << QStringLiteral("UPDATE Books SET Des = 'заметкА 3' WHERE IDKey = 3")
                                       << true << 3 << 0;
    QTest::newRow("a book deleted") << QStringLiteral("DELETE FROM Books WHERE IDKey = 4") << false << 0 << 4;
    // The engine leaves a page written with the bytes it had as it was: the counter stays.
    QTest::newRow("a row written as it was") << QStringLiteral("UPDATE Books SET Des = Des WHERE IDKey = 5") << false
                                             << 0 << 0;
    QTest::newRow("a row changed and changed back")
        << QStringLiteral("UPDATE Books SET Des = 'другая' WHERE IDKey = 5; "
                          "UPDATE Books SET Des = 'заметка 5' WHERE IDKey = 5")
        << false << 0 << 0;
}

void TestLibraryMerge::otherWritersFoundAtOpening()
{
    QFETCH(QString, plainSql);
    QFETCH(bool, copied);
    QFETCH(int, changedBook);
    QFETCH(int, deletedBook);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    // Recorded whole (as a saved copy for the other computer does it): the mark equals the counter.
    identity::setNowForTests(QStringLiteral("2027-01-01T10:00:00.000Z"));
    makeCatalogue(path, 2, 6);
    int compared = identity::comparisonsAtOpening();
    QCOMPARE(int(identity::checkAtOpening(path)), int(identity::OpeningCheck::InSync));
    QCOMPARE(identity::comparisonsAtOpening(), compared);
    {
        const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Read);
        QCOMPARE(quint32(catalogue::number(db.get(), "SELECT Counter FROM RecordsInSync", {})), counterInHeader(path));
    }
    const QStringList before = [&] {
        const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Read);
        return rows(db.get(), "SELECT RowKey, Hash, ChangedAt FROM RowIdentity WHERE Kind = 'book' ORDER BY RowKey");
    }();
    QCOMPARE(before.size(), 6);

    // Another writer, while the program is closed: the engine alone.
    if (!plainSql.isEmpty()) {
        sqlite3 *plain = nullptr;
        QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        exec(plain, plainSql);
        sqlite3_close(plain);
    }
    QString opened = path;
    if (copied) {
        opened = dir.filePath(QStringLiteral("restored.mdb"));
        QVERIFY(QFile::copy(path, opened));
    }
    const QString later = QStringLiteral("2027-01-02T08:30:00.000Z");
    identity::setNowForTests(later);
    compared = identity::comparisonsAtOpening();
    const identity::OpeningCheck check = identity::checkAtOpening(opened);
    if (plainSql.isEmpty() || plainSql.contains(QLatin1String("Des = Des"))) {
        QCOMPARE(int(check), int(identity::OpeningCheck::InSync));
        QCOMPARE(identity::comparisonsAtOpening(), compared);
    } else {
        QCOMPARE(int(check), int(identity::OpeningCheck::Compared));
        QCOMPARE(identity::comparisonsAtOpening(), compared + 1);
    }
    const catalogue::Database db = catalogue::openCatalogue(opened, catalogue::Access::Read);
    const QStringList after =
        rows(db.get(), "SELECT RowKey, Hash, ChangedAt FROM RowIdentity WHERE Kind = 'book' ORDER BY RowKey");
    for (const QString &row : before) {
        const int key = row.section(QLatin1Char('|'), 0, 0).toInt();
        const auto now = std::find_if(after.cbegin(), after.cend(), [key](const QString &r) {
            return r.section(QLatin1Char('|'), 0, 0).toInt() == key;
        });
        if (key == deletedBook) {
            QVERIFY(now == after.cend());
            continue;
        }
        QVERIFY(now != after.cend());
        if (key == changedBook) {
            QVERIFY2(now->section(QLatin1Char('|'), 1, 1) != row.section(QLatin1Char('|'), 1, 1), qPrintable(*now));
            QCOMPARE(now->section(QLatin1Char('|'), 2, 2), later);
        } else {
            QCOMPARE(*now, row);
        }
    }
    if (deletedBook)
        QCOMPARE(rows(db.get(), "SELECT Kind, DeletedAt FROM RowDeleted"),
                 QStringList{QStringLiteral("book|") + later});
    // And the next opening compares nothing.
    compared = identity::comparisonsAtOpening();
    QCOMPARE(int(identity::checkAtOpening(opened)), int(identity::OpeningCheck::InSync));
    QCOMPARE(identity::comparisonsAtOpening(), compared);
}

void TestLibraryMerge::writerBetweenChunksAtOpening_data()
{
    QTest::addColumn<QString>("between"); // written by another writer between two read transactions
    QTest::addColumn<bool>("midway");     // at the middle pause of the reading, or at its first
    QTest::addColumn<int>("times");       // how many times it writes from there on
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("comparisons");
    const int compared = int(identity::OpeningCheck::Compared);
    const QString changed = QStringLiteral("UPDATE Books SET Avtor = 'Другой' WHERE IDKey = 1");
    const QString deleted = QStringLiteral("DELETE FROM Books WHERE IDKey = 2; DELETE FROM Books WHERE IDKey = 6");
    const QString added = QStringLiteral("INSERT INTO Books (Avtor, Name, Place, Des) VALUES ('Новый', 'Книга', 1, '')");
    QTest::newRow("nothing") << QString() << false << 0 << compared << 1;
    QTest::newRow("a book changed, first pause") << changed << false << 1 << compared << 2;
    QTest::newRow("a book changed, midway") << changed << true << 1 << compared << 2;
    QTest::newRow("books deleted, first pause") << deleted << false << 1 << compared << 2;
    QTest::newRow("books deleted, midway") << deleted << true << 1 << compared << 2;
    QTest::newRow("a book added, midway") << added << true << 1 << compared << 2;
    QTest::newRow("a place renamed, midway") << QStringLiteral("UPDATE Place SET Place = 'Другое' WHERE IDPlace = 1")
                                             << true << 1 << compared << 2;
    // A writer that never stops: the check gives up, to run at the next opening.
    QTest::newRow("a write at every pause") << QStringLiteral("UPDATE Books SET Des = Des || '.' WHERE IDKey = 3")
                                            << false << 1000 << int(identity::OpeningCheck::Left) << 3;
}

void TestLibraryMerge::writerBetweenChunksAtOpening()
{
    QFETCH(QString, between);
    QFETCH(bool, midway);
    QFETCH(int, times);
    QFETCH(int, check);
    QFETCH(int, comparisons);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    identity::setNowForTests(QStringLiteral("2027-01-01T10:00:00.000Z"));
    makeCatalogue(path, 2, 6);
    sqlite3 *plain = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The mark goes stale: an older copy changed a book while the program was closed.
    exec(plain, QStringLiteral("UPDATE Books SET Name = 'Изменена' WHERE IDKey = 5"));
    // How many pauses the reading makes, counted on a copy.
    int pauses = 0;
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    QVERIFY(QFile::copy(path, copy));
    identity::setChunksForTests(2, [&] { ++pauses; });
    QCOMPARE(int(identity::checkAtOpening(copy)), int(identity::OpeningCheck::Compared));
    QVERIFY(pauses >= 4);
    const int at = midway ? pauses / 2 : 1;
    int pause = 0;
    identity::setChunksForTests(2, [&] {
        ++pause;
        if (pause >= at && pause < at + times)
            exec(plain, between);
    });
    const int compared = identity::comparisonsAtOpening();
    const identity::OpeningCheck result = identity::checkAtOpening(path);
    identity::setChunksForTests(2, {});
    QCOMPARE(int(result), check);
    QCOMPARE(identity::comparisonsAtOpening(), compared + comparisons);
    // A reading that a write made stale stops at its next pause.
    if (times > 1)
        QCOMPARE(pause, comparisons);
    if (result == identity::OpeningCheck::Left)
        QCOMPARE(int(identity::checkAtOpening(path)), int(identity::OpeningCheck::Compared));
    sqlite3_close(plain);
    // The records agree with every row as it is now, and the mark with the file.
    QCOMPARE(int(identity::checkAtOpening(path)), int(identity::OpeningCheck::InSync));
    const catalogue::Database db = catalogue::openCatalogue(path, catalogue::Access::Read);
    const identity::Side side = identity::readSide(db.get(), identity::utcNow());
    for (const identity::KindRows &kind : side.kinds) {
        QVERIFY(kind.newlyDeleted.isEmpty());
        for (const identity::Row &row : kind.rows)
            QVERIFY2(row.seen == identity::Row::Seen::Recorded, qPrintable(QString::number(row.key)));
    }
}

QTEST_GUILESS_MAIN(TestLibraryMerge)
#include "tst_librarymerge.moc"
