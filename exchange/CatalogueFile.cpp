/*
 * Opens a catalogue file over SQLite and gives the statement helpers that turn engine errors into
 * ExchangeError. openCatalogue passes a file through a chain of checks before handing out the
 * connection, and countBooks shows the usual order: open, prepare, step, read the column.
 */
#include "CatalogueFile.h"

#include "CatalogueConnection.h"
#include "ExchangeError.h"
#include "JetFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace exchange {

void fail(sqlite3 *db, const QString &doing)
{
    throw ExchangeError(QStringLiteral("Не удалось %1: %2").arg(doing, QString::fromUtf8(sqlite3_errmsg(db))));
}

Statement prepare(sqlite3 *db, const char *sql, const QString &doing)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        fail(db, doing);
    return Statement(statement);
}

void execute(sqlite3 *db, const char *sql, const QString &doing)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, doing);
}

void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because utf8 is gone when
    // this function returns.
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

Database openCatalogue(const QString &path, bool writable)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isFile())
        throw ExchangeError(QStringLiteral("Каталога \"%1\" нет.").arg(shown));
    if (catalogue::jetFormatOf(path) != catalogue::JetFormat::NotJet)
        throw ExchangeError(QStringLiteral("Файл \"%1\" — каталог старого формата (Jet). Переведите его "
                                           "в новый формат командой\n%2")
                                .arg(shown, CatalogueConnection::conversionCommand(path)));
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                       writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
    // Owned before the result is looked at, because a failed open usually still yields a handle
    // that must be closed. With no handle at all the text comes from the code alone.
    Database db(raw);
    if (opened != SQLITE_OK)
        throw ExchangeError(QStringLiteral("Не удалось открыть каталог \"%1\": %2")
                                .arg(shown, QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened))));
    sqlite3_extended_result_codes(db.get(), 1);
    // A locked file is retried for up to 5 seconds before the engine reports it busy.
    sqlite3_busy_timeout(db.get(), 5000);
    sqlite3_stmt *check = nullptr;
    // Only prepared, never stepped: preparing already fails when a table or column is missing or
    // the schema cannot be read.
    if (sqlite3_prepare_v2(db.get(), "SELECT Books.IDKey, Books.Avtor, Books.Name, Books.Place, Books.Des, "
                                     "Place.IDPlace, Place.Place, Place.Des FROM Books, Place LIMIT 0",
                           -1, &check, nullptr) != SQLITE_OK) {
        const QString engine = QString::fromUtf8(sqlite3_errmsg(db.get()));
        throw ExchangeError(QStringLiteral("Файл \"%1\" не каталог книг (или занят другой программой).\n%2")
                                .arg(shown, engine));
    }
    sqlite3_finalize(check);
    // SQLite keeps this setting per connection, so each opening has to turn it on.
    execute(db.get(), "PRAGMA foreign_keys = ON", QStringLiteral("включить проверку мест"));
    return db;
}

qint64 countBooks(const QString &cataloguePath)
{
    Database db = openCatalogue(cataloguePath, false);
    // Declared after db so that it is destroyed first, while the connection is still open.
    Statement count = prepare(db.get(), "SELECT count(*) FROM Books", QStringLiteral("сосчитать книги"));
    if (sqlite3_step(count.get()) != SQLITE_ROW)
        fail(db.get(), QStringLiteral("сосчитать книги"));
    return sqlite3_column_int64(count.get(), 0);
}

} // namespace exchange
