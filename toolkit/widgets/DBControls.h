#pragma once
// Data-aware controls over a TDataSource, and a plain edit whose length limit
// applies to what the user puts in only.
//
// An edit cut to the limit is put right while QLineEdit is still reporting it:
// textEdited and text() give the cut text, but textChanged may then repeat the
// uncut one, so follow textEdited or text() rather than textChanged's argument.

#include "../data/ADO.h"
#include "../data/RussianOrder.h"
#include "KnownTexts.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>

#include <map>
#include <string>
#include <vector>

// The open query as a table: one column per field, titled by the field's name.
// Rebuilt whole (model reset) when the data set opens, closes or reloads.
//
// The rows can be shown sorted by one field: texts in Russian order, a field
// of whole numbers by value; equal values then by the tie fields in turn, and
// then in the data set's order. Sorting orders the rows shown only: the data
// set keeps its own order and current row. The field is kept by name, so each
// new result that has it is shown sorted by it too. A row put in or taken out
// meanwhile keeps its place until the next sort or result.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setDataSet(TADOQuery *dataSet);
    TADOQuery *dataSet() const { return dataSet_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // True when a new result was sorted.
    bool rebuild();
    // `row` is a row of the data set.
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);

    // "" shows the data set's order. Sorts the open result now.
    void setSort(const QString &field, Qt::SortOrder order);
    QString sortField() const { return sortField_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    void setTieFields(const QStringList &fields) { ties_ = fields; }
    QStringList tieFields() const { return ties_; }
    // The sorted column of the open result; -1 when the rows are in the data set's order.
    int sortColumn() const;
    bool sorted() const { return !rowsShown_.empty(); }

    // A row as shown and as the data set holds it, both ways; -1 outside.
    int dataSetRow(int viewRow) const;
    int viewRow(int dataSetRow) const;
    // A note heard after one cell's text (its accessible text); "" none.
    // The cell is kept with an empty note too: the one it was last set for.
    void setCellNote(const QModelIndex &cell, const QString &note);
    QModelIndex noteCell() const { return noteCell_; }
    QString cellNote() const { return note_; }

    // Texts of one field with their places in Russian order.
    using KnownTexts = ::KnownTexts;

private:
    void order();
    // True when the texts of a field were all placed anew.
    bool sortRows(const QStringList &fields, const std::vector<int> &columns);

    QPointer<TADOQuery> dataSet_;
    QPersistentModelIndex noteCell_;
    QString note_;
    int rows_ = 0;
    int columns_ = 0;
    QString sortField_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QStringList ties_;
    bool ordered_ = false;       // the open result has been ordered
    std::vector<int> rowsShown_; // data set row of each row shown; empty: the data set's order
    std::vector<int> shownAt_;   // and the other way round
    RussianOrder russian_;
    // Per field: the place of each text in its order, as far as texts were
    // sorted (rebuilds of the same list need no collation).
    std::map<QString, KnownTexts> knownRanks_;
    // The last order built and what it was built from: a result whose cells
    // in those fields are the same, row for row (a rebuild of an unchanged
    // list), is shown in that order without ranking or sorting anything.
    struct BuiltOrder
    {
        QStringList fields; // the sort field, then the tie fields the result had
        Qt::SortOrder sortOrder = Qt::AscendingOrder;
        std::string input; // the cells of those fields, row by row
        std::vector<int> rowsShown;
    };
    BuiltOrder built_;
};

// One column per field of the open query, in field order, titled by the field's
// name. The grid's current row is the data set's current row and the other way
// round. Whole rows are selected, and the selection shows without focus. Titles
// can be resized and moved by dragging until the next rebuild. Tab leaves the grid.
class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);

    void setDataSource(TDataSource *source);
    TDataSource *DataSource() const { return source_; }
    // Read-only grids change nothing from the keyboard. Otherwise Ctrl+Delete
    // deletes the current row, after asking "Удалить запись?" when confirmation is on.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnly() const { return readOnly_; }
    void setConfirmDelete(bool confirm) { confirmDelete_ = confirm; }

    // Fields shown: those of the open query, none while it is closed.
    int FieldCount() const;
    // Column widths by index; out-of-range indexes are ignored.
    int ColumnWidth(int column) const { return columnWidth(column); }
    void setColumnWidth(int column, int width);

    // A click on a column's title (not a drag, which moves the column) sorts
    // the rows by its field; a second click the other way round. The title
    // shows the direction. The sort holds through rebuilds, by the field's
    // name, until sorted anew; "" goes back to the data set's order. The
    // selected row stays selected and in view. A new result is shown from its
    // first row as sorted; after a row is taken out, the row shown next to it
    // is selected.
    void sortBy(const QString &field, Qt::SortOrder order = Qt::AscendingOrder);
    QString SortField() const { return model_->sortField(); }
    Qt::SortOrder SortOrder() const { return model_->sortOrder(); }
    // Fields that order rows of equal value, in turn (then the data set's order).
    void setSortTies(const QStringList &fields) { model_->setTieFields(fields); }
    // A row as shown and as the data set holds it, both ways; -1 outside.
    int dataSetRow(int viewRow) const { return model_->dataSetRow(viewRow); }
    int viewRow(int dataSetRow) const { return model_->viewRow(dataSetRow); }
    // What a screen reader hears after the current cell's text until the
    // current row changes (a lent book's loan): it reads the focused cell and
    // never the grid's description. What is shown does not change.
    void setCurrentRowNote(const QString &note);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void attach();
    void rebuild();
    void followDataSet(int row);
    void applyRowHeight();
    void titleClicked(int column);
    void showSortIndicator();

    QPointer<TDataSource> source_;
    DataSetModel *model_;
    bool readOnly_ = false;
    bool confirmDelete_ = true;
    bool syncing_ = false;
    int neighbour_ = -1; // the row shown where a row was just taken out
    QList<QMetaObject::Connection> links_;
};

// An edit bound to one field of the current row. Its text is the field's value
// ("" when unbound, closed or empty). Whatever else comes to show in it (typed,
// pasted, dropped, put in by assistive technology or by code) is written to the
// field, putting a browsing data set into edit state.
class TDBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDBEdit(QWidget *parent = nullptr);

    void setDataSource(TDataSource *source);
    TDataSource *DataSource() const { return source_; }
    // "" unbinds. Binding to a field the open query lacks raises.
    void setDataField(const QString &field);
    QString DataField() const { return field_; }
    // Limits what the user puts in (typing, pasting, dropping); text put in by
    // code is kept whole. (Hides QLineEdit::setMaxLength, which cuts text set
    // by code too.)
    void setMaxLength(int length) { maxTyped_ = length; }
    int MaxLength() const { return maxTyped_; }

private:
    void refresh();
    void typed();
    void textShown();
    bool write(const QString &text);
    TField *boundField() const;
    bool canEdit() const;

    QPointer<TDataSource> source_;
    QString field_;
    int maxTyped_ = 0;
    QString shown_; // the text before the edit being handled
    bool writing_ = false;
    bool linking_ = false; // the text being shown is the field's own
    int editsReported_ = 0; // user edits whose textChanged is still to come
    QList<QMetaObject::Connection> links_;
};

// A plain edit whose limit applies to what the user puts in (typing, pasting,
// dropping) only (QLineEdit cuts text set by code too).
class TEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEdit(QWidget *parent = nullptr);
    // Hides QLineEdit::setMaxLength, which cuts text set by code too.
    void setMaxLength(int length) { maxTyped_ = length; }
    int MaxLength() const { return maxTyped_; }

private:
    int maxTyped_ = 0;
    QString shown_; // the text before the edit being handled
};
