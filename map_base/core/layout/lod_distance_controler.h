// Level-of-detail distances: in a steeply tilted view at high zoom, 3D
// content far from the camera is drawn at a lower level of detail. The
// controller turns the device's performance configuration into two sets of
// ground distances from the camera along the view's centre line and answers
// for a bounding box which of three levels (0 near, 1 middle, 2 far) it is
// in. It is registered under kLodDistanceControlerService in the view's service
// table; the view's render controller calls UpdateDistances before
// culling.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/layout/layout_ids.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/math/math.h"

namespace maco {

struct LodDistanceSet {
  uint8_t enabled = 0;
  float near_fraction = 0.3f;
  float far_fraction = 0.15f;
  float min_elevation_degrees = 40.0f;
  float min_zoom = 16.0f;
  float max_zoom = 19.0f;
};

struct LodDistanceResult {
  uint8_t active = 0;
  float start_row = 0.0f;
  float far_row = 0.0f;
  float far_distance = 0.0f;
  float near_row = 0.0f;
  float near_distance = 0.0f;
};

// One entry of the device performance configuration.
struct LodDistanceEntry {
  uint8_t enabled = 0;
  uint8_t set_index = 0;
  float near_fraction = 0.0f;
  float far_fraction = 0.0f;
  float min_elevation_degrees = 0.0f;
  float min_zoom = 0.0f;
  float max_zoom = 0.0f;
};

// What Update reads of the view each frame.
struct LodViewSample {
  // Camera elevation (90 minus the camera angle) and zoom level.
  float elevation_degrees = 0.0f;
  float zoom = 0.0f;
  // The lowest start row (float engine parameter kFloatStateLodTopRow).
  float top_row = 0.0f;
};

class LodDistanceControler : public vitrel::RegistryObject {
 public:
  // Thresholds change only by more than this.
  static constexpr float kChangeEpsilon = 1e-8f;
  // Rows shrink by this fraction per zoom level above kRowScaleZoom.
  static constexpr float kRowScalePerLevel = 0.1f;
  static constexpr float kRowScaleZoom = 15.0f;
  // Set 0 answers level 1 instead of 0 up to this zoom.
  static constexpr float kNearAsMiddleZoom = 16.0f;

  explicit LodDistanceControler(vitrel::Framework* framework = nullptr) : framework_(framework) {}
  ~LodDistanceControler() override {}

  // Per-frame step of the registry: nothing (Update is called by the render
  // controller).
  void Update(int32_t budget_ms) override { (void)budget_ms; }

  // Both sets start from their defaults and each entry overwrites the set
  // of its index (entries of another index are ignored); the dirty and the
  // updates-enabled flags are set.
  void Configure(const std::vector<LodDistanceEntry>& entries);
  // A viewport change: the distances are computed again at the next update.
  void MarkDirty() { dirty_ = 1; }
  // Keeps `camera` (not owned) and the zoom for GetLevel; nothing more
  // until Configure ran. Otherwise marks the controller dirty when
  // the elevation or the zoom changed and, when dirty, recomputes both
  // results on `camera`.
  void UpdateDistances(vitrel::Camera* camera, const LodViewSample& sample);
  // Level of a world box for a distance set (0 for an index other than 0
  // or 1, or without a camera).
  int32_t GetLevel(const vitrel::Vector3d& box_min, const vitrel::Vector3d& box_max, int32_t set_index) const;

  const LodDistanceSet& GetSet(int32_t index) const { return sets_[index == 1 ? 1 : 0]; }
  const LodDistanceResult& GetResult(int32_t index) const { return results_[index == 1 ? 1 : 0]; }
  bool IsDirty() const { return dirty_ != 0; }
  bool IsUpdatesEnabled() const { return updates_enabled_ != 0; }
  vitrel::Framework* GetFramework() const { return framework_; }

  // The controller registered in `framework`'s object registry, or null.
  static vitrel::SmartPtr<LodDistanceControler> Find(vitrel::Framework* framework);

 private:
  void Compute(vitrel::Camera* camera, float elevation, float zoom);
  float GroundDistance(vitrel::Camera* camera, float x, float row) const;

  vitrel::Framework* framework_;
  LodDistanceSet sets_[kLodSetCount];
  LodDistanceResult results_[kLodSetCount];
  float last_elevation_ = 0.0f;
  float last_zoom_ = 0.0f;
  float current_zoom_ = 0.0f;
  uint8_t dirty_ = 0;
  uint8_t updates_enabled_ = 0;
  vitrel::Camera* camera_ = nullptr;
};

}  // namespace maco
