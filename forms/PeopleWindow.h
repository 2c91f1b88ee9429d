#pragma once
// The people books are lent to: rename one (onto another's name: the two
// become one, after a question), delete one (with a history: after a question,
// the history goes too; with a book out: refused, naming the books). Escape closes.

#include "ui_PeopleWindow.h"
#include "widgets/Forms.h"

struct sqlite3;

// The controls are described in PeopleWindow.ui: ListView1, the people with
// their books out and returned, the key in Qt::UserRole; Button1
// "Переименовать…"; Button2 "Удалить"; Button3 "Закрыть".
class PeopleWindow : public TForm, public Ui::PeopleWindowDesign
{
    Q_OBJECT
public:
    PeopleWindow(sqlite3 *db, QWidget *parent = nullptr);

    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    // Re-reads the people; the person with this key is selected when listed.
    void fillList(qint64 select = 0);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    qint64 selectedPerson() const;
    bool ask(const QString &question);

    sqlite3 *db_;
};
