#include "RepeatsWindow.h"

#include "SameBook.h"
#include "ShelfList.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

RepeatsWindow::RepeatsWindow(TADOConnection *connection, QWidget *parent)
    : TForm(parent), connection_(connection)
{
    setupUi(this);
    setBorderStyle(bsSizeable);
    setPosition(poScreenCenter);

    onEvent(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    onEvent(ActionReread, &QAction::triggered, this, [this] { Button1Click(ActionReread); });
    onEvent(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    onEvent(ActionClose, &QAction::triggered, this, [this] { Button2Click(ActionClose); });
    // Column widths from the first rows: measuring every book of a long list
    // would cost more than reading the catalogue.
    ListView1->header()->setResizeContentsPrecision(200);
    connect(ListView1, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { guarded([this, item] { ListView1Activated(item); }); });
    fill();
}

void RepeatsWindow::fill()
{
    const QVariant current = ListView1->currentItem() ? ListView1->currentItem()->data(0, Qt::UserRole) : QVariant();
    const std::vector<std::vector<samebook::Copy>> groups = samebook::repeats(*connection_);
    ListView1->clear();
    // Built apart and handed over at once: the view takes them in one go.
    QList<QTreeWidgetItem *> headings;
    QTreeWidgetItem *again = nullptr;
    std::size_t books = 0;
    for (const auto &group : groups) {
        const samebook::Copy &first = group.front();
        auto *heading = new QTreeWidgetItem(
            {QStringLiteral("%1 — %2: %3").arg(first.author, first.title, exchange::bookCount(qint64(group.size())))});
        for (const samebook::Copy &copy : group) {
            auto *item = new QTreeWidgetItem(heading, {copy.author, copy.title,
                                                       copy.place.isEmpty() ? QStringLiteral("не указано") : copy.place,
                                                       copy.note, QString::number(copy.key)});
            item->setData(0, Qt::UserRole, copy.key);
            item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
            if (current.isValid() && current.toLongLong() == copy.key)
                again = item;
        }
        headings << heading;
        books += group.size();
    }
    ListView1->addTopLevelItems(headings);
    for (QTreeWidgetItem *heading : headings)
        heading->setFirstColumnSpanned(true);
    ListView1->expandAll();
    for (int column = 0; column < ListView1->columnCount() - 1; ++column)
        ListView1->resizeColumnToContents(column);

    const QString reread = QStringLiteral("F5 — прочитать каталог заново.");
    const QString text = groups.empty()
        ? QStringLiteral("Повторов нет: каждая книга есть в каталоге один раз. ") + reread
        : QStringLiteral("Книги, которые есть в каталоге больше одного раза: групп %1, книг в них %2. "
                         "Enter на книге — показать её в главном окне. ")
                  .arg(groups.size())
                  .arg(books)
              + reread;
    Label1->setText(text);
    ListView1->setAccessibleDescription(text);
    if (!again && ListView1->topLevelItemCount() > 0)
        again = ListView1->topLevelItem(0)->child(0);
    if (again)
        ListView1->setCurrentItem(again);
    ListView1->setFocus();
}

void RepeatsWindow::Button1Click(QObject *)
{
    fill();
}

void RepeatsWindow::Button2Click(QObject *)
{
    Close();
}

void RepeatsWindow::ListView1Activated(QTreeWidgetItem *item)
{
    if (item && item->childCount() > 0)
        item = item->child(0);
    if (item)
        emit bookChosen(item->data(0, Qt::UserRole).toLongLong());
}
