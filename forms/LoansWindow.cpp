#include "LoansWindow.h"

#include "BookExchange.h"
#include "PeopleWindow.h"
#include "widgets/ScreenReader.h"
#include "ShelfList.h"
#include "Unit1.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>

#include <map>

namespace {

QString loanNote(const lending::Loan &loan, const QDate &day)
{
    QString text = QStringLiteral("с ") + lending::shownDate(loan.lentOn);
    if (loan.dueOn.isValid())
        text += QStringLiteral(", вернуть до ") + lending::shownDate(loan.dueOn);
    if (!loan.isOpen())
        text += QStringLiteral(", возвращена ") + lending::shownDate(loan.returnedOn);
    const QString overdue = lending::overdueText(loan, day);
    if (!overdue.isEmpty())
        text += QStringLiteral(", ") + overdue;
    if (!loan.note.isEmpty())
        text += QStringLiteral(". ") + loan.note;
    return text;
}

} // namespace

LoansWindow::LoansWindow(TForm1 *mainWindow) : TForm(mainWindow), main_(mainWindow)
{
    setupUi(this);
    setWindowFlag(Qt::Window);
    setBorderStyle(bsSizeable);
    setPosition(poScreenCenter);
    model_ = new LoansModel(this);
    ListView1->setModel(model_);
    ListView1->horizontalHeader()->setSortIndicatorShown(true);
    ListView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    ListView1->verticalHeader()->hide();
    // Column widths from the first rows: measuring every row of a long
    // history would cost more than reading it.
    ListView1->horizontalHeader()->setResizeContentsPrecision(16);
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 6);

    fillPeople();
    refill();
    onEvent(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { refill(); });
    onEvent(CheckBox1, &QCheckBox::toggled, this, [this] { refill(); });
    onEvent(ListView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { selectionChanged(); });
    onEvent(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    onEvent(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    onEvent(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    onEvent(Button4, &QPushButton::clicked, this, [this] { Button4Click(Button4); });
    onEvent(Button5, &QPushButton::clicked, this, [this] { Button5Click(Button5); });
    onEvent(Button6, &QPushButton::clicked, this, [this] { Button6Click(Button6); });
    setEscapeButton(Button6);
    tellChosenItem(ComboBox1);
    tellCurrentRow(ListView1);
    ComboBox1->setFocus();
}

sqlite3 *LoansWindow::db() const
{
    if (!main_->ADOConnection1->Connected())
        main_->ADOConnection1->setConnected(true);
    return main_->ADOConnection1->handle();
}

// "Все", then every person; the chosen one stays chosen when still there.
void LoansWindow::fillPeople()
{
    const qint64 chosen = ComboBox1->currentData().toLongLong();
    const QSignalBlocker quiet(ComboBox1);
    ComboBox1->clear();
    ComboBox1->addItem(QStringLiteral("Все"), qint64(0));
    for (const lending::Person &person : lending::people(db(), false))
        ComboBox1->addItem(person.name, person.id);
    const int again = ComboBox1->findData(chosen);
    ComboBox1->setCurrentIndex(again < 0 ? 0 : again);
}

void LoansWindow::refill()
{
    const lending::LoanRow *was = selected();
    const qint64 loan = was ? was->loan.id : 0;
    const bool history = CheckBox1->isChecked();
    model_->setRows(lending::loanRows(db(), history, ComboBox1->currentData().toLongLong()), lending::today());
    ListView1->setColumnHidden(LoansModel::ReturnedOn, !history);
    ListView1->resizeColumnsToContents();
    for (int column = 0; column < LoansModel::ColumnCount; ++column)
        ListView1->setColumnWidth(column, std::min(ListView1->columnWidth(column), 260));

    int open = 0;
    int overdue = 0;
    for (int row = 0; row < model_->rowCount(); ++row) {
        open += model_->row(row).loan.isOpen() ? 1 : 0;
        overdue += lending::overdueDays(model_->row(row).loan, lending::today()) > 0 ? 1 : 0;
    }
    QString count = QStringLiteral("Выдано книг: %1").arg(open);
    if (overdue > 0)
        count += QStringLiteral(", просрочено: %1").arg(overdue);
    if (history)
        count += QStringLiteral(", возвращено: %1").arg(model_->rowCount() - open);
    Label2->setText(count);
    ListView1->setAccessibleDescription(count);

    const int row = std::max(0, model_->rowOfLoan(loan));
    if (model_->rowCount() > 0)
        ListView1->setCurrentIndex(model_->index(row, 0));
    selectionChanged();
}

const lending::LoanRow *LoansWindow::selected() const
{
    const QModelIndex current = ListView1->currentIndex();
    return current.isValid() && current.row() < model_->rowCount() ? &model_->row(current.row()) : nullptr;
}

void LoansWindow::selectionChanged()
{
    const lending::LoanRow *row = selected();
    Button1->setEnabled(row && row->loan.isOpen());
    Button2->setEnabled(row && !row->loan.isOpen());
    Button4->setEnabled(model_->rowCount() > 0);
    Button5->setEnabled(model_->rowCount() > 0);
}

void LoansWindow::Button1Click(QObject *)
{
    const lending::LoanRow *row = selected();
    if (row && row->loan.isOpen())
        change([this, loan = row->loan.id] { lending::giveBack(db(), loan, lending::today()); });
}

void LoansWindow::Button2Click(QObject *)
{
    const lending::LoanRow *row = selected();
    if (row && !row->loan.isOpen())
        change([this, loan = row->loan.id] { lending::undoReturn(db(), loan); });
}

// A refusal (another copy of the program was first) is told over the list as
// it is now.
void LoansWindow::change(const std::function<void()> &write)
{
    try {
        write();
    } catch (const EDatabaseError &) {
        throw;
    } catch (const Exception &refusal) {
        refill();
        ShowMessage(refusal.Message());
        return;
    }
    refill();
}

void LoansWindow::Button3Click(QObject *)
{
    PeopleWindow window(db(), this);
    window.ShowModal();
    fillPeople();
    refill();
}

exchange::ShelfList LoansWindow::printedList() const
{
    exchange::ShelfList list;
    list.catalogueName = QFileInfo(main_->cataloguePath()).fileName();
    list.date = lending::today();
    list.title = CheckBox1->isChecked() ? QStringLiteral("Выданные и возвращённые книги")
                                        : QStringLiteral("Выданные книги");
    list.groupCaption = QStringLiteral("Без имени");
    list.lastColumn = QStringLiteral("Выдана");
    list.noBooks = QStringLiteral("Выданных книг нет.");
    // People in Russian order, each one's books by author, then title.
    const RussianOrder russian;
    std::vector<lending::LoanRow> rows = model_->shownRows();
    std::stable_sort(rows.begin(), rows.end(), [&russian](const lending::LoanRow &a, const lending::LoanRow &b) {
        if (const int c = russian.compare(a.loan.personName, b.loan.personName))
            return c < 0;
        if (const int c = russian.compare(a.author, b.author))
            return c < 0;
        return russian.compare(a.title, b.title) < 0;
    });
    for (const lending::LoanRow &row : rows) {
        if (list.places.empty() || list.places.back().name != row.loan.personName)
            list.places.push_back({row.loan.personName, QString(), {}});
        list.places.back().books.push_back({row.author, row.title, loanNote(row.loan, list.date)});
    }
    list.total = qint64(rows.size());
    list.summary = QStringLiteral("Всего: %1, людей: %2.").arg(exchange::bookCount(list.total)).arg(list.places.size());
    return list;
}

void LoansWindow::Button4Click(QObject *)
{
    BookExchange::printList(printedList(), this);
}

void LoansWindow::Button5Click(QObject *)
{
    BookExchange::saveListPdf(printedList(), this, QStringLiteral("Выданные книги.pdf"));
}

void LoansWindow::Button6Click(QObject *)
{
    Close();
}

void LoansWindow::goToBook()
{
    if (const lending::LoanRow *row = selected()) {
        chosenBook_ = row->loan.book;
        Close();
    }
}

// Enter on the table goes to the book, on a button presses it; Escape closes.
void LoansWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else if (focusWidget() == ListView1)
            guarded([this] { goToBook(); });
        return;
    default:
        TForm::keyPressEvent(event);
    }
}
