#pragma once
// The people books are lent to: rename one (onto another's name: the two
// become one, after a question), delete one (with a history: after a question,
// the history goes too; with a book out: refused, naming the books). Escape closes.

#include "NamesWindow.h"

#include <memory>

namespace Ui {
class PeopleWindowDesign;
}

struct sqlite3;

// The controls are described in PeopleWindow.ui: peopleList, the people with
// their books out and returned, the key in Qt::UserRole; renameButton
// "Переименовать…"; deleteButton "Удалить"; closeButton "Закрыть". No button
// is the default: Enter on a button presses it, in the list nothing.
class PeopleWindow : public NamesWindow
{
    Q_OBJECT
public:
    PeopleWindow(sqlite3 *db, QWidget *parent = nullptr);
    ~PeopleWindow() override;

    void renameButtonClick(QObject *Sender) override;
    void deleteButtonClick(QObject *Sender) override;
    // Re-reads the people; the person with this key is selected when listed.
    void fillList(qint64 select = 0);

private:
    bool ask(const QString &question);

    std::unique_ptr<Ui::PeopleWindowDesign> ui;
    sqlite3 *db_;
};
