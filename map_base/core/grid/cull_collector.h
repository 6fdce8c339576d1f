// The collector that a tile source hangs into the visitor parameter (its
// third slot, C) for one culling call. Its two slots name the source whose
// filter runs and the scene the source belongs to; its result list holds
// the grids the filters kept for the call, in the order they kept them
// (each with a reference until the call ends). The sort cull orders the
// results and hands their keys to the source's loader. Every call has a
// collector of its own, so that no filter sees the results of another call;
// the result list's storage is the source's, kept from call to call so that
// a frame's culling allocates nothing once it has grown.
#pragma once

#include <stddef.h>

#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"

namespace vitrel {
class Scene;
}

namespace maco {

class TileGroup;
class TileSource;

class CullCollector {
 public:
  using Results = std::vector<vitrel::SmartPtr<GridBase>>;

  // `storage` (may be null: the collector keeps no results) is emptied now
  // and when the collector goes.
  CullCollector(TileSource* source, vitrel::Scene* scene, Results* storage)
      : source_(source), scene_(scene), results_(storage) {
    if (results_ != nullptr) results_->clear();
  }
  ~CullCollector() {
    if (results_ != nullptr) results_->clear();
  }
  CullCollector(const CullCollector&) = delete;
  CullCollector& operator=(const CullCollector&) = delete;

  TileSource* GetSource() const { return source_; }
  vitrel::Scene* GetScene() const { return scene_; }
  // Appends `grid` with a reference; null is ignored.
  void AddResult(GridBase* grid) {
    if (grid != nullptr && results_ != nullptr) results_->emplace_back(grid);
  }
  // The kept grids (empty without storage).
  const Results& GetResults() const { return results_ != nullptr ? *results_ : Empty(); }
  size_t GetResultCount() const { return results_ != nullptr ? results_->size() : 0; }

 private:
  static const Results& Empty() {
    static const Results kEmpty;
    return kEmpty;
  }

  TileSource* source_;
  vitrel::Scene* scene_;
  Results* results_;
};

// The collector of the parameter's call (slot C), or null.
inline CullCollector* GetCullCollector(const vitrel::VisitorParameter* param) {
  return param != nullptr ? static_cast<CullCollector*>(param->GetSlotC()) : nullptr;
}

}  // namespace maco
