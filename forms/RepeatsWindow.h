#pragma once
// "Повторы": the books the catalogue holds more than once, by the same-book
// rule, in groups. It stays open beside the main window and reads the
// catalogue itself, on opening and on F5.

#include "widgets/Forms.h"

#include <memory>

namespace Ui {
class RepeatsWindowDesign;
}

class QTreeWidgetItem;
class TADOConnection;

// The controls are described in RepeatsWindow.ui: explanationLabel, what the
// list holds; repeatsTree, a group per book with its copies (author, title,
// place, note, key; the key in Qt::UserRole); refreshButton "Обновить" (F5);
// closeButton "Закрыть" (Escape). No default button: Enter belongs to the tree.
class RepeatsWindow : public TForm
{
    Q_OBJECT
public:
    // Reads the catalogue through `connection` (the main window's).
    RepeatsWindow(TADOConnection *connection, QWidget *parent = nullptr);
    ~RepeatsWindow() override;

    // Reads the groups again; the same book stays current when it is still listed.
    void refreshButtonClick(QObject *Sender);
    void closeButtonClick(QObject *Sender);
    // Enter (or a double click) on a book, or on a group for its first book.
    void repeatsTreeActivated(QTreeWidgetItem *item);

signals:
    // The user asked to see this book in the main list.
    void bookChosen(qint64 key);

private:
    void fill();

    std::unique_ptr<Ui::RepeatsWindowDesign> ui;
    TADOConnection *connection_;
};
