// One engine with its view and device, its frames run on the GL thread
// while host threads create, change, re-sort, add and remove overlays of
// the view through the engine's overlay facade (polylines, turn arrows and
// a route; these calls are commands the view's logic frames apply), ask
// their junction views for a data add and a hit test (queries the frames
// run while the host waits), add,
// change and remove markers of a 5,000-marker overlay by commands, read
// them, tap, and switch labels and POI filters, with the host's reads in
// between. Every
// host thread runs a bounded number of rounds; the GL thread renders until
// they are done.
// Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/overlay_facade.h"
#include "engine/veld_orvo_engine.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/map_controller.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"

namespace {

constexpr int32_t kStressEngineId = 310;
constexpr int32_t kStressSide = 64;
constexpr int32_t kStressDensity = 2;
constexpr int kStressHostThreads = 2;
constexpr int kStressRounds = 30;
// Host overlays each host thread keeps while it runs.
constexpr int kStressOverlaysPerThread = 3;
// The world centre in level-20 units, and a step between polyline points.
constexpr double kStressCentre = 134217728.0;
constexpr double kStressStep = 256.0;
constexpr int kStressLinePoints = 8;
constexpr int32_t kStressPriorities = 7;
// The markers' overlay: this many set up before the hosts start, spread on
// a square grid around the centre; each host round adds and removes a few.
// Adding to a sorted overlay walks its list per item, so the count is kept
// where the set-up stays a few seconds under ThreadSanitizer (the markers
// are added in one call).
constexpr int kStressMarkers = 5000;
constexpr int kStressMarkerColumns = 71;
constexpr int kStressMarkersPerRound = 4;
// Each host asks its junction view every this many rounds (each query
// waits for a frame).
constexpr int kStressJunctionEvery = 5;
// The host's single tap: a click (gesture type 5) at the surface's middle.
constexpr int32_t kStressTapGesture = 5;
constexpr float kStressTapTolerance = 8.0f;

veld::MapOverlayItemWrap StressMarker(veld::CMapOverlaysOperatorImpl* facet, int code) {
  veld::MapOverlayItemWrap item = facet->createOverlayItem(veld::kMapOverlayItemTypePoint, code, true);
  if (!item) return item;
  auto* point = static_cast<veld::MapPointOverlayItem*>(item->getImpl());
  const veld::Coord3D<double> at{kStressCentre + kStressStep * (code % kStressMarkerColumns),
                                 kStressCentre + kStressStep * (code / kStressMarkerColumns), 0.0};
  point->setPosition(at, veld::kOverlayCoordWorld20, true);
  return item;
}

orvo_app::PolylineOptions StressLine(int round) {
  orvo_app::PolylineOptions options;
  options.firstWidth = 4.0f;
  options.secondWidth = 2.0f;
  options.firstColor = static_cast<int32_t>(0xFF2E7DF7u);
  options.secondColor = static_cast<int32_t>(0xFF123A80u);
  for (int i = 0; i < kStressLinePoints; ++i) {
    options.points.push_back({kStressCentre + kStressStep * i, kStressCentre + kStressStep * (round % 5), 0.0});
    options.colors.push_back(i);
    options.sideColors.push_back(i);
  }
  options.visible = static_cast<uint8_t>(round % 3 != 0);
  return options;
}

TEST(EngineOverlayStressMtTest, HostOverlayCallsRaceTheViewsFrames) {
  veld::maptest::MapLogCapture log;
  devkit::HeadlessEglOptions egl_options;
  egl_options.width = kStressSide;
  egl_options.height = kStressSide;
  devkit::HeadlessEgl egl;
  ASSERT_TRUE(egl.Init(egl_options));
  OrvoControllerHub hub;
  ASSERT_TRUE(hub.getController()->initialize(veld::MapEnv()));
  auto engine = std::make_unique<VeldOrvoEngine>(false);
  engine->viewBinding().setHubForTest(&hub);
  EngineInitRecord record;
  engine->init(&record);
  engine->createEngineWithFrame(kStressEngineId, 0, 0, kStressSide, kStressSide, kStressSide, kStressSide,
                                kStressDensity);
  ASSERT_TRUE(engine->isEngineCreated(kStressEngineId));
  orvo_app::OverlayFacade* facade = engine->getGlOverlayMgrPtr(kStressEngineId);
  ASSERT_NE(nullptr, facade);
  // The route stays in the view for the whole run; the hosts change it.
  // Overlays come as the host's bridge makes them: the engine's create,
  // the caller owning the wrapper.
  std::unique_ptr<orvo_app::RouteOverlayWrapper> route(
      static_cast<orvo_app::RouteOverlayWrapper*>(engine->createOverlay(kStressEngineId, orvo_app::kOverlayKindRoute)));
  ASSERT_NE(nullptr, route);
  facade->addGLOverlay(route.get());
  veld::CMapOverlaysOperatorImpl* facet = facade->facet();
  veld::MapOverlayWrap markers = facet->createOverlay(veld::kMapOverlayTypePoint, true);
  ASSERT_TRUE(markers);
  std::vector<veld::MapOverlayItemWrap> city;
  for (int i = 0; i < kStressMarkers; ++i) {
    city.push_back(StressMarker(facet, i));
    ASSERT_TRUE(city.back());
  }
  markers->addItem(city);
  ASSERT_EQ(kStressMarkers, markers->getItemCount());
  facet->addOverlay(markers);
  // One frame before the hosts start: the view is set up.
  engine->render(kStressEngineId);

  std::atomic<int> running{kStressHostThreads};
  std::atomic<int> refused{0};
  std::atomic<int> removed{0};
  std::vector<std::thread> hosts;
  for (int t = 0; t < kStressHostThreads; ++t) {
    hosts.emplace_back([&, t] {
      std::vector<std::unique_ptr<orvo_app::OverlayWrapper>> mine;
      // A junction view in the view for the whole run: its data add and
      // hit test answer from the logic thread (queries the frames run).
      std::unique_ptr<orvo_app::VectorOverlayWrapper> junction(static_cast<orvo_app::VectorOverlayWrapper*>(
          engine->createOverlay(kStressEngineId, orvo_app::kOverlayKindVectorJunction)));
      if (junction != nullptr) facade->addGLOverlay(junction.get());
      const uint8_t junctionData[4] = {1, 2, 3, 4};
      for (int round = 0; round < kStressRounds; ++round) {
        if (junction != nullptr && round % kStressJunctionEvery == t) {
          orvo_app::VectorConfigRecord config;
          config.width = config.height = kStressSide / 2;
          (void)junction->addVectorData(config, junctionData, static_cast<int32_t>(sizeof junctionData));
          (void)junction->hitTest();
        }
        if (mine.size() < static_cast<size_t>(kStressOverlaysPerThread)) {
          if ((round + t) % 2 == 0) {
            std::unique_ptr<orvo_app::PolylineOverlayWrapper> line(static_cast<orvo_app::PolylineOverlayWrapper*>(
                engine->createOverlay(kStressEngineId, orvo_app::kOverlayKindPolyline)));
            if (line != nullptr && !line->setPolyline(StressLine(round))) refused.fetch_add(1);
            mine.push_back(std::move(line));
          } else {
            mine.emplace_back(engine->createOverlay(kStressEngineId, orvo_app::kOverlayKindTurnArrow));
          }
          if (mine.back() != nullptr) facade->addGLOverlay(mine.back().get());
        }
        for (auto& overlay : mine) {
          if (overlay == nullptr) continue;
          overlay->setOverlayPriority((round + t) % kStressPriorities);
          overlay->setVisible(round % 2 == 0);
          overlay->setMinDisplayLevel(3.0);
          overlay->setMaxDisplayLevel(20.0);
          (void)overlay->getCount();
          (void)overlay->isVisible();
          (void)overlay->getOverlayPriority();
        }
        route->setLineWidthScale(1.0f + static_cast<float>(round % 4) * 0.25f);
        route->setShowArrow(round % 2 == 0);
        route->setSelectStatus((round + t) % 2 == 0);
        route->setHighlightType(round % 3);
        (void)route->getOverlayPriority();
        facade->sortAllGLOverlay();
        // The host adds, changes and removes markers of the view: commands
        // of the view, like its overlay calls.
        std::vector<veld::MapOverlayItemWrap> added;
        for (int m = 0; m < kStressMarkersPerRound; ++m) {
          const int code = kStressMarkers + (t * kStressRounds + round) * kStressMarkersPerRound + m;
          veld::MapOverlayItemWrap item = StressMarker(facet, code);
          if (item) added.push_back(item);
        }
        veld::MapOverlayItemWrap first = added.empty() ? nullptr : added.front();
        orvo_app::PostItemsAdd(markers, std::move(added));
        const int32_t changed = (t * kStressRounds + round) % kStressMarkers;
        orvo_app::PostOverlayChange(markers, [changed, round](veld::MapBaseOverlay* o) {
          veld::MapOverlayItemWrap item = o->getItemAt(changed);
          if (!item) return;
          item->setItemVisible(round % 2 == 0);
          item->setAlpha(round % 3 == 0 ? 0.5 : 1.0);
        });
        orvo_app::PostItemChange(markers, first, [round](veld::MapBaseOverlayItem* item) {
          item->setClickable(round % 2 == 0);
          item->setItemDisplay(round % 3 != 0);
        });
        // The index is always inside the list (it never shrinks below the
        // markers set up first), so every removal removes one.
        orvo_app::PostItemRemoveAt(markers, round % kStressMarkers);
        removed.fetch_add(1);
        // The host's reads of what the frames left.
        (void)markers->getItemCount();
        if (first) {
          (void)first->isItemVisible();
          (void)first->isClickable();
          (void)first->isItemDisplay();
        }
        OrvoGestureTapRecord tap;
        tap.type = kStressTapGesture;
        tap.value1 = 1.0f;
        tap.value2 = kStressSide / 2.0f;
        tap.value3 = kStressSide / 2.0f;
        tap.value4 = kStressTapTolerance;
        engine->addGestureMessage(kStressEngineId, &tap);
        // The host's label and POI calls.
        engine->setLabelEnable(kStressEngineId, round % 4 != 0);
        engine->setNaviLabelEnable(kStressEngineId, round % 2 == 0, 0, 0);
        const std::string keyword = t == 0 ? "park" : "river";
        if (round % 3 == 0) {
          OrvoPoiFilterRecord filter;
          filter.filterType = t + 1;
          filter.keyword = keyword;
          engine->addPoiFilter(kStressEngineId, t + 1, keyword, &filter);
        } else if (round % 3 == 1) {
          engine->removePoiFilter(kStressEngineId, t + 1, keyword);
        }
        if (round % 5 == 4 && !mine.empty()) {
          // The host lets go of an overlay: it leaves the view first.
          facade->removeGLOverlay(mine.front().get());
          mine.erase(mine.begin());
        }
      }
      for (auto& overlay : mine) {
        if (overlay != nullptr) facade->removeGLOverlay(overlay.get());
      }
      if (junction != nullptr) facade->removeGLOverlay(junction.get());
      running.fetch_sub(1);
    });
  }
  // The GL thread renders while the hosts call, then once more after them.
  int frames = 0;
  while (running.load() > 0 || frames == 0) {
    engine->render(kStressEngineId);
    ++frames;
  }
  for (auto& host : hosts) host.join();
  engine->render(kStressEngineId);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(0, refused.load());
  // Only the route and the markers are left in the view.
  EXPECT_EQ(2, facet->getOverlayCount());
  EXPECT_EQ(kStressHostThreads * kStressRounds, removed.load());
  EXPECT_EQ(kStressMarkers + kStressHostThreads * kStressRounds * kStressMarkersPerRound - removed.load(),
            markers->getItemCount());
  facade->removeGLOverlay(route.get());
  facet->removeOverlay(markers);
  engine.reset();
}

}  // namespace
