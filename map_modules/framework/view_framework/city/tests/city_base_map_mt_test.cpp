// An online run of the base-map view with its worker threads: the tiles
// come from the loopback tile server through the data service's threads,
// are expanded on the view's pool while the logic thread lays frames out,
// styles them and draws them; the drawn frame, straight down between the
// park's south-east corner and the river, shows the park and the river
// where the map state's conversion puts them. Run under ThreadSanitizer in
// CI.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule_factory.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/base/state_machine.h"

namespace {

constexpr int32_t kOnlineMapSide = 512;
constexpr int32_t kOnlineMapThreads = 2;
constexpr auto kOnlineMapBound = std::chrono::seconds(600);
constexpr auto kOnlineMapPause = std::chrono::milliseconds(1);
constexpr int kOnlineMapTolerance = 3;
// Probes this close to a main road's axis (pixels) may fall on the road.
constexpr int32_t kOnlineMapRoadClearance = 8;
constexpr uint32_t kOnlineMapWater = 0xA8D4F5;
constexpr uint32_t kOnlineMapPark = 0xCDE8C4;

TEST(CityBaseMapMtTest, AnOnlineRunDrawsTheParkAndTheRiverWhereTheyAre) {
  cityview::CityView view;
  ASSERT_TRUE(view.Open(kOnlineMapSide, kOnlineMapSide, kOnlineMapThreads, true)) << view.error();
  const cityview::Anchor& anchor = view.anchor();
  const bmd::FixtureCity city(cityview::kCitySeed);
  ASSERT_TRUE(cityview::LookAtParkAndRiver(view, city));
  view.Frame(true);
  const auto end = std::chrono::steady_clock::now() + kOnlineMapBound;
  bool settled = false;
  while (!settled && std::chrono::steady_clock::now() < end) {
    view.Frame(false);
    view.DrawFrame();
    size_t complete = 0;
    const size_t count = view.CountAtViewLevel(&complete);
    settled = count > 0 && complete == count;
    std::this_thread::sleep_for(kOnlineMapPause);
  }
  ASSERT_TRUE(settled);
  // One more frame lays the settled tiles out and draws them.
  view.Frame(false);
  view.DrawFrame();
  const std::vector<uint8_t> image = view.ReadSurface();
  ASSERT_EQ(image.size(), static_cast<size_t>(kOnlineMapSide) * kOnlineMapSide * 4);

  // The park a sixteenth of its side in from its south-east corner and the
  // river's middle between its banks at each of its points.
  struct OnlineProbe {
    bmd::FixtureCity::Point at;
    uint32_t colour;
  };
  std::vector<OnlineProbe> probes;
  for (const bmd::FixtureCity::Area& area : city.areas()) {
    const size_t n = area.ring.size();
    if (area.name == "Central Park") {
      probes.push_back(
          {{(area.ring[0].x + 15 * area.ring[2].x) / 16, (area.ring[0].y + 15 * area.ring[2].y) / 16}, kOnlineMapPark});
    } else if (area.name == "Silver River") {
      for (size_t i = 0; i < n / 2; ++i) {
        probes.push_back(
            {{(area.ring[i].x + area.ring[n - 1 - i].x) / 2, (area.ring[i].y + area.ring[n - 1 - i].y) / 2},
             kOnlineMapWater});
      }
    }
  }
  auto screenOf = [&](const bmd::FixtureCity::Point& at, int32_t* x, int32_t* y) {
    vitrel::Vector3d world;
    vitrel::Vector3f screen;
    if (!cityview::CityPointInView(anchor, static_cast<double>(at.x), static_cast<double>(at.y), &world) ||
        !view.camera()->worldToScreen(world, screen)) {
      return false;
    }
    *x = static_cast<int32_t>(screen.x);
    *y = static_cast<int32_t>(screen.y);
    return true;
  };
  // Main roads cross the river on bridges: probes on them are left out.
  std::vector<int32_t> roadColumns;
  std::vector<int32_t> roadRows;
  for (const bmd::FixtureCity::Road& road : city.roads()) {
    int32_t x = 0;
    int32_t y = 0;
    if (!road.main || road.points.size() < 2 || !screenOf(road.points.front(), &x, &y)) continue;
    if (road.points.front().x == road.points.back().x) {
      roadColumns.push_back(x);
    } else {
      roadRows.push_back(y);
    }
  }
  auto nearMainRoad = [&](int32_t x, int32_t y) {
    for (int32_t column : roadColumns) {
      if (abs(x - column) <= kOnlineMapRoadClearance) return true;
    }
    for (int32_t row : roadRows) {
      if (abs(y - row) <= kOnlineMapRoadClearance) return true;
    }
    return false;
  };
  int onScreen[2] = {0, 0};
  for (const OnlineProbe& probe : probes) {
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(screenOf(probe.at, &x, &y));
    if (x < 0 || y < 0 || x >= kOnlineMapSide || y >= kOnlineMapSide) continue;
    if (nearMainRoad(x, y)) continue;
    ++onScreen[probe.colour == kOnlineMapPark ? 0 : 1];
    const uint8_t* pixel = &image[(static_cast<size_t>(y) * kOnlineMapSide + static_cast<size_t>(x)) * 4];
    for (int c = 0; c < 3; ++c) {
      const int want = static_cast<int>((probe.colour >> (16 - 8 * c)) & 0xFF);
      EXPECT_LE(abs(static_cast<int>(pixel[c]) - want), kOnlineMapTolerance) << x << "," << y << " channel " << c;
    }
  }
  EXPECT_EQ(1, onScreen[0]) << "the park is in view";
  EXPECT_GT(onScreen[1], 0) << "the river is in view";
  view.Close();
}

// While the city's tiles load and expand on the view's pool, the logic
// thread switches the render pipeline every frame: the pipeline level goes
// between the basic level and a lit one (the creator selector swaps the
// effect tables and the layout rules are filled again on each change) and
// the creator family the other way. The view pans across the city first,
// so that tiles keep coming into view and expanding while it switches;
// beside the pool a thread of the test makes area effects and line rules
// through the view's creators all along, without any hand-over to the
// logic thread. The areas' effects take the level the frame published and
// the creator set the selector published last, the rules come from the
// table the factory published (ThreadSanitizer sees no race), every call
// gets its object, and the tiles still settle.
TEST(CityBaseMapMtTest, ThePipelineSwitchedEveryFrameWhileTheAreasExpandIsReadFromTheFrame) {
  constexpr int32_t kLitLevel = maco::kPipelineLevelBasic | maco::kPipelineLevelAdvancedBit;
  // The pan: from this far west of the anchor, by this step a frame.
  constexpr double kPanStart = -20000.0;
  constexpr double kPanStep = 500.0;
  constexpr int kPanFrames = 80;
  struct Switched {
    int32_t id;
    int32_t even;
    int32_t odd;
  };
  const Switched switched[] = {
      {maco::kIntStateRenderEffect, maco::kPipelineLevelBasic, kLitLevel},
      {maco::kIntStateCreatorFamily, 0, 1},
  };
  cityview::CityView view;
  ASSERT_TRUE(view.Open(kOnlineMapSide, kOnlineMapSide, kOnlineMapThreads, true)) << view.error();
  const vitrel::SmartPtr<maco::StyleObjectCreator> creator =
      maco::StyleObjectCreator::Find(maco::FindComponentTable(view.render()));
  const vitrel::SmartPtr<maco::LayoutRuleFactory> rules =
      maco::LayoutRuleFactory::Find(maco::FindComponentTable(view.render()));
  ASSERT_TRUE(creator);
  ASSERT_TRUE(rules);
  for (const Switched& s : switched) view.states()->SetInt(s.id, s.even);
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::atomic<int> missed{0};
  std::thread maker([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const vitrel::SmartPtr<vitrel::RefCounted> effect = creator->CreateEffect(maco::kAreaParamKind, 0, 0);
      const vitrel::SmartPtr<maco::LayoutRule> rule = rules->Create(maco::kRuleEntryLine, maco::kRuleTypeLine);
      if (dynamic_cast<maco::PolygonRenderEffect*>(effect.Get()) == nullptr || !rule) {
        missed.fetch_add(1, std::memory_order_relaxed);
      }
      calls.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::yield();
    }
  });
  const cityview::Anchor& anchor = view.anchor();
  view.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  view.PanBy(kPanStart);
  view.Frame(true);
  const auto end = std::chrono::steady_clock::now() + kOnlineMapBound;
  int frame = 0;
  bool settled = false;
  while (!settled && std::chrono::steady_clock::now() < end) {
    ++frame;
    for (const Switched& s : switched) view.states()->SetInt(s.id, frame % 2 == 0 ? s.even : s.odd);
    const bool panning = frame <= kPanFrames;
    if (panning) view.PanBy(kPanStep);
    view.Frame(panning);
    view.RenderFrame();
    size_t complete = 0;
    const size_t count = view.CountAtViewLevel(&complete);
    settled = !panning && count > 0 && complete == count;
    std::this_thread::sleep_for(kOnlineMapPause);
  }
  stop.store(true, std::memory_order_relaxed);
  maker.join();
  EXPECT_TRUE(settled);
  EXPECT_GT(frame, kPanFrames);
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(0, missed.load());
  view.Close();
}

}  // namespace
