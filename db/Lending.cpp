/*
 * Records loans of books to people in the catalogue's SQLite tables and reads them back as lists,
 * counts and sentences for the user. Reads that yield a whole loan select one shared column list
 * and unpack it in loanFrom(), so the two must stay in step. lend(), undoReturn(), renamePerson()
 * and deletePerson() check and write inside one Transaction; giveBack() puts its condition into
 * the UPDATE itself. Refusals are thrown as Exception with a message for the user, and a throw
 * before commit() rolls the work back. Changed rows are then passed to identity::touch(). An
 * invalid QDate stands for SQL NULL throughout.
 */
#include "Lending.h"
#include "RowIdentity.h"

#include "CatalogueDoor.h"
#include "data/TextFolding.h"
#include "data/RussianOrder.h"


#include <algorithm>

namespace lending {

namespace {

// Invalid until setToday() is given a real day; while it is invalid, today() reads the clock.
QDate fixedToday;

// Limits both a person's name and a loan's note, counted in UTF-16 units as QString::size() gives
// them.
constexpr int nameLimit = 255;

// Year first and zero-padded, so comparing the stored texts compares the dates. The SQL here
// relies on that in "DueOn < ?" and "max(?, LentOn)".
const QString isoFormat = QStringLiteral("yyyy-MM-dd");

QString isoDate(const QDate &day)
{
    return day.isValid() ? day.toString(isoFormat) : QString();
}

// "YYYY-MM-DD" read digit by digit: QDate::fromString costs more than the
// rest of a loan's row.
QDate dateColumn(sqlite3_stmt *statement, int column)
{
    // The text is fetched before its length, so that sqlite3_column_bytes() reports the size of
    // this same UTF-8 form. The length test also comes before text[4] and text[7] are read, which
    // keeps those indexes inside the string.
    const auto *text = sqlite3_column_text(statement, column);
    if (!text || sqlite3_column_bytes(statement, column) != 10 || text[4] != '-' || text[7] != '-')
        return QDate();
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    // For "2026-12-05" the starts 0, 5 and 8 step over the hyphens and parts becomes 2026, 12, 5.
    // A character that is not a digit gives an invalid date, the same as NULL does.
    for (int p = 0; p < 3; ++p) {
        for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return QDate();
            parts[p] = parts[p] * 10 + (text[i] - '0');
        }
    }
    // An impossible day such as 2026-02-30 passes the digit checks, but QDate makes it invalid, so
    // callers see it as no date.
    return QDate(parts[0], parts[1], parts[2]);
}

// An invalid date must go in as NULL, not as an empty string: openLoan() and the lists find open
// loans by "ReturnedOn IS NULL", and an empty DueOn would sort before every real day and count as
// overdue.
void bindDate(sqlite3_stmt *statement, int index, const QDate &day)
{
    if (day.isValid())
        catalogue::bindText(statement, index, isoDate(day));
    else
        sqlite3_bind_null(statement, index);
}

void bindOptionalText(sqlite3_stmt *statement, int index, const QString &text)
{
    if (text.isEmpty())
        sqlite3_bind_null(statement, index);
    else
        catalogue::bindText(statement, index, text);
}

// One write of several statements: all or nothing. The write lock is taken
// at the start, so a second copy of the program waits rather than fails.
class Transaction
{
public:
    // If BEGIN throws, the constructor has not finished and the destructor does not run, so no
    // ROLLBACK is sent for a transaction that never began.
    Transaction(sqlite3 *db, const QString &doing) : db_(db), doing_(doing)
    {
        catalogue::execute(db_, "BEGIN IMMEDIATE", doing_);
    }
    // Runs on the way out of a throw, so the result of ROLLBACK is ignored and nothing is raised
    // from here.
    ~Transaction()
    {
        if (db_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // A copy would hold the same handle and could roll back work the other one is still doing.
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit()
    {
        // db_ is cleared only after COMMIT has returned. Should it throw, db_ is still set and the
        // destructor rolls back.
        catalogue::execute(db_, "COMMIT", doing_);
        db_ = nullptr;
    }

private:
    // Null once committed, which tells the destructor there is nothing to undo.
    sqlite3 *db_;
    QString doing_;
};

// The columns every loan is read with, then the book's (joined: a loan whose
// book is gone is never read).
const char *const loanColumns =
    "Loans.IDLoan, Loans.Book, Loans.Person, People.Name, Loans.LentOn, Loans.DueOn, Loans.ReturnedOn, "
    "Loans.Des";

// Reads by position: columns 0 to 7 must be those of loanColumns in the same order. A query may
// add its own columns only after them, as loanRowsStatement() does from 8 on.
Loan loanFrom(sqlite3_stmt *statement)
{
    Loan loan;
    loan.id = sqlite3_column_int64(statement, 0);
    loan.book = sqlite3_column_int64(statement, 1);
    loan.person = sqlite3_column_int64(statement, 2);
    loan.personName = catalogue::columnText(statement, 3);
    loan.lentOn = dateColumn(statement, 4);
    loan.dueOn = dateColumn(statement, 5);
    loan.returnedOn = dateColumn(statement, 6);
    loan.note = catalogue::columnText(statement, 7);
    return loan;
}

// The one loan the condition (on Loans, with one parameter) selects.
std::optional<Loan> oneLoan(sqlite3 *db, const char *condition, qint64 key, const QString &doing)
{
    // The condition is pasted into the SQL as it stands, so it must be a fixed text like those of
    // loanById() and openLoan(); the value goes in only as the bound key.
    const QByteArray sql = QByteArray("SELECT ") + loanColumns
        + " FROM Loans JOIN People ON People.IDPerson = Loans.Person"
          " JOIN Books ON Books.IDKey = Loans.Book WHERE "
        + condition;
    const catalogue::Statement statement = catalogue::prepare(db, sql.constData(), doing);
    sqlite3_bind_int64(statement.get(), 1, key);
    if (!catalogue::step(db, statement.get(), doing))
        return std::nullopt;
    return loanFrom(statement.get());
}

std::optional<Loan> loanById(sqlite3 *db, qint64 id)
{
    return oneLoan(db, "Loans.IDLoan = ?", id, QStringLiteral("прочитать выдачу книги"));
}

[[noreturn]] void refuseLentAlready(const Loan &loan)
{
    throw Exception(lentMeanwhileText(loan));
}

// The person's key by name; a new name adds the person.
qint64 personKey(sqlite3 *db, const QString &name)
{
    // The lookup goes by folded name, so a known person keeps the spelling already stored. Called
    // inside lend()'s transaction, so a person added here disappears again if the loan is not
    // written.
    if (const std::optional<Person> known = personNamed(db, name))
        return known->id;
    const QString doing = QStringLiteral("добавить человека «%1»").arg(cleanName(name));
    const catalogue::Statement insert =
        catalogue::prepare(db, "INSERT INTO People (Name, FoldedName) VALUES (?, ?)", doing);
    catalogue::bindText(insert.get(), 1, cleanName(name));
    catalogue::bindText(insert.get(), 2, foldedName(name));
    catalogue::step(db, insert.get(), doing);
    return sqlite3_last_insert_rowid(db);
}

qint64 count(sqlite3 *db, const char *sql, qint64 key, const QString &doing)
{
    const catalogue::Statement statement = catalogue::prepare(db, sql, doing);
    sqlite3_bind_int64(statement.get(), 1, key);
    return catalogue::step(db, statement.get(), doing) ? sqlite3_column_int64(statement.get(), 0) : 0;
}

} // namespace

QDate today()
{
    return fixedToday.isValid() ? fixedToday : QDate::currentDate();
}

void setToday(const QDate &day)
{
    fixedToday = day;
}

QString shownDate(const QDate &day)
{
    return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString cleanName(const QString &name)
{
    return name.simplified();
}

QString foldedName(const QString &name)
{
    // Cleaning first makes spacing irrelevant: " Семёнов " and "семенов" give one key.
    // People.FoldedName holds this value, so a change to the folding would stop stored names from
    // being found.
    return textfolding::foldedText(cleanName(name));
}

int overdueDays(const Loan &loan, const QDate &day)
{
    if (!loan.isOpen() || !loan.dueOn.isValid() || !day.isValid())
        return 0;
    // Due on the 15th and asked on the 18th gives 3; asked on the 14th, daysTo() gives -1 and the
    // result is 0.
    return int(std::max<qint64>(0, loan.dueOn.daysTo(day)));
}

QString overdueText(const Loan &loan, const QDate &day)
{
    const int days = overdueDays(loan, day);
    return days > 0 ? QStringLiteral("просрочено на %1 дн.").arg(days) : QString();
}

QString loanLine(const Loan &loan, const QDate &day)
{
    QString line = QStringLiteral("выдана: %1, с %2").arg(loan.personName, shownDate(loan.lentOn));
    if (loan.dueOn.isValid())
        line += QStringLiteral(", вернуть до ") + shownDate(loan.dueOn);
    // Empty for a returned loan as well, so the line then ends after the due date.
    const QString overdue = overdueText(loan, day);
    if (!overdue.isEmpty())
        line += QStringLiteral(", ") + overdue;
    return line;
}

QString lentMeanwhileText(const Loan &loan)
{
    return QStringLiteral("Книга уже выдана: %1 — её выдали в другом окне программы. Список обновлён.")
        .arg(holderText(loan));
}

QString returnedMeanwhileText()
{
    return QStringLiteral("Книга уже возвращена: возврат записали в другом окне программы. Список обновлён.");
}

QString holderText(const Loan &loan)
{
    return QStringLiteral("%1 с %2").arg(loan.personName, shownDate(loan.lentOn));
}

bool available(sqlite3 *db)
{
    return catalogue::hasTable(db, "People") && catalogue::hasTable(db, "Loans");
}

void requireAvailable(sqlite3 *db)
{
    if (!available(db))
        throw Exception(QStringLiteral("Выдача книг недоступна: каталог старой версии, его не удалось обновить. "
                                       "Перезапустите программу, чтобы она попробовала обновить каталог снова "
                                       "(для этого рядом с каталогом нужно место для резервной копии)."));
}

std::optional<Loan> openLoan(sqlite3 *db, qint64 book)
{
    return oneLoan(db, "Loans.Book = ? AND Loans.ReturnedOn IS NULL", book,
                   QStringLiteral("узнать, выдана ли книга"));
}

QString checkNewLoan(const NewLoan &loan, const QDate &day)
{
    const QString name = cleanName(loan.person);
    if (name.isEmpty())
        return QStringLiteral("Не указано, кому выдана книга. Введите имя.");
    // Measured on the cleaned name, the form that is stored, so extra spaces do not count. The
    // note below is measured as typed, before lend() trims it.
    if (name.size() > nameLimit)
        return QStringLiteral("Имя длиннее %1 знаков. Сократите его.").arg(nameLimit);
    if (loan.note.size() > nameLimit)
        return QStringLiteral("Примечание длиннее %1 знаков. Сократите его.").arg(nameLimit);
    if (!loan.lentOn.isValid())
        return QStringLiteral("Не указана дата выдачи.");
    if (loan.lentOn > day)
        return QStringLiteral("Дата выдачи (%1) ещё не наступила. Укажите сегодняшнюю или более раннюю.")
            .arg(shownDate(loan.lentOn));
    // A due date is optional, and one equal to the day of lending is accepted.
    if (loan.dueOn.isValid() && loan.dueOn < loan.lentOn)
        return QStringLiteral("Срок возврата (%1) раньше даты выдачи (%2). Исправьте одну из дат.")
            .arg(shownDate(loan.dueOn), shownDate(loan.lentOn));
    return QString();
}

Loan lend(sqlite3 *db, qint64 book, const NewLoan &loan)
{
    // Checked before the transaction starts, so input the user can correct never takes the write
    // lock.
    const QString refusal = checkNewLoan(loan, today());
    if (!refusal.isEmpty())
        throw Exception(refusal);
    const QString doing = QStringLiteral("записать выдачу книги");
    Transaction transaction(db, doing);
    // This check and the one for an open loan run under the write lock, so another copy of the
    // program cannot delete or lend the book between them and the INSERT.
    if (count(db, "SELECT count(*) FROM Books WHERE IDKey = ?", book, doing) == 0)
        throw Exception(QStringLiteral("Книга не выдана: её уже нет в каталоге, её удалили в другом окне "
                                       "программы. Список обновлён."));
    if (const std::optional<Loan> out = openLoan(db, book))
        refuseLentAlready(*out);
    const qint64 person = personKey(db, loan.person);
    const catalogue::Statement insert = catalogue::prepare(
        db, "INSERT INTO Loans (Book, Person, LentOn, DueOn, ReturnedOn, Des) VALUES (?, ?, ?, ?, NULL, ?)", doing);
    sqlite3_bind_int64(insert.get(), 1, book);
    sqlite3_bind_int64(insert.get(), 2, person);
    bindDate(insert.get(), 3, loan.lentOn);
    bindDate(insert.get(), 4, loan.dueOn);
    // A note of nothing but spaces is trimmed to empty and stored as NULL.
    bindOptionalText(insert.get(), 5, loan.note.trimmed());
    catalogue::step(db, insert.get(), doing);
    // Taken straight after the INSERT, because a later insert on the same connection would replace
    // the value.
    const qint64 id = sqlite3_last_insert_rowid(db);
    identity::touch(db, identity::Loan, id);
    transaction.commit();
    // Read back rather than built from the input, so personName is the stored spelling: a loan
    // typed for "иванов и." comes back with "Иванов И." if that is how the person is known.
    return *loanById(db, id);
}

void giveBack(sqlite3 *db, qint64 loan, const QDate &day)
{
    const QString doing = QStringLiteral("записать возврат книги");
    // The condition and the write are one statement, so of two copies returning the same loan only
    // one changes the row. max() keeps the return from preceding the lending: lent 2026-12-10 and
    // returned on 2026-12-05 is stored as 2026-12-10.
    const catalogue::Statement update = catalogue::prepare(
        db, "UPDATE Loans SET ReturnedOn = max(?, LentOn) WHERE IDLoan = ? AND ReturnedOn IS NULL", doing);
    bindDate(update.get(), 1, day);
    sqlite3_bind_int64(update.get(), 2, loan);
    catalogue::step(db, update.get(), doing);
    // Zero rows means the loan was already returned or is gone. The count must be read before
    // touch(), since another write on this connection would change it.
    if (sqlite3_changes(db) == 0)
        throw Exception(returnedMeanwhileText());
    identity::touch(db, identity::Loan, loan);
}

void undoReturn(sqlite3 *db, qint64 loan)
{
    const QString doing = QStringLiteral("отменить возврат книги");
    Transaction transaction(db, doing);
    const std::optional<Loan> returned = loanById(db, loan);
    if (!returned)
        throw Exception(QStringLiteral("Этой выдачи уже нет в каталоге. Список обновлён."));
    // Already open is the state asked for, so this counts as success and nothing is written.
    if (returned->isOpen()) {
        transaction.commit();
        return;
    }
    // The loan being reopened is itself returned, so an open one found here is a different loan.
    // Reopening beside it would give the book two open loans.
    if (const std::optional<Loan> out = openLoan(db, returned->book))
        throw Exception(QStringLiteral("Возврат не отменён: книга сейчас снова выдана — %1.")
                            .arg(holderText(*out)));
    const catalogue::Statement update =
        catalogue::prepare(db, "UPDATE Loans SET ReturnedOn = NULL WHERE IDLoan = ?", doing);
    sqlite3_bind_int64(update.get(), 1, loan);
    catalogue::step(db, update.get(), doing);
    identity::touch(db, identity::Loan, loan);
    transaction.commit();
}

QStringList knownNames(sqlite3 *db)
{
    QStringList names;
    for (const Person &person : people(db, false))
        names << person.name;
    return names;
}

qint64 overdueCount(sqlite3 *db, const QDate &day)
{
    const QString doing = QStringLiteral("сосчитать просроченные книги");
    // A loan without a due date has NULL in DueOn; the comparison is then NULL and the row is not
    // counted. A book due on the day itself is not counted either, in agreement with
    // overdueDays().
    const catalogue::Statement statement = catalogue::prepare(
        db,
        "SELECT count(*) FROM Loans JOIN Books ON Books.IDKey = Loans.Book"
        " WHERE Loans.ReturnedOn IS NULL AND Loans.DueOn < ?",
        doing);
    bindDate(statement.get(), 1, day);
    return catalogue::step(db, statement.get(), doing) ? sqlite3_column_int64(statement.get(), 0) : 0;
}

QHash<qint64, qint64> lentBooksByPlace(sqlite3 *db)
{
    const QString doing = QStringLiteral("сосчитать выданные книги по местам");
    const catalogue::Statement statement = catalogue::prepare(
        db,
        "SELECT Books.Place, count(*) FROM Loans JOIN Books ON Books.IDKey = Loans.Book"
        " WHERE Loans.ReturnedOn IS NULL GROUP BY Books.Place",
        doing);
    QHash<qint64, qint64> byPlace;
    // A place with no book out has no entry. A NULL Place reads as 0, so books without a place
    // come under key 0.
    while (catalogue::step(db, statement.get(), doing))
        byPlace.insert(sqlite3_column_int64(statement.get(), 0), sqlite3_column_int64(statement.get(), 1));
    return byPlace;
}

const char *loanRowsStatement()
{
    // Static, so the returned pointer stays valid after the call. The LEFT JOIN keeps loans whose
    // book has no matching place, and IDLoan settles the order of loans made on the same day.
    static const QByteArray sql = QByteArray("SELECT ") + loanColumns
        + ", Books.Avtor, Books.Name, Place.Place FROM Loans"
          " JOIN People ON People.IDPerson = Loans.Person"
          " JOIN Books ON Books.IDKey = Loans.Book"
          " LEFT JOIN Place ON Place.IDPlace = Books.Place"
          " WHERE (?1 OR Loans.ReturnedOn IS NULL) AND (?2 = 0 OR Loans.Person = ?2)"
          " ORDER BY Loans.LentOn, Loans.IDLoan";
    return sql.constData();
}

std::vector<LoanRow> loanRows(sqlite3 *db, bool withReturned, qint64 person)
{
    const QString doing = QStringLiteral("прочитать выданные книги");
    const catalogue::Statement statement = catalogue::prepare(db, loanRowsStatement(), doing);
    sqlite3_bind_int(statement.get(), 1, withReturned ? 1 : 0);
    sqlite3_bind_int64(statement.get(), 2, person);
    std::vector<LoanRow> rows;
    while (catalogue::step(db, statement.get(), doing)) {
        LoanRow row;
        row.loan = loanFrom(statement.get());
        // The book's columns start at 8, right after the eight of loanColumns; a column added
        // there moves these three indexes.
        row.author = catalogue::columnText(statement.get(), 8);
        row.title = catalogue::columnText(statement.get(), 9);
        row.place = catalogue::columnText(statement.get(), 10);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Person> people(sqlite3 *db, bool withCounts)
{
    const QString doing = QStringLiteral("прочитать список людей");
    // Both forms give four columns in the same order, so one loop reads either. The counts join
    // Books, so they leave out loans whose book is gone, as the lists do.
    const catalogue::Statement statement = catalogue::prepare(
        db,
        withCounts ? "SELECT People.IDPerson, People.Name,"
                     " (SELECT count(*) FROM Loans JOIN Books ON Books.IDKey = Loans.Book"
                     "   WHERE Loans.Person = People.IDPerson AND Loans.ReturnedOn IS NULL),"
                     " (SELECT count(*) FROM Loans JOIN Books ON Books.IDKey = Loans.Book"
                     "   WHERE Loans.Person = People.IDPerson AND Loans.ReturnedOn IS NOT NULL)"
                     " FROM People"
                   : "SELECT IDPerson, Name, 0, 0 FROM People",
        doing);
    std::vector<Person> found;
    while (catalogue::step(db, statement.get(), doing))
        found.push_back({sqlite3_column_int64(statement.get(), 0), catalogue::columnText(statement.get(), 1),
                         sqlite3_column_int64(statement.get(), 2), sqlite3_column_int64(statement.get(), 3)});
    // Sorted here because the SQL has no ORDER BY. Being static, the order object can be used in
    // the lambda without a capture.
    static const RussianOrder order;
    std::stable_sort(found.begin(), found.end(),
                     [](const Person &a, const Person &b) { return order(a.name, b.name); });
    return found;
}

std::optional<Person> personNamed(sqlite3 *db, const QString &name)
{
    const QString doing = QStringLiteral("найти человека по имени");
    const catalogue::Statement statement =
        catalogue::prepare(db, "SELECT IDPerson, Name FROM People WHERE FoldedName = ?", doing);
    catalogue::bindText(statement.get(), 1, foldedName(name));
    if (!catalogue::step(db, statement.get(), doing))
        return std::nullopt;
    // The two zeros are not counted values; a caller that needs the numbers takes them from
    // people().
    return Person{sqlite3_column_int64(statement.get(), 0), catalogue::columnText(statement.get(), 1), 0, 0};
}

QStringList booksOutWith(sqlite3 *db, qint64 person)
{
    QStringList books;
    for (const LoanRow &row : loanRows(db, false, person))
        books << QStringLiteral("%1 — %2").arg(row.author, row.title);
    return books;
}

// The keys of the person's loans.
static std::vector<qint64> loansOf(sqlite3 *db, qint64 person, const QString &doing)
{
    // Unlike the lists, this does not join Books, so it also finds loans whose book is gone.
    // Renaming and deleting need those keys too.
    const catalogue::Statement read = catalogue::prepare(db, "SELECT IDLoan FROM Loans WHERE Person = ?", doing);
    sqlite3_bind_int64(read.get(), 1, person);
    std::vector<qint64> loans;
    while (catalogue::step(db, read.get(), doing))
        loans.push_back(sqlite3_column_int64(read.get(), 0));
    return loans;
}

void renamePerson(sqlite3 *db, qint64 person, const QString &newName)
{
    const QString name = cleanName(newName);
    if (name.isEmpty())
        throw Exception(QStringLiteral("Имя не может быть пустым. Введите новое имя."));
    if (name.size() > nameLimit)
        throw Exception(QStringLiteral("Имя длиннее %1 знаков. Сократите его.").arg(nameLimit));
    const QString doing = QStringLiteral("переименовать человека");
    Transaction transaction(db, doing);
    // The match may be the same person, when only case, spacing or "ё" changes; that is a plain
    // rename. Otherwise two people are joined: renaming 5 to the name of 9 moves the loans of 5 to
    // 9, deletes 5 and goes on with 9.
    const std::optional<Person> other = personNamed(db, name);
    std::vector<qint64> moved; // loans that go to the other person
    // Keeps the original key, since person is reassigned when two people are joined and the
    // removed one must still be touched.
    const qint64 renamed = person;
    if (other && other->id != person) {
        // Read before the UPDATE, after which these loans could not be told from those the other
        // person already had.
        moved = loansOf(db, person, doing);
        // The loans go to the one who keeps the name; the other is gone.
        const catalogue::Statement move =
            catalogue::prepare(db, "UPDATE Loans SET Person = ? WHERE Person = ?", doing);
        sqlite3_bind_int64(move.get(), 1, other->id);
        sqlite3_bind_int64(move.get(), 2, person);
        catalogue::step(db, move.get(), doing);
        const catalogue::Statement remove =
            catalogue::prepare(db, "DELETE FROM People WHERE IDPerson = ?", doing);
        sqlite3_bind_int64(remove.get(), 1, person);
        catalogue::step(db, remove.get(), doing);
        person = other->id;
    }
    // Runs after a join as well, so the person who stays takes the spelling just typed.
    const catalogue::Statement update =
        catalogue::prepare(db, "UPDATE People SET Name = ?, FoldedName = ? WHERE IDPerson = ?", doing);
    catalogue::bindText(update.get(), 1, name);
    catalogue::bindText(update.get(), 2, foldedName(name));
    sqlite3_bind_int64(update.get(), 3, person);
    catalogue::step(db, update.get(), doing);
    // Throwing here leaves the transaction uncommitted, so it is rolled back.
    if (sqlite3_changes(db) == 0)
        throw Exception(QStringLiteral("Этого человека уже нет в каталоге: его удалили в другом окне "
                                       "программы. Список обновлён."));
    // Recorded now, with the time of the change (for a merge).
    identity::touch(db, identity::Person, person);
    // After a join the removed person's key is recorded too, next to that of the one who stays.
    if (renamed != person)
        identity::touch(db, identity::Person, renamed);
    for (const qint64 loan : moved)
        identity::touch(db, identity::Loan, loan);
    transaction.commit();
}

void deletePerson(sqlite3 *db, qint64 person)
{
    const QString doing = QStringLiteral("удалить человека");
    Transaction transaction(db, doing);
    // Looked up under the write lock, so no book can be lent to this person between the check and
    // the deletion. An open loan whose book is gone is not listed and does not prevent it.
    const QStringList out = booksOutWith(db, person);
    if (!out.isEmpty())
        throw Exception(QStringLiteral("Нельзя удалить: у этого человека на руках книги (%1):\n%2\n\n"
                                       "Сначала отметьте их возврат.")
                            .arg(out.size())
                            .arg(out.join(QLatin1Char('\n'))));
    // The keys are collected first because they cannot be read once the rows are deleted, and
    // touch() needs them afterwards.
    const std::vector<qint64> loans = loansOf(db, person, doing);
    // The history goes with the person, loans of books deleted meanwhile too.
    for (const char *sql : {"DELETE FROM Loans WHERE Person = ?", "DELETE FROM People WHERE IDPerson = ?"}) {
        // Loans go before the person, so no loan is left pointing at a deleted one between the two
        // statements.
        const catalogue::Statement remove = catalogue::prepare(db, sql, doing);
        sqlite3_bind_int64(remove.get(), 1, person);
        catalogue::step(db, remove.get(), doing);
    }
    // The deletions recorded now, with their time (for a merge).
    for (const qint64 loan : loans)
        identity::touch(db, identity::Loan, loan);
    identity::touch(db, identity::Person, person);
    transaction.commit();
}

} // namespace lending
