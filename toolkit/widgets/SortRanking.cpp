#include "SortRanking.h"

#include <QHash>

#include <string>

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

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

// The numbers of texts in order, sorted by `compare` (of two numbers:
// negative, zero or positive), and for each in that order whether it compares
// equal to the one before.
struct TextsInOrder
{
    std::vector<int> numbers;
    std::vector<bool> equalToPrevious;
};

template <class Compare>
TextsInOrder sortTexts(std::size_t count, Compare compare)
{
    TextsInOrder sorted;
    sorted.numbers.resize(count);
    std::iota(sorted.numbers.begin(), sorted.numbers.end(), 0);
    std::sort(sorted.numbers.begin(), sorted.numbers.end(),
              [&compare](int a, int b) { return compare(a, b) < 0; });
    sorted.equalToPrevious.resize(count);
    for (std::size_t i = 1; i < count; ++i)
        sorted.equalToPrevious[i] = compare(sorted.numbers[i - 1], sorted.numbers[i]) == 0;
    return sorted;
}

// `known` holds `texts` only, in `sorted` order, texts that compare equal
// sharing a place. Returns the place of each text.
std::vector<std::int64_t> keepInOrder(const std::vector<QByteArrayView> &texts, const TextsInOrder &sorted,
                                      KnownTexts &known)
{
    std::size_t bytes = 0;
    for (const QByteArrayView text : texts)
        bytes += std::size_t(text.size());
    known.clear(texts.size(), bytes);
    std::vector<std::int64_t> place(texts.size());
    std::int64_t at = -1;
    for (std::size_t i = 0; i < sorted.numbers.size(); ++i) {
        const std::size_t text = std::size_t(sorted.numbers[i]);
        if (!sorted.equalToPrevious[i])
            ++at;
        place[text] = at;
        known.add(texts[text], at);
    }
    return place;
}

// All `texts` placed anew, through one collation key each. Where the keys
// can be had as bytes they sit in one block, compared as memory: one
// QCollatorSortKey per text costs two allocations and ~100 bytes each. The
// keys are gone before the texts are kept.
std::vector<std::int64_t> placeAll(const std::vector<QByteArrayView> &texts, const RussianOrder &russian,
                                   KnownTexts &known)
{
#ifdef STELLANA_ICU_KEYS
    {
        std::string block;
        std::vector<std::size_t> start(texts.size() + 1, 0);
        bool bytes = true;
        for (std::size_t i = 0; i < texts.size() && bytes; ++i) {
            bytes = russian.appendSortKey(QString::fromUtf8(texts[i]), block);
            start[i + 1] = block.size();
        }
        if (bytes) {
            const std::string_view all(block);
            const auto key = [&](int text) {
                return all.substr(start[std::size_t(text)], start[std::size_t(text) + 1] - start[std::size_t(text)]);
            };
            const TextsInOrder sorted =
                sortTexts(texts.size(), [&key](int a, int b) { return key(a).compare(key(b)); });
            block = {};
            start = {};
            return keepInOrder(texts, sorted, known);
        }
    }
#endif
    TextsInOrder sorted;
    {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(texts.size());
        for (const QByteArrayView text : texts)
            keys.push_back(russian.sortKey(QString::fromUtf8(text)));
        sorted = sortTexts(texts.size(),
                           [&keys](int a, int b) { return keys[std::size_t(a)].compare(keys[std::size_t(b)]); });
    }
    return keepInOrder(texts, sorted, known);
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
    const std::int64_t places = known.places();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::size_t text = std::size_t(sorted[i]);
        const QString &u = unicode[text];
        const auto oldBefore = [&](std::int64_t place) {
            return russian.compare(QString::fromUtf8(known.textOf(place)), u) < 0;
        };
        // The first old place not before the text.
        std::int64_t before = 0;
        for (std::int64_t count = places; count > 0;) {
            const std::int64_t half = count / 2;
            if (oldBefore(before + half)) {
                before += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        if (before < places && russian.compare(QString::fromUtf8(known.textOf(before)), u) == 0)
            found[text] = before;
        else if (i > 0 && found[std::size_t(sorted[i - 1])] < 0
                 && russian.compare(unicode[std::size_t(sorted[i - 1])], u) == 0)
            found[text] = found[std::size_t(sorted[i - 1])];
        else {
            moved.push_back(before);
            found[text] = -std::int64_t(moved.size());
        }
    }
    known.renumber([&moved](std::int64_t place) { return movedUp(place, moved); });
    std::vector<std::int64_t> place(texts.size());
    for (const int number : sorted) {
        const std::size_t text = std::size_t(number);
        if (found[text] >= 0) {
            place[text] = movedUp(found[text], moved);
        } else {
            const std::size_t index = std::size_t(-1 - found[text]);
            place[text] = moved[index] + std::int64_t(index);
        }
        known.add(texts[text], place[text]);
    }
    return place;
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
            // 0 for null, else 1 + the length, seven bits a byte (most cells: one byte).
            char length[10];
            std::size_t used = 0;
            for (std::uint64_t left = text.isNull() ? 0 : std::uint64_t(text.size()) + 1;; left >>= 7) {
                length[used++] = char((left & 0x7f) | (left > 0x7f ? 0x80 : 0));
                if (left <= 0x7f)
                    break;
            }
            if (!take(std::string_view(length, used)) || !take(std::string_view(text.data(), std::size_t(text.size()))))
                return;
        }
    }
}

} // namespace

namespace sortranking {

// The place of each of `rows` in the order of `column` (equal values, equal
// places; null reads as ""), in a vector over all rows of the data set. A
// column of whole numbers is ordered by value, any other by Russian order.
// The places of texts are kept in `known`: the same list rebuilt or a search
// within it needs no collation, a few new texts are placed among the known
// ones, and many are all placed anew (one collation key per distinct text).
std::vector<std::int64_t> columnRanks(const TADOQuery &dataSet, int column,
                                      const std::vector<int> &rows, const RussianOrder &russian,
                                      KnownTexts &known, bool &placedAnew)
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
    const std::size_t few = std::size_t(known.places()) / 8;
    QHash<QByteArrayView, int> listed;
    std::vector<QByteArrayView> texts;
    for (const int row : rows) {
        const QByteArrayView text = dataSet.cellUtf8(row, column);
        const std::int64_t place = known.placeOf(text);
        if (place >= 0) {
            ranks[std::size_t(row)] = place;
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
    // Too many new texts: all texts of the rows placed anew, each row's rank
    // first the number of its text.
    listed.clear();
    texts.clear();
    for (const int row : rows) {
        const QByteArrayView text = dataSet.cellUtf8(row, column);
        auto index = listed.constFind(text);
        if (index == listed.constEnd()) {
            index = listed.insert(text, int(texts.size()));
            texts.push_back(text);
        }
        ranks[std::size_t(row)] = *index;
    }
    listed = {}; // its room serves the keys
    placedAnew = true;
    const std::vector<std::int64_t> place = placeAll(texts, russian, known);
    for (const int row : rows)
        ranks[std::size_t(row)] = place[std::size_t(ranks[std::size_t(row)])];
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

// Written over `input`, whose room is reused: fresh megabytes cost page
// faults. Its size is counted first: grown by doubling, it would have held
// twice its size while it was copied (at 1,000,000 books, +80 MB).
void writeOrderInput(const TADOQuery &dataSet, const std::vector<int> &columns, std::string &input)
{
    std::size_t size = 0;
    readOrderInput(dataSet, columns, [&size](std::string_view piece) {
        size += piece.size();
        return true;
    });
    input.clear();
    if (input.capacity() < size)
        input = std::string();
    input.reserve(size);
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

} // namespace sortranking
