/*
 * Turns screen rows into ground distances and sorts boxes into three detail levels by them.
 * Configure supplies the settings, UpdateDistances projects two rows per set through the camera
 * when something changed, and GetLevel compares a box with the stored distances. GetLevel uses the
 * camera and zoom kept by the last UpdateDistances call, so that call has to come first in a
 * frame, and the camera must still exist when boxes are tested.
 */
#include "map_base/core/layout/lod_distance_controler.h"

#include <math.h>

#include <algorithm>

namespace maco {

namespace {

double LengthOf(double x, double y, double z) { return sqrt(x * x + y * y + z * z); }

}  // namespace

void LodDistanceControler::Configure(const std::vector<LodDistanceEntry>& entries) {
  // Filled locally so that a set no entry names returns to its defaults instead of keeping older
  // settings. If two entries share an index, the later one wins.
  LodDistanceSet sets[kLodSetCount];
  for (const LodDistanceEntry& entry : entries) {
    if (entry.set_index >= kLodSetCount) continue;
    LodDistanceSet& set = sets[entry.set_index];
    set.enabled = entry.enabled;
    set.near_fraction = entry.near_fraction;
    set.far_fraction = entry.far_fraction;
    set.min_elevation_degrees = entry.min_elevation_degrees;
    set.min_zoom = entry.min_zoom;
    set.max_zoom = entry.max_zoom;
  }
  for (int32_t i = 0; i < kLodSetCount; ++i) sets_[i] = sets[i];
  dirty_ = 1;
  updates_enabled_ = 1;
}

void LodDistanceControler::UpdateDistances(vitrel::Camera* camera, const LodViewSample& sample) {
  // GetLevel reads the camera's zoom of the frame also while the sets are
  // not configured.
  current_zoom_ = sample.zoom;
  camera_ = camera;
  if (updates_enabled_ == 0) return;
  const float e = sample.elevation_degrees;
  const float z = sample.zoom;
  // Compares with the previous call. Neighbouring floats near zoom 16 lie about 0.000002 apart, so
  // any zoom step there exceeds the epsilon. A viewport change is not noticed here and needs
  // MarkDirty.
  if (fabsf(e - last_elevation_) > kChangeEpsilon || fabsf(z - last_zoom_) > kChangeEpsilon) dirty_ = 1;
  if (dirty_ != 0) {
    for (int32_t i = 0; i < kLodSetCount; ++i) {
      const LodDistanceSet& set = sets_[i];
      LodDistanceResult& result = results_[i];
      // Both zoom limits are inclusive. An inactive set keeps its old rows and distances, so
      // active has to be checked before they are read.
      result.active = set.enabled != 0 && e >= set.min_elevation_degrees && set.min_zoom <= z && z <= set.max_zoom;
      if (result.active == 0 || camera == nullptr) {
        result.active = 0;
        continue;
      }
      const vitrel::CameraViewport& viewport = camera->GetViewport();
      const float top = std::max(static_cast<float>(viewport.y), sample.top_row);
      const float height = static_cast<float>(viewport.height);
      // With zoom 17 the scale is 1 - 0.1 * 2 = 0.8. For top 100, height 1100 and fractions 0.3
      // and 0.15, the near row is 100 + 0.8 * 0.3 * 1000 = 340 and the far row is 220, higher up
      // the screen.
      const float scale = 1.0f - kRowScalePerLevel * (z - kRowScaleZoom);
      const float centre_x = static_cast<float>(viewport.width) / 2.0f;
      result.start_row = top;
      result.near_row = top + scale * set.near_fraction * (height - top);
      result.far_row = top + scale * set.far_fraction * (height - top);
      result.near_distance = GroundDistance(camera, centre_x, result.near_row);
      result.far_distance = GroundDistance(camera, centre_x, result.far_row);
    }
    dirty_ = 0;
  }
  last_elevation_ = e;
  last_zoom_ = z;
}

float LodDistanceControler::GroundDistance(vitrel::Camera* camera, float x, float row) const {
  vitrel::Vector3f ground;
  camera->ScreenToLocal(ground, vitrel::Vector2f{x, row}, 0.0f);
  return static_cast<float>(LengthOf(ground.x, ground.y, ground.z));
}

int32_t LodDistanceControler::GetLevel(const vitrel::Vector3d& box_min, const vitrel::Vector3d& box_max,
                                       int32_t set_index) const {
  if (set_index < 0 || set_index >= kLodSetCount) return kLodLevelNear;
  int32_t level = kLodLevelNear;
  const LodDistanceResult& result = results_[set_index];
  if (result.active != 0 && camera_ != nullptr) {
    const double radius = LengthOf(box_max.x - box_min.x, box_max.y - box_min.y, box_max.z - box_min.z) / 2.0;
    const vitrel::Vector3f centre = camera_->WorldToLocal((box_min.x + box_max.x) / 2.0, (box_min.y + box_max.y) / 2.0,
                                                          (box_min.z + box_max.z) / 2.0);
    // Measures to the near side of the box's bounding sphere, so a large box keeps its detail
    // longer. A 6 by 8 by 0 box has radius 5; with its centre 105 away it counts as 100, and a
    // distance equal to a threshold stays in the nearer level.
    const double distance = LengthOf(centre.x, centre.y, centre.z) - radius;
    if (distance > result.far_distance) {
      level = kLodLevelFar;
    } else if (distance > result.near_distance) {
      level = kLodLevelMiddle;
    }
  }
  // Applies also when the set is inactive or no camera is kept, so this set can answer middle
  // without any distance test.
  if (set_index == kLodSetTag && level == kLodLevelNear && current_zoom_ <= kNearAsMiddleZoom) level = kLodLevelMiddle;
  return level;
}

vitrel::SmartPtr<LodDistanceControler> LodDistanceControler::Find(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kLodDistanceControlerService);
}

}  // namespace maco
