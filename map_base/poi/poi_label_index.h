// The uniform grid of a dense POI tile's labels (tiles of level 17 and
// above): each label's position relative to the tile origin goes into one
// cell, so that a rectangle query visits only the cells it covers and tests
// points only in the border cells of its range.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_base/poi/point_label_services.h"
#include "render/base/ref_counted.h"

namespace maco {

class PoiLabelIndex {
 public:
  struct Entry {
    vitrel::SmartPtr<veld::BaseLabelItem> item;
    float x = 0.0f;
    float y = 0.0f;
  };

  // Cells per side for a tile level: 4 at 17, 6 at 18 and 19, 8 from 20.
  static int32_t CellsPerSide(int32_t level);

  // A tile of `width` x `height` world units at `level`: the cell size is
  // the smaller side over the cells per side (integer division, at least
  // 1); columns and rows cover each side.
  PoiLabelIndex(float width, float height, int32_t level);

  // Adds the item at (x, y) relative to the tile origin; the cell is
  // clamped to the grid.
  void Add(veld::BaseLabelItem* item, float x, float y);
  // Items inside the rectangle (relative to the tile origin), appended to
  // `out`: nothing when it misses the area, every entry in order when it
  // covers it, else the covered cells (border cells tested, bounds
  // inclusive).
  void Query(double min_x, double min_y, double max_x, double max_y,
             std::vector<vitrel::SmartPtr<veld::BaseLabelItem>>* out) const;

  int64_t GetColumns() const { return columns_; }
  int64_t GetRows() const { return rows_; }
  int32_t GetCellSize() const { return cell_size_; }
  size_t GetEntryCount() const { return entries_.size(); }
  // Column and row of a point (clamped).
  int64_t ColumnOf(double x) const;
  int64_t RowOf(double y) const;
  const std::vector<int64_t>& Cell(int64_t column, int64_t row) const;

 private:
  float width_;
  float height_;
  int32_t cell_size_ = 1;
  int64_t columns_ = 1;
  int64_t rows_ = 1;
  double columns_per_unit_ = 0.0;
  double rows_per_unit_ = 0.0;
  std::vector<Entry> entries_;
  std::vector<std::vector<int64_t>> cells_;
};

}  // namespace maco
