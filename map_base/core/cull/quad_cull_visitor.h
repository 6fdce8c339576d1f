// The quad cull ("quad_cull"): keeps the map free of holes while tiles load.
// It runs as a child filter of the longitude/latitude and world culls, on
// the tile group they have just filled. For every grid of the current data
// level that has no render data yet it climbs the quad tree of grid keys to
// the nearest ancestor grid that is ready, puts that ancestor into the tile
// group so that it is drawn in place of its missing descendants, and gives
// the ancestor the world copies at which it is drawn (its display keys).
// Once every grid of the group is ready or empty, the ancestors leave the
// group again, one per frame, so that a finished zoom does not drop many
// grids at once.
//
// The visitor keeps no state between frames: the grids keep their display
// keys, lifetime and last use, the tile group its members.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/keys/grid_key.h"

namespace maco {

class QuadCullVisitor : public CZvMapBaseCullVisitor {
 public:
  // Lifetime of an ancestor drawn in place of missing tiles.
  static constexpr int32_t kAncestorLifetimeMs = 5000;

  QuadCullVisitor() { SetId(kCullKindQuad); }
  ~QuadCullVisitor() override = default;

  // The quad cull step, while no map-mode transition runs, the view has
  // started, the quad-tree option is on and the device grade is at most 1:
  // when a grid of the group is missing its tile, FindDataParent; otherwise
  // the first grid whose level is not the current data level leaves the
  // group. Nothing without the source's grid table. Always true.
  bool DoVisit(vitrel::VisitorParameter* param) override;

  // The ancestor search (see the file comment). Each ancestor found is
  // stamped with the frame time, given kAncestorLifetimeMs unless the
  // engine keeps ancestor lifetimes, and added to the group once.
  void FindDataParent(vitrel::VisitorParameter* param);

  // The containing key at the previous data level of the key's data type
  // (GetParentDataKey), or kNoGridKey. The parameter is not read.
  virtual GridKey GetParentKey(vitrel::VisitorParameter* param, GridKey key);
};

}  // namespace maco
