// The main window's description: its components, their settings and places.

#include "Unit1.h"

#include "Catalogue.h"
#include "CatalogueStatements.h"
#include "widgets/BusyCursor.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A picture from the desktop's icon theme, or our own when the theme has none
// that can be drawn.
QIcon toolbarPicture(const QString &themeName, const QString &ownFile)
{
    const QIcon themed = QIcon::fromTheme(themeName);
    if (!themed.isNull() && !themed.pixmap(16, 16).isNull())
        return themed;
    return QIcon(QStringLiteral(":/icons/toolbar/") + ownFile);
}

QWidget *toolbarSeparator(QToolBar *bar, const QString &name)
{
    auto *gap = new QWidget(bar);
    gap->setObjectName(name);
    gap->setFixedWidth(8);
    bar->addWidget(gap);
    return gap;
}

QToolButton *toolbarButton(QToolBar *bar, const QString &name, const QIcon &picture,
                           const QString &hint)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    button->setIcon(picture);
    button->setToolTip(hint);
    // Only the picture shows; a screen reader announces the hint instead.
    button->setAccessibleName(hint.trimmed());
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}

// A menu entry known by its object name.
QAction *menuEntry(QMenu *menu, const QString &text, const QString &name)
{
    QAction *entry = menu->addAction(text);
    entry->setObjectName(name);
    return entry;
}

// A menu entry whose shortcut works whenever the window is active.
QAction *windowEntry(QWidget *window, QMenu *menu, const QString &text, const QString &name,
                     const QKeySequence &shortcut)
{
    QAction *entry = menuEntry(menu, text, name);
    entry->setShortcut(shortcut);
    entry->setShortcutContext(Qt::WindowShortcut);
    window->addAction(entry);
    return entry;
}

} // namespace

// The parts run in this order because the order of creation is the order of
// the menus, of the toolbar and of the keyboard's way through the window.
void TForm1::buildWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setCaption(QStringLiteral("Стеллана"));
    setBorderStyle(bsSizeable);
    setPosition(poScreenCenter);

    buildData();
    buildMenu();
    buildToolBar();
    buildGrid();
    buildHiddenControls();
    arrangeWindow();

    // The grid first, then the search box; the buttons take no focus.
    setTabOrder(DBGrid1, Edit1);
    DBGrid1->setFocus();
}

// The one connection, the query of the book list and its source.
void TForm1::buildData()
{
    ADOConnection1 = catalogue::newConnection(this);
    ADOConnection1->setObjectName(QStringLiteral("ADOConnection1"));
    showBusyCursorWhileWaiting(ADOConnection1);
    ADOQuery1 = new TADOQuery(this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery1->setConnection(ADOConnection1);
    ADOQuery1->SQL->Add(catalogue::designedBooksStatement());
    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(ADOQuery1);
}

// Alt with the underlined letter opens each entry from the keyboard.
void TForm1::buildMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    buildCatalogueMenu();
    buildEditingMenu();
    N4 = MainMenu1->addAction(QStringLiteral("&О программе"));
    N4->setObjectName(QStringLiteral("N4"));
    Action1 = new QAction(QStringLiteral("Найти книгу"), this);
    Action1->setObjectName(QStringLiteral("Action1"));
    Action1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    Action1->setShortcutContext(Qt::WindowShortcut);
    addAction(Action1);
}

// "Каталог": the catalogue file as a whole.
void TForm1::buildCatalogueMenu()
{
    MenuCatalogue = MainMenu1->addMenu(QStringLiteral("&Каталог"));
    MenuCatalogue->setObjectName(QStringLiteral("MenuCatalogue"));
    ActionBackup = menuEntry(MenuCatalogue, QStringLiteral("Сделать &резервную копию"),
                             QStringLiteral("ActionBackup"));
    ActionRestore = menuEntry(MenuCatalogue, QStringLiteral("&Восстановить из копии…"),
                              QStringLiteral("ActionRestore"));
    ActionAddOldCatalogue = menuEntry(MenuCatalogue, QStringLiteral("Пере&нести книги из старого каталога…"),
                                      QStringLiteral("ActionAddOldCatalogue"));
    ActionShowFolder = menuEntry(MenuCatalogue, QStringLiteral("Пока&зать папку каталога"),
                                 QStringLiteral("ActionShowFolder"));
    ActionMergeCatalogue = menuEntry(MenuCatalogue, QStringLiteral("О&бъединить с другим каталогом…"),
                                     QStringLiteral("ActionMergeCatalogue"));
    ActionSaveCopy = menuEntry(MenuCatalogue, QStringLiteral("Со&хранить копию для другого компьютера…"),
                               QStringLiteral("ActionSaveCopy"));
    MenuCatalogue->addSeparator();
    ActionRepeats = windowEntry(this, MenuCatalogue, QStringLiteral("Пов&торы"), QStringLiteral("ActionRepeats"),
                                QKeySequence(Qt::CTRL | Qt::Key_J));
    ActionSummary = windowEntry(this, MenuCatalogue, QStringLiteral("Св&одка"), QStringLiteral("ActionSummary"),
                                QKeySequence(Qt::CTRL | Qt::Key_I));
    MenuCatalogue->addSeparator();
    ActionScan = windowEntry(this, MenuCatalogue, QStringLiteral("С&канировать книги…"),
                             QStringLiteral("ActionScan"), QKeySequence(Qt::CTRL | Qt::Key_T));
    ActionExportCsv = menuEntry(MenuCatalogue, QStringLiteral("&Экспорт в CSV…"), QStringLiteral("ActionExportCsv"));
    ActionImportCsv = menuEntry(MenuCatalogue, QStringLiteral("&Импорт из CSV…"), QStringLiteral("ActionImportCsv"));
    MenuCatalogue->addSeparator();
    ActionPrint = windowEntry(this, MenuCatalogue, QStringLiteral("&Печать списка…"), QStringLiteral("ActionPrint"),
                              QKeySequence(Qt::CTRL | Qt::Key_P));
    ActionSavePdf = menuEntry(MenuCatalogue, QStringLiteral("&Сохранить список в PDF…"),
                              QStringLiteral("ActionSavePdf"));
}

// "Редактирование": the books, then the places.
void TForm1::buildEditingMenu()
{
    N2 = MainMenu1->addMenu(QStringLiteral("&Редактирование"));
    N2->setObjectName(QStringLiteral("N2"));
    N5 = N2->addMenu(QStringLiteral("&Книги"));
    N5->setObjectName(QStringLiteral("N5"));
    // Shortcuts show in the menu, so a screen reader speaks them with the entry.
    // None of them is a key a focused line edit takes for itself, and none is a
    // single key that deletes: deletion stays on the menu.
    N7 = windowEntry(this, N5, QStringLiteral("&Добавить книгу"), QStringLiteral("N7"),
                     QKeySequence(Qt::CTRL | Qt::Key_N));
    N8 = menuEntry(N5, QStringLiteral("&Изменить книгу"), QStringLiteral("N8"));
    // Enter changes the book selected in the grid, and only there (the grid
    // takes the entry): in the search box Enter searches.
    N8->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
    N8->setShortcutContext(Qt::WidgetShortcut);
    // F5 works whenever the window is active, menu open or not.
    N9 = windowEntry(this, N5, QStringLiteral("&Обновить список"), QStringLiteral("N9"), QKeySequence(Qt::Key_F5));
    N10 = menuEntry(N5, QStringLiteral("&Уничтожить запись"), QStringLiteral("N10"));
    ActionMoveFound = windowEntry(this, N5, QStringLiteral("&Переместить найденные…"),
                                  QStringLiteral("ActionMoveFound"), QKeySequence(Qt::CTRL | Qt::Key_M));
    N6 = windowEntry(this, N2, QStringLiteral("&Местоположение"), QStringLiteral("N6"),
                     QKeySequence(Qt::CTRL | Qt::Key_L));
}

// The buttons, then the search box and its button.
void TForm1::buildToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setFixedHeight(33);
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar#ToolBar1 { border: 1px solid palette(mid); }"));
    ToolButton8 = toolbarSeparator(ToolBar1, QStringLiteral("ToolButton8"));
    ToolButton1 = toolbarButton(ToolBar1, QStringLiteral("ToolButton1"),
                                toolbarPicture(QStringLiteral("list-add"), QStringLiteral("add.png")),
                                QStringLiteral("Добавить книгу"));
    ToolButton2 = toolbarButton(ToolBar1, QStringLiteral("ToolButton2"),
                                toolbarPicture(QStringLiteral("document-edit"), QStringLiteral("edit.png")),
                                QStringLiteral("Редактировать книгу"));
    // Always our own: themes draw refresh in grey, which reads as disabled
    // beside the disabled settings button.
    ToolButton3 = toolbarButton(ToolBar1, QStringLiteral("ToolButton3"),
                                QIcon(QStringLiteral(":/icons/toolbar/refresh.png")),
                                QStringLiteral("Обновить список"));
    ToolButton4 = toolbarButton(ToolBar1, QStringLiteral("ToolButton4"),
                                toolbarPicture(QStringLiteral("edit-delete"), QStringLiteral("delete.png")),
                                QStringLiteral("Удалить запись"));
    ToolButton6 = toolbarSeparator(ToolBar1, QStringLiteral("ToolButton6"));
    ToolButton7 = toolbarButton(ToolBar1, QStringLiteral("ToolButton7"),
                                toolbarPicture(QStringLiteral("folder"), QStringLiteral("places.png")),
                                QStringLiteral(" Местоположение"));
    ToolButton5 = toolbarSeparator(ToolBar1, QStringLiteral("ToolButton5"));
    ToolButton10 = toolbarButton(ToolBar1, QStringLiteral("ToolButton10"),
                                 toolbarPicture(QStringLiteral("preferences-system"), QStringLiteral("settings.png")),
                                 QStringLiteral("Настройки"));
    ToolButton10->setEnabled(false);
    ToolButton11 = toolbarSeparator(ToolBar1, QStringLiteral("ToolButton11"));
    buildSearchBox();
}

void TForm1::buildSearchBox()
{
    Edit1 = new QLineEdit(ToolBar1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedSize(206, 22);
    Edit1->setAccessibleName(QStringLiteral("Поиск"));
    // Its key has no menu entry to show it; the hint, which a screen reader
    // speaks with the box, does.
    Edit1->setToolTip(QStringLiteral("Ищет по автору, названию и примечанию. Enter — найти, %1 — перейти сюда")
                          .arg(Action1->shortcut().toString(QKeySequence::NativeText)));
    ToolBar1->addWidget(Edit1);
    ToolButton9 = toolbarButton(ToolBar1, QStringLiteral("ToolButton9"),
                                toolbarPicture(QStringLiteral("edit-find"), QStringLiteral("find.png")),
                                QStringLiteral("Найти"));
}

void TForm1::buildGrid()
{
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Книги"));
    DBGrid1->setReadOnly(true);
    // A click on a title sorts; books of equal value then by author, title, key.
    using enum catalogue::BookField;
    DBGrid1->setSortTies({catalogue::caption(Author), catalogue::caption(Title), catalogue::caption(Key)});
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->addAction(N8);
}

// The current-row readers and the delete-confirmed flag. They take no focus,
// so neither the keyboard nor a screen reader ever lands on them.
void TForm1::buildHiddenControls()
{
    TDBEdit **readers[] = {&DBEdit1, &DBEdit2, &DBEdit3, &DBEdit4, &DBEdit5};
    for (int i = 0; i < 5; ++i) {
        auto *reader = new TDBEdit(this);
        reader->setObjectName(QStringLiteral("DBEdit%1").arg(i + 1));
        reader->setDataSource(DataSource1);
        reader->setFocusPolicy(Qt::NoFocus);
        reader->hide();
        *readers[i] = reader;
    }
    CheckBox1 = new QCheckBox(QStringLiteral("CheckBox1"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(744, 63, 97, 17);
    CheckBox1->setFocusPolicy(Qt::NoFocus);
    CheckBox1->hide();
}

// The toolbar keeps 8 pixels free on its right, the grid starts 6 below it
// and takes the rest of the window; the status line closes it.
void TForm1::arrangeWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->setMenuBar(MainMenu1);
    auto *toolbarRow = new QHBoxLayout;
    toolbarRow->setContentsMargins(0, 0, 8, 0);
    toolbarRow->addWidget(ToolBar1);
    layout->addLayout(toolbarRow);
    layout->addWidget(DBGrid1, 1);
    // The count sits under the grid, which ends that much higher; the column
    // widths still follow the window's width alone.
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setContentsMargins(8, 0, 8, 4);
    layout->addWidget(Label1);

    setClientSize(898, 602 + MainMenu1->sizeHint().height());
}

// The entries the satellites serve or place theirs beside.
QAction *TForm1::entry(MainEntry which)
{
    switch (which) {
    case MainEntry::ChangeBook: return N8;
    case MainEntry::DeleteBook: return N10;
    case MainEntry::Refresh: return N9;
    case MainEntry::About: return N4;
    case MainEntry::ExportCsv: return ActionExportCsv;
    case MainEntry::ImportCsv: return ActionImportCsv;
    case MainEntry::AddOldCatalogue: return ActionAddOldCatalogue;
    case MainEntry::ShowFolder: return ActionShowFolder;
    case MainEntry::MergeCatalogue: return ActionMergeCatalogue;
    case MainEntry::SaveCopy: return ActionSaveCopy;
    case MainEntry::Print: return ActionPrint;
    case MainEntry::SavePdf: return ActionSavePdf;
    case MainEntry::Repeats: return ActionRepeats;
    case MainEntry::Summary: return ActionSummary;
    case MainEntry::MoveFound: return ActionMoveFound;
    }
    return nullptr;
}

void TForm1::addBookAction(QAction *action, MainEntry before)
{
    N5->insertAction(entry(before), action);
    addAction(action);
}

void TForm1::addCatalogueAction(QAction *action, MainEntry before, bool separated)
{
    MenuCatalogue->insertAction(entry(before), action);
    if (separated)
        MenuCatalogue->insertSeparator(entry(before));
    addAction(action);
}

void TForm1::addMenu(QMenu *menu, MainEntry before)
{
    MainMenu1->insertMenu(entry(before), menu);
}
