// LRHDLaneGroupKerbCreator: kerbs along the outer boundaries of every lane
// group of a detailed grid: the three-point kerb profile in grid type 14,
// and in grid type 13 the kerb profile that ramps down into a lowered
// profile where the boundary's marking codes ask for it.
#pragma once

#include <stdint.h>

#include "map_lane/data/lane_tile_model.h"

namespace lane {

class LRHDCreator;

inline constexpr uint32_t kLaneKerbStyleMainKey = 71012;
inline constexpr uint32_t kLaneKerbStyleSubKey = 22;
inline constexpr uint32_t kLaneKerbElementType = 28;
inline constexpr float kLaneKerbLayer = 0.02f;
inline constexpr double kLaneKerbPointDistance = 1.0;

// What the marking codes of a boundary segment ask of its kerb.
struct LaneKerbCodes {
  bool startRamp = false;
  bool endRamp = false;
  bool steepRamp = false;
};

class LRHDLaneGroupKerbCreator {
 public:
  explicit LRHDLaneGroupKerbCreator(LRHDCreator& creator) : m_creator(creator) {}

  bool CreateKerbs(const veld::lnds::LndsTile& tile);
  void SweepLaneGroupKerbs(const veld::lnds::LaneGroup& group);
  // False when the segment's codes ask for no kerb.
  static bool ReadKerbCodes(uint32_t mainKey, const veld::lnds::LaneBoundarySegment& segment, LaneKerbCodes& codes);

 private:
  void SweepBoundary(const veld::lnds::LaneGroup& group, const veld::lnds::LaneBoundary& boundary, int32_t side);

  LRHDCreator& m_creator;
};

}  // namespace lane
