/*
 * Looks over the catalogue as a whole: repeated books, a summary, and moving the listed books to
 * one place. The window of repeats lives on between uses and sends a chosen key to showInList(),
 * which rebuilds the main list if the book is not in it. A move works on the values read by
 * shownBooks() before any question is asked, and moveBooks() answers with what was moved, changed
 * or gone. Both rebuilds are preceded by keepPlace(), which has to name the book before the list
 * is read again.
 */
#include "CatalogueReview.h"

#include "MoveBooksWindow.h"
#include "RepeatsWindow.h"
#include "ShelfList.h"
#include "SummaryWindow.h"
#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"
#include "widgets/MessageBoxes.h"

#include "CatalogueStatements.h"

#include <QAction>

#include <unordered_set>

CatalogueReview::CatalogueReview(CatalogueSession &session)
    : QObject(session.sessionWindow()), session_(session)
{
    onEvent(session_.entry(MainEntry::Repeats), &QAction::triggered, this, [this] { ActionRepeatsClick(); });
    onEvent(session_.entry(MainEntry::Summary), &QAction::triggered, this, [this] { ActionSummaryClick(); });
    onEvent(session_.entry(MainEntry::MoveFound), &QAction::triggered, this, [this] { ActionMoveFoundClick(); });
}

void CatalogueReview::ActionRepeatsClick()
{
    // The QPointer turns null when the window is destroyed, so a new one is then made and
    // connected afresh.
    if (!repeats_) {
        repeats_ = new RepeatsWindow(session_.connection(), session_.sessionWindow());
        // An exception must not leave a slot into Qt's event loop, hence guarded() around the
        // call.
        connect(repeats_, &RepeatsWindow::bookChosen, this,
                [this](qint64 key) { guarded([this, key] { showInList(key); }); });
    } else {
        repeats_->refreshButtonClick(session_.sessionWindow());
    }
    repeats_->show();
    repeats_->raise();
    repeats_->activateWindow();
}

void CatalogueReview::ActionSummaryClick()
{
    SummaryWindow window(session_.cataloguePath(), session_.sessionWindow());
    window.ShowModal();
}

void CatalogueReview::showInList(qint64 key)
{
    const QString keyText = QString::number(key);
    TADOQuery *list = session_.bookList();
    // The key is first looked for in the list as it stands, so a visible book is selected without
    // a rebuild. Locate() is not tried on a query that is not active.
    if (!list->Active() || !list->Locate(QStringLiteral("№"), keyText)) {
        // A search may hide it: the whole list shows it, if it is still there.
        session_.keepPlace(keyText);
        session_.rebuildList();
        if (!list->Locate(QStringLiteral("№"), keyText)) {
            ShowMessage(QStringLiteral("Этой книги уже нет в каталоге: её удалили. Список повторов обновлён."));
            // This method is public and may be called when no window of repeats is open.
            if (repeats_)
                repeats_->refreshButtonClick(session_.sessionWindow());
            return;
        }
    }
    session_.sessionWindow()->activateWindow();
    session_.sessionWindow()->raise();
    session_.focusBooks();
}

std::vector<catalogue::ShownBook> CatalogueReview::shownBooks() const
{
    std::vector<catalogue::ShownBook> books;
    TADOQuery *list = session_.bookList();
    // Columns 0 to 4 are read below by position, with the key in column 0. A list of any other
    // width gives no books rather than values taken from the wrong columns.
    if (!list->Active() || list->FieldCount() != 5)
        return books;
    std::unordered_set<qint64> seen;
    const std::vector<int> rows = session_.shownRows();
    books.reserve(rows.size());
    for (const int row : rows) {
        const qint64 key = list->displayText(row, 0).toLongLong();
        // A book may stand in several rows. Keys 7, 9, 7 give 7 and 9: the first row counts and
        // the order of the grid is kept.
        if (!seen.insert(key).second)
            continue;
        books.push_back({key, list->displayText(row, 1), list->displayText(row, 2), list->displayText(row, 3),
                         list->displayText(row, 4)});
    }
    return books;
}

void CatalogueReview::ActionMoveFoundClick()
{
    // Read before the dialogs open, so the move concerns the books the user saw when choosing the
    // entry.
    const std::vector<catalogue::ShownBook> books = shownBooks();
    if (books.empty()) {
        ShowMessage(QStringLiteral("Список пуст: перемещать нечего."));
        return;
    }
    // The places the book editor offers, in the same order.
    QStringList places;
    TADOQuery query;
    query.setConnection(session_.connection());
    query.SQL->Add(catalogue::placePickerStatement());
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
        places << query.FieldByName(QStringLiteral("Place"))->AsString();
    query.Close();

    const bool wholeCatalogue = session_.listHoldsEveryBook();
    MoveBooksWindow window(qint64(books.size()), places, wholeCatalogue, session_.sessionWindow());
    window.ShowModal();
    const QString place = window.chosenPlace();
    // An empty place means none was chosen, and the move ends here.
    if (place.isEmpty())
        return;

    if (!messages::ask(session_.sessionWindow(), Application->Title(),
                       QStringLiteral("Переместить %1 в место «%2»?")
                           .arg(exchange::bookCount(qint64(books.size())), place),
                       {.yes = QStringLiteral("Переместить"),
                        .no = QStringLiteral("Отмена"),
                        .objectName = QStringLiteral("MoveQuestion"),
                        .orCancel = true,
                        .yesByDefault = true}))
        return;
    // The limit is exclusive: 100 books pass without the second question, 101 bring it up. A
    // search that found 500 does not, because the list then does not hold every book.
    if (wholeCatalogue && books.size() > wholeMoveAskedFrom && !wholeMoveConfirmed(qint64(books.size()), place))
        return;

    const catalogue::MoveResult result = catalogue::moveBooks(*session_.connection(), books, place);
    // The list is rebuilt by the search that built it, on the book that was current.
    session_.keepPlace(session_.currentBookKey());
    // `true` keeps the search, so the moved books stay listed if they still match it.
    session_.showAfterRebuild(moveReport(result, place), true);
}

// Many books that no search picked: once more, plainly, before the whole
// catalogue goes to one place.
bool CatalogueReview::wholeMoveConfirmed(qint64 books, const QString &place) const
{
    return messages::ask(session_.sessionWindow(), Application->Title(),
                         QStringLiteral("В списке все книги каталога (%1): их не отбирал поиск. Переместить весь "
                                        "каталог в место «%2»?")
                             .arg(books)
                             .arg(place),
                         {.yes = QStringLiteral("Переместить все"),
                          .no = QStringLiteral("Отмена"),
                          .objectName = QStringLiteral("MoveWholeCatalogueQuestion"),
                          .orCancel = true,
                          .warning = true});
}

QString CatalogueReview::moveReport(const catalogue::MoveResult &result, const QString &place) const
{
    // Tested first, because with the place gone no book was moved and the counts and lists have
    // nothing to tell.
    if (result.placeGone)
        return QStringLiteral("Места «%1» больше нет: его удалили или переименовали в другом окне программы. "
                              "Книги не перемещены. Список обновлён.")
            .arg(place);
    // Both values go in through one arg() call, so a place whose name contains "%2" is not itself
    // filled in.
    QString text = QStringLiteral("В место «%1» перемещено: %2.").arg(place, exchange::bookCount(result.moved));
    const auto name = [](const catalogue::ShownBook &book) {
        return QStringLiteral("%1 — %2").arg(book.author, book.title);
    };
    if (!result.changed.empty() || !result.gone.empty()) {
        text += QStringLiteral("\n\nНе перемещены, потому что после того как список был загружен, их изменили "
                               "или удалили в другом окне программы:");
        for (const catalogue::ShownBook &book : result.changed)
            text += QStringLiteral("\n%1 (изменена)").arg(name(book));
        for (const catalogue::ShownBook &book : result.gone)
            text += QStringLiteral("\n%1 (удалена)").arg(name(book));
    }
    return text;
}
