// The view-driven culls that rebuild a source's tile group ("lonlat_cull",
// "world_cull") and the fill cull ("fill_cull") that gives a layer grids of
// its own for the grids another group holds.
//
// Each rebuild clears the tile group and, for every grid key of the view's
// covering, finds or makes the grid of the wrapped key in the source's grid
// table, keeps it alive, puts it into the group once and records at which
// world copy it is drawn (its display keys, the unwrapped keys). So a tile
// that the view shows twice (columns -1 and 2^level - 1) is one grid with two
// display keys.
//
// The view-driven culls rebuild only in a frame in which the map state
// changed, or while their group is empty: a still map costs no culling.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/cull_types.h"

namespace maco {

class TileGroup;

class LonlatCullVisitor : public CZvMapBaseCullVisitor {
 public:
  // Size-test values within this of 0 count as 0.
  static constexpr float kSizeEpsilon = 1e-8f;

  LonlatCullVisitor() { SetId(kCullKindLonLat); }
  ~LonlatCullVisitor() override = default;

  // The data-type test; when it passes and the map changed in this frame
  // (frames-since-change at most 1) or the group is empty, the group is
  // rebuilt from the view's longitude/latitude covering (when it has keys).
  // Returns the data-type test.
  bool DoVisit(vitrel::VisitorParameter* param) override;

  // The per-key test of FillTileGroup, on the data key (wrapped column):
  // true leaves the key out. Here: IsTileTooSmall.
  virtual bool IsKeyFilteredOut(vitrel::VisitorParameter* param, GridKey key);

  // Whether the tile of `key`, projected by the parameter's camera, is
  // narrower or lower than twice the cull settings' minimum tile size (in
  // clip units, or pixels of the camera's viewport). False when the minimum
  // is 0, without camera, or for a viewport without area.
  bool IsTileTooSmall(vitrel::VisitorParameter* param, GridKey key);

  // Rebuilds the parameter's tile group from the bare keys of `keys` (see
  // the file comment). The style level of the keys is the data level of the
  // data type at the camera zoom (the key's own level for a type without
  // one), or the integer zoom when the settings say so.
  void FillTileGroup(vitrel::VisitorParameter* param, const KeyGroup& keys);
};

class WorldCullVisitor : public CZvMapBaseCullVisitor {
 public:
  WorldCullVisitor() { SetId(kCullKindWorld); }
  ~WorldCullVisitor() override = default;

  // As LonlatCullVisitor::DoVisit with the view's world covering; no size
  // test, no log line and no display-changed flag.
  bool DoVisit(vitrel::VisitorParameter* param) override;

  void FillTileGroup(vitrel::VisitorParameter* param, const KeyGroup& keys);
};

class FillCullVisitor : public CZvMapBaseCullVisitor {
 public:
  FillCullVisitor() { SetId(kCullKindFill); }
  ~FillCullVisitor() override = default;

  // False without an input group or when the data-type test fails.
  // Otherwise the group is rebuilt: for every input grid whose level is the
  // settings' data level, the grid of its key with the settings' fill style
  // level and the parameter's data type is found or made, put into the
  // group once and given that key as display key. With the settings' flags
  // the input grid becomes the companion of the new grid, and the two share
  // their linked values. True.
  bool DoVisit(vitrel::VisitorParameter* param) override;
};

// The data level the culls work at: the settings' fixed level when not 0,
// else the data level of the data type at the integer `zoom`.
int32_t CullDataLevel(const CullSettings* settings, uint32_t dataType, uint32_t zoom);
// The zoom of the parameter's visible area, at which the culls take their
// data levels, converted to an unsigned integer; 0 below 0.
uint32_t CullZoom(const vitrel::VisitorParameter* param);
// The map-state frame count of the parameter's framework; 0 without one.
int32_t CullMapStateFrames(const vitrel::VisitorParameter* param);

}  // namespace maco
