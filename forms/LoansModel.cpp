/*
 * Holds the loans as they were read and shows them through a separate list of indexes, so sorting
 * moves the indexes and leaves the loans in place. setRows replaces the loans and sort changes the
 * column; both end in order(), which rebuilds shown_ from scratch. Rows given to or by the public
 * methods are positions in shown_, not in rows_. The same text function feeds the cells, the
 * spoken text and the sort keys of text columns.
 */
#include "LoansModel.h"

#include "BookFields.h"

#include <algorithm>
#include <limits>
#include <numeric>

void LoansModel::setRows(std::vector<lending::LoanRow> rows, const QDate &day)
{
    // The day and the order are set inside the reset, before any view asks for cells: order()
    // needs day_ when the Overdue column is sorted. References taken from row() earlier are no
    // longer valid afterwards.
    beginResetModel();
    rows_ = std::move(rows);
    day_ = day;
    order();
    endResetModel();
}

int LoansModel::rowOfLoan(qint64 loan) const
{
    for (size_t i = 0; i < shown_.size(); ++i) {
        if (rows_[size_t(shown_[i])].loan.id == loan)
            return int(i);
    }
    return -1;
}

std::vector<lending::LoanRow> LoansModel::shownRows() const
{
    std::vector<lending::LoanRow> rows;
    rows.reserve(shown_.size());
    for (int index : shown_)
        rows.push_back(rows_[size_t(index)]);
    return rows;
}

int LoansModel::rowCount(const QModelIndex &parent) const
{
    // A table has no rows beneath its cells, so a valid parent has no children.
    return parent.isValid() ? 0 : int(shown_.size());
}

int LoansModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString LoansModel::text(const lending::LoanRow &row, int column) const
{
    switch (column) {
    case Author:
        return row.author;
    case Title:
        return row.title;
    case Place:
        return row.place;
    case Person:
        return row.loan.personName;
    case LentOn:
        return lending::shownDate(row.loan.lentOn);
    case DueOn:
        return lending::shownDate(row.loan.dueOn);
    case Overdue:
        return lending::overdueText(row.loan, day_);
    case ReturnedOn:
        return lending::shownDate(row.loan.returnedOn);
    default:
        return QString();
    }
}

QVariant LoansModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return text(row(index.row()), index.column());
    if (role == Qt::AccessibleTextRole)
        return heardText(row(index.row()), index.column());
    return {};
}

// A date alone does not say which one it is, and an empty cell is not read
// at all: the dates are heard with what they are.
QString LoansModel::heardText(const lending::LoanRow &row, int column) const
{
    const QString shown = text(row, column);
    switch (column) {
    case LentOn:
        return QStringLiteral("выдана ") + shown;
    case DueOn:
        return shown.isEmpty() ? QStringLiteral("срок не задан") : QStringLiteral("вернуть до ") + shown;
    case Overdue:
        return shown.isEmpty() ? QStringLiteral("не просрочена") : shown;
    case ReturnedOn:
        return shown.isEmpty() ? QStringLiteral("не возвращена") : QStringLiteral("возвращена ") + shown;
    default:
        return shown;
    }
}

QVariant LoansModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Listed in the order of the Column enum, since a section number indexes it directly; a new
    // column needs its title at the same place.
    static const QString titles[ColumnCount] = {
        catalogue::caption(catalogue::BookField::Author), catalogue::caption(catalogue::BookField::Title),
        QStringLiteral("Место"),
        QStringLiteral("Кому"),       QStringLiteral("Выдана"),     QStringLiteral("Вернуть до"),
        QStringLiteral("Просрочка"),  QStringLiteral("Возвращена")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return titles[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void LoansModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged();
    // Views keep their current row and selection in persistent indexes. The loan ids are taken
    // before order() runs, because row() looks through shown_, and each index is then moved to
    // where its loan went: a loan selected in row 5 that sorts to row 0 stays selected there.
    const QModelIndexList before = persistentIndexList();
    std::vector<qint64> loans;
    for (const QModelIndex &index : before)
        loans.push_back(row(index.row()).loan.id);
    sortColumn_ = column;
    sortOrder_ = order;
    this->order();
    QModelIndexList after;
    for (size_t i = 0; i < loans.size(); ++i)
        after << index(rowOfLoan(loans[i]), before[qsizetype(i)].column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Texts through their sort keys, one per row; dates and days by value; an
// empty date after every date.
void LoansModel::order()
{
    // Starting again from 0, 1, 2… makes ties fall back to the order read, not to the previous
    // sort. Column -1 stops here and shows exactly that order.
    shown_.resize(rows_.size());
    std::iota(shown_.begin(), shown_.end(), 0);
    if (sortColumn_ < 0 || sortColumn_ >= ColumnCount)
        return;
    const auto dateOf = [this](int i) -> qint64 {
        const lending::Loan &loan = rows_[size_t(i)].loan;
        const QDate day = sortColumn_ == LentOn ? loan.lentOn : sortColumn_ == DueOn ? loan.dueOn : loan.returnedOn;
        // The largest number stands for a missing date, so such rows come last when ascending and
        // first when descending.
        return day.isValid() ? day.toJulianDay() : std::numeric_limits<qint64>::max();
    };
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    // Descending swaps the operands and does not reverse the result, which keeps equal rows in the
    // order read: days 3, 7, 3 in rows 0, 1, 2 give 1, 0, 2, not 1, 2, 0.
    const auto sortBy = [this, descending](auto key) {
        std::stable_sort(shown_.begin(), shown_.end(), [&](int a, int b) {
            return descending ? key(b) < key(a) : key(a) < key(b);
        });
    };
    switch (sortColumn_) {
    case LentOn:
    case DueOn:
    case ReturnedOn:
        sortBy(dateOf);
        return;
    case Overdue:
        sortBy([this](int i) { return lending::overdueDays(rows_[size_t(i)].loan, day_); });
        return;
    default: {
        // Each key is built once, since making one is costlier than comparing two. Keys are stored
        // by index into rows_, and shown_ holds those same indexes, so the comparison can use a
        // and b directly.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(rows_.size());
        for (const lending::LoanRow &r : rows_)
            keys.push_back(russian_.sortKey(text(r, sortColumn_)));
        std::stable_sort(shown_.begin(), shown_.end(), [&](int a, int b) {
            const int c = keys[size_t(a)].compare(keys[size_t(b)]);
            return descending ? c > 0 : c < 0;
        });
    }
    }
}
