#pragma once
// How the grid orders its rows (DataSetModel): each row's place in the order
// of one column, the rows put in the order of those places, and the bytes an
// order is built from, so that an order asked for again over the same rows
// is not built again.

#include "DBControls.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sortranking {

// The place of each of `rows` in the order of `column` (equal values, equal
// places; null reads as ""), in a vector over all rows of the data set. A
// column of whole numbers is ordered by value, any other by Russian order.
// The places of texts are kept in `known` for the next call; `placedAnew`
// is set when they were all placed anew (every text collated).
std::vector<std::int64_t> columnRanks(const TADOQuery &dataSet, int column, const std::vector<int> &rows,
                                      const RussianOrder &russian, DataSetModel::KnownTexts &known,
                                      bool &placedAnew);

// The rows in the order of their ranks (descending: the ranks reversed),
// rows of equal rank in the data set's order.
std::vector<int> rowsByRank(const std::vector<std::int64_t> &ranks, bool descending);

// What an order over `columns` is built from, written over `input`.
void writeOrderInput(const TADOQuery &dataSet, const std::vector<int> &columns, std::string &input);
// Whether the data set's rows would give `input` again.
bool sameOrderInput(const TADOQuery &dataSet, const std::vector<int> &columns, std::string_view input);

} // namespace sortranking
