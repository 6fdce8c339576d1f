/*
 * Sorts labels into a row-major grid of cells that hold entry numbers, so that a rectangle query
 * can read a few cells instead of the whole list. Add writes the entry list and the cells
 * together. Query maps its corners through the same ColumnOf and RowOf as Add, so both agree on
 * where a cell begins.
 */
#include "map_base/poi/poi_label_index.h"

#include <math.h>

#include <algorithm>

#include "map_base/poi/poi_constants.h"

namespace maco {

int32_t PoiLabelIndex::CellsPerSide(int32_t level) {
  if (level >= kPoiIndexLevel20) return kPoiIndexCells20;
  if (level > kPoiIndexMinLevel) return kPoiIndexCells18;
  return kPoiIndexCells17;
}

PoiLabelIndex::PoiLabelIndex(float width, float height, int32_t level)
    : width_(width > 0.0f ? width : 1.0f), height_(height > 0.0f ? height : 1.0f) {
  const int32_t side = static_cast<int32_t>(std::min(width_, height_));
  // Example: 300 x 200 at 6 cells per side gives 200 / 6 = 33, so 10 columns and 7 rows. The
  // lookup factors then spread the columns evenly over the width, 30 units each rather than 33.
  cell_size_ = std::max(1, side / CellsPerSide(level));
  columns_ = std::max<int64_t>(1, static_cast<int64_t>(ceil(static_cast<double>(width_) / cell_size_)));
  rows_ = std::max<int64_t>(1, static_cast<int64_t>(ceil(static_cast<double>(height_) / cell_size_)));
  columns_per_unit_ = static_cast<double>(columns_) / width_;
  rows_per_unit_ = static_cast<double>(rows_) / height_;
  cells_.resize(static_cast<size_t>(columns_ * rows_));
}

int64_t PoiLabelIndex::ColumnOf(double x) const {
  const double column = floor(x * columns_per_unit_);
  // Written as a negation so that NaN also lands in cell 0. The inner min below runs before the
  // cast, because a double too large for int64_t must not be converted.
  if (!(column >= 0.0)) return 0;
  return std::min<int64_t>(columns_ - 1, static_cast<int64_t>(std::min(column, static_cast<double>(columns_))));
}

int64_t PoiLabelIndex::RowOf(double y) const {
  const double row = floor(y * rows_per_unit_);
  if (!(row >= 0.0)) return 0;
  return std::min<int64_t>(rows_ - 1, static_cast<int64_t>(std::min(row, static_cast<double>(rows_))));
}

const std::vector<int64_t>& PoiLabelIndex::Cell(int64_t column, int64_t row) const {
  return cells_[static_cast<size_t>(row * columns_ + column)];
}

void PoiLabelIndex::Add(veld::BaseLabelItem* item, float x, float y) {
  if (item == nullptr) return;
  const int64_t column = ColumnOf(x);
  const int64_t row = RowOf(y);
  // The number is the index the entry gets in the push_back at the end, so it must be taken before
  // the list grows.
  cells_[static_cast<size_t>(row * columns_ + column)].push_back(static_cast<int64_t>(entries_.size()));
  Entry entry;
  entry.item = vitrel::SmartPtr<veld::BaseLabelItem>(item);
  entry.x = x;
  entry.y = y;
  entries_.push_back(std::move(entry));
}

void PoiLabelIndex::Query(double min_x, double min_y, double max_x, double max_y,
                          std::vector<vitrel::SmartPtr<veld::BaseLabelItem>>* out) const {
  if (out == nullptr) return;
  if (max_x < 0.0 || max_y < 0.0 || min_x > width_ || min_y > height_) return;
  if (min_x <= 0.0 && min_y <= 0.0 && max_x >= width_ && max_y >= height_) {
    for (const Entry& entry : entries_) out->push_back(entry.item);
    return;
  }
  const int64_t first_column = ColumnOf(min_x);
  const int64_t last_column = ColumnOf(max_x);
  const int64_t first_row = RowOf(min_y);
  const int64_t last_row = RowOf(max_y);
  for (int64_t column = first_column; column <= last_column; ++column) {
    for (int64_t row = first_row; row <= last_row; ++row) {
      const bool border = column == first_column || column == last_column || row == first_row || row == last_row;
      for (const int64_t number : Cell(column, row)) {
        const Entry& entry = entries_[static_cast<size_t>(number)];
        // Labels outside the tile were clamped into the grid's edge cells. An edge cell in range
        // is always a border cell here, so those labels are still tested; a NaN position fails the
        // test.
        if (border && !(entry.x >= min_x && entry.x <= max_x && entry.y >= min_y && entry.y <= max_y)) continue;
        out->push_back(entry.item);
      }
    }
  }
}

}  // namespace maco
