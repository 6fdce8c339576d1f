/*
 * Supplies the cull visitors with grid and key helpers. A visitor gets the table and state machine
 * from its parameter, finds or makes a grid per key, then reads the state of the grid's resource
 * or edits its display keys. Helpers that take a grid pointer accept null. CullKeySet is a
 * separate hash set: Reset sizes it, Insert fills it, and Grow rehashes it when the estimate was
 * too low.
 */
#include "map_base/core/cull/cull_grids.h"

#include <stdio.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "render/base/engine_types.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"

namespace maco {

GridTable* GetCullGridTable(const vitrel::VisitorParameter* param) {
  TileSource* source = GetCullSource(param);
  return source != nullptr ? source->GetGridTable(GetCullDataType(param)) : nullptr;
}

vitrel::StateMachine* GetCullStates(const vitrel::VisitorParameter* param) {
  vitrel::Framework* framework = param != nullptr ? param->GetFramework() : nullptr;
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

CZvCommonGrid* AsCommonGrid(GridBase* grid) { return dynamic_cast<CZvCommonGrid*>(grid); }

GridKey MapCoreKeyOf(GridBase* grid) {
  if (grid == nullptr) return 0;
  const CZvCommonGrid* common = AsCommonGrid(grid);
  return common != nullptr ? common->GetKey() : grid->GetGuid();
}

vitrel::SmartPtr<GridBase> FindOrCreateGrid(GridTable& table, TileSource* source, GridKey key, uint32_t dataType) {
  const vitrel::SmartPtr<vitrel::ResourceNode> found = table.Find(key);
  // The cast decides the result for a key already in the table: a node that is no GridBase gives
  // null, and no second node is made.
  if (found) return vitrel::SmartPtr<GridBase>(dynamic_cast<GridBase*>(found.Get()));
  vitrel::SmartPtr<GridBase> grid = source != nullptr ? source->CreateGrid(dataType) : nullptr;
  if (!grid) return nullptr;
  grid->SetGuid(key);
  if (CZvCommonGrid* common = AsCommonGrid(grid.Get())) common->SetDataType(static_cast<int32_t>(dataType));
  table.Add(grid.Get());
  return grid;
}

bool IsGridReady(GridBase* grid) { return grid != nullptr && grid->Touch(); }

int32_t GridTileState(const GridBase* grid) {
  if (grid == nullptr) return -1;
  const vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid->GetResource();
  return resource ? resource->GetState() : -1;
}

bool IsGridMissing(GridBase* grid) {
  if (grid == nullptr) return true;
  const vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid->GetResource();
  // A tile in the no-data state does not count as missing, though its resource is not ready.
  return !resource || (!resource->IsReady() && resource->GetState() != vitrel::kTileNoData);
}

bool TileGroupHoldsKey(TileGroup& group, GridKey key) {
  bool held = false;
  group.WithLock([key, &held](TileGroup::Grids& grids) {
    for (const vitrel::SmartPtr<GridBase>& grid : grids) {
      if (grid->GetGuid() == key) {
        held = true;
        return;
      }
    }
  });
  return held;
}

void ClearGridDisplayKeys(GridBase* grid) {
  if (CZvCommonGrid* common = AsCommonGrid(grid)) common->DisplayKeys().Clear();
}

void AddGridDisplayKey(GridBase* grid, GridKey key, bool publish) {
  CZvCommonGrid* common = AsCommonGrid(grid);
  if (common == nullptr) return;
  common->DisplayKeys().Add(key);
  // Without publish only the working list changes, so a caller can add several keys and publish
  // once.
  if (publish) common->DisplayKeys().Publish();
}

namespace {

constexpr size_t kCullKeySetMinSlots = 16;

// A 64-bit mix of the value (keys and addresses share their low bits).
size_t CullKeySlot(uint64_t value, size_t mask) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  return static_cast<size_t>(value) & mask;
}

}  // namespace

void CullKeySet::Reset(size_t expected) {
  // Slot counts stay powers of two so that size minus one works as a bit mask. For 20 expected
  // values, 16 doubles to 32 and then 64, the first size not below 40.
  size_t slots = kCullKeySetMinSlots;
  while (slots < expected * 2) slots *= 2;
  // The table keeps the largest size it had: assign reuses its storage.
  if (slots < values_.size()) slots = values_.size();
  values_.assign(slots, 0);
  used_.assign(slots, 0);
  count_ = 0;
}

bool CullKeySet::Insert(uint64_t value) {
  // At least half of the slots stay free, which ends the probe loop below. With 16 slots the
  // eighth value still fits; the next call grows the table to 32, even for a value already held.
  if (values_.empty() || (count_ + 1) * 2 > values_.size()) Grow();
  const size_t mask = values_.size() - 1;
  for (size_t slot = CullKeySlot(value, mask);; slot = (slot + 1) & mask) {
    // The used flag marks a taken slot, so the value 0 can be a member.
    if (used_[slot] == 0) {
      used_[slot] = 1;
      values_[slot] = value;
      ++count_;
      return true;
    }
    if (values_[slot] == value) return false;
  }
}

void CullKeySet::Grow() {
  std::vector<uint64_t> values;
  std::vector<uint8_t> used;
  values.swap(values_);
  used.swap(used_);
  const size_t slots = values.empty() ? kCullKeySetMinSlots : values.size() * 2;
  values_.assign(slots, 0);
  used_.assign(slots, 0);
  count_ = 0;
  // Slots depend on the mask, so values are inserted anew. The old table was at most half full, so
  // these inserts cannot trigger another Grow.
  for (size_t i = 0; i < values.size(); ++i) {
    if (used[i] != 0) Insert(values[i]);
  }
}

bool CullLogEnabled() { return vitrel::GetLogger() != nullptr; }

void AppendKeyText(std::string& text, GridKey key) {
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  DecodeGridKey(key, level, x, y);
  // Three numbers of up to 11 characters, five punctuation marks and the terminator make 39, which
  // fits.
  char buffer[48];
  snprintf(buffer, sizeof buffer, ",[%d-%d-%d]", x, y, level);
  text += buffer;
}

}  // namespace maco
