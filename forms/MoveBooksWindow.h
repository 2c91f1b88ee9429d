#pragma once
// "Переместить найденные": where the books the main list shows go. The
// choice only; the move itself, after a question, is CatalogueReview's.

#include "widgets/Forms.h"

#include <memory>

namespace Ui {
class MoveBooksWindowDesign;
}

// The controls are described in MoveBooksWindow.ui: placeLabel, how many
// books; placeBox, the new place, from the places the book editor offers;
// moveButton "Переместить" (the default: Enter in the place box);
// cancelButton "Отмена" (Escape).
class MoveBooksWindow : public TForm
{
    Q_OBJECT
public:
    // `wholeCatalogue`: the list holds every book, not what a search found.
    MoveBooksWindow(qint64 books, const QStringList &places, bool wholeCatalogue, QWidget *parent = nullptr);
    ~MoveBooksWindow() override;

    // Closes with the place chosen; without one, says so and stays open.
    void moveButtonClick(QObject *Sender);
    void cancelButtonClick(QObject *Sender);

    // The short name chosen; empty when the window was closed without a choice.
    QString chosenPlace() const { return chosen_; }

private:
    std::unique_ptr<Ui::MoveBooksWindowDesign> ui;
    QString chosen_;
};
