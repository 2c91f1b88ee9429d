#pragma once
// The book editor: a book is added or changed here. The caption carries the
// mode: "Добавить книгу" adds a book, "Изменить книгу" changes the one whose
// key is in Edit5.

#include "Unit1.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"
#include "widgets/StdCtrls.h"

class QLabel;
class QPushButton;

class TForm2 : public TForm
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    QLabel *Label1;
    TEdit *Edit1; // author
    QLabel *Label2;
    TEdit *Edit2; // title
    QLabel *Label3;
    TComboBox *ComboBox1; // place, picked from the list
    QPushButton *Button3; // "Добавить": a new place
    QLabel *Label4;
    TEdit *Edit3; // note
    QPushButton *Button1; // "Сохранить"
    QPushButton *Button2; // "Отмена"
    TEdit *Edit4; // hidden: the chosen place's key
    TEdit *Edit5; // hidden: the key of the book being changed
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

    QString openedKey_;
    BookValues opened_;
};

extern TForm2 *Form2;
