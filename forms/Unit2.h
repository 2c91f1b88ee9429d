#pragma once
// The book editor: a book is added or changed here. The caption carries the
// mode: "Добавить книгу" adds a book, "Изменить книгу" changes the one whose
// key is in Edit5.

#include "Unit1.h"
#include "ui_Unit2.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"
#include "widgets/StdCtrls.h"

// The controls are described in Unit2.ui and are members by their names there:
// Edit1 author, Edit2 title, ComboBox1 the place picked from the list, Button3
// "Добавить" (a new place), Edit3 note, Button1 "Сохранить", Button2 "Отмена",
// Label1…Label4 before the fields; hidden: Edit4 the chosen place's key, Edit5
// the key of the book being changed.
class TForm2 : public TForm, public Ui::Form2Design
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    // The captions that set the mode before the editor is shown.
    static QString addCaption() { return QStringLiteral("Добавить книгу"); }
    static QString changeCaption() { return QStringLiteral("Изменить книгу"); }

    TDataSource *DataSource1;
    TADOQuery *ADOQuery1; // every place, for the picker and the key lookup

    void ComboBox1DropDown(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void FormClose(QObject *Sender) override;

    // The book "Изменить книгу" showed when it opened the editor. Its save
    // writes only while the book still holds these values: another copy of
    // the program may have changed or deleted it meanwhile.
    void setOpenedBook(const QString &key, const BookValues &values);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void connectHandlers();
    bool askToAddDeletedBook();
    bool confirmRepeat(bool adding, qint64 bookKey);
    bool ask(const QString &text, const QString &yes, const QString &no);

    QString openedKey_;
    BookValues opened_;
};

extern TForm2 *Form2;
