/*
 * Tests rectangles for overlap with those registered since the last init or reset, through cells
 * that hold indices into one entry array. Until bounds are given there are no cells and place
 * answers kOutside. place maps a rectangle to its cell range, searches those cells and appends on
 * success; init clears the count and the index lists together, so each index in a cell stays below
 * the count.
 */
#include "overlay/core/overlay_placement_grid.h"

#include <math.h>

#include <algorithm>

namespace veld {

namespace {

// Columns (or rows) of an extent: extent / cell + 1, at least one.
uint32_t CellsAcross(int32_t low, int32_t high, int32_t cellSize) {
  // Subtracted in 64 bits, as int32 edges far apart would overflow.
  const int64_t extent = static_cast<int64_t>(high) - static_cast<int64_t>(low);
  if (extent <= 0) return 1;
  // 0 to 1080 with cells of 128 gives 8 + 1 = 9.
  return static_cast<uint32_t>(extent / cellSize + 1);
}

}  // namespace

OverlayPlacementGrid::OverlayPlacementGrid() = default;

void OverlayPlacementGrid::init(const Bounds* bounds, int32_t cellSize) {
  if (bounds != nullptr) {
    m_bounds = *bounds;
    m_cellSize = cellSize > 0 ? cellSize : kDefaultCellSize;
    const uint32_t columns = CellsAcross(m_bounds.left, m_bounds.right, m_cellSize);
    const uint32_t rows = CellsAcross(m_bounds.top, m_bounds.bottom, m_cellSize);
    if (m_cells.empty() || columns != m_columns || rows != m_rows) {
      m_columns = columns;
      m_rows = rows;
      m_cellCount = columns * rows;
      m_cells.assign(m_cellCount, std::vector<int32_t>());
      for (std::vector<int32_t>& cell : m_cells) cell.reserve(8);
    }
  }
  if (m_entries.size() < m_capacity) m_entries.resize(m_capacity);
  std::fill(m_entries.begin(), m_entries.begin() + m_count, Entry());
  m_count = 0;
  for (std::vector<int32_t>& cell : m_cells) cell.clear();
}

void OverlayPlacementGrid::reset(const Bounds& bounds) {
  // Passing null keeps the stored cell size too, even one other than the default.
  const bool same = !m_cells.empty() && bounds.left == m_bounds.left && bounds.top == m_bounds.top &&
                    bounds.right == m_bounds.right && bounds.bottom == m_bounds.bottom;
  init(same ? nullptr : &bounds, kDefaultCellSize);
}

int32_t OverlayPlacementGrid::cellOf(double value, int32_t origin, uint32_t limit) const {
  // The cell of the truncated edge, clamped into the grid: a rectangle
  // reaching past the bounds uses the border cells (and edges beyond the
  // int range cannot overflow).
  const double cell = trunc((trunc(value) - origin) / m_cellSize);
  // The negated test also sends NaN to cell 0. With origin 0 and cells of 128, the value 300 gives
  // cell 2.
  if (!(cell > 0.0)) return 0;
  if (cell >= static_cast<double>(limit)) return static_cast<int32_t>(limit - 1);
  return static_cast<int32_t>(cell);
}

bool OverlayPlacementGrid::cellRange(double left, double top, double right, double bottom, uint32_t& firstColumn,
                                     uint32_t& firstRow, uint32_t& lastColumn, uint32_t& lastRow) const {
  if (m_columns == 0 || m_rows == 0) return false;
  firstColumn = static_cast<uint32_t>(cellOf(left, m_bounds.left, m_columns));
  lastColumn = static_cast<uint32_t>(cellOf(right, m_bounds.left, m_columns));
  firstRow = static_cast<uint32_t>(cellOf(top, m_bounds.top, m_rows));
  lastRow = static_cast<uint32_t>(cellOf(bottom, m_bounds.top, m_rows));
  return firstColumn <= lastColumn && firstRow <= lastRow;
}

int32_t OverlayPlacementGrid::place(double left, double top, double right, double bottom, bool insert) {
  // NaN edges fail every comparison and count as outside.
  if (!(right > m_bounds.left && left < m_bounds.right && bottom > m_bounds.top && top < m_bounds.bottom)) {
    return kOutside;
  }
  uint32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  if (!cellRange(left, top, right, bottom, c0, r0, c1, r1)) return kOutside;
  // A rectangle is listed in each cell it covers, so one pair may share several; returning at the
  // first overlap counts one hit per call.
  for (uint32_t c = c0; c <= c1; ++c) {
    for (uint32_t r = r0; r <= r1; ++r) {
      for (int32_t number : m_cells[c + r * m_columns]) {
        Entry& e = m_entries[static_cast<size_t>(number)];
        if (e.left < right && left < e.right && e.top < bottom && top < e.bottom) {
          ++e.hitCount;
          return kOverlaps;
        }
      }
    }
  }
  if (!insert) return kPlaced;
  if (m_count == m_capacity) {
    if (m_capacity > (1u << 30)) return kPlaced;
    m_capacity *= 2;
    m_entries.resize(m_capacity);
  }
  const int32_t number = static_cast<int32_t>(m_count++);
  // Taken after the resize, which may move the entries.
  Entry& e = m_entries[static_cast<size_t>(number)];
  e.hitCount = 0;
  e.left = left;
  e.top = top;
  e.right = right;
  e.bottom = bottom;
  for (uint32_t c = c0; c <= c1; ++c) {
    for (uint32_t r = r0; r <= r1; ++r) m_cells[c + r * m_columns].push_back(number);
  }
  return kPlaced;
}

}  // namespace veld
