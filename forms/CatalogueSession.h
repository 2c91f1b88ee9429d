#pragma once
// What the main window's satellites (the exchange, lending, review, moving,
// scanning, restoring, loans and covers units and the importers' entries) need
// of the open catalogue and its list, so that none of them reaches into the
// main window itself: the catalogue's file and connection, the list's rebuilds,
// the book the list shows and its place, and room in the menus.

#include <QString>

#include <vector>

class QAction;
class QMenu;
class QWidget;
class TADOConnection;
class TADOQuery;
class TDBGrid;
struct sqlite3;

// A book's values as the list shows them, its place by the short name.
struct BookValues
{
    QString author;
    QString title;
    QString place;
    QString note;
    bool operator==(const BookValues &) const = default;
};

// The main window's entries a satellite serves or places its own beside.
enum class MainEntry {
    ChangeBook,      // "Изменить книгу"
    DeleteBook,      // "Уничтожить запись"
    Refresh,         // "Обновить список", F5
    About,           // "О программе", the menu bar's last entry
    ExportCsv,       // "Экспорт в CSV…"
    ImportCsv,       // "Импорт из CSV…"
    AddOldCatalogue, // "Перенести книги из старого каталога…"
    ShowFolder,      // "Показать папку каталога"
    MergeCatalogue,  // "Объединить с другим каталогом…"
    SaveCopy,        // "Сохранить копию для другого компьютера…"
    Print,           // "Печать списка…"
    SavePdf,         // "Сохранить список в PDF…"
    Repeats,         // "Повторы"
    Summary,         // "Сводка"
    MoveFound,       // "Переместить найденные…"
};

class CatalogueSession
{
public:
    // The window the satellites' windows and messages stand over.
    virtual QWidget *sessionWindow() = 0;

    // The open catalogue's file, as the connection names it.
    virtual QString cataloguePath() const = 0;
    // The program's one connection to it.
    virtual TADOConnection *connection() = 0;
    // Its handle, the connection opened again first when a rebuild left it closed.
    sqlite3 *openHandle();

    // The query of the book list and its grid (what the list shows, in the
    // grid's order: `shownRows()`).
    virtual TADOQuery *bookList() = 0;
    virtual TDBGrid *bookGrid() = 0;
    // The rows of `bookList()` in the order the grid shows them.
    std::vector<int> shownRows();

    // Rebuilds the list, keeping the selected book (the one refresh).
    virtual void rebuildList() = 0;
    // Rebuilds the list as it is built now: by the search that built it, if any.
    virtual void rebuildKeepingSearch() = 0;
    // Rebuilds the list, then shows the message (also when the rebuild fails).
    virtual void showAfterRebuild(const QString &message, bool keepSearch = false) = 0;
    // The catalogue was rewritten past the data layer (a restore, an import):
    // the end of the run backs it up as it does after any change.
    virtual void catalogueRewritten() = 0;
    // The book to show selected after the next rebuild, by its key.
    virtual void keepPlace(const QString &bookKey) = 0;
    // The columns laid out again (the room beside the list changed).
    virtual void layOutColumns() = 0;

    // The book selected in the list: its key ("" when none is) and values.
    virtual QString currentBookKey() const = 0;
    virtual BookValues shownBook() const = 0;
    // Whether the list holds every book rather than what a search found.
    virtual bool listHoldsEveryBook() const = 0;
    // Whether the printed shelf list carries the details too ("Вид").
    virtual bool shelfListWithDetails() const = 0;
    // The status line said again for the selected book.
    virtual void showStatus() = 0;
    // The focus to the books: the list, or the covers while they show.
    virtual void focusBooks() = 0;

    // The main window's entry, to serve it or to place another beside it.
    virtual QAction *entry(MainEntry which) = 0;
    // Adds an action to the books' menu ("Редактирование" → "Книги") before
    // the entry, and to the window's shortcuts.
    virtual void addBookAction(QAction *action, MainEntry before) = 0;
    // Adds an action to "Каталог" before the entry, a separator between them
    // when asked, and to the window's shortcuts.
    virtual void addCatalogueAction(QAction *action, MainEntry before, bool separated) = 0;
    // "Каталог" itself, for entries placed by what it holds.
    virtual QMenu *catalogueMenu() = 0;
    // Adds a menu to the menu bar before the entry.
    virtual void addMenu(QMenu *menu, MainEntry before) = 0;

protected:
    ~CatalogueSession() = default;
};

// The key of a book as the readers give it. An empty list or unbound readers
// give "", which must never reach a statement: anything but a whole number raises.
qint64 bookKeyFromText(const QString &keyText);
