// The sort cull ("sort_cull"): orders a source's visible grids by level and
// then by distance from the camera, and hands the loader their keys in that
// order, so that coarse and near tiles are requested first.
#pragma once

#include <stdint.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "render/framework/layout/visitor.h"

namespace maco {

class SortCullVisitor : public CZvMapBaseCullVisitor {
 public:
  SortCullVisitor();
  ~SortCullVisitor() override;

  // False without a parameter or tile group (no data-type test). While the
  // map changed within the last frame (frames-since-change below 2): sorts
  // the group under its lock (stable; level first, then distance of the tile
  // centre from the camera, then key when there is a camera) and hands the
  // loader of the parameter's source the keys reduced to column, row and
  // level, in that order. True.
  bool DoVisit(vitrel::VisitorParameter* param) override;
};

}  // namespace maco
