// What the cull visitors do with the grids of a tile group: find or make the
// grid of a key in a source's grid table, read a grid's keys and tile state,
// test group membership and edit display keys.
//
// A grid has two keys that the framework's grids keep equal: its resource
// key (the resource node's guid) and its map-core grid key
// (CZvCommonGrid::GetKey). Display keys exist on common grids only; the
// display-key helpers do nothing for other grids.
//
// Threads: the view's logic thread, like the visitors.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "map_base/core/keys/grid_key.h"
#include "render/base/ref_counted.h"

class CZvCommonGrid;

namespace vitrel {
class StateMachine;
class VisitorParameter;
}  // namespace vitrel

namespace maco {

class GridTable;
class TileGroup;
class TileSource;

// The grid table of the parameter's source for its data type; null without
// source or table.
GridTable* GetCullGridTable(const vitrel::VisitorParameter* param);
// The state machine of the parameter's framework; null without one.
vitrel::StateMachine* GetCullStates(const vitrel::VisitorParameter* param);

// The grid as a common grid; null for other grids.
CZvCommonGrid* AsCommonGrid(GridBase* grid);

// The grid's map-core grid key (its resource key for other grids).
GridKey MapCoreKeyOf(GridBase* grid);

// The grid of `key` in `table`, or a new grid that the source makes for the
// data type, keyed `key` (a common grid also takes the data type) and added
// to the table. Null when the source makes no grid.
vitrel::SmartPtr<GridBase> FindOrCreateGrid(GridTable& table, TileSource* source, GridKey key, uint32_t dataType);

// The grid's current resource is complete (created first when missing).
bool IsGridReady(GridBase* grid);
// The grid has no resource yet, or its resource is neither complete nor
// without data (state 10): its tile is still missing.
bool IsGridMissing(GridBase* grid);
// The tile state of the grid's current resource; -1 without one.
int32_t GridTileState(const GridBase* grid);

// Whether the group holds a grid whose resource key is `key`.
bool TileGroupHoldsKey(TileGroup& group, GridKey key);

// floor(column / 2^levels) for a signed column, exact for every value.
inline int32_t FloorShiftColumn(int32_t column, int32_t levels) {
  if (levels <= 0) return column;
  if (levels > 30) return column < 0 ? -1 : 0;
  return column >= 0 ? column >> levels : -((-(column + 1)) >> levels) - 1;
}

// Display keys of a common grid (nothing for other grids): empties the
// working list and the published copy; appends `key` unless it is there and
// publishes the working list.
void ClearGridDisplayKeys(GridBase* grid);
void AddGridDisplayKey(GridBase* grid, GridKey key, bool publish);

// Whether the framework's logger is installed (log texts are built only
// then).
// A set of 64-bit values that a cull fills once a frame: after the first
// frames it has its storage and inserts allocate nothing (an unordered set
// would allocate a node per value). Open addressing over a table of at
// least twice the expected count.
class CullKeySet {
 public:
  // Empties the set for about `expected` values.
  void Reset(size_t expected);
  // True when `value` was not in the set (it is then).
  bool Insert(uint64_t value);

 private:
  void Grow();

  std::vector<uint64_t> values_;
  std::vector<uint8_t> used_;
  size_t count_ = 0;
};

bool CullLogEnabled();
// Appends ",[column-row-level]" of `key` (wrapped column) to `text`.
void AppendKeyText(std::string& text, GridKey key);

}  // namespace maco
