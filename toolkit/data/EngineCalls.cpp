/*
 * Turns SQLite result codes into EDatabaseError and passes text and values from Qt types to the
 * engine. The prepare and bind functions check each result at once and go through raiseEngine,
 * which reads the error state kept on the handle, so no other call on that handle may come
 * between. A statement is prepared first, then bound by position.
 */
#include "EngineCalls.h"

#include <QFile>

#include <sqlite3.h>

namespace engine {

[[noreturn]] void raiseEngine(sqlite3 *db, int code)
{
    // The low byte of an extended code is its primary code: with code 5 and 261 on the handle, 261
    // & 0xFF is 5, so 261 is reported. A handle holding another kind of error leaves the caller's
    // code as it is.
    const int extended = sqlite3_extended_errcode(db);
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)),
                         (extended & 0xFF) == (code & 0xFF) ? extended : code);
}

[[noreturn]] void raise(const QString &message)
{
    throw EDatabaseError(message);
}

Statement prepare(sqlite3 *db, const QByteArray &text, const char **tail)
{
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, tail);
    if (rc != SQLITE_OK)
        raiseEngine(db, rc);
    // Empty or comment-only text succeeds with a null statement, so the result can be empty
    // without a failure.
    return Statement(statement);
}

QByteArray filePath(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString quoted(const QString &identifier)
{
    QString text = identifier;
    // Inner quotes are doubled before the outer ones go on: a"b becomes "a""b".
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool sameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

void bindText(sqlite3 *db, sqlite3_stmt *statement, int index, const std::optional<QByteArray> &value)
{
    const int rc = value ? sqlite3_bind_text(statement, index, value->constData(), int(value->size()),
                                             SQLITE_TRANSIENT)
                         : sqlite3_bind_null(statement, index);
    if (rc != SQLITE_OK)
        raiseEngine(db, rc);
}

void bindParameters(sqlite3 *db, sqlite3_stmt *st, const TParameters &parameters)
{
    const int expected = sqlite3_bind_parameter_count(st);
    if (expected != parameters.Count())
        raise(QStringLiteral("Запросу нужно параметров: %1, а дано: %2")
                  .arg(expected)
                  .arg(parameters.Count()));
    for (int i = 0; i < expected; ++i) {
        const QVariant &value = parameters[i];
        int rc;
        // Null is tested before the type, since a null integer variant would otherwise be bound as
        // 0.
        if (value.isNull()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
                   || value.typeId() == QMetaType::UInt) {
            rc = sqlite3_bind_int64(st, i + 1, value.toLongLong());
        } else if (value.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(st, i + 1, value.toDouble());
        } else {
            const QByteArray bytes = value.toString().toUtf8();
            // The engine counts parameters from 1, the list from 0. SQLITE_TRANSIENT makes it copy
            // the bytes, which die with this block.
            rc = sqlite3_bind_text(st, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            raiseEngine(db, rc);
    }
}

} // namespace engine
