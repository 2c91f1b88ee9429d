/*
 * Gives SQLite a data-set style interface: a connection opens the database file, a query copies
 * its whole result into memory, and edits go back as single-row statements. Open compiles the SQL,
 * works out whether rows can be written back, reads them into packed blocks and finishes the
 * statement, so browsing needs no engine call. Edit or Insert starts a set of pending values that
 * overlay the current row; Post writes them, re-reads the row and stores it afresh. Updates and
 * deletes compare the values read earlier, so a row changed elsewhere is refused. A data source
 * relays the query's signals to controls and remembers which fields they show.
 */
#include "ADO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <new>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <limits>
#include <optional>

namespace {

using Statement = SqliteStatement;

// The extended code is used when its low byte agrees with the code just returned: 2067 (unique
// constraint) has low byte 19, SQLITE_CONSTRAINT, so a caller holding 19 gets 2067 thrown. On a
// mismatch the extended code belongs to something else and the plain one is kept. The message is
// read from the connection, so no other engine call may come between the failure and this one.
[[noreturn]] void raiseEngine(sqlite3 *db, int code)
{
    const int extended = sqlite3_extended_errcode(db);
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)),
                         (extended & 0xFF) == (code & 0xFF) ? extended : code);
}

// For errors found here rather than by the engine, so no code is passed on. Open and Post rethrow
// errors whose code is 0 as they are, and send the others through fail for wording.
[[noreturn]] void raise(const QString &message)
{
    throw EDatabaseError(message);
}

// Text holding just blanks or comments compiles without error to a null statement, so the result
// must be tested where that can happen; openRows depends on it. The tail points into the buffer of
// the text, which has to outlive it.
Statement prepare(sqlite3 *db, const QByteArray &text, const char **tail = nullptr)
{
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, tail);
    if (rc != SQLITE_OK)
        raiseEngine(db, rc);
    return Statement(statement);
}

// Doubling the inner quotes keeps a name in one piece: a"b becomes "a""b". Names cannot be bound
// as parameters, so those put into the SQL built below go through here.
QString quoted(const QString &identifier)
{
    QString text = identifier;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Names compare as the engine compares them: ASCII letters without case.
bool sameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Adding 32 turns 'A' (65) into 'a' (97). Letters outside A to Z are left alone, so two
        // Cyrillic names match just when their case matches too.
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

// No value binds NULL, while an empty byte array binds an empty string; the two must stay distinct
// because the checks in postEdit and Delete tell them apart. SQLITE_TRANSIENT makes the engine
// copy the bytes, so the caller may free them at once.
void bindText(sqlite3 *db, sqlite3_stmt *statement, int index, const std::optional<QByteArray> &value)
{
    const int rc = value ? sqlite3_bind_text(statement, index, value->constData(), int(value->size()),
                                             SQLITE_TRANSIENT)
                         : sqlite3_bind_null(statement, index);
    if (rc != SQLITE_OK)
        raiseEngine(db, rc);
}

// Cells are stored as a length (plus one; zero is null) in 7-bit groups,
// followed by the UTF-8 bytes.
inline std::size_t lengthBytes(std::uint64_t value)
{
    // One byte holds up to 127, two up to 16383. The result must equal what putLength writes,
    // since append reserves exactly this much.
    std::size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// The lowest seven bits go first, and the high bit says that another byte follows: 200 is written
// as 0xC8 0x01.
inline char *putLength(char *out, std::uint64_t value)
{
    while (value >= 0x80) {
        *out++ = char((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = char(value);
    return out;
}

// Reverses putLength: 0xC8 0x01 gives 72 plus 1 shifted by 7, which is 200. Returns the position
// after the length, where the cell's text begins.
inline const char *getLength(const char *in, std::uint64_t &value)
{
    value = 0;
    int shift = 0;
    unsigned char b;
    do {
        b = static_cast<unsigned char>(*in++);
        value |= std::uint64_t(b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    return in;
}

// Large results fill blocks of one huge page each, so filling them costs one
// page fault per block rather than one per 4 KiB.
constexpr std::size_t kHugeBlock = std::size_t(2) << 20;

char *allocateBlock(std::size_t bytes)
{
    void *block = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole huge blocks; anything else (or no huge pages) is plain malloc.
    if (bytes % kHugeBlock == 0) {
        // The size must be a multiple of the alignment, which the test above ensures. If this
        // fails, block stays null and malloc below gets its turn; madvise is a hint, so its result
        // is ignored.
        block = std::aligned_alloc(kHugeBlock, bytes);
        if (block)
            madvise(block, bytes, MADV_HUGEPAGE);
    }
#endif
    if (!block)
        block = std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    return static_cast<char *>(block);
}

// Blocks come from malloc or aligned_alloc, and both are released with free; the default deleter
// of unique_ptr would call delete instead.
struct Free
{
    void operator()(char *block) const { std::free(block); }
};

const QString kNotEditing = QStringLiteral("Запись не редактируется: сохранять нечего");
const QString kEmpty = QStringLiteral("Список пуст: в нём нет ни одной записи");
const QString kClosed = QStringLiteral("Список не загружен");
const QString kReadOnly = QStringLiteral("Этот список только для чтения: изменить его нельзя");

// ------------------------------------------------------ opening a query

// Binds the parameters by position; raises when the counts differ.
void bindParameters(sqlite3 *db, sqlite3_stmt *st, const TParameters &parameters)
{
    // Checked before binding because the engine treats an unbound parameter as NULL, so a missing
    // value would otherwise give wrong rows instead of an error.
    const int expected = sqlite3_bind_parameter_count(st);
    if (expected != parameters.Count())
        raise(QStringLiteral("Запросу нужно параметров: %1, а дано: %2")
                  .arg(expected)
                  .arg(parameters.Count()));
    for (int i = 0; i < expected; ++i) {
        const QVariant &value = parameters[i];
        int rc;
        // Tested before the type, since a QVariant can carry a type such as Int and still be null;
        // it must reach the engine as NULL, not as 0.
        if (value.isNull()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
                   || value.typeId() == QMetaType::UInt) {
            rc = sqlite3_bind_int64(st, i + 1, value.toLongLong());
        } else if (value.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(st, i + 1, value.toDouble());
        } else {
            // Types not handled above go as their QVariant text. The bytes live just to the end of
            // this block, hence the copying SQLITE_TRANSIENT.
            const QByteArray bytes = value.toString().toUtf8();
            rc = sqlite3_bind_text(st, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            raiseEngine(db, rc);
    }
}

// How many instances of `table` the statement reads, from its query plan. A
// plan line names an instance by its alias when it has one, so any name that
// is not another table of the catalogue may be ours: counted too.
int tableInstances(sqlite3 *db, sqlite3_stmt *statement, const QString &table)
{
    // Names other than the table's own, used below to rule plan lines out. Counting too many
    // instances merely makes a result read-only; counting too few could let a write reach the
    // wrong row.
    QStringList otherTables;
    {
        Statement names = prepare(db, "SELECT name FROM pragma_table_list");
        while (sqlite3_step(names.get()) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(names.get(), 0)));
            if (!sameName(name, table))
                otherTables << name;
        }
    }
    const auto isOther = [&otherTables](const QString &name) {
        return std::any_of(otherTables.cbegin(), otherTables.cend(),
                           [&name](const QString &other) { return sameName(other, name); });
    };

    // The plan is a statement of its own, compiled from the same SQL, so the caller's statement
    // keeps its bindings and is not stepped.
    Statement plan = prepare(db, QByteArray("EXPLAIN QUERY PLAN ") + sqlite3_sql(statement));
    for (int i = 0, n = sqlite3_bind_parameter_count(statement); i < n; ++i)
        sqlite3_bind_null(plan.get(), i + 1);
    QHash<int, QString> details;           // plan line -> its text
    QHash<int, int> parents;               // plan line -> the line it is under
    QSet<int> countedOr;                   // "MULTI-INDEX OR": one instance under several lines
    int instances = 0;
    while (sqlite3_step(plan.get()) == SQLITE_ROW) {
        const int id = sqlite3_column_int(plan.get(), 0);
        const int parent = sqlite3_column_int(plan.get(), 1);
        const QString detail = QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(plan.get(), 3)));
        details.insert(id, detail);
        parents.insert(id, parent);
        QString object;
        // Just the SCAN and SEARCH lines read a table or subquery; the rest describe sorting,
        // grouping and the like. Their text is still kept above, as the OR test below looks at
        // parent lines.
        if (detail.startsWith(QLatin1String("SCAN ")))
            object = detail.mid(5);
        else if (detail.startsWith(QLatin1String("SEARCH ")))
            object = detail.mid(7);
        else
            continue;
        if (object == QLatin1String("CONSTANT ROW"))
            continue;
        if (object.startsWith(QLatin1String("TABLE ")))
            object = object.mid(6);
        // Cuts the access method off: "orders USING INTEGER PRIMARY KEY (rowid=?)" leaves
        // "orders".
        for (const QLatin1String stop : {QLatin1String(" USING "), QLatin1String(" VIRTUAL TABLE")})
            if (const qsizetype at = object.indexOf(stop); at >= 0)
                object.truncate(at);
        if (const qsizetype as = object.indexOf(QLatin1String(" AS ")); as >= 0)
            object.truncate(as); // older engines name the table before its alias
        // An OR answered by several indexes is planned as a "MULTI-INDEX OR" line, under it "INDEX
        // 1", "INDEX 2", and a SEARCH under each of those. The searches share a grandparent, so
        // its id is remembered and the instance counts once instead of twice.
        if (details.value(parent).startsWith(QLatin1String("INDEX "))) {
            const int orLine = parents.value(parent);
            if (countedOr.contains(orLine))
                continue;
            countedOr.insert(orLine);
        }
        // With orders joined to itself as a and b, neither alias is a catalogue name, so both
        // count and the result is 2. A joined table known under its own other name is left out.
        if (sameName(object, table) || !isOther(object))
            ++instances;
    }
    return instances;
}

// Texts are copied out of the statement, because the engine's name pointers do not survive it.
struct ResultColumn
{
    QString name;   // the caption the statement gives
    QString table;  // where it comes from; empty for computed columns
    QString origin;
};

// The columns of a result and where writes would go.
struct ResultShape
{
    std::vector<ResultColumn> columns;
    // One instance of one base table, with its key among the columns.
    bool canModify = false;
    QString database;
    QString table;
    int keyField = -1;
};

// Collects the column names and decides whether rows can be written back. The statement is
// examined but not stepped, so openRows can still read it from its first row.
ResultShape describeColumns(sqlite3 *db, sqlite3_stmt *st)
{
    const int columns = sqlite3_column_count(st);
    ResultShape shape;
    shape.columns.reserve(std::size_t(columns));
    QString &database = shape.database;
    QString &table = shape.table;
    int &keyField = shape.keyField;
    bool singleTable = true;
    for (int c = 0; c < columns; ++c) {
        const char *name = sqlite3_column_name(st, c);
        const char *db_name = sqlite3_column_database_name(st, c);
        const char *tab = sqlite3_column_table_name(st, c);
        const char *col = sqlite3_column_origin_name(st, c);
        // The engine gives no table for an expression such as a+b. The empty table name is what
        // later marks the column as computed, and assign refuses it.
        const QString t = tab ? QString::fromUtf8(tab) : QString();
        const QString o = col ? QString::fromUtf8(col) : QString();
        shape.columns.push_back(ResultColumn{QString::fromUtf8(name), t, o});
        if (!tab)
            continue;
        // The first column that has a table sets the target. A later one from another table, or
        // from a table of the same name in another attached database, makes the result read-only.
        if (table.isEmpty()) {
            table = t;
            database = QString::fromUtf8(db_name);
        } else if (!sameName(table, t) || database != QString::fromUtf8(db_name)) {
            singleTable = false;
        }
        int primaryKey = 0;
        const char *declaredType = nullptr;
        // The key has to be a primary key column whose declared type is exactly INTEGER, whatever
        // the case, since its value is read and bound as a 64-bit integer. The first one found is
        // kept, so a column selected twice does not move it.
        if (sqlite3_table_column_metadata(db, db_name, tab, col, &declaredType, nullptr, nullptr,
                                          &primaryKey, nullptr) == SQLITE_OK
            && primaryKey && declaredType && sqlite3_stricmp(declaredType, "INTEGER") == 0
            && keyField < 0)
            keyField = c;
    }
    // A column names its table, not which instance of it: in a self-join a
    // value of one instance would be written into the row of the other.
    shape.canModify = singleTable && !table.isEmpty() && keyField >= 0
                      && tableInstances(db, st, table) == 1;
    return shape;
}

// A wait for a lock longer than this is told (the busy cursor).
constexpr qint64 kMomentMs = 100;

// TSingleLockWait: how many are alive, and whether a wait ran out meanwhile.
// One thread uses connections.
int singleWaitScopes = 0;
// Once set, waitForLock gives up at the first attempt of later waits, so a series of statements
// inside one scope costs at most one full timeout. The last TSingleLockWait to go clears it.
bool singleWaitRanOut = false;

} // namespace

// ---------------------------------------------------------------- TStrings

void TStrings::Clear()
{
    // The signal goes out even if the list was already empty. For a query's SQL it means closing
    // the result and dropping the parameters.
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
    // The last line gets its line break as well, so text follows the statement even in a one-line
    // query. That is why openRows compiles the remainder instead of testing it for emptiness.
    QString text;
    for (const QString &line : lines_) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

// ---------------------------------------------------------- TADOConnection

TADOConnection::TADOConnection(QObject *parent) : QObject(parent) {}

TADOConnection::~TADOConnection()
{
    // A query told of the close may leave, or another one may be deleted:
    // each is taken off the list before it hears of it.
    while (!queries_.isEmpty()) {
        // Slots run while the query closes and may delete it or give it another connection. The
        // QPointer turns null in the first case, and the test below leaves the new connection
        // alone in the second.
        const QPointer<TADOQuery> query = queries_.takeFirst();
        query->connectionClosing();
        if (query && query->connection_ == this)
            query->connection_ = nullptr;
    }
    db_.reset();
}

// Closes the file opened under the old text before replacing it; the new one is opened by the next
// setConnected or Open. Equal text returns early, so repeating the assignment does not close
// active queries.
void TADOConnection::setConnectionString(const QString &text)
{
    if (text == connectionString_)
        return;
    setConnected(false);
    connectionString_ = text;
}

QString TADOConnection::DataSource() const
{
    // key=value;key=value, a value possibly in double quotes ("" is empty).
    const QString &text = connectionString_;
    // Walks the pairs with i at the start of a key and j behind its value. In Mode=1;Data
    // Source="a;b.db" the quotes protect the semicolon, so the value is a;b.db.
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        QString value;
        if (j < text.size() && text.at(j) == QLatin1Char('"')) {
            ++j;
            while (j < text.size()) {
                if (text.at(j) == QLatin1Char('"')) {
                    // Two quotes in a row inside a quoted value stand for one, so "a""b" gives
                    // a"b; a single quote ends the value.
                    if (j + 1 < text.size() && text.at(j + 1) == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text.at(j++);
            }
            // Skips whatever stands between the closing quote and the next semicolon, so that j is
            // on the separator in both branches.
            const qsizetype semi = text.indexOf(QLatin1Char(';'), j);
            j = semi < 0 ? text.size() : semi;
        } else {
            const qsizetype semi = text.indexOf(QLatin1Char(';'), j);
            const qsizetype stop = semi < 0 ? text.size() : semi;
            value = text.mid(j, stop - j).trimmed();
            j = stop;
        }
        // The first Data Source found decides, in any letter case. A relative path is resolved on
        // each call, so it follows the process's current directory.
        if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            return value.isEmpty() ? QString() : QDir::current().absoluteFilePath(value);
        i = j + 1;
    }
    return QString();
}

// Read afresh at each lock attempt, so it needs no engine call and applies to an open connection
// too. Zero or less means not waiting at all.
void TADOConnection::setBusyTimeout(int milliseconds)
{
    busyTimeoutMs_ = milliseconds;
}

// A plain function for the C interface; the first argument is the connection that openFile
// registered. Returning 0 makes the engine give up with a busy error, 1 makes it try again.
int TADOConnection::lockWaitHandler(void *connection, int attempt)
{
    return static_cast<TADOConnection *>(connection)->waitForLock(attempt) ? 1 : 0;
}

// The engine calls this each time a statement finds the file locked; true
// means try again. Short sleeps first: another copy's write is usually over
// within milliseconds.
bool TADOConnection::waitForLock(int attempt)
{
    // The engine numbers attempts from 0 for each new wait, so the clock, the counter and the told
    // flag are set up here and kept for the retries.
    if (attempt == 0) {
        if (singleWaitRanOut || busyTimeoutMs_ <= 0)
            return false;
        ++lockWaits_;
        waitClock_.start();
        waitTold_ = false;
    }
    const qint64 waited = waitClock_.elapsed();
    // Elapsed time is measured rather than summed from the sleeps, which can last longer than
    // asked for.
    if (waited >= busyTimeoutMs_) {
        if (singleWaitScopes > 0)
            singleWaitRanOut = true;
        return false;
    }
    // Emitted once per wait, and not for short ones, so a quick write by another process causes no
    // flicker.
    if (!waitTold_ && waited >= kMomentMs) {
        waitTold_ = true;
        emit waitingForLock();
    }
    // The twelve steps add up to 328 ms; from then on each sleep is 100 ms.
    static constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int step = attempt < int(std::size(delays)) ? delays[attempt] : 100;
    // Cut to the time left: with a timeout of 250 ms and 228 ms gone, the step of 100 becomes a
    // sleep of 22.
    sqlite3_sleep(int(std::min<qint64>(step, busyTimeoutMs_ - waited)));
    return true;
}

// Scopes may nest; the count covers the whole process, not one connection, so a wait that runs out
// on one connection also shortens waits on others.
TSingleLockWait::TSingleLockWait()
{
    ++singleWaitScopes;
}

TSingleLockWait::~TSingleLockWait()
{
    // An inner scope ending must not reset the flag, or the statements still to come in the outer
    // one would wait in full again.
    if (--singleWaitScopes == 0)
        singleWaitRanOut = false;
}

QString TADOConnection::openFailureMessage(const QString &path, int /*engineCode*/,
                                           const QString &engineMessage) const
{
    // The path is added unless the engine's text already has it. When it does, the text comes back
    // unchanged, which openFile takes as a sign that there is no separate engine wording to keep.
    if (engineMessage.contains(path))
        return engineMessage;
    return engineMessage + QStringLiteral(": ") + QDir::toNativeSeparators(path);
}

// Returns the words as they came; TADOQuery::fail compares the result with them to decide whether
// the original must be carried along.
QString TADOConnection::failureMessage(const TFailure &failure) const
{
    return failure.engineMessage;
}

// Opens and probes the file, and returns a handle ready for queries. It changes no member, so a
// failure leaves the connection object as it was.
SqliteConnection TADOConnection::openFile(const QString &path)
{
    sqlite3 *raw = nullptr;
    // Never SQLITE_OPEN_CREATE: a missing catalogue is an error, not a new file.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The engine hands out a handle even when opening fails, and that handle must be closed and
    // holds the error text. Owning it before the code is checked covers both.
    SqliteConnection db(raw);
    // The handle is null when the engine could not allocate one; the general text for the code
    // then stands in for the connection's message.
    auto fail = [&](int code) {
        if (db && (sqlite3_extended_errcode(db.get()) & 0xFF) == (code & 0xFF))
            code = sqlite3_extended_errcode(db.get());
        const QString engineMessage = db ? QString::fromUtf8(sqlite3_errmsg(db.get()))
                                         : QString::fromUtf8(sqlite3_errstr(code));
        const QString message = openFailureMessage(path, code, engineMessage);
        throw EDatabaseError(message, code, message == engineMessage ? QString() : engineMessage);
    };
    if (rc != SQLITE_OK)
        fail(rc);
    sqlite3_extended_result_codes(db.get(), 1);
    // Set before the schema is read, so that this first read already waits for a lock. The engine
    // keeps the bare pointer, which is why the handle must not outlive this object.
    sqlite3_busy_handler(db.get(), &TADOConnection::lockWaitHandler, this);

    // Reading the schema is what tells a file that is not a database (or one
    // locked by another process) at connect time rather than at the first query.
    sqlite3_stmt *check = nullptr;
    rc = sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM sqlite_master", -1, &check, nullptr);
    Statement guard(check);
    if (rc == SQLITE_OK) {
        // The count query gives one row, so SQLITE_ROW is the success here and is turned into
        // SQLITE_OK for the common check below.
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK)
        fail(rc);
    // SQLite keeps this setting per connection and normally starts with it off, so each newly
    // opened handle needs it.
    rc = sqlite3_exec(db.get(), "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raiseEngine(db.get(), rc);
    return db;
}

void TADOConnection::setConnected(bool connected)
{
    if (connected == Connected())
        return;
    if (!connected) {
        // Queries first: a row being inserted or changed is dropped unwritten.
        // Only those still attached: one told earlier may have dropped another.
        const auto queries = queries_;
        // Loops over a copy because closing a query runs slots that may detach others. Membership
        // is tested before the pointer is used, since a detached query may already be deleted.
        for (TADOQuery *query : queries) {
            if (queries_.contains(query))
                query->connectionClosing();
        }
        // The engine's counter dies with the handle, so it is added to the running total first;
        // rowsWritten then keeps growing across reconnects.
        rowsWrittenBefore_ += sqlite3_total_changes64(db_.get());
        db_.reset();
        emit connectedChanged(false);
        return;
    }

    const QString path = DataSource();
    if (path.isEmpty())
        raise(QStringLiteral("В строке соединения не указан файл базы данных"));

    // The new handle stays local until it has passed the checks and got its LIKE function. If one
    // of these steps throws, it is closed again and the object remains disconnected.
    SqliteConnection db = openFile(path);
    checkOpened(db.get(), path);
    registerFoldingLike(db.get());

    // Stored before the signal, so slots already find the connection open.
    db_ = std::move(db);
    emit connectedChanged(true);
}

// Sum of earlier handles and the current one. The engine's total also includes rows changed by
// triggers and foreign key actions, so one Post can add more than 1.
qint64 TADOConnection::rowsWritten() const
{
    return rowsWrittenBefore_ + (db_ ? sqlite3_total_changes64(db_.get()) : 0);
}

void TADOConnection::attach(TADOQuery *query)
{
    if (!queries_.contains(query))
        queries_.append(query);
}

void TADOConnection::detach(TADOQuery *query)
{
    queries_.removeAll(query);
}

// --------------------------------------------------------------- TADOQuery

struct TADOQuery::Impl
{
    // No real block can have this index, so it marks a row whose bytes do not exist yet.
    static constexpr std::uint32_t kUnwritten = std::numeric_limits<std::uint32_t>::max();

    // Position by block index and offset, not by pointer, so rows stay valid when the list of
    // blocks grows or the last block is copied to a smaller one.
    struct Row
    {
        std::uint32_t chunk; // kUnwritten: a new row not yet posted, every cell null
        std::uint32_t offset;
        std::int64_t key;
    };
    // Three cases: not assigned means keep the stored value, assigned without a value means write
    // NULL, and assigned with a value means write that text.
    struct Pending
    {
        bool assigned = false;
        std::optional<QByteArray> value;
    };

    // Row bytes live in a few large blocks, never one allocation per cell.
    struct Chunk
    {
        std::unique_ptr<char, Free> data;
        std::size_t size = 0;
        std::size_t capacity = 0;
        const char *begin() const { return data.get(); }
        // Copies the used bytes into a block of just their size. The block is full afterwards, so
        // the next row stored opens a new one.
        void shrinkToFit()
        {
            // A huge block stays whole: copying it would touch fresh pages again.
            if (size == capacity || capacity >= kHugeBlock)
                return;
            std::unique_ptr<char, Free> exact(allocateBlock(std::max<std::size_t>(size, 1)));
            std::memcpy(exact.get(), data.get(), size);
            data = std::move(exact);
            capacity = size;
        }
    };
    std::vector<Chunk> chunks;
    std::size_t nextChunkSize = 4096;
    std::vector<Row> rows;
    std::vector<Pending> pending;
    // Not touched by clear, because the attached data sources must survive closing and reopening
    // the query.
    std::vector<TDataSource *> sources;

    // Where writes go: one instance of one base table, its key among the columns.
    bool canModify = false;
    QString database;
    QString table;
    int keyField = -1;

    // Returns to the state before the first read. The shrink calls ask for the vectors' own memory
    // back too, which clearing alone would keep.
    void clear()
    {
        chunks.clear();
        chunks.shrink_to_fit();
        nextChunkSize = 4096;
        rows.clear();
        rows.shrink_to_fit();
        pending.clear();
        canModify = false;
        database.clear();
        table.clear();
        keyField = -1;
    }

    // Room for `bytes` in the last chunk, a new chunk when it has none.
    std::pair<std::uint32_t, char *> reserve(std::size_t bytes)
    {
        if (chunks.empty() || chunks.back().capacity - chunks.back().size < bytes) {
            // A row larger than the next block size gets a block of its own size, so a row is
            // never split. What was left in the previous block stays unused.
            const std::size_t capacity = std::max(bytes, nextChunkSize);
            chunks.push_back(Chunk{std::unique_ptr<char, Free>(allocateBlock(capacity)), 0, capacity});
            // Sizes double from 4 KiB and reach the 2 MiB limit after nine steps, so small results
            // stay small and large ones move to huge blocks.
            nextChunkSize = std::min(nextChunkSize * 2, kHugeBlock);
        }
        Chunk &chunk = chunks.back();
        const std::size_t at = chunk.size;
        chunk.size += bytes;
        return {std::uint32_t(at), chunk.data.get() + at};
    }

    // Appends a row of cells and returns where it lives.
    template <class CellAt>
    Row append(int columns, CellAt cellAt, std::int64_t key)
    {
        // Two passes: the first adds up the size so that the row lands in one block, the second
        // writes it. cellAt must answer the same both times. The cells "abc", null and "" take six
        // bytes: 04 61 62 63 00 01.
        std::size_t bytes = 0;
        for (int c = 0; c < columns; ++c) {
            const auto [data, size] = cellAt(c);
            bytes += data ? lengthBytes(std::uint64_t(size) + 1) + std::size_t(size) : 1;
        }
        auto [offset, out] = reserve(bytes);
        for (int c = 0; c < columns; ++c) {
            const auto [data, size] = cellAt(c);
            if (!data) {
                *out++ = 0;
            } else {
                out = putLength(out, std::uint64_t(size) + 1);
                std::memcpy(out, data, std::size_t(size));
                out += size;
            }
        }
        return Row{std::uint32_t(chunks.size() - 1), offset, key};
    }

    // A stored cell: its bytes, or nothing for null.
    std::optional<std::pair<const char *, std::size_t>> cell(int row, int column) const
    {
        // Cells have no index, so reaching a column means stepping over those before it. Row and
        // column must be in range; callers check that. The pointer returned lasts as long as the
        // block does.
        const Row &r = rows[std::size_t(row)];
        if (r.chunk == kUnwritten)
            return std::nullopt;
        const char *p = chunks[r.chunk].begin() + r.offset;
        std::uint64_t length = 0;
        for (int c = 0;; ++c) {
            p = getLength(p, length);
            if (c == column)
                break;
            // A stored 4 is followed by three bytes of text. A stored 0 is null and has none, so
            // subtracting without this test would wrap around.
            if (length)
                p += length - 1;
        }
        if (!length)
            return std::nullopt;
        return std::make_pair(p, std::size_t(length - 1));
    }

    // Copies the bytes, so the result stays usable after the blocks change; an empty text comes
    // back as a value, not as null.
    std::optional<QByteArray> cellBytes(int row, int column) const
    {
        const auto c = cell(row, column);
        if (!c)
            return std::nullopt;
        return QByteArray(c->first, qsizetype(c->second));
    }

    // Reads every row of a bound statement, in place of what was held.
    void readRows(sqlite3 *db, sqlite3_stmt *st, const ResultShape &shape)
    {
        const int columns = sqlite3_column_count(st);
        clear();
        std::vector<std::pair<const char *, int>> cells(static_cast<std::size_t>(columns));
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                // Rows read so far are dropped, so a failed read leaves an empty store instead of
                // half a result. Clearing makes no engine call, so the error text is still there
                // to be read.
                clear();
                raiseEngine(db, rc);
            }
            // Taken before the text calls below, which convert the value of the key column inside
            // the statement.
            const std::int64_t key = shape.canModify ? sqlite3_column_int64(st, shape.keyField) : 0;
            // Each cell is asked for once: the text first, then its length.
            for (int c = 0; c < columns; ++c) {
                // Asking for the text first makes the engine convert to UTF-8, so the length that
                // follows counts those bytes. A null pointer means NULL and is kept apart from an
                // empty text.
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                cells[std::size_t(c)] = {t, t ? sqlite3_column_bytes(st, c) : 0};
            }
            rows.push_back(append(
                columns, [&cells](int c) { return cells[std::size_t(c)]; }, key));
        }
        rows.shrink_to_fit();
        if (!chunks.empty())
            chunks.back().shrinkToFit();
        // Write information is copied over after the last row has been read, so it cannot describe
        // a result that failed midway.
        canModify = shape.canModify;
        database = shape.database;
        table = shape.table;
        keyField = shape.keyField;
        pending.assign(std::size_t(columns), Pending{});
    }

    // The values a row is to hold after a post: pending where assigned.
    std::optional<QByteArray> newValue(int row, int column) const
    {
        // With stored values 1 and 2, and column 1 assigned "5", this gives "1" for column 0 and
        // "5" for column 1. pending has one entry per column while the query is open.
        const Pending &p = pending[std::size_t(column)];
        return p.assigned ? p.value : cellBytes(row, column);
    }
};

// ------------------------------------------------------------------ TField

QString TField::AsString() const
{
    return owner_->displayText(owner_->current_, index_);
}

bool TField::IsNull() const
{
    const auto *d = owner_->d.get();
    const int row = owner_->current_;
    // There is no current row when the result is empty; a field then counts as null.
    if (row < 0)
        return true;
    if (owner_->state_ == dsEdit || owner_->state_ == dsInsert) {
        // A pending value hides the stored one, including a pending NULL over stored text.
        const auto &pending = d->pending[size_t(index_)];
        if (pending.assigned)
            return !pending.value.has_value();
    }
    return !d->cell(row, index_).has_value();
}

// An empty string is written as empty text, not as NULL; Clear is the way to write NULL.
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
    // Each change to the SQL closes the query and drops its parameters, so the text has to be
    // complete before parameters are set. Adding a line afterwards loses them.
    connect(SQL, &TStrings::changed, this, [this] {
        Close();
        Parameters.Clear();
    });
}

TADOQuery::~TADOQuery()
{
    // Takes this query off the connection's list, which holds plain pointers and would otherwise
    // call a deleted object when it closes.
    if (connection_)
        connection_->detach(this);
}

void TADOQuery::setConnection(TADOConnection *connection)
{
    if (connection == connection_)
        return;
    // Closed while the old connection is still set, because the rows and their keys belong to its
    // database.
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
        // Code 0 marks errors raised here, whose wording is final. Engine errors go through fail
        // so that the connection can word them.
        if (failure.engineCode() == 0)
            throw;
        fail(TFailure::Engine, TFailure::Reading, failure.engineCode(), failure.Message());
    }
    // Controls bound to a field this result lacks: the query stays open, as it
    // did when the controls looked their fields up on it.
    checkBoundFields();
}

// Compiles, checks, binds and reads, and changes the visible state as the last step. If it throws,
// the query is still closed and no signal has been sent.
void TADOQuery::openRows()
{
    sqlite3 *db = connection_->handle();

    // Kept in a variable because tail points into it, and the length of the remainder is worked
    // out from its start.
    const QByteArray text = SQL->Text().toUtf8();
    const char *tail = nullptr;
    Statement statement = prepare(db, text, &tail);
    if (!statement)
        raise(QStringLiteral("Запрос пуст"));
    {
        // One statement at a time: anything after it would otherwise be ignored.
        const QByteArray rest(tail, qsizetype(text.constData() + text.size() - tail));
        // Compiling the remainder lets line breaks and comments pass, as they give a null
        // statement, while a second statement is refused. Broken text there raises the engine's
        // error.
        Statement next = prepare(db, rest);
        if (next)
            raise(QStringLiteral("Открыть можно только один запрос за раз"));
    }
    sqlite3_stmt *st = statement.get();
    // Both tests are needed: an INSERT with RETURNING has result columns but is not read-only, so
    // opening it would write.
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
    // Releases the statement, and with it the read lock, before any slot can run.
    statement.reset();

    fields_ = std::move(fields);
    state_ = dsBrowse;
    // An empty result has row -1 and is at its beginning and end at once; otherwise the first row
    // is current.
    current_ = d->rows.empty() ? -1 : 0;
    bof_ = true;
    eof_ = d->rows.empty();
    emit stateChanged(state_);
    emit dataChanged();
    emit currentChanged(current_);
}

// Unposted values are dropped, not saved. Field objects are destroyed here, so pointers from
// Fields or FindField must not be kept across a close. The new state is in place before the
// signals, and closing twice sends nothing.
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

// Tests for a closed query first, so that the user is not told it is read-only when it simply has
// no data.
void TADOQuery::requireModifiable() const
{
    requireActive();
    if (!d->canModify)
        raise(kReadOnly);
}

// A row being inserted is counted from Insert on, before it exists in the table.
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

// When two columns share a caption, as in a join, the first one is returned; the other can be
// reached by its index.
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

// 0 stands for no key: closed or read-only query, row out of range, or a new row not yet posted.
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
    // Pending values belong to the current row alone, so painting the other rows goes straight to
    // the store. Null and empty text look the same here; TField::IsNull tells them apart.
    if (row == current_ && (state_ == dsEdit || state_ == dsInsert)) {
        const auto &pending = d->pending[std::size_t(column)];
        if (pending.assigned)
            return pending.value ? QString::fromUtf8(*pending.value) : QString();
    }
    const auto c = d->cell(row, column);
    return c ? QString::fromUtf8(c->first, qsizetype(c->second)) : QString();
}

// Returns a view without copying. It points into a stored block or a pending value, so it must be
// used before the next assignment, post or close.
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
        // Compares bytes from the first row down, so case matters and the first match wins. Null
        // yields an empty view, so searching for an empty text also stops at a null cell. Without
        // a match the position stays and an open edit is not posted.
        if (cellUtf8(row, column) == QByteArrayView(wanted)) {
            setRecNo(row);
            return true;
        }
    }
    return false;
}

std::size_t TADOQuery::bufferBytes() const
{
    // Counts reserved memory, not used bytes; field objects and pending values are left out.
    std::size_t bytes = d->rows.capacity() * sizeof(Impl::Row)
                        + d->chunks.capacity() * sizeof(Impl::Chunk);
    for (const auto &chunk : d->chunks)
        bytes += chunk.capacity;
    return bytes;
}

// The flags are stored even when the row stays the same, but the signal needs a change of number.
// Cancel and Delete therefore put -2 into current_ first, as a different record may now sit at the
// same number.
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
    // May post the open edit. If that throws, the cursor has not moved and the edit is still open;
    // the other moves keep the same order.
    CheckBrowseMode();
    moveTo(d->rows.empty() ? -1 : 0, d->rows.empty(), true);
}

void TADOQuery::Last()
{
    requireActive();
    CheckBrowseMode();
    // With no rows the number works out as -1, which is the value for no current row.
    moveTo(int(d->rows.size()) - 1, true, d->rows.empty());
}

void TADOQuery::Next()
{
    requireActive();
    CheckBrowseMode();
    // On the last row the cursor stays and just the end flag is set, so a loop that runs until the
    // end handles that row once.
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
    // The test for an empty list has to come first, since clamp needs an upper bound not below the
    // lower. Numbers count from 0, so with five rows 9 becomes 4.
    row = std::clamp(row, 0, RecordCount() - 1);
    moveTo(row, false, false);
}

void TADOQuery::Insert()
{
    requireModifiable();
    CheckBrowseMode();
    // The new row goes in front of the current one; in an empty list, where current_ is -1, it
    // becomes row 0.
    const int at = std::max(current_, 0);
    // A placeholder without stored bytes, whose cells read as null until storeWritten replaces it
    // after the post.
    d->rows.insert(d->rows.begin() + at, Impl::Row{Impl::kUnwritten, 0, 0});
    for (auto &p : d->pending)
        p = Impl::Pending{};
    state_ = dsInsert;
    current_ = at;
    eof_ = bof_ = false;
    emit rowInserted(at);
    emit stateChanged(state_);
    emit dataChanged();
    // Told even if the number is unchanged, because another record is now at it.
    emit currentChanged(current_);
}

void TADOQuery::Edit()
{
    requireModifiable();
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    // Editing an empty list starts a new record, so a control can begin typing without a row being
    // there.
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
    // A computed column has no place in a table to write to.
    if (field->originTable().isEmpty())
        raise(QStringLiteral("Поле «%1» вычисляется запросом: изменить его нельзя").arg(field->FieldName()));
    auto &pending = d->pending[std::size_t(column)];
    // Set even if the new text equals the old, so CheckBrowseMode will post instead of cancelling.
    pending.assigned = true;
    pending.value = std::move(value);
    emit recordChanged();
}

void TADOQuery::CheckBrowseMode()
{
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    // A row that was opened but not changed is cancelled, not written; a new row left untouched
    // therefore disappears when the cursor moves.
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
        // The row after the removed one moves up to its number, so the number is kept unless the
        // removed row was the last. With no rows left this gives -1.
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
        // Covers the refusal in postEdit as well, which has already been through fail; wrapping it
        // again would lose its kind.
        if (failure.engineCode() == 0)
            throw;
        fail(TFailure::Engine, writeOperation(), failure.engineCode(), failure.Message());
    }
    // Reached after a successful write. On failure the pending values and the state stay, so the
    // user can correct the record and post again, or cancel.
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
    // Pointers into the pending values, which must not change before the statement has been bound.
    std::vector<const std::optional<QByteArray> *> values;
    for (std::size_t c = 0; c < fields_.size(); ++c) {
        if (!d->pending[c].assigned)
            continue; // unassigned columns take the table's defaults
        names << quoted(fields_[c]->originColumn());
        marks << QStringLiteral("?");
        values.push_back(&d->pending[c].value);
    }
    const QString target = quoted(d->database) + QLatin1Char('.') + quoted(d->table);
    // SQLite does not accept an empty column list, so a row without assigned values needs this
    // form of its own.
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
    // For a table with an INTEGER PRIMARY KEY this is the key itself, also when the engine chose
    // it. It must be read before another insert on this connection replaces it.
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
        // Only assigned columns are written and compared, so two users changing different columns
        // of one row do not block each other.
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
        // For columns a and b the parameters are new a, new b, the key, old a, old b, in that
        // order. IS is used in the checks because, unlike =, it matches NULL with NULL. The cast
        // fits the way rows were read, as text.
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
        // The engine counts a matched row even if its new values equal the old, so 0 means that
        // the key is gone or a compared value differs.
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
    // Starts from the values as posted. For a new row the unassigned ones stay null until the
    // table's defaults are read below.
    std::vector<std::optional<QByteArray>> cells(fields_.size());
    QStringList columns;
    std::vector<std::size_t> stored;
    for (std::size_t c = 0; c < fields_.size(); ++c) {
        if (d->rows[std::size_t(row)].chunk != Impl::kUnwritten || d->pending[c].assigned)
            cells[c] = d->newValue(row, int(c));
        if (!fields_[c]->originTable().isEmpty()) {
            columns << quoted(fields_[c]->originColumn());
            // Maps select positions to result columns: if column 1 of three is computed, stored is
            // 0, 2, and the second value read goes to column 2.
            stored.push_back(c);
        }
    }
    const QString text = QStringLiteral("SELECT %1 FROM %2.%3 WHERE %4=?")
                             .arg(columns.join(QLatin1Char(',')), quoted(d->database),
                                  quoted(d->table),
                                  quoted(fields_[std::size_t(d->keyField)]->originColumn()));
    Statement statement = prepare(db, text.toUtf8());
    sqlite3_bind_int64(statement.get(), 1, key);
    // Should the row not be found, the posted values remain and are stored as they are.
    if (sqlite3_step(statement.get()) == SQLITE_ROW) {
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), int(i)));
            cells[stored[i]] = t ? std::optional<QByteArray>(QByteArray(
                                       t, sqlite3_column_bytes(statement.get(), int(i))))
                                 : std::nullopt;
        }
    }
    // The new bytes are added behind the existing ones and the row is pointed at them; the old
    // bytes stay in their block until the query is closed or read again.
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
    // A new row is not in the table yet, so deleting it means dropping the placeholder.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    // Comes before the test for write access, so an empty read-only list is reported as empty.
    if (d->rows.empty() || current_ < 0)
        fail(TFailure::EmptyDataSet, TFailure::Deleting, 0, kEmpty);
    requireModifiable();
    // Drops the pending values first; the comparison below is with the row as it was read.
    if (state_ == dsEdit)
        Cancel();

    sqlite3 *db = connection_->handle();
    const int row = current_;
    QStringList checks;
    std::vector<std::optional<QByteArray>> oldValues;
    for (std::size_t c = 0; c < fields_.size(); ++c) {
        // Unlike postEdit, this compares the other table columns too, so a row changed anywhere
        // the user could see is not deleted. The key is matched separately, and computed columns
        // cannot be compared.
        if (int(c) == d->keyField || fields_[c]->originTable().isEmpty())
            continue;
        checks << QStringLiteral(" AND CAST(%1 AS TEXT) IS ?").arg(quoted(fields_[c]->originColumn()));
        oldValues.push_back(d->cellBytes(row, int(c)));
    }
    // Each check brings its own " AND ", so a result showing the key alone leaves just the key
    // condition.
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
        // Picks the code as raiseEngine does, but calls fail directly, as no handler in this
        // method would add the context.
        const int code = sqlite3_extended_errcode(db);
        fail(TFailure::Engine, TFailure::Deleting, (code & 0xFF) == (rc & 0xFF) ? code : rc,
             QString::fromUtf8(sqlite3_errmsg(db)));
    }
    if (sqlite3_changes(db) == 0)
        fail(TFailure::RowGone, TFailure::Deleting, 0,
             QStringLiteral("Запись изменили или удалили после того, как она была прочитана; "
                            "ничего не удалено"));

    // The row leaves memory after the engine has confirmed the delete, so a failure above changes
    // nothing on screen.
    d->rows.erase(d->rows.begin() + row);
    emit rowRemoved(row);
    // Deleting row 4 of five leaves four, and the smaller of 4 and 3 is 3, the new last row.
    // Deleting row 1 keeps number 1, now the following record.
    const int next = std::min(row, RecordCount() - 1);
    current_ = -2; // force the move to be told
    moveTo(next, d->rows.empty(), d->rows.empty());
    emit dataChanged();
}

TFailure::Operation TADOQuery::writeOperation() const
{
    return state_ == dsInsert ? TFailure::Inserting : TFailure::Changing;
}

// Gathers what the connection needs to word the failure, then throws. It changes no state, so
// callers must raise it while the row and its pending values are still in place.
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
        // A row not yet posted has a placeholder key of 0, which must not be passed on as a real
        // one.
        if (d->canModify && d->rows[std::size_t(row)].chunk != Impl::kUnwritten)
            failure.key = d->rows[std::size_t(row)].key;
        for (std::size_t c = 0; c < fields_.size(); ++c) {
            if (fields_[c]->originColumn().isEmpty())
                continue;
            // The values as they would have been written, pending ones over stored ones, keyed by
            // table column; null is passed as a null string.
            const auto value = d->newValue(row, int(c));
            failure.values.insert(fields_[c]->originColumn(),
                                  value ? QString::fromUtf8(*value) : QString());
        }
    }
    // The original words go along as a third argument only if the connection changed them, so they
    // are not shown twice.
    const QString message = connection_ ? connection_->failureMessage(failure) : words;
    throw EDatabaseError(message, engineCode, message == words ? QString() : words);
}

void TADOQuery::addSource(TDataSource *source)
{
    // Listed once however often it is added, so checkBoundFields does not repeat its work.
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
        // The field returned is not needed; FieldByName raises for a missing name, and the first
        // one missing ends the check.
        for (const QString &name : source->boundFields())
            FieldByName(name);
    }
}

// ------------------------------------------------------------- TDataSource

TDataSource::~TDataSource()
{
    if (dataSet_)
        dataSet_->removeSource(this);
}

void TDataSource::setDataSet(TADOQuery *dataSet)
{
    if (dataSet == dataSet_)
        return;
    // Cuts the links made here one by one, so other connections between the two objects are left
    // alone.
    for (const auto &link : std::as_const(links_))
        disconnect(link);
    links_.clear();
    if (dataSet_)
        dataSet_->removeSource(this);
    dataSet_ = dataSet;
    if (dataSet) {
        dataSet->addSource(this);
        // Signals are passed on unchanged. Controls can listen to the source and need not
        // reconnect when its query is replaced.
        links_ << connect(dataSet, &TADOQuery::dataChanged, this, &TDataSource::dataChanged)
               << connect(dataSet, &TADOQuery::currentChanged, this, &TDataSource::currentChanged)
               << connect(dataSet, &TADOQuery::recordChanged, this, &TDataSource::recordChanged)
               << connect(dataSet, &TADOQuery::stateChanged, this, &TDataSource::stateChanged)
               << connect(dataSet, &TADOQuery::rowInserted, this, &TDataSource::rowInserted)
               << connect(dataSet, &TADOQuery::rowRemoved, this, &TDataSource::rowRemoved);
    }
    // Sent for a null data set too. Bound names are not checked here; bindField and the query's
    // Open do that.
    emit dataSetReplaced();
}

void TDataSource::bindField(QObject *control, const QString &fieldName)
{
    if (fieldName.isEmpty()) {
        unbindField(control);
        return;
    }
    // Checked before anything is recorded, so a wrong name leaves the control's earlier binding in
    // force. With a closed query the check waits for Open.
    if (dataSet_ && dataSet_->Active())
        dataSet_->FieldByName(fieldName);
    // Connected at the first binding only; binding again just replaces the name. Without this, a
    // deleted control's field would go on being required at each Open.
    if (!bound_.contains(control))
        connect(control, &QObject::destroyed, this, [this, control] { bound_.remove(control); });
    bound_.insert(control, fieldName);
}

void TDataSource::unbindField(QObject *control)
{
    // Removes the handler made in bindField, so that binding the control again later does not
    // leave two of them.
    if (bound_.remove(control))
        disconnect(control, &QObject::destroyed, this, nullptr);
}

QStringList TDataSource::boundFields() const
{
    // A name appears twice if two controls show the same field, which does no harm to the check in
    // Open.
    return bound_.values();
}
