#pragma once
// What a screen reader is told beyond what Qt tells it by itself. Every window
// gives its choice boxes and its lists, and the results it shows while the
// focus stays where it is, to these, so that each is heard the same way in
// every window.

class QAbstractItemView;
class QComboBox;
class QModelIndex;
class QString;
class QWidget;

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

// Says a result that appears while the focus stays where it is: a scan's
// line, a book returned, books moved, the end of a long piece of work. The
// text is said once, whole, as it stands (say what happened, not "готово");
// the window still shows it where it always does (a status line, a list).
// Call it once for each result, from the window that shows the result; it
// returns at once and costs nothing while no screen reader listens.
//
// How it is heard: a short-lived, invisible notification (Qt's
// QAccessible::Notification role, named by the text) appears in that window,
// which Orca speaks as "notification <text>" wherever the focus is. A change
// of the focused control's name or description is not spoken (this Qt sends
// the object, not the text, with those events). A screen reader that is still
// reading typed keys drops notifications it reaches late, so while keys come
// faster than it can read them (a barcode scanner) the results wait until the
// keyboard has been quiet for long enough, and are then said in order.
void tellResult(QWidget *window, const QString &text);

// How long the told notification stays in its window's accessibility tree
// (a screen reader reads its name after it appeared), in milliseconds.
inline constexpr int toldResultLifetimeMs = 15000;
