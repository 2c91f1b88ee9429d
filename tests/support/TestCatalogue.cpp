#include "TestCatalogue.h"

#include "Catalogue.h"
#include "data/SqliteHandles.h"

#include <QFile>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace {

using Handle = SqliteConnection;

Handle openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        Handle guard(db);
        throw std::runtime_error("cannot open test catalogue");
    }
    sqlite3_busy_timeout(db, 5000);
    return Handle(db);
}

void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

} // namespace

TestCatalogue::TestCatalogue(const QList<PlaceRow> &places, const QList<BookRow> &books,
                             const QString &fileName)
    : path_(dir_.filePath(fileName))
{
    catalogue::createCatalogue(path_, false);
    Handle db = openRaw(path_);
    check(db.get(), sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt *st = nullptr;
    check(db.get(), sqlite3_prepare_v2(db.get(), "INSERT INTO Place (Place, Des) VALUES (?, ?)", -1,
                                       &st, nullptr));
    SqliteStatement placeInsert(st);
    for (const PlaceRow &p : places) {
        const QByteArray a = p.place.toUtf8(), b = p.des.toUtf8();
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
            cells << (t ? QString::fromUtf8(t, sqlite3_column_bytes(st, c)) : QStringLiteral("<null>"));
        }
        result << cells.join(QLatin1Char('|'));
    }
    check(db.get(), rc);
    return result;
}

void TestCatalogue::exec(const QString &sql) const
{
    Handle db = openRaw(path_);
    check(db.get(), sqlite3_exec(db.get(), sql.toUtf8().constData(), nullptr, nullptr, nullptr));
}
