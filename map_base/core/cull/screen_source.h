// The tile source of the common scene's screen: its culling fills a plain
// list of grid keys (the back layer draws from it), and it keeps a copy of
// the four view quadrilaterals of the frame's visible area (one per family
// of data types) so that other sources can ask whether a grid key is in
// view.
//
// Threads: Update runs on the view's logic thread; IsKeyInView and
// GetViewQuad may be called from other sources' culling on other threads.
// The quadrilaterals are written under the write lock and read under the
// read lock.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/cull_types.h"
#include "map_base/core/grid/tile_source.h"
#include "qtk/lock.h"

namespace maco {

class ScreenSource : public TileSource {
 public:
  // Number of view quadrilaterals (one per family of data types).
  static constexpr int32_t kViewQuadCount = kViewFamilyCount;

  ScreenSource();
  ~ScreenSource() override;

  // Stores the scene and creates the lock. True.
  bool Initialize(vitrel::Scene* scene) override;
  // False at once while the framework says the logic step produced no frame.
  // Otherwise runs the filter with the key list as result, a fresh collector
  // for this call, the source's data type (0 while it has none) with its
  // cull settings, and this source; then copies the view quadrilaterals of
  // the parameter's visible area (zeros for a family without a view). True.
  bool Update(vitrel::VisitorParameter* param) override;

  // Empties the key list.
  void ResetKeys() { keys_.clear(); }
  KeyGroup* GetKeyList() { return &keys_; }
  // True while the globe camera is on. Otherwise whether the key's tile
  // meets the view quadrilateral of the data type's family.
  bool IsKeyInView(uint64_t key, uint32_t data_type);
  // A copy of quadrilateral `index` (the view family, 0-3), taken under the
  // read lock; zeros for an index out of range.
  ViewQuad GetViewQuad(int32_t index) const;
  // Whether an update copied a view (a quadrilateral with area) of the data
  // type's family.
  bool HasView(uint32_t data_type) const;

  // How the filter covers the view.
  CullSettings& GetCullSettings() { return cull_settings_; }

 private:
  std::unique_ptr<qtk::RWLock> lock_;
  KeyGroup keys_;
  CullSettings cull_settings_;
  ViewQuad quads_[kViewQuadCount] = {};
  // The globe state as the last update read it (under lock_): the expand
  // workers' view test reads this copy, not the live state.
  bool globe_ = false;
};

}  // namespace maco
