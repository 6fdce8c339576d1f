// LRHDRaisedBandCreator: thin raised bands of element type 58 (render mode
// 31) or 59 along the outline runs of road areas listed in the tile's
// look-up entries and along the lane lines that carry sub key 174. Band
// ends that meet within 0.1 of an earlier end at another height are moved
// onto it through LaneBandEndIndex, so neighbouring bands join.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_mesh_helpers.h"
#include "map_lane/render/lane_profile.h"

namespace lane {

class LRHDCreator;
struct LaneProfile;

inline constexpr uint32_t kLaneRaisedBandMainKey = 20033;
inline constexpr uint32_t kLaneRaisedBandSubKey = 2;
inline constexpr uint32_t kLaneRaisedBandTypeLowLevel = 58;
inline constexpr uint32_t kLaneRaisedBandType = 59;
inline constexpr uint8_t kLaneRaisedBandLineCode = 174;
inline constexpr uint8_t kLaneRaisedBandSkippedItemCode = 176;
// Band ends closer than this are welded.
inline constexpr float kLaneRaisedBandWeld = 0.1f;
// The end index rebuilds its tree after this many insertions.
inline constexpr uint32_t kLaneBandEndRebuildAfter = 399;

// A 3-d k-d tree of band end points, grown by insertion and rebuilt
// balanced every 400th insertion.
class LaneBandEndIndex {
 public:
  void Insert(const LaneVec3f& point);
  // The nearest inserted point, (0, 0, 0) when there is none.
  LaneVec3f Nearest(const LaneVec3f& query) const;
  size_t Size() const { return m_points.size(); }
  uint32_t Rebuilds() const { return m_rebuilds; }
  uint32_t InsertsSinceBuild() const { return m_sinceBuild; }

 private:
  struct Node {
    LaneVec3f point;
    double lower[3];
    double upper[3];
    int32_t left = -1;
    int32_t right = -1;
  };
  void Rebuild();
  int32_t BuildRange(std::vector<LaneVec3f>& points, size_t a, size_t b, int32_t depth);
  void Search(int32_t node, int32_t depth, const LaneVec3f& query, double& best, int32_t& found) const;

  std::vector<LaneVec3f> m_points;
  std::vector<Node> m_nodes;
  int32_t m_root = -1;
  uint32_t m_sinceBuild = 0;
  uint32_t m_rebuilds = 0;
};

// The stretches of a line (fractions of its length) that no covered range
// reaches: ranges sorted by start between the sentinels (-1, 0) and (1, 2),
// gaps longer than 1e-5.
std::vector<std::pair<float, float>> LaneBandGaps(std::vector<std::pair<float, float>> covered);

class LRHDRaisedBandCreator {
 public:
  explicit LRHDRaisedBandCreator(LRHDCreator& creator) : m_creator(creator) {}
  // `modeSwitch`: set when the tile is not built in render mode 31. False
  // only without a tile.
  bool Create(const veld::lnds::LndsTile* tile, bool modeSwitch);

  const LaneBandEndIndex& Ends() const { return m_ends; }

 private:
  void BuildAreaBands(const veld::lnds::LaneRoadArea& area, const veld::lnds::LaneLookupEntry& entry);
  void BuildLineBand(const veld::lnds::LaneGroup& group, const veld::lnds::LaneBoundary& line, bool right);
  // Moves `point` onto a stored end within the weld distance at another
  // height, then stores it.
  void Snap(LaneVec3f& point);
  // Sweeps the visible stretches of `points` with the band profile.
  void Submit(const std::vector<LaneVec3f>& points, size_t profile, uint64_t linkId,
              const std::vector<std::pair<float, float>>& gaps, bool areaBand);

  LRHDCreator& m_creator;
  bool m_modeSwitch = true;
  LaneBandEndIndex m_ends;
  std::unordered_map<uint64_t, size_t> m_areas;
};

}  // namespace lane
