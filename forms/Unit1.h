#pragma once
// The main window: the book list in a grid under a toolbar and a menu; it owns
// the connection and the query through which every book is read or written.

#include "Backup.h"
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

// A book's values as the list shows them, its place by the short name.
struct BookValues
{
    QString author;
    QString title;
    QString place;
    QString note;
    bool operator==(const BookValues &) const = default;
};

// "Автор: ...", "Название: ...", "Местоположение: ...", "Примечание: ...".
QStringList describeBook(const BookValues &book);

class TForm1 : public TForm
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    QMenuBar *MainMenu1;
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
    QMenu *N2;       // "Редактирование"
    QMenu *N5;       // "Книги"
    QAction *N7;     // "Добавить книгу"
    QAction *N8;     // "Изменить книгу"
    QAction *N9;     // "Обновить список", F5
    QAction *N10;    // "Уничтожить запись"
    QAction *ActionMoveFound; // "Переместить найденные…", Ctrl+M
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
    BookLending *Lending = nullptr; // lend and return, the loans window
    BookViews *Views = nullptr;     // "Вид": the details as columns, the filter, the series
    CoverPane *Covers = nullptr;    // "Вид" → "Обложка книги": the current book's cover beside the list
    CoverView *CoverGrid = nullptr; // "Вид" → "Обложки": the list as a grid of covers

    void FormCreate(QObject *Sender) override;
    void FormResize(QObject *Sender) override;

    void ActionBackupClick(QObject *Sender);
    void ActionRestoreClick(QObject *Sender);
    void ActionScanClick(QObject *Sender);
    void N4Click(QObject *Sender);
    void N6Click(QObject *Sender);
    void N7Click(QObject *Sender);
    void N8Click(QObject *Sender);
    void N9Click(QObject *Sender);
    // The width of the № column for the list as loaded: 50 pixels, or as
    // wide as the longest key needs.
    int keyColumnWidth() const;
    // Whether the list holds every book rather than what a search found
    // (the refresh shows every book and leaves the search box as it was).
    bool listHoldsEveryBook() const { return !searchedFor_ || searchedFor_->isEmpty(); }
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
    // The book to show selected after the next rebuild of the list, by its
    // key (the editor names the book it has just written). Until then the
    // list keeps the book last selected in it.
    void keepPlace(const QString &bookKey) { placeKey_ = bookKey; }

    // The open catalogue's file.
    QString cataloguePath() const;
    // Tells what the catalogue's opening found worth telling once: its
    // upgrade (or why it failed), a newer version having made it.
    void tellCatalogueNotices();
    // Records, in the background, the rows other writers changed since the
    // program last compared them; an untouched file is not read.
    void checkRowRecords();
    // The catalogue was rewritten past the data layer (a restore, an import):
    // the end of the run backs it up as it does after any change.
    void catalogueRewritten() { rewritten_ = true; }

    // Gives the focus to the books: the list, or the covers while they show.
    void focusBooks();
    // The key of the book selected in the list; "" when none is.
    QString currentBookKey() const;
    // The status line: the count of books, then what lending adds for the
    // selected book; also what the grid says of itself.
    void showStatus();

    // The selected book as the readers show it.
    BookValues shownBook() const;
    // Loads the one book with this key into ADOQuery1, ready to be changed or
    // deleted, and gives its values as they are now; nothing when it is gone.
    // The readers must have let go. Another copy of the program may have
    // changed or deleted the book since the list was loaded.
    std::optional<BookValues> openBook(qint64 key);
    // Rebuilds the list, so that the catalogue is seen as it is now, then shows
    // the message; the message is shown even when the list cannot be rebuilt.
    // With `keepSearch` a list a search built is built by the same search.
    void showAfterRebuild(const QString &message, bool keepSearch = false);

    // Rebuilds the list as it is built now: by the search that built it, if any.
    void rebuildKeepingSearch();

    // Runs a load the user did not ask for (start-up, a size report): a
    // failure the user has just been told of is not told again.
    void loadQuietly(const std::function<void()> &load);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A run that changed the catalogue ends with a backup of it.
    void FormClose(QObject *Sender) override;
    // A backup of the catalogue made on the runner; its path.
    QString makeBackup(backup::Kind kind);
    // Long work still running is stopped first, when the user agrees.
    void closeEvent(QCloseEvent *event) override;

private:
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
    friend class CoverPane; // lays the columns out again as it shows or hides
    void applyColumnLayout();
    void rememberPlace();
    void findPlace(const QString &bookKey);
    QString neighbourKey() const;

    QString placeKey_; // the key of the book the list keeps selected
    // The text of the search that built the list; nothing when it holds every book.
    std::optional<QString> searchedFor_;
    // The one rebuild of the list, the refresh's and the search's.
    void rebuildList(std::optional<QString> searchText);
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

// The key of a book as the readers give it. An empty list or unbound readers
// give "", which must never reach a statement: anything but a whole number raises.
qint64 bookKeyFromText(const QString &keyText);
