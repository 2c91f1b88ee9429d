#pragma once
// The loans list as a table: author, title, place, to whom, since, due,
// overdue as text, returned on. Sorting by any column puts texts in Russian
// order and dates by date; rows of equal value keep the order they were read in
// (oldest loan first).

#include "Lending.h"
#include "data/RussianOrder.h"

#include <QAbstractTableModel>

#include <vector>

class LoansModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Author, Title, Place, Person, LentOn, DueOn, Overdue, ReturnedOn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // New rows, sorted as the table was; `day` is the day overdue counts to.
    void setRows(std::vector<lending::LoanRow> rows, const QDate &day);
    const lending::LoanRow &row(int shownRow) const { return rows_[size_t(shown_[size_t(shownRow)])]; }
    // The row shown for this loan; -1 when it is not listed.
    int rowOfLoan(qint64 loan) const;
    // The rows in the order shown.
    std::vector<lending::LoanRow> shownRows() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    QString text(const lending::LoanRow &row, int column) const;
    // The cell as a screen reader says it (Qt::AccessibleTextRole).
    QString heardText(const lending::LoanRow &row, int column) const;
    void order();

    std::vector<lending::LoanRow> rows_;
    std::vector<int> shown_; // index into rows_ of each row shown
    QDate day_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    RussianOrder russian_;
};
