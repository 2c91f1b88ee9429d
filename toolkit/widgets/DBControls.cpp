#include "DBControls.h"

#include "EditAccessible.h"
#include "Forms.h"
#include "ScreenReader.h"
#include "SortRanking.h"
#include "TypingLimit.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <numeric>
#include <string_view>
#include <utility>

using typinglimit::cutToLimit;
using typinglimit::unchangedEnds;

// ---------------------------------------------------------------------------
// TDBGrid

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent), model_(new DataSetModel(this))
{
    setModel(model_);
    setFont(look::gridFont());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    tellCurrentRow(this); // and Tab leaves the grid
    setShowGrid(false); // lines between columns only: drawn in paintEvent
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone); // long values are cut at the cell edge
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView *rows = verticalHeader();
    rows->hide(); // no indicator column
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);

    QHeaderView *titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setStretchLastSection(false);
    titles->setDefaultSectionSize(64);
    titles->setMinimumSectionSize(0);
    // A click on a title sorts by it; QHeaderView tells a click from a drag.
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    connect(titles, &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([this, column] { titleClicked(column); }); });

    // White cells, black text; titles and the empty area in the workspace grey;
    // the selection looks the same with or without focus.
    const QColor workspace(0xAB, 0xAB, 0xAB);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(group, QPalette::HighlightedText,
                         palette.color(QPalette::Active, QPalette::HighlightedText));
    }
    setPalette(palette);
    QPalette titlePalette = titles->palette();
    titlePalette.setColor(QPalette::Button, workspace);
    titlePalette.setColor(QPalette::Window, workspace);
    titlePalette.setColor(QPalette::ButtonText, Qt::black);
    titlePalette.setColor(QPalette::WindowText, Qt::black);
    titles->setPalette(titlePalette);
    titles->setFont(look::gridFont());

    applyRowHeight();
}

void TDBGrid::applyRowHeight()
{
    // One fixed height for every row: no row is ever measured.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
}

void TDBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyRowHeight();
}

void TDBGrid::setDataSource(TDataSource *source)
{
    for (const auto &link : links_)
        disconnect(link);
    links_.clear();
    source_ = source;
    if (source) {
        links_ << connect(source, &TDataSource::dataChanged, this, &TDBGrid::rebuild);
        links_ << connect(source, &TDataSource::dataSetReplaced, this, &TDBGrid::attach);
        links_ << connect(source, &TDataSource::currentChanged, this, &TDBGrid::followDataSet);
        links_ << connect(source, &TDataSource::recordChanged, this, [this] {
            if (TADOQuery *query = model_->dataSet())
                model_->rowChanged(query->RecNo());
        });
        links_ << connect(source, &TDataSource::stateChanged, this, [this](TDataSetState) {
            TADOQuery *query = model_->dataSet();
            if (query && query->Active() && query->RecordCount() != model_->rowCount())
                rebuild();
        });
        links_ << connect(source, &TDataSource::rowInserted, this,
                          [this](int row) { model_->rowInserted(row); });
        links_ << connect(source, &TDataSource::rowRemoved, this, [this](int row) {
            neighbour_ = model_->viewRow(row);
            model_->rowRemoved(row);
        });
    }
    attach();
}

void TDBGrid::attach()
{
    model_->setDataSet(source_ ? source_->DataSet() : nullptr);
    rebuild();
}

void TDBGrid::rebuild()
{
    // A reset restores the statement's column order and default widths.
    const bool sortedAnew = model_->rebuild();
    horizontalHeader()->reset();
    showSortIndicator();
    const int neighbour = std::exchange(neighbour_, -1);
    TADOQuery *query = model_->dataSet();
    if (!query)
        return;
    // Sorted rows: a new result starts at its first row as shown, and a row
    // taken out hands the selection to the row now shown in its place.
    if (model_->sorted() && query->State() == dsBrowse && model_->rowCount() > 0) {
        int target = -1;
        if (sortedAnew)
            target = model_->dataSetRow(0);
        else if (neighbour >= 0)
            target = model_->dataSetRow(std::min(neighbour, model_->rowCount() - 1));
        if (target >= 0 && target != query->RecNo())
            guarded([query, target] { query->setRecNo(target); });
    }
    followDataSet(query->RecNo());
}

void TDBGrid::sortBy(const QString &field, Qt::SortOrder order)
{
    model_->setSort(field, order);
    showSortIndicator();
    if (TADOQuery *query = model_->dataSet())
        followDataSet(query->RecNo());
}

void TDBGrid::titleClicked(int column)
{
    TADOQuery *query = model_->dataSet();
    if (!query || !query->Active() || column < 0 || column >= query->FieldCount())
        return;
    const QString field = query->Fields(column)->FieldName();
    const bool again = model_->sortColumn() == column && model_->sortOrder() == Qt::AscendingOrder;
    sortBy(field, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TDBGrid::showSortIndicator()
{
    // Without a sorted column the title shows no direction.
    horizontalHeader()->setSortIndicator(model_->sortColumn(), model_->sortOrder());
}

int TDBGrid::FieldCount() const
{
    return model_->columnCount();
}

void TDBGrid::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < model_->columnCount())
        QTableView::setColumnWidth(column, std::max(0, width));
}

void TDBGrid::followDataSet(int row)
{
    if (syncing_ || !selectionModel())
        return;
    syncing_ = true;
    const int shown = model_->viewRow(row);
    if (shown >= 0 && shown < model_->rowCount() && model_->columnCount() > 0) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex index = model_->index(shown, std::min(column, model_->columnCount() - 1));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                     | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    syncing_ = false;
}

void TDBGrid::setCurrentRowNote(const QString &note)
{
    const QModelIndex cell = currentIndex();
    // Told for a cell already: a note that changes there (lent, returned)
    // is told; a new row's is heard as its cell is read.
    const bool changedInPlace = cell.isValid() && cell == model_->noteCell() && note != model_->cellNote();
    model_->setCellNote(cell, note);
    if (changedInPlace)
        tellCellTextChanged(this, cell);
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The note stays with its row (another column of it), never another row;
    // the new row's note, if any, is set as the data set follows.
    const QModelIndex noted = model_->noteCell();
    if (noted.isValid() && noted.row() == current.row())
        model_->setCellNote(current, model_->cellNote());
    else
        model_->setCellNote(QModelIndex(), QString());
    // The table view tells a screen reader that its new current cell has the
    // focus even when the grid does not have it (a search or a rebuild moves
    // the row while the user types elsewhere): the user would be told they are
    // in the list while their keys still go to the search box.
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
    if (syncing_ || !current.isValid())
        return;
    TADOQuery *query = model_->dataSet();
    const int row = model_->dataSetRow(current.row());
    if (!query || !query->Active() || row < 0 || row == query->RecNo())
        return;
    if (!guarded([query, row] { query->setRecNo(row); })) {
        // The data set did not move (a pending row was refused): follow it back.
        QMetaObject::invokeMethod(this, [this] {
            if (TADOQuery *q = model_->dataSet())
                followDataSet(q->RecNo());
        }, Qt::QueuedConnection);
    }
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    const bool ctrlDelete = event->key() == Qt::Key_Delete
                            && (event->modifiers() & Qt::ControlModifier);
    if (ctrlDelete) {
        event->accept();
        TADOQuery *query = model_->dataSet();
        if (readOnly_ || !query || !query->Active() || query->RecordCount() == 0)
            return;
        guarded([this, query] {
            if (confirmDelete_
                && QMessageBox::question(this, Application->Title(), QStringLiteral("Удалить запись?"),
                                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
                       != QMessageBox::Ok)
                return;
            query->Delete();
        });
        return;
    }
    // Nothing is edited in place and nothing is appended from the keyboard.
    if (event->key() == Qt::Key_Insert || event->key() == Qt::Key_F2) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    // Cancel on leaving: a new row nothing was typed into is abandoned when the
    // focus goes to another control. A message box or another window taking
    // the focus is not leaving: the row is still there when it comes back.
    // Nor is going to an edit of the same data, which shows and edits that very
    // row: passing through the grid between such edits (Tab, or a click on the
    // row itself) must not drop the row and bind the edits to the one below it.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    const auto *next = qobject_cast<const TDBEdit *>(QApplication::focusWidget());
    if (next && source_ && next->DataSource() == source_)
        return;
    TADOQuery *query = model_->dataSet();
    if (!query || query->State() != dsInsert)
        return;
    for (int i = 0; i < query->FieldCount(); ++i)
        if (!query->Fields(i)->IsNull())
            return;
    guarded([query] { query->Cancel(); });
}

void TDBGrid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    const int columns = model_->columnCount();
    if (columns == 0)
        return;
    const int bottom = std::min(viewport()->height(),
                                rowViewportPosition(model_->rowCount() - 1)
                                    + rowHeight(model_->rowCount() - 1));
    if (model_->rowCount() == 0 || bottom <= 0)
        return;
    QPainter painter(viewport());
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    for (int column = 0; column < columns; ++column) {
        if (isColumnHidden(column))
            continue;
        const int x = columnViewportPosition(column) + columnWidth(column) - 1;
        if (x >= 0 && x < viewport()->width())
            painter.drawLine(x, 0, x, bottom - 1);
    }
}

// ---------------------------------------------------------------------------
// TDBEdit

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent)
{
    installEditAccessible();
    // textEdited comes before textChanged, so `typed` still sees the text before the edit.
    connect(this, &QLineEdit::textChanged, this, &TDBEdit::textShown);
    connect(this, &QLineEdit::textEdited, this, [this] {
        ++editsReported_;
        typed();
    });
}

// Every change of the text ends here. A user edit was handled by `typed` (its
// textChanged may come with the uncut text, so only text() is looked at); the
// field's own value is not written back; anything else was put in by code.
void TDBEdit::textShown()
{
    if (linking_) {
    } else if (editsReported_ > 0) {
        --editsReported_;
    } else if (canEdit() && !write(text())) {
        refresh();
    }
    shown_ = text();
}

bool TDBEdit::write(const QString &text)
{
    TADOQuery *query = source_->DataSet();
    writing_ = true;
    const bool written = guarded([query, this, &text] {
        if (query->State() == dsBrowse)
            query->Edit();
        query->FieldByName(field_)->setAsString(text);
    });
    writing_ = false;
    return written;
}

void TDBEdit::setDataSource(TDataSource *source)
{
    for (const auto &link : links_)
        disconnect(link);
    links_.clear();
    if (source_ && source_ != source)
        source_->unbindField(this);
    source_ = source;
    if (source) {
        if (!field_.isEmpty())
            source->bindField(this, field_);
        for (auto signal : {&TDataSource::dataChanged, &TDataSource::recordChanged,
                            &TDataSource::dataSetReplaced})
            links_ << connect(source, signal, this, &TDBEdit::refresh);
        links_ << connect(source, &TDataSource::currentChanged, this, &TDBEdit::refresh);
        links_ << connect(source, &TDataSource::stateChanged, this, &TDBEdit::refresh);
    }
    refresh();
}

void TDBEdit::setDataField(const QString &field)
{
    // The data source raises when the open query lacks the field, and when a
    // query without it is opened while bound.
    if (source_) {
        if (field.isEmpty())
            source_->unbindField(this);
        else
            source_->bindField(this, field);
    }
    field_ = field;
    refresh();
}

TField *TDBEdit::boundField() const
{
    if (field_.isEmpty() || !source_)
        return nullptr;
    TADOQuery *query = source_->DataSet();
    if (!query || !query->Active() || query->RecNo() < 0)
        return nullptr;
    return query->FindField(field_);
}

void TDBEdit::refresh()
{
    if (writing_)
        return;
    TField *field = boundField();
    const QString value = field ? field->AsString() : QString();
    if (text() != value) {
        linking_ = true;
        setText(value);
        linking_ = false;
    }
}

void TDBEdit::typed()
{
    if (!canEdit()) {
        // Without a field to write to, editing changes nothing.
        const qsizetype at = unchangedEnds(shown_, text()).first;
        linking_ = true;
        setText(shown_);
        linking_ = false;
        setCursorPosition(int(at));
        return;
    }
    if (cutToLimit(this, shown_, maxTyped_))
        return; // written when the cut text comes back
    const QString text = this->text();
    if (text == shown_)
        return; // nothing of the edit fitted: the record stays as it was
    if (!write(text))
        refresh();
}

bool TDBEdit::canEdit() const
{
    TADOQuery *query = source_ ? source_->DataSet() : nullptr;
    return !field_.isEmpty() && query && query->Active();
}

// ---------------------------------------------------------------------------
// TEdit

TEdit::TEdit(QWidget *parent) : QLineEdit(parent)
{
    installEditAccessible();
    // textEdited comes before textChanged, so the limit still sees the text before the edit.
    connect(this, &QLineEdit::textChanged, this, [this] { shown_ = text(); });
    connect(this, &QLineEdit::textEdited, this, [this] { cutToLimit(this, shown_, maxTyped_); });
}
