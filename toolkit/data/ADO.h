#pragma once
// Data layer: one connection to an SQLite file, queries with a static
// client-side cursor, fields read and written as text, and a data source that
// tells data-aware controls what changed.

#include "DataError.h"
#include "SqliteHandles.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TADOQuery;
class TDataSource;

// Statement lines. Any change tells the owner (the query closes itself).
class TStrings : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void Clear();
    void Add(const QString &line);
    int Count() const { return lines_.size(); }
    const QString &operator[](int i) const { return lines_.at(i); }
    // Every line followed by CR LF, the last one too.
    QString Text() const;

signals:
    void changed();

private:
    QStringList lines_;
};

// Statement parameters, bound by position, never spliced into the text.
class TParameters
{
public:
    void Clear() { values_.clear(); }
    void Add(const QVariant &value) { values_.push_back(value); }
    int Count() const { return int(values_.size()); }
    const QVariant &operator[](int i) const { return values_.at(i); }

private:
    QVector<QVariant> values_;
};

// What the layer was doing when a statement failed or was refused, so that the
// connection can say it in the user's terms (TADOConnection::failureMessage).
struct TFailure
{
    enum Kind {
        Engine,       // the engine refused or failed; engineCode says why
        NotEditing,   // a save or a change with no row being inserted or changed
        EmptyDataSet, // an operation on a row of an empty list
        RowGone,      // the row was changed or deleted elsewhere since it was read
    };
    enum Operation { Reading, Inserting, Changing, Deleting, Saving };

    Kind kind = Engine;
    Operation operation = Reading;
    int engineCode = 0;       // SQLite's extended result code
    QString engineMessage;    // the engine's words, or the layer's own
    QString path;             // the database file, absolute
    QString table;            // the table written; empty when none is known
    qint64 key = 0;           // the row's key; 0 for a new row
    // The row's values by column name as the table has them: the values being
    // written for an insert or a change, the stored ones for a deletion.
    QHash<QString, QString> values;
    sqlite3 *db = nullptr;    // the open connection, for looking things up
};

class TADOConnection : public QObject
{
    Q_OBJECT
public:
    explicit TADOConnection(QObject *parent = nullptr);
    ~TADOConnection() override;

    // key=value pairs separated by ";". Only "Data Source" is acted on: the
    // file, relative to the working directory. Jet-only keys are carried.
    void setConnectionString(const QString &text);
    QString ConnectionString() const { return connectionString_; }
    QString DataSource() const;

    bool LoginPrompt = false;

    // true opens an existing file read-write (never creates one); false closes
    // it and every query on it, dropping rows that were being inserted or changed.
    void setConnected(bool connected);
    bool Connected() const { return db_ != nullptr; }
    void Open() { setConnected(true); }
    void Close() { setConnected(false); }

    // How long one wait for a lock another program holds may last before the
    // statement fails with the engine's SQLITE_BUSY.
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return busyTimeoutMs_; }
    // Asked between the sleeps of a wait for a lock: false ends the wait (the
    // statement fails), for work being stopped.
    void setKeepWaiting(std::function<bool()> keepWaiting) { keepWaiting_ = std::move(keepWaiting); }
    // Waits for a lock begun on this connection so far, however each ended.
    int lockWaits() const { return lockWaits_; }

    sqlite3 *handle() const { return db_.get(); }

    // Rows inserted, changed or deleted through this connection since it was
    // made, across every close and reopen.
    qint64 rowsWritten() const;

signals:
    void connectedChanged(bool connected);
    // A wait for a lock has lasted longer than a moment and goes on until the
    // lock is free or the timeout has passed. Emitted once per wait, from
    // inside the engine: receivers must not use this connection.
    void waitingForLock();

protected:
    // Opens the existing file at `path` (never makes one) and reads its
    // schema, so that a file that is not a database fails now; waits for
    // locks through lockWaitHandler(); foreign keys on. Raises EDatabaseError.
    virtual SqliteConnection openFile(const QString &path);
    // The engine's busy handler that waits as setBusyTimeout() says, with
    // waitingForLock(); its context is the connection.
    static int lockWaitHandler(void *connection, int attempt);
    // The message raised when the file cannot be opened or is not a database.
    // Default: the engine's message, with the path when the engine leaves it out.
    virtual QString openFailureMessage(const QString &path, int engineCode,
                                       const QString &engineMessage) const;
    // Run on every open, once the file has been read as a database and before
    // any statement: raises when the file is not what the connection expects.
    virtual void checkOpened(sqlite3 * /*db*/, const QString & /*path*/) const {}

public:
    // The message raised for a failed or refused statement; the engine's (or
    // the layer's) own words go with it as the details. Default: those words.
    virtual QString failureMessage(const TFailure &failure) const;

private:
    friend class TADOQuery;
    void attach(TADOQuery *query);
    void detach(TADOQuery *query);
    bool waitForLock(int attempt);

    QString connectionString_;
    SqliteConnection db_;
    int busyTimeoutMs_ = 3000;
    std::function<bool()> keepWaiting_;
    qint64 rowsWrittenBefore_ = 0; // by the handles already closed
    int lockWaits_ = 0;
    QElapsedTimer waitClock_;
    bool waitTold_ = false;
    QVector<TADOQuery *> queries_;
};

// While one exists, a wait for a lock that ran out makes every later wait, on
// any connection, give up at once. Start-up holds one: it loads the catalogue
// several times, and a catalogue that another program keeps locked should
// cost it one wait, not one per load.
class TSingleLockWait
{
public:
    TSingleLockWait();
    ~TSingleLockWait();
    TSingleLockWait(const TSingleLockWait &) = delete;
    TSingleLockWait &operator=(const TSingleLockWait &) = delete;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TField
{
public:
    // The column's caption as the statement names it.
    const QString &FieldName() const { return name_; }
    int Index() const { return index_; }

    // A key reads as decimal digits, null reads as "".
    QString AsString() const;
    // Needs edit or insert state, and a column of the table being written.
    void setAsString(const QString &value);
    bool IsNull() const;
    void Clear(); // set to null

    // Where the column comes from; empty for computed columns.
    const QString &originTable() const { return originTable_; }
    const QString &originColumn() const { return originColumn_; }

private:
    friend class TADOQuery;
    TField(TADOQuery *owner, int index, QString name, QString table, QString column)
        : owner_(owner), index_(index), name_(std::move(name)),
          originTable_(std::move(table)), originColumn_(std::move(column)) {}
    TADOQuery *owner_;
    int index_;
    QString name_;
    QString originTable_;
    QString originColumn_;
};

class TADOQuery : public QObject
{
    Q_OBJECT
public:
    explicit TADOQuery(QObject *parent = nullptr);
    ~TADOQuery() override;

    void setConnection(TADOConnection *connection);
    TADOConnection *Connection() const { return connection_; }

    // Changing the statement closes an open query and clears its parameters.
    TStrings *const SQL;
    TParameters Parameters;

    // Opening while the connection is closed opens it first. Every row is read.
    void Open();
    void Close();
    void setActive(bool active);
    bool Active() const { return state_ != dsInactive; }
    TDataSetState State() const { return state_; }

    // Navigation. Leaving a row that is being inserted or changed posts it when
    // a field was set, and abandons it otherwise.
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int RecordCount() const;
    // 0-based current row, -1 when there is none.
    int RecNo() const { return current_; }
    void setRecNo(int row);
    bool IsEmpty() const { return RecordCount() == 0; }

    // Fields in statement order.
    int FieldCount() const { return int(fields_.size()); }
    TField *Fields(int index) const;
    // Case-insensitive as the engine compares names (ASCII letters only);
    // raises when there is no such field.
    TField *FieldByName(const QString &name) const;
    TField *FindField(const QString &name) const;

    // A new row at the current position.
    void Insert();
    // Puts the current row into edit state; starts an insert when there is no row.
    void Edit();
    void Post();
    void Cancel();
    // Deletes the current row from its table (cancels a row being inserted).
    void Delete();
    // Post when something was set, else Cancel. No-op in browse state.
    void CheckBrowseMode();

    // Whether rows can be written: one base table and its key among the columns.
    bool CanModify() const;

    // Cell text of any row, for grids; the pending values for the row being edited.
    QString displayText(int row, int column) const;
    // The row key of a row (rowid of its base table), or 0 when read-only.
    std::int64_t rowKey(int row) const;
    // A cell's UTF-8 text as displayText gives it, without making a QString;
    // valid until the rows change. Null (and out of range) reads as a null view.
    QByteArrayView cellUtf8(int row, int column) const;

    // Moves to the first row whose field reads exactly `value` (as AsString
    // gives it); false, and no move, when no row does.
    bool Locate(const QString &fieldName, const QString &value);

    // Heap bytes this query holds for its rows (for measuring).
    std::size_t bufferBytes() const;

signals:
    // Opened, closed, rows reloaded, inserted or deleted: rebuild views.
    void dataChanged();
    // The current row moved.
    void currentChanged(int row);
    // A value of the current row changed (typed, posted, cancelled).
    void recordChanged();
    void stateChanged(TDataSetState state);
    // A row was put in at `row` (the rows from there on moved down one), or
    // the row at `row` was taken out (the rows after it moved up one). Told
    // before anything else about the change, so views can follow the rows.
    void rowInserted(int row);
    void rowRemoved(int row);

private:
    friend class TField;
    friend class TADOConnection;
    friend class TDataSource;
    void connectionClosing(); // drop pending row, close without writing
    void openRows();
    void addSource(TDataSource *source);
    void removeSource(TDataSource *source);
    void checkBoundFields() const;
    void requireActive() const;
    void requireModifiable() const;
    void moveTo(int row, bool eof, bool bof);
    void postInsert();
    void postEdit();
    void storeWritten(int row, std::int64_t key);
    void assign(int column, std::optional<QByteArray> value);
    // Raises the failure worded by the connection, the given words as details.
    [[noreturn]] void fail(TFailure::Kind kind, TFailure::Operation operation, int engineCode,
                           const QString &words) const;
    TFailure::Operation writeOperation() const;

    struct Impl;
    TADOConnection *connection_ = nullptr;
    TDataSetState state_ = dsInactive;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    std::vector<std::unique_ptr<TField>> fields_;
    std::unique_ptr<Impl> d;
};

// Links a query to data-aware controls.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr) : QObject(parent) {}
    ~TDataSource() override;
    void setDataSet(TADOQuery *dataSet);
    TADOQuery *DataSet() const { return dataSet_; }

    // The field a control shows. Binding to a field the open query lacks
    // raises; opening a query whose result lacks a bound field raises too
    // (after its rows are read: the query stays open, as the controls find
    // their fields on the open result). A destroyed control unbinds itself.
    void bindField(QObject *control, const QString &fieldName);
    void unbindField(QObject *control);
    QStringList boundFields() const;

signals:
    void dataChanged();
    void currentChanged(int row);
    void recordChanged();
    void stateChanged(TDataSetState state);
    void rowInserted(int row);
    void rowRemoved(int row);
    void dataSetReplaced();

private:
    QPointer<TADOQuery> dataSet_;
    QList<QMetaObject::Connection> links_;
    QHash<QObject *, QString> bound_;
};
