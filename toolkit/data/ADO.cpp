#include "ADO.h"

#include "EngineCalls.h"
#include "RowStore.h"
#include "StatementShape.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

using engine::bindParameters;
using engine::bindText;
using engine::prepare;
using engine::quoted;
using engine::raise;
using engine::raiseEngine;
using engine::sameName;
using engine::Statement;

const QString kNotEditing = QStringLiteral("Запись не редактируется: сохранять нечего");
const QString kEmpty = QStringLiteral("Список пуст: в нём нет ни одной записи");
const QString kClosed = QStringLiteral("Список не загружен");
const QString kReadOnly = QStringLiteral("Этот список только для чтения: изменить его нельзя");

} // namespace

// ---------------------------------------------------------------- TStrings

void TStrings::Clear()
{
    lines_.clear();
    emit changed();
}

void TStrings::Add(const QString &line)
{
    lines_.append(line);
    emit changed();
}

QString TStrings::Text() const
{
    QString text;
    for (const QString &line : lines_) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

// --------------------------------------------------------------- TADOQuery
// ------------------------------------------------------------------ TField

QString TField::AsString() const
{
    return owner_->displayText(owner_->current_, index_);
}

bool TField::IsNull() const
{
    const auto *d = owner_->d.get();
    const int row = owner_->current_;
    if (row < 0)
        return true;
    if (owner_->state_ == dsEdit || owner_->state_ == dsInsert) {
        const auto &pending = d->pending[size_t(index_)];
        if (pending.assigned)
            return !pending.value.has_value();
    }
    return !d->cell(row, index_).has_value();
}

void TField::setAsString(const QString &value)
{
    owner_->assign(index_, value.toUtf8());
}

void TField::Clear()
{
    owner_->assign(index_, std::nullopt);
}

TADOQuery::TADOQuery(QObject *parent)
    : QObject(parent), SQL(new TStrings(this)), d(std::make_unique<Impl>())
{
    connect(SQL, &TStrings::changed, this, [this] {
        Close();
        Parameters.Clear();
    });
}

TADOQuery::~TADOQuery()
{
    if (connection_)
        connection_->detach(this);
}

void TADOQuery::setConnection(TADOConnection *connection)
{
    if (connection == connection_)
        return;
    Close();
    if (connection_)
        connection_->detach(this);
    connection_ = connection;
    if (connection_)
        connection_->attach(this);
}

void TADOQuery::setActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void TADOQuery::Open()
{
    if (Active())
        return;
    if (!connection_)
        raise(QStringLiteral("У запроса нет соединения с базой данных"));
    if (!connection_->Connected())
        connection_->setConnected(true);
    try {
        openRows();
    } catch (const EDatabaseError &failure) {
        if (failure.engineCode() == 0)
            throw;
        fail(TFailure::Engine, TFailure::Reading, failure.engineCode(), failure.Message());
    }
    // Controls bound to a field this result lacks: the query stays open, as it
    // did when the controls looked their fields up on it.
    checkBoundFields();
}

void TADOQuery::openRows()
{
    sqlite3 *db = connection_->handle();

    const QByteArray text = SQL->Text().toUtf8();
    const char *tail = nullptr;
    Statement statement = prepare(db, text, &tail);
    if (!statement)
        raise(QStringLiteral("Запрос пуст"));
    {
        // One statement at a time: anything after it would otherwise be ignored.
        const QByteArray rest(tail, qsizetype(text.constData() + text.size() - tail));
        Statement next = prepare(db, rest);
        if (next)
            raise(QStringLiteral("Открыть можно только один запрос за раз"));
    }
    sqlite3_stmt *st = statement.get();
    if (sqlite3_column_count(st) == 0 || !sqlite3_stmt_readonly(st))
        raise(QStringLiteral("Запрос не возвращает строк"));

    bindParameters(db, st, Parameters);
    const ResultShape shape = describeColumns(db, st);
    std::vector<std::unique_ptr<TField>> fields;
    fields.reserve(shape.columns.size());
    for (const ResultColumn &column : shape.columns)
        fields.emplace_back(new TField(this, int(fields.size()), column.name, column.table, column.origin));
    // Every row now: a static cursor, the statement finished before Open returns.
    d->readRows(db, st, shape);
    statement.reset();

    fields_ = std::move(fields);
    state_ = dsBrowse;
    current_ = d->rows.empty() ? -1 : 0;
    bof_ = true;
    eof_ = d->rows.empty();
    emit stateChanged(state_);
    emit dataChanged();
    emit currentChanged(current_);
}

void TADOQuery::Close()
{
    if (!Active())
        return;
    fields_.clear();
    d->clear();
    state_ = dsInactive;
    current_ = -1;
    eof_ = bof_ = true;
    emit stateChanged(state_);
    emit dataChanged();
    emit currentChanged(current_);
}

void TADOQuery::connectionClosing()
{
    // Whatever was being inserted or changed goes with the rows, unwritten.
    Close();
}

void TADOQuery::requireActive() const
{
    if (!Active())
        raise(kClosed);
}

void TADOQuery::requireModifiable() const
{
    requireActive();
    if (!d->canModify)
        raise(kReadOnly);
}

int TADOQuery::RecordCount() const
{
    return Active() ? int(d->rows.size()) : 0;
}

TField *TADOQuery::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        raise(QStringLiteral("Нет поля с номером %1").arg(index));
    return fields_[std::size_t(index)].get();
}

TField *TADOQuery::FindField(const QString &name) const
{
    for (const auto &field : fields_) {
        if (sameName(field->FieldName(), name))
            return field.get();
    }
    return nullptr;
}

TField *TADOQuery::FieldByName(const QString &name) const
{
    if (TField *field = FindField(name))
        return field;
    raise(QStringLiteral("Поле «%1» не найдено").arg(name));
}

bool TADOQuery::CanModify() const
{
    return Active() && d->canModify;
}

std::int64_t TADOQuery::rowKey(int row) const
{
    if (!Active() || !d->canModify || row < 0 || row >= RecordCount())
        return 0;
    return d->rows[std::size_t(row)].key;
}

QString TADOQuery::displayText(int row, int column) const
{
    if (!Active() || row < 0 || row >= RecordCount() || column < 0 || column >= FieldCount())
        return QString();
    if (row == current_ && (state_ == dsEdit || state_ == dsInsert)) {
        const auto &pending = d->pending[std::size_t(column)];
        if (pending.assigned)
            return pending.value ? QString::fromUtf8(*pending.value) : QString();
    }
    const auto c = d->cell(row, column);
    return c ? QString::fromUtf8(c->first, qsizetype(c->second)) : QString();
}

QByteArrayView TADOQuery::cellUtf8(int row, int column) const
{
    if (!Active() || row < 0 || row >= RecordCount() || column < 0 || column >= FieldCount())
        return {};
    if (row == current_ && (state_ == dsEdit || state_ == dsInsert)) {
        const auto &pending = d->pending[std::size_t(column)];
        if (pending.assigned)
            return pending.value ? QByteArrayView(*pending.value) : QByteArrayView();
    }
    const auto c = d->cell(row, column);
    return c ? QByteArrayView(c->first, qsizetype(c->second)) : QByteArrayView();
}

bool TADOQuery::Locate(const QString &fieldName, const QString &value)
{
    requireActive();
    const int column = FieldByName(fieldName)->Index();
    const QByteArray wanted = value.toUtf8();
    for (int row = 0; row < RecordCount(); ++row) {
        if (cellUtf8(row, column) == QByteArrayView(wanted)) {
            setRecNo(row);
            return true;
        }
    }
    return false;
}

std::size_t TADOQuery::bufferBytes() const
{
    std::size_t bytes = d->rows.capacity() * sizeof(Impl::Row)
                        + d->chunks.capacity() * sizeof(Impl::Chunk);
    for (const auto &chunk : d->chunks)
        bytes += chunk.capacity;
    return bytes;
}

void TADOQuery::moveTo(int row, bool eof, bool bof)
{
    const int previous = current_;
    current_ = row;
    eof_ = eof;
    bof_ = bof;
    if (previous != current_)
        emit currentChanged(current_);
}

void TADOQuery::First()
{
    requireActive();
    CheckBrowseMode();
    moveTo(d->rows.empty() ? -1 : 0, d->rows.empty(), true);
}

void TADOQuery::Last()
{
    requireActive();
    CheckBrowseMode();
    moveTo(int(d->rows.size()) - 1, true, d->rows.empty());
}

void TADOQuery::Next()
{
    requireActive();
    CheckBrowseMode();
    if (current_ + 1 < RecordCount())
        moveTo(current_ + 1, false, false);
    else
        eof_ = true;
}

void TADOQuery::Prior()
{
    requireActive();
    CheckBrowseMode();
    if (current_ > 0)
        moveTo(current_ - 1, false, false);
    else
        bof_ = true;
}

void TADOQuery::setRecNo(int row)
{
    requireActive();
    CheckBrowseMode();
    if (d->rows.empty())
        return;
    row = std::clamp(row, 0, RecordCount() - 1);
    moveTo(row, false, false);
}

void TADOQuery::Insert()
{
    requireModifiable();
    CheckBrowseMode();
    const int at = std::max(current_, 0);
    d->rows.insert(d->rows.begin() + at, Impl::Row{Impl::kUnwritten, 0, 0});
    for (auto &p : d->pending)
        p = Impl::Pending{};
    state_ = dsInsert;
    current_ = at;
    eof_ = bof_ = false;
    emit rowInserted(at);
    emit stateChanged(state_);
    emit dataChanged();
    emit currentChanged(current_);
}

void TADOQuery::Edit()
{
    requireModifiable();
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    if (d->rows.empty()) {
        Insert();
        return;
    }
    for (auto &p : d->pending)
        p = Impl::Pending{};
    state_ = dsEdit;
    emit stateChanged(state_);
}

void TADOQuery::assign(int column, std::optional<QByteArray> value)
{
    if (state_ != dsEdit && state_ != dsInsert)
        fail(TFailure::NotEditing, TFailure::Changing, 0, kNotEditing);
    const TField *field = fields_[std::size_t(column)].get();
    if (field->originTable().isEmpty())
        raise(QStringLiteral("Поле «%1» вычисляется запросом: изменить его нельзя").arg(field->FieldName()));
    auto &pending = d->pending[std::size_t(column)];
    pending.assigned = true;
    pending.value = std::move(value);
    emit recordChanged();
}

void TADOQuery::CheckBrowseMode()
{
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    const bool modified = std::any_of(d->pending.begin(), d->pending.end(),
                                      [](const Impl::Pending &p) { return p.assigned; });
    if (modified)
        Post();
    else
        Cancel();
}

void TADOQuery::Cancel()
{
    if (state_ == dsInsert) {
        d->rows.erase(d->rows.begin() + current_);
        for (auto &p : d->pending)
            p = Impl::Pending{};
        state_ = dsBrowse;
        emit rowRemoved(current_);
        const int row = std::min(current_, RecordCount() - 1);
        current_ = -2; // force the move to be told
        moveTo(row, d->rows.empty(), d->rows.empty() || row == 0);
        emit stateChanged(state_);
        emit dataChanged();
    } else if (state_ == dsEdit) {
        for (auto &p : d->pending)
            p = Impl::Pending{};
        state_ = dsBrowse;
        emit stateChanged(state_);
        emit recordChanged();
    }
}

void TADOQuery::Post()
{
    if (state_ != dsEdit && state_ != dsInsert)
        fail(TFailure::NotEditing, TFailure::Saving, 0, kNotEditing);
    try {
        if (state_ == dsInsert)
            postInsert();
        else
            postEdit();
    } catch (const EDatabaseError &failure) {
        if (failure.engineCode() == 0)
            throw;
        fail(TFailure::Engine, writeOperation(), failure.engineCode(), failure.Message());
    }
    for (auto &p : d->pending)
        p = Impl::Pending{};
    state_ = dsBrowse;
    emit stateChanged(state_);
    emit recordChanged();
}

void TADOQuery::postInsert()
{
    sqlite3 *db = connection_->handle();
    QStringList names, marks;
    std::vector<const std::optional<QByteArray> *> values;
    for (std::size_t c = 0; c < fields_.size(); ++c) {
        if (!d->pending[c].assigned)
            continue; // unassigned columns take the table's defaults
        names << quoted(fields_[c]->originColumn());
        marks << QStringLiteral("?");
        values.push_back(&d->pending[c].value);
    }
    const QString target = quoted(d->database) + QLatin1Char('.') + quoted(d->table);
    const QString text = names.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(target)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(target, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    Statement statement = prepare(db, text.toUtf8());
    for (std::size_t i = 0; i < values.size(); ++i)
        bindText(db, statement.get(), int(i) + 1, *values[i]);
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_DONE)
        raiseEngine(db, rc);
    const std::int64_t key = sqlite3_last_insert_rowid(db);

    storeWritten(current_, key);
}

void TADOQuery::postEdit()
{
    sqlite3 *db = connection_->handle();
    const int row = current_;
    QStringList sets, checks;
    std::vector<std::optional<QByteArray>> newValues, oldValues;
    for (std::size_t c = 0; c < fields_.size(); ++c) {
        if (!d->pending[c].assigned)
            continue;
        const QString column = quoted(fields_[c]->originColumn());
        sets << column + QStringLiteral("=?");
        // The value as it was read: if someone changed it since, nothing is written.
        checks << QStringLiteral("CAST(%1 AS TEXT) IS ?").arg(column);
        newValues.push_back(d->pending[c].value);
        oldValues.push_back(d->cellBytes(row, int(c)));
    }
    if (!sets.isEmpty()) {
        const QString text = QStringLiteral("UPDATE %1.%2 SET %3 WHERE %4=? AND %5")
                                 .arg(quoted(d->database), quoted(d->table),
                                      sets.join(QLatin1Char(',')),
                                      quoted(fields_[std::size_t(d->keyField)]->originColumn()),
                                      checks.join(QStringLiteral(" AND ")));
        Statement statement = prepare(db, text.toUtf8());
        int index = 1;
        for (const auto &v : newValues)
            bindText(db, statement.get(), index++, v);
        sqlite3_bind_int64(statement.get(), index++, d->rows[std::size_t(row)].key);
        for (const auto &v : oldValues)
            bindText(db, statement.get(), index++, v);
        const int rc = sqlite3_step(statement.get());
        if (rc != SQLITE_DONE)
            raiseEngine(db, rc);
        if (sqlite3_changes(db) == 0)
            fail(TFailure::RowGone, TFailure::Changing, 0,
                 QStringLiteral("Запись изменили или удалили после того, как она была прочитана; "
                                "ничего не записано"));
    }
    storeWritten(row, d->rows[std::size_t(row)].key);
}

// Keeps the written row as the table now holds it (the engine may have turned
// "3" into 3 or filled in the key), so a later change compares against what is
// really stored. Columns not of the table keep the values they showed.
void TADOQuery::storeWritten(int row, std::int64_t key)
{
    sqlite3 *db = connection_->handle();
    std::vector<std::optional<QByteArray>> cells(fields_.size());
    QStringList columns;
    std::vector<std::size_t> stored;
    for (std::size_t c = 0; c < fields_.size(); ++c) {
        if (d->rows[std::size_t(row)].chunk != Impl::kUnwritten || d->pending[c].assigned)
            cells[c] = d->newValue(row, int(c));
        if (!fields_[c]->originTable().isEmpty()) {
            columns << quoted(fields_[c]->originColumn());
            stored.push_back(c);
        }
    }
    const QString text = QStringLiteral("SELECT %1 FROM %2.%3 WHERE %4=?")
                             .arg(columns.join(QLatin1Char(',')), quoted(d->database),
                                  quoted(d->table),
                                  quoted(fields_[std::size_t(d->keyField)]->originColumn()));
    Statement statement = prepare(db, text.toUtf8());
    sqlite3_bind_int64(statement.get(), 1, key);
    if (sqlite3_step(statement.get()) == SQLITE_ROW) {
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), int(i)));
            cells[stored[i]] = t ? std::optional<QByteArray>(QByteArray(
                                       t, sqlite3_column_bytes(statement.get(), int(i))))
                                 : std::nullopt;
        }
    }
    d->rows[std::size_t(row)] = d->append(
        int(cells.size()),
        [&cells](int c) -> std::pair<const char *, int> {
            const auto &v = cells[std::size_t(c)];
            return v ? std::make_pair(v->constData(), int(v->size()))
                     : std::make_pair(static_cast<const char *>(nullptr), 0);
        },
        key);
}

void TADOQuery::Delete()
{
    requireActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (d->rows.empty() || current_ < 0)
        fail(TFailure::EmptyDataSet, TFailure::Deleting, 0, kEmpty);
    requireModifiable();
    if (state_ == dsEdit)
        Cancel();

    sqlite3 *db = connection_->handle();
    const int row = current_;
    QStringList checks;
    std::vector<std::optional<QByteArray>> oldValues;
    for (std::size_t c = 0; c < fields_.size(); ++c) {
        if (int(c) == d->keyField || fields_[c]->originTable().isEmpty())
            continue;
        checks << QStringLiteral(" AND CAST(%1 AS TEXT) IS ?").arg(quoted(fields_[c]->originColumn()));
        oldValues.push_back(d->cellBytes(row, int(c)));
    }
    const QString text = QStringLiteral("DELETE FROM %1.%2 WHERE %3=?%4")
                             .arg(quoted(d->database), quoted(d->table),
                                  quoted(fields_[std::size_t(d->keyField)]->originColumn()),
                                  checks.join(QString()));
    Statement statement = prepare(db, text.toUtf8());
    sqlite3_bind_int64(statement.get(), 1, d->rows[std::size_t(row)].key);
    int index = 2;
    for (const auto &v : oldValues)
        bindText(db, statement.get(), index++, v);
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_DONE) {
        const int code = sqlite3_extended_errcode(db);
        fail(TFailure::Engine, TFailure::Deleting, (code & 0xFF) == (rc & 0xFF) ? code : rc,
             QString::fromUtf8(sqlite3_errmsg(db)));
    }
    if (sqlite3_changes(db) == 0)
        fail(TFailure::RowGone, TFailure::Deleting, 0,
             QStringLiteral("Запись изменили или удалили после того, как она была прочитана; "
                            "ничего не удалено"));

    d->rows.erase(d->rows.begin() + row);
    emit rowRemoved(row);
    const int next = std::min(row, RecordCount() - 1);
    current_ = -2; // force the move to be told
    moveTo(next, d->rows.empty(), d->rows.empty());
    emit dataChanged();
}

TFailure::Operation TADOQuery::writeOperation() const
{
    return state_ == dsInsert ? TFailure::Inserting : TFailure::Changing;
}

void TADOQuery::fail(TFailure::Kind kind, TFailure::Operation operation, int engineCode,
                     const QString &words) const
{
    TFailure failure;
    failure.kind = kind;
    failure.operation = operation;
    failure.engineCode = engineCode;
    failure.engineMessage = words;
    failure.table = d->table;
    if (connection_) {
        failure.path = QFileInfo(connection_->DataSource()).absoluteFilePath();
        failure.db = connection_->handle();
    }
    const int row = current_;
    if (Active() && row >= 0 && row < RecordCount()) {
        if (d->canModify && d->rows[std::size_t(row)].chunk != Impl::kUnwritten)
            failure.key = d->rows[std::size_t(row)].key;
        for (std::size_t c = 0; c < fields_.size(); ++c) {
            if (fields_[c]->originColumn().isEmpty())
                continue;
            const auto value = d->newValue(row, int(c));
            failure.values.insert(fields_[c]->originColumn(),
                                  value ? QString::fromUtf8(*value) : QString());
        }
    }
    const QString message = connection_ ? connection_->failureMessage(failure) : words;
    throw EDatabaseError(message, engineCode, message == words ? QString() : words);
}

void TADOQuery::addSource(TDataSource *source)
{
    if (std::find(d->sources.begin(), d->sources.end(), source) == d->sources.end())
        d->sources.push_back(source);
}

void TADOQuery::removeSource(TDataSource *source)
{
    d->sources.erase(std::remove(d->sources.begin(), d->sources.end(), source), d->sources.end());
}

void TADOQuery::checkBoundFields() const
{
    for (const TDataSource *source : d->sources) {
        for (const QString &name : source->boundFields())
            FieldByName(name);
    }
}
