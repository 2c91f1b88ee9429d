#pragma once
// The places window: lists, adds, changes and deletes places.

#include "ui_Unit3.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"

// The controls are described in Unit3.ui and are members by their names there:
// Button2 "Добавить", Button3 "Удалить", Button4 "Изменить", Button7
// "Закрыть", DBEdit1 the short name and DBEdit2 the full name with Label1 and
// Label2, Button5 "Сохранить", Button6 "Отмена", DBGrid1; never shown: Button1
// "Обновить" and CheckBox1, the delete-confirmed flag.
class TForm3 : public TForm, public Ui::Form3Design
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);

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

private:
    void recordPlace(const QString &key);
};

extern TForm3 *Form3;

// The two layouts of Form3: name fields with "Сохранить"/"Отмена" over a
// lowered grid, or the grid with the four command buttons.
void ShowEditLayout();
void ShowBrowseLayout();
