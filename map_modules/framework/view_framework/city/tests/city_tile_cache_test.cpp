// The standard plugin's tile cache in a map view over the fixture city: the
// view's standard source trims its grid table by the cache the view's
// start-up sized. While the cache has room, the tiles a pan leaves behind
// stay parked with their loaded data and come back into view without being
// asked again; a cache too small for them lets them go, and the view asks
// for them again when they come back.
#include <gtest/gtest.h>
#include <stdint.h>

#include <chrono>
#include <map>
#include <thread>

#include "map_base/core/cull/quad_cull_visitor.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/keys/grid_key.h"
#include "map_modules/config/zv_map_core_startup.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"

namespace {

using cityview::CityView;

constexpr auto kCacheBound = std::chrono::seconds(240);
constexpr auto kCachePause = std::chrono::milliseconds(1);
constexpr int32_t kCacheWidth = 512;
constexpr int32_t kCacheHeight = 256;
constexpr int32_t kCacheCommitBudgetMs = 1000;
// Far enough east that none of the city's tiles stays in view or in the
// culls' margins (world units; a level-14 tile is 16,384 wide).
constexpr double kCachePanAway = 40.0 * 16384.0;
// Frames spent away: the view's frame time passes the longest lifetime a
// grid gets (an ancestor's) with a margin, so every grid left behind has
// expired.
constexpr int32_t kCacheAwayFrames =
    static_cast<int32_t>((maco::QuadCullVisitor::kAncestorLifetimeMs + 1000) / cityview::kFrameMs) + 4;

class CityTileCacheTest : public ::testing::Test {
 protected:
  // One frame as the map view runs it: the logic half, the frame's commit
  // (whose housekeeping trims the grid tables) and the render thread's
  // resource creation.
  static void Step(CityView& view, bool moved) {
    view.Frame(moved);
    view.render()->CommitFrame(kCacheCommitBudgetMs);
    view.RenderFrame();
  }

  // Runs frames until every visible tile of the view's level is complete;
  // false when the bound passed first.
  static bool RunUntilComplete(CityView& view) {
    const auto end = std::chrono::steady_clock::now() + kCacheBound;
    while (std::chrono::steady_clock::now() < end) {
      Step(view, false);
      size_t complete = 0;
      const size_t count = view.CountAtViewLevel(&complete);
      if (count > 0 && complete == count) return true;
      std::this_thread::sleep_for(kCachePause);
    }
    return false;
  }

  static int32_t Loads(CityView& view) { return view.counters().localHits.load() + view.counters().localMisses.load(); }

  // The visible grids of the view's level by key.
  static std::map<uint64_t, const maco::GridBase*> ViewLevelGrids(CityView& view) {
    std::map<uint64_t, const maco::GridBase*> grids;
    for (const auto& grid : view.VisibleGrids()) {
      if (maco::GridKeyLevel(grid->GetGuid()) == cityview::kViewLevel) grids[grid->GetGuid()] = grid.Get();
    }
    return grids;
  }
};

TEST_F(CityTileCacheTest, TilesThatLeftTheViewComeBackFromTheCacheWhileItHasRoom) {
  struct Case {
    const char* name;
    int32_t capacity;
    bool parked;  // the tiles come back without being asked again
  };
  const Case cases[] = {{"room for every tile", 100000, true}, {"room for one tile", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CityView view;
    ASSERT_TRUE(view.Open(kCacheWidth, kCacheHeight, 2)) << view.error();
    // The view's standard source trims by the standard plugin's cache, the
    // one the view's service registry hands out.
    vitrel::SmartPtr<maco::TileCache> cache = maco::GetPluginService<maco::TileCache>(
        view.view()->GetUserServices()->serviceRegistry.get(), "standard", maco::kTileCacheInterface);
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache.Get(), view.Source()->GetTileCache());
    ASSERT_EQ(cache.Get(), view.Source()->GetGridTable(cityview::kStandardType)->GetTileCache());
    cache->SetCapacity(c.capacity);

    const cityview::Anchor& anchor = view.anchor();
    view.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
    Step(view, true);
    ASSERT_TRUE(RunUntilComplete(view));
    const std::map<uint64_t, const maco::GridBase*> before = ViewLevelGrids(view);
    ASSERT_FALSE(before.empty());

    view.PanBy(kCachePanAway);
    Step(view, true);
    for (int32_t i = 0; i < kCacheAwayFrames; ++i) Step(view, false);
    // Parked, the grids left behind are still in the table.
    if (c.parked) EXPECT_GT(view.Source()->GetGridTable(cityview::kStandardType)->Count(), before.size());

    const int32_t loadsBack = Loads(view);
    view.PanBy(-kCachePanAway);
    Step(view, true);
    ASSERT_TRUE(RunUntilComplete(view));
    const std::map<uint64_t, const maco::GridBase*> after = ViewLevelGrids(view);
    ASSERT_EQ(before.size(), after.size());
    size_t same = 0;
    for (const auto& grid : after) {
      auto found = before.find(grid.first);
      ASSERT_NE(found, before.end());
      same += found->second == grid.second;
    }
    if (c.parked) {
      // The very grids, with the data they had.
      EXPECT_EQ(before.size(), same);
      EXPECT_EQ(loadsBack, Loads(view));
    } else {
      EXPECT_GE(Loads(view) - loadsBack, static_cast<int32_t>(before.size()));
    }
    view.Close();
  }
}

}  // namespace
