// The coverings of one view computed so far. Several sources of a view cull
// the same view at the same data level in one frame; the second and later
// ones take the key group of the first from here instead of walking the
// spiral again. While the map's change state is 1 the container empties
// itself once per cull frame, at the first look-up of that frame; otherwise
// results accumulate, so an unchanged view reuses its covering frame after
// frame.
//
// Threads: no lock. Only the coverings use it, on the thread that culls the
// view.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/cull/cull_types.h"
#include "map_base/core/keys/map_data_source_type.h"

namespace vitrel {
class Framework;
}

namespace maco {

// One covering and the inputs that made it.
struct CullResult {
  int32_t level = 0;
  int32_t maxGridSize = 0;
  int32_t sortCount = 0;
  // The corner-cut fraction of a longitude/latitude covering; 0 for a world
  // covering.
  float cornerCut = 0.0f;
  // The view rectangle of the covering (world units or degrees).
  RectD rect{};
  // Bounding rectangle of the view quadrilateral after the near-edge
  // extension.
  RectD bound{};
  KeyGroup keyGroup;
};

class CullResultContainer {
 public:
  // Rectangles and corner cuts match within this tolerance.
  static constexpr float kMatchTolerance = 1e-8f;
  // The change state at which the container empties itself once per frame.
  static constexpr int32_t kResetChangeState = 1;

  // `framework` (may be null: no state machine, no resets) gives the change
  // state and the cull frame.
  explicit CullResultContainer(vitrel::Framework* framework);
  ~CullResultContainer();
  CullResultContainer(const CullResultContainer&) = delete;
  CullResultContainer& operator=(const CullResultContainer&) = delete;

  // Deletes every result.
  void reset();

  // Stores `result` (the container owns it from now on) with the results of
  // its kind; returns it. Null is refused (null).
  CullResult* InsertCullResult(std::unique_ptr<CullResult> result, EVisitorGuid guid, MapDataSourceType dataType);

  // The first stored result of the kind whose level, limits, corner cut,
  // rectangle and bound match; null when none does. While the change state is
  // 1, the first look-up of each cull frame empties the container and
  // answers null.
  CullResult* FindCullResult(int32_t level, const RectD& rect, const RectD& bound, float cornerCut, int32_t maxGridSize,
                             int32_t sortCount, EVisitorGuid guid);

  size_t Count(EVisitorGuid guid) const { return Results(guid).size(); }
  // The cull frame in which the change state last emptied the container.
  uint64_t GetClearedFrame() const { return cleared_frame_; }

 private:
  std::vector<std::unique_ptr<CullResult>>& Results(EVisitorGuid guid) {
    return guid == kVisitorGuidLonLat ? lonlat_results_ : other_results_;
  }
  const std::vector<std::unique_ptr<CullResult>>& Results(EVisitorGuid guid) const {
    return guid == kVisitorGuidLonLat ? lonlat_results_ : other_results_;
  }

  std::vector<std::unique_ptr<CullResult>> lonlat_results_;
  std::vector<std::unique_ptr<CullResult>> other_results_;
  vitrel::Framework* framework_;
  uint64_t cleared_frame_ = 0;
};

}  // namespace maco
