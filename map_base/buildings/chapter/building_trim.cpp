/*
 * Builds the point, normal and flag lists of a trim's cross-section and sorts building heights
 * into three levels. The public builder checks its output pointers, then hands over to one helper
 * per profile type. Each helper replaces the lists' old contents, so a profile can be filled
 * again.
 */
#include "map_base/buildings/chapter/building_trim.h"

#include <math.h>

#include "map_base/roads/road/road_expand_constants.h"

namespace maco {

namespace {

constexpr float kTrimNormalizeTolerance = 1e-8f;

// With a = 2 and c = 0.5 the slope runs from (0, 0) to (5.32, 2.66), giving depth 5.32 and top
// height 2.66.
bool MakeBevel(BuildingTrimProfile* profile, float* top_height, float* depth, float a, float c) {
  const float p1x = kBuildingTrimBevelSize * a;
  const float p1y = kBuildingTrimBevelSize * a * c;
  profile->segment_count = 1;
  profile->points = {0.0f, 0.0f, p1x, p1y};
  profile->normals = {-1.0f, 0.0f, 0.0f, 1.0f};
  profile->segment_flags = {kBuildingTrimSegmentFlag};
  *top_height = p1y;
  *depth = p1x;
  return true;
}

bool MakeBox(BuildingTrimProfile* profile, float* top_height, float* depth, float a, float b) {
  const float s = kBuildingTrimBoxSize;
  const float q[4][2] = {{0.0f, 0.0f}, {0.0f, s * b * a}, {s * a, s * b * a}, {s * a, 0.0f}};
  constexpr int32_t kSegments = 3;
  profile->segment_count = kSegments;
  profile->points.clear();
  profile->normals.clear();
  profile->segment_flags.assign(kSegments + 1, 0);
  for (int32_t i = 1; i <= kSegments; ++i) {
    // Turns the segment's direction a quarter left: with positive scales the rising side gives
    // (-1, 0), the top (0, 1) and the falling side (1, 0).
    float nx = q[i - 1][1] - q[i][1];
    float ny = q[i][0] - q[i - 1][0];
    const float len2 = nx * nx + ny * ny;
    // A zero scale makes a segment of no length; its normal stays (0, 0) instead of being divided
    // by zero.
    if (len2 > kTrimNormalizeTolerance) {
      const float len = sqrtf(len2);
      nx /= len;
      ny /= len;
    }
    // Both ends are pushed per segment, so three segments give six points and an inner corner
    // appears twice, once with each normal.
    for (int32_t k = i - 1; k <= i; ++k) {
      profile->points.push_back(q[k][0]);
      profile->points.push_back(q[k][1]);
      profile->normals.push_back(nx);
      profile->normals.push_back(ny);
    }
    profile->segment_flags[static_cast<size_t>(i - 1)] = kBuildingTrimSegmentFlag;
  }
  *top_height = 0.0f;
  *depth = 0.0f;
  return true;
}

}  // namespace

bool MakeBuildingTrimProfile(int32_t type, BuildingTrimProfile* profile, float* top_height, float* depth, float a,
                             float b, float c) {
  if (profile == nullptr || top_height == nullptr || depth == nullptr) return false;
  if (type == kBuildingTrimBevel) return MakeBevel(profile, top_height, depth, a, c);
  if (type == kBuildingTrimBox) return MakeBox(profile, top_height, depth, a, b);
  return false;
}

// A bound belongs to the level above it: exactly 57 m gives 5.0.
float BuildingHeightLevel(float height) {
  if (height < kBuildingHeightMidMetres * kWorldUnitsPerMetre) return kBuildingHeightLevelLow;
  if (height < kBuildingHeightHighMetres * kWorldUnitsPerMetre) return kBuildingHeightLevelMid;
  return kBuildingHeightLevelHigh;
}

}  // namespace maco
