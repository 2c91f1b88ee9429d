#pragma once
// The main window: the book list in a grid under a toolbar and a menu; it owns
// the connection and the query through which every book is read or written.

#include "Backup.h"
#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"

#include <QPointer>

#include <optional>
#include <functional>

class BookLending;
class BookViews;
class CoverPane;
class CoverView;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;

// "Автор: ...", "Название: ...", "Местоположение: ...", "Примечание: ...".
QStringList describeBook(const BookValues &book);

class TForm1 : public TForm, public CatalogueSession
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    // The window's named controls, which the book editor, the places window
    // and the delete confirmation reach through `Form1`.
    QMenuBar *MainMenu1;
    QMenu *N2;       // "Редактирование"
    QMenu *N5;       // "Книги"
    QAction *N7;     // "Добавить книгу"
    QAction *N8;     // "Изменить книгу"
    QAction *N9;     // "Обновить список", F5
    QAction *N10;    // "Уничтожить запись"
    QAction *N6;     // "Местоположение"
    QAction *N4;     // "О программе"
    QAction *Action1; // Ctrl+F: to the search box; in no menu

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
    QLabel *Label1; // under the grid: how many books it lists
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

    // The width of the № column for the list as loaded: 50 pixels, or as
    // wide as the longest key needs.
    int keyColumnWidth() const;
    // Lets go of the current-row readers, before a statement other than the
    // book list is loaded into ADOQuery1 (the book editor does it too).
    void unbindReaders();
    // Loads the one book with this key into ADOQuery1, ready to be changed or
    // deleted, and gives its values as they are now; nothing when it is gone.
    // The readers must have let go. Another copy of the program may have
    // changed or deleted the book since the list was loaded.
    std::optional<BookValues> openBook(qint64 key);
    // Tells what the catalogue's opening found worth telling once: its
    // upgrade (or why it failed), a newer version having made it.
    void tellCatalogueNotices();
    // Records, in the background, the rows other writers changed since the
    // program last compared them; an untouched file is not read.
    void checkRowRecords();
    // Runs a load the user did not ask for (start-up, a size report): a
    // failure the user has just been told of is not told again.
    void loadQuietly(const std::function<void()> &load);

    // The session the satellites are given (CatalogueSession.h says each).
    QWidget *sessionWindow() override { return this; }
    QString cataloguePath() const override;
    TADOConnection *connection() override { return ADOConnection1; }
    TADOQuery *bookList() override { return ADOQuery1; }
    TDBGrid *bookGrid() override { return DBGrid1; }
    void rebuildList() override { N9Click(this); }
    void rebuildKeepingSearch() override;
    void showAfterRebuild(const QString &message, bool keepSearch = false) override;
    void catalogueRewritten() override { rewritten_ = true; }
    // Until the next rebuild the list keeps the book last selected in it
    // (the editor names the book it has just written).
    void keepPlace(const QString &bookKey) override { placeKey_ = bookKey; }
    void layOutColumns() override { applyColumnLayout(); }
    QString currentBookKey() const override;
    BookValues shownBook() const override;
    // (The refresh shows every book and leaves the search box as it was.)
    bool listHoldsEveryBook() const override { return !searchedFor_ || searchedFor_->isEmpty(); }
    bool shelfListWithDetails() const override;
    // The count of books, then what lending adds for the selected book; also
    // what the grid says of itself.
    void showStatus() override;
    void focusBooks() override;
    QAction *entry(MainEntry which) override;
    void addBookAction(QAction *action, MainEntry before) override;
    void addCatalogueAction(QAction *action, MainEntry before, bool separated) override;
    QMenu *catalogueMenu() override { return MenuCatalogue; }
    void addMenu(QMenu *menu, MainEntry before) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A run that changed the catalogue ends with a backup of it.
    void FormClose(QObject *Sender) override;
    // Long work still running is stopped first, when the user agrees.
    void closeEvent(QCloseEvent *event) override;

private:
    // The entries of the window's own that nothing outside names (tests find
    // them by object name).
    QMenu *MenuCatalogue;        // "Каталог": the catalogue file as a whole
    QAction *ActionBackup;       // "Сделать резервную копию"
    QAction *ActionRestore;      // "Восстановить из копии…"
    QAction *ActionExportCsv;    // "Экспорт в CSV…"
    QAction *ActionImportCsv;    // "Импорт из CSV…"
    QAction *ActionAddOldCatalogue; // "Перенести книги из старого каталога…"
    QAction *ActionShowFolder;   // "Показать папку каталога"
    QAction *ActionMergeCatalogue; // "Объединить с другим каталогом…"
    QAction *ActionSaveCopy;     // "Сохранить копию для другого компьютера…"
    QAction *ActionScan;         // "Сканировать книги…", Ctrl+T
    QAction *ActionPrint;        // "Печать списка…", Ctrl+P
    QAction *ActionSavePdf;      // "Сохранить список в PDF…"
    QAction *ActionRepeats;      // "Повторы", Ctrl+J
    QAction *ActionSummary;      // "Сводка", Ctrl+I
    QAction *ActionMoveFound; // "Переместить найденные…", Ctrl+M
    // The satellites the window itself calls on (tests find them by type).
    BookLending *Lending = nullptr; // lend and return, the loans window
    BookViews *Views = nullptr;     // "Вид": the details as columns, the filter, the series
    CoverPane *Covers = nullptr;    // "Вид" → "Обложка книги": the current book's cover beside the list
    CoverView *CoverGrid = nullptr; // "Вид" → "Обложки": the list as a grid of covers

    void ActionBackupClick(QObject *Sender);
    void ActionRestoreClick(QObject *Sender);
    void ActionScanClick(QObject *Sender);
    // A backup of the catalogue made on the runner; its path.
    QString makeBackup(backup::Kind kind);

    // The window description (Unit1Design.cpp): its parts in the order they
    // are built.
    void buildWindow();
    void buildData();
    void buildMenu();
    void buildCatalogueMenu();
    void buildEditingMenu();
    void buildToolBar();
    void buildSearchBox();
    void buildGrid();
    void buildHiddenControls();
    void arrangeWindow();
    void connectHandlers();
    void loadBookList(const QStringList &extraLines);
    void bindReaders();
    void applyColumnLayout();
    void rememberPlace();
    void findPlace(const QString &bookKey);
    QString neighbourKey() const;

    QString placeKey_; // the key of the book the list keeps selected
    // The text of the search that built the list; nothing when it holds every book.
    std::optional<QString> searchedFor_;
    // The one rebuild of the list, the refresh's and the search's.
    void rebuildWith(std::optional<QString> searchText);
    void loadSearch(const QString &text);
    bool rewritten_ = false;
    bool syncWarned_ = false; // the synchronised-folder warning, once a run
    // What the background check of the rows' records runs under while it runs:
    // closing the window stops it without asking (it is done again next time).
    QPointer<QObject> recordsCheck_;
    // The count under the grid, which is also what the grid says of itself.
    void showBookCount(bool searched);
    QString countText_;

    // The last failure of a list load that was shown; empty once a load succeeds.
    QString toldFailure_;
};

extern TForm1 *Form1;
