/*
 * Ties one menu action to the loan state of the current book. Whenever the status text is
 * composed, statusAfterCount reads that book's loan, adds any pending note and sets the action's
 * caption and returns_. A click then compares returns_ with a fresh read of the loan before
 * writing, so the user gets what the caption offered or is told why not. Writes go through wrote,
 * which turns a refusal into a message over the rebuilt list.
 */
#include "BookLending.h"

#include "LendWindow.h"
#include "Lending.h"
#include "LoansWindow.h"
#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenReader.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

const QString lendCaption = QStringLiteral("&Выдать…");
const QString returnCaption = QStringLiteral("&Вернуть");

QString bookText(const BookValues &book)
{
    return QStringLiteral("%1 — %2").arg(book.author, book.title);
}

} // namespace

BookLending::BookLending(CatalogueSession &session)
    : QObject(session.sessionWindow()), session_(session)
{
    QWidget *window = session_.sessionWindow();
    ActionLend = new QAction(lendCaption, window);
    ActionLend->setObjectName(QStringLiteral("ActionLend"));
    ActionLend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    ActionLend->setShortcutContext(Qt::WindowShortcut);
    session_.addBookAction(ActionLend, MainEntry::Refresh);

    ActionLoans = new QAction(QStringLiteral("Вы&данные книги"), window);
    ActionLoans->setObjectName(QStringLiteral("ActionLoans"));
    ActionLoans->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    ActionLoans->setShortcutContext(Qt::WindowShortcut);
    // Beside the other windows onto the catalogue, before its exchange entries.
    session_.addCatalogueAction(ActionLoans, MainEntry::ExportCsv, true);

    // The grid's context menu: what can be done with the book under it.
    TDBGrid *grid = session_.bookGrid();
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew at each request but shows the shared ActionLend, so the caption and
    // enabled state set by statusAfterCount appear here too. The action belongs to the window and
    // outlives this menu.
    onEvent(grid, &QWidget::customContextMenuRequested, this, [this, grid] {
        QMenu menu(grid);
        menu.addAction(session_.entry(MainEntry::ChangeBook));
        menu.addAction(ActionLend);
        menu.addSeparator();
        menu.addAction(session_.entry(MainEntry::DeleteBook));
        menu.exec(QCursor::pos());
    });

    onEvent(ActionLend, &QAction::triggered, this, [this] { ActionLendClick(); });
    onEvent(ActionLoans, &QAction::triggered, this, [this] { ActionLoansClick(); });
}

qint64 BookLending::currentBook() const
{
    // An empty or non-numeric key leaves whole false and gives 0, which the callers here take as
    // "no book".
    bool whole = false;
    const qint64 key = session_.currentBookKey().toLongLong(&whole);
    return whole ? key : 0;
}

QString BookLending::statusAfterCount()
{
    // A note lasts while the key equals the one it was set with. Set at book 12, it survives
    // repeated calls there, is cleared at 13, and does not return when the user goes back to 12.
    const QString key = session_.currentBookKey();
    if (!note_.isEmpty() && key != noteShownFor_)
        note_.clear();
    QStringList parts;
    sqlite3 *db = session_.connection()->handle();
    const qint64 book = currentBook();
    const std::optional<lending::Loan> loan = book != 0 && db && lending::available(db)
        ? lending::openLoan(db, book)
        : std::optional<lending::Loan>();
    if (loan)
        parts << lending::loanLine(*loan, lending::today());
    if (!note_.isEmpty())
        parts << note_;
    // Kept for ActionLendClick, which must know what the caption promised, not only what the
    // database says by then.
    returns_ = loan.has_value();
    ActionLend->setText(returns_ ? returnCaption : lendCaption);
    ActionLend->setEnabled(book != 0);
    return parts.join(QStringLiteral(" · "));
}

void BookLending::noteOverdue()
{
    sqlite3 *db = session_.connection()->handle();
    if (!db || !lending::available(db))
        return;
    const qint64 overdue = lending::overdueCount(db, lending::today());
    if (overdue == 0)
        return;
    note_ = QStringLiteral("просрочено книг: %1").arg(overdue);
    // Must be set together with note_: with another key here, the next statusAfterCount would drop
    // the note before it was said.
    noteShownFor_ = session_.currentBookKey();
    session_.showStatus();
}

void BookLending::ActionLendClick()
{
    const qint64 book = bookKeyFromText(session_.currentBookKey());
    sqlite3 *db = session_.openHandle();
    lending::requireAvailable(db);
    const BookValues shown = session_.shownBook();
    const QDate today = lending::today();
    // What the user chose is what the action offered; another copy of the
    // program may have lent or returned the book since.
    const bool returning = returns_;
    const std::optional<lending::Loan> loan = lending::openLoan(db, book);
    // From here the fresh loan and the promised action must agree. If the caption said "Вернуть"
    // but no loan is found, the second check stops; if it said "Выдать" and a loan exists, this
    // one does. Past both, a loan means return and no loan means lend.
    if (loan && !returning) {
        session_.showAfterRebuild(lending::lentMeanwhileText(*loan));
        return;
    }
    if (!loan && returning) {
        session_.showAfterRebuild(lending::returnedMeanwhileText());
        return;
    }

    if (loan) {
        if (!wrote([&] { lending::giveBack(db, loan->id, today); }))
            return;
        // The loan is the copy read before the write, so the holder can still be named after the
        // book is given back.
        note_ = QStringLiteral("возвращена книга «%1» (была у %2)").arg(shown.title, lending::holderText(*loan));
        noteShownFor_ = session_.currentBookKey();
        session_.showStatus();
        tellResult(session_.sessionWindow(), note_);
        return;
    }

    LendWindow window(bookText(shown), lending::knownNames(db), session_.sessionWindow());
    window.ShowModal();
    if (!window.Accepted())
        return;
    // db was taken before the modal window ran, so the session is asked for its handle again at
    // the time of writing.
    if (wrote([&] { lending::lend(session_.openHandle(), book, window.loan()); })) {
        session_.showStatus();
        // Read back after the write, so the message gives the loan as stored, not as typed.
        if (const std::optional<lending::Loan> lent = lending::openLoan(session_.connection()->handle(), book))
            tellResult(session_.sessionWindow(), QStringLiteral("книга «%1» %2").arg(shown.title, lending::loanLine(*lent, today)));
    }
}

bool BookLending::wrote(const std::function<void()> &write)
{
    try {
        write();
    } catch (const EDatabaseError &) {
        // Handlers are tried in order: this one must stay ahead of the general one, or a database
        // failure would be told as a mere refusal.
        throw;
    } catch (const Exception &refusal) {
        session_.showAfterRebuild(refusal.Message());
        return false;
    }
    return true;
}

bool BookLending::mayDelete(const QString &bookKey)
{
    bool whole = false;
    const qint64 book = bookKey.toLongLong(&whole);
    sqlite3 *db = session_.connection()->handle();
    // With no usable key, no open database or no lending in this catalogue there is no loan to ask
    // about, so deletion may go on.
    if (!whole || !db || !lending::available(db))
        return true;
    const std::optional<lending::Loan> loan = lending::openLoan(db, book);
    if (!loan)
        return true;
    return messages::ask(session_.sessionWindow(), Application->Title(),
                         QStringLiteral("Книга выдана: %1. Всё равно удалить?").arg(lending::holderText(*loan)),
                         {.objectName = QStringLiteral("LentBookQuestion")});
}

void BookLending::ActionLoansClick()
{
    lending::requireAvailable(session_.openHandle());
    LoansWindow window(session_);
    window.ShowModal();
    if (const qint64 book = window.chosenBook(); book != 0) {
        // A nonzero key means a book was picked in the window. Its place is set before the
        // rebuild, which is what should land on it.
        session_.keepPlace(QString::number(book));
        session_.rebuildList();
        session_.focusBooks();
    } else {
        session_.showStatus();
    }
}
