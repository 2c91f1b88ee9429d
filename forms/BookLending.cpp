#include "BookLending.h"

#include "LendWindow.h"
#include "Lending.h"
#include "LoansWindow.h"
#include "Unit1.h"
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

BookLending::BookLending(TForm1 *mainWindow) : QObject(mainWindow), main_(mainWindow)
{
    ActionLend = new QAction(lendCaption, main_);
    ActionLend->setObjectName(QStringLiteral("ActionLend"));
    ActionLend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    ActionLend->setShortcutContext(Qt::WindowShortcut);
    main_->N5->insertAction(main_->N9, ActionLend);
    main_->addAction(ActionLend);

    ActionLoans = new QAction(QStringLiteral("Вы&данные книги"), main_);
    ActionLoans->setObjectName(QStringLiteral("ActionLoans"));
    ActionLoans->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    ActionLoans->setShortcutContext(Qt::WindowShortcut);
    // Beside the other windows onto the catalogue, before its exchange entries.
    main_->MenuCatalogue->insertAction(main_->ActionExportCsv, ActionLoans);
    main_->MenuCatalogue->insertSeparator(main_->ActionExportCsv);
    main_->addAction(ActionLoans);

    // The grid's context menu: what can be done with the book under it.
    main_->DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    onEvent(main_->DBGrid1, &QWidget::customContextMenuRequested, this, [this] {
        QMenu menu(main_->DBGrid1);
        menu.addAction(main_->N8);
        menu.addAction(ActionLend);
        menu.addSeparator();
        menu.addAction(main_->N10);
        menu.exec(QCursor::pos());
    });

    onEvent(ActionLend, &QAction::triggered, this, [this] { ActionLendClick(); });
    onEvent(ActionLoans, &QAction::triggered, this, [this] { ActionLoansClick(); });
}

qint64 BookLending::currentBook() const
{
    bool whole = false;
    const qint64 key = main_->currentBookKey().toLongLong(&whole);
    return whole ? key : 0;
}

QString BookLending::statusAfterCount()
{
    const QString key = main_->currentBookKey();
    if (!note_.isEmpty() && key != noteShownFor_)
        note_.clear();
    QStringList parts;
    sqlite3 *db = main_->ADOConnection1->handle();
    const qint64 book = currentBook();
    const std::optional<lending::Loan> loan = book != 0 && db && lending::available(db)
        ? lending::openLoan(db, book)
        : std::optional<lending::Loan>();
    if (loan)
        parts << lending::loanLine(*loan, lending::today());
    if (!note_.isEmpty())
        parts << note_;
    ActionLend->setText(loan ? returnCaption : lendCaption);
    ActionLend->setEnabled(book != 0);
    return parts.join(QStringLiteral(" · "));
}

void BookLending::noteOverdue()
{
    sqlite3 *db = main_->ADOConnection1->handle();
    if (!db || !lending::available(db))
        return;
    const qint64 overdue = lending::overdueCount(db, lending::today());
    if (overdue == 0)
        return;
    note_ = QStringLiteral("просрочено книг: %1").arg(overdue);
    noteShownFor_ = main_->currentBookKey();
    main_->showStatus();
}

void BookLending::ActionLendClick()
{
    const qint64 book = bookKeyFromText(main_->currentBookKey());
    if (!main_->ADOConnection1->Connected())
        main_->ADOConnection1->setConnected(true);
    sqlite3 *db = main_->ADOConnection1->handle();
    lending::requireAvailable(db);
    const BookValues shown = main_->shownBook();
    const QDate today = lending::today();
    // What the user chose is what the caption said; another copy of the
    // program may have lent or returned the book since.
    const bool returning = ActionLend->text() == returnCaption;
    const std::optional<lending::Loan> loan = lending::openLoan(db, book);
    if (loan && !returning) {
        main_->showAfterRebuild(lending::lentMeanwhileText(*loan));
        return;
    }
    if (!loan && returning) {
        main_->showAfterRebuild(lending::returnedMeanwhileText());
        return;
    }

    if (loan) {
        if (!wrote([&] { lending::giveBack(db, loan->id, today); }))
            return;
        note_ = QStringLiteral("возвращена книга «%1» (была у %2)").arg(shown.title, lending::holderText(*loan));
        noteShownFor_ = main_->currentBookKey();
        main_->showStatus();
        tellResult(main_, note_);
        return;
    }

    LendWindow window(bookText(shown), lending::knownNames(db), main_);
    window.ShowModal();
    if (!window.Accepted())
        return;
    if (!main_->ADOConnection1->Connected())
        main_->ADOConnection1->setConnected(true);
    if (wrote([&] { lending::lend(main_->ADOConnection1->handle(), book, window.loan()); })) {
        main_->showStatus();
        if (const std::optional<lending::Loan> lent = lending::openLoan(main_->ADOConnection1->handle(), book))
            tellResult(main_, QStringLiteral("книга «%1» %2").arg(shown.title, lending::loanLine(*lent, today)));
    }
}

bool BookLending::wrote(const std::function<void()> &write)
{
    try {
        write();
    } catch (const EDatabaseError &) {
        throw;
    } catch (const Exception &refusal) {
        main_->showAfterRebuild(refusal.Message());
        return false;
    }
    return true;
}

bool BookLending::mayDelete(const QString &bookKey)
{
    bool whole = false;
    const qint64 book = bookKey.toLongLong(&whole);
    sqlite3 *db = main_->ADOConnection1->handle();
    if (!whole || !db || !lending::available(db))
        return true;
    const std::optional<lending::Loan> loan = lending::openLoan(db, book);
    if (!loan)
        return true;
    return messages::ask(main_, Application->Title(),
                         QStringLiteral("Книга выдана: %1. Всё равно удалить?").arg(lending::holderText(*loan)),
                         {.objectName = QStringLiteral("LentBookQuestion")});
}

void BookLending::ActionLoansClick()
{
    if (!main_->ADOConnection1->Connected())
        main_->ADOConnection1->setConnected(true);
    lending::requireAvailable(main_->ADOConnection1->handle());
    LoansWindow window(main_);
    window.ShowModal();
    if (const qint64 book = window.chosenBook(); book != 0) {
        main_->keepPlace(QString::number(book));
        main_->N9Click(main_);
        main_->DBGrid1->setFocus(Qt::OtherFocusReason);
    } else {
        main_->showStatus();
    }
}
