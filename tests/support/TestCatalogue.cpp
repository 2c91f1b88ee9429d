/*
 * Makes a catalogue file in a temporary folder, fills it with a test's places and books in one
 * transaction, and later runs SQL on it or holds a lock on it. Each call opens a SQLite connection
 * of its own, so it sees what is committed to the file at that moment. A failed SQLite call ends
 * in an exception. A lock lives as long as the connections held in its handles.
 */
#include "TestCatalogue.h"
#include "data/EngineCalls.h"

#include "Catalogue.h"
#include "data/SqliteHandles.h"

#include <QFile>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace {

using Handle = SqliteConnection;

// Around the door on purpose, as another program: tests write rows the
// catalogue would refuse, look into files the door refuses, and lock them.
Handle openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(engine::filePath(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails; the guard takes it over
        // so that it is released before the throw.
        Handle guard(db);
        throw std::runtime_error("cannot open test catalogue");
    }
    sqlite3_busy_timeout(db, 5000);
    return Handle(db);
}

// SQLITE_ROW and SQLITE_DONE are a step's normal results, so one check serves exec, prepare and
// step. The message is the connection's latest, so call this straight after the call it judges.
void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

} // namespace

// path_ is built from dir_, which the class declares first and which therefore exists by then.
TestCatalogue::TestCatalogue(const QList<PlaceRow> &places, const QList<BookRow> &books,
                             const QString &fileName)
    : path_(dir_.filePath(fileName))
{
    catalogue::createCatalogue(path_, false);
    // Foreign keys off: tests give books places that are not there.
    Handle db = openRaw(path_);
    check(db.get(), sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt *st = nullptr;
    check(db.get(), sqlite3_prepare_v2(db.get(), "INSERT INTO Place (Place, Des) VALUES (?, ?)", -1,
                                       &st, nullptr));
    SqliteStatement placeInsert(st);
    for (const PlaceRow &p : places) {
        const QByteArray a = p.place.toUtf8(), b = p.des.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes: the arrays end with each turn of the loop,
        // the binding does not.
        sqlite3_bind_text(st, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        check(db.get(), sqlite3_step(st));
        sqlite3_reset(st);
    }
    placeInsert.reset();
    check(db.get(), sqlite3_prepare_v2(db.get(),
                                       "INSERT INTO Books (Avtor, Name, Place, Des) VALUES (?, ?, ?, ?)",
                                       -1, &st, nullptr));
    SqliteStatement bookInsert(st);
    for (const BookRow &r : books) {
        const QByteArray a = r.avtor.toUtf8(), n = r.name.toUtf8(), d = r.des.toUtf8();
        sqlite3_bind_text(st, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, r.place);
        sqlite3_bind_text(st, 4, d.constData(), int(d.size()), SQLITE_TRANSIENT);
        check(db.get(), sqlite3_step(st));
        sqlite3_reset(st);
    }
    bookInsert.reset();
    check(db.get(), sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr));
}

QStringList TestCatalogue::rows(const QString &sql) const
{
    Handle db = openRaw(path_);
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    check(db.get(), sqlite3_prepare_v2(db.get(), text.constData(), -1, &st, nullptr));
    SqliteStatement guard(st);
    QStringList result;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            // The text is fetched before its length, because fetching may convert a number to text
            // and so change the byte count.
            cells << (t ? QString::fromUtf8(t, sqlite3_column_bytes(st, c)) : QStringLiteral("<null>"));
        }
        result << cells.join(QLatin1Char('|'));
    }
    // The loop ends on anything but a row; this tells the normal end from an error.
    check(db.get(), rc);
    return result;
}

void TestCatalogue::exec(const QString &sql) const
{
    Handle db = openRaw(path_);
    check(db.get(), sqlite3_exec(db.get(), sql.toUtf8().constData(), nullptr, nullptr, nullptr));
}

std::unique_ptr<CatalogueLock> TestCatalogue::lock(CatalogueLock::Kind kind) const
{
    return std::make_unique<CatalogueLock>(path_, kind);
}

struct CatalogueLock::Handles
{
    Handle reader;
    Handle writer;
};

CatalogueLock::CatalogueLock(const QString &path, Kind kind) : handles_(std::make_unique<Handles>())
{
    handles_->writer = openRaw(path);
    sqlite3 *writer = handles_->writer.get();
    if (kind == Exclusive) {
        check(writer, sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
        return;
    }
    // The reader's shared lock stays until its transaction ends; the writer's
    // commit then stops at PENDING, and keeps it, when it may not wait.
    handles_->reader = openRaw(path);
    sqlite3 *reader = handles_->reader.get();
    // A plain BEGIN takes no lock; the SELECT does.
    check(reader, sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM Books", nullptr, nullptr, nullptr));
    check(writer, sqlite3_exec(writer, "BEGIN IMMEDIATE; PRAGMA user_version = 7", nullptr,
                               nullptr, nullptr));
    // Without this the commit would wait five seconds for a reader this same thread holds.
    sqlite3_busy_timeout(writer, 0);
    if (sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_BUSY)
        throw std::runtime_error("the commit was expected to wait at PENDING");
}

CatalogueLock::~CatalogueLock()
{
    release();
}

void CatalogueLock::release()
{
    if (handles_->writer)
        sqlite3_exec(handles_->writer.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (handles_->reader)
        sqlite3_exec(handles_->reader.get(), "COMMIT", nullptr, nullptr, nullptr);
    handles_->writer.reset();
    handles_->reader.reset();
}

bool CatalogueLock::held() const
{
    return bool(handles_->writer);
}
