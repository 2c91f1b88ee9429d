#include "Unit3.h"

#include "Unit1.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setCaption(QStringLiteral("Местоположение"));
    setBorderStyle(bsDialog);
    setClientSize(945, 379);
    setPosition(poScreenCenter);

    Button1 = new QPushButton(this);
    Button2 = new QPushButton(this);
    Button3 = new QPushButton(this);
    Button4 = new QPushButton(this);
    Button5 = new QPushButton(this);
    Button6 = new QPushButton(this);
    Button7 = new QPushButton(this);
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    DBEdit1 = new TDBEdit(this);
    DBEdit2 = new TDBEdit(this);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->hide();
    DBGrid1 = new TDBGrid(this);

    ADOQuery1 = new TADOQuery(this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery1->setConnection(Form1 ? Form1->ADOConnection1 : nullptr);
    ADOQuery1->SQL->Add(QStringLiteral(
        "select IDPlace as [##], Place as [Местоположение], Des as [примечание] from place"));
    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(ADOQuery1);

    // Opened as designed; a failure is shown and the window is made with the
    // query closed.
    guarded([this] { ADOQuery1->Open(); });
}

void TForm3::Button1Click(QObject *) {}
void TForm3::Button2Click(QObject *) {}
void TForm3::Button3Click(QObject *) {}
void TForm3::Button4Click(QObject *) {}
void TForm3::Button5Click(QObject *) {}
void TForm3::Button6Click(QObject *) {}
void TForm3::Button7Click(QObject *) {}
void TForm3::FormClose(QObject *) {}

void ShowEditLayout() {}
void ShowBrowseLayout() {}
