#pragma once
// The places window: lists, adds, changes and deletes places.

#include "widgets/DBControls.h"
#include "widgets/Forms.h"

class QCheckBox;
class QLabel;
class QPushButton;

class TForm3 : public TForm
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);

    QPushButton *Button2; // "Добавить"
    QPushButton *Button3; // "Удалить"
    QPushButton *Button4; // "Изменить"
    QPushButton *Button7; // "Закрыть"
    QLabel *Label1;
    TDBEdit *DBEdit1; // short name
    QLabel *Label2;
    TDBEdit *DBEdit2; // full name
    QPushButton *Button1; // "Обновить", never shown
    QPushButton *Button5; // "Сохранить"
    QPushButton *Button6; // "Отмена"
    QCheckBox *CheckBox1; // the delete-confirmed flag, never shown
    TDBGrid *DBGrid1;
    TDataSource *DataSource1;
    TADOQuery *ADOQuery1;

    void Button1Click(QObject *Sender); // refresh
    void Button2Click(QObject *Sender); // add
    void Button3Click(QObject *Sender); // delete
    void Button4Click(QObject *Sender); // change
    void Button5Click(QObject *Sender); // save
    void Button6Click(QObject *Sender); // cancel
    void Button7Click(QObject *Sender); // close

protected:
    void FormClose(QObject *Sender) override;
};

extern TForm3 *Form3;

// The two layouts of Form3: name fields with "Сохранить"/"Отмена" over a
// lowered grid, or the grid with the four command buttons.
void ShowEditLayout();
void ShowBrowseLayout();
