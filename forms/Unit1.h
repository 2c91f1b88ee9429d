#pragma once
// The main window: the book list in a grid under a toolbar and a menu; it owns
// the connection and the query through which every book is read or written.

#include "widgets/DBControls.h"
#include "widgets/Forms.h"

#include <functional>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;

class TForm1 : public TForm
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    QMenuBar *MainMenu1;
    QMenu *N2;       // "Редактирование"
    QMenu *N5;       // "Книги"
    QAction *N7;     // "Добавить книгу"
    QAction *N8;     // "Изменить книгу"
    QAction *N9;     // "Обновить список", F5
    QAction *N10;    // "Уничтожить запись"
    QAction *N6;     // "Местоположение"
    QAction *N4;     // "О программе"

    QToolBar *ToolBar1;
    QWidget *ToolButton8; // separators: 8 pixels of space
    QToolButton *ToolButton1;
    QToolButton *ToolButton2;
    QToolButton *ToolButton3;
    QToolButton *ToolButton4;
    QWidget *ToolButton6;
    QToolButton *ToolButton7;
    QWidget *ToolButton5;
    QToolButton *ToolButton10;
    QWidget *ToolButton11;
    QLineEdit *Edit1;
    QToolButton *ToolButton9;

    TDBGrid *DBGrid1;
    TDBEdit *DBEdit1; // current-row readers: "№", "Автор", "Название",
    TDBEdit *DBEdit2; // "Местоположение", "Примечание"
    TDBEdit *DBEdit3;
    TDBEdit *DBEdit4;
    TDBEdit *DBEdit5;
    QCheckBox *CheckBox1; // the delete-confirmed flag
    TDataSource *DataSource1;
    TADOConnection *ADOConnection1;
    TADOQuery *ADOQuery1;

    void FormCreate(QObject *Sender) override;
    void FormResize(QObject *Sender) override;

    void N4Click(QObject *Sender);
    void N6Click(QObject *Sender);
    void N7Click(QObject *Sender);
    void N8Click(QObject *Sender);
    void N9Click(QObject *Sender);
    void N10Click(QObject *Sender);
    void ToolButton1Click(QObject *Sender);
    void ToolButton2Click(QObject *Sender);
    void ToolButton3Click(QObject *Sender);
    void ToolButton4Click(QObject *Sender);
    void ToolButton7Click(QObject *Sender);
    void ToolButton9Click(QObject *Sender);
    void Edit1KeyPress(QObject *Sender, QChar &Key);

    // Lets go of the current-row readers, before a statement other than the
    // book list is loaded into ADOQuery1 (the book editor does it too).
    void unbindReaders();

    // Runs a load the user did not ask for (start-up, a size report): a
    // failure the user has just been told of is not told again.
    void loadQuietly(const std::function<void()> &load);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window description (Unit1Design.cpp).
    void buildWindow();
    void connectHandlers();
    void loadBookList(const QStringList &extraLines);
    void bindReaders();
    void applyColumnLayout();

    // The last failure of a list load that was shown; empty once a load succeeds.
    QString toldFailure_;
};

extern TForm1 *Form1;

// The key of a book as the readers give it. An empty list or unbound readers
// give "", which must never reach a statement: anything but a whole number raises.
qint64 bookKeyFromText(const QString &keyText);
