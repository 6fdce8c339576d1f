// The screen placement grid of one overlay: during a layout pass the
// overlay's point items register the screen rectangles of their icons; an
// item whose rectangle overlaps one registered earlier learns so (and the
// earlier rectangle counts the hit). The bounds are divided into square
// cells, so each test looks only at the rectangles of the cells it covers.
#pragma once

#include <stdint.h>

#include <vector>

namespace veld {

class OverlayPlacementGrid {
 public:
  // Edges of a screen area, in pixels.
  struct Bounds {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
  };
  // A registered rectangle and how often later ones hit it.
  struct Entry {
    int32_t hitCount = 0;
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
  };
  // What place answers.
  enum PlaceResult : int32_t {
    kPlaced = 0,
    kOverlaps = 1,
    kOutside = 2,
  };

  static constexpr uint32_t kInitialCapacity = 256;
  static constexpr int32_t kDefaultCellSize = 128;

  OverlayPlacementGrid();

  // With bounds: stores them and the cell size (128 for a size of 0 or
  // less) and lays the cells out again when the grid's columns or rows
  // change. Every call then forgets every registered rectangle.
  void init(const Bounds* bounds, int32_t cellSize);
  // init with the default cell size; bounds equal to the stored ones keep
  // the cells as they are.
  void reset(const Bounds& bounds);
  // kOutside when the rectangle does not overlap the bounds; kOverlaps
  // when it overlaps a registered rectangle (whose hit count grows);
  // otherwise kPlaced, after registering it when `insert` is set. Edges
  // that only touch do not overlap.
  int32_t place(double left, double top, double right, double bottom, bool insert);

  const Bounds& getBounds() const { return m_bounds; }
  int32_t getCellSize() const { return m_cellSize; }
  uint32_t getColumns() const { return m_columns; }
  uint32_t getRows() const { return m_rows; }
  uint32_t getCapacity() const { return m_capacity; }
  uint32_t getCount() const { return m_count; }
  // The registered rectangle `index` (null past the count).
  const Entry* getEntry(uint32_t index) const { return index < m_count ? &m_entries[index] : nullptr; }

 private:
  // The cell range of a rectangle, clamped into the grid; false when it
  // covers no cell.
  bool cellRange(double left, double top, double right, double bottom, uint32_t& firstColumn, uint32_t& firstRow,
                 uint32_t& lastColumn, uint32_t& lastRow) const;
  int32_t cellOf(double value, int32_t origin, uint32_t limit) const;

  Bounds m_bounds;
  uint32_t m_capacity = kInitialCapacity;
  uint32_t m_count = 0;
  uint32_t m_cellCount = 0;
  uint32_t m_columns = 0;
  uint32_t m_rows = 0;
  int32_t m_cellSize = kDefaultCellSize;
  std::vector<std::vector<int32_t>> m_cells;
  std::vector<Entry> m_entries;
};

}  // namespace veld
