/*
 * Lists loans from the catalogue, lets them be returned or reopened, and prepares the printed
 * list. refill is the centre: it reads the loans for the chosen person and history setting into
 * the model, counts them and restores the selection. Returns and their undoing go through change,
 * which runs the write and then refills, so pointers to rows do not outlive it. Enter on the table
 * stores the book and closes the window, leaving the caller to read chosenBook.
 */
#include "LoansWindow.h"
#include "ui_LoansWindow.h"

#include "BookExchange.h"
#include "PeopleWindow.h"
#include "widgets/ScreenReader.h"
#include "ShelfList.h"
#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>

#include <map>

namespace {

// Only the lending date is certain to appear; each further part brings its own separator, so a
// missing one leaves no stray comma. An open loan with no due date, overdue text or note is just
// "с" and the date.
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

LoansWindow::LoansWindow(CatalogueSession &session)
    : TForm(session.sessionWindow()), ui(std::make_unique<Ui::LoansWindowDesign>()), session_(session)
{
    ui->setupUi(this);
    setWindowFlag(Qt::Window);
    setBorderStyle(bsSizeable);
    setPosition(poScreenCenter);
    model_ = new LoansModel(this);
    ui->loansTable->setModel(model_);
    ui->loansTable->horizontalHeader()->setSortIndicatorShown(true);
    // No section carries the arrow at first, matching the model's starting sort column of -1,
    // where rows stand in the order read.
    ui->loansTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    ui->loansTable->verticalHeader()->hide();
    // Column widths from the first rows: measuring every row of a long
    // history would cost more than reading it.
    ui->loansTable->horizontalHeader()->setResizeContentsPrecision(16);
    ui->loansTable->verticalHeader()->setDefaultSectionSize(ui->loansTable->fontMetrics().height() + 6);

    // People come first because refill reads the chosen person from the box. Both run before the
    // connections below, so filling the controls does not start further refills.
    fillPeople();
    refill();
    onEvent(ui->personBox, &QComboBox::currentIndexChanged, this, [this] { refill(); });
    onEvent(ui->historyCheck, &QCheckBox::toggled, this, [this] { refill(); });
    // The selection model belongs to the model set above; setModel installs a new one, so this
    // connection has to come after it.
    onEvent(ui->loansTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { selectionChanged(); });
    onEvent(ui->returnButton, &QPushButton::clicked, this, [this] { returnButtonClick(ui->returnButton); });
    onEvent(ui->undoReturnButton, &QPushButton::clicked, this, [this] { undoReturnButtonClick(ui->undoReturnButton); });
    onEvent(ui->peopleButton, &QPushButton::clicked, this, [this] { peopleButtonClick(ui->peopleButton); });
    onEvent(ui->printButton, &QPushButton::clicked, this, [this] { printButtonClick(ui->printButton); });
    onEvent(ui->pdfButton, &QPushButton::clicked, this, [this] { pdfButtonClick(ui->pdfButton); });
    onEvent(ui->closeButton, &QPushButton::clicked, this, [this] { closeButtonClick(ui->closeButton); });
    setEscapeButton(ui->closeButton);
    tellChosenItem(ui->personBox);
    tellCurrentRow(ui->loansTable);
    ui->personBox->setFocus();
}

LoansWindow::~LoansWindow() = default;

sqlite3 *LoansWindow::db() const
{
    // Asked of the session at each use and not kept here.
    return session_.openHandle();
}

// "Все", then every person; the chosen one stays chosen when still there.
void LoansWindow::fillPeople()
{
    // On the first call the box is empty and this gives 0, the value carried by "Все".
    const qint64 chosen = ui->personBox->currentData().toLongLong();
    // Clearing and filling the box would otherwise signal index changes and refill the table
    // midway. The signal is held back for the final choice too, so a caller that needs new rows
    // must call refill itself.
    const QSignalBlocker quiet(ui->personBox);
    ui->personBox->clear();
    ui->personBox->addItem(QStringLiteral("Все"), qint64(0));
    for (const lending::Person &person : lending::people(db(), false))
        ui->personBox->addItem(person.name, person.id);
    // A person who is gone gives -1 here and the choice falls back to "Все" at index 0.
    const int again = ui->personBox->findData(chosen);
    ui->personBox->setCurrentIndex(again < 0 ? 0 : again);
}

void LoansWindow::refill()
{
    const lending::LoanRow *was = selected();
    // The id is copied out now, because setRows below replaces the rows that the pointer looks
    // into.
    const qint64 loan = was ? was->loan.id : 0;
    const bool history = ui->historyCheck->isChecked();
    model_->setRows(lending::loanRows(db(), history, ui->personBox->currentData().toLongLong()), lending::today());
    ui->loansTable->setColumnHidden(LoansModel::ReturnedOn, !history);
    ui->loansTable->resizeColumnsToContents();
    // Sized to the contents first, then capped, so that one long title cannot push the other
    // columns out of view.
    for (int column = 0; column < LoansModel::ColumnCount; ++column)
        ui->loansTable->setColumnWidth(column, std::min(ui->loansTable->columnWidth(column), 260));

    // Counted over the rows listed, so the figures follow the chosen person. With history on, five
    // rows of which three are open and one is overdue give "Выдано книг: 3, просрочено: 1,
    // возвращено: 2".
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
    ui->countLabel->setText(count);
    ui->loansTable->setAccessibleDescription(count);

    // A loan no longer listed gives -1, which becomes the first row.
    const int row = std::max(0, model_->rowOfLoan(loan));
    if (model_->rowCount() > 0)
        ui->loansTable->setCurrentIndex(model_->index(row, 0));
    // Called directly because an empty table gets no current row and sends no signal, yet its
    // buttons must be disabled.
    selectionChanged();
}

const lending::LoanRow *LoansWindow::selected() const
{
    // The pointer returned looks into the model and holds only until the next setRows; null means
    // no row is current.
    const QModelIndex current = ui->loansTable->currentIndex();
    return current.isValid() && current.row() < model_->rowCount() ? &model_->row(current.row()) : nullptr;
}

void LoansWindow::selectionChanged()
{
    const lending::LoanRow *row = selected();
    // Open and returned exclude each other, so at most one of the two buttons is enabled, and
    // neither without a row.
    ui->returnButton->setEnabled(row && row->loan.isOpen());
    ui->undoReturnButton->setEnabled(row && !row->loan.isOpen());
    ui->printButton->setEnabled(model_->rowCount() > 0);
    ui->pdfButton->setEnabled(model_->rowCount() > 0);
}

void LoansWindow::returnButtonClick(QObject *)
{
    const lending::LoanRow *row = selected();
    if (!row || !row->loan.isOpen())
        return;
    // The message is composed before the write, since change refills the model and row then points
    // at replaced data. The lambda takes the loan id by value for the same reason.
    const QString done = QStringLiteral("возвращена книга «%1» (была у %2)").arg(row->title, lending::holderText(row->loan));
    if (change([this, loan = row->loan.id] { lending::giveBack(db(), loan, lending::today()); }))
        tellResult(this, done);
}

void LoansWindow::undoReturnButtonClick(QObject *)
{
    const lending::LoanRow *row = selected();
    if (!row || row->loan.isOpen())
        return;
    // Built ahead of change for the same reason as in returnButtonClick.
    const QString done = QStringLiteral("возврат отменён: книга «%1» снова у %2").arg(row->title, lending::holderText(row->loan));
    if (change([this, loan = row->loan.id] { lending::undoReturn(db(), loan); }))
        tellResult(this, done);
}

// A refusal (another copy of the program was first) is told over the list as
// it is now. False when refused.
bool LoansWindow::change(const std::function<void()> &write)
{
    // Database errors are caught first and passed on to the caller. Any other Exception counts as
    // a refusal: the list is read again before the message appears, and false keeps the caller
    // from announcing success.
    try {
        write();
    } catch (const EDatabaseError &) {
        throw;
    } catch (const Exception &refusal) {
        refill();
        ShowMessage(refusal.Message());
        return false;
    }
    refill();
    return true;
}

void LoansWindow::peopleButtonClick(QObject *)
{
    PeopleWindow window(db(), this);
    window.ShowModal();
    // The people may have changed in the window just closed. fillPeople keeps the box silent, so
    // the loans are read again explicitly, after the box has settled on a person.
    fillPeople();
    refill();
}

exchange::ShelfList LoansWindow::printedList() const
{
    exchange::ShelfList list;
    list.catalogueName = QFileInfo(session_.cataloguePath()).fileName();
    list.date = lending::today();
    list.title = ui->historyCheck->isChecked() ? QStringLiteral("Выданные и возвращённые книги")
                                               : QStringLiteral("Выданные книги");
    list.groupCaption = QStringLiteral("Без имени");
    list.lastColumn = QStringLiteral("Выдана");
    list.noBooks = QStringLiteral("Выданных книг нет.");
    // People in Russian order, each one's books by author, then title.
    const RussianOrder russian;
    // A copy of the rows, so sorting it for paper leaves the table as the user ordered it. Rows
    // equal in person, author and title keep their order on screen.
    std::vector<lending::LoanRow> rows = model_->shownRows();
    std::stable_sort(rows.begin(), rows.end(), [&russian](const lending::LoanRow &a, const lending::LoanRow &b) {
        if (const int c = russian.compare(a.loan.personName, b.loan.personName))
            return c < 0;
        if (const int c = russian.compare(a.author, b.author))
            return c < 0;
        return russian.compare(a.title, b.title) < 0;
    });
    for (const lending::LoanRow &row : rows) {
        // A row is compared with the last group only, which works because the sort has put equal
        // names together: Анна, Борис, Анна becomes Анна, Анна, Борис and makes two groups, where
        // the unsorted rows would make three.
        if (list.places.empty() || list.places.back().name != row.loan.personName)
            list.places.push_back({row.loan.personName, QString(), {}});
        list.places.back().books.push_back({row.author, row.title, loanNote(row.loan, list.date)});
    }
    list.total = qint64(rows.size());
    list.summary = QStringLiteral("Всего: %1, людей: %2.").arg(exchange::bookCount(list.total)).arg(list.places.size());
    return list;
}

void LoansWindow::printButtonClick(QObject *)
{
    BookExchange::printList(printedList(), this);
}

void LoansWindow::pdfButtonClick(QObject *)
{
    BookExchange::saveListPdf(printedList(), this, QStringLiteral("Выданные книги.pdf"));
}

void LoansWindow::closeButtonClick(QObject *)
{
    Close();
}

void LoansWindow::goToBook()
{
    if (const lending::LoanRow *row = selected()) {
        // Stored before closing, for the caller to read afterwards. Without a selected row the
        // window stays open and the value stays 0.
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
        // The focused button is pressed here because no button is the default. Enter is used up in
        // every case, even with the focus on another control, and does not reach TForm; other
        // keys, Escape among them, do.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else if (focusWidget() == ui->loansTable)
            guarded([this] { goToBook(); });
        return;
    default:
        TForm::keyPressEvent(event);
    }
}
