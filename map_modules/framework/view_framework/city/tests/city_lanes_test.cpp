// The fixture city's main road through a map view's lane path: the
// built-in configuration's lane scene (15) with its lane source, loader and
// layers, a lane view attached with the fixture's lane data service and the
// host's lane show option on, the source's culls at zoom 18 over the road's
// level-15 lane tiles, the load and expand tasks on the view's pool and the
// resources' creation by the resource queue, then frames drawn into a
// 512 x 512 headless surface with the lane layout nodes laying out what the
// tiles hold. Every lane key the view shows reaches state 9 within a
// bounded wait. The view's own lane view is attached from the start; the
// lane tiles of the city's centre crossing draw their lanes and areas.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_lane_geometry.h"
#include "devkit/fixture/fixture_lane_service.h"
#include "devkit/fixture/fixture_lanes.h"
#include "labels/line/line_label_item.h"
#include "labels/manager/labels_manager.h"
#include "labels/scene/label_scene.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_lane/render/draw/lane_plugin.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/scene/lane_builtin_styles.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_lane/render/scene/lane_style_entries.h"
#include "map_modules/config/refresh_label_controller.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_style_framework_host_impl.h"
#include "overlay/lane/lane_path_bus_overlay.h"
#include "qtk/strings.h"
#include "render/base/state_ids.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/math/camera.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"

namespace {

using cityview::CityView;

constexpr int32_t kLanesSide = 512;
constexpr float kLanesZoom = 18.0f;
constexpr uint64_t kLanesSeed = 1;
constexpr uint32_t kLanesOwner = 4101;
constexpr int kLanesChannelTolerance = 8;
constexpr double kLanesDifferingShare = 0.01;

lane::CZvLaneRenderScene* LaneScene(CityView& view, int32_t id = lane::kLaneSceneIdMain) {
  return dynamic_cast<lane::CZvLaneRenderScene*>(view.render()->GetSceneManager()->FindScene(id).Get());
}

std::vector<vitrel::SmartPtr<maco::GridBase>> LaneGrids(CityView& view, int32_t id = lane::kLaneSceneIdMain) {
  std::vector<vitrel::SmartPtr<maco::GridBase>> grids;
  lane::CZvLaneRenderScene* scene = LaneScene(view, id);
  if (scene != nullptr && scene->GetSource() != nullptr) {
    scene->GetSource()->GetVisibleGrids()->WithLock([&grids](maco::TileGroup::Grids& all) { grids = all; });
  }
  return grids;
}

// Every visible lane key is complete (its GPU objects made) or has no data,
// and `complete` of them are complete.
bool LanesSettled(CityView& view, size_t* complete, int32_t id = lane::kLaneSceneIdMain) {
  *complete = 0;
  const std::vector<vitrel::SmartPtr<maco::GridBase>> grids = LaneGrids(view, id);
  for (const auto& grid : grids) {
    CZvCommonGridResource* resource = static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource();
    const int32_t state = resource != nullptr ? resource->GetState() : -1;
    if (state != vitrel::kTileComplete && state != vitrel::kTileNoData) return false;
    if (state == vitrel::kTileComplete) ++*complete;
  }
  return !grids.empty();
}

// The built-in lane surface's grey (90, 95, 102), within a little shading.
bool LaneSurfacePixel(const uint8_t* p) {
  constexpr int kSurface[3] = {90, 95, 102};
  constexpr int kShading = 16;
  for (int c = 0; c < 3; ++c) {
    if (abs(p[c] - kSurface[c]) >= kShading) return false;
  }
  return true;
}

// The runs of a row of an RGBA image between columns [from, to): the
// painted lane lines' white (brighter than halfway from the lane surface's
// grey to the paint) against everything else.
struct RowRuns {
  int paintPixels = 0;
  std::vector<int> paint;
  std::vector<int> gaps;
};

RowRuns RunsOfRow(const std::vector<uint8_t>& image, int32_t side, int32_t y, int32_t from, int32_t to) {
  constexpr int kPaintLevel = 170;
  RowRuns runs;
  int run = 0;
  bool inPaint = false;
  for (int32_t x = from; x <= to; ++x) {
    bool paint = false;
    if (x < to) {
      const uint8_t* p = &image[(static_cast<size_t>(y) * side + x) * 4];
      paint = p[0] > kPaintLevel && p[1] > kPaintLevel && p[2] > kPaintLevel;
      runs.paintPixels += paint ? 1 : 0;
    }
    if (x < to && paint == inPaint) {
      ++run;
      continue;
    }
    // A run ends; the gaps counted are those between two dashes.
    if (inPaint) {
      runs.paint.push_back(run);
    } else if (!runs.paint.empty() && x < to) {
      runs.gaps.push_back(run);
    }
    inPaint = paint;
    run = 1;
  }
  return runs;
}

// The view's texture services as a host gives them: the style's marking
// atlas by its name, nothing else.
class MarkingAtlasHost : public OrvoTextureBinderHost {
 public:
  bool RequestResource(veld::TextureResourceRequest* request, std::vector<uint8_t>* bytes) override {
    if (request->name == nullptr || std::string(request->name) != veld::lnds::fixture::kFixtureMarkingAtlasName) {
      return false;
    }
    std::string png;
    if (!veld::lnds::fixture::MakeFixtureMarkingAtlasPng(&png)) return false;
    served.fetch_add(1);
    request->version = 1;
    bytes->assign(png.begin(), png.end());
    return true;
  }
  int32_t GetResourceSetHash() override { return 0; }
  std::string GetTrafficTextureName() override { return std::string(); }
  veld::MapModeState GetMapModeState() override { return veld::MapModeState(); }
  bool IsAltTmcPaletteOn() override { return false; }
  bool GetTmcLineStyle(int32_t, veld::TmcLineStyle*) override { return false; }

  // Written on the thread that decodes the atlas.
  std::atomic<int> served{0};
};

// The lane style of `scene` with the painted arrows drawn from the marking
// atlas, in the markings' white, as the fixture style gives it. The tile's
// arrows carry (71017, 1); the builder draws every arrow quad under the
// arrow key (71014, 1), which is the key the style names the atlas for.
void UseMarkingAtlasStyle(lane::CZvLaneRenderScene* scene, uint32_t argb = 0) {
  constexpr int32_t kArrowMainKey = 71014;
  constexpr int32_t kArrowSubKey = 1;
  constexpr int32_t kPaintMainKey = 71014;
  std::vector<lane::LaneStyleRecordTableRef> tables = scene->GetStyleRecordTables();
  for (lane::LaneStyleRecordTableRef& ref : tables) {
    if (ref.mainKey != kArrowMainKey || ref.subKey != kArrowSubKey) continue;
    auto style = vitrel::MakeSmart<maco::CMapLaneRenderStyle>();
    style->SetLevels(static_cast<int16_t>(lane::kLaneStyleFirstLevel), static_cast<int16_t>(lane::kLaneStyleLastLevel));
    style->fillColor = style->strokeColor = argb != 0 ? argb : lane::LaneBuiltInFillColor(kPaintMainKey);
    style->grade = lane::kLaneBuiltInGrade;
    style->texture.name = veld::lnds::fixture::kFixtureMarkingAtlasName;
    auto table = vitrel::MakeSmart<maco::StyleFileRecord>();
    table->MergeRecordForMode(style.Get(), 0, 0);
    ref.table = vitrel::SmartPtr<maco::StyleRecordTable>(table.Get());
  }
  scene->SetStyleRecordTables(std::move(tables));
}

class CityLanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view_.Open(kLanesSide, kLanesSide, 2, true)) << view_.error();
    ASSERT_TRUE(cityview::SetDeviceCameraTable(view_));
    // The host's lane show option, and the cloud style resources a
    // device's style download makes usable.
    view_.states()->SetBool(maco::kBoolStateShowOption121, true);
    view_.states()->SetBool(vitrel::kBoolStateCloudStyleReady, true);
    bool usable = true;
    if (lane::CZvLaneRenderScene* scene = LaneScene(view_)) scene->UpdateState(lane::kLaneOpNetworkState, &usable);
  }
  void TearDown() override {
    lane::AttachLaneView(view_.render(), nullptr, 0);
    view_.Close();
  }

  // The centre crossing's east arm drawn at zoom 18 and `pitch` once every
  // visible lane key has settled, both tiles of the arm holding lanes.
  void DrawCrossing(veld::lnds::fixture::FixtureLaneDataService& lanes, float pitch, std::vector<uint8_t>* image) {
    const veld::lnds::fixture::FixtureLaneGeometryPlace place = veld::lnds::fixture::FixtureLaneGeometryCentre();
    DrawAt(lanes, place.viewLon, place.viewLat, kLanesZoom, pitch, image);
  }
  void DrawAt(veld::lnds::fixture::FixtureLaneDataService& lanes, double lon, double lat, float zoom, float pitch,
              std::vector<uint8_t>* image, int32_t sceneId = lane::kLaneSceneIdMain) {
    view_.Look(lon, lat, zoom);
    view_.camera()->setPitch(pitch);
    view_.camera()->recalculate();
    view_.Frame(true);
    size_t complete = 0;
    ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] { return LanesSettled(view_, &complete, sceneId); }))
        << LaneGrids(view_, sceneId).size() << " lane grids visible";
    EXPECT_EQ(complete, lanes.manager().tileIds().size());
    *image = cityview::DrawCalmFrames(view_);
    ASSERT_EQ(image->size(), static_cast<size_t>(kLanesSide) * kLanesSide * 4);
  }

  // The crossing's east arm built as the detailed lane grid type over its
  // lanes, drawn from above at zoom 20 with the camera `cameraEast` metres
  // east of the crossing's middle, the arrows' style drawing from the
  // marking atlas `atlas` serves (in `arrowArgb` unless 0). Once the full
  // scene's grids have settled, grids of the detailed type take the same
  // keys in the low-level scene's cache before that scene shows, so both
  // draw; with `detailAlone` the full scene's layers are then switched off.
  void DrawDetailedGrids(veld::lnds::fixture::FixtureLaneDataService& lanes, double cameraEast, MarkingAtlasHost& atlas,
                         std::vector<uint8_t>* image, bool detailAlone = false, uint32_t arrowArgb = 0) {
    ASSERT_EQ(lane::AttachLaneView(view_.render(), &lanes, kLanesOwner), 2);
    lane::CZvLaneRenderScene* detail = LaneScene(view_, lane::kLaneSceneIdLowLevel);
    ASSERT_NE(detail, nullptr);
    ASSERT_NO_FATAL_FAILURE(UseBuiltInLaneStyle());
    // The lane layers' painter reads the style of the scene that made it.
    UseMarkingAtlasStyle(detail, arrowArgb);
    UseMarkingAtlasStyle(LaneScene(view_), arrowArgb);
    bool usable = false;
    detail->UpdateState(lane::kLaneOpNetworkState, &usable);
    const veld::lnds::fixture::FixtureLaneGeometryPlace place = veld::lnds::fixture::FixtureLaneGeometryCentre();
    constexpr float kDetailZoom = 20.0f;
    constexpr double kMetresPerDegree = 111319.49079327357;
    const double lon = place.crossingLon + cameraEast / (kMetresPerDegree * cos(place.crossingLat * M_PI / 180.0));
    ASSERT_NO_FATAL_FAILURE(DrawAt(lanes, lon, place.crossingLat, kDetailZoom, 0.0f, image));
    std::vector<uint64_t> keys;
    for (const auto& grid : LaneGrids(view_)) keys.push_back(grid->GetGuid());
    ASSERT_FALSE(keys.empty());
    maco::TileSource* source = detail->GetSource();
    maco::GridTable* cache = source->GetGridTable(lane::kLaneDataTypeMain);
    ASSERT_NE(cache, nullptr);
    for (const uint64_t key : keys) {
      auto grid = vitrel::MakeSmart<lane::CZvLaneRenderGrid>(source, lane::kLaneRenderModeFull);
      grid->SetGuid(key);
      grid->SetDataType(lane::kLaneGridTypeDetail);
      ASSERT_TRUE(cache->Add(grid.Get()));
    }
    usable = true;
    detail->UpdateState(lane::kLaneOpNetworkState, &usable);
    constexpr int32_t kNetworkTypeWifi = 2;
    view_.states()->SetInt(vitrel::kIntStateNetworkType, kNetworkTypeWifi);
    view_.Frame(true);
    size_t complete = 0;
    ASSERT_TRUE(
        cityview::RunFramesUntil(view_, [&] { return LanesSettled(view_, &complete, lane::kLaneSceneIdLowLevel); }));
    EXPECT_EQ(complete, lanes.manager().tileIds().size());
    for (const auto& grid : LaneGrids(view_, lane::kLaneSceneIdLowLevel)) {
      EXPECT_EQ(static_cast<CZvCommonGrid*>(grid.Get())->GetDataType(), lane::kLaneGridTypeDetail);
    }
    // The layout asks for the arrows' style texture while it draws them.
    ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] { return atlas.served.load() > 0; }))
        << "the atlas was never asked for";
    // The atlas decodes on the framework's task pool: the arrows take its
    // shape once it is loaded, which can be frames after it was served.
    OrvoTextureBinder* textures = view_.view()->GetBinders()->GetTextureBinder();
    ASSERT_NE(textures, nullptr);
    ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] {
      maco::TextureResourceRef texture =
          textures->FindTexture(maco::kCommonTypeStyleTexture, veld::lnds::fixture::kFixtureMarkingAtlasName);
      return texture && texture->GetState() == maco::kTextureStateLoaded;
    })) << "the atlas never loaded";
    if (detailAlone) {
      LaneScene(view_)->ForEachLayer([](maco::MapCoreLayer* layer, void*) { layer->SetEnabled(false); }, nullptr);
    }
    *image = cityview::DrawCalmFrames(view_);
  }

  // The low-level scene drawn alone: the full scene's layers switched off
  // (its lanes would cover the ribbons), only the low-level scene's network
  // usable, a Wi-Fi network type.
  // The low-level scene's style is the view's (its default day style's
  // lane records, which hold no text key and colour the ribbons their own
  // way); the low-level and detailed grid checks below are made on the
  // built-in lane style, in both lane scenes.
  void UseBuiltInLaneStyle() {
    for (const int32_t id : {lane::kLaneSceneIdMain, lane::kLaneSceneIdLowLevel}) {
      lane::CZvLaneRenderScene* scene = LaneScene(view_, id);
      ASSERT_NE(scene, nullptr) << id;
      scene->ShareStyleRecordTables(lane::BuiltInLaneStyleTables());
    }
  }
  // With `viewStyle` the low-level scene keeps the view's style.
  void ShowLowLevelAlone(bool viewStyle = false) {
    lane::CZvLaneRenderScene* full = LaneScene(view_);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(LaneScene(view_, lane::kLaneSceneIdLowLevel), nullptr);
    full->ForEachLayer([](maco::MapCoreLayer* layer, void*) { layer->SetEnabled(false); }, nullptr);
    if (!viewStyle) UseBuiltInLaneStyle();
    for (const int32_t id : {lane::kLaneSceneIdMain, lane::kLaneSceneIdLowLevel}) {
      bool usable = id == lane::kLaneSceneIdLowLevel;
      LaneScene(view_, id)->UpdateState(lane::kLaneOpNetworkState, &usable);
    }
    constexpr int32_t kNetworkTypeWifi = 2;
    view_.states()->SetInt(vitrel::kIntStateNetworkType, kNetworkTypeWifi);
  }

  // The detailed grid's arrows drawn in red (see DrawDetailedGrids), the
  // picture compared with `reference` unless null. Along the first
  // carriageway's arrows (the upper half, along the rows) each arrow has a
  // head as wide as its cell and a shaft a third as wide: the widest
  // columns are in the head's end third and hold at least twice the red of
  // a column in the middle of the shaft (a solid quad fails both). Without
  // `detailAlone` the full scene's lane surfaces show around them.
  void CheckPaintedArrows(bool detailAlone, const char* reference) {
    MarkingAtlasHost atlas;
    view_.view()->SetTextureBinderHost(&atlas, nullptr);
    veld::lnds::fixture::FixtureLaneDataService lanes(veld::lnds::fixture::MakeFixtureLaneGeometryTiles());
    constexpr double kCameraEast = 63.0;
    constexpr uint32_t kArrowRed = 0xFFD02020u;
    std::vector<uint8_t> image;
    ASSERT_NO_FATAL_FAILURE(DrawDetailedGrids(lanes, kCameraEast, atlas, &image, detailAlone, kArrowRed));
    if (reference != nullptr) {
      cityview::ExpectMatchesReference(image, kLanesSide, reference, kLanesChannelTolerance, kLanesDifferingShare);
    }
    const auto pixel = [&](int32_t x, int32_t y) { return &image[(static_cast<size_t>(y) * kLanesSide + x) * 4]; };
    std::vector<int> columns(kLanesSide, 0);
    int surface = 0;
    for (int32_t x = 0; x < kLanesSide; ++x) {
      for (int32_t y = 0; y < kLanesSide / 2; ++y) {
        const uint8_t* p = pixel(x, y);
        columns[x] += p[0] > 150 && p[1] < 110 && p[2] < 110 ? 1 : 0;
        surface += LaneSurfacePixel(p) ? 1 : 0;
      }
    }
    if (!detailAlone) EXPECT_GT(surface, kLanesSide * kLanesSide / 16) << "the full scene's lanes drew";
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < kLanesSide; ++x) {
      if (columns[x] == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    ASSERT_GE(first, 0) << "no arrow drawn";
    ASSERT_GT(last - first, 20) << "the arrows are too short";
    const int32_t length = last - first + 1;
    const int32_t widest = static_cast<int32_t>(std::max_element(columns.begin(), columns.end()) - columns.begin());
    EXPECT_TRUE(widest < first + length / 3 || widest > last - length / 3) << widest << " in " << first << ".." << last;
    const int middle = columns[first + length / 2];
    EXPECT_GT(middle, 0);
    EXPECT_GE(columns[widest], 2 * middle);
    lane::AttachLaneView(view_.render(), nullptr, 0);
    view_.view()->SetTextureBinderHost(nullptr, nullptr);
  }

  CityView view_;
  veld::lnds::fixture::FixtureLaneDataService service_{kLanesSeed};
};

TEST_F(CityLanesTest, TheMainRoadsLaneKeysRunToCompleteAtZoomEighteen) {
  ASSERT_NE(LaneScene(view_), nullptr) << "the built-in configuration declares no lane scene";
  EXPECT_EQ(lane::AttachLaneView(view_.render(), &service_, kLanesOwner), 2);
  double lon = 0.0, lat = 0.0;
  veld::lnds::fixture::FixtureLaneTilesCentre(kLanesSeed, &lon, &lat);
  view_.Look(lon, lat, kLanesZoom);
  view_.Frame(true);
  size_t complete = 0;
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] { return LanesSettled(view_, &complete); }))
      << LaneGrids(view_).size() << " lane grids visible";
  // Both of the road's lane tiles are visible, read from the service and
  // expanded.
  EXPECT_EQ(complete, service_.manager().tileIds().size());
  EXPECT_EQ(service_.manager().answered(), service_.manager().tileIds().size());
  const std::vector<uint8_t> image = cityview::DrawCalmFrames(view_);
  EXPECT_EQ(image.size(), static_cast<size_t>(kLanesSide) * kLanesSide * 4);
}

// A view's own lane view (the built-in lane engine service's, over the
// engine's lane tiles) is on its lane scenes from the start: the fixture's
// service is never asked until a host gives it.
TEST_F(CityLanesTest, TheViewsOwnLaneViewIsAttachedUntilAHostGivesItsLaneData) {
  lane::CZvLaneRenderScene* scene = LaneScene(view_);
  ASSERT_NE(scene, nullptr);
  EXPECT_NE(scene->GetOwnerId(), 0u);
  EXPECT_NE(scene->GetOwnerId(), kLanesOwner);
  double lon = 0.0, lat = 0.0;
  veld::lnds::fixture::FixtureLaneTilesCentre(kLanesSeed, &lon, &lat);
  view_.Look(lon, lat, kLanesZoom);
  view_.Frame(true);
  for (int i = 0; i < cityview::kCalmFrames; ++i) {
    view_.Frame(false);
    view_.DrawFrame();
  }
  EXPECT_EQ(service_.manager().answered(), 0u);
  EXPECT_EQ(lane::AttachLaneView(view_.render(), &service_, kLanesOwner), 2);
  EXPECT_EQ(scene->GetOwnerId(), kLanesOwner);
}

// The view's style framework host hands out the lane scenes' style
// consumers (ids 15 and 31, no other). A lane style consumer hands a
// style's lane render records to the view's lane scene of its id (keyed by style id and sub id, over the built-in
// records of the keys the style leaves out): only lane render tables, from
// a record list or from a manager's main set; a style without any gives
// the built-in style back, and the other scene keeps its own.
TEST_F(CityLanesTest, TheLaneStyleConsumersGiveTheScenesTheLaneRenderRecordsOfAStyle) {
  CZvStyleFrameworkHost* host = view_.view()->GetViewControlers()->GetStyleFrameworkHost();
  ASSERT_NE(host, nullptr);
  IStyleConsumer* full = host->GetStyleConsumer(lane::kLaneSceneIdMain);
  IStyleConsumer* low = host->GetStyleConsumer(lane::kLaneSceneIdLowLevel);
  ASSERT_NE(full, nullptr);
  ASSERT_NE(low, nullptr);
  // Ids without a typed consumer.
  for (const int32_t id : {0, 24, 26, 27}) EXPECT_EQ(host->GetStyleConsumer(id), nullptr) << id;
  lane::CZvLaneRenderScene* lowScene = LaneScene(view_, lane::kLaneSceneIdLowLevel);
  lane::CZvLaneRenderScene* fullScene = LaneScene(view_);
  ASSERT_NE(lowScene, nullptr);
  ASSERT_NE(fullScene, nullptr);
  // The view's day style went to the low-level scene as it was shown; the
  // full scene takes a style in the land map states only.
  EXPECT_EQ(fullScene->GetStyleRecordTableSet(), lane::BuiltInLaneStyleTables());
  const std::shared_ptr<const lane::LaneStyleRecordTables> dayTables = lowScene->GetStyleRecordTableSet();
  EXPECT_NE(dayTables, lane::BuiltInLaneStyleTables());

  auto laneTable = [](int32_t kind, uint32_t styleId, uint32_t subId) {
    auto style = vitrel::MakeSmart<maco::CMapLaneRenderStyle>();
    style->SetLevels(17, 20);
    style->fillColor = 0xFF336699u;
    auto table = vitrel::MakeSmart<maco::StyleFileRecord>();
    table->MergeRecordForMode(style.Get(), 0, 0);
    table->SetType(kind);
    table->SetId(static_cast<uint64_t>(styleId) << 32 | subId);
    return vitrel::SmartPtr<maco::StyleRecord>(table.Get());
  };
  auto plain = vitrel::MakeSmart<maco::StyleRecord>();
  plain->SetType(maco::kStyleKindLaneRender);
  plain->SetId(static_cast<uint64_t>(71012) << 32 | 9);
  const std::vector<vitrel::SmartPtr<maco::StyleRecord>> records = {
      laneTable(maco::kStyleKindLaneLabel, 71012, 5), laneTable(maco::kStyleKindLaneRender, 71019, 7),
      vitrel::SmartPtr<maco::StyleRecord>(plain.Get()), laneTable(maco::kStyleKindLaneRender, 71012, 3)};
  full->SetSpecialRecords(records);
  struct Expected {
    int32_t mainKey;
    int32_t subKey;
    size_t record;
  };
  const Expected expected[] = {{71019, 7, 1}, {71012, 3, 3}};
  auto expectTables = [&](lane::CZvLaneRenderScene* scene, const char* how) {
    const std::shared_ptr<const lane::LaneStyleRecordTables> tables = scene->GetStyleRecordTableSet();
    // The style's two keys replace their built-in records; every other key
    // keeps its built-in one.
    ASSERT_EQ(tables->size(), lane::BuiltInLaneStyleTables()->size()) << how;
    for (const Expected& e : expected) {
      auto found = std::find_if(tables->begin(), tables->end(), [&e](const lane::LaneStyleRecordTableRef& ref) {
        return ref.mainKey == e.mainKey && ref.subKey == e.subKey;
      });
      ASSERT_NE(found, tables->end()) << how << " " << e.mainKey << "/" << e.subKey;
      EXPECT_EQ(static_cast<maco::StyleRecord*>(found->table.Get()), records[e.record].Get()) << how;
    }
  };
  expectTables(fullScene, "records");
  EXPECT_TRUE(fullScene->IsStyleDirty());
  EXPECT_EQ(lowScene->GetStyleRecordTableSet(), dayTables);

  auto manager = vitrel::MakeSmart<maco::StyleManager>(nullptr);
  manager->ReplaceRecords(maco::kStyleRecordSetMain, records);
  low->SetStyleManager(manager.Get());
  expectTables(lowScene, "manager");

  full->SetSpecialRecords({records[0], records[2]});
  EXPECT_EQ(fullScene->GetStyleRecordTableSet(), lane::BuiltInLaneStyleTables());
  low->SetStyleManager(nullptr);
  EXPECT_EQ(lowScene->GetStyleRecordTableSet(), lane::BuiltInLaneStyleTables());
}

// The view's default style reaches its low-level lane scene as it is
// shown: the crossing's east arm from above at zoom 18 draws its lane
// surfaces in the style's surface colour (day, then night), not in the
// built-in grey. The style's records are of the default device lane grade,
// so the device draws them.
TEST_F(CityLanesTest, TheViewsStyleColoursTheLowLevelScenesLanes) {
  veld::lnds::fixture::FixtureLaneDataService lanes(veld::lnds::fixture::MakeFixtureLaneGeometryTiles());
  ASSERT_NO_FATAL_FAILURE(ShowLowLevelAlone(true));
  ASSERT_EQ(lane::AttachLaneView(view_.render(), &lanes, kLanesOwner), 2);
  const veld::lnds::fixture::FixtureLaneGeometryPlace place = veld::lnds::fixture::FixtureLaneGeometryCentre();
  struct Case {
    const char* style;
    uint32_t nameHash;
    uint32_t surfaceArgb;  // the style's (71012, 1)
  };
  for (const Case& c : {Case{kDefaultDayBaseStyleName, cityview::kDayStyleHash, 0xFF8E949Bu},
                        Case{kDefaultNightBaseStyleName, cityview::kNightStyleHash, 0xFF3A3F47u}}) {
    SCOPED_TRACE(c.style);
    ASSERT_TRUE(view_.ShowDefaultStyle(c.style, c.nameHash));
    std::vector<uint8_t> image;
    ASSERT_NO_FATAL_FAILURE(
        DrawAt(lanes, place.viewLon, place.viewLat, 18.0f, 0.0f, &image, lane::kLaneSceneIdLowLevel));
    const int styled[3] = {static_cast<int>(c.surfaceArgb >> 16 & 0xFF), static_cast<int>(c.surfaceArgb >> 8 & 0xFF),
                           static_cast<int>(c.surfaceArgb & 0xFF)};
    constexpr int kShading = 16;
    int styledPixels = 0;
    int builtInPixels = 0;
    for (size_t i = 0; i < image.size(); i += 4) {
      const uint8_t* p = &image[i];
      bool near = true;
      for (int k = 0; k < 3; ++k) near = near && abs(p[k] - styled[k]) < kShading;
      styledPixels += near ? 1 : 0;
      builtInPixels += LaneSurfacePixel(p) ? 1 : 0;
    }
    // The carriageway's surfaces take the style's colour; the side strips
    // keep the built-in grey.
    EXPECT_GT(styledPixels, kLanesSide * kLanesSide / 32);
    EXPECT_GT(styledPixels, builtInPixels * 3 / 2);
  }
  lane::AttachLaneView(view_.render(), nullptr, 0);
}

// The lane tiles of the city's centre crossing (real geometry) drawn over
// the city at zoom 18, pitch 0 and 50: the east arm's lanes with their
// lines, the crossing's ground, the zebra, the median and the sidewalks,
// against references (at most 1 % of the pixels off by more than 8; a diff
// image on failure).
TEST_F(CityLanesTest, TheCentreCrossingsLanesDrawOverTheCity) {
  veld::lnds::fixture::FixtureLaneDataService lanes(veld::lnds::fixture::MakeFixtureLaneGeometryTiles());
  ASSERT_EQ(lane::AttachLaneView(view_.render(), &lanes, kLanesOwner), 2);
  struct Case {
    float pitch;
    const char* reference;
  };
  for (const Case& c : {Case{0.0f, "city_lanes_zoom18"}, Case{50.0f, "city_lanes_zoom18_pitch50"}}) {
    SCOPED_TRACE(c.reference);
    std::vector<uint8_t> image;
    ASSERT_NO_FATAL_FAILURE(DrawCrossing(lanes, c.pitch, &image));
    cityview::ExpectMatchesReference(image, kLanesSide, c.reference, kLanesChannelTolerance, kLanesDifferingShare);
  }
  lane::AttachLaneView(view_.render(), nullptr, 0);
}

// Lane shapes alone from above at zoom 18 and at pitch 50 at zoom 19: a straight group of three
// lanes, a group whose outer lane widens to twice its width (the edge line
// follows it, the surface fills the wedge) and a group 6 m long, each
// drawn with its edge, dashed dividers and double centre line, against
// references (at most 1 % of the pixels off by more than 8; a diff image on
// failure).
TEST_F(CityLanesTest, StraightWideningAndShortGroupsDrawWithTheirLines) {
  veld::lnds::fixture::FixtureLaneDataService lanes(veld::lnds::fixture::MakeFixtureLaneShapeTiles());
  ASSERT_EQ(lane::AttachLaneView(view_.render(), &lanes, kLanesOwner), 2);
  const veld::lnds::fixture::FixtureLaneGeometryPlace place = veld::lnds::fixture::FixtureLaneGeometryCentre();
  // The pitched view looks from further east, so that the end of the
  // straight group, the widening and the short group are all in it.
  struct Case {
    float zoom;
    float pitch;
    double eastMetres;
    const char* reference;
  };
  constexpr double kMetresPerDegree = 111319.49079327357;
  const double metresToLon = 1.0 / (kMetresPerDegree * cos(place.shapesLat * M_PI / 180.0));
  for (const Case& c : {Case{18.0f, 0.0f, 0.0, "city_lane_shapes_zoom18"},
                        Case{19.0f, 50.0f, 20.0, "city_lane_shapes_zoom19_pitch50"}}) {
    SCOPED_TRACE(c.reference);
    std::vector<uint8_t> image;
    ASSERT_NO_FATAL_FAILURE(
        DrawAt(lanes, place.shapesLon + c.eastMetres * metresToLon, place.shapesLat, c.zoom, c.pitch, &image));
    cityview::ExpectMatchesReference(image, kLanesSide, c.reference, kLanesChannelTolerance, kLanesDifferingShare);
  }
  lane::AttachLaneView(view_.render(), nullptr, 0);
}

// The same tile in the low-level navigation mode from above at zoom 18:
// the low-level scene drawn alone (the full scene's layers switched off,
// whose lanes would cover the ribbons; a usable network type): its lanes
// with the groups' low-level roads over them as one flat ribbon 3 Mercator
// metres wide along the carriageway's middle, reaching half its width
// beyond both ends of the lanes. Besides the reference, the ribbon's grey
// is looked for across the middle of the carriageway and past its ends.
// Pitched by 50 degrees at the same zoom, the ribbon still lies over the
// lanes (a second reference).
TEST_F(CityLanesTest, LowLevelRoadsDrawAsRibbons) {
  veld::lnds::fixture::FixtureLaneDataService lanes(veld::lnds::fixture::MakeFixtureLaneShapeTiles());
  ASSERT_NO_FATAL_FAILURE(ShowLowLevelAlone());
  ASSERT_EQ(lane::AttachLaneView(view_.render(), &lanes, kLanesOwner), 2);
  const veld::lnds::fixture::FixtureLaneGeometryPlace place = veld::lnds::fixture::FixtureLaneGeometryCentre();
  std::vector<uint8_t> image;
  ASSERT_NO_FATAL_FAILURE(
      DrawAt(lanes, place.shapesLon, place.shapesLat, 18.0f, 0.0f, &image, lane::kLaneSceneIdLowLevel));
  cityview::ExpectMatchesReference(image, kLanesSide, "city_lane_ribbons_zoom18", kLanesChannelTolerance,
                                   kLanesDifferingShare);
  // The middle row: the ribbon from a little before the lanes' start to a
  // little after their end, lane surface left of it.
  const int32_t middle = kLanesSide / 2;
  int32_t first = -1, last = -1, surface = 0;
  for (int32_t x = 0; x < kLanesSide; ++x) {
    const uint8_t* p = &image[(static_cast<size_t>(middle) * kLanesSide + x) * 4];
    const bool ribbon = abs(p[0] - 184) < 16 && abs(p[1] - 188) < 16 && abs(p[2] - 194) < 16;
    if (ribbon && first < 0) first = x;
    if (ribbon) last = x;
    const uint8_t* above = &image[(static_cast<size_t>(middle - 8) * kLanesSide + x) * 4];
    surface += LaneSurfacePixel(above) ? 1 : 0;
  }
  ASSERT_GE(first, 0) << "no ribbon in the middle row";
  EXPECT_GT(last - first, kLanesSide / 2);
  EXPECT_GT(surface, (last - first) / 2);

  std::vector<uint8_t> pitched;
  ASSERT_NO_FATAL_FAILURE(
      DrawAt(lanes, place.shapesLon, place.shapesLat, 18.0f, 50.0f, &pitched, lane::kLaneSceneIdLowLevel));
  cityview::ExpectMatchesReference(pitched, kLanesSide, "city_lane_ribbons_zoom18_pitch50", kLanesChannelTolerance,
                                   kLanesDifferingShare);
  lane::AttachLaneView(view_.render(), nullptr, 0);
}

// The crossing's east arm in the low-level navigation mode (the low-level
// scene alone) from above at zoom 18: the ribbons, the extra areas over the
// outer lanes near the crossing (a flat rectangle in the north tile, two
// raised painted zones in the south), against a reference (at most 1 % of
// the pixels off by more than 8; a diff image on failure). Each tile's
// build laid the road's name along its carriageway out into a label batch
// of its resource. With the label frame of a map view on, the view's label
// collection takes the road's name from the low-level scene's grids (the
// label scene reaches them only through its extra-scene step, while the
// lane layers show); drawing it takes the map view's collision pass.
// The view's first label refresh comes from the period: when the base
// map's tiles under the lanes are not ready before the label frame starts
// and its POI tiles never come, that one window still ends with a
// collection. On failure the message gives the refresh controller's state.
TEST_F(CityLanesTest, TheLowLevelModeDrawsExtraAreasAndLaysOutTheRoadsName) {
  veld::lnds::fixture::FixtureLaneDataService lanes(veld::lnds::fixture::MakeFixtureLaneGeometryTiles());
  ASSERT_NO_FATAL_FAILURE(ShowLowLevelAlone());
  ASSERT_EQ(lane::AttachLaneView(view_.render(), &lanes, kLanesOwner), 2);
  const veld::lnds::fixture::FixtureLaneGeometryPlace place = veld::lnds::fixture::FixtureLaneGeometryCentre();
  std::vector<uint8_t> image;
  ASSERT_NO_FATAL_FAILURE(DrawAt(lanes, place.viewLon, place.viewLat, 18.0f, 0.0f, &image, lane::kLaneSceneIdLowLevel));
  cityview::ExpectMatchesReference(image, kLanesSide, "city_lanes_low_level_zoom18", kLanesChannelTolerance,
                                   kLanesDifferingShare);
  size_t batches = 0;
  for (const auto& grid : LaneGrids(view_, lane::kLaneSceneIdLowLevel)) {
    const auto* resource =
        dynamic_cast<const lane::CZvLRBaseResource*>(static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource());
    if (resource != nullptr) batches += resource->GetLabelBatches().size();
  }
  EXPECT_EQ(batches, lanes.manager().tileIds().size());

  view_.UseLabelFrame();
  veld::LabelScene* labelScene = veld::FindViewLabelScene(view_.render());
  ASSERT_NE(labelScene, nullptr);
  veld::LabelsManager* labels = labelScene->GetLabelsManager();
  ASSERT_NE(labels, nullptr);
  const auto collectedNames = [&] {
    size_t named = 0;
    for (const auto& entry : labels->GetCollectMap()) {
      auto* line = dynamic_cast<veld::LineLabelItem*>(entry.second.Get());
      const uint16_t* text = line != nullptr ? line->GetText() : nullptr;
      size_t length = 0;
      while (text != nullptr && text[length] != 0) ++length;
      std::string name;
      if (length > 0) qtk::Utf16ToUtf8String(reinterpret_cast<const char16_t*>(text), length, &name);
      if (name == place.roadName) ++named;
    }
    return named;
  };
  ASSERT_FALSE(place.roadName.empty());
  const RefreshLabelController* refresh = view_.view()->GetUserParameter()->GetLabelState().GetRefreshController();
  EXPECT_TRUE(cityview::RunFramesUntil(view_, [&] { return collectedNames() > 0; }))
      << labels->GetCollectMap().size() << " labels collected; refresh window " << refresh->IsWindowOpen()
      << ", request " << refresh->IsImmediatePending() << ", failed " << refresh->GetFailedMask() << ", ignored "
      << refresh->GetIgnoreMask() << ", retries " << static_cast<int>(refresh->GetRetriesRemaining())
      << ", last source " << refresh->GetLastSource() << ", refreshed " << refresh->isRefreshed()
      << ", collection incomplete " << refresh->IsCollectIncomplete() << ", all ready " << labels->IsAllReady() << "; "
      << refresh->statusText();
  lane::AttachLaneView(view_.render(), nullptr, 0);
}

// The crossing's east arm built as the detailed lane grid type over its
// lanes: the kerbs along the sidewalks and the north sidewalk's guard rail
// with its posts. The painted arrows (60 m east of the crossing, out of
// this picture) are drawn from the style's marking atlas: while they are
// drawn, the view's texture binder asks its host for the atlas by the
// style's texture name. Once the full scene's grids have settled, grids of
// the detailed type take the same keys in the low-level scene's cache
// before that scene shows, so both draw. From above at zoom 20 over the
// groups' starts, against a reference (at most 1 % of the pixels off by
// more than 8; a diff image on failure).
TEST_F(CityLanesTest, TheDetailedGridDrawsKerbsAndRailsAndAsksForTheMarkingAtlas) {
  MarkingAtlasHost atlas;
  view_.view()->SetTextureBinderHost(&atlas, nullptr);
  veld::lnds::fixture::FixtureLaneDataService lanes(veld::lnds::fixture::MakeFixtureLaneGeometryTiles());
  // The camera 30 m east of the crossing's middle, over the groups' starts.
  constexpr double kCameraEast = 30.0;
  std::vector<uint8_t> image;
  ASSERT_NO_FATAL_FAILURE(DrawDetailedGrids(lanes, kCameraEast, atlas, &image));
  cityview::ExpectMatchesReference(image, kLanesSide, "city_lanes_detail_zoom20", kLanesChannelTolerance,
                                   kLanesDifferingShare);
  lane::AttachLaneView(view_.render(), nullptr, 0);
  view_.view()->SetTextureBinderHost(nullptr, nullptr);
}

// The painted arrows of the detailed grid, 46 to 52 m east of the
// crossing's middle, one in every lane of each carriageway's first group,
// seen from above at zoom 20 with the arrows in red: each draws the marking
// atlas's arrow, not its whole quad (see CheckPaintedArrows). With the
// detailed grid alone (the full scene's layers off), also against a
// reference (at most 1 % of the pixels off by more than 8; a diff image on
// failure).
TEST_F(CityLanesTest, ThePaintedArrowsDrawTheAtlasArrowShape) {
  ASSERT_NO_FATAL_FAILURE(CheckPaintedArrows(true, "city_lanes_arrows_zoom20"));
}

// The same arrows over the full scene's lanes: the lane layers draw layer
// by layer, the full scene's first pass before the low-level scene's, so
// the arrows lie on the lane surfaces instead of under them.
TEST_F(CityLanesTest, ThePaintedArrowsLieOnTheFullScenesLanes) {
  ASSERT_NO_FATAL_FAILURE(CheckPaintedArrows(false, nullptr));
}

// Seen from above, the east arm runs along the rows of the picture: the
// rows through the lane dividers alternate between dash and gap at the
// fixture's dash period (6 m, 55 % paint), while the edge and centre lines
// stay unbroken.
TEST_F(CityLanesTest, TheDividersAreDashedAndTheEdgeLinesSolid) {
  veld::lnds::fixture::FixtureLaneDataService lanes(veld::lnds::fixture::MakeFixtureLaneGeometryTiles());
  ASSERT_EQ(lane::AttachLaneView(view_.render(), &lanes, kLanesOwner), 2);
  std::vector<uint8_t> image;
  ASSERT_NO_FATAL_FAILURE(DrawCrossing(lanes, 0.0f, &image));
  // East of the zebra to the picture's edge.
  const int32_t from = kLanesSide / 2;
  const int32_t to = kLanesSide - 4;
  const int32_t span = to - from;
  // The rows of the road: from the first to the last row whose pixel at
  // `from` is lane surface.
  int32_t top = -1, bottom = -1;
  for (int32_t y = 0; y < kLanesSide; ++y) {
    if (!LaneSurfacePixel(&image[(static_cast<size_t>(y) * kLanesSide + from) * 4])) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  ASSERT_GE(top, 0) << "no lane surface east of the crossing";
  int dashedRows = 0;
  int solidRows = 0;
  for (int32_t y = top; y <= bottom; ++y) {
    const RowRuns runs = RunsOfRow(image, kLanesSide, y, from, to);
    if (runs.paintPixels * 100 >= span * 95) {
      ++solidRows;
      continue;
    }
    // A dashed row: many dashes and gaps, each a few pixels long, and
    // about half of the row painted.
    if (runs.paint.size() < 8 || runs.gaps.size() < 7) continue;
    const int shortest = std::min(*std::min_element(runs.paint.begin() + 1, runs.paint.end() - 1),
                                  *std::min_element(runs.gaps.begin(), runs.gaps.end()));
    const int longest = std::max(*std::max_element(runs.paint.begin() + 1, runs.paint.end() - 1),
                                 *std::max_element(runs.gaps.begin(), runs.gaps.end()));
    const double share = static_cast<double>(runs.paintPixels) / span;
    SCOPED_TRACE(y);
    EXPECT_GE(shortest, 6);
    EXPECT_LE(longest, 16);
    EXPECT_NEAR(share, 0.55, 0.1);
    ++dashedRows;
  }
  // The four dividers (at least a row each); the two centre lines at least.
  EXPECT_GE(dashedRows, 4);
  EXPECT_GE(solidRows, 2);
  lane::AttachLaneView(view_.render(), nullptr, 0);
}

// The bus lane path overlay of the view's lane overlay registry draws its
// points over the lanes in the second lane pass (layer 56): a kind-1 point
// in the first texture, a kind-2 point in the second, each in the
// overlay's tint; a kind-3 point is not drawn. Seen from above at zoom 20,
// where a point's 10 world units are 10 pixels.
TEST_F(CityLanesTest, TheBusLanePathPointsDrawInTheSecondLanePass) {
  veld::lnds::fixture::FixtureLaneDataService lanes(veld::lnds::fixture::MakeFixtureLaneGeometryTiles());
  auto registry = std::make_shared<lane::LaneOverlayRegistry>();
  ASSERT_EQ(lane::AttachLaneView(view_.render(), &lanes, kLanesOwner, registry), 2);
  const veld::lnds::fixture::FixtureLaneGeometryPlace place = veld::lnds::fixture::FixtureLaneGeometryCentre();
  constexpr float kBusZoom = 20.0f;
  view_.Look(place.viewLon, place.viewLat, kBusZoom);
  view_.Frame(true);
  size_t complete = 0;
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [&] { return LanesSettled(view_, &complete); }));
  const std::vector<uint8_t> before = cityview::DrawCalmFrames(view_);

  vitrel::RenderSystem* rs = view_.render()->GetRenderSystem();
  ASSERT_NE(rs, nullptr);
  const uint32_t red = 0xFF0000FFu;  // bytes R, G, B, A
  const uint32_t blue = 0xFFFF0000u;
  const vitrel::TextureDesc desc(1, 1, vitrel::kFormatCodeRGBA8);
  auto first = vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(rs, &red, desc));
  auto second = vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(rs, &blue, desc));
  ASSERT_TRUE(first && second);
  auto overlay = vitrel::MakeSmart<lanerender::LanePathBusOverlay>(true);
  const vitrel::Vector3d eye = view_.render()->GetCamera()->GetOrigin();
  constexpr double kSpacing = 60.0;  // world units, pixels at zoom 20
  const int32_t kinds[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    auto item = vitrel::MakeSmart<lanerender::LanePathBusItemProxy>(0, true);
    item->impl()->setKind(kinds[i]);
    item->impl()->setPlace(eye.x + (i - 1) * kSpacing, eye.y, 2.0);
    ASSERT_TRUE(overlay->addItemInner(item));
  }
  overlay->setTextureAndColor(first.Get(), second.Get(), vitrel::Vector4f{1.0f, 1.0f, 1.0f, 1.0f});
  registry->AddOverlay(std::make_shared<lanerender::LanePathBusOverlayLink>(overlay));
  const std::vector<uint8_t> after = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(after.size(), before.size());
  const auto pixel = [&](const std::vector<uint8_t>& image, int32_t x, int32_t y) {
    return &image[(static_cast<size_t>(y) * kLanesSide + x) * 4];
  };
  const int32_t c = kLanesSide / 2;
  const int32_t step = static_cast<int32_t>(kSpacing);
  struct Case {
    int32_t x;
    int want[3];  // -1: unchanged
  };
  const Case cases[] = {{c - step, {255, 0, 0}}, {c, {0, 0, 255}}, {c + step, {-1, -1, -1}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x);
    const uint8_t* got = pixel(after, k.x, c);
    const uint8_t* was = pixel(before, k.x, c);
    for (int ch = 0; ch < 3; ++ch) {
      const int want = k.want[ch] < 0 ? was[ch] : k.want[ch];
      EXPECT_NEAR(got[ch], want, kLanesChannelTolerance) << ch;
    }
  }
  registry->RemoveOverlay(registry->FindOverlay(lane::kLanePathBusOverlayCode).get());
  lane::AttachLaneView(view_.render(), nullptr, 0);
}

}  // namespace
