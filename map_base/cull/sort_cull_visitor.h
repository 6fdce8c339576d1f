// The sort cull ("sort_cull"): orders a source's visible grids by level and
// then by distance from the camera, and hands the loader their keys in that
// order, so that coarse and near tiles are requested first.
#pragma once

#include <stdint.h>

#include "render/framework/visitor.h"

namespace maco {

// Placeholder: derives from the render engine's visitor directly, so it has
// neither the map-core cull's data-type test nor its per-grid update; it
// will derive from the map-core base cull visitor once that exists here.
class SortCullVisitor : public vitrel::Visitor {
 public:
  // Visitor kind of the sort cull.
  static constexpr int32_t kKind = 24;

  SortCullVisitor();
  ~SortCullVisitor() override;

  // False without a parameter or tile group. While the map changed within
  // the last frame (frames-since-change below 2): sorts the group under its
  // lock (stable; level first, then distance of the tile centre from the
  // camera) and hands the loader of the parameter's source the keys reduced
  // to column, row and level, in that order. True.
  bool DoVisit(vitrel::VisitorParameter* param) override;
};

}  // namespace maco
