// The furniture of curb lines in detailed grids: LRHDTunnelSingleCreator
// (a swept tunnel rail along the line, or a reflective sign at its start,
// by curb code) and LRHDRailBuilder (posts, post tops and two swept guard
// rails along a line).
#pragma once

#include <stdint.h>

#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/lane_element_records.h"
#include "map_lane/render/lane_profile.h"

namespace lane {

class LRHDCreator;

inline constexpr uint32_t kLaneTunnelSubKey = 35;
inline constexpr int32_t kLaneTunnelCodeFirst = 34;
inline constexpr int32_t kLaneTunnelCodeLast = 38;
inline constexpr int32_t kLaneTunnelCodeRail = 35;
inline constexpr int32_t kLaneTunnelCodeSign = 38;
inline constexpr float kLaneSignOffset = 0.2f;
inline constexpr uint32_t kLaneRailElementType = 29;
inline constexpr uint32_t kLaneRailSubKey = 46;
inline constexpr uint32_t kLaneRailDrawKind = 13;
// Every tenth point of a rail carries a post top instead of a post.
inline constexpr int32_t kLaneRailPostTopEvery = 10;

class LRHDTunnelSingleCreator {
 public:
  explicit LRHDTunnelSingleCreator(LRHDCreator& creator) : m_creator(creator) {}

  // The element type of a curb code (-1 outside 34 to 38).
  static int32_t ElementTypeOf(int32_t code);
  // Builds the furniture of `curb` for the curb code; false when nothing
  // was built.
  bool Create(const veld::lnds::LaneCurbLine& curb);
  bool createTunnelRail(const veld::lnds::LaneCurbLine& curb);
  bool createReflectiveSign(const veld::lnds::LaneCurbLine& curb, float offset);

  uint32_t mainKey = 0;
  int32_t curbCode = 0;

 private:
  void createSignCap(const std::vector<LaneFloatPair>& outline, const LaneSweepFrame& frame, float u, float v);
  float LayerValue() const;

  LRHDCreator& m_creator;
  int32_t m_elementType = 38;
};

class LRHDRailBuilder {
 public:
  using Points = std::vector<LaneFloat3>;
  enum class PostKind : uint8_t { kPost, kPostTop };

  explicit LRHDRailBuilder(LRHDCreator& creator) : m_creator(creator) {}

  // What stands at each of `count` points: a post top at every tenth point
  // and the last, posts between.
  static std::vector<PostKind> PostKinds(size_t count);
  // The whole build; nothing for fewer than two points.
  void Build(const Points& points);
  void BuildPost(const LaneFloat3& p, const LaneFloat3& q);
  // The built-in post-top mesh turned to the direction from p to q and
  // stood at p; false when nothing was submitted.
  bool BuildPostTop(const LaneFloat3& p, const LaneFloat3& q);
  void BuildRail(const Points& points, int32_t variant);

  uint32_t mainKey = 0;
  uint32_t subKey = 0;
  uint64_t lineId = 0;

 private:
  float Layer() const;

  LRHDCreator& m_creator;
  int32_t m_elementType = 2;
};

}  // namespace lane
