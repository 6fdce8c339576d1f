// LRHDCurbLineCreator: the curb lines of detailed grids (kerbs, walls,
// barriers, rails, tunnel parts, thin edge lines). Every (main key, code)
// pair of a line becomes a job of one kind, run through the shared
// builders.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_lane/data/lane_tile_model.h"

namespace lane {

class LRHDCreator;

// Job kinds.
inline constexpr int32_t kLaneCurbJobRibbon = 1;
inline constexpr int32_t kLaneCurbJobGroupFill = 2;
inline constexpr int32_t kLaneCurbJobProfile = 3;
inline constexpr int32_t kLaneCurbJobRaisedBand = 5;
inline constexpr int32_t kLaneCurbJobWall = 6;
inline constexpr int32_t kLaneCurbJobTunnel = 7;
inline constexpr int32_t kLaneCurbJobRail = 9;
inline constexpr int32_t kLaneCurbJobSegmentLine = 10;
inline constexpr int32_t kLaneCurbJobBand = 12;
inline constexpr int32_t kLaneCurbJobWideBand = 13;
inline constexpr int32_t kLaneCurbJobDoubleBand = 15;
inline constexpr int32_t kLaneCurbJobRaisedLine = 16;
inline constexpr int32_t kLaneCurbJobKerb = 18;
inline constexpr int32_t kLaneCurbJobEdgeBand = 19;
// A curb line with this code draws nothing.
inline constexpr uint8_t kLaneCurbSkipCode = 39;
inline constexpr uint8_t kLaneCurbFlaggedCode = 170;

struct LaneCurbJob {
  uint32_t mainKey = 0;
  uint32_t code = 0;
  int32_t kind = 0;
  bool operator==(const LaneCurbJob& o) const { return mainKey == o.mainKey && code == o.code && kind == o.kind; }
};

class LRHDCurbLineCreator {
 public:
  explicit LRHDCurbLineCreator(LRHDCreator& creator) : m_creator(creator) {}

  // False without a tile.
  bool Create(veld::lnds::LndsTile* tile);
  // The jobs of a curb line (its lane group fill first).
  std::vector<LaneCurbJob> Jobs(const veld::lnds::LndsTile& tile, const veld::lnds::LaneCurbLine& curb) const;
  // The job of one pair; false for pairs that make none.
  static bool JobOf(uint32_t mainKey, uint32_t code, bool flagged, bool zero, LaneCurbJob& job);

 private:
  void RunJob(const veld::lnds::LaneCurbLine& curb, const LaneCurbJob& job);
  void BuildRibbon(const veld::lnds::LaneCurbLine& curb, uint32_t mainKey, uint32_t code);
  void BuildKerb(const veld::lnds::LaneCurbLine& curb);
  float RaiseOf(uint32_t mainKey, uint32_t subKey) const;
  // The fill between the curb and the lane group its ids name.
  void BuildGroupFill(const veld::lnds::LaneCurbLine& curb);
  // The wall along the line with its two end caps.
  void BuildWall(const veld::lnds::LaneCurbLine& curb, uint32_t mainKey, uint32_t code);
  // The marking profile (kind 3) or the raised band (kind 5) along the
  // line, scaled by the style's two values.
  void BuildProfileBand(const veld::lnds::LaneCurbLine& curb, uint32_t mainKey, uint32_t code, bool raised);
  const veld::lnds::LaneGroup* GroupOf(const veld::lnds::LaneCurbLine& curb) const;
  // One flat band along the line (element type 11).
  void BuildBand(const veld::lnds::LaneCurbLine& curb, uint32_t sourceMain, uint32_t sourceSub, uint32_t mainKey,
                 uint32_t subKey, float width, float step, float raise);

  LRHDCreator& m_creator;
  const veld::lnds::LndsTile* m_tile = nullptr;
  uint32_t m_elementType = 2;
  float m_startValue = 0.0f;
  float m_endValue = 1.0f;
};

}  // namespace lane
