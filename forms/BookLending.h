#pragma once
// The main window's lending: the one action that lends or returns the current
// book ("Редактирование" → "Книги", Ctrl+B, the grid's context menu), the
// book's loan after the count in the status line, the once-at-start-up note of
// overdue books, the question before a lent book is deleted, and the entry
// "Выданные книги" of "Каталог".

#include <QObject>
#include <QString>

#include <functional>

class CatalogueSession;
class QAction;

class BookLending : public QObject
{
    Q_OBJECT
public:
    // Adds the entries to the main window's menus; a child of its window.
    explicit BookLending(CatalogueSession &session);

    QAction *ActionLend;  // "&Выдать…" or "&Вернуть", as the current book is
    QAction *ActionLoans; // "Вы&данные книги", Ctrl+Shift+B

    // Lends the current book (the lend window) or returns it.
    void ActionLendClick();
    // The loans window.
    void ActionLoansClick();

    // What follows "Книг: N" in the status line for the current book: its
    // loan, and at start-up how many books are overdue; "" when nothing. The
    // action follows the book: what it does and its caption.
    QString statusAfterCount();
    // Before the deletion's confirmation: true when the book is not lent or
    // the user wants it deleted all the same.
    bool mayDelete(const QString &bookKey);
    // Counts the overdue books once, for the status line at start-up.
    void noteOverdue();

private:
    qint64 currentBook() const;
    // Runs a write; a refusal (another copy of the program was first) is told
    // over the rebuilt list. False when refused.
    bool wrote(const std::function<void()> &write);

    CatalogueSession &session_;
    // What the action does, as the book was when the status line was last said.
    bool returns_ = false;
    // Said once (the overdue books at start-up, a return), until the current
    // book first changes.
    QString note_;
    QString noteShownFor_; // the book the note was shown with
};
