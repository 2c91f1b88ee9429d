#pragma once
// Data-aware controls over a TDataSource.

#include "../data/ADO.h"

#include <QLineEdit>
#include <QPointer>
#include <QTableView>

class DataSetModel;

// One column per field of the open query, in field order, titled by the field's
// name. The current row follows the data set's current row and the other way round.
class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);

    void setDataSource(TDataSource *source);
    TDataSource *DataSource() const { return source_; }
    // Read-only grids refuse Ctrl+Delete, Insert, F2 and appending with Down.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnly() const { return readOnly_; }
    // Ask "Delete record?" before Ctrl+Delete deletes the current row.
    void setConfirmDelete(bool confirm) { confirmDelete_ = confirm; }

    // Fields shown: those of the open query, none while it is closed.
    int FieldCount() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QPointer<TDataSource> source_;
    DataSetModel *model_;
    bool readOnly_ = false;
    bool confirmDelete_ = true;
};

// An edit bound to one field of the current row. Its text is the field's value;
// typing while the data set is browsing puts it into edit state and writes the field.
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
    // Limits typing only; text put in by code is kept whole.
    void setMaxLength(int length) { maxTyped_ = length; }

private:
    void refresh();
    QPointer<TDataSource> source_;
    QString field_;
    int maxTyped_ = 0;
};

// A plain edit that limits typing only (QLineEdit cuts text set by code too).
class TEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEdit(QWidget *parent = nullptr);
    void setMaxLength(int length) { maxTyped_ = length; }
    int MaxLength() const { return maxTyped_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    int maxTyped_ = 0;
};
