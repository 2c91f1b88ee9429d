#pragma once
// The labels of the books: rename one (onto another's name: the two become
// one, after a question), delete one (after its own question, naming how
// many books carry it; the books stay). Escape closes.

#include "NamesWindow.h"

#include <memory>

namespace Ui {
class LabelsWindowDesign;
}

struct sqlite3;

// The controls are described in LabelsWindow.ui: labelsList, the labels with
// the number of their books, the key in Qt::UserRole; renameButton
// "Переименовать или объединить…"; deleteButton "Удалить"; closeButton
// "Закрыть". No button is the default: Enter on a button presses it, in the
// list nothing.
class LabelsWindow : public NamesWindow
{
    Q_OBJECT
public:
    LabelsWindow(sqlite3 *db, QWidget *parent = nullptr);
    ~LabelsWindow() override;

    void renameButtonClick(QObject *Sender) override;
    void deleteButtonClick(QObject *Sender) override;
    // Re-reads the labels; the one with this key is selected when listed.
    void fillList(qint64 select = 0);

private:
    bool ask(const QString &question, const QString &yes);

    std::unique_ptr<Ui::LabelsWindowDesign> ui;
    sqlite3 *db_;
};
