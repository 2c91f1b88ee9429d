#pragma once
// "Переместить найденные": where the books the main list shows go. The
// choice only; the move itself, after a question, is CatalogueReview's.

#include "ui_MoveBooksWindow.h"
#include "widgets/Forms.h"

// The controls are described in MoveBooksWindow.ui and are members by their
// names there: Label1, how many books; ComboBox1, the new place, from the
// places the book editor offers; Button1 "Переместить" (Enter); Button2
// "Отмена" (Escape).
class MoveBooksWindow : public TForm, public Ui::MoveBooksWindowDesign
{
    Q_OBJECT
public:
    MoveBooksWindow(qint64 books, const QStringList &places, QWidget *parent = nullptr);

    // Closes with the place chosen; without one, says so and stays open.
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);

    // The short name chosen; empty when the window was closed without a choice.
    QString chosenPlace() const { return chosen_; }

private:
    QString chosen_;
};
