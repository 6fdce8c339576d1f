// LRHDLaneSurfaceCreator: the road surface under the lanes of each lane
// group of a tile: triangle strips between the group's outermost boundary
// lines, with cap polygons where the group's start or end edge is not
// straight (lanes that begin or end inside the group). The builder
// constructs one creator per tile on its stack, runs Create once and drops
// it; the creator fills scratch lists and hands each mesh to the builder's
// element submission.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_element_records.h"

namespace lane {

class LRHDCreator;

// Sub keys of a drawn surface and the sub key that marks an open end.
inline constexpr uint32_t kLaneSurfaceSubKeyPlain = 1;
inline constexpr uint32_t kLaneSurfaceSubKeyAlt = 40;
inline constexpr uint32_t kLaneOpenEndSubKey = 162;
// A boundary with this marking code is a virtual line between lanes.
inline constexpr uint8_t kLaneVirtualMarkingCode = 250;
// Segments whose id has this bit set are passed over by the outer
// boundary search.
inline constexpr uint64_t kLaneSkippedSegmentMask = 1ull << 63;
// End points of two boundaries meet within this in x and in y.
inline constexpr double kLaneEndMatchTolerance = 1e-8;
// The least bulge of a curved start or end edge.
inline constexpr double kLaneMinEdgeBulge = 0.1;
// A cut fraction is 1 when the two across values are this close.
inline constexpr double kLaneCutFlatAcross = 0.001;
// Two cut positions are the same within these fractions.
inline constexpr double kLaneCutSameFraction = 1e-8;
inline constexpr double kLaneCutSegmentEnd = 0.99999;
// A side shorter than this counts as this long for its along values.
inline constexpr double kLaneMinSideLength = 1e-5;
// Surface vertex attributes: u and v of strips and caps, the alternative
// pair of sub key 40, and the channel of caps.
inline constexpr float kLaneSurfaceU = 39.0f / 44.0f;
inline constexpr float kLaneSurfaceV = 0.15625f;
inline constexpr float kLaneSurfaceAltU = 79.0f / 90.0f;
inline constexpr float kLaneSurfaceAltV = 0.8125f;
inline constexpr float kLaneSurfaceCapChannel = 2.0f;
// Draw kind of a surface strip; the flag bit a strip clears.
inline constexpr uint32_t kLaneSurfaceStripDrawKind = 1;
inline constexpr uint32_t kLaneSurfaceStripClearedFlag = 1u << 12;
// The element-state value of a start cap and of an end cap.
inline constexpr float kLaneStartCapValue = 0.0f;
inline constexpr float kLaneEndCapValue = 1.0f;
// The log tag of a lane group of an unexpected sub key.
inline constexpr char kLaneDataErrorTag[] = "LaneRaneDataError";

// A place on a point list: the point at `fraction` of the segment from
// point `index` to point `index + 1`.
struct LaneCutPosition {
  int32_t index = 0;
  double fraction = 0.0;
};
bool SameCutPosition(const LaneCutPosition& a, const LaneCutPosition& b);
// Lexicographic: index first, then fraction.
bool CutBefore(const LaneCutPosition& a, const LaneCutPosition& b);

// The chord frame from a to b: the across and along values of p (plan
// only); zero for a chord without plan length.
struct LaneChordFrame {
  LaneChordFrame(const veld::lnds::LaneVec3d& a, const veld::lnds::LaneVec3d& b);
  double Across(const veld::lnds::LaneVec3d& p) const;
  double Along(const veld::lnds::LaneVec3d& p) const;
  veld::lnds::LaneVec3d origin;
  double dx, dy, length;
};

// The cut where the across value of `points` in `frame` first reaches
// `threshold`, walking from the first point forward (at or above) or from
// the last backward (at or below); `fallback` when no point reaches it.
LaneCutPosition FindCutPosition(const std::vector<veld::lnds::LaneVec3d>& points, const LaneChordFrame& frame,
                                double threshold, bool fromEnd, LaneCutPosition fallback);

// The vertex attribute of a surface strip (fade 1) or a cap of a group of
// `mainKey`, `subKey`.
LaneFloat4 LaneSurfaceAttribute(uint32_t mainKey, uint32_t subKey, bool cap);

class LRHDLaneSurfaceCreator {
 public:
  using LowLevelRoadIndex = std::unordered_map<uint64_t, const veld::lnds::LaneLowLevelRoad*>;

  explicit LRHDLaneSurfaceCreator(LRHDCreator& builder);
  LRHDLaneSurfaceCreator(const LRHDLaneSurfaceCreator&) = delete;
  LRHDLaneSurfaceCreator& operator=(const LRHDLaneSurfaceCreator&) = delete;

  // Every lane group of the tile in stored order; true.
  bool Create(const veld::lnds::LndsTile& tile, const LowLevelRoadIndex& lowLevelRoads);
  // One group; false when it has no low-level road.
  bool ConstructLaneGroup(const veld::lnds::LaneGroup& group, const LowLevelRoadIndex& lowLevelRoads);
  // The surface of the current group.
  void ConstructLaneGeometry();

 private:
  using BoundarySet = std::set<std::pair<int32_t, int32_t>>;
  using Points = std::vector<veld::lnds::LaneVec3d>;

  void CollectConnections();
  const veld::lnds::LaneGroup* Neighbour(uint64_t id) const;
  void MatchEnds(const veld::lnds::LaneGroup& neighbour, bool atStart, BoundarySet& out) const;
  void ConstructCutSurfaces(const Points& last, const Points& first, const Points& start, const Points& end,
                            const veld::lnds::LaneBoundary* firstBoundary, int32_t firstPosition);
  void ConstructLaneStrips(const veld::lnds::LaneBoundary* firstBoundary, int32_t firstPosition);
  void ConstructCapSurface(Points& polygon, bool atEnd);
  void ConstructBoundaryStrip(const Points& a, const Points& b);
  void ConstructLaneStrip(const veld::lnds::LaneBoundary& a, const veld::lnds::LaneBoundary& b);
  void SubmitStrip(size_t countA, size_t countB);

  LRHDCreator& m_builder;
  std::unordered_map<uint64_t, const veld::lnds::LaneGroup*> m_groups;
  // The working state of the current group.
  const veld::lnds::LaneGroup* m_group = nullptr;
  uint32_t m_mainKey = 0;
  uint32_t m_subKey = 0;
  int32_t m_elementType = -1;
  BoundarySet m_startMatches;
  BoundarySet m_endMatches;
  bool m_startOpen = false;
  bool m_endOpen = false;
  bool m_startSplit = false;
  bool m_endSplit = false;
  // Scratch of one mesh.
  std::vector<LaneFloat3> m_positions;
  std::vector<LaneFloat4> m_textures;
  std::vector<LaneFloat3> m_normals;
  std::vector<uint32_t> m_indexes;
  std::vector<float> m_fades;
};

}  // namespace lane
