#include "DBControls.h"

#include "Forms.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------------------
// DataSetModel

void DataSetModel::setDataSet(TADOQuery *dataSet)
{
    dataSet_ = dataSet;
    rebuild();
}

void DataSetModel::rebuild()
{
    beginResetModel();
    const bool open = dataSet_ && dataSet_->Active();
    rows_ = open ? dataSet_->RecordCount() : 0;
    columns_ = open ? dataSet_->FieldCount() : 0;
    endResetModel();
}

void DataSetModel::rowChanged(int row)
{
    if (row >= 0 && row < rows_ && columns_ > 0)
        emit dataChanged(index(row, 0), index(row, columns_ - 1), {Qt::DisplayRole});
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !dataSet_ || !dataSet_->Active())
        return {};
    if (index.row() >= dataSet_->RecordCount() || index.column() >= dataSet_->FieldCount())
        return {};
    return dataSet_->displayText(index.row(), index.column());
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !dataSet_
        || !dataSet_->Active() || section >= dataSet_->FieldCount())
        return {};
    return dataSet_->Fields(section)->FieldName();
}

// ---------------------------------------------------------------------------
// TDBGrid

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent), model_(new DataSetModel(this))
{
    setModel(model_);
    setFont(look::gridFont());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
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
    model_->rebuild();
    horizontalHeader()->reset();
    if (TADOQuery *query = model_->dataSet())
        followDataSet(query->RecNo());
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
    if (row >= 0 && row < model_->rowCount() && model_->columnCount() > 0) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex index = model_->index(row, std::min(column, model_->columnCount() - 1));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                     | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    syncing_ = false;
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (syncing_ || !current.isValid())
        return;
    TADOQuery *query = model_->dataSet();
    if (!query || !query->Active() || current.row() == query->RecNo())
        return;
    const int row = current.row();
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
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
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
// Typing limit shared by TDBEdit and TEdit

namespace {

// Where `edited` differs from `before`: the lengths of the common start and
// end, never splitting a surrogate pair.
std::pair<qsizetype, qsizetype> unchangedEnds(const QString &before, const QString &edited)
{
    const qsizetype shorter = std::min(before.size(), edited.size());
    qsizetype start = 0;
    while (start < shorter && before.at(start) == edited.at(start))
        ++start;
    qsizetype end = 0;
    while (end < shorter - start
           && before.at(before.size() - 1 - end) == edited.at(edited.size() - 1 - end))
        ++end;
    if (start > 0 && edited.at(start - 1).isHighSurrogate())
        --start;
    if (end > 0 && edited.at(edited.size() - end).isLowSurrogate())
        --end;
    return {start, end};
}

// Every user edit (keys, input methods, any paste, drops) arrives here through
// textEdited, never text set by code, which is kept whole however long. An edit
// that makes the text longer than `limit` and longer than `before` keeps only
// as much of what it put in as fits; one that shortens an already long text
// stays. True when the text was cut: the cut is an edit of its own, so
// textEdited comes again, with the text that fits.
bool cutToLimit(QLineEdit *edit, const QString &before, int limit)
{
    const QString edited = edit->text();
    if (limit <= 0 || edited.size() <= limit || edited.size() <= before.size())
        return false;
    const auto [start, end] = unchangedEnds(before, edited);
    const qsizetype inserted = edited.size() - start - end;
    qsizetype room = std::max<qsizetype>(0, limit - start - end);
    if (room > 0 && edited.at(start + room - 1).isHighSurrogate())
        --room;
    edit->setSelection(int(start + room), int(inserted - room));
    edit->del();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// TDBEdit

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent)
{
    // textEdited comes before textChanged, so `typed` still sees the text before the edit.
    connect(this, &QLineEdit::textChanged, this, [this] { shown_ = text(); });
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::typed);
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
    if (text() != value)
        setText(value);
}

void TDBEdit::typed()
{
    if (!canEdit()) {
        // Without a field to write to, editing changes nothing.
        const qsizetype at = unchangedEnds(shown_, text()).first;
        setText(shown_);
        setCursorPosition(int(at));
        return;
    }
    if (cutToLimit(this, shown_, maxTyped_))
        return; // written when the cut text comes back
    const QString text = this->text();
    if (text == shown_)
        return; // nothing of the edit fitted: the record stays as it was
    TADOQuery *query = source_->DataSet();
    writing_ = true;
    const bool written = guarded([query, this, &text] {
        if (query->State() == dsBrowse)
            query->Edit();
        query->FieldByName(field_)->setAsString(text);
    });
    writing_ = false;
    if (!written)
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
    // textEdited comes before textChanged, so the limit still sees the text before the edit.
    connect(this, &QLineEdit::textChanged, this, [this] { shown_ = text(); });
    connect(this, &QLineEdit::textEdited, this, [this] { cutToLimit(this, shown_, maxTyped_); });
}
