// Point clustering with plain test items: the grid membership against the
// all-pairs rule, the threshold and its boundary, one cluster of all close
// pairs, the gather and disperse transitions by frame time, the frozen
// passes during a transition, the zoom range, and groups of different
// spacing joining as the zoom falls.
#include "overlay/point/map_point_cluster_manager.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <vector>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"

namespace veld {
namespace {

class ClusterTestItem : public MapBaseOverlayItem {
 public:
  ClusterTestItem(int32_t code, bool threadSafe) : MapBaseOverlayItem(code, threadSafe) {}
  void getPosition(Coord3D<double>& out, OverlayCoordType, bool withOffset) const override {
    out = pos;
    if (withOffset) out = Coord3D<double>{pos.x + off.x, pos.y + off.y, pos.z + off.z};
  }
  void setPositionHook(const Coord3D<double>& offset, OverlayCoordType) override { off = offset; }
  Coord3D<double> pos;
  Coord3D<double> off;
};

using ClusterTestItemProxy = MapOverlayItemProxyOf<ClusterTestItem>;

// The all-pairs rule.
std::vector<int32_t> AllPairs(const std::unordered_map<int32_t, ClusterPosition>& positions, float threshold) {
  std::set<int32_t> out;
  if (positions.size() < 2) return {};
  for (const auto& a : positions) {
    for (const auto& b : positions) {
      if (a.first >= b.first) continue;
      const double dx = a.second.x - b.second.x, dy = a.second.y - b.second.y, dz = a.second.z - b.second.z;
      if (static_cast<float>(sqrt(dx * dx + dy * dy + dz * dz)) <= threshold) {
        out.insert(a.first);
        out.insert(b.first);
      }
    }
  }
  return std::vector<int32_t>(out.begin(), out.end());
}

class ClusterTest : public ::testing::Test {
 protected:
  MapOverlayItemWrap item(int32_t guid, double x, double y, double z = 0.0) {
    auto proxy = vitrel::MakeSmart<ClusterTestItemProxy>(0, false);
    proxy->impl()->setGuid(guid);
    proxy->impl()->pos = {x, y, z};
    return proxy;
  }
  static ClusterTestItem* impl(const MapOverlayItemWrap& w) { return static_cast<ClusterTestItem*>(w->getImpl()); }
  static ClusterPosition at(const MapOverlayItemWrap& w) { return ClusterItemPosition(w); }

  MapPointClusterManager m_manager;
};

TEST_F(ClusterTest, TheGridFindsWhatTheAllPairsRuleFinds) {
  uint32_t seed = 12345u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
  };
  struct Case {
    int points;
    double extent;
    float threshold;
  };
  const Case cases[] = {
      {50, 1000.0, 42.19f},
      {300, 5000.0, 120.0f},
      {300, 400.0, 5.0f},
      {200, 1e6, 30000.0f},
      {100, 100.0, 0.0f},
      {2, 10.0, 1e9f},
      // Crowded cells: dozens of points a cell, on both sides of the origin.
      {800, 200.0, 25.0f},
  };
  for (const Case& c : cases) {
    std::unordered_map<int32_t, ClusterPosition> positions;
    for (int i = 0; i < c.points; ++i) {
      // Negative coordinates too, and some points on a coarse lattice so
      // that exact distances and duplicates occur.
      double x = (next() - 0.5) * c.extent, y = (next() - 0.5) * c.extent;
      if (i % 7 == 0) x = floor(x / 10.0) * 10.0, y = floor(y / 10.0) * 10.0;
      positions[i * 3 - 100] = {x, y, i % 5 == 0 ? next() * 50.0 : 0.0};
    }
    std::vector<int32_t> grid;
    m_manager.computeCluster(positions, c.threshold, grid);
    EXPECT_EQ(AllPairs(positions, c.threshold), grid) << c.points << " points, threshold " << c.threshold;
  }
  // Points that are not finite join nothing.
  std::unordered_map<int32_t, ClusterPosition> odd = {
      {1, {0, 0, 0}}, {2, {NAN, 0, 0}}, {3, {INFINITY, 0, 0}}, {4, {1e300, 1e300, 0}}, {5, {3, 4, 0}}};
  std::vector<int32_t> grid;
  m_manager.computeCluster(odd, 5.0f, grid);
  EXPECT_EQ((std::vector<int32_t>{1, 5}), grid);
}

TEST_F(ClusterTest, ThresholdScalesWithTheZoomAndItsBoundaryClusters) {
  ClusterGroupConfig config;
  EXPECT_FLOAT_EQ(4.219f * 50.0f / 5.0f, MapPointClusterManager::Threshold(config, 20.0f));
  EXPECT_FLOAT_EQ(4.219f * 50.0f / 5.0f * 8.0f, MapPointClusterManager::Threshold(config, 17.0f));
  const float t = 40.0f;
  struct Case {
    double distance;
    bool clusters;
  };
  const Case cases[] = {{40.0, true}, {39.0, true}, {40.001, false}, {0.0, true}};
  for (const Case& c : cases) {
    std::unordered_map<int32_t, ClusterPosition> two = {{1, {100, 100, 0}}, {2, {100 + c.distance, 100, 0}}};
    std::vector<int32_t> out;
    m_manager.computeCluster(two, t, out);
    EXPECT_EQ(c.clusters ? 2u : 0u, out.size()) << c.distance;
  }
  // Fewer than two points: nothing.
  std::vector<int32_t> out;
  m_manager.computeCluster({{1, {0, 0, 0}}}, t, out);
  EXPECT_TRUE(out.empty());
}

TEST_F(ClusterTest, CloseFarApartPairsMakeOneClusterWithOneCentre) {
  std::vector<MapOverlayItemWrap> items = {item(1, 0, 0), item(2, 10, 0), item(3, 10000, 0), item(4, 10000, 30),
                                           item(5, 50000, 0)};
  MapOverlayItemWrap result = item(99, 0, 0);
  impl(result)->setItemVisible(false);
  m_manager.setClusterGroup(ClusterGroupConfig(), items, result);
  m_manager.processClustering(20.0f, 1000);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), m_manager.getClusteredIds());
  const ClusterPosition c = at(result);
  EXPECT_NEAR((0 + 10 + 10000 + 10000) / 4.0, c.x, 1e-9);
  EXPECT_NEAR(30 / 4.0, c.y, 1e-9);
  EXPECT_EQ(20, m_manager.getLastZoom());
}

TEST_F(ClusterTest, GatherAndDisperseRunOnFrameTimeAndFreezeTheCluster) {
  // Zoom 19: threshold about 84; zoom 20: about 42.
  MapOverlayItemWrap a = item(1, 0, 0), b = item(2, 70, 0), far = item(3, 5000, 0);
  std::vector<MapOverlayItemWrap> items = {a, b, far};
  MapOverlayItemWrap result = item(99, 0, 0);
  impl(result)->setItemVisible(false);
  m_manager.setClusterGroup(ClusterGroupConfig(), items, result);

  m_manager.processClustering(19.0f, 1000);
  EXPECT_EQ((std::vector<int32_t>{1, 2}), m_manager.getClusteredIds());
  EXPECT_EQ(1u, m_manager.getAnimationCount()) << "a gather; the hidden result jumped to the centre";
  EXPECT_NEAR(35.0, at(result).x, 1e-9);

  // The first step shows the members and hides the result; nothing moves.
  m_manager.processClustering(19.0f, 2000);
  EXPECT_TRUE(impl(a)->isItemVisible());
  EXPECT_FALSE(impl(result)->isItemVisible());
  EXPECT_NEAR(0.0, at(a).x, 1e-9);
  // Halfway at 150 ms; passes are frozen meanwhile (at zoom 12 the far item
  // would join).
  m_manager.processClustering(12.0f, 2150);
  EXPECT_NEAR(17.5, at(a).x, 1e-6);
  EXPECT_NEAR(52.5, at(b).x, 1e-6);
  EXPECT_EQ((std::vector<int32_t>{1, 2}), m_manager.getClusteredIds());
  // At 300 ms the members hide and the result shows at their mean.
  m_manager.processClustering(19.0f, 2300);
  EXPECT_EQ(0u, m_manager.getAnimationCount());
  EXPECT_FALSE(impl(a)->isItemVisible());
  EXPECT_FALSE(impl(b)->isItemVisible());
  EXPECT_TRUE(impl(result)->isItemVisible());
  EXPECT_NEAR(35.0, at(a).x, 1e-9);
  EXPECT_NEAR(35.0, at(result).x, 1e-9);

  // A steady pass moves nothing; then the far item comes close: it joins
  // and the result glides to the mean of the recorded positions.
  m_manager.processClustering(19.0f, 2400);
  EXPECT_EQ(0u, m_manager.getAnimationCount());
  impl(far)->pos = {100, 0, 0};
  m_manager.processClustering(19.0f, 2500);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), m_manager.getClusteredIds());
  EXPECT_EQ(2u, m_manager.getAnimationCount()) << "a gather and a move of the result";
  for (uint64_t t : {2600u, 2900u}) m_manager.processClustering(19.0f, t);
  EXPECT_EQ(0u, m_manager.getAnimationCount());
  EXPECT_NEAR((0 + 70 + 100) / 3.0, at(result).x, 1e-6);

  // Zoom 20 halves the threshold: A (70 from B) leaves and flies back to its
  // own position; B and the far item stay, the result moves to their mean.
  m_manager.processClustering(20.0f, 3000);
  EXPECT_EQ((std::vector<int32_t>{2, 3}), m_manager.getClusteredIds());
  EXPECT_EQ(2u, m_manager.getAnimationCount()) << "a disperse and a move of the result";
  for (uint64_t t : {3100u, 3400u}) m_manager.processClustering(20.0f, t);
  EXPECT_TRUE(impl(a)->isItemVisible());
  EXPECT_NEAR(0.0, at(a).x, 1e-6);
  EXPECT_TRUE(impl(result)->isItemVisible());
  EXPECT_NEAR(85.0, at(result).x, 1e-6);
}

TEST_F(ClusterTest, LeavingTheZoomRangeShowsTheMembersAndComingBackGathersAgain) {
  ClusterGroupConfig config;
  config.minZoom = 10;
  config.maxZoom = 18;
  MapOverlayItemWrap a = item(1, 0, 0), b = item(2, 40, 0);
  std::vector<MapOverlayItemWrap> items = {a, b};
  MapOverlayItemWrap result = item(99, 0, 0);
  impl(result)->setItemVisible(false);
  m_manager.setClusterGroup(config, items, result);
  // At the bounds clustering runs.
  m_manager.processClustering(18.0f, 1000);
  EXPECT_EQ(2u, m_manager.getClusteredIds().size());
  for (uint64_t t : {1100u, 1400u}) m_manager.processClustering(18.0f, t);
  EXPECT_TRUE(impl(result)->isItemVisible());
  // Just outside: the result hides, the members show, the cluster is
  // forgotten; later frames outside do nothing.
  m_manager.processClustering(18.5f, 1500);
  EXPECT_FALSE(impl(result)->isItemVisible());
  EXPECT_TRUE(impl(a)->isItemVisible());
  EXPECT_TRUE(m_manager.getClusteredIds().empty());
  EXPECT_EQ(kClusterNotClustering, m_manager.getLastZoom());
  impl(a)->setItemVisible(false);
  m_manager.processClustering(19.0f, 1600);
  EXPECT_FALSE(impl(a)->isItemVisible()) << "nothing done outside the range";
  impl(a)->setItemVisible(true);
  // Back inside at the lower bound: the pair gathers again.
  m_manager.processClustering(10.0f, 1700);
  EXPECT_EQ(2u, m_manager.getClusteredIds().size());
  EXPECT_EQ(1u, m_manager.getAnimationCount());
}

TEST_F(ClusterTest, NothingWithoutItemsOrWithoutAResultItem) {
  m_manager.processClustering(15.0f, 1000);
  EXPECT_EQ(kClusterNotClustering, m_manager.getLastZoom());
  std::vector<MapOverlayItemWrap> items = {item(1, 0, 0), item(2, 1, 0), MapOverlayItemWrap()};
  m_manager.setClusterGroup(ClusterGroupConfig(), items, MapOverlayItemWrap());
  m_manager.processClustering(20.0f, 1000);
  EXPECT_TRUE(m_manager.getClusteredIds().empty());
  EXPECT_EQ(0u, m_manager.getAnimationCount());
  m_manager.clear();
  EXPECT_EQ(50, m_manager.getConfig().minDistance);
}

TEST_F(ClusterTest, GroupsOfDifferentSpacingJoinAsTheZoomFalls) {
  // 1,000 items in 100 groups of ten on a line, far apart from each other:
  // half with 300 units between neighbours (dense), half with 3,000.
  // Thresholds: about 169 at zoom 18, 1,350 at 15, 10,800 at 12.
  std::vector<MapOverlayItemWrap> items;
  std::set<int32_t> dense;
  for (int g = 0; g < 100; ++g) {
    const double spacing = g % 2 == 0 ? 300.0 : 3000.0;
    for (int k = 0; k < 10; ++k) {
      const int32_t guid = g * 10 + k;
      items.push_back(item(guid, g * 1e6 + k * spacing, g * 7.0));
      if (g % 2 == 0) dense.insert(guid);
    }
  }
  struct Case {
    float zoom;
    size_t members;
    bool onlyDense;
  };
  const Case cases[] = {{18.0f, 0, false}, {15.0f, 500, true}, {12.0f, 1000, false}};
  for (const Case& c : cases) {
    MapPointClusterManager manager;
    MapOverlayItemWrap result = item(-5, 0, 0);
    impl(result)->setItemVisible(false);
    for (auto& i : items) impl(i)->off = {}, impl(i)->setItemVisible(true);
    manager.setClusterGroup(ClusterGroupConfig(), items, result);
    manager.processClustering(c.zoom, 1000);
    EXPECT_EQ(c.members, manager.getClusteredIds().size()) << c.zoom;
    if (c.onlyDense) {
      for (int32_t guid : manager.getClusteredIds()) EXPECT_EQ(1u, dense.count(guid)) << guid;
    }
    if (c.members == 0) continue;
    for (uint64_t t : {1016u, 1316u}) manager.processClustering(c.zoom, t);
    double mx = 0, my = 0;
    for (int32_t guid : manager.getClusteredIds()) {
      mx += impl(items[guid])->pos.x;
      my += impl(items[guid])->pos.y;
      EXPECT_FALSE(impl(items[guid])->isItemVisible());
    }
    EXPECT_TRUE(impl(result)->isItemVisible());
    EXPECT_NEAR(mx / c.members, at(result).x, 1e-3);
    EXPECT_NEAR(my / c.members, at(result).y, 1e-6);
  }
}

}  // namespace
}  // namespace veld
