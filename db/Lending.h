#pragma once
// Lending: who has a book, since when, until when. Every read and write of the
// tables People and Loans goes through here, on an open catalogue handle (the
// program's connection, a tool's, a test's). A book has at most one open loan
// (the file keeps it so, for two copies of the program alike); a returned loan
// stays as history. Readers list only loans whose book is still there: a copy
// with foreign keys off may have deleted a book without its loans.

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct sqlite3;

namespace lending {

// The day the program takes for today; tests set their own (an invalid date
// goes back to the clock).
QDate today();
void setToday(const QDate &day);

// "дд.мм.гггг" as every window shows a date; "" for no date.
QString shownDate(const QDate &day);

// A person's name as it is kept: trimmed, inner runs of spaces made one.
QString cleanName(const QString &name);
// What makes two names one person: the clean name without case, "ё" as "е".
QString foldedName(const QString &name);

struct Loan
{
    qint64 id = 0;
    qint64 book = 0;
    qint64 person = 0;
    QString personName;
    QDate lentOn;
    QDate dueOn;      // invalid: no due date
    QDate returnedOn; // invalid: still out
    QString note;
    bool isOpen() const { return !returnedOn.isValid(); }
};

// Days past the due date on `day`; 0 when not overdue (a book due today is not).
int overdueDays(const Loan &loan, const QDate &day);
// "просрочено на 3 дн."; "" when not overdue or returned.
QString overdueText(const Loan &loan, const QDate &day);
// "выдана: Иванов И., с 01.12.2026, вернуть до 15.12.2026, просрочено на 3 дн."
QString loanLine(const Loan &loan, const QDate &day);
// "Иванов И. с 01.12.2026": who has the book, for questions and refusals.
QString holderText(const Loan &loan);
// What a copy of the program is told when another one lent or returned the
// book since it last looked.
QString lentMeanwhileText(const Loan &loan);
QString returnedMeanwhileText();

// Whether the catalogue has the lending tables: a file of an older version
// that could not be upgraded (no room for its backup, say) has not.
bool available(sqlite3 *db);
// Raises, saying why lending cannot be used, when it is not available.
void requireAvailable(sqlite3 *db);

// The open loan of a book, if it is out.
std::optional<Loan> openLoan(sqlite3 *db, qint64 book);

struct NewLoan
{
    QString person; // a name not known yet adds the person
    QDate lentOn;
    QDate dueOn; // may be invalid
    QString note;
};

// Why a loan cannot be written as asked, in the user's words (a date the
// user can put right, the book lent or gone meanwhile).
QString checkNewLoan(const NewLoan &loan, const QDate &day);

// Lends the book in one transaction and gives the loan. Raises Exception when
// checkNewLoan() refuses, when the book is out already (another copy of the
// program may have lent it meanwhile: the message names who has it) or gone.
Loan lend(sqlite3 *db, qint64 book, const NewLoan &loan);
// Returns the open loan on `day` (not before it was lent). Raises when the
// loan is no longer open (returned in another copy meanwhile).
void giveBack(sqlite3 *db, qint64 loan, const QDate &day);
// Opens a returned loan again with its dates. Raises when the book is out
// with another loan or the loan is gone.
void undoReturn(sqlite3 *db, qint64 loan);

// Names of every person, in Russian order.
QStringList knownNames(sqlite3 *db);
// How many open loans are past their due date on `day`.
qint64 overdueCount(sqlite3 *db, const QDate &day);
// Books out, by the key of the place where they stand.
QHash<qint64, qint64> lentBooksByPlace(sqlite3 *db);

// A loan with its book as the loans list shows it.
struct LoanRow
{
    Loan loan;
    QString author;
    QString title;
    QString place;
};
// Open loans (and returned ones when asked), oldest first; only one person's
// when `person` is not 0.
std::vector<LoanRow> loanRows(sqlite3 *db, bool withReturned, qint64 person = 0);
// The statement loanRows() runs: ?1 1 with returned loans, ?2 a person or 0.
const char *loanRowsStatement();

struct Person
{
    qint64 id = 0;
    QString name;
    qint64 out = 0;     // books the person has now
    qint64 history = 0; // returned loans
};
// Every person in Russian order of names; `withCounts` false leaves out and
// history 0 (cheaper, for a list of names).
std::vector<Person> people(sqlite3 *db, bool withCounts = true);
// The person known by this name (ignoring case and ё/е), if any.
std::optional<Person> personNamed(sqlite3 *db, const QString &name);
// "Автор — Название" of each book the person has now.
QStringList booksOutWith(sqlite3 *db, qint64 person);
// Gives the person a new name. When the name is another person's, the two
// become that one (their loans join); the caller asks first.
void renamePerson(sqlite3 *db, qint64 person, const QString &newName);
// Deletes the person and the history of their loans. Raises, naming the
// books, while the person has one.
void deletePerson(sqlite3 *db, qint64 person);

} // namespace lending
