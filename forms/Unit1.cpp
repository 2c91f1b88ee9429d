#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"

#include "CatalogueStatements.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThread>
#include <QToolButton>

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : TForm(parent)
{
    buildWindow();
    connectHandlers();
}

void TForm1::connectHandlers()
{
    onEvent(N4, &QAction::triggered, this, [this] { N4Click(N4); });
    onEvent(N6, &QAction::triggered, this, [this] { N6Click(N6); });
    onEvent(N7, &QAction::triggered, this, [this] { N7Click(N7); });
    onEvent(N8, &QAction::triggered, this, [this] { N8Click(N8); });
    onEvent(N9, &QAction::triggered, this, [this] { N9Click(N9); });
    onEvent(N10, &QAction::triggered, this, [this] { N10Click(N10); });
    onEvent(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(ToolButton1); });
    onEvent(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(ToolButton2); });
    onEvent(ToolButton3, &QToolButton::clicked, this, [this] { ToolButton3Click(ToolButton3); });
    onEvent(ToolButton4, &QToolButton::clicked, this, [this] { ToolButton4Click(ToolButton4); });
    onEvent(ToolButton7, &QToolButton::clicked, this, [this] { ToolButton7Click(ToolButton7); });
    onEvent(ToolButton9, &QToolButton::clicked, this, [this] { ToolButton9Click(ToolButton9); });
    Edit1->installEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        QChar character;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            character = QChar(13);
        else if (!key->text().isEmpty())
            character = key->text().at(0);
        if (!character.isNull())
            guarded([this, &character] { Edit1KeyPress(Edit1, character); });
        return false; // the key still reaches the box
    }
    return TForm::eventFilter(watched, event);
}

// Without a usable catalogue, start-up tells it once: the creation handler,
// the places query and the size reports of the first showing all fail alike.
void TForm1::FormCreate(QObject *)
{
    loadQuietly([this] { N9Click(Form2); });
}

void TForm1::FormResize(QObject *)
{
    loadQuietly([this] { N9Click(this); });
}

void TForm1::loadQuietly(const std::function<void()> &load)
{
    const QString told = toldFailure_;
    try {
        load();
    } catch (const Exception &failure) {
        toldFailure_ = failure.Message();
        if (!told.isEmpty() && failure.Message() == told)
            return;
        throw;
    }
}

void TForm1::bindReaders()
{
    DBEdit1->setDataField(QStringLiteral("№"));
    DBEdit2->setDataField(QStringLiteral("Автор"));
    DBEdit3->setDataField(QStringLiteral("Название"));
    DBEdit4->setDataField(QStringLiteral("Местоположение"));
    DBEdit5->setDataField(QStringLiteral("Примечание"));
}

void TForm1::unbindReaders()
{
    for (TDBEdit *reader : {DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5})
        reader->setDataField(QString());
}

void TForm1::applyColumnLayout()
{
    if (DBGrid1->FieldCount() != 5)
        return;
    const int w = Width() - 50;
    DBGrid1->setColumnWidth(0, 50);
    DBGrid1->setColumnWidth(1, int(w * 0.2));
    DBGrid1->setColumnWidth(2, int(w * 0.2));
    DBGrid1->setColumnWidth(3, int(w * 0.2));
    DBGrid1->setColumnWidth(4, int(w * 0.3));
}

void TForm1::loadBookList(const QStringList &extraLines)
{
    ADOQuery1->SQL->Clear();
    for (const QString &line : catalogue::bookListStatement())
        ADOQuery1->SQL->Add(line);
    for (const QString &line : extraLines)
        ADOQuery1->SQL->Add(line);
}

// The one rebuild of the book list.
void TForm1::N9Click(QObject *)
{
    try {
        ADOConnection1->setConnected(false);
        ADOConnection1->setConnected(true);
        loadBookList({});
        ADOQuery1->Open();
        bindReaders();
        applyColumnLayout();
    } catch (const Exception &failure) {
        toldFailure_ = failure.Message();
        throw;
    }
    toldFailure_.clear();
}

// The search: the book list narrowed to the books whose author, title or note
// contain the text of Edit1. The pattern is bound once per comparison.
void TForm1::ToolButton9Click(QObject *)
{
    unbindReaders();
    ADOConnection1->setConnected(false);
    QThread::msleep(200);
    ADOConnection1->setConnected(true);
    loadBookList({catalogue::searchCondition()});
    const QString pattern = QLatin1Char('%') + Edit1->text() + QLatin1Char('%');
    for (int i = 0; i < 3; ++i)
        ADOQuery1->Parameters.Add(pattern);
    ADOQuery1->Open();
    bindReaders();
    applyColumnLayout();
}

void TForm1::Edit1KeyPress(QObject *, QChar &Key)
{
    if (Key == QChar(13))
        ToolButton9Click(Form1);
}

void TForm1::N4Click(QObject *)
{
    Form4->ShowModal();
}

// The places window, always refreshed first; a failed refresh shows nothing.
void TForm1::N6Click(QObject *)
{
    Form3->Button1Click(Form1);
    Form3->ShowModal();
}

// A new book. The editor keeps what it held when it was last closed.
void TForm1::N7Click(QObject *)
{
    Form2->setCaption(QStringLiteral("Добавить книгу"));
    unbindReaders();
    Form2->ShowModal();
}

// A change of the selected book, its values copied from the readers.
void TForm1::N8Click(QObject *)
{
    Form2->setCaption(QStringLiteral("Изменить книгу"));
    Form2->Edit5->setText(DBEdit1->text());
    Form2->Edit1->setText(DBEdit2->text());
    Form2->Edit2->setText(DBEdit3->text());
    Form2->ComboBox1->clear();
    Form2->ComboBox1->addItem(DBEdit4->text());
    Form2->ComboBox1->setCurrentIndex(0);
    Form2->Edit3->setText(DBEdit5->text());
    unbindReaders();
    Form2->ShowModal();
}

// Deletes the selected book once Form5 has shown it and the user confirmed.
void TForm1::N10Click(QObject *)
{
    CheckBox1->setChecked(false);
    Form5->Memo1->clear();
    Form5->Memo1->appendPlainText(QStringLiteral("Автор: ") + DBEdit2->text());
    Form5->Memo1->appendPlainText(QStringLiteral("Название: ") + DBEdit3->text());
    Form5->Memo1->appendPlainText(QStringLiteral("Местоположение: ") + DBEdit4->text());
    Form5->Memo1->appendPlainText(QStringLiteral("Примечание: ") + DBEdit5->text());
    Form5->ShowModal();
    if (!CheckBox1->isChecked())
        return;

    const QString key = DBEdit1->text();
    unbindReaders();
    ADOQuery1->Close();
    ADOQuery1->SQL->Clear();
    ADOQuery1->SQL->Add(QStringLiteral("select * from books where IDKey=?"));
    const qint64 keyValue = bookKeyFromText(key);
    ADOQuery1->Parameters.Add(keyValue);
    ADOQuery1->Open();
    ADOQuery1->Delete();
    N9Click(Form2);
}

void TForm1::ToolButton1Click(QObject *)
{
    N7Click(Form1);
}

void TForm1::ToolButton2Click(QObject *)
{
    N8Click(Form1);
}

void TForm1::ToolButton3Click(QObject *)
{
    N9Click(Form1);
}

void TForm1::ToolButton4Click(QObject *)
{
    N10Click(Form1);
}

void TForm1::ToolButton7Click(QObject *)
{
    N6Click(Form1);
}

qint64 bookKeyFromText(const QString &keyText)
{
    bool whole = false;
    const qint64 key = keyText.toLongLong(&whole);
    if (!whole)
        throw Exception(keyText.isEmpty()
                            ? QStringLiteral("Книга не выбрана")
                            : QStringLiteral("Ключ книги «%1» не является целым числом").arg(keyText));
    return key;
}
