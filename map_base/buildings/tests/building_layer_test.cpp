// The building layer's least form: grouping for the index size, a
// fixture-city tile through the chapter reader, the mesh parser, the batch
// meshes and the light effect, a fading building drawn on its own, and the
// layout fields handed back unchanged.
#include "map_base/buildings/building_layer.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_base/buildings/batch/batch_renderers.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/buildings/chapter/building_chapter_reader.h"
#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/core/style/light_style_controler.h"
#include "map_base/core/style/style_ids.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_object.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_builders.h"
#include "qtk/tests/host_log_capture.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/stage_registry.h"
#include "render/pipeline/stages/depth_normal_stage.h"
#include "render/system/tests/render_system_stub.h"

namespace {

using vitrel::SmartPtr;

// The fixture city the tests draw from.
constexpr uint64_t kLayerTestCitySeed = 7;

// Takes the place of the commit target during a layout. Each renderer is appended to `items` in
// the order it arrives and is accepted, so a test can count what one Layout call produced. Nothing
// here empties the list: a test that lays out twice clears it in between, or it counts both
// layouts together.
class LayerTestCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit LayerTestCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    // The list holds its own SmartPtr, so the renderer can still be inspected after Layout has
    // returned and the effect that made it is gone.
    items.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> items;
};

// A record without sub-styles: each lookup answers null, which leaves the layer with the style
// object the test gave it.
class LayerTestStyleRecord : public maco::StyleObject {
 public:
  maco::StyleObject* LookupSubStyle(int32_t) override { return nullptr; }
};

// Answers each request with the one shared record, whatever style or level is asked for, so
// ApplyStyle does not depend on real style data.
class LayerTestStyles : public maco::BuildingStyleService {
 public:
  // `own` reports the level the record was found at. Echoing the requested level means an exact
  // match at each zoom. It is written without a null check, so a caller has to pass a place for
  // it.
  SmartPtr<maco::StyleObject> FindRecord(int32_t, int32_t level, int32_t, int32_t* own) override {
    *own = level;
    return record;
  }
  int32_t GetValue(int32_t) override { return 0; }
  SmartPtr<maco::StyleObject> record = vitrel::MakeSmart<LayerTestStyleRecord>();
};

// Builds a record with vertex counts alone and no geometry, enough to drive the grouping by
// weight.
SmartPtr<maco::BuildingTileRecord> WeightedRecord(int32_t a, int32_t b, int32_t c) {
  auto record = vitrel::MakeSmart<maco::BuildingTileRecord>();
  record->vertex_counts[0] = a;
  record->vertex_counts[1] = b;
  record->vertex_counts[2] = c;
  return record;
}

TEST(BuildingGroupingTest, GroupsStayBelowTheIndexLimit) {
  std::vector<SmartPtr<maco::BuildingTileRecord>> records = {
      WeightedRecord(30000, 100, 0), WeightedRecord(10, 30000, 5), WeightedRecord(0, 0, 10000),
      WeightedRecord(70000, 0, 0),   WeightedRecord(65534, 0, 0),  WeightedRecord(1, 1, 1)};
  // `sizes` lists the records per group in input order, and `refused` the records that fit in no
  // group. With the 16-bit limit the last record opens a fourth group because 65534 + 1 reaches
  // 65535. The 32-bit case adds up to 205535 and stays in one group.
  const struct {
    const char* name;
    uint32_t limit;
    std::vector<size_t> sizes;
    size_t refused;
  } cases[] = {
      // 30000 + 30000 joins; + 10000 reaches 70000: a new group. 70000
      // alone passes 16 bits: refused. 65534 fills a group of its own.
      {"16-bit", maco::kBuildingGroupLimit16, {2, 1, 1, 1}, 1},
      {"32-bit", maco::kBuildingGroupLimit32, {6}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value no case expects, so a call that leaves the count unwritten fails the
    // comparison.
    size_t refused = 99;
    const auto groups = maco::GroupBuildingRecords(records, c.limit, &refused);
    std::vector<size_t> sizes;
    for (const auto& group : groups) sizes.push_back(group.size());
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(refused, c.refused);
  }
  // The weight is the largest of the three counts, not their sum: for (-5, 7, 3) a plain sum would
  // give 5, and one that drops the negative count would give 10.
  EXPECT_EQ(maco::BuildingRecordWeight(*WeightedRecord(-5, 7, 3)), 7u);
}

// Gives each test an initialised framework, a plain style and a fixed set of fade times. The tests
// build their own layer and then follow one order: SetStyle, AddTile, ApplyStyle, UpdateFrame,
// Layout.
class BuildingLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The framework comes first because the state machine entries, the committer and the layout
    // parameter are all set up on it.
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    committer_.reset(new LayerTestCommitter(&framework_));
    lp_.reset(new vitrel::LayoutParameter(&framework_));
    style_ = vitrel::MakeSmart<maco::BuildingRenderStyle>();
    // Opaque colours matter for the fade test: with an alpha of 1 in the style, the alpha read
    // back from a fading building is the fade's own value.
    for (maco::RgbaColor& color : style_->colors) color = {0.6f, 0.6f, 0.7f, 1.0f};
    for (maco::RgbaColor& color : style_->fade_colors) color = {0.6f, 0.6f, 0.7f, 1.0f};
    // Chosen for easy arithmetic: fading out runs from 1.0 to 0.2 over 400 ms, so it loses 0.2
    // every 100 ms. The 200 ms delay applies to fading in.
    fade_.hidden_alpha = 0.2f;
    fade_.fade_out_ms = 400;
    fade_.fade_in_ms = 400;
    fade_.fade_in_delay_ms = 200;
  }
  void TearDown() override { framework_.Uninit(); }

  // The first level-16 fixture-city tile with at least `wanted` buildings,
  // read into `data`; its key in `key`.
  bool FixtureTile(size_t wanted, maco::BuildingVectorData* data, uint64_t* key) {
    // Walks the city's tiles in order and stops at the first that qualifies, so a fixed seed gives
    // the same tile on each run. `key` is written only on success, while `data` is handed to the
    // reader for each tile tried; use it only after a true result.
    const bmd::FixtureCity city(kLayerTestCitySeed);
    for (const bmd::FixtureTileId& id : city.Tiles()) {
      if (id.level != 16) continue;
      bmd::TileData tile;
      std::string bytes;
      // A tile that cannot be made, has no buildings or cannot be encoded is passed over. The
      // order counts, since `tile` is filled by the first call and `bytes` by the last.
      if (!city.MakeTile(id, &tile) || tile.buildings.empty() || !bmd::EncodeTile(tile, &bytes)) continue;
      maco::BuildingChapterOptions options;
      // The size of a tile unit depends on the level, so the reader needs the scale of this tile's
      // level to give world measures.
      options.world_per_tile_unit = maco::BuildingWorldPerTileUnit(id.level);
      // The reader answers 0 for success. The building count is looked at only after that, because
      // of the short-circuit.
      if (maco::ReadBuildingChapter(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, data) != 0 ||
          data->buildings.size() < wanted) {
        continue;
      }
      *key = id.key;
      return true;
    }
    return false;
  }

  // Declared before the members built on its address, so it is destroyed after them.
  vitrel::Framework framework_;
  batch_mesh_test::KeptBufferRenderSystem rs_;
  std::unique_ptr<LayerTestCommitter> committer_;
  std::unique_ptr<vitrel::LayoutParameter> lp_;
  SmartPtr<maco::BuildingRenderStyle> style_;
  LayerTestStyles styles_;
  maco::BuildingFadeSettings fade_;
};

TEST_F(BuildingLayerTest, AFixtureTileIsDrawnPerMeshAndAFadingBuildingOnItsOwn) {
  maco::BuildingVectorData data;
  uint64_t key = 0;
  ASSERT_TRUE(FixtureTile(3, &data, &key));
  // The bounds of the tile's grid key give the world position of its corner, which AddTile takes
  // as the tile's origin.
  maco::GridRect rect{};
  ASSERT_TRUE(maco::GetGridKeyBounds(rect, key, false));
  maco::BuildingLayer layer(&framework_, &rs_, false);
  layer.SetStyle(style_.Get());
  maco::BuildingTileParseOptions options;
  ASSERT_TRUE(layer.AddTile(key, rect.left, rect.top, data, options, true));
  ASSERT_EQ(layer.GetTiles().size(), 1u);
  const maco::BuildingLayerTile& tile = *layer.GetTiles()[0];
  // Two bytes an index: the records were grouped under the 16-bit limit, and none was too large
  // for it.
  EXPECT_EQ(tile.index_size, 2u);
  EXPECT_EQ(tile.refused, 0u);
  ASSERT_GE(tile.meshes.size(), 2u) << "walls and roofs";
  // The order of the meshes is part of what is checked: walls come before roofs.
  EXPECT_EQ(tile.meshes[0]->GetKind(), maco::kBuildingMeshWalls);
  EXPECT_EQ(tile.meshes[1]->GetKind(), maco::kBuildingMeshRoofs);
  maco::BuildingStyleParam style;
  style.styles = &styles_;
  ASSERT_TRUE(layer.ApplyStyle(style));

  // Time is handed in as milliseconds rather than read from a clock, so the fade below is exact
  // and needs no waiting.
  layer.UpdateFrame(1000, fade_, true);
  SmartPtr<maco::BuildingLightRenderEffectGeneral> effect = vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
  layer.Layout(lp_.get(), effect.Get(), committer_.get());
  // While nothing fades, each mesh yields exactly one renderer.
  ASSERT_EQ(committer_->items.size(), tile.meshes.size());
  for (const auto& item : committer_->items) {
    auto* lit = dynamic_cast<maco::LitBatchRenderer*>(item.Get());
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(static_cast<uint64_t>(lit->GetCommandToken().key), key);
    // Stops the test before the next line indexes into an empty list.
    ASSERT_FALSE(lit->RangeLists().empty());
    EXPECT_GT(lit->RangeLists()[0][0].count, 0u);
    // The renderers point at the tile's own light buffer and do not carry one each.
    EXPECT_EQ(lit->GetParamBuffer(), tile.light.Get());
  }

  // Building 1 fades out: from the next frame it is drawn from the full
  // copy, once per mesh it has bytes in.
  ASSERT_TRUE(layer.SetBuildingHidden(0, 1, true, true, 1000));
  layer.UpdateFrame(1016, fade_, true);
  layer.UpdateFrame(1200, fade_, true);
  // Drops the renderers of the first layout, so the counts below cover the second alone.
  committer_->items.clear();
  layer.Layout(lp_.get(), effect.Get(), committer_.get());
  size_t fading = 0;
  for (const auto& item : committer_->items) {
    auto* lit = static_cast<maco::LitBatchRenderer*>(item.Get());
    // The blend preset tells the two kinds apart: here only the separately drawn copies of the
    // fading building use alpha blending.
    if (lit->GetStateDescr().GetBlendPreset() == maco::kBuildingBlendAlpha) {
      ++fading;
      // The fade began at 1000 and the last frame was at 1200, half of the 400 ms: 1.0 - (1.0 -
      // 0.2) * 200 / 400 = 0.6.
      EXPECT_FLOAT_EQ(lit->GetBatchState()->sub_key_colors[1][3], 0.6f);
    }
  }
  EXPECT_GE(fading, 2u) << "walls and roof of the fading building";
  // The fading draws come on top of the usual ones: the tile's meshes are still committed once
  // each.
  EXPECT_EQ(committer_->items.size(), tile.meshes.size() + fading);
  // The record index counts from 0, so the number of records is the first index out of range and
  // is refused.
  EXPECT_FALSE(layer.SetBuildingHidden(0, tile.records.size(), true, true, 0));
}

TEST_F(BuildingLayerTest, TheParametersLayoutFieldsComeBackUnchanged) {
  maco::BuildingVectorData data;
  uint64_t key = 0;
  ASSERT_TRUE(FixtureTile(1, &data, &key));
  maco::BuildingLayer layer(&framework_, &rs_, false);
  layer.SetStyle(style_.Get());
  ASSERT_TRUE(layer.AddTile(key, 0.0, 0.0, data, maco::BuildingTileParseOptions(), true));
  maco::BuildingStyleParam style;
  style.styles = &styles_;
  ASSERT_TRUE(layer.ApplyStyle(style));
  layer.UpdateFrame(1000, fade_, true);
  // An area layer's fields sit in the parameter: the unlit building
  // effect's pass kind advances on the building layer's own fields only.
  maco::EffectLayoutFields area;
  // A value other than 0, so that both a reset and an advance by the building layer would show.
  area.pass_kind = 1;
  maco::SetEffectLayoutFields(lp_.get(), &area);
  SmartPtr<maco::BuildingRenderEffectGeneral> effect = vitrel::MakeSmart<maco::BuildingRenderEffectGeneral>();
  layer.Layout(lp_.get(), effect.Get(), committer_.get());
  // Compares the address: Layout puts its own fields in the parameter while it runs and has to
  // hand back the very same pointer.
  EXPECT_EQ(maco::GetEffectLayoutFields(lp_.get()), &area);
  EXPECT_EQ(area.pass_kind, 1);
  const size_t meshes = layer.GetTiles()[0]->meshes.size();
  // The pass kind goes up by one with each mesh laid out, so after a tile of two meshes it stands
  // at 2.
  EXPECT_EQ(layer.GetLayoutFields().pass_kind, static_cast<int32_t>(meshes));
  ASSERT_EQ(committer_->items.size(), meshes);
  for (size_t i = 0; i < meshes; ++i) {
    // Bits 24 to 31 of the order hold the pass kind at commit time, counted from 0: the second
    // mesh has 1 there, or 0x1000000. This keeps the meshes in their layout order when sorted.
    EXPECT_EQ((committer_->items[i]->GetCommandToken().order >> 24) & 0xFF, static_cast<int64_t>(i)) << i;
  }
  // The detail flag follows boolean 133, else 164.
  framework_.GetStateMachine()->SetBool(maco::kBuildingBoolDetail, false);
  // The detail flag is worked out in UpdateFrame, so each change of a boolean needs another frame
  // before it can be read.
  layer.UpdateFrame(1016, fade_, true);
  EXPECT_FALSE(layer.GetSceneState()->GetDetailFlag());
  framework_.GetStateMachine()->SetBool(maco::kBuildingBoolDetailForced, true);
  layer.UpdateFrame(1032, fade_, true);
  // The first boolean is still false here, so the second is enough to turn the flag on.
  EXPECT_TRUE(layer.GetSceneState()->GetDetailFlag());
  // `area` is a local and the parameter belongs to the fixture, so its address is taken out before
  // it goes out of scope.
  maco::SetEffectLayoutFields(lp_.get(), nullptr);
}

// A building layer with its configuration's light-shadow style (registered
// under the layer's id, as the configuration builder does).
class BuildingLayerLightTest : public BuildingLayerTest {
 protected:
  // The one id that ties record and layer together: the record is registered under it, and a layer
  // finds the record once SetStyleId is given the same value.
  static constexpr int32_t kLightLayerId = 300;
  void SetUp() override {
    // The base fixture initialises the framework, which has to be done before it is started and
    // the user parameter is built on it.
    BuildingLayerTest::SetUp();
    framework_.Start();
    params_ = std::make_unique<CoreUserParameter>(&framework_);
    ASSERT_TRUE(params_->InstallCullServices());
    lights_ = vitrel::MakeSmart<maco::LightStyleControler>();
    params_->GetRenderEffects().SetLightStyleControler(lights_.Get());
    light_ = vitrel::MakeSmart<maco::LightShadowStyle>();
    // Producing shadows and reflections without receiving shadows gives a flag pattern the tests
    // can tell from that of a receiving style.
    light_->SetShadowProduce(true);
    light_->SetReflectionProduce(true);
    auto record = vitrel::MakeSmart<maco::UniformStyleRecord>();
    record->SetMinLevel(maco::kStyleDefaultMinLevel);
    record->SetMaxLevel(maco::kStyleDefaultMaxLevel);
    // The only style sits at the lowest level while the record spans the whole range, so a lookup
    // at zoom 16 has to fall back to it.
    record->AddStyle(static_cast<uint16_t>(maco::kStyleDefaultMinLevel), light_.Get());
    lights_->AddRecordForKind(kLightLayerId, record.Get());
    framework_.GetStateMachine()->SetFloat(maco::kFloatStateZoom, 16.0f);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the user parameter works on the framework and has to go before that
    // is stopped and uninitialised.
    params_.reset();
    framework_.Stop();
    BuildingLayerTest::TearDown();
  }

  // The flag words of the renderers one layout of `layer` commits.
  std::vector<uint32_t> LaidOutFlags(maco::BuildingLayer* layer) {
    committer_->items.clear();
    // A new effect for each layout, so any difference between two calls comes from the layer, its
    // style or the states, not from what an effect kept.
    SmartPtr<maco::BuildingLightRenderEffectGeneral> effect =
        vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
    layer->Layout(lp_.get(), effect.Get(), committer_.get());
    std::vector<uint32_t> flags;
    for (const auto& item : committer_->items) flags.push_back(item->GetFlagWord());
    return flags;
  }

  std::unique_ptr<CoreUserParameter> params_;
  SmartPtr<maco::LightStyleControler> lights_;
  SmartPtr<maco::LightShadowStyle> light_;
};

TEST_F(BuildingLayerLightTest, TheLayersLightStyleMakesItsRenderersCastShadowsAndReflections) {
  maco::BuildingVectorData data;
  uint64_t key = 0;
  ASSERT_TRUE(FixtureTile(1, &data, &key));
  maco::BuildingLayer layer(&framework_, &rs_, false);
  layer.SetStyle(style_.Get());
  ASSERT_TRUE(layer.AddTile(key, 0.0, 0.0, data, maco::BuildingTileParseOptions(), true));
  maco::BuildingStyleParam style;
  style.styles = &styles_;
  ASSERT_TRUE(layer.ApplyStyle(style));
  layer.UpdateFrame(1000, fade_, true);
  constexpr uint32_t kCastsShadow = 0x100;
  constexpr uint32_t kReceivesShadow = 0x200;
  constexpr uint32_t kInReflection = 0x400;
  // The flag word carries other bits as well, so the comparison is limited to these three. The
  // receive bit is in the mask to prove that it stays off.
  constexpr uint32_t kEffects = kCastsShadow | kReceivesShadow | kInReflection;
  vitrel::StateMachine* states = framework_.GetStateMachine();

  struct Case {
    const char* name;
    int32_t style_id;
    int32_t pipeline_level;
    uint32_t expected;
  };
  // The order of the cases matters, as they share one layer and one style: the two middle cases
  // must drop the light style an earlier one set, and the last must bring it back.
  const Case cases[] = {
      {"light styles on, the layer's style", kLightLayerId, 0x11, kCastsShadow | kInReflection},
      {"a level without light styles", kLightLayerId, 0x1, 0},
      {"a layer without a style element", maco::kNoLayerStyle, 0x11, 0},
      {"light styles on again", kLightLayerId, 0x11, kCastsShadow | kInReflection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a record of its own, the layer has to find its light style by id.
    layer.SetLightStyleRecord(nullptr);
    layer.SetStyleId(c.style_id);
    states->SetInt(maco::kIntStateRenderEffect, c.pipeline_level);
    const std::vector<uint32_t> flags = LaidOutFlags(&layer);
    ASSERT_FALSE(flags.empty());
    for (uint32_t word : flags) EXPECT_EQ(c.expected, word & kEffects) << std::hex << word;
    // The layout also stores the light style it found in the render style, and clears it to null
    // when none applies.
    EXPECT_EQ(c.expected != 0 ? light_.Get() : nullptr, style_->GetLightStyle());
  }
}

// Layer ids repeat across scenes: another scene's layer of the same id
// registered first holds the id's slot, and the building layer still takes
// the style of its own record.
TEST_F(BuildingLayerLightTest, TheLayersOwnRecordWinsOverAnotherScenesLayerOfTheSameId) {
  maco::BuildingVectorData data;
  uint64_t key = 0;
  ASSERT_TRUE(FixtureTile(1, &data, &key));
  maco::BuildingLayer layer(&framework_, &rs_, false);
  layer.SetStyle(style_.Get());
  ASSERT_TRUE(layer.AddTile(key, 0.0, 0.0, data, maco::BuildingTileParseOptions(), true));
  maco::BuildingStyleParam style;
  style.styles = &styles_;
  ASSERT_TRUE(layer.ApplyStyle(style));
  layer.UpdateFrame(1000, fade_, true);
  framework_.GetStateMachine()->SetInt(maco::kIntStateRenderEffect, 0x11);

  // The fixture's record under kLightLayerId came first; this one is the
  // layer's own: it receives shadows and does not cast them.
  auto own_style = vitrel::MakeSmart<maco::LightShadowStyle>();
  // Only receiving is set, the opposite of the fixture's style, so the flags show which of the two
  // records was used.
  own_style->SetShadowReceive(true);
  auto own = vitrel::MakeSmart<maco::UniformStyleRecord>();
  own->SetMinLevel(maco::kStyleDefaultMinLevel);
  own->SetMaxLevel(maco::kStyleDefaultMaxLevel);
  own->AddStyle(static_cast<uint16_t>(maco::kStyleDefaultMinLevel), own_style.Get());
  lights_->AddRecordForKind(kLightLayerId, own.Get());
  layer.SetStyleId(kLightLayerId);
  // The id alone would be ambiguous now that two records are registered under it; the record
  // handed over directly decides.
  layer.SetLightStyleRecord(own.Get());

  const std::vector<uint32_t> flags = LaidOutFlags(&layer);
  ASSERT_FALSE(flags.empty());
  // An exact match on the three bits: 0x100 or 0x400 left on would mean that the fixture's record
  // had been taken.
  for (uint32_t word : flags) EXPECT_EQ(0x200u, word & (0x100u | 0x200u | 0x400u)) << std::hex << word;
  EXPECT_EQ(own_style.Get(), style_->GetLightStyle());
}

// The view's map style gives the building colours: a style with the
// building colours record colours the layer's style, one without leaves
// the built-in colours and says so once per style load.
class SwitchableStyle : public maco::StyleProvider {
 public:
  // Hands out a plain pointer. The managers are owned by the test's SmartPtrs, and assigning
  // `current` between two layouts acts as a change of map style.
  maco::StyleManager* GetCurrentStyle() const override { return current; }
  maco::StyleManager* current = nullptr;
};

// Makes a style manager whose single building record has every part colour set to `argb`. The
// message structs are locals linked by address, so the records are built from them before the
// function returns.
SmartPtr<maco::StyleManager> BuildingColoursStyle(uint32_t argb) {
  MapStyle_StyleLevel level = MapStyle_StyleLevel_init_zero;
  level.partColors_count = maco::kStylePartColorCount;
  for (pb_size_t i = 0; i < level.partColors_count; ++i) level.partColors[i] = argb;
  MapStyle_StyleRecord record = MapStyle_StyleRecord_init_zero;
  record.styleId = maco::kBuildingColorsStyleId;
  // In nanopb an optional field counts only when its has_ flag is set; without it the 0 below
  // would read as no sub-id at all.
  record.has_subId = true;
  record.subId = 0;
  record.levels = &level;
  record.levels_count = 1;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  container.styleRecords = &record;
  container.styleRecords_count = 1;
  std::vector<SmartPtr<maco::StyleRecord>> records;
  maco::BuildContainerRecords(container, maco::kStyleKindBuilding, nullptr, &records);
  auto manager = vitrel::MakeSmart<maco::StyleManager>(nullptr);
  manager->MergeRecords(maco::kStyleRecordSetMain, records);
  return manager;
}

TEST_F(BuildingLayerLightTest, TheMapStylesBuildingRecordColoursTheLayerAndItsAbsenceIsLoggedOncePerStyle) {
  maco::BuildingVectorData data;
  uint64_t key = 0;
  ASSERT_TRUE(FixtureTile(1, &data, &key));
  maco::BuildingLayer layer(&framework_, &rs_, false);
  // Uses a style built from the default table instead of the fixture's grey one, since the test
  // checks a return to the built-in colours.
  SmartPtr<maco::BuildingRenderStyle> own =
      maco::MakeBuildingLayerStyle(&framework_, maco::DefaultBuildingStyleTable());
  layer.SetStyle(own.Get());
  ASSERT_TRUE(layer.AddTile(key, 0.0, 0.0, data, maco::BuildingTileParseOptions(), true));
  maco::BuildingStyleParam style;
  style.styles = &styles_;
  ASSERT_TRUE(layer.ApplyStyle(style));
  layer.UpdateFrame(1000, fade_, true);

  constexpr uint32_t kStyled = 0xFF336699u;
  maco::BuildingStyleTable styled_table = maco::DefaultBuildingStyleTable();
  for (maco::PackedColor& color : styled_table.default_record.colors) color.argb = kStyled;
  // The expected colours go through the same builder as the layer's style, so the test need not
  // repeat the conversion from packed colours.
  SmartPtr<maco::BuildingRenderStyle> styled = maco::MakeBuildingLayerStyle(&framework_, styled_table);
  SmartPtr<maco::BuildingRenderStyle> built_in =
      maco::MakeBuildingLayerStyle(&framework_, maco::DefaultBuildingStyleTable());
  // Were both reds equal, the comparisons below could not tell the two styles apart.
  ASSERT_NE(styled->colors[0].r, built_in->colors[0].r);
  auto expect_colours = [&](const maco::BuildingRenderStyle& want, const char* what) {
    for (int32_t i = 0; i < maco::kBuildingStyleColors; ++i) {
      EXPECT_FLOAT_EQ(want.colors[i].r, own->colors[i].r) << what << " colour " << i;
      EXPECT_FLOAT_EQ(want.colors[i].g, own->colors[i].g) << what << " colour " << i;
      EXPECT_FLOAT_EQ(want.colors[i].b, own->colors[i].b) << what << " colour " << i;
    }
  };

  SmartPtr<maco::StyleManager> with = BuildingColoursStyle(kStyled);
  auto without = vitrel::MakeSmart<maco::StyleManager>(nullptr);
  SwitchableStyle provider;
  params_->GetZoomColorStore().SetStyleProvider(&provider);
  qtk_test::HostLogCapture log;
  vitrel::SetLogger(&log);
  // Counts over all lines since the capture began, so the expected numbers add up: 0, then 1, then
  // 2.
  auto missing_lines = [&log]() {
    int lines = 0;
    for (const qtk_test::LogLine& line : log.lines()) {
      if (line.text.find("no building colours record") != std::string::npos) ++lines;
    }
    return lines;
  };

  provider.current = with.Get();
  EXPECT_FALSE(LaidOutFlags(&layer).empty());
  expect_colours(*styled, "a style with the record");
  EXPECT_EQ(0, missing_lines());

  provider.current = without.Get();
  // Two layouts with the same style, then a third at another zoom: only the first may log the
  // missing record.
  LaidOutFlags(&layer);
  LaidOutFlags(&layer);
  framework_.GetStateMachine()->SetFloat(maco::kFloatStateZoom, 17.0f);
  LaidOutFlags(&layer);
  expect_colours(*built_in, "a style without it");
  EXPECT_EQ(1, missing_lines()) << "one line for the style load, none for later frames or zooms";

  provider.current = with.Get();
  LaidOutFlags(&layer);
  expect_colours(*styled, "the style with the record again");
  provider.current = without.Get();
  LaidOutFlags(&layer);
  // Going back to the style without the record is a new style load, so the line is due once more.
  EXPECT_EQ(2, missing_lines());
  // The logger and the style provider are locals of this test, so both are unhooked before they go
  // out of scope; the user parameter lives on until TearDown.
  vitrel::SetLogger(nullptr);
  params_->GetZoomColorStore().SetStyleProvider(nullptr);
}

// The pipeline's depth-normal pre-pass draws a pre-z building layer's
// items with the flag value of the pre-pass bit (128 / 255), and of the
// occlusion bit too when the light style produces ambient occlusion
// (192 / 255); a layer that is not pre-z, a faded-out style (below the
// opacity floor), the second pass of the detail draw and a pipeline without
// light styles keep out of it.
TEST_F(BuildingLayerLightTest, APreZLayersItemsReachTheDepthPrePassWithTheirFlagValue) {
  maco::BuildingVectorData data;
  uint64_t key = 0;
  ASSERT_TRUE(FixtureTile(1, &data, &key));
  maco::BuildingLayer layer(&framework_, &rs_, false);
  layer.SetStyle(style_.Get());
  ASSERT_TRUE(layer.AddTile(key, 0.0, 0.0, data, maco::BuildingTileParseOptions(), true));
  maco::BuildingStyleParam style;
  style.styles = &styles_;
  ASSERT_TRUE(layer.ApplyStyle(style));
  layer.UpdateFrame(1000, fade_, true);
  // The fixture's light style record under the layer's id, without shadows
  // or reflections, which would bring the items in on their own.
  layer.SetStyleId(kLightLayerId);
  light_->SetShadowProduce(false);
  light_->SetReflectionProduce(false);

  struct Case {
    const char* name;
    bool lit;  // the pipeline level has light styles
    bool prez;
    bool ssao;
    float opacity;
    uint8_t pass;
    float flag_value;  // < 0: not drawn
  };
  // A negative flag value marks a case in which none of the layer's items may be drawn. It then
  // sets the expected count to 0 at the end of the loop.
  for (const Case& c :
       {Case{"pre-z", true, true, false, 1.0f, 0, 128.0f / 255.0f},
        Case{"pre-z with occlusion", true, true, true, 1.0f, 0, 192.0f / 255.0f},
        Case{"not pre-z", true, false, false, 1.0f, 0, -1.0f}, Case{"faded out", true, true, true, 0.01f, 0, -1.0f},
        Case{"second pass", true, true, true, 1.0f, 1, -1.0f},
        Case{"no light styles", false, true, false, 1.0f, 0, -1.0f}}) {
    SCOPED_TRACE(c.name);
    framework_.GetStateMachine()->SetInt(maco::kIntStateRenderEffect, c.lit ? 0x11 : 0x1);
    layer.SetPreZ(c.prez);
    // Set or cleared in each case, because the light style is shared and would otherwise carry the
    // flag into the next one.
    light_->SetFlag(0x10000, c.ssao);
    // A changed light style word is taken when the style changes.
    style_->SetLightStyle(nullptr);
    style_->opacity = c.opacity;
    layer.SetPass(c.pass);
    committer_->items.clear();
    SmartPtr<maco::BuildingLightRenderEffectGeneral> effect =
        vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
    layer.Layout(lp_.get(), effect.Get(), committer_.get());
    ASSERT_FALSE(committer_->items.empty());

    // Adopt takes over the reference that `new` starts with. A new context for each case keeps
    // earlier renderers out of the lists.
    auto context = SmartPtr<vitrel::PipelineContext>::Adopt(new vitrel::PipelineContext(nullptr, false));
    vitrel::Camera camera;
    // A 45 degree view from about 141 units away, well inside the near and far distances of 1 and
    // 1000. The matrices are updated before the context lays out with the camera.
    camera.SetPerspective(0.785398f, 1.0f, 1.0f, 1000.0f);
    camera.LookAt(vitrel::Vector3f(0, -100, 100), vitrel::Vector3f(0, 0, 0), vitrel::Vector3f(0, 0, 1));
    camera.UpdateMatrices();
    auto stage = vitrel::MakeSmart<vitrel::DepthNormalStage>();
    stage->SetContext(context.Get());
    stage->SetRegistry(context->GetStageRegistry());
    for (const SmartPtr<vitrel::Renderer>& item : committer_->items) context->GetRendererList(1)->Push(item.Get());
    // A receiver of occlusion makes the frame run ambient occlusion.
    SmartPtr<vitrel::Renderer> receiver = vitrel::MakeSmart<vitrel::Renderer>();
    receiver->SetFlagWord(vitrel::kRendererReceivesOcclusion);
    context->GetRendererList(1)->Push(receiver.Get());
    context->Layout(&camera);
    // The index is kept, so that the queue read after EndLayout is the one that BeginFrame opened
    // and Execute filled.
    const int32_t index = context->GetStageRegistry()->GetWriteIndex();
    stage->GetStageNode()->BeginFrame(index);
    stage->Execute();
    context->EndLayout();

    size_t reached = 0;
    for (const vitrel::StageNode::Entry& entry : stage->GetStageNode()->GetQueue(index)) {
      const auto* draw = dynamic_cast<const vitrel::DepthPrepassRenderObj*>(entry.object.Get());
      // The queue can hold other kinds of objects, and the added receiver may be drawn too;
      // neither belongs to the layer.
      if (draw == nullptr || draw->GetRenderer() == receiver.Get()) continue;
      ++reached;
      EXPECT_FLOAT_EQ(draw->GetFlagValue(), c.flag_value);
    }
    // All or nothing: each of the layer's items reaches the pre-pass once, or none does. This also
    // catches a case in which the loop above never compared a flag value.
    EXPECT_EQ(reached, c.flag_value >= 0.0f ? committer_->items.size() : 0u);
  }
  style_->opacity = 1.0f;
}

// The render system answers whether it draws 32-bit indexes: ES 3.x does,
// ES 2.0 only with the extension.
class ExtensionRenderSystem : public vitrel::testing_support::BareRenderSystem {
 public:
  bool HasExtension(const char* name) override {
    return with_extension && strcmp(name, "GL_OES_element_index_uint") == 0;
  }
  bool with_extension = false;
};

TEST(BuildingWideIndexTest, TheRenderSystemSaysWhetherItDrawsThirtyTwoBitIndexes) {
  const struct {
    vitrel::RenderSystemVersion version;
    bool extension;
    bool wide;
  } cases[] = {{vitrel::kRenderSystemGLES3, false, true},
               {vitrel::kRenderSystemGLES2, false, false},
               {vitrel::kRenderSystemGLES2, true, true}};
  for (const auto& c : cases) {
    ExtensionRenderSystem rs;
    rs.SetContextVersion(c.version, 0);
    rs.with_extension = c.extension;
    EXPECT_EQ(maco::RenderSystemDrawsWideIndexes(&rs), c.wide) << c.version << "," << c.extension;
  }
  // A null render system is a valid question and counts as one without wide indexes.
  EXPECT_FALSE(maco::RenderSystemDrawsWideIndexes(nullptr));
}

// A building of more than 65,535 vertices (a round tower of 33,000 wall
// edges) is expanded whole with 32-bit indexes; only a render system
// without them leaves it out (and says so).
TEST(BuildingWideIndexTest, ABuildingPastSixteenBitsIsExpandedWholeWithWideIndexes) {
  maco::BuildingVectorData data;
  maco::BuildingShape shape;
  // Two vertices for each edge already make 66000, past what 16 bits can address.
  constexpr int32_t kEdges = 33000;
  constexpr double kRadius = 30000.0;
  for (int32_t i = 0; i < kEdges; ++i) {
    // Clockwise (x right, y up).
    const double a = -2.0 * M_PI * i / kEdges;
    // Shifting the centre to 40000 keeps all coordinates positive, from 10000 to 70000.
    // Neighbouring points are about 5.7 units apart, so rounding to whole units does not merge
    // them.
    shape.ring.push_back(static_cast<int32_t>(lround(kRadius * cos(a))) + 40000);
    shape.ring.push_back(static_cast<int32_t>(lround(kRadius * sin(a))) + 40000);
  }
  shape.point_flags.assign(kEdges, 0);
  // One bit for each edge, rounded up to whole bytes: 33000 edges take 4125 bytes.
  shape.round_bits.assign((kEdges + 7) / 8, 0);
  shape.convex = 1;
  data.shapes.push_back(shape);
  maco::BuildingInfo tower;
  tower.height = 300.0f;
  data.buildings.push_back(tower);
  maco::BuildingTileParseOptions options;

  maco::BuildingLayerTile wide;
  // Expansion works without a framework or a render system here; the last flag says whether 32-bit
  // indexes may be used.
  ASSERT_TRUE(maco::ExpandBuildingTile(nullptr, nullptr, 1, 0.0, 0.0, data, options, true, &wide));
  ASSERT_EQ(wide.records.size(), 1u);
  // Makes sure the tower really is past the 16-bit limit, as the checks that follow would prove
  // little otherwise.
  ASSERT_GE(maco::BuildingRecordWeight(*wide.records[0]), maco::kBuildingGroupLimit16);
  EXPECT_EQ(wide.index_size, 4u);
  EXPECT_EQ(wide.refused, 0u);
  EXPECT_FALSE(wide.meshes.empty());

  maco::BuildingLayerTile narrow;
  // The only building is refused, so nothing is left to draw and the call answers false. The count
  // of refused records is filled in all the same.
  EXPECT_FALSE(maco::ExpandBuildingTile(nullptr, nullptr, 1, 0.0, 0.0, data, options, false, &narrow));
  EXPECT_EQ(narrow.refused, 1u);
}

}  // namespace
