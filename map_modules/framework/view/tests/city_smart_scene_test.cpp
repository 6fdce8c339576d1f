// A smart-map scene opened in a view's framework over the fixture city: its
// data comes from the loopback map service as a checked envelope, expands
// on the pool, its line items get the view's line components in the
// dynamic scene, the scene culls in that scene's frame, its render-ready
// report reaches the view's observers, and the frame shows its lines.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "collision/core/collision_item.h"
#include "devkit/egl/png_writer.h"
#include "devkit/fixture/fixture_smartmap.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/tests/fake_font_loader.h"
#include "glyph/resource/map_resource_cache.h"
#include "glyph/text/string_hash_key.h"
#include "map_data/sqlite/sqlite_blob_storage.h"
#include "map_modules/collision/controller/smart_map_collision_mediator.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "map_modules/framework/overlay_scene/overlay_scene_services.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/smart/map_view_smart_layers.h"
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"
#include "map_modules/framework/view_framework/binders/orvo_binder_events.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "map_modules/framework/view_framework/scene_points/zv_smart_point_components.h"
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/checksum.h"
#include "qtk/file.h"
#include "qtk/tests/temp_dir.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/resource_state.h"
#include "smartmap/kml_parser.h"
#include "smartmap/map_frequency_cache.h"
#include "smartmap/scene/smart_config_scene.h"
#include "smartmap/scene/smart_kml_scene_select.h"
#include "smartmap/service/smart_scene_node.h"
#include "smartmap/smart_grid.h"
#include "smartmap/smart_heat_layer.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_smart_scene {
namespace {

using cityview::CityView;

constexpr int32_t kSide = 512;
constexpr float kZoom = 16.0f;
constexpr int32_t kEngineId = 4;
// The scene id of the "dynamic" scene in the view's configuration.
constexpr int32_t kDynamicSceneId = 34;
constexpr char kScenePath[] = "/ws/mps/scene";
constexpr char kSceneKey[] = "fixture_city";
constexpr char kLayerPath[] = "/ws/mps/opentile";
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
// The layer key the scene's park (priority 2000) gets.
constexpr int32_t kParkLayerKey = 249;

// The map service's answer: the little-endian CRC-32 of the base64 text,
// then the text.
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

class ReadyObserver : public veld::IMapViewObserver {
 public:
  void onBusinessEvent(int32_t engineId, const veld::MapBusinessEvent& event) override {
    if (event.type != veld::kBusinessEventSmartRenderReady || event.payload == nullptr) return;
    engines.push_back(engineId);
    records.push_back(*static_cast<const smartmap::SmartRenderReadyRecord*>(event.payload));
  }
  std::vector<int32_t> engines;
  std::vector<smartmap::SmartRenderReadyRecord> records;
};

smartmap::SceneConfig CitySceneConfig() {
  smartmap::SceneConfig config;
  config.sceneKey = kSceneKey;
  config.sceneIdText = "77";
  config.sceneId = 77;
  config.guid = 5;
  config.engineId = kEngineId;
  return config;
}

class CitySmartSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string scene;
    ASSERT_TRUE(bmd::MakeFixtureSmartMapScene(1, &scene));
    envelope_ = Envelope(scene);
    ASSERT_FALSE(envelope_.empty());
  }
  void TearDown() override {
    scenes_.reset();
    observers_.removeObserver(&observer_);
    view_.Close();
  }

  // Opens the view (drawing into a kSide surface with `draw`), serves the
  // scene and opens it through the view's smart-map scenes.
  void OpenScene(bool draw) {
    ASSERT_NO_FATAL_FAILURE(OpenView(draw));
    ASSERT_NO_FATAL_FAILURE(StartScene());
  }
  // The view over the city at kZoom, with its smart-map scenes.
  void OpenView(bool draw) {
    ASSERT_TRUE(view_.Open(draw ? kSide : 256, draw ? kSide : 256, 2, draw)) << view_.error();
    auto* dynamic =
        dynamic_cast<smartmap::DynamicScene*>(view_.render()->GetSceneManager()->FindScene(kDynamicSceneId).Get());
    ASSERT_NE(nullptr, dynamic);
    dynamic_ = dynamic;
    const std::string body = envelope_;
    view_.server().setResponder(kScenePath, [this, body](const host_network::LoopbackRequest& request) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        targets_.push_back(request.target);
        forms_.push_back(host_network::LoopbackRequestForm(request));
      }
      host_network::LoopbackRoute route;
      route.body = body;
      return route;
    });
    observers_.addObserver(&observer_);
    const std::string base = view_.server().baseUrl() + "/";
    // The engine's network service routes the map service's scene path as
    // the host routes it: requests to it reach the loopback server.
    lbs::network::NetworkServiceManager::instance()->registerRoute(base + smartmap::kSceneRequestPath,
                                                                   lbs::network::getOrvoNetworkService());
    scenes_ = std::make_unique<veld::MapViewSmartScenes>(view_.render(), dynamic_, &observers_, kEngineId,
                                                         [base] { return base; });
    view_.Look(view_.anchor().lon, view_.anchor().lat, kZoom);
  }
  void StartScene() { ASSERT_NE(nullptr, scenes_->openScene(CitySceneConfig())); }

  // Serves the fixture layer's tile stream (counting its requests) and adds
  // the layer to the first opened scene, its tiles kept in `store`.
  void AddFixtureLayer(data_engine::SqliteBlobStorage* store, std::shared_ptr<std::atomic<int>> tileRequests,
                       smartmap::TileSourceConfig* config) {
    std::string stream;
    ASSERT_TRUE(bmd::MakeFixtureSmartTileStream(1, &stream));
    view_.server().setResponder(kLayerPath, [stream, tileRequests](const host_network::LoopbackRequest&) {
      tileRequests->fetch_add(1);
      host_network::LoopbackRoute route;
      route.body = stream;
      return route;
    });
    const std::string base = view_.server().baseUrl() + "/";
    lbs::network::NetworkServiceManager::instance()->registerRoute(base + (kLayerPath + 1),
                                                                   lbs::network::getOrvoNetworkService());
    scenes_->setTileStore(store);
    std::string layer;
    ASSERT_TRUE(bmd::MakeFixtureSmartLayerConfig(base + (kLayerPath + 1), &layer));
    ASSERT_TRUE(
        config->ParserJsonBuffer(reinterpret_cast<const uint8_t*>(layer.data()), static_cast<int32_t>(layer.size())));
    smartmap::CZvSmartKMLScene* scene = scenes_->openedScene(0);
    ASSERT_NE(nullptr, scene);
    ASSERT_TRUE(scene->addTileSouce(*config));
  }

  bool Ready() { return !observer_.records.empty() && scenes_->publishedItems() > 0; }
  // Every tile of the view's level is complete and the road tiles have
  // their lines laid out.
  bool CitySettled() {
    size_t complete = 0;
    const size_t count = view_.CountAtViewLevel(&complete);
    return count > 0 && complete == count && view_.RoadTilesLaidOut();
  }

  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
  }

  CityView view_;
  std::string envelope_;
  smartmap::DynamicScene* dynamic_ = nullptr;
  veld::MapViewObserverMgr observers_;
  ReadyObserver observer_;
  std::unique_ptr<veld::MapViewSmartScenes> scenes_;
  std::mutex mutex_;
  std::vector<std::string> targets_;
  std::vector<std::string> forms_;
};

TEST_F(CitySmartSceneTest, TheSceneLoadsFromTheServiceCullsInTheViewsFramesAndReportsReadyOnce) {
  ASSERT_NO_FATAL_FAILURE(OpenScene(false));
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return !observer_.records.empty(); }));
  const std::vector<std::string> targets = Targets();
  ASSERT_GT(scenes_->publishedItems(), 0u)
      << targets.size() << " requests, status " << scenes_->openedScene(0)->loader()->statusOf(77) << " "
      << (targets.empty() ? std::string() : targets[0]);
  ASSERT_EQ(1u, targets.size());
  EXPECT_EQ(0u, targets[0].find(kScenePath)) << targets[0];
  {
    // The query's pairs arrive as the posted form.
    std::lock_guard<std::mutex> lock(mutex_);
    std::string version;
    ASSERT_TRUE(host_network::LoopbackFormField(forms_[0], "smbversion", &version)) << forms_[0].size();
    EXPECT_EQ("1610", version);
    // The service learns which scene is asked for.
    std::string key;
    ASSERT_TRUE(host_network::LoopbackFormText(forms_[0], smartmap::kSceneKeyField, &key));
    EXPECT_EQ(kSceneKey, key);
  }

  ASSERT_EQ(1u, observer_.records.size());
  EXPECT_EQ(kEngineId, observer_.engines[0]);
  EXPECT_EQ(5, observer_.records[0].guid);
  EXPECT_EQ(kSceneKey, observer_.records[0].post);
  EXPECT_TRUE(observer_.records[0].fromKml);
  // The opened scene's event receiver joined the view's scene events.
  ASSERT_NE(nullptr, scenes_->sceneEvents());
  ASSERT_NE(nullptr, scenes_->openedScene(0)->eventReceiver());
  EXPECT_TRUE(scenes_->openedScene(0)->eventReceiver()->joined());
  EXPECT_EQ(1u, scenes_->sceneEvents()->HandlerCount());

  // The line items have the view's components and the dynamic scene culls
  // them in.
  size_t visible = 0;
  int64_t idSum = 0;
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] {
    dynamic_->api()->GetVisibleStats(visible, idSum);
    return visible > 0;
  }));
  for (int i = 0; i < 3; ++i) {
    view_.Frame(false);
    view_.DrawFrame();
  }
  EXPECT_EQ(1u, observer_.records.size()) << "later frames report nothing";
  EXPECT_EQ(1u, Targets().size()) << "nor load again";

  // Closed scenes publish nothing, leave the scene events and leave the
  // frame hook alone.
  scenes_->closeAll();
  EXPECT_EQ(0u, scenes_->sceneEvents()->HandlerCount());
  view_.Frame(false);
  EXPECT_EQ(0u, scenes_->publishedItems());
  scenes_.reset();
  view_.Frame(false);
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

bool Near(const uint8_t* a, const uint8_t* b) {
  for (size_t c = 0; c < 3; ++c) {
    const int d = static_cast<int>(a[c]) - static_cast<int>(b[c]);
    if (d > kChannelTolerance || d < -kChannelTolerance) return false;
  }
  return true;
}

// The pixels where `before` shows something other than its ground colour
// (its most frequent colour) and `after` shows the bare ground: what went
// missing between the two frames. `shown` gets the count of such pixels
// of `before`.
size_t VanishedPixels(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, size_t* shown) {
  std::map<uint32_t, size_t> counts;
  for (size_t i = 0; i + 3 < before.size(); i += 4) {
    ++counts[(uint32_t{before[i]} << 16) | (uint32_t{before[i + 1]} << 8) | before[i + 2]];
  }
  uint32_t ground = 0;
  size_t most = 0;
  for (const auto& entry : counts) {
    if (entry.second > most) {
      most = entry.second;
      ground = entry.first;
    }
  }
  const uint8_t groundRgb[3] = {static_cast<uint8_t>(ground >> 16), static_cast<uint8_t>(ground >> 8),
                                static_cast<uint8_t>(ground)};
  size_t vanished = 0;
  *shown = 0;
  for (size_t i = 0; i + 3 < before.size() && i + 3 < after.size(); i += 4) {
    if (Near(&before[i], groundRgb)) continue;
    ++*shown;
    if (Near(&after[i], groundRgb)) ++vanished;
  }
  return vanished;
}

// While the scene is open the city stays drawn: its roads, blocks and park
// are at most covered by the scene's own pixels, never left out, and the
// city comes back as it was when the scene closes.
TEST_F(CitySmartSceneTest, TheCityStaysDrawnWhileTheSceneIsOpen) {
  ASSERT_NO_FATAL_FAILURE(OpenView(true));
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return CitySettled(); }));
  const std::vector<uint8_t> cityAlone = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(static_cast<size_t>(kSide) * kSide * 4, cityAlone.size());
  ASSERT_NO_FATAL_FAILURE(StartScene());
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return Ready() && CitySettled(); }));
  const std::vector<uint8_t> withScene = cityview::DrawCalmFrames(view_);
  size_t cityPixels = 0;
  const size_t vanished = VanishedPixels(cityAlone, withScene, &cityPixels);
  EXPECT_GT(cityPixels, 1000u);
  EXPECT_LE(vanished, cityPixels / 100) << "of " << cityPixels << " pixels of the city";

  scenes_->closeAll();
  const std::vector<uint8_t> closed = cityview::DrawCalmFrames(view_);
  EXPECT_LE(DifferingPixels(closed, cityAlone), static_cast<size_t>(kSide * kSide * kMaxDifferingShare));
}

// The park's style colour (0xFF60B060) as the frame shows it.
constexpr uint8_t kParkRgb[3] = {0x60, 0xB0, 0x60};

// Opens the scene with the view's heat switched on and looks at its park
// until the park is attached to its layer node and the city's tiles are
// complete.
#define OPEN_AT_THE_PARK()                                                                  \
  double lon = 0.0, lat = 0.0;                                                              \
  ASSERT_TRUE(bmd::FixtureSmartMapParkCentre(1, &lon, &lat));                               \
  ASSERT_NO_FATAL_FAILURE(OpenScene(true));                                                 \
  view_.states()->SetBool(smartmap::kBoolStateHeatLayer, true);                             \
  view_.Look(lon, lat, kZoom);                                                              \
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] {                                      \
    return Ready() && CitySettled() &&                                                      \
           scenes_->layers().attachedCount(smartmap::SceneLayoutNodeId(kParkLayerKey)) > 0; \
  }))

// The scene's park surface is drawn in the view's passes in its style's
// colour (probes over the park's middle) and goes with the scene.
TEST_F(CitySmartSceneTest, TheScenesParkDrawsInTheViewsPassesInItsStylesColour) {
  OPEN_AT_THE_PARK();
  const std::vector<uint8_t> withScene = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(static_cast<size_t>(kSide) * kSide * 4, withScene.size());
  const int32_t probes[][2] = {{kSide / 2, kSide / 2}, {kSide / 3, kSide / 3}, {2 * kSide / 3, 2 * kSide / 3}};
  for (const auto& probe : probes) {
    const size_t at = (static_cast<size_t>(probe[1]) * kSide + static_cast<size_t>(probe[0])) * 4;
    EXPECT_TRUE(Near(&withScene[at], kParkRgb)) << probe[0] << "," << probe[1] << ": " << int{withScene[at]} << " "
                                                << int{withScene[at + 1]} << " " << int{withScene[at + 2]};
  }
  scenes_->closeAll();
  const std::vector<uint8_t> without = cityview::DrawCalmFrames(view_);
  EXPECT_GT(DifferingPixels(withScene, without), 2000u) << "the scene's park is drawn";
  EXPECT_EQ(0u, scenes_->layers().attachedCount(smartmap::SceneLayoutNodeId(kParkLayerKey)));
}

// The icon colour of the fixture's POI style (its icon 1: a disc with a
// white ring and bar).
constexpr uint8_t kPoiIconRgb[3] = {101, 155, 117};
// The fill colour of the scene's POI names (0xFF333333).
constexpr uint8_t kPoiTextRgb[3] = {51, 51, 51};

// A POI of the scene is a point component of the view: its icon comes from
// the scene's images, its text is measured by the label glyph engine, and
// once both are ready it is placed, its icon drawn over its point and its
// name drawn below the icon through the view's label glyph path.
TEST_F(CitySmartSceneTest, AScenePointDrawsItsIconFromTheScenesImages) {
  glyph_test::FakeFontLoader fonts;
  glyph::GlyphEngine glyphs(glyph::GlyphEngine::Param(), 1);
  glyph_test::InstallFake(glyphs.getDataLoader(), &fonts);
  ASSERT_NO_FATAL_FAILURE(OpenScene(true));
  // A screen of density 3, at which icons show at their images' size.
  view_.states()->SetFloat(vitrel::kFloatStateDensity, 3.0f);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return Ready() && CitySettled(); }));
  // The scene's POIs, each the point component of its item.
  auto points = [this] {
    std::vector<veld::ScenePointComponent*> found;
    std::unordered_map<int32_t, std::shared_ptr<veld::MapComponent>> labels;
    dynamic_->manager().CollectLabelComponents(labels);
    for (auto& entry : labels) {
      if (auto* point = dynamic_cast<veld::ScenePointComponent*>(entry.second.get())) found.push_back(point);
    }
    return found;
  };
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] { return !points().empty(); }));
  veld::ScenePointComponent* poi = points().front();
  double lon = 0.0, lat = 0.0, height = 0.0;
  poi->getPosition(lon, lat, height);
  view_.Look(lon, lat, kZoom);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] {
    std::vector<veld::ScenePointComponent*> now = points();
    return std::find(now.begin(), now.end(), poi) != now.end() && poi->placed() && poi->drawnIcons() > 0 &&
           poi->drawnTexts() > 0;
  }));
  EXPECT_TRUE(poi->isDisplayReady());
  ASSERT_FALSE(poi->labels()->items().empty());
  smartmap::TextLabelElement* text = nullptr;
  for (const auto& item : poi->labels()->items()) {
    if (item->text() != nullptr) text = item->text();
  }
  ASSERT_NE(nullptr, text) << "the POI style's label gives the point a text";
  EXPECT_EQ(smartmap::TextLabelElement::kBuilt, text->state);
  EXPECT_GT(text->width, 0.0f);
  EXPECT_GT(poi->drawnTexts(), 0) << "its name goes through the view's label glyph path";
  // The name sits below its icon (its hot spot is set), clear of it.
  EXPECT_EQ(veld::kDirectionBelow, text->direction);

  const std::vector<uint8_t> withScene = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(static_cast<size_t>(kSide) * kSide * 4, withScene.size());
  // The disc's colour above and below its middle bar, around the screen's
  // centre where the point is.
  size_t icon = 0;
  for (int32_t dy = -4; dy <= 4; ++dy) {
    for (int32_t dx = -4; dx <= 4; ++dx) {
      const size_t at = (static_cast<size_t>(kSide / 2 + dy) * kSide + static_cast<size_t>(kSide / 2 + dx)) * 4;
      icon += Near(&withScene[at], kPoiIconRgb) ? 1 : 0;
    }
  }
  EXPECT_GT(icon, 40u) << "the icon's disc over the point";
  // The name's glyphs (the fake font's solid boxes in the label's fill
  // colour): in the band below the icon, about the name's width (the fake
  // font draws a little wider than it measures), and nowhere else but in
  // the icon's own dark bar.
  const int32_t iconHalf = 12;
  const int32_t textTop = kSide / 2 + iconHalf;
  const int32_t textBottom = textTop + static_cast<int32_t>(text->height) * 2;
  const int32_t halfWidth = static_cast<int32_t>(text->width / 2.0f + text->height);
  size_t below = 0;
  size_t elsewhere = 0;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      if (!Near(&withScene[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4], kPoiTextRgb)) continue;
      const bool inIcon = std::abs(x - kSide / 2) <= iconHalf && std::abs(y - kSide / 2) <= iconHalf;
      const bool inBand = y >= textTop && y < textBottom && std::abs(x - kSide / 2) <= halfWidth;
      if (inBand) {
        ++below;
      } else if (!inIcon) {
        ++elsewhere;
      }
    }
  }
  EXPECT_GT(below, 400u) << "the name's glyphs below the icon";
  EXPECT_EQ(0u, elsewhere) << "no glyph over the icon or away from the name";
  {
    const std::string path = std::string(VIEW_TEST_OUTPUT_DIR) + "/city_smart_poi_icon.png";
    devkit::WritePngRgba(path.c_str(), withScene.data(), kSide, kSide, size_t{kSide} * 4,
                         devkit::PngRowOrder::kTopDown);
  }
  scenes_->closeAll();
  const std::vector<uint8_t> without = cityview::DrawCalmFrames(view_);
  size_t iconWithout = 0;
  size_t textWithout = 0;
  for (size_t i = 0; i + 3 < without.size(); i += 4) {
    iconWithout += Near(&without[i], kPoiIconRgb) ? 1 : 0;
    textWithout += Near(&without[i], kPoiTextRgb) ? 1 : 0;
  }
  EXPECT_EQ(0u, iconWithout) << "the icon goes with the scene";
  EXPECT_EQ(0u, textWithout) << "the name goes with the scene";
  // The view's glyph caches go before the glyph engine.
  scenes_.reset();
  view_.Close();
}

// The card of the fixture POI style (its panel's border and its name's
// colour).
constexpr uint8_t kPoiCardBorderRgb[3] = {0x33, 0x66, 0xCC};
constexpr uint8_t kPoiCardNameRgb[3] = {0x8A, 0x1C, 0x7C};

// A scene POI whose style lists a card shows that card, filled with its
// name, standing above its point; it goes with the scene.
TEST_F(CitySmartSceneTest, AScenePointShowsTheCardOfItsStyleAboveItself) {
  glyph_test::FakeFontLoader fonts;
  glyph::GlyphEngine glyphs(glyph::GlyphEngine::Param(), 1);
  glyph_test::InstallFake(glyphs.getDataLoader(), &fonts);
  ASSERT_NO_FATAL_FAILURE(OpenScene(true));
  view_.states()->SetFloat(vitrel::kFloatStateDensity, 3.0f);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return Ready() && CitySettled(); }));
  auto points = [this] {
    std::vector<veld::ScenePointComponent*> found;
    std::unordered_map<int32_t, std::shared_ptr<veld::MapComponent>> labels;
    dynamic_->manager().CollectLabelComponents(labels);
    for (auto& entry : labels) {
      if (auto* point = dynamic_cast<veld::ScenePointComponent*>(entry.second.get())) found.push_back(point);
    }
    return found;
  };
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] { return !points().empty(); }));
  veld::ScenePointComponent* poi = points().front();
  // The point's card item: its style's template with the point's name.
  const veld::CardContainer* cards = nullptr;
  for (const auto& item : poi->labels()->items()) {
    if (item->cards() != nullptr) cards = item->cards();
  }
  ASSERT_NE(nullptr, cards) << "the POI style's card gives the point a card item";
  const veld::CardContainer::CardItemRecord* record = cards->currentRecord();
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(std::string::npos, record->xml.find("$[name]"));
  EXPECT_NE(std::string::npos, record->xml.find(poi->labels()->items().front()->data()->getName())) << record->xml;
  EXPECT_EQ(1.0f, record->effectiveAnchor[1]) << "the card stands on the point";
  // The card's box in a collision item of the point (its first card
  // candidate): as the point placed itself, before the card first drew, and
  // filled anew once it is drawn.
  auto cardBoxOf = [](const veld::PlacemarkCollisionItem& shapes) {
    for (const auto& list : shapes.shapes) {
      for (const veld::PlacemarkShape& shape : list) {
        if (shape.kind == smartmap::CZvSmartMapIconLabelItem::kKindCard && !shape.candidates.empty()) {
          return std::make_pair(shape.candidates.front(), true);
        }
      }
    }
    return std::make_pair(veld::PlacemarkCandidate(), false);
  };
  auto cardBox = [&] {
    veld::PlacemarkCollisionItem shapes;
    for (const auto& item : poi->labels()->items()) {
      if (item->cards() == nullptr) item->fillCollisionShapes(shapes, true);
    }
    for (const auto& item : poi->labels()->items()) {
      if (item->cards() != nullptr) item->fillCollisionShapes(shapes, false);
    }
    return cardBoxOf(shapes);
  };
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] { return poi->placed(); }));
  const std::pair<veld::PlacemarkCandidate, bool> firstCardBox = cardBoxOf(poi->collisionItem());

  double lon = 0.0, lat = 0.0, height = 0.0;
  poi->getPosition(lon, lat, height);
  view_.Look(lon, lat, kZoom);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] {
    std::vector<veld::ScenePointComponent*> now = points();
    return std::find(now.begin(), now.end(), poi) != now.end() && poi->placed() && cards->allReady() &&
           poi->drawnCards() > 0;
  }));
  const std::vector<uint8_t> withScene = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(static_cast<size_t>(kSide) * kSide * 4, withScene.size());
  {
    const std::string path = std::string(VIEW_TEST_OUTPUT_DIR) + "/city_smart_poi_card.png";
    devkit::WritePngRgba(path.c_str(), withScene.data(), kSide, kSide, size_t{kSide} * 4,
                         devkit::PngRowOrder::kTopDown);
  }
  // The panel's border and the name's glyphs, all above the point.
  size_t border = 0;
  size_t name = 0;
  size_t below = 0;
  int32_t box[4] = {kSide, kSide, -1, -1};  // the border's extent
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const uint8_t* at = &withScene[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4];
      const bool isBorder = Near(at, kPoiCardBorderRgb);
      const bool isName = Near(at, kPoiCardNameRgb);
      border += isBorder ? 1 : 0;
      name += isName ? 1 : 0;
      if ((isBorder || isName) && y > kSide / 2) ++below;
      if (isBorder) {
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
      }
    }
  }
  EXPECT_GT(border, 100u) << "the card's border";
  EXPECT_GT(name, 40u) << "the name on the card";
  EXPECT_EQ(0u, below) << "nothing of the card below its point";
  // A tap where the card is drawn is a tap on the point's card.
  ASSERT_LT(box[0], box[2]);
  vitrel::SmartPtr<veld::PointData> hit = poi->pick((box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0);
  ASSERT_TRUE(hit) << "the card at " << box[0] << "," << box[1] << "-" << box[2] << "," << box[3];
  EXPECT_EQ(veld::kPointClickCard, hit->clickKind);
  EXPECT_EQ(std::to_string(record->cardId), hit->clickParams[veld::kClickParamCardId]);
  // Taps and collision take the card as it is drawn: a tap just inside
  // each corner of the drawn border is on the card, one a few pixels
  // beyond the border is not, and the card's collision box has the drawn
  // size.
  const double kInside = 2.0;
  const double kOutside = 6.0;
  const struct {
    double x, y;
    bool card;
  } taps[] = {
      {box[0] + kInside, box[1] + kInside, true},          {box[2] - kInside, box[1] + kInside, true},
      {box[0] + kInside, box[3] - kInside, true},          {box[2] - kInside, box[3] - kInside, true},
      {box[0] - kOutside, box[1] + kInside, false},        {box[2] + kOutside, box[1] + kInside, false},
      {(box[0] + box[2]) / 2.0, box[1] - kOutside, false},
  };
  for (const auto& tap : taps) {
    vitrel::SmartPtr<veld::PointData> at = poi->pick(tap.x, tap.y);
    const bool onCard = at && at->clickKind == veld::kPointClickCard;
    EXPECT_EQ(tap.card, onCard) << "a tap at " << tap.x << "," << tap.y << " of the card " << box[0] << "," << box[1]
                                << "-" << box[2] << "," << box[3];
  }
  const double drawnWidth = box[2] - box[0] + 1;
  const double drawnHeight = box[3] - box[1] + 1;
  for (const auto& measured : {firstCardBox, cardBox()}) {
    ASSERT_TRUE(measured.second) << "the card takes part in collision";
    EXPECT_NEAR(drawnWidth, measured.first.width, 3.0);
    EXPECT_NEAR(drawnHeight, measured.first.height, 3.0);
    EXPECT_NEAR(-drawnWidth * record->effectiveAnchor[0], measured.first.anchor.x, 3.0);
    EXPECT_NEAR(-drawnHeight * record->effectiveAnchor[1], measured.first.anchor.y, 3.0);
  }
  scenes_->closeAll();
  const std::vector<uint8_t> without = cityview::DrawCalmFrames(view_);
  size_t borderWithout = 0;
  for (size_t i = 0; i + 3 < without.size(); i += 4) borderWithout += Near(&without[i], kPoiCardBorderRgb) ? 1 : 0;
  EXPECT_EQ(0u, borderWithout) << "the card goes with the scene";
  scenes_.reset();
  view_.Close();
}

// A view's collision host that offers the smart-map collision mediator the
// components it is given.
class PointCollisionHost : public veld::CollisionViewHost, public veld::SmartMapComponentSource {
 public:
  veld::MapModeState getMapModeTimeState() override { return veld::MapModeState(); }
  void requireMapRender(int32_t) override {}
  bool getCollisionLevelRange(veld::CollisionLevelRange*) override { return false; }
  float getCameraLevel() override { return static_cast<float>(kZoom); }
  std::unique_ptr<veld::ViewCollisionSystemProxy> createSystemProxy() override { return nullptr; }
  veld::SmartMapComponentSource* smartMapComponentSource() override { return this; }
  void prepareComponents() override {}
  void fillComponents(const std::string&, veld::MapComponentGroups& out) override { out = groups; }
  veld::MapComponentGroups groups;
};

// A scene POI the view's smart-map collision takes in (tracked by its
// placemark id) waits for its results: hidden by one it draws nothing and
// does not place itself again; shown by the next it draws again.
TEST_F(CitySmartSceneTest, AScenePointFollowsTheViewsCollisionResults) {
  glyph_test::FakeFontLoader fonts;
  glyph::GlyphEngine glyphs(glyph::GlyphEngine::Param(), 1);
  glyph_test::InstallFake(glyphs.getDataLoader(), &fonts);
  ASSERT_NO_FATAL_FAILURE(OpenScene(true));
  view_.states()->SetFloat(vitrel::kFloatStateDensity, 3.0f);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return Ready() && CitySettled(); }));
  auto firstPoint = [this] {
    std::unordered_map<int32_t, std::shared_ptr<veld::MapComponent>> labels;
    dynamic_->manager().CollectLabelComponents(labels);
    for (auto& entry : labels) {
      if (dynamic_cast<veld::ScenePointComponent*>(entry.second.get()) != nullptr) return entry.second;
    }
    return std::shared_ptr<veld::MapComponent>();
  };
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] { return firstPoint() != nullptr; }));
  std::shared_ptr<veld::MapComponent> held = firstPoint();
  auto* poi = static_cast<veld::ScenePointComponent*>(held.get());
  double lon = 0.0, lat = 0.0, height = 0.0;
  poi->getPosition(lon, lat, height);
  view_.Look(lon, lat, kZoom);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] { return poi->placed() && poi->drawnTexts() > 0; }));

  // What a frame shows of the POI: icon pixels about the screen's centre,
  // name pixels anywhere.
  auto shown = [this](size_t* icon, size_t* text) {
    const std::vector<uint8_t> frame = cityview::DrawCalmFrames(view_);
    *icon = 0;
    *text = 0;
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        const uint8_t* at = &frame[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4];
        if (std::abs(x - kSide / 2) <= 4 && std::abs(y - kSide / 2) <= 4 && Near(at, kPoiIconRgb)) ++*icon;
        if (Near(at, kPoiTextRgb)) ++*text;
      }
    }
  };
  size_t icon = 0;
  size_t text = 0;
  shown(&icon, &text);
  ASSERT_GT(icon, 40u);
  ASSERT_GT(text, 400u);

  PointCollisionHost host;
  host.groups = {{"scene", {held}}};
  veld::SmartMapCollisionMediator mediator(&host);
  ASSERT_TRUE(mediator.syncSmartComponents());
  mediator.refreshSmartItems(nullptr);
  const uint64_t id = veld::SmartMapCollisionMediator::collisionIdOf(held->getData()->placemarkId);
  ASSERT_EQ(held.get(), mediator.registeredComponent(id)) << "the ready point gives the mediator its item";
  EXPECT_TRUE(poi->collisionDriven());

  veld::collision::MapCollisionResult result;
  result.identity.itemId = id;
  result.shown = false;
  result.state = 0;
  mediator.doProcessCollisionResult({result}, nullptr);
  EXPECT_FALSE(poi->isDisplayReady());
  shown(&icon, &text);
  EXPECT_EQ(0u, icon) << "hidden by the view's collision";
  EXPECT_EQ(0u, text);
  EXPECT_FALSE(poi->placed()) << "it does not place itself again";

  result.shown = true;
  result.state = 1;
  mediator.doProcessCollisionResult({result}, nullptr);
  EXPECT_TRUE(poi->isDisplayReady());
  shown(&icon, &text);
  EXPECT_GT(icon, 40u) << "shown again";
  // The fixture's label style lets its name overlap: it takes no part in
  // the collision and stays below the icon.
  EXPECT_GT(text, 400u) << "its name, which may overlap, with it";

  mediator.removeAllSmartItems();
  held.reset();
  scenes_->closeAll();
  scenes_.reset();
  view_.Close();
}

// The whole frame at the park: the city with its roads and the scene's park
// over its block; nothing of the city goes missing but what the park
// covers.
TEST_F(CitySmartSceneTest, TheScenesParkDrawsOverTheWholeCity) {
  OPEN_AT_THE_PARK();
  const std::vector<uint8_t> withScene = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(static_cast<size_t>(kSide) * kSide * 4, withScene.size());
  cityview::ExpectMatchesReference(withScene, kSide, "city_smart_scene_z16", kChannelTolerance, kMaxDifferingShare);
  scenes_->closeAll();
  const std::vector<uint8_t> without = cityview::DrawCalmFrames(view_);
  size_t cityPixels = 0;
  EXPECT_LE(VanishedPixels(without, withScene, &cityPixels), cityPixels / 100) << "of " << cityPixels;
}

// Pixels of the frame within the tolerance of `rgb`.
size_t PixelsNear(const std::vector<uint8_t>& image, const uint8_t rgb[3]) {
  size_t count = 0;
  for (size_t i = 0; i + 3 < image.size(); i += 4) count += Near(&image[i], rgb) ? 1 : 0;
  return count;
}

// The road's colours (its style 0xFFE0A030, its highlight style
// 0xFFD02828) as the frame shows them.
constexpr uint8_t kRoadRgb[3] = {0xE0, 0xA0, 0x30};
constexpr uint8_t kRoadHighlightRgb[3] = {0xD0, 0x28, 0x28};

// A highlighted road is drawn in its style map's highlight style, and in its
// own again once the highlight is switched off.
TEST_F(CitySmartSceneTest, AHighlightedRoadIsDrawnInItsHighlightStyle) {
  double lon = 0.0, lat = 0.0;
  ASSERT_TRUE(bmd::FixtureSmartMapMainRoadPoint(1, &lon, &lat));
  ASSERT_NO_FATAL_FAILURE(OpenScene(true));
  view_.Look(lon, lat, kZoom);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return Ready() && CitySettled(); }));
  const std::vector<uint8_t> normal = cityview::DrawCalmFrames(view_);
  const size_t roadPixels = PixelsNear(normal, kRoadRgb);
  ASSERT_GT(roadPixels, 200u) << "the main road is in view";
  EXPECT_EQ(0u, PixelsNear(normal, kRoadHighlightRgb));

  smartmap::CZvSmartKMLScene* scene = scenes_->openedScene(0);
  const int32_t on = 1;
  scene->selection().setDataStateBatch(0, &on, {"main-road", "no-such-placemark"});
  const std::vector<uint8_t> highlighted = cityview::DrawCalmFrames(view_);
  const size_t highlightPixels = PixelsNear(highlighted, kRoadHighlightRgb);
  if (highlightPixels < roadPixels * 9 / 10) {
    const std::string path = std::string(VIEW_TEST_OUTPUT_DIR) + "/city_smart_highlight.png";
    devkit::WritePngRgba(path.c_str(), highlighted.data(), kSide, kSide, size_t{kSide} * 4,
                         devkit::PngRowOrder::kTopDown);
    ADD_FAILURE() << "the highlighted frame: " << path;
  }
  EXPECT_GE(highlightPixels, roadPixels * 9 / 10) << "of " << roadPixels << " road pixels";
  EXPECT_LE(PixelsNear(highlighted, kRoadRgb), roadPixels / 10);
  // Only the road changed.
  EXPECT_LE(DifferingPixels(normal, highlighted), roadPixels + roadPixels / 5);

  const int32_t off = 0;
  scene->selection().setDataStateBatch(0, &off, {"main-road"});
  const std::vector<uint8_t> back = cityview::DrawCalmFrames(view_);
  EXPECT_LE(DifferingPixels(normal, back), static_cast<size_t>(kSide * kSide * kMaxDifferingShare));
  scenes_->closeAll();
}

// A content's merge rule highlights the placemarks it names that the scene
// has: the frame shows the road in its highlight style, and a rule that
// switches the highlight off brings its own style back. A rule naming no
// placemark of the scene is refused and changes nothing.
TEST_F(CitySmartSceneTest, AMergeRuleHighlightsTheNamedPlacemarkInTheFrame) {
  double lon = 0.0, lat = 0.0;
  ASSERT_TRUE(bmd::FixtureSmartMapMainRoadPoint(1, &lon, &lat));
  ASSERT_NO_FATAL_FAILURE(OpenScene(true));
  view_.Look(lon, lat, kZoom);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return Ready() && CitySettled(); }));
  const std::vector<uint8_t> normal = cityview::DrawCalmFrames(view_);
  const size_t roadPixels = PixelsNear(normal, kRoadRgb);
  ASSERT_GT(roadPixels, 200u) << "the main road is in view";
  EXPECT_EQ(0u, PixelsNear(normal, kRoadHighlightRgb));

  smartmap::SmartSceneTaps taps(scenes_->openedScene(0));
  EXPECT_FALSE(taps.applyMergeRule(R"({"placemark":{"highlight":1,"id":["no-such-placemark"]}})"));
  EXPECT_FALSE(taps.applyMergeRule(R"({"placemark":{"highlight":"yes","id":["main-road"]}})"));
  const std::vector<uint8_t> refused = cityview::DrawCalmFrames(view_);
  EXPECT_EQ(0u, PixelsNear(refused, kRoadHighlightRgb)) << "a refused rule highlights nothing";

  ASSERT_TRUE(taps.applyMergeRule(R"({"placemark":{"highlight":1,"id":["main-road","no-such-placemark"]}})"));
  const std::vector<uint8_t> highlighted = cityview::DrawCalmFrames(view_);
  const size_t highlightPixels = PixelsNear(highlighted, kRoadHighlightRgb);
  if (highlightPixels < roadPixels * 9 / 10) {
    const std::string path = std::string(VIEW_TEST_OUTPUT_DIR) + "/city_smart_merge_rule.png";
    devkit::WritePngRgba(path.c_str(), highlighted.data(), kSide, kSide, size_t{kSide} * 4,
                         devkit::PngRowOrder::kTopDown);
    ADD_FAILURE() << "the highlighted frame: " << path;
  }
  EXPECT_GE(highlightPixels, roadPixels * 9 / 10) << "of " << roadPixels << " road pixels";
  EXPECT_LE(PixelsNear(highlighted, kRoadRgb), roadPixels / 10);
  EXPECT_LE(DifferingPixels(normal, highlighted), roadPixels + roadPixels / 5) << "only the road changed";

  ASSERT_TRUE(taps.applyMergeRule(R"({"placemark":{"highlight":0,"id":["main-road"]}})"));
  const std::vector<uint8_t> back = cityview::DrawCalmFrames(view_);
  EXPECT_LE(DifferingPixels(normal, back), static_cast<size_t>(kSide * kSide * kMaxDifferingShare));
  scenes_->closeAll();
}

// The park's highlight style (0xFF3050D0) as the frame shows it.
constexpr uint8_t kParkHighlightRgb[3] = {0x30, 0x50, 0xD0};

// A highlighted surface is drawn in its style map's highlight style, and
// in its own again once the highlight is switched off.
TEST_F(CitySmartSceneTest, AHighlightedSurfaceIsDrawnInItsHighlightStyle) {
  OPEN_AT_THE_PARK();
  const std::vector<uint8_t> normal = cityview::DrawCalmFrames(view_);
  const size_t parkPixels = PixelsNear(normal, kParkRgb);
  ASSERT_GT(parkPixels, 2000u) << "the park is in view";
  EXPECT_EQ(0u, PixelsNear(normal, kParkHighlightRgb));

  smartmap::CZvSmartKMLScene* scene = scenes_->openedScene(0);
  const int32_t on = 1;
  scene->selection().setDataStateBatch(0, &on, {"park"});
  const std::vector<uint8_t> highlighted = cityview::DrawCalmFrames(view_);
  const size_t highlightPixels = PixelsNear(highlighted, kParkHighlightRgb);
  if (highlightPixels < parkPixels * 9 / 10) {
    const std::string path = std::string(VIEW_TEST_OUTPUT_DIR) + "/city_smart_park_highlight.png";
    devkit::WritePngRgba(path.c_str(), highlighted.data(), kSide, kSide, size_t{kSide} * 4,
                         devkit::PngRowOrder::kTopDown);
    ADD_FAILURE() << "the highlighted frame: " << path;
  }
  EXPECT_GE(highlightPixels, parkPixels * 9 / 10) << "of " << parkPixels << " park pixels";
  EXPECT_LE(PixelsNear(highlighted, kParkRgb), parkPixels / 10);
  EXPECT_LE(DifferingPixels(normal, highlighted), parkPixels + parkPixels / 5);

  const int32_t off = 0;
  scene->selection().setDataStateBatch(0, &off, {"park"});
  const std::vector<uint8_t> back = cityview::DrawCalmFrames(view_);
  EXPECT_LE(DifferingPixels(normal, back), static_cast<size_t>(kSide * kSide * kMaxDifferingShare));
  scenes_->closeAll();
}

// The render-object service's selected alias flags a change only for a new
// id; a resumed template animation reaches the view's label animations.
TEST_F(CitySmartSceneTest, TheSelectedAliasFlagsChangesAndResumesReachTheLabelAnimations) {
  ASSERT_NO_FATAL_FAILURE(OpenView(false));
  veld::MapViewSmartRenderObjects& objects = scenes_->renderObjectService();
  const struct {
    const char* id;
    bool changed;
  } steps[] = {{"p1", true}, {"p1", false}, {"p2", true}, {"", true}, {"", false}};
  for (const auto& step : steps) {
    objects.setSelectedAliasId(step.id);
    EXPECT_EQ(step.changed, objects.takeAliasChanged()) << step.id;
    EXPECT_EQ(step.id, objects.selectedAliasId());
  }
  // Without the view's label animations nothing is resumed.
  objects.resume(11);
  // Keeps the tokens it is told to stop and resume.
  struct Recording : veld::LabelAnimationService {
    void stop(int32_t token) override { stopped.push_back(token); }
    void resume(int32_t token) override { resumed.push_back(token); }
    std::vector<int32_t> stopped, resumed;
  };
  auto animations = vitrel::MakeSmart<Recording>();
  vitrel::ServiceTable(view_.render()).Add(veld::kLabelAnimationService, animations.Get());
  objects.stop(12);
  objects.resume(12);
  vitrel::ServiceTable(view_.render()).Remove(veld::kLabelAnimationService);
  EXPECT_EQ(std::vector<int32_t>{12}, animations->stopped);
  EXPECT_EQ(std::vector<int32_t>{12}, animations->resumed);
}

// Counts its frame updates.
class CountingComponent : public veld::MapComponent {
 public:
  CountingComponent() : veld::MapComponent(veld::MapDataPtr()) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  void update(vitrel::LayoutParameter*) override { ++updates; }
  int updates = 0;
};

size_t LayoutObjectsOf(vitrel::LayoutNode* node, vitrel::LayoutObject** first) {
  *first = node->GetLayoutObjectCount() > 0 ? node->GetLayoutObject(node->GetLayoutObjectCount() - 1) : nullptr;
  return node->GetLayoutObjectCount();
}

// The layer nodes are looked for as the document places them, each frame's
// components are drawn once in their node, and the sink's layout object
// goes back into its node after the tree let it go at the end of a frame.
TEST_F(CitySmartSceneTest, TheLayerSinkFindsItsNodesAndDrawsEachFramesComponentsOnce) {
  ASSERT_NO_FATAL_FAILURE(OpenView(false));
  vitrel::LayoutTree* tree = view_.render()->GetLayoutTree();
  veld::MapViewSmartLayers layers(view_.render());
  const struct {
    int32_t nodeId;
    int32_t parentId;  // -1: registered under its id only
  } kNodes[] = {{705, 60}, {708, 40}, {709, 40}, {707, -1}, {890, -1}};
  for (const auto& row : kNodes) {
    vitrel::LayoutNode* node = layers.findNode(row.nodeId);
    ASSERT_NE(nullptr, node) << row.nodeId;
    EXPECT_EQ(tree->FindNode(row.nodeId).Get(), node) << row.nodeId;
    if (row.parentId >= 0) {
      EXPECT_EQ(node, tree->FindNode(row.parentId)->FindChildById(row.nodeId, false).Get()) << row.nodeId;
    }
  }
  EXPECT_EQ(nullptr, layers.findNode(123456));
  auto component = std::make_shared<CountingComponent>();
  EXPECT_FALSE(layers.attachComponent(123456, component)) << "no such node";
  EXPECT_FALSE(layers.attachComponent(708, nullptr));

  vitrel::LayoutNode* node = layers.findNode(708);
  vitrel::LayoutObject* batch = nullptr;
  const size_t before = node->GetLayoutObjectCount();
  ASSERT_TRUE(layers.attachComponent(708, component));
  ASSERT_TRUE(layers.attachComponent(708, component));
  EXPECT_EQ(before + 1, LayoutObjectsOf(node, &batch)) << "one layout object per node";
  EXPECT_EQ(2u, layers.attachedCount(708));
  ASSERT_NE(nullptr, batch);
  vitrel::LayoutParameter* lp = tree->GetLayoutParameter();
  batch->Layout(lp);
  EXPECT_EQ(2, component->updates);

  // A new frame: what the last one attached goes; the tree's end of frame
  // released the object, the next attach puts it back once.
  layers.beginAttach();
  EXPECT_EQ(0u, layers.attachedCount(708));
  batch->Layout(lp);
  EXPECT_EQ(2, component->updates);
  tree->EndFrame();
  const size_t released = node->GetLayoutObjectCount();
  ASSERT_TRUE(layers.attachComponent(708, component));
  vitrel::LayoutObject* again = nullptr;
  EXPECT_EQ(released + 1, LayoutObjectsOf(node, &again));
  EXPECT_EQ(batch, again);
  again->Layout(lp);
  EXPECT_EQ(3, component->updates);
  layers.beginAttach();
}

// A Lottie object of the scene at the view's centre becomes the view's
// Lottie component through the dynamic scene: its bundle comes from the
// scene resources' cache, the scene's frames place and lay it out, and its
// first display is counted once in the frequency cache, for a tracked
// object only.
TEST_F(CitySmartSceneTest, ASceneLottieObjectPlaysAndCountsItsFirstDisplay) {
  ASSERT_NO_FATAL_FAILURE(OpenView(false));
  zrc::MapResourceCache cache;
  cache.Init(view_.render(), nullptr, nullptr, nullptr, nullptr, zrc::LoaderThreadHop(), 0, 0, 0);
  auto data = std::make_shared<zrc::MapAsyncData>();
  data->json = R"({"v":"5.7.0","ip":0,"op":60,"fr":30,"w":64,"h":64,"layers":[]})";
  cache.AddAsyncData("scene_lottie", data);
  int64_t now = 1000;
  veld::MapFrequencyCache frequencies(nullptr, [&now] { return now; });
  vitrel::SmartPtr<veld::SmartSceneStyles> resources = veld::SmartSceneStylesOf(view_.render());
  ASSERT_TRUE(resources != nullptr);
  resources->setResourceCache(&cache);
  resources->setFrequencyCache(&frequencies);

  const struct {
    const char* placemark;
    bool tracked;
  } cases[] = {{"tracked", true}, {"untracked", false}};
  std::vector<int32_t> ids;
  std::vector<uint64_t> features;
  for (const auto& c : cases) {
    auto item = vitrel::MakeSmart<veld::LottieData>();
    item->m_resourceUrl = "scene_lottie";
    item->position = {view_.anchor().lon, view_.anchor().lat, 0.0};
    item->priority = static_cast<int32_t>(smartmap::kEffectOrder);
    item->featureCode = "lottie";
    item->placemarkId = c.placemark;
    const uint64_t feature = veld::StringToHashKey(item->GetDataKeyText());
    features.push_back(feature);
    veld::FilterFrequencyInfo held;
    if (c.tracked) frequencies.getFrequency(feature, held);
    const int32_t id = dynamic_->manager().AddItemComponent(veld::MapDataPtr(item.Get()));
    ASSERT_GE(id, 0) << c.placemark;
    ids.push_back(id);
  }
  auto lottieOf = [this](int32_t id) {
    return dynamic_cast<veld::CMapLottieComponent*>(veld::SceneItemInner(dynamic_->manager().GetComponent(id).get()));
  };
  for (int32_t id : ids) ASSERT_NE(nullptr, lottieOf(id));
  ASSERT_TRUE(cityview::RunFramesUntil(
      view_, [&] { return lottieOf(ids[0])->getLayoutCount() > 0 && lottieOf(ids[1])->getLayoutCount() > 0; }));
  for (int i = 0; i < 3; ++i) {
    now += 1;
    view_.Frame(false);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].placemark);
    veld::CMapLottieComponent* lottie = lottieOf(ids[i]);
    EXPECT_TRUE(lottie->isInitialised());
    EXPECT_EQ(veld::kLottieBundleReady, lottie->cacheStatus());
    ASSERT_NE(nullptr, lottie->getAnimation());
    EXPECT_NE(nullptr, lottie->getRenderer()) << "the layout queued its renderer";
    EXPECT_EQ(cases[i].tracked, frequencies.contains(features[i]));
  }
  veld::FilterFrequencyInfo counted;
  ASSERT_TRUE(frequencies.getFrequency(features[0], counted));
  EXPECT_EQ(1, counted.count) << "one display for the first frame, none for the later ones";
  EXPECT_FALSE(frequencies.contains(features[1])) << "an untracked object is not counted";

  for (int32_t id : ids) dynamic_->manager().RemoveComponent(id);
  resources->setFrequencyCache(nullptr);
  resources->setResourceCache(nullptr);
  view_.Frame(false);
  cache.Uninit();
}

// The scene's tiled layer over the city: culled in the view's frames, its
// tiles asked for once as a stream from the loopback map service, kept in
// the layer's store and built into grids with items.
TEST_F(CitySmartSceneTest, TheScenesTiledLayerStreamsIntoItsStoreAndGrids) {
  ASSERT_NO_FATAL_FAILURE(OpenScene(false));
  // The responder outlives the test body: it counts into shared storage.
  auto tileRequests = std::make_shared<std::atomic<int>>(0);
  qtk_test::TempDir dir("city-layer");
  data_engine::SqliteBlobStorage store(dir.path(), dir.path());
  smartmap::TileSourceConfig config;
  ASSERT_NO_FATAL_FAILURE(AddFixtureLayer(&store, tileRequests, &config));
  smartmap::CZvSmartKMLScene* scene = scenes_->openedScene(0);
  smartmap::CZvSmartTileSource* source = scene->tileSource(0);

  ASSERT_TRUE(cityview::RunFramesUntil(
      view_, [source] { return source->GetVisibleGrids()->Count() > 0 && source->CullingVisibleTiles(); }))
      << source->GetVisibleGrids()->Count() << " visible tiles";
  size_t items = 0;
  size_t withComponents = 0;
  std::vector<int32_t> ids;
  for (size_t i = 0; i < source->GetVisibleGrids()->Count(); ++i) {
    auto* grid = dynamic_cast<smartmap::SmartGrid*>(source->GetVisibleGrids()->GetAt(i).Get());
    if (grid == nullptr) continue;
    items += grid->m_items.size();
    // The layer's items have their components in the view's scene.
    for (const veld::MapDataPtr& item : grid->m_items) {
      const int32_t id = static_cast<int32_t>(item->getObjectId());
      if (dynamic_->manager().GetComponent(id) != nullptr) {
        ++withComponents;
        ids.push_back(id);
      }
    }
  }
  EXPECT_GT(items, 0u);
  EXPECT_GT(withComponents, 0u) << "of " << items << " items";
  EXPECT_EQ(1, tileRequests->load());
  EXPECT_EQ(0, source->CrcFailures());
  EXPECT_TRUE(qtk::PathExists((dir.path() + "/" + source->dbCacheName).c_str())) << source->dbCacheName;

  // Removed, the layer draws and asks for nothing more.
  scene->removeTileSourcesOfLayer(config.layerId);
  EXPECT_EQ(0u, scene->tileSourceCount());
  view_.Frame(false);
  for (int32_t id : ids) EXPECT_EQ(nullptr, dynamic_->manager().GetComponent(id)) << "the grids take their components";
  scenes_->closeAll();
}

// The tiled layer of a scene that has no styles of its own (its answer is
// refused): a layer point takes its icon and text from the styles its tile
// carries, and a tap on its icon through the scene's touch selection
// answers that point as a click of the layer.
TEST_F(CitySmartSceneTest, ATiledLayersPointTakesItsTilesStylesAndAnswersATap) {
  glyph_test::FakeFontLoader fonts;
  glyph::GlyphEngine glyphs(glyph::GlyphEngine::Param(), 1);
  glyph_test::InstallFake(glyphs.getDataLoader(), &fonts);
  // The view goes before the test's glyph engine, however the test ends.
  struct AtExit {
    std::function<void()> run;
    ~AtExit() { run(); }
  } closeViewFirst{[this] {
    scenes_.reset();
    view_.Close();
  }};
  ASSERT_NO_FATAL_FAILURE(OpenView(true));
  view_.server().setResponder(kScenePath, [](const host_network::LoopbackRequest&) {
    host_network::LoopbackRoute route;
    route.status = 404;
    return route;
  });
  ASSERT_NO_FATAL_FAILURE(StartScene());
  auto tileRequests = std::make_shared<std::atomic<int>>(0);
  qtk_test::TempDir dir("city-layer-tap");
  data_engine::SqliteBlobStorage store(dir.path(), dir.path());
  smartmap::TileSourceConfig config;
  ASSERT_NO_FATAL_FAILURE(AddFixtureLayer(&store, tileRequests, &config));
  smartmap::CZvSmartKMLScene* scene = scenes_->openedScene(0);
  smartmap::CZvSmartTileSource* source = scene->tileSource(0);
  // The component of the fixture's first POI in a visible tile of the layer.
  const std::string kPoiId = "poi-0";
  auto layerPoint = [&]() -> veld::ScenePointComponent* {
    maco::TileGroup* visible = source->GetVisibleGrids();
    for (size_t i = 0; i < visible->Count(); ++i) {
      auto* grid = dynamic_cast<smartmap::SmartGrid*>(visible->GetAt(i).Get());
      if (grid == nullptr) continue;
      for (const veld::MapDataPtr& item : grid->m_items) {
        if (!item || item->placemarkId != kPoiId) continue;
        std::shared_ptr<veld::MapComponent> component =
            dynamic_->manager().GetComponent(static_cast<int32_t>(item->getObjectId()));
        if (auto* point = dynamic_cast<veld::ScenePointComponent*>(component.get())) return point;
      }
    }
    return nullptr;
  };
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] { return layerPoint() != nullptr; }))
      << source->GetVisibleGrids()->Count() << " visible tiles";
  double lon = 0.0, lat = 0.0, height = 0.0;
  layerPoint()->getPosition(lon, lat, height);
  view_.Look(lon, lat, kZoom);
  veld::ScenePointComponent* poi = nullptr;
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] {
    poi = layerPoint();
    return poi != nullptr && poi->labels() != nullptr && !poi->labels()->items().empty() && poi->placed();
  })) << "the layer's point builds its label items from its tile's styles and places them";
  // The scene's own style table has nothing for the point.
  std::vector<smartmap::SmartStylePtr> own;
  scene->resources()->FindStyleRecords(static_cast<uint64_t>(poi->getData()->styleKey), smartmap::kStyleStateNormal,
                                       own);
  EXPECT_TRUE(own.empty()) << own.size() << " styles of the scene's own";

  // A tap on the middle of the point's main shape (the view is centred on
  // the point), and one far from every POI.
  const veld::PlacemarkShape& main = poi->collisionItem().main;
  ASSERT_TRUE(main.enabled);
  ASSERT_GT(main.width, 0.0f);
  const float x = kSide / 2.0f + (0.5f - main.anchor.x) * main.width;
  const float y = kSide / 2.0f + (0.5f - main.anchor.y) * main.height;
  smartmap::ClickData click;
  ASSERT_TRUE(scene->selection().onTouchToSelectRenderObjs(x, y, 0, 0.0f, click)) << "a tap at " << x << "," << y;
  ASSERT_TRUE(click.item);
  EXPECT_EQ(kPoiId, click.item->placemarkId);
  EXPECT_EQ(config.layerId, click.layerId);
  EXPECT_EQ(config.subLayerId, click.subLayerId);
  EXPECT_EQ(kSceneKey, click.sceneKey);
  smartmap::ClickData none;
  EXPECT_FALSE(scene->selection().onTouchToSelectRenderObjs(x + kSide / 2.0f - 2.0f, y, 0, 0.0f, none) && none.item &&
               none.item->placemarkId == kPoiId)
      << "a tap beside the point does not answer it";

  // Every tile of the layer carries the fixture's placemarks: a poi-0 of
  // each visible tile stands at the same place. The view's general pick may
  // meet another of them first than the layer's pick did; whichever it is,
  // the scene answers it as the layer's click.
  std::vector<veld::MapDataPtr> poiItems;
  for (size_t i = 0; i < source->GetVisibleGrids()->Count(); ++i) {
    auto* grid = dynamic_cast<smartmap::SmartGrid*>(source->GetVisibleGrids()->GetAt(i).Get());
    for (const veld::MapDataPtr& item : grid != nullptr ? grid->m_items : std::vector<veld::MapDataPtr>()) {
      if (item && item->placemarkId == kPoiId) poiItems.push_back(item);
    }
  }
  ASSERT_FALSE(poiItems.empty());
  veld::MapDataPtr general = dynamic_->api()->HitTest(view_.render(), 0, x, y);
  ASSERT_TRUE(general) << "the view's component pick";
  EXPECT_EQ(kPoiId, general->placemarkId);
  poiItems.push_back(general);
  for (const veld::MapDataPtr& item : poiItems) {
    smartmap::ClickData described;
    ASSERT_TRUE(scene->selection().describePick(item, described)) << item->getObjectId();
    EXPECT_EQ(item.Get(), described.item.Get());
    EXPECT_EQ(config.layerId, described.layerId);
    EXPECT_EQ(config.subLayerId, described.subLayerId);
    EXPECT_EQ(click.isClickOpenlayer, described.isClickOpenlayer);
    EXPECT_EQ(kSceneKey, described.sceneKey);
  }
  smartmap::ClickData stranger;
  EXPECT_FALSE(scene->selection().describePick(vitrel::MakeSmart<veld::PointData>(), stranger))
      << "an item the scene does not show";

  // The point's tile as it is while the render thread has yet to make its
  // GPU objects (its wrapper queued; under load, or after the queue dropped
  // it, for many frames): its components are shown and placed, and the
  // layer answers a tap on them (not the view's general component pick).
  smartmap::SmartGrid* tile = nullptr;
  maco::TileGroup* visible = source->GetVisibleGrids();
  for (size_t i = 0; i < visible->Count() && tile == nullptr; ++i) {
    auto* grid = dynamic_cast<smartmap::SmartGrid*>(visible->GetAt(i).Get());
    for (const veld::MapDataPtr& item : grid != nullptr ? grid->m_items : std::vector<veld::MapDataPtr>()) {
      if (item && item.Get() == click.item.Get()) tile = grid;
    }
  }
  ASSERT_NE(nullptr, tile);
  ASSERT_NE(nullptr, tile->GetCurrentResource());
  tile->GetCurrentResource()->SetState(vitrel::kTileQueuedForCreation);
  view_.Frame(false);
  ASSERT_EQ(vitrel::kTileQueuedForCreation, tile->GetCurrentResource()->GetState());
  ASSERT_TRUE(layerPoint() != nullptr && layerPoint()->placed());
  smartmap::ClickData queued;
  ASSERT_TRUE(scene->selection().onTouchToSelectRenderObjs(x, y, 0, 0.0f, queued))
      << "a tap on a shown point of a tile not yet on the GPU";
  ASSERT_TRUE(queued.item);
  EXPECT_EQ(kPoiId, queued.item->placemarkId);
  EXPECT_EQ(config.layerId, queued.layerId);
  // The wrapper was never queued again: its GPU objects are there.
  tile->GetCurrentResource()->SetState(vitrel::kTileComplete);

  scene->removeTileSourcesOfLayer(config.layerId);
  view_.Frame(false);
  smartmap::ClickData gone;
  EXPECT_FALSE(scene->selection().onTouchToSelectRenderObjs(x, y, 0, 0.0f, gone)) << "the layer goes with its taps";
  scenes_->closeAll();
}

// A configuration scene the view opens asks with the camera's centre and
// zoom; the data service of this build has no configuration data, so the
// query is refused, the scene stays empty and does not ask again.
TEST_F(CitySmartSceneTest, AConfigurationSceneAsksWithTheViewsCentreAndARefusalLeavesItWaiting) {
  ASSERT_NO_FATAL_FAILURE(OpenView(false));
  double longitude = 0.0;
  double latitude = 0.0;
  ASSERT_TRUE(scenes_->mapCenter(longitude, latitude));
  EXPECT_NEAR(view_.anchor().lon, longitude, 1e-4);
  EXPECT_NEAR(view_.anchor().lat, latitude, 1e-4);
  EXPECT_FLOAT_EQ(kZoom, scenes_->zoom());

  smartmap::SceneConfig config = CitySceneConfig();
  config.sceneKey = "mode_0_5";
  config.sceneType = smartmap::kSceneTypeConfig;
  auto* scene = dynamic_cast<smartmap::CZvSmartConfigScene*>(scenes_->openScene(config));
  ASSERT_NE(nullptr, scene);
  for (int i = 0; i < 3; ++i) view_.Frame(false);
  EXPECT_EQ(smartmap::kLoadStatusNone, scene->configLoader()->status());
  EXPECT_EQ(0, scene->retryCount());
  EXPECT_TRUE(scene->grids().empty());
  EXPECT_TRUE(Targets().empty()) << "no scene request either";

  config.sceneType = smartmap::kSceneTypePackage;
  config.sceneKey = "package";
  EXPECT_NE(nullptr, dynamic_cast<smartmap::CZvSmartPackageScene*>(scenes_->makeScene(config).get()));
  config.sceneType = 9;
  EXPECT_EQ(nullptr, scenes_->makeScene(config));
  scenes_->closeAll();
}

}  // namespace
}  // namespace city_smart_scene
