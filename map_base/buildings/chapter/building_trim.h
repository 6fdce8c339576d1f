// Trim profiles (the cross-sections a building's trim sweeps along its
// outline) and the mapping of a building's height to its detail level.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace maco {

// Profile types.
inline constexpr int32_t kBuildingTrimBox = 1;
inline constexpr int32_t kBuildingTrimBevel = 2;
// Trim type that also asks for roof edge lines (a bevel-less trim).
inline constexpr int32_t kBuildingTrimEdgeLines = 3;

// Flag of every profile segment made here.
inline constexpr uint8_t kBuildingTrimSegmentFlag = 2;

// Base tables.
inline constexpr float kBuildingTrimBevelSize = 2.66f;
inline constexpr float kBuildingTrimBoxSize = 4.22f;

// Heights in metres become world units with the road expansion's
// kWorldUnitsPerMetre (road_expand_constants.h).
// Height levels and their bounds in metres.
inline constexpr float kBuildingHeightLevelLow = 4.0f;
inline constexpr float kBuildingHeightLevelMid = 5.0f;
inline constexpr float kBuildingHeightLevelHigh = 6.0f;
inline constexpr float kBuildingHeightMidMetres = 57.0f;
inline constexpr float kBuildingHeightHighMetres = 114.0f;

struct BuildingTrimProfile {
  // x, y pairs: x out from the wall, y up.
  std::vector<float> points;
  // One x, y normal per point.
  std::vector<float> normals;
  std::vector<uint8_t> segment_flags;
  int32_t segment_count = 0;

  size_t point_count() const { return points.size() / 2; }
};

// Builds the profile of `type` (2 bevel, 1 box) scaled by `a`, the box's
// height by `b`, the bevel's height by `c`. True for those two types;
// false leaves the profile and the outputs untouched.
bool MakeBuildingTrimProfile(int32_t type, BuildingTrimProfile* profile, float* top_height, float* depth, float a,
                             float b, float c);

// 4.0 below 57 m, 5.0 below 114 m, else 6.0 (height in world units).
float BuildingHeightLevel(float height);

}  // namespace maco
