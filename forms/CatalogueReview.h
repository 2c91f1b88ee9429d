#pragma once
// The main window's entries that look over the catalogue as a whole:
// "Повторы" and "Сводка" (menu "Каталог"), and "Переместить найденные…"
// (menu "Редактирование" → "Книги").

#include "BookMove.h"
#include "RepeatsWindow.h"

#include <QObject>
#include <QPointer>

#include <vector>

class CatalogueSession;


class CatalogueReview : public QObject
{
    Q_OBJECT
public:
    // Connects the main window's three entries; a child of the window.
    explicit CatalogueReview(CatalogueSession &session);

    // Opens "Повторы", or brings it forward and reads the catalogue again.
    void ActionRepeatsClick();
    void ActionSummaryClick();
    // Moves every book the list shows to a place the user chooses.
    void ActionMoveFoundClick();

    // Selects the book in the main list, rebuilt when it does not show it.
    void showInList(qint64 key);
    // The books the main list shows, in its order, each once.
    std::vector<catalogue::ShownBook> shownBooks() const;

    RepeatsWindow *repeatsWindow() const { return repeats_; }

private:
    QString moveReport(const catalogue::MoveResult &result, const QString &place) const;
    bool wholeMoveConfirmed(qint64 books, const QString &place) const;
    // More books than this in a list that holds every book are moved only
    // after a second question.
    static constexpr std::size_t wholeMoveAskedFrom = 100;

    CatalogueSession &session_;
    QPointer<RepeatsWindow> repeats_;
};
