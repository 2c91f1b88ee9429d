#include "Unit3.h"
#include "RowIdentity.h"

#include "Unit1.h"
#include "Unit5.h"

#include "CatalogueStatements.h"
#include "widgets/StdCtrls.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TForm3 *Form3 = nullptr;

namespace {

const QString shortNameField = QStringLiteral("Краткое название");
const QString fullNameField = QStringLiteral("Полное название");

bool rowPending(const TADOQuery *dataSet)
{
    return dataSet && (dataSet->State() == dsInsert || dataSet->State() == dsEdit);
}

} // namespace

TForm3::TForm3(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    fitLabelBeforeField(Label1);
    fitLabelBeforeField(Label2);

    // The designed size is the one Unit3.ui gives.
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    // The window exists (hidden) from now on, so the refresh before the first
    // showing already sees its outer width, frame included.
    winId();

    ADOQuery1 = new TADOQuery(this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery1->setConnection(Form1 ? Form1->ADOConnection1 : nullptr);
    ADOQuery1->SQL->Add(catalogue::designedPlacesStatement());
    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(ADOQuery1);

    // The places are edited right in the grid's rows: Ctrl+Delete deletes
    // after "Удалить запись?".
    DBGrid1->setReadOnly(false);
    DBGrid1->setConfirmDelete(true);
    // A click on a title sorts; places of equal value then by short name, key.
    DBGrid1->setSortTies({shortNameField, QStringLiteral("№")});
    DBGrid1->setDataSource(DataSource1);
    DBEdit1->setDataSource(DataSource1);
    DBEdit2->setDataSource(DataSource1);

    onEvent(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    onEvent(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    onEvent(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    onEvent(Button4, &QPushButton::clicked, this, [this] { Button4Click(Button4); });
    onEvent(Button5, &QPushButton::clicked, this, [this] { Button5Click(Button5); });
    onEvent(Button6, &QPushButton::clicked, this, [this] { Button6Click(Button6); });
    onEvent(Button7, &QPushButton::clicked, this, [this] { Button7Click(Button7); });

    // Opened as designed; a failure is shown (unless start-up has just told
    // it) and the window is made with the query closed.
    guarded([this] {
        if (Form1)
            Form1->loadQuietly([this] { ADOQuery1->Open(); });
        else
            ADOQuery1->Open();
    });
}

// The refresh every opening goes through: the list of places under its own
// captions, the name fields bound to it, the columns laid out for the window.
void TForm3::Button1Click(QObject *)
{
    ShowBrowseLayout();
    ADOQuery1->SQL->Clear();
    for (const QString &line : catalogue::placesStatement())
        ADOQuery1->SQL->Add(line);
    ADOQuery1->Open();
    DBEdit1->setDataField(shortNameField);
    DBEdit2->setDataField(fullNameField);
    const int w = Width() - 50;
    DBGrid1->setColumnWidth(0, 50);
    DBGrid1->setColumnWidth(1, int(w * 0.25 - 20));
    DBGrid1->setColumnWidth(2, int(w * 0.75 - 20));
}

// A new place, inserted at the current row.
void TForm3::Button2Click(QObject *)
{
    ShowEditLayout();
    DataSource1->DataSet()->Insert();
}

// The key of the current place: the list's first column, whatever its caption.
static QString placeKeyOf(TADOQuery *places)
{
    return places->FieldCount() > 0 ? places->Fields(0)->AsString() : QString();
}

// A place written or deleted here is recorded with its time, for a merge on
// another computer.
void TForm3::recordPlace(const QString &key)
{
    bool whole = false;
    const qint64 place = key.toLongLong(&whole);
    if (sqlite3 *db = DataSource1->DataSet()->Connection()->handle(); db && whole)
        identity::touch(db, identity::Place, place);
}

void TForm3::Button4Click(QObject *)
{
    ShowEditLayout();
    DataSource1->DataSet()->Edit();
}

void TForm3::Button5Click(QObject *)
{
    TADOQuery *places = DataSource1->DataSet();
    // The focus is kept out of the grid: leaving it would abandon a new row
    // that the save below may yet send back to be corrected.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    ShowBrowseLayout();
    try {
        places->Post();
        recordPlace(placeKeyOf(places));
    } catch (...) {
        // A refused row stays pending: show it again to be corrected or cancelled.
        if (rowPending(places))
            ShowEditLayout();
        else
            DBGrid1->setFocus();
        throw;
    }
    DBGrid1->setFocus();
}

void TForm3::Button6Click(QObject *)
{
    ShowBrowseLayout();
    DataSource1->DataSet()->Cancel();
}

// Asks through the delete confirmation, which answers in this window's flag.
void TForm3::Button3Click(QObject *)
{
    CheckBox1->setChecked(false);
    Form5->Memo1->clear();
    Form5->Memo1->appendPlainText(QStringLiteral("Краткое название: ") + DBEdit1->text());
    Form5->Memo1->appendPlainText(QStringLiteral("Полное название: ") + DBEdit2->text());
    Form5->ShowModal();
    if (CheckBox1->isChecked()) {
        const QString key = placeKeyOf(DataSource1->DataSet());
        DataSource1->DataSet()->Delete();
        recordPlace(key);
    }
}

void TForm3::Button7Click(QObject *)
{
    Close();
}

// The main list shows place names, so it is rebuilt whenever this window
// closes. A failure keeps the window open.
void TForm3::FormClose(QObject *)
{
    Form1->N9Click(Form3);
}

namespace {

// Both layouts make their changes in one order: the labels, "Сохранить",
// "Отмена" and the name fields; then the four command buttons; then the grid.
// The focus never stays on what is hidden. In the edit layout it starts in the
// short name: left in the grid, it would abandon the new row as soon as the
// user clicked into a name field, and the typing would then change the place
// that became current instead. It is put there once the grid has its new
// place, so a screen reader hears the field, not the table moving under it;
// until then a command button that is about to hide lets go of the focus
// rather than pass it along the tab order.
void showLayout(bool edit)
{
    const QList<QWidget *> editControls = {Form3->Label1,  Form3->Label2,  Form3->Button5,
                                           Form3->Button6, Form3->DBEdit1, Form3->DBEdit2};
    QWidget *focused = Form3->focusWidget();
    const bool focusToName = edit && focused != Form3->DBEdit1 && focused != Form3->DBEdit2;
    if (!edit && editControls.contains(focused))
        Form3->DBGrid1->setFocus();
    if (focusToName && focused && focused != Form3->DBGrid1)
        focused->clearFocus();
    for (QWidget *control : editControls)
        control->setVisible(edit);
    for (QWidget *command : {Form3->Button2, Form3->Button3, Form3->Button4, Form3->Button7})
        command->setVisible(!edit);
    Form3->DBGrid1->setGeometry(0, edit ? 93 : 44, 945, edit ? 284 : 333);
    if (focusToName)
        Form3->DBEdit1->setFocus();
}

} // namespace

void ShowEditLayout()
{
    showLayout(true);
}

void ShowBrowseLayout()
{
    showLayout(false);
}
