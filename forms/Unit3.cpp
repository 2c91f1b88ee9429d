#include "Unit3.h"

#include "Unit1.h"

TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setCaption(QStringLiteral("Местоположение"));
    setBorderStyle(bsDialog);
    setClientSize(945, 379);
    setPosition(poScreenCenter);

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
