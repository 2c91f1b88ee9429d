/*
 * Lists the books that occur more than once, a heading per group with its copies beneath, and
 * emits bookChosen with a book's key when a row is activated. fill() does the whole round, in the
 * constructor and on each refresh: it notes the current book, has the runner search, rebuilds the
 * tree and returns to the same book if it is still listed. The key in column 0 under Qt::UserRole
 * ties these steps together; headings have none.
 */
#include "RepeatsWindow.h"
#include "BookFields.h"
#include "ui_RepeatsWindow.h"

#include "Catalogue.h"
#include "Runner.h"
#include "SameBook.h"
#include "data/ADO.h"
#include "ShelfList.h"

#include "widgets/ScreenReader.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

RepeatsWindow::RepeatsWindow(TADOConnection *connection, QWidget *parent)
    : TForm(parent), ui(std::make_unique<Ui::RepeatsWindowDesign>()), connection_(connection)
{
    ui->setupUi(this);
    {
        // The columns are the fields' own, as the main list captions them.
        using enum catalogue::BookField;
        // The order has to match the cells fill() gives each book, where column 4 is the key.
        QStringList titles;
        for (const catalogue::BookField field : {Author, Title, Place, Note, Key})
            titles << catalogue::caption(field);
        ui->repeatsTree->setHeaderLabels(titles);
    }
    setBorderStyle(bsSizeable);
    setPosition(poScreenCenter);
    setEscapeButton(ui->closeButton);
    tellCurrentRow(ui->repeatsTree);

    onEvent(ui->refreshButton, &QPushButton::clicked, this, [this] { refreshButtonClick(ui->refreshButton); });
    onEvent(ui->ActionReread, &QAction::triggered, this, [this] { refreshButtonClick(ui->ActionReread); });
    onEvent(ui->closeButton, &QPushButton::clicked, this, [this] { closeButtonClick(ui->closeButton); });
    // Column widths from the first rows: measuring every book of a long list
    // would cost more than reading the catalogue.
    ui->repeatsTree->header()->setResizeContentsPrecision(200);
    connect(ui->repeatsTree, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { guarded([this, item] { repeatsTreeActivated(item); }); });
    // Comes last: filling relies on the columns and the resize precision set above.
    fill();
}

RepeatsWindow::~RepeatsWindow() = default;

void RepeatsWindow::fill()
{
    QTreeWidget *tree = ui->repeatsTree;
    // Kept as a key, since clear() deletes the items. On a heading, or in an empty tree, this is
    // an invalid QVariant and no book is looked for.
    const QVariant current = tree->currentItem() ? tree->currentItem()->data(0, Qt::UserRole) : QVariant();
    // Found on the runner, through a connection of its own to the same file.
    const QString connectionString = connection_->ConnectionString();
    using Groups = std::vector<std::vector<samebook::Copy>>;
    const Groups groups = runner::run<Groups>(this,
                                              runner::Job{QStringLiteral("Повторы ищутся…")},
                                              [&connectionString](runner::Work &work) {
                                                  // Belongs to the job and is destroyed as its
                                                  // function returns, before the groups are shown.
                                                  const std::unique_ptr<TADOConnection> own(
                                                      catalogue::newConnection(nullptr));
                                                  own->setConnectionString(connectionString);
                                                  own->setKeepWaiting(work.keepGoing());
                                                  return samebook::repeats(*own, work.keepGoing());
                                              });
    // Cleared only with the new groups in hand: should the search throw, the old rows stay.
    tree->clear();
    // Built apart and handed over at once: the view takes them in one go.
    QList<QTreeWidgetItem *> headings;
    QTreeWidgetItem *again = nullptr;
    std::size_t books = 0;
    for (const auto &group : groups) {
        // The first copy names the whole group, so a group must not be empty.
        const samebook::Copy &first = group.front();
        // One arg() call fills all three places, so a "%2" inside an author or title stays plain
        // text.
        auto *heading = new QTreeWidgetItem(
            {QStringLiteral("%1 — %2: %3").arg(first.author, first.title, exchange::bookCount(qint64(group.size())))});
        for (const samebook::Copy &copy : group) {
            auto *item = new QTreeWidgetItem(heading, {copy.author, copy.title,
                                                       copy.place.isEmpty() ? QStringLiteral("не указано") : copy.place,
                                                       copy.note, QString::number(copy.key)});
            item->setData(0, Qt::UserRole, copy.key);
            // Else expandAll() marks the book itself as opened, and a screen reader says "expanded".
            item->setFlags(item->flags() | Qt::ItemNeverHasChildren);
            item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
            item->setData(4, Qt::AccessibleTextRole, QStringLiteral("№ %1").arg(copy.key)); // a bare "5." says nothing
            if (current.isValid() && current.toLongLong() == copy.key)
                again = item;
        }
        headings << heading;
        books += group.size();
    }
    tree->addTopLevelItems(headings);
    // Spanning takes effect only on items already in a tree, hence after addTopLevelItems().
    for (QTreeWidgetItem *heading : headings)
        heading->setFirstColumnSpanned(true);
    // Expanded before the widths are taken, so that the books' cells are measured and not just the
    // headings.
    tree->expandAll();
    for (int column = 0; column < tree->columnCount() - 1; ++column)
        tree->resizeColumnToContents(column);

    const QString reread = QStringLiteral("F5 — прочитать каталог заново.");
    // Two groups, of 2 and 3 copies, are told as 2 groups with 5 books in them.
    const QString text = groups.empty()
        ? QStringLiteral("Повторов нет: каждая книга есть в каталоге один раз. ") + reread
        : QStringLiteral("Книги, которые есть в каталоге больше одного раза: групп %1, книг в них %2. "
                         "Enter на книге — показать её в главном окне. ")
                  .arg(groups.size())
                  .arg(books)
              + reread;
    ui->explanationLabel->setText(text);
    tree->setAccessibleDescription(text);
    // Spoken as the window opens: the label names the list, so a screen
    // reader would not read it by itself.
    setAccessibleDescription(text);
    // On the first filling, or when the current row was a heading or a book no longer repeated,
    // start on the first book and not on its heading.
    if (!again && tree->topLevelItemCount() > 0)
        again = tree->topLevelItem(0)->child(0);
    if (again)
        tree->setCurrentItem(again);
    tree->setFocus();
}

void RepeatsWindow::refreshButtonClick(QObject *)
{
    fill();
}

void RepeatsWindow::closeButtonClick(QObject *)
{
    Close();
}

void RepeatsWindow::repeatsTreeActivated(QTreeWidgetItem *item)
{
    // A heading has no key, and toLongLong() would turn that into 0; its first copy is sent
    // instead.
    if (item && item->childCount() > 0)
        item = item->child(0);
    if (item)
        emit bookChosen(item->data(0, Qt::UserRole).toLongLong());
}
