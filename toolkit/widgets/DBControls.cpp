#include "DBControls.h"

#include "Forms.h"
#include "ScreenReader.h"

#include <QAccessibleWidget>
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

// ---------------------------------------------------------------------------
// DataSetModel

namespace {

// A whole number as the data layer reads one: an optional minus and at most
// 18 digits.
bool wholeNumber(QByteArrayView text, std::int64_t &value)
{
    qsizetype at = text.startsWith('-') ? 1 : 0;
    if (text.size() == at || text.size() - at > 18)
        return false;
    std::int64_t number = 0;
    for (; at < text.size(); ++at) {
        const char digit = text.at(at);
        if (digit < '0' || digit > '9')
            return false;
        number = number * 10 + (digit - '0');
    }
    value = text.startsWith('-') ? -number : number;
    return true;
}

using KnownTexts = DataSetModel::KnownTexts;

// All `texts` placed anew, through one collation key each; `known` then holds
// these texts only. Returns the place of each text.
std::vector<std::int64_t> placeAll(const std::vector<QByteArrayView> &texts, const RussianOrder &russian,
                                   KnownTexts &known)
{
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const QByteArrayView text : texts)
        keys.push_back(russian.sortKey(QString::fromUtf8(text)));
    std::vector<int> byKey(texts.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::sort(byKey.begin(), byKey.end(),
              [&keys](int a, int b) { return keys[std::size_t(a)].compare(keys[std::size_t(b)]) < 0; });
    std::vector<std::int64_t> place(texts.size());
    known.place.clear();
    known.place.reserve(qsizetype(texts.size()));
    known.inOrder.clear();
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        const std::size_t text = std::size_t(byKey[i]);
        const QByteArray bytes = texts[text].toByteArray();
        if (i == 0 || keys[std::size_t(byKey[i - 1])].compare(keys[text]) != 0)
            known.inOrder.push_back(bytes);
        place[text] = std::int64_t(known.inOrder.size()) - 1;
        known.place.insert(bytes, place[text]);
    }
    return place;
}

// Where an old place is after new places went in before the old places in
// `moved` (in order).
std::int64_t movedUp(std::int64_t place, const std::vector<std::int64_t> &moved)
{
    return place + (std::upper_bound(moved.begin(), moved.end(), place) - moved.begin());
}

// A few new `texts` placed among those `known` already, each found by a
// binary search with compare(); the places after them move up (`moved`, see
// movedUp()). Returns the place of each new text.
std::vector<std::int64_t> placeAmong(const std::vector<QByteArrayView> &texts, const RussianOrder &russian,
                                     KnownTexts &known, std::vector<std::int64_t> &moved)
{
    std::vector<QString> unicode;
    for (const QByteArrayView text : texts)
        unicode.push_back(QString::fromUtf8(text));
    std::vector<int> sorted(texts.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        return russian.compare(unicode[std::size_t(a)], unicode[std::size_t(b)]) < 0;
    });
    // Each new text: equal to an old place (>= 0), or a new place (< 0: -1 -
    // its index in `moved`).
    std::vector<std::int64_t> found(texts.size());
    moved.clear();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::size_t text = std::size_t(sorted[i]);
        const QString &u = unicode[text];
        const auto at = std::partition_point(known.inOrder.begin(), known.inOrder.end(),
                                             [&](const QByteArray &old) {
                                                 return russian.compare(QString::fromUtf8(old), u) < 0;
                                             });
        const std::int64_t before = at - known.inOrder.begin();
        if (at != known.inOrder.end() && russian.compare(QString::fromUtf8(*at), u) == 0)
            found[text] = before;
        else if (i > 0 && found[std::size_t(sorted[i - 1])] < 0
                 && russian.compare(unicode[std::size_t(sorted[i - 1])], u) == 0)
            found[text] = found[std::size_t(sorted[i - 1])];
        else {
            moved.push_back(before);
            found[text] = -std::int64_t(moved.size());
        }
    }
    for (auto it = known.place.begin(); it != known.place.end(); ++it)
        it.value() = movedUp(it.value(), moved);
    std::vector<QByteArray> inOrder;
    inOrder.reserve(known.inOrder.size() + moved.size());
    std::vector<std::int64_t> place(texts.size());
    for (std::size_t i = 0, next = 0; i < sorted.size(); ++i) {
        const std::size_t text = std::size_t(sorted[i]);
        const QByteArray bytes = texts[text].toByteArray();
        if (found[text] >= 0) {
            place[text] = movedUp(found[text], moved);
        } else {
            const std::size_t index = std::size_t(-1 - found[text]);
            place[text] = moved[index] + std::int64_t(index);
            if (index == next) {
                // The old texts before it, then it.
                while (std::int64_t(inOrder.size()) < place[text])
                    inOrder.push_back(known.inOrder[inOrder.size() - next]);
                inOrder.push_back(bytes);
                ++next;
            }
        }
        known.place.insert(bytes, place[text]);
    }
    while (inOrder.size() < known.inOrder.size() + moved.size())
        inOrder.push_back(known.inOrder[inOrder.size() - moved.size()]);
    known.inOrder = std::move(inOrder);
    return place;
}

// The place of each of `rows` in the order of `column` (equal values, equal
// places; null reads as ""), in a vector over all rows of the data set. A
// column of whole numbers is ordered by value, any other by Russian order.
// The places of texts are kept in `known`: the same list rebuilt or a search
// within it needs no collation, a few new texts are placed among the known
// ones, and many are all placed anew (one collation key per distinct text).
std::vector<std::int64_t> columnRanks(const TADOQuery &dataSet, int column,
                                      const std::vector<int> &rows, const RussianOrder &russian,
                                      KnownTexts &known)
{
    std::vector<std::int64_t> ranks(std::size_t(dataSet.RecordCount()), 0);
    bool numbers = true;
    for (const int row : rows) {
        const QByteArrayView text = dataSet.cellUtf8(row, column);
        if (text.isNull())
            ranks[std::size_t(row)] = std::numeric_limits<std::int64_t>::min();
        else if (!wholeNumber(text, ranks[std::size_t(row)])) {
            numbers = false;
            break;
        }
    }
    if (numbers)
        return ranks;

    // Known texts take their places; each text that is not is listed once,
    // and its rows marked -1 - its index in the list.
    const std::size_t few = known.inOrder.size() / 8;
    QHash<QByteArrayView, int> listed;
    std::vector<QByteArrayView> texts;
    for (const int row : rows) {
        const QByteArrayView text = dataSet.cellUtf8(row, column);
        const auto place = known.place.constFind(QByteArray::fromRawData(text.data(), text.size()));
        if (place != known.place.constEnd()) {
            ranks[std::size_t(row)] = *place;
            continue;
        }
        auto index = listed.constFind(text);
        if (index == listed.constEnd()) {
            index = listed.insert(text, int(texts.size()));
            texts.push_back(text);
        }
        ranks[std::size_t(row)] = -1 - *index;
        if (texts.size() > few)
            break;
    }
    if (texts.empty())
        return ranks;
    if (texts.size() <= few) {
        std::vector<std::int64_t> moved;
        const std::vector<std::int64_t> place = placeAmong(texts, russian, known, moved);
        for (const int row : rows) {
            std::int64_t &rank = ranks[std::size_t(row)];
            rank = rank < 0 ? place[std::size_t(-1 - rank)] : movedUp(rank, moved);
        }
        return ranks;
    }
    // Too many new texts: all texts of the rows placed anew.
    listed.clear();
    texts.clear();
    std::vector<int> textOfRow(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QByteArrayView text = dataSet.cellUtf8(rows[i], column);
        auto index = listed.constFind(text);
        if (index == listed.constEnd()) {
            index = listed.insert(text, int(texts.size()));
            texts.push_back(text);
        }
        textOfRow[i] = *index;
    }
    const std::vector<std::int64_t> place = placeAll(texts, russian, known);
    for (std::size_t i = 0; i < rows.size(); ++i)
        ranks[std::size_t(rows[i])] = place[std::size_t(textOfRow[i])];
    return ranks;
}

// The rows in the order of their ranks (descending: the ranks reversed),
// rows of equal rank in the data set's order. Ranks close together (texts,
// keys) are counted into place; others are sorted beside their rows.
std::vector<int> rowsByRank(const std::vector<std::int64_t> &ranks, bool descending)
{
    std::vector<int> rows(ranks.size());
    if (ranks.empty())
        return rows;
    const auto [lowest, highest] = std::minmax_element(ranks.begin(), ranks.end());
    const std::int64_t low = *lowest;
    const std::uint64_t span = std::uint64_t(*highest) - std::uint64_t(low);
    if (span < 2 * std::uint64_t(ranks.size())) {
        const auto bucket = [low, span, descending](std::int64_t rank) {
            const std::uint64_t up = std::uint64_t(rank) - std::uint64_t(low);
            return std::size_t(descending ? span - up : up);
        };
        std::vector<int> start(std::size_t(span) + 2, 0);
        for (const std::int64_t rank : ranks)
            ++start[bucket(rank) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        for (std::size_t row = 0; row < ranks.size(); ++row)
            rows[std::size_t(start[bucket(ranks[row])]++)] = int(row);
        return rows;
    }
    std::vector<std::pair<std::int64_t, int>> byRank(ranks.size());
    for (std::size_t row = 0; row < ranks.size(); ++row)
        byRank[row] = {ranks[row], int(row)};
    if (descending)
        std::sort(byRank.begin(), byRank.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
    else
        std::sort(byRank.begin(), byRank.end());
    for (std::size_t i = 0; i < byRank.size(); ++i)
        rows[i] = byRank[i].second;
    return rows;
}

// What an order is built from: the cells of `columns`, row after row, each
// after its length (-1 for null), handed to `take` piece by piece until it
// returns false. The same bytes mean the same rows to order, and nothing
// else does.
template <class Take>
void readOrderInput(const TADOQuery &dataSet, const std::vector<int> &columns, Take take)
{
    for (int row = 0; row < dataSet.RecordCount(); ++row) {
        for (const int column : columns) {
            const QByteArrayView text = dataSet.cellUtf8(row, column);
            const qint32 length = text.isNull() ? -1 : qint32(text.size());
            if (!take(std::string_view(reinterpret_cast<const char *>(&length), sizeof length))
                || !take(std::string_view(text.data(), std::size_t(text.size()))))
                return;
        }
    }
}

// Written over `input`, whose room is reused: fresh megabytes cost page faults.
void writeOrderInput(const TADOQuery &dataSet, const std::vector<int> &columns, std::string &input)
{
    input.clear();
    readOrderInput(dataSet, columns, [&input](std::string_view piece) {
        input.append(piece);
        return true;
    });
}

// Read in place, without a copy.
bool sameOrderInput(const TADOQuery &dataSet, const std::vector<int> &columns, std::string_view input)
{
    bool same = true;
    readOrderInput(dataSet, columns, [&input, &same](std::string_view piece) {
        same = input.substr(0, piece.size()) == piece;
        input.remove_prefix(std::min(piece.size(), input.size()));
        return same;
    });
    return same && input.empty();
}

} // namespace

void DataSetModel::setDataSet(TADOQuery *dataSet)
{
    dataSet_ = dataSet;
    ordered_ = false;
    rebuild();
}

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
        order();
    }
    endResetModel();
    return newResult && sorted();
}

void DataSetModel::rowChanged(int row)
{
    const int shown = viewRow(row);
    if (shown >= 0 && shown < rows_ && columns_ > 0)
        emit dataChanged(index(shown, 0), index(shown, columns_ - 1), {Qt::DisplayRole});
}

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
    const TField *field = dataSet_->FindField(sortField_);
    return field ? field->Index() : -1;
}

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
        sortRows(fields, columns);
        built_.fields = fields;
        built_.sortOrder = sortOrder_;
        writeOrderInput(*dataSet_, columns, built_.input);
        built_.rowsShown = rowsShown_;
    }
    shownAt_.resize(rowsShown_.size());
    for (std::size_t i = 0; i < rowsShown_.size(); ++i)
        shownAt_[std::size_t(rowsShown_[i])] = int(i);
}

// Sorted first by the first of `fields` (columns of the data set) alone; only
// rows that share a value there are ranked by the others, and only then.
void DataSetModel::sortRows(const QStringList &fields, const std::vector<int> &columns)
{
    const int rows = dataSet_->RecordCount();
    std::vector<int> all(static_cast<std::size_t>(rows));
    std::iota(all.begin(), all.end(), 0);
    const std::vector<std::int64_t> first =
        columnRanks(*dataSet_, columns[0], all, russian_, knownRanks_[fields[0]]);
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
            ties.push_back(columnRanks(*dataSet_, columns[i], tied, russian_, knownRanks_[fields[i]]));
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
    const int row = dataSetRow(index.row());
    if (row < 0 || row >= dataSet_->RecordCount() || index.column() >= dataSet_->FieldCount())
        return {};
    return dataSet_->displayText(row, index.column());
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

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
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

// ---------------------------------------------------------------------------
// Edits as assistive technology sees them

// Qt's own interface for an edit replaces its text the way code does, which
// neither the typing limit nor a data edit's writing sees. This one edits the
// text the way the user's own edits do (select, then insert or delete), so
// both apply to what a screen reader or a test tool puts in.
class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface
{
public:
    explicit EditAccessible(QLineEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText)
    {
        addControllingSignal(QStringLiteral("textChanged(QString)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
    bool showsText() const { return edit()->echoMode() == QLineEdit::Normal; }

    // The text around `offset` (-2: the cursor) as `read` finds it at a real
    // offset; nothing of a text that is not shown.
    template <class Read>
    QString shownAround(int offset, int *startOffset, int *endOffset, Read read) const
    {
        if (!showsText()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return read(offset == -2 ? cursorPosition() : offset);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (edit()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.passwordEdit = !showsText();
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        QString value;
        if (kind == QAccessible::Value && showsText())
            value = edit()->text();
        return value.isEmpty() ? QAccessibleWidget::text(kind) : value;
    }

    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (kind == QAccessible::Value)
            replaceText(0, characterCount(), text);
        else
            QAccessibleWidget::setText(kind, text);
    }

    // QAccessibleEditableTextInterface
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        QLineEdit *line = edit();
        if (line->isReadOnly() || !line->isEnabled())
            return;
        const int start = std::clamp(startOffset, 0, characterCount());
        const int end = std::clamp(endOffset, start, characterCount());
        line->setSelection(start, end - start);
        if (!text.isEmpty())
            line->insert(text);
        else if (end > start)
            line->del();
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !edit()->hasSelectedText())
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = *startOffset + edit()->selectionLength();
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset > endOffset || !showsText())
            return {};
        return edit()->text().mid(startOffset, endOffset - startOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        return shownAround(offset, startOffset, endOffset, [&](int at) {
            return QAccessibleTextInterface::textBeforeOffset(at, boundary, startOffset, endOffset);
        });
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        return shownAround(offset, startOffset, endOffset, [&](int at) {
            return QAccessibleTextInterface::textAfterOffset(at, boundary, startOffset, endOffset);
        });
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        return shownAround(offset, startOffset, endOffset, [&](int at) {
            return QAccessibleTextInterface::textAtOffset(at, boundary, startOffset, endOffset);
        });
    }
    int characterCount() const override { return int(edit()->text().size()); }
    // Measured from the cursor, which the edit places for us (scrolling included).
    QRect characterRect(int offset) const override
    {
        const QString character = text(offset, offset + 1);
        if (character.isEmpty())
            return {};
        const QFontMetrics metrics(edit()->font());
        const QString shown = edit()->text();
        const QRect cursor = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = cursor.x() + metrics.horizontalAdvance(shown.left(offset))
                      - metrics.horizontalAdvance(shown.left(edit()->cursorPosition()));
        const QRect rect(x, cursor.y(), metrics.horizontalAdvance(character), metrics.height());
        return QRect(edit()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }
};

QAccessibleInterface *editAccessible(const QString &className, QObject *object)
{
    if ((className == QLatin1String("TEdit") || className == QLatin1String("TDBEdit"))
        && qobject_cast<QLineEdit *>(object))
        return new EditAccessible(static_cast<QLineEdit *>(object));
    return nullptr;
}

void installEditAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(editAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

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
