#include "DirectStatement.h"

#include "CatalogueDoor.h"

#include <sqlite3.h>

DirectStatement::DirectStatement(TADOConnection &connection, const char *sql, TFailure::Operation operation,
                                 const QString &table)
    : connection_(connection), operation_(operation), table_(table)
{
    if (!connection.Connected())
        connection.Open();
    statement_ = catalogue::prepareOr(connection.handle(), sql, [this](int) { fail(); });
}

bool DirectStatement::next()
{
    return catalogue::stepOr(statement_.get(), [this](int) { fail(); });
}

int DirectStatement::run()
{
    while (next()) {
    }
    return sqlite3_changes(connection_.handle());
}

void DirectStatement::restart()
{
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
}

void DirectStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(statement_.get(), index, value);
}

void DirectStatement::bind(int index, const QString &value)
{
    catalogue::bindText(statement_.get(), index, value);
}

qint64 DirectStatement::integer(int column) const
{
    return sqlite3_column_int64(statement_.get(), column);
}

QString DirectStatement::text(int column) const
{
    return catalogue::columnText(statement_.get(), column);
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
