// The preload cull ("preload_cull"): loads coarser tiles ahead of need. For
// every grid that the frame shows at the current data level it makes sure
// that two coarser ancestors exist as grids (the tile two data levels up
// and, for most data types, the tile at the type's base level; for imagery
// the tile about level - 6 zooms up), links each visible grid to its
// ancestor, and puts ancestors that have no data yet into the frame's tile
// group so that they load like visible grids. When the user zooms out, or a
// child is still loading, the coarser data is then already there.
//
// It runs as a child filter of the view-driven culls, after the quad cull,
// and only in a frame in which the map state changed.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/keys/grid_key.h"

namespace maco {

class TileGroup;

class PreloadCullVisitor : public CZvMapBaseCullVisitor {
 public:
  // Imagery reaches further up: its second ancestor is
  // max(level - kImageryLevelOffset, kImageryMinSteps) zoom steps up.
  static constexpr uint32_t kImageryDataType = 4;
  static constexpr int32_t kImageryLevelOffset = 6;
  static constexpr int32_t kImageryMinSteps = 7;
  // An imagery ancestor links to the tile this many steps nearer.
  static constexpr int32_t kImageryLinkStepsBack = 2;

  PreloadCullVisitor() { SetId(kCullKindPreload); }
  ~PreloadCullVisitor() override = default;

  // False without parameter or tile group. True at once unless the map
  // state changed in this frame and the view has started with the
  // quad-tree option on; otherwise the preload runs. True.
  bool DoVisit(vitrel::VisitorParameter* param) override;

  // The last step: every grid of `local` (the frame's ancestors) that the
  // frame's group does not hold and whose tile is still missing joins the
  // frame's group.
  void PreLoadParentGrid(vitrel::VisitorParameter* param, TileGroup* local);

  // The ancestors preloaded for a visible key, in order: the key two data
  // levels up and the second ancestor (kNoGridKey where there is none).
  static void GetPreloadKeys(GridKey key, uint32_t dataType, GridKey out[2]);

 private:
  void Preload(vitrel::VisitorParameter* param);
};

}  // namespace maco
