// Point clustering of a point style overlay: the items that lie within a
// zoom-dependent distance of another item gather into one cluster, shown
// as one extra item (the result item) at their mean position; members fly
// into the result item when they join and back out when they leave, and
// the result item glides to the new centre. There is one cluster per
// manager: every item with a neighbour within the threshold belongs to it.
//
// Positions are level-20 pixel coordinates (item coordinate type 1); items
// are moved through their position offset. Membership searches pairs in a
// uniform grid of cells at least the threshold wide (each point against
// the 3 x 3 cells around its own); the result equals the all-pairs rule.
//
// No locking of its own: the owning overlay calls it under its lock on the
// thread that lays it out.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "overlay/core/map_overlay_types.h"
#include "overlay/point/point_style_record.h"

namespace veld {

// The description record of a point style item, as the cluster
// configuration carries it: the guid by which the overlay finds the item,
// the style record its card is built from, the host's kind and id of the
// item and its free properties. Copied by value (deep copies).
class PointStyleItemData {
 public:
  static constexpr uint16_t kNoKind = 0xFFFF;
  static constexpr int64_t kNoBusinessId = -1;

  PointStyleItemData() { properties.max_load_factor(1.0f); }
  virtual ~PointStyleItemData() = default;
  PointStyleItemData(const PointStyleItemData&) = default;
  PointStyleItemData& operator=(const PointStyleItemData&) = default;
  // Back to the values of a new record.
  virtual void reset() { *this = PointStyleItemData(); }

  int32_t guid = -1;
  uint16_t kind = kNoKind;
  int64_t businessId = kNoBusinessId;
  PointStyleRecord record;
  std::unordered_map<std::string, std::string> properties;
};

struct ClusterGroupConfig {
  std::vector<PointStyleItemData> members;
  PointStyleItemData resultItemData;
  int32_t minDistance = 50;  // screen pixels at maxZoom
  int32_t minZoom = 3;
  int32_t maxZoom = 20;
};

struct ClusterPosition {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct ClusterPath {
  int32_t guid = 0;
  ClusterPosition from;
  ClusterPosition to;
};

enum ClusterAnimationKind : int32_t {
  kClusterAnimationGather = 0,
  kClusterAnimationDisperse = 1,
  kClusterAnimationMoveResult = 2,
};

struct ClusterAnimation {
  int32_t kind = kClusterAnimationGather;
  bool finished = false;
  int32_t duration = 0;
  uint64_t startTime = 0;
  std::unordered_map<int32_t, ClusterPath> paths;
  std::unordered_map<int32_t, MapOverlayItemWrap> items;
  MapOverlayItemWrap resultItem;
};

// The numbers of clustering.
inline constexpr int32_t kClusterAnimationDurationMs = 300;
inline constexpr float kClusterThresholdFactor = 4.219f;
inline constexpr double kClusterThresholdDivisor = 5.0;
inline constexpr double kClusterCentreEpsilon = 1e-8;
inline constexpr int32_t kClusterNotClustering = -1;
// Cells are this much wider than the threshold, so that a distance that
// rounds down onto the threshold in single precision is still searched.
inline constexpr double kClusterCellMargin = 1e-5;

// A copy of what a cluster manager holds, for a host's question.
struct ClusterStateCopy {
  ClusterGroupConfig config;
  std::vector<int32_t> clusteredIds;
  int32_t lastZoom = kClusterNotClustering;
  size_t animationCount = 0;
};

class MapPointClusterManager {
 public:
  MapPointClusterManager();
  ~MapPointClusterManager();
  MapPointClusterManager(const MapPointClusterManager&) = delete;
  MapPointClusterManager& operator=(const MapPointClusterManager&) = delete;

  void setClusterGroup(const ClusterGroupConfig& config, std::vector<MapOverlayItemWrap>& items,
                       MapOverlayItemWrap resultItem);
  void processClustering(float zoom, uint64_t frameTime);
  void clear();

  // The distance threshold at `zoom` for `config`.
  static float Threshold(const ClusterGroupConfig& config, float zoom);
  // The cluster of `positions` at `threshold`: every guid with another
  // within it, ascending. Fewer than two positions give none.
  void computeCluster(const std::unordered_map<int32_t, ClusterPosition>& positions, float threshold,
                      std::vector<int32_t>& out);

  // --- read by the overlay and tests
  const std::vector<int32_t>& getClusteredIds() const { return m_clusteredIds; }
  int32_t getLastZoom() const { return m_lastZoom; }
  size_t getAnimationCount() const;
  const ClusterGroupConfig& getConfig() const { return m_config; }
  void setAnimationDuration(int32_t ms) { m_animationDuration = ms; }

 private:
  void stepAnimations(uint64_t frameTime);
  bool stepAnimation(ClusterAnimation& animation, uint64_t frameTime);
  void startAnimation(int32_t kind, const std::vector<MapOverlayItemWrap>& items,
                      const std::vector<ClusterPath>& paths);
  ClusterPosition centreOf(const std::vector<int32_t>& cluster) const;
  void discardAnimations();

  ClusterGroupConfig m_config;
  std::vector<ClusterAnimation> m_animations[3];
  int32_t m_lastZoom = kClusterNotClustering;
  int32_t m_animationDuration = kClusterAnimationDurationMs;
  MapOverlayItemWrap m_resultItem;
  std::vector<int32_t> m_clusteredIds;
  std::unordered_map<int32_t, MapOverlayItemWrap> m_itemsById;
  std::unordered_map<int32_t, ClusterPosition> m_positions;
  ClusterPosition m_savedResultPosition;
  bool m_resultPositionSaved = false;

  // Reused by the membership search so that a steady pass allocates
  // nothing.
  struct GridEntry {
    int64_t cx;
    int64_t cy;
    int32_t guid;
    ClusterPosition p;
  };
  std::vector<GridEntry> m_grid;
  std::vector<int32_t> m_newCluster;
};

// Reads an item's position (type 1, with its offset) and moves it by a
// vector through its offset.
ClusterPosition ClusterItemPosition(const MapOverlayItemWrap& item);
void ClusterMoveItemBy(const MapOverlayItemWrap& item, double dx, double dy, double dz);

}  // namespace veld
