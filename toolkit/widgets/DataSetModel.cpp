// The rows of a data set as a Qt model, in the data set's order or sorted
// by the grid's title clicks (the ranking itself is SortRanking's).

#include "DBControls.h"

#include "SortRanking.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string_view>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// ---------------------------------------------------------------------------
// DataSetModel

namespace {

// A sort of a big list frees tens of megabytes of working memory (collation
// keys, lists of texts) in the middle of the heap, where glibc keeps it
// resident; the order's input, written next, would come on top of it. Given
// back, it costs about 10 ms at 1,000,000 books.
void giveBackWorkingMemory(int rows)
{
#ifdef __GLIBC__
    if (rows >= 100000)
        malloc_trim(0);
#else
    Q_UNUSED(rows);
#endif
}

} // namespace

using sortranking::columnRanks;
using sortranking::rowsByRank;
using sortranking::sameOrderInput;
using sortranking::writeOrderInput;

// Clearing ordered_ makes the rebuild treat whatever is open in the new data set as a new result,
// so the sort field kept by name is applied to it. A null or closed data set leaves the model with
// no rows and no columns.
void DataSetModel::setDataSet(TADOQuery *dataSet)
{
    dataSet_ = dataSet;
    ordered_ = false;
    rebuild();
}

// Reads the counts afresh and decides whether the order has to be built. An open result is ordered
// when first seen; ordered_ then stays set, even if nothing was sorted, so later rebuilds keep the
// order that rowInserted and rowRemoved have patched.
bool DataSetModel::rebuild()
{
    beginResetModel();
    const bool open = dataSet_ && dataSet_->Active();
    rows_ = open ? dataSet_->RecordCount() : 0;
    columns_ = open ? dataSet_->FieldCount() : 0;
    const bool newResult = open && !ordered_;
    if (!open) {
        rowsShown_.clear();
        shownAt_.clear();
        ordered_ = false;
    } else if (newResult || (sorted() && int(rowsShown_.size()) != rows_)) {
        // For a result seen before, a differing count means rowsShown_ no longer covers the data
        // set's rows one to one, so it is built anew.
        order();
    }
    endResetModel();
    return newResult && sorted();
}

// The row is redrawn where it is shown and does not move, even when the changed cell is in the
// sort field.
void DataSetModel::rowChanged(int row)
{
    const int shown = viewRow(row);
    if (shown >= 0 && shown < rows_ && columns_ > 0)
        emit dataChanged(index(shown, 0), index(shown, columns_ - 1), {Qt::DisplayRole});
}

// Patches both maps and emits nothing; rows_ keeps the old count until rebuild(). With rowsShown_
// {2,0,1}, a row put in at 1 is shown at shownAt_[1] = 2: the later rows are renumbered to
// {3,0,2}, then the insertion gives {3,0,1,2}. A row put in at the data set's end is shown last.
void DataSetModel::rowInserted(int row)
{
    if (!sorted())
        return;
    // Shown where the row it was put before is shown: at the current row.
    const int at = row < int(shownAt_.size()) ? shownAt_[std::size_t(row)] : int(rowsShown_.size());
    for (int &shown : rowsShown_) {
        if (shown >= row)
            ++shown;
    }
    rowsShown_.insert(rowsShown_.begin() + at, row);
    shownAt_.resize(rowsShown_.size());
    for (std::size_t i = 0; i < rowsShown_.size(); ++i)
        shownAt_[std::size_t(rowsShown_[i])] = int(i);
}

// The reverse of rowInserted: from {3,0,1,2}, taking out row 1 erases position 2 and renumbers the
// rest to {2,0,1}. The position has to come from shownAt_ before that map is rewritten.
void DataSetModel::rowRemoved(int row)
{
    if (!sorted() || row < 0 || row >= int(shownAt_.size()))
        return;
    rowsShown_.erase(rowsShown_.begin() + shownAt_[std::size_t(row)]);
    for (int &shown : rowsShown_) {
        if (shown > row)
            --shown;
    }
    shownAt_.resize(rowsShown_.size());
    for (std::size_t i = 0; i < rowsShown_.size(); ++i)
        shownAt_[std::size_t(rowsShown_[i])] = int(i);
}

// With no open result only the field and direction are kept, and the next rebuild() applies them.
// Otherwise the rows are reordered without a model reset, which would drop the views' current row
// and selection.
void DataSetModel::setSort(const QString &field, Qt::SortOrder order)
{
    sortField_ = field;
    sortOrder_ = order;
    // Only the fields sorted by now keep their texts' places.
    for (auto it = knownRanks_.begin(); it != knownRanks_.end();)
        it = it->first == field || ties_.contains(it->first) ? std::next(it) : knownRanks_.erase(it);
    if (!dataSet_ || !dataSet_->Active())
        return;
    // A new order of the same rows: views keep their columns, and whatever
    // they hold on to (the current row, the selection) follows its row.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The data set rows behind the persistent indexes must be noted before order() replaces the
    // mapping, since afterwards the old view rows can't be translated. noteCell_ is persistent
    // too, so the note moves with its row.
    const QModelIndexList held = persistentIndexList();
    std::vector<int> heldRows;
    heldRows.reserve(std::size_t(held.size()));
    for (const QModelIndex &index : held)
        heldRows.push_back(dataSetRow(index.row()));
    this->order();
    QModelIndexList moved;
    moved.reserve(held.size());
    for (qsizetype i = 0; i < held.size(); ++i) {
        const int shown = viewRow(heldRows[std::size_t(i)]);
        moved << (shown >= 0 ? index(shown, held[i].column()) : QModelIndex());
    }
    changePersistentIndexList(held, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int DataSetModel::sortColumn() const
{
    if (!sorted() || !dataSet_ || !dataSet_->Active())
        return -1;
    // Looked up by name each time, since another result may hold the field at another index or
    // lack it.
    const TField *field = dataSet_->FindField(sortField_);
    return field ? field->Index() : -1;
}

// rows_ is the count of the last rebuild, while rowsShown_ may already have been patched for a row
// put in or taken out, so both bounds are checked.
int DataSetModel::dataSetRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= rows_)
        return -1;
    if (!sorted())
        return viewRow;
    return viewRow < int(rowsShown_.size()) ? rowsShown_[std::size_t(viewRow)] : -1;
}

int DataSetModel::viewRow(int dataSetRow) const
{
    if (dataSetRow < 0)
        return -1;
    if (!sorted())
        return dataSetRow < rows_ ? dataSetRow : -1;
    return dataSetRow < int(shownAt_.size()) ? shownAt_[std::size_t(dataSetRow)] : -1;
}

// By the sort field, then the tie fields the result has.
void DataSetModel::order()
{
    rowsShown_.clear();
    shownAt_.clear();
    ordered_ = dataSet_ && dataSet_->Active();
    const TField *primary = ordered_ && !sortField_.isEmpty() ? dataSet_->FindField(sortField_) : nullptr;
    if (sortField_.isEmpty())
        built_ = {};
    if (!primary)
        return;
    QStringList fields{sortField_};
    std::vector<int> columns{primary->Index()};
    for (const QString &name : ties_) {
        const TField *field = dataSet_->FindField(name);
        if (field && field != primary) {
            fields << name;
            columns.push_back(field->Index());
        }
    }
    if (fields == built_.fields && sortOrder_ == built_.sortOrder
        && sameOrderInput(*dataSet_, columns, built_.input)) {
        rowsShown_ = built_.rowsShown;
    } else {
        const bool placedAnew = sortRows(fields, columns);
        built_.fields = fields;
        built_.sortOrder = sortOrder_;
        if (placedAnew)
            giveBackWorkingMemory(rows_);
        writeOrderInput(*dataSet_, columns, built_.input);
        built_.rowsShown = rowsShown_;
    }
    shownAt_.resize(rowsShown_.size());
    for (std::size_t i = 0; i < rowsShown_.size(); ++i)
        shownAt_[std::size_t(rowsShown_[i])] = int(i);
}

// Sorted first by the first of `fields` (columns of the data set) alone; only
// rows that share a value there are ranked by the others, and only then.
bool DataSetModel::sortRows(const QStringList &fields, const std::vector<int> &columns)
{
    bool placedAnew = false;
    const int rows = dataSet_->RecordCount();
    std::vector<int> all(static_cast<std::size_t>(rows));
    std::iota(all.begin(), all.end(), 0);
    const std::vector<std::int64_t> first =
        columnRanks(*dataSet_, columns[0], all, russian_, knownRanks_[fields[0]], placedAnew);
    rowsShown_ = rowsByRank(first, sortOrder_ == Qt::DescendingOrder);

    // Runs of equal values, and the rows in them in the data set's order (the
    // tie fields are then read front to back, not all over the data set).
    std::vector<std::pair<int, int>> runs;
    std::vector<char> inRun(all.size(), 0);
    const auto firstAt = [this, &first](int shown) {
        return first[std::size_t(rowsShown_[std::size_t(shown)])];
    };
    for (int begin = 0; begin < rows;) {
        int end = begin + 1;
        while (end < rows && firstAt(end) == firstAt(begin))
            ++end;
        if (end - begin > 1) {
            runs.emplace_back(begin, end);
            for (int i = begin; i < end; ++i)
                inRun[std::size_t(rowsShown_[std::size_t(i)])] = 1;
        }
        begin = end;
    }
    std::vector<int> tied;
    for (int row = 0; row < rows; ++row) {
        if (inRun[std::size_t(row)])
            tied.push_back(row);
    }
    if (!runs.empty()) {
        std::vector<std::vector<std::int64_t>> ties;
        for (std::size_t i = 1; i < columns.size(); ++i)
            ties.push_back(
                columnRanks(*dataSet_, columns[i], tied, russian_, knownRanks_[fields[i]], placedAnew));
        const auto tieLess = [&ties](int a, int b) {
            for (const auto &ranks : ties) {
                if (ranks[std::size_t(a)] != ranks[std::size_t(b)])
                    return ranks[std::size_t(a)] < ranks[std::size_t(b)];
            }
            return a < b;
        };
        if (!ties.empty()) {
            for (const auto &[begin, end] : runs)
                std::sort(rowsShown_.begin() + begin, rowsShown_.begin() + end, tieLess);
        }
    }
    return placedAnew;
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : rows_;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    // A model reset invalidates noteCell_, so no cell matches it after a rebuild until setCellNote
    // is called again.
    const bool noted = role == Qt::AccessibleTextRole && !note_.isEmpty() && index == noteCell_;
    if ((role != Qt::DisplayRole && !noted) || !dataSet_ || !dataSet_->Active())
        return {};
    const int row = dataSetRow(index.row());
    // The data set can change before the model is rebuilt, so the row is checked against its
    // present count too.
    if (row < 0 || row >= dataSet_->RecordCount() || index.column() >= dataSet_->FieldCount())
        return {};
    const QString text = dataSet_->displayText(row, index.column());
    return noted ? text + QStringLiteral(", ") + note_ : text;
}

// No dataChanged is emitted: the shown text stays as it is, and the note is picked up when the
// accessible text is next asked for.
void DataSetModel::setCellNote(const QModelIndex &cell, const QString &note)
{
    noteCell_ = cell;
    note_ = note;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !dataSet_
        || !dataSet_->Active() || section >= dataSet_->FieldCount())
        return {};
    return dataSet_->Fields(section)->FieldName();
}

