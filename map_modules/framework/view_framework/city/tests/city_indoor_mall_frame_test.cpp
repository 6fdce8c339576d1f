// The fixture mall drawn by a map view through its real path: the view's
// style carries the mall's styles as a style file's records (built by the
// style record builders into the view's current style), the detailed
// indoor scene's index root and the mall's data tile are read from the
// fixture files as the view's data path reads them (the index parser, then
// the scene's own load task and parser), the view's culls open the mall at
// its default floor, the render side creates the floor's buffers, and the
// layout nodes commit the floor area, its walls and the shop batches to the
// view's pipeline, seen at zoom 17.5 (the whole mall spans about 370 m) and a pitch of 50
// degrees over the mall's row of shops.
//
// The frame is compared with a checked-in reference (channel tolerance 8, at
// most 1 % of the pixels differing; a diff image is written next to the
// test binary on failure; with ENGINE_UPDATE_REFERENCE_IMAGES set the frame
// replaces the reference), and, independently of the reference, the shops'
// style colours and the floor area's fill beneath them must each cover a
// good share of the frame's centre.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devkit/fixture/fixture_indoor.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/index/index_tree.h"
#include "map_base/core/index/indexed_parser.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/indoor_layers.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_base/indoor/indoor_plugins.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/indoor_sub_resource.h"
#include "map_base/indoor/senior/senior_indoor_group.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/base/state_ids.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

using cityview::CityView;
using vitrel::SmartPtr;

constexpr int32_t kMallFrameSide = 192;
constexpr float kMallFrameZoom = 17.5f;
constexpr float kMallFramePitch = 50.0f;
constexpr int kMallFrameTolerance = 8;
constexpr double kMallFrameMaxDifferingShare = 0.01;
constexpr double kMallFrameUnitsPerDegree = 3600000.0;
// How far north of the mall's south-west corner the camera looks (1/3,600,000
// degree): at its row of shops.
constexpr double kMallFrameLookNorth = 2000.0;
// The mall's style colours (ARGB): the part styles' five colours, of which
// the shop batches draw the flat part with the fourth, tops with the first
// and sides with the third.
constexpr uint32_t kMallShopColors[5] = {0xFFD04020u, 0xFF202020u, 0xFF902010u, 0xFFE07030u, 0xFF101010u};
constexpr uint32_t kMallFlatShopColors[5] = {0xFF2060D0u, 0xFF202020u, 0xFF103080u, 0xFF3080E0u, 0xFF101010u};
constexpr uint32_t kMallSideColors[5] = {0xFF808080u, 0xFF606060u, 0xFF707070u, 0xFF909090u, 0xFF505050u};
constexpr int kMallHueTolerance = 40;
// The floor area's fill (a region style).
constexpr uint32_t kMallAreaFill = 0xFF30B060u;

// A style record (main, sub) of one level over every zoom with the colours
// (part styles) or the fill (regions).
struct MallStyleRecord {
  uint16_t main_key;
  uint16_t sub_key;
  const uint32_t* colors;
  uint32_t fill;
};

// The container of `kind` with `records`, built by the style record
// builders and merged into `styles`' main record set as the style
// framework files a style file's records.
void MergeMallStyles(maco::StyleManager* styles, int32_t kind, const std::vector<MallStyleRecord>& records) {
  const MapStyle_StyleLevel no_level = MapStyle_StyleLevel_init_zero;
  const MapStyle_StyleRecord no_record = MapStyle_StyleRecord_init_zero;
  std::vector<MapStyle_StyleLevel> levels(records.size(), no_level);
  std::vector<MapStyle_StyleRecord> made(records.size(), no_record);
  for (size_t i = 0; i < records.size(); ++i) {
    MapStyle_StyleLevel& level = levels[i];
    level.has_minLevel = level.has_maxLevel = true;
    level.maxLevel = maco::kStyleHighestLevel;
    level.fillColor = records[i].fill;
    if (records[i].colors != nullptr) {
      level.partColors_count = maco::kStylePartColorCount;
      for (int32_t c = 0; c < maco::kStylePartColorCount; ++c) level.partColors[c] = records[i].colors[c];
    }
    made[i].styleId = records[i].main_key;
    made[i].has_subId = true;
    made[i].subId = records[i].sub_key;
    made[i].levels = &level;
    made[i].levels_count = 1;
  }
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  container.styleRecords = made.data();
  container.styleRecords_count = static_cast<pb_size_t>(made.size());
  std::vector<SmartPtr<maco::StyleRecord>> built;
  maco::BuildContainerRecords(container, kind, nullptr, &built);
  styles->MergeRecords(maco::kStyleRecordSetMain, built);
}

int MallChannelDistance(const uint8_t* pixel, uint32_t argb) {
  const int dr = abs(pixel[0] - static_cast<int>((argb >> 16) & 0xFF));
  const int dg = abs(pixel[1] - static_cast<int>((argb >> 8) & 0xFF));
  const int db = abs(pixel[2] - static_cast<int>(argb & 0xFF));
  return std::max(dr, std::max(dg, db));
}

class CityIndoorMallFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view_.Open(kMallFrameSide, kMallFrameSide, 2, true)) << view_.error();
    ASSERT_TRUE(cityview::SetDeviceCameraTable(view_));
    vitrel::SceneManager* scenes = view_.view()->GetRenderFramework()->GetSceneManager();
    scene_ = dynamic_cast<maco::SeniorIndoorScene*>(scenes->FindScene(maco::kIndoorDetailSceneType).Get());
    ASSERT_NE(nullptr, scene_);
    ASSERT_NE(nullptr, scene_->IndoorSource());
  }
  void TearDown() override {
    tasks_.clear();
    view_.Close();
  }

  // The mall's styles in the view's current style.
  bool InstallMallStyles() {
    maco::StyleManager* styles = scene_->Styles();
    if (styles == nullptr) return false;
    MergeMallStyles(styles, maco::kStyleKindBuilding,
                    {{bmd::kFixtureMallShopMain, bmd::kFixtureMallShopSub, kMallShopColors, 0},
                     {bmd::kFixtureMallShopMain, bmd::kFixtureMallFlatShopSub, kMallFlatShopColors, 0},
                     {bmd::kFixtureMallSideMain, bmd::kFixtureMallSideSub, kMallSideColors, 0},
                     {bmd::kFixtureMallSideMain, maco::kIndoorSideSubKey, kMallSideColors, 0}});
    MergeMallStyles(styles, maco::kIndoorStyleTypeArea,
                    {{bmd::kFixtureMallAreaMain, bmd::kFixtureMallAreaSub, nullptr, kMallAreaFill}});
    return true;
  }

  // The index root reads the fixture's index tile, as the index's load
  // does with the answer for the root's key.
  void LoadIndexRoot() {
    maco::IndexTree* index = scene_->IndoorSource()->SpatialIndex();
    ASSERT_NE(nullptr, index);
    maco::IndexResource* root = index->GetRoot();
    ASSERT_NE(nullptr, root);
    const std::string bytes = bmd::MakeFixtureMallIndexTile();
    maco::IndexedParser::ParseInto(root, {}, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<int32_t>(bytes.size()));
    root->SetState(vitrel::kTileExpanded);
    index->Update(nullptr);
  }

  // The mall's group in the source's detailed indoor tiles, its tile read
  // by the scene's own load task and parser (the view's local data path);
  // the culls find it under the index leaf's key.
  void LoadMallGroup() {
    maco::SeniorIndoorSource* source = scene_->IndoorSource();
    maco::TileGroup* tiles = source->TileGroupFor(maco::kIndoorDetailDataType);
    ASSERT_NE(nullptr, tiles);
    SmartPtr<maco::GridBase> made = source->CreateGrid(static_cast<uint32_t>(maco::kIndoorDetailDataType));
    auto* group = dynamic_cast<maco::SeniorIndoorGroup*>(made.Get());
    ASSERT_NE(nullptr, group);
    group->SetGuid(bmd::FixtureMallTileKey());
    group->SetDataType(maco::kIndoorDetailDataType);
    group->Touch();
    const std::string bytes = bmd::MakeFixtureMallTile();
    auto task = SmartPtr<maco::SeniorIndoorDataAsyncTask>::Adopt(
        new maco::SeniorIndoorDataAsyncTask(maco::kIndoorDetailDataType, view_.render()));
    task->AddResource(group->GetCurrentResource());
    SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kIndoorDetailDataType);
    record->SetData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    task->OnRecord(0, record.Get());
    tasks_.push_back(task);
    ASSERT_EQ(vitrel::kTileExpanded, group->GetCurrentResource()->GetState());
    tiles->Append(group);
  }

  // One frame as the map view's frame step runs it: the render
  // controller's step before culling (the indoor scenes' show states),
  // the logic frame, the render side's frame.
  void MallFrame() {
    // The runtime state shows the indoor scene when the host's indoor
    // switch is on and the cloud configuration's indoor display switches
    // allow the map state; this harness loads no cloud configuration: the
    // mall's frames stand in for it.
    view_.states()->SetBool(vitrel::kBoolStateRuntimeIndoor, true);
    view_.view()->GetViewControlers()->GetRenderControler()->PreCulling();
    view_.Frame(false);
    view_.DrawFrame();
  }
  template <typename Predicate>
  bool RunMallFramesUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + cityview::kFrameWaitBound;
    while (std::chrono::steady_clock::now() < end) {
      MallFrame();
      if (done()) return true;
      std::this_thread::sleep_for(cityview::kFrameWaitPause);
    }
    return done();
  }

  // Every floor of the active building is on the GPU.
  bool ActiveFloorCreated() {
    maco::SeniorIndoorFloorGrid* active = scene_->GetManager()->ActiveGrid();
    CZvCommonGridResource* resource = active != nullptr ? active->GetCurrentResource() : nullptr;
    return resource != nullptr && resource->GetState() == vitrel::kTileComplete;
  }

  CityView view_;
  maco::SeniorIndoorScene* scene_ = nullptr;
  std::vector<SmartPtr<maco::SeniorIndoorDataAsyncTask>> tasks_;
};

TEST_F(CityIndoorMallFrameTest, TheMallOpensAtItsDefaultFloorWithItsShopsInTheirStyleColours) {
  ASSERT_TRUE(InstallMallStyles());
  LoadIndexRoot();
  LoadMallGroup();
  // The view's indoor switch (the render controller shows the scene with
  // it) and the display state.
  view_.states()->SetBool(vitrel::kBoolStateIndoor, true);
  view_.states()->SetBool(maco::kIndoorParamDisplayState, true);

  // The mall's row of shops along its southern side.
  view_.Look((bmd::kFixtureMallOriginX + bmd::kFixtureMallSide / 2.0) / kMallFrameUnitsPerDegree,
             (bmd::kFixtureMallOriginY + kMallFrameLookNorth) / kMallFrameUnitsPerDegree, kMallFrameZoom);
  view_.camera()->setPitch(kMallFramePitch);
  view_.camera()->recalculate();
  view_.Frame(true);
  ASSERT_TRUE(RunMallFramesUntil([this] { return ActiveFloorCreated(); }))
      << "the mall does not open with its floor on the GPU";
  maco::SeniorIndoorFloorGrid* active = scene_->GetManager()->ActiveGrid();
  EXPECT_EQ(bmd::kFixtureMallId, active->building_id);
  EXPECT_EQ(2, active->floor_index) << "the default floor";
  for (int i = 0; i < cityview::kCalmFrames; ++i) MallFrame();
  const std::vector<uint8_t> image = view_.ReadSurface();
  ASSERT_EQ(image.size(), static_cast<size_t>(kMallFrameSide) * kMallFrameSide * 4);

  cityview::ExpectMatchesReference(image, kMallFrameSide, "city_indoor_mall_pitch50", kMallFrameTolerance,
                                   kMallFrameMaxDifferingShare);

  // The shops' colours (a flat part's fourth colour, an extruded shop's
  // top or side) cover a good share of the square around the frame's
  // centre.
  const int32_t from = kMallFrameSide / 4;
  const int32_t to = kMallFrameSide - from;
  int32_t shop_pixels = 0;
  int32_t area_pixels = 0;
  int32_t total = 0;
  for (int32_t y = from; y < to; ++y) {
    for (int32_t x = from; x < to; ++x) {
      const uint8_t* pixel = &image[(static_cast<size_t>(y) * kMallFrameSide + static_cast<size_t>(x)) * 4];
      ++total;
      if (MallChannelDistance(pixel, kMallAreaFill) <= kMallHueTolerance) ++area_pixels;
      for (uint32_t colour : {kMallShopColors[0], kMallShopColors[2], kMallShopColors[3], kMallFlatShopColors[0],
                              kMallFlatShopColors[2], kMallFlatShopColors[3]}) {
        if (MallChannelDistance(pixel, colour) <= kMallHueTolerance) {
          ++shop_pixels;
          break;
        }
      }
    }
  }
  EXPECT_GT(shop_pixels, total / 20) << shop_pixels << " of " << total << " pixels in the shops' colours";
  // The floor area lies under the shops: seen between them, never over
  // them.
  EXPECT_GT(area_pixels, total / 20) << area_pixels << " of " << total << " pixels in the floor area's fill";
}

}  // namespace
