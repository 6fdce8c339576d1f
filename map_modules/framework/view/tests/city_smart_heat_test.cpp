// The heat of a smart-map scene drawn over the fixture city: the scene's
// heat points come from the loopback map service with the scene, its
// culling collects the visible ones into the view's heat node
// ("layout_3dheat" of the view's layout tree) and the node draws them in
// the frame. Read back from the headless surface.
#include <gtest/gtest.h>
#include <stdint.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_smartmap.h"
#include "map_data/sqlite/sqlite_blob_storage.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/checksum.h"
#include "qtk/tests/temp_dir.h"
#include "render/framework/layout/layout_pass.h"
#include "render/math/camera.h"
#include "smartmap/scene/smart_kml_scene.h"
#include "smartmap/smart_heat_node.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_smart_heat {
namespace {

using cityview::CityView;

constexpr int32_t kSide = 512;
constexpr float kZoom = 16.0f;
constexpr int32_t kEngineId = 4;
constexpr int32_t kDynamicSceneId = 34;
constexpr char kScenePath[] = "/ws/mps/scene";
constexpr char kSceneKey[] = "fixture_city";
constexpr char kLayerPath[] = "/ws/mps/opentile";
constexpr int kChannelTolerance = 8;
// The fixture's heat points carry the heat style key of the default map
// styles.
constexpr int64_t kFixtureHeatStyle = bmd::kFixtureSmartHeatStyle;
// The gradient stops of that style in the default styles.
constexpr int32_t kDefaultHeatStops = 5;
// Radius of the test style in metres (about 63 pixels at zoom 16).
constexpr int32_t kRadiusMetres = 150;
// World units per pixel at zoom 16.
constexpr double kUnitsPerPixelZ16 = 16.0;
// Pixels of margin around the screen within which heat points count.
constexpr double kMarginPixels = 120.0;

std::string Envelope(const std::string& payload) {
  std::string text(4 * ((payload.size() + 2) / 3) + 1, '\0');
  const int64_t written = qtk::Base64Encode(payload.data(), payload.size(), &text[0], text.size());
  if (written < 0) return std::string();
  text.resize(static_cast<size_t>(written));
  const uint32_t crc = qtk::Crc32(text.data(), static_cast<uint32_t>(text.size()));
  std::string body(4, '\0');
  for (int i = 0; i < 4; ++i) body[static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  return body + text;
}

class TableStyles : public smartmap::HeatStyleSource {
 public:
  bool heatStyle(int64_t key, int32_t level, smartmap::HeatStyleLevel& out) override {
    (void)level;
    auto found = styles.find(key);
    if (found == styles.end()) return false;
    out = found->second;
    return true;
  }
  std::map<int64_t, smartmap::HeatStyleLevel> styles;
};

// `count` stops of one colour from position 0 in steps of 0.1.
void AddStops(smartmap::HeatStyleLevel& level, uint32_t argb, int count) {
  for (int i = 0; i < count; ++i) {
    smartmap::HeatStyleStop stop;
    stop.position = 0.1f * static_cast<float>(level.stops.size());
    stop.argb = argb;
    level.stops.push_back(stop);
  }
}

smartmap::HeatStyleLevel MagentaStyle(int32_t height) {
  smartmap::HeatStyleLevel level;
  level.radius = kRadiusMetres;
  level.height = height;
  // Every weight saturates; nothing below 0.02; fully opaque.
  level.styleA[0] = 1.0f;
  level.styleA[1] = 0.02f;
  level.styleA[2] = 1.0f;
  AddStops(level, 0xFFFF00FFu, 8);
  return level;
}

// Pixels whose colour differs by more than the tolerance in a channel.
size_t DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t changed = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      const int d = static_cast<int>(a[i + c]) - static_cast<int>(b[i + c]);
      if (d > kChannelTolerance || d < -kChannelTolerance) {
        ++changed;
        break;
      }
    }
  }
  return changed;
}

// Pixels of `after` whose channel `channel` rose above `before`'s by more
// than the tolerance.
size_t RisenPixels(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, size_t channel) {
  size_t risen = 0;
  for (size_t i = 0; i + 3 < before.size() && i + 3 < after.size(); i += 4) {
    if (static_cast<int>(after[i + channel]) - static_cast<int>(before[i + channel]) > kChannelTolerance) ++risen;
  }
  return risen;
}

class CitySmartHeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string scene;
    ASSERT_TRUE(bmd::MakeFixtureSmartMapScene(1, &scene));
    envelope_ = Envelope(scene);
    ASSERT_FALSE(envelope_.empty());
  }
  void TearDown() override {
    scenes_.reset();
    view_.Close();
  }

  // The view over the city with the scene loaded and the heat node found;
  // with `tableStyles` the collector's styles are the test's table, else
  // those of the view's map style.
  void OpenScene(bool tableStyles = true) {
    ASSERT_TRUE(view_.Open(kSide, kSide, 2, true)) << view_.error();
    // The device's camera table lets the camera tilt.
    ASSERT_TRUE(cityview::SetDeviceCameraTable(view_));
    auto* dynamic =
        dynamic_cast<smartmap::DynamicScene*>(view_.render()->GetSceneManager()->FindScene(kDynamicSceneId).Get());
    ASSERT_NE(nullptr, dynamic);
    const std::string body = envelope_;
    view_.server().setResponder(kScenePath, [body](const host_network::LoopbackRequest&) {
      host_network::LoopbackRoute route;
      route.body = body;
      return route;
    });
    const std::string base = view_.server().baseUrl() + "/";
    lbs::network::NetworkServiceManager::instance()->registerRoute(base + smartmap::kSceneRequestPath,
                                                                   lbs::network::getOrvoNetworkService());
    scenes_ = std::make_unique<veld::MapViewSmartScenes>(view_.render(), dynamic, &observers_, kEngineId,
                                                         [base] { return base; });
    view_.Look(view_.anchor().lon, view_.anchor().lat, kZoom);
    smartmap::SceneConfig config;
    config.sceneKey = kSceneKey;
    config.sceneIdText = "77";
    config.sceneId = 77;
    config.guid = 5;
    config.engineId = kEngineId;
    ASSERT_NE(nullptr, scenes_->openScene(config));
    ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return scenes_->publishedItems() > 0 && LeftmostHeat(); }));
    vitrel::LayoutTree* tree = view_.render()->GetLayoutTree();
    ASSERT_NE(nullptr, tree);
    node_ = dynamic_cast<smartmap::CZvSmartHeatLayoutNode*>(tree->FindNode(smartmap::kHeatLayoutNodeId).Get());
    ASSERT_NE(nullptr, node_) << "the configuration's heat node is the heat layout node";
    if (!tableStyles) return;
    node_->collector()->setStyles(&styles_);
    styles_.styles[kFixtureHeatStyle] = MagentaStyle(0);
  }

  // The westmost heat point of the loaded scene in world units; false
  // before the scene has heat items.
  bool LeftmostHeat() {
    smartmap::CZvSmartKMLScene* scene = scenes_->openedScene(0);
    if (scene == nullptr) return false;
    bool found = false;
    for (const auto& grid : scene->grids()) {
      if (!grid.second) continue;
      for (const auto& style : grid.second->m_heatItems) {
        for (const auto& item : style.second) {
          double x = 0.0, y = 0.0, z = 0.0;
          item->GetWorldPosition(x, y, z);
          if (!found || x < heatX_) {
            heatX_ = x;
            heatY_ = y;
          }
          found = true;
        }
      }
    }
    return found;
  }

  // Centres the view `dx` pixels west of the westmost heat point (the point
  // then lies dx pixels right of the centre).
  void LookBeside(double dxPixels, float zoom) {
    CZvMapCameraControl* camera = view_.camera();
    const double unitsPerPixel = kUnitsPerPixelZ16 * std::pow(2.0, 16.0 - static_cast<double>(zoom));
    camera->setCenter(vitrel::Vector3d(heatX_ - dxPixels * unitsPerPixel, heatY_, 0.0), zoom);
    camera->setPitch(0.0f);
    camera->recalculate();
    Settle();
  }
  // Every tile of the view's level is complete and the road tiles have
  // their lines laid out.
  void Settle() {
    ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] {
      size_t complete = 0;
      const size_t count = view_.CountAtViewLevel(&complete);
      return count > 0 && complete == count && view_.RoadTilesLaidOut();
    }));
  }

  // Where the frame's camera shows the westmost heat point.
  double HeatScreenX() {
    vitrel::Vector3f screen;
    view_.render()->GetCamera()->WorldToScreen(screen, vitrel::Vector3d(heatX_, heatY_, 0.0), false);
    return screen.x;
  }

  std::vector<uint8_t> Draw(bool heatOn) {
    view_.states()->SetBool(smartmap::kBoolStateHeatLayer, heatOn);
    return cityview::DrawCalmFrames(view_);
  }

  CityView view_;
  std::string envelope_;
  veld::MapViewObserverMgr observers_;
  std::unique_ptr<veld::MapViewSmartScenes> scenes_;
  smartmap::CZvSmartHeatLayoutNode* node_ = nullptr;
  TableStyles styles_;
  double heatX_ = 0.0;
  double heatY_ = 0.0;
};

// The heat draws in the style's colour only while its switch is on; a
// style the view does not know draws nothing.
TEST_F(CitySmartHeatTest, HeatDrawsOnlyWhileItsSwitchIsOnAndItsStyleIsKnown) {
  ASSERT_NO_FATAL_FAILURE(OpenScene());
  LookBeside(0.0, kZoom);
  const std::vector<uint8_t> off = Draw(false);
  EXPECT_EQ(0, node_->lastFrame().stylesDrawn);
  const std::vector<uint8_t> on = Draw(true);
  EXPECT_EQ(1, node_->lastFrame().stylesDrawn);
  EXPECT_GT(node_->lastFrame().pointsDrawn, 0);
  // Magenta over the ground: red and blue rise, green does not.
  EXPECT_GT(RisenPixels(off, on, 0), 1000u);
  EXPECT_GT(RisenPixels(off, on, 2), 1000u);
  EXPECT_EQ(0u, RisenPixels(off, on, 1));
  // The centre of the westmost point is covered.
  const size_t centre = (static_cast<size_t>(kSide / 2) * kSide + kSide / 2) * 4;
  EXPECT_GT(static_cast<int>(on[centre]) - static_cast<int>(off[centre]), kChannelTolerance);

  // The layout empties the collector, so the next frame looks the style
  // up again.
  styles_.styles.clear();
  const std::vector<uint8_t> unknown = Draw(true);
  EXPECT_EQ(0, node_->lastFrame().stylesDrawn);
  EXPECT_EQ(0u, DifferingPixels(off, unknown));
}

// A view whose heat does not change reuses the node's style draws: once
// they exist, further frames make no commands, renderers or buffers and
// upload no points, and the picture stays the same.
TEST_F(CitySmartHeatTest, ASteadyViewReusesItsHeatDrawsAndUploadsNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenScene());
  LookBeside(0.0, kZoom);
  const std::vector<uint8_t> first = Draw(true);
  ASSERT_EQ(1, node_->lastFrame().stylesDrawn);
  const size_t draws = node_->drawCount();
  EXPECT_GE(draws, 1u);
  EXPECT_EQ(static_cast<int64_t>(draws), node_->drawsMadeTotal());
  const int64_t uploads = node_->pointUploadsTotal();
  EXPECT_GE(uploads, 1);
  for (int round = 0; round < 3; ++round) {
    const std::vector<uint8_t> again = Draw(true);
    EXPECT_EQ(1, node_->lastFrame().stylesDrawn) << round;
    EXPECT_EQ(static_cast<int64_t>(draws), node_->drawsMadeTotal()) << round;
    EXPECT_EQ(uploads, node_->pointUploadsTotal()) << round;
    EXPECT_EQ(0u, DifferingPixels(first, again)) << round;
  }
  // Switched off and on again, the same points still need no upload.
  Draw(false);
  const std::vector<uint8_t> back = Draw(true);
  EXPECT_EQ(uploads, node_->pointUploadsTotal());
  EXPECT_EQ(static_cast<int64_t>(draws), node_->drawsMadeTotal());
  EXPECT_EQ(0u, DifferingPixels(first, back));
}

// The heat styles of the view's map style: the fixture's key has a heat
// record at levels 3-20 in the default style; other keys and levels have
// none.
TEST_F(CitySmartHeatTest, HeatStylesComeFromTheViewsMapStyle) {
  ASSERT_NO_FATAL_FAILURE(OpenScene(false));
  smartmap::CZvSmartHeatMapStyles styles(view_.render());
  struct Case {
    int64_t key;
    int32_t level;
    bool found;
  };
  const Case cases[] = {
      {kFixtureHeatStyle, 16, true},
      {kFixtureHeatStyle, 3, true},
      {kFixtureHeatStyle, 20, true},
      {kFixtureHeatStyle, 21, false},
      {kFixtureHeatStyle, 2, false},
      {kFixtureHeatStyle + 1, 16, false},
      {kFixtureHeatStyle & ~int64_t{0xFFFFFFFF}, 16, false},
      {0, 16, false},
  };
  for (const Case& c : cases) {
    smartmap::HeatStyleLevel level;
    EXPECT_EQ(c.found, styles.heatStyle(c.key, c.level, level)) << c.key << " " << c.level;
    if (!c.found) continue;
    EXPECT_EQ(150, level.radius);
    EXPECT_EQ(120, level.height);
    EXPECT_FLOAT_EQ(0.025f, level.styleA[0]);
    EXPECT_FLOAT_EQ(0.03f, level.styleA[1]);
    EXPECT_FLOAT_EQ(1.6f, level.styleA[2]);
    ASSERT_EQ(static_cast<size_t>(kDefaultHeatStops), level.stops.size());
    EXPECT_EQ(0xFF2040FFu, level.stops[0].argb);
    EXPECT_FLOAT_EQ(1.0f, level.stops.back().position);
    EXPECT_FLOAT_EQ(0.25f, level.styleB[0]);
    EXPECT_FLOAT_EQ(1.0f, level.styleB[3]);
  }
}

// Without any style handed to it the scene's heat draws in the view's
// frame with the map style's heat record: its gradient, and raised when the
// camera is tilted (the record has a height).
TEST_F(CitySmartHeatTest, TheScenesHeatDrawsWithTheMapStylesHeatRecord) {
  ASSERT_NO_FATAL_FAILURE(OpenScene(false));
  LookBeside(0.0, kZoom);
  const std::vector<uint8_t> off = Draw(false);
  EXPECT_EQ(0, node_->lastFrame().stylesDrawn);
  const std::vector<uint8_t> on = Draw(true);
  EXPECT_EQ(1, node_->lastFrame().stylesDrawn);
  EXPECT_GT(node_->lastFrame().pointsDrawn, 0);
  EXPECT_EQ(kDefaultHeatStops, node_->lastFrame().lastStops);
  EXPECT_TRUE(node_->lastFrame().lastFlat) << "a camera looking straight down";
  EXPECT_GT(DifferingPixels(off, on), 1000u);

  view_.camera()->setPitch(50.0f);
  view_.camera()->recalculate();
  ASSERT_TRUE(view_.states()->SetFloat(smartmap::kFloatStateHeatFlatElevation, 15.0f));
  Draw(true);
  EXPECT_EQ(1, node_->lastFrame().stylesDrawn);
  EXPECT_FALSE(node_->lastFrame().lastFlat) << "the record's height raises the heat";
}

// Of ten gradient stops the first eight reach the frame: the two green
// stops at the hot end never colour it.
TEST_F(CitySmartHeatTest, TenGradientStopsDrawTheFirstEight) {
  ASSERT_NO_FATAL_FAILURE(OpenScene());
  smartmap::HeatStyleLevel level = MagentaStyle(0);
  AddStops(level, 0xFF00FF00u, 2);
  ASSERT_EQ(10u, level.stops.size());
  styles_.styles[kFixtureHeatStyle] = level;
  LookBeside(0.0, kZoom);
  const std::vector<uint8_t> off = Draw(false);
  const std::vector<uint8_t> on = Draw(true);
  EXPECT_EQ(8, node_->lastFrame().lastStops);
  EXPECT_GT(RisenPixels(off, on, 0), 1000u);
  EXPECT_EQ(0u, RisenPixels(off, on, 1)) << "no green of the ninth and tenth stops";
}

// A tilted camera raises a style with a height, unless the flat limit
// (float parameter 66) is at 90 degrees; then it draws as a style without
// height does.
TEST_F(CitySmartHeatTest, ATiltedCameraRaisesTheHeatUnlessTheFlatLimitIsNinety) {
  ASSERT_NO_FATAL_FAILURE(OpenScene());
  LookBeside(0.0, kZoom);
  view_.camera()->setPitch(50.0f);
  view_.camera()->recalculate();
  ASSERT_TRUE(view_.states()->SetFloat(smartmap::kFloatStateHeatFlatElevation, 15.0f));
  const std::vector<uint8_t> flat = Draw(true);
  EXPECT_TRUE(node_->lastFrame().lastFlat) << "a style without height";

  styles_.styles[kFixtureHeatStyle] = MagentaStyle(400);
  const std::vector<uint8_t> raised = Draw(true);
  EXPECT_FALSE(node_->lastFrame().lastFlat);
  EXPECT_GT(DifferingPixels(flat, raised), 500u);

  ASSERT_TRUE(view_.states()->SetFloat(smartmap::kFloatStateHeatFlatElevation, 90.0f));
  const std::vector<uint8_t> limited = Draw(true);
  EXPECT_TRUE(node_->lastFrame().lastFlat);
  EXPECT_EQ(0u, DifferingPixels(flat, limited));
}

// Points count while their zoom window holds the integer zoom and they lie
// within the margin around the screen: 20.7 is in the window 3-20, a point
// 130 pixels beyond the right edge is not drawn, one 110 pixels beyond is
// (its radius reaches into the screen).
TEST_F(CitySmartHeatTest, PointsCountInTheirZoomWindowAndWithinTheScreensMargin) {
  ASSERT_NO_FATAL_FAILURE(OpenScene());
  LookBeside(0.0, 20.7f);
  const std::vector<uint8_t> deepOff = Draw(false);
  const std::vector<uint8_t> deepOn = Draw(true);
  EXPECT_GT(node_->lastFrame().pointsDrawn, 0);
  EXPECT_GT(DifferingPixels(deepOff, deepOn), 1000u);

  struct Case {
    double beyondEdge;
    bool drawn;
  };
  const Case cases[] = {{kMarginPixels + 10.0, false}, {kMarginPixels - 10.0, true}};
  // A radius of about 126 pixels: a point drawn 110 pixels off the screen
  // reaches into it.
  styles_.styles[kFixtureHeatStyle].radius = 2 * kRadiusMetres;
  // The camera's own scale: where the point lands 100 pixels (as zoom 16
  // nominally has them) right of the centre.
  LookBeside(100.0, kZoom);
  const double pixelsPerNominal = (HeatScreenX() - kSide / 2) / 100.0;
  ASSERT_GT(pixelsPerNominal, 0.5);
  for (const Case& c : cases) {
    LookBeside((kSide / 2 + c.beyondEdge) / pixelsPerNominal, kZoom);
    ASSERT_NEAR(kSide + c.beyondEdge, HeatScreenX(), 2.0);
    const std::vector<uint8_t> off = Draw(false);
    const std::vector<uint8_t> on = Draw(true);
    EXPECT_EQ(c.drawn, node_->lastFrame().pointsDrawn > 0) << c.beyondEdge;
    EXPECT_EQ(c.drawn, DifferingPixels(off, on) > 100u) << c.beyondEdge;
  }
}

// The visible tiles of a tiled layer of the scene add their heat points to
// the scene's own.
TEST_F(CitySmartHeatTest, TheScenesTiledLayerAddsTheHeatOfItsVisibleTiles) {
  ASSERT_NO_FATAL_FAILURE(OpenScene());
  LookBeside(0.0, kZoom);
  Draw(true);
  const int32_t ownPoints = node_->lastFrame().pointsDrawn;
  ASSERT_GT(ownPoints, 0);

  std::string stream;
  ASSERT_TRUE(bmd::MakeFixtureSmartTileStream(1, &stream));
  view_.server().setResponder(kLayerPath, [stream](const host_network::LoopbackRequest&) {
    host_network::LoopbackRoute route;
    route.body = stream;
    return route;
  });
  const std::string base = view_.server().baseUrl() + "/";
  lbs::network::NetworkServiceManager::instance()->registerRoute(base + (kLayerPath + 1),
                                                                 lbs::network::getOrvoNetworkService());
  qtk_test::TempDir dir("city-heat-layer");
  data_engine::SqliteBlobStorage store(dir.path(), dir.path());
  scenes_->setTileStore(&store);
  std::string layer;
  ASSERT_TRUE(bmd::MakeFixtureSmartLayerConfig(base + (kLayerPath + 1), &layer));
  smartmap::TileSourceConfig config;
  ASSERT_TRUE(
      config.ParserJsonBuffer(reinterpret_cast<const uint8_t*>(layer.data()), static_cast<int32_t>(layer.size())));
  smartmap::CZvSmartKMLScene* scene = scenes_->openedScene(0);
  ASSERT_TRUE(scene->addTileSouce(config));
  smartmap::CZvSmartTileSource* source = scene->tileSource(0);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this, source] {
    return source->GetVisibleGrids()->Count() > 0 && source->CullingVisibleTiles() &&
           node_->lastFrame().pointsDrawn > 0;
  }));
  Draw(true);
  EXPECT_GT(node_->lastFrame().pointsDrawn, ownPoints);

  // Without the layer the scene's own points remain.
  scene->removeTileSourcesOfLayer(config.layerId);
  Draw(true);
  EXPECT_EQ(ownPoints, node_->lastFrame().pointsDrawn);
  scenes_->closeAll();
}

}  // namespace
}  // namespace city_smart_heat
