/*
 * Prepares one SQL statement on the connection's SQLite handle, steps it and reads its columns.
 * Parameters are bound before the first next(), columns are read only after a next() that returned
 * true, and restart() comes before another run. An error from preparing or stepping ends in
 * fail(), which throws.
 */
#include "DirectStatement.h"

#include <sqlite3.h>

DirectStatement::DirectStatement(TADOConnection &connection, const char *sql, TFailure::Operation operation,
                                 const QString &table)
    : connection_(connection), operation_(operation), table_(table)
{
    if (!connection.Connected())
        connection.Open();
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(connection.handle(), sql, -1, &statement, nullptr);
    // Owned before the result is checked; a failed prepare leaves the pointer null, so fail() can
    // throw without a leak.
    statement_.reset(statement);
    if (rc != SQLITE_OK)
        fail();
}

bool DirectStatement::next()
{
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

int DirectStatement::run()
{
    while (next()) {
    }
    // The engine counts for its latest INSERT, UPDATE or DELETE, so after BEGIN or COMMIT this
    // number belongs to an earlier statement.
    return sqlite3_changes(connection_.handle());
}

void DirectStatement::restart()
{
    sqlite3_reset(statement_.get());
    // A reset keeps the old parameters; once cleared, one that is not bound again is NULL.
    sqlite3_clear_bindings(statement_.get());
}

void DirectStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(statement_.get(), index, value);
}

void DirectStatement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, since utf8 is gone on return.
    sqlite3_bind_text(statement_.get(), index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

qint64 DirectStatement::integer(int column) const
{
    return sqlite3_column_int64(statement_.get(), column);
}

QString DirectStatement::text(int column) const
{
    return QString::fromUtf8(reinterpret_cast<const char *>(utf8(column)), bytes(column));
}

const unsigned char *DirectStatement::utf8(int column) const
{
    return sqlite3_column_text(statement_.get(), column);
}

int DirectStatement::bytes(int column) const
{
    return sqlite3_column_bytes(statement_.get(), column);
}

void DirectStatement::fail() const
{
    sqlite3 *db = connection_.handle();
    TFailure failure;
    failure.kind = TFailure::Engine;
    failure.operation = operation_;
    // Code and message are the connection's latest error, so they are read before another call
    // replaces them.
    failure.engineCode = sqlite3_extended_errcode(db);
    failure.engineMessage = QString::fromUtf8(sqlite3_errmsg(db));
    failure.path = connection_.DataSource();
    failure.table = table_;
    failure.db = db;
    throw EDatabaseError(connection_.failureMessage(failure), failure.engineCode, failure.engineMessage);
}

void runDirect(TADOConnection &connection, const char *sql, TFailure::Operation operation)
{
    DirectStatement(connection, sql, operation, QString()).run();
}
