#pragma once
// The preview of a merge with another catalogue: the counts of what changes,
// then every row, each conflict with its fields side by side and the choice
// "взять оттуда" / "оставить здесь" (for a book that may be the same:
// "считать одной книгой" / "оставить обе"), per row and for all conflicts.
// Nothing is written until "Объединить" is pressed: no button is the default,
// so Enter in the list merges nothing (a merge writes many rows). Escape cancels.

#include "LibraryMerge.h"
#include "widgets/Forms.h"

#include <memory>

namespace Ui {
class LibraryMergeWindowDesign;
}

// The controls are described in LibraryMergeWindow.ui: summaryLabel, the
// counts; changesList, a row per change (what, the change, the row, the
// choice); fieldsTable, the current row's fields here and there;
// takeThereButton and keepHereButton for the current row; allThereButton,
// allHereButton, allNewerButton for every conflict; mergeButton "Объединить";
// cancelButton "Отмена".
class LibraryMergeWindow : public TForm
{
    Q_OBJECT
public:
    LibraryMergeWindow(const QString &otherPath, librarymerge::Plan plan, QWidget *parent = nullptr);
    ~LibraryMergeWindow() override;

    // The plan with the choices made; whether "Объединить" was pressed.
    const librarymerge::Plan &plan() const { return plan_; }
    bool accepted() const { return accepted_; }

    void takeThereButtonClick(QObject *Sender);
    void keepHereButtonClick(QObject *Sender);
    void mergeButtonClick(QObject *Sender);

private:
    void fillList();
    void showChoice(int row);
    void showFields();
    void showChoiceWords(const librarymerge::Item &item);
    void choose(int row, bool takeThere);
    void chooseCurrent(bool takeThere);
    void chooseAll(int how); // 0 here, 1 there, 2 newer

    std::unique_ptr<Ui::LibraryMergeWindowDesign> ui;
    librarymerge::Plan plan_;
    bool accepted_ = false;
};
