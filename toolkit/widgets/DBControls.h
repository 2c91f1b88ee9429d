#pragma once
// Data-aware controls over a TDataSource, and a plain edit whose length limit
// applies to what the user puts in only.
//
// An edit cut to the limit is put right while QLineEdit is still reporting it:
// textEdited and text() give the cut text, but textChanged may then repeat the
// uncut one, so follow textEdited or text() rather than textChanged's argument.

#include "../data/ADO.h"

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>

// The open query as a table: one column per field, titled by the field's name.
// Rebuilt whole (model reset) when the data set opens, closes or reloads.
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

    void rebuild();
    void rowChanged(int row);

private:
    QPointer<TADOQuery> dataSet_;
    int rows_ = 0;
    int columns_ = 0;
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

    QPointer<TDataSource> source_;
    DataSetModel *model_;
    bool readOnly_ = false;
    bool confirmDelete_ = true;
    bool syncing_ = false;
    QList<QMetaObject::Connection> links_;
};

// An edit bound to one field of the current row. Its text is the field's value
// ("" when unbound, closed or empty); typing while the data set is browsing puts
// it into edit state and writes the field.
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
    TField *boundField() const;
    bool canEdit() const;

    QPointer<TDataSource> source_;
    QString field_;
    int maxTyped_ = 0;
    QString shown_; // the text before the edit being handled
    bool writing_ = false;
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
