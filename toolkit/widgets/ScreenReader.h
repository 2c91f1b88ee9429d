#pragma once
// What a screen reader is told beyond what Qt tells it by itself. Every window
// gives its choice boxes and its lists to these two, so that each is heard the
// same way in every window.

class QAbstractItemView;
class QComboBox;
class QModelIndex;

// The box says which item is chosen. A screen reader names a combo box by its
// label and looks for the chosen item through interfaces this Qt does not give
// it, so it would never say what is chosen; it does speak the box's
// description with it, so the description follows the chosen item's text (an
// item's Qt::AccessibleTextRole, where it has one, is said instead; with
// nothing chosen, the box's placeholder text). A choice made with the arrows
// on the closed box is told as its list's item taking the focus: the change
// of a description alone is not spoken.
void tellChosenItem(QComboBox *box);

// The list or table tells its current row when it gets the focus: landing on
// it, a screen reader hears only the table, not the row the user is on. The
// keyboard passes through it: Tab and Shift+Tab leave it, the arrows move
// inside. What a row's numbers mean is said through each item's
// Qt::AccessibleTextRole ("книг: 3"), never by changing what is shown.
void tellCurrentRow(QAbstractItemView *view);

// The cell's accessible text changed while the user stays on it (a book lent
// or returned from the keyboard): told, when the view has the focus, so that
// a screen reader may read it anew.
void tellCellTextChanged(QAbstractItemView *view, const QModelIndex &cell);
