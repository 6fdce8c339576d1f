// The building scene of a view: the plugin's objects by the document's
// type names, its registration with the creators of data type 200, a
// fixture-city tile record through the building tile parser into its grid
// key's rectangle, and a complete grid tile laid out by the building tile
// layout node with the effect the creator tables make.
#include "map_base/buildings/building_plugin.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/buildings/building_color_pick_node.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/buildings/building_source.h"
#include "map_base/buildings/chapter/building_chapter_reader.h"
#include "map_base/buildings/chapter/building_mesh_parser.h"
#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/buildings/tests/building_scene_fixture.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/plugins/map_core_creators.h"
#include "map_data/bmd/bmd_constants.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/render_queue.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

using vitrel::SmartPtr;

// Rounding of each footprint point to whole world units.
constexpr double kPluginTestPointTolerance = 1.0;

// Gives each test a fresh framework on a render system that keeps its buffers, with the plugin
// bound to that framework. The tests drive the plugin, tables and grids directly: no loader runs,
// so a test that needs parsed data calls ParsedGrid, and one that needs GPU data calls Create on
// the resource itself.
class BuildingPluginTest : public ::testing::Test {
 protected:
  // The framework comes first, because the state entries and the render system are set on it and
  // the plugin keeps to it. When an assertion fails here gtest skips the test body but still runs
  // TearDown.
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    framework_.SetRenderSystem(&rs_);
    plugin_ = vitrel::MakeSmart<maco::BuildingPlugin>();
    plugin_->SetFramework(&framework_);
  }
  // Runs after every test, though only the layout test calls RegisterMapCoreCreators. The creators
  // go while the framework is still initialized, so Uninit stays last.
  void TearDown() override {
    maco::UnregisterMapCoreCreators(&framework_);
    // The framework was given the address of a member of this fixture, so it is detached before
    // that member is destroyed.
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }

  // A grid of the source for the fixture tile's column and row as a
  // building key, with its resource parsed from `bytes`.
  SmartPtr<maco::BuildingGrid> ParsedGrid(maco::TileSource* source, const bmd::FixtureTileId& id,
                                          const std::string& bytes) {
    return building_scene_test::ParsedBuildingGrid(&framework_, source, id, bytes);
  }

  // Members are destroyed in reverse order: the plugin goes first, then the render system, and the
  // framework they were used with goes last.
  vitrel::Framework framework_;
  batch_mesh_test::KeptBufferRenderSystem rs_;
  SmartPtr<maco::BuildingPlugin> plugin_;
};

// One scene is the parent for all layers, and each accepted layer is then used to make both kinds
// of node. Source and loader follow, each made from the object before it.
TEST_F(BuildingPluginTest, MakesTheDocumentsObjectsByTypeName) {
  SmartPtr<maco::MapCoreScene> scene = SmartPtr<maco::MapCoreScene>::Adopt(plugin_->CreateScene("building"));
  // A dynamic_cast of null gives null, so this one check covers both a missing scene and one of
  // the wrong class.
  EXPECT_NE(dynamic_cast<maco::BuildingScene*>(scene.Get()), nullptr);

  // The third row differs from the first only in case, so it holds the lookup to exact names. The
  // null row requires a missing type to be refused without a crash.
  const struct {
    const char* type;
    bool layer;
  } layers[] = {{"BuildingStyleLayer", true},
                {"BuildingStyleLayerDepth", true},
                {"buildingstylelayer", false},
                {"polygon", false},
                {nullptr, false}};
  for (const auto& c : layers) {
    SCOPED_TRACE(c.type != nullptr ? c.type : "(null)");
    SmartPtr<maco::MapCoreLayerBase> layer =
        SmartPtr<maco::MapCoreLayerBase>::Adopt(plugin_->CreateLayer(c.type, nullptr, "2", scene.Get()));
    // A refused name may give null or a layer of another class; either way the cast is null and
    // counts as no building layer.
    EXPECT_EQ(dynamic_cast<maco::BuildingLayer*>(layer.Get()) != nullptr, c.layer);
    if (!c.layer) continue;
    // The id is passed as the text "2" and has to come back as the number 2.
    EXPECT_EQ(layer->GetId(), 2);
    SmartPtr<vitrel::LayoutNode> node =
        SmartPtr<vitrel::LayoutNode>::Adopt(plugin_->CreateLayoutNode(maco::kBuildingTileNodeName, "324", layer.Get()));
    auto* tile_node = dynamic_cast<maco::BuildingTileLayoutNode*>(node.Get());
    ASSERT_NE(tile_node, nullptr);
    EXPECT_EQ(tile_node->GetLayer(), layer.Get());
    SmartPtr<vitrel::LayoutNode> pick = SmartPtr<vitrel::LayoutNode>::Adopt(
        plugin_->CreateLayoutNode(maco::kBuildingColorPickNodeName, "325", layer.Get()));
    auto* pick_node = dynamic_cast<maco::BuildingColorPickLayoutNode*>(pick.Get());
    ASSERT_NE(pick_node, nullptr);
    EXPECT_EQ(pick_node->GetLayer(), layer.Get());
    // The layer goes first: the nodes the layout tree still holds forget it.
    layer->SetLayoutNode(tile_node);
    // The checks below hold only if this drops the last reference. A node that kept a counted
    // reference would keep the layer alive and still return it.
    layer.Reset();
    EXPECT_EQ(tile_node->GetLayer(), nullptr);
    // The pick node was never passed to SetLayoutNode, so the layer has to clear the pointers of
    // nodes made for it, not just that of its own layout node.
    EXPECT_EQ(pick_node->GetLayer(), nullptr);
  }
  // A node of a layer of another kind is not made.
  auto plain = vitrel::MakeSmart<maco::MapCoreLayer>(&framework_);
  // The raw result is compared directly because a refusal returns null and leaves nothing to
  // adopt.
  EXPECT_EQ(plugin_->CreateLayoutNode(maco::kBuildingTileNodeName, "324", plain.Get()), nullptr);

  SmartPtr<maco::TileSource> source =
      SmartPtr<maco::TileSource>::Adopt(plugin_->CreateSource("building", scene.Get(), "15", "1"));
  ASSERT_NE(dynamic_cast<maco::BuildingSource*>(source.Get()), nullptr);
  EXPECT_EQ(source->GetDataType(), maco::kMapDataBuilding);
  // CreateGrid returns a smart pointer, and that temporary lives until the end of the statement,
  // so the raw pointer is valid for the cast.
  EXPECT_NE(dynamic_cast<maco::BuildingGrid*>(source->CreateGrid(maco::kBuildingTileDataType).Get()), nullptr);
  EXPECT_NE(dynamic_cast<maco::BuildingTileParser*>(source->CreateParser(maco::kBuildingTileDataType).Get()), nullptr);

  SmartPtr<maco::TileLoader> loader =
      SmartPtr<maco::TileLoader>::Adopt(plugin_->CreateLoader("loader", "14", source.Get()));
  ASSERT_NE(loader, nullptr);
  EXPECT_NE(loader->GetDataCache(maco::kBuildingTileDataType), nullptr);
  // The loader's type name decides here as well: with the same source, "loader" is made and
  // "standard" is refused.
  EXPECT_EQ(plugin_->CreateLoader("standard", "14", source.Get()), nullptr);
}

// Registers the plugin twice under one name, then calls the creators in the tables directly,
// without a scene or layout.
TEST_F(BuildingPluginTest, RegistrationAddsThePluginOnceAndTheCreatorsOfType200) {
  maco::MapCorePluginRegistry registry;
  EXPECT_TRUE(maco::RegisterBuildingPlugin(&registry, &framework_));
  EXPECT_FALSE(maco::RegisterBuildingPlugin(&registry, &framework_)) << "the name keeps its first plugin";
  EXPECT_NE(dynamic_cast<maco::BuildingPlugin*>(registry.Find(maco::kBuildingPluginName).Get()), nullptr);

  maco::MapCoreCreatorTables tables = maco::BuildMapCoreCreatorTables(&framework_);
  const int32_t type = maco::kBuildingDataType;
  // The entries are looked up and called at once below, so a missing one has to stop the test
  // here.
  ASSERT_TRUE(tables.parsers.count(type) && tables.effects_a.count(type) && tables.effects_b.count(type) &&
              tables.param_buffers.count(type) && tables.styles.count(type));
  // Effects and parser answer creation kind 2 only.
  for (int32_t kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    // For kinds 0 and 1 this is false and all three casts must give null; for kind 2 it is true
    // and all three must succeed.
    const bool made = kind == maco::kBuildingCreationKind;
    EXPECT_EQ(dynamic_cast<maco::BuildingRenderEffectGeneral*>(tables.effects_a[type](type, kind, 0).Get()) != nullptr,
              made);
    EXPECT_EQ(
        dynamic_cast<maco::BuildingLightRenderEffectGeneral*>(tables.effects_b[type](type, kind, 0).Get()) != nullptr,
        made);
    EXPECT_EQ(dynamic_cast<maco::BuildingMeshParser*>(tables.parsers[type](type, kind, 0).Get()) != nullptr, made);
  }
  // The buffer is asked for with kind 0, which the effects and the parser refuse: this creator
  // does not depend on the kind.
  EXPECT_NE(dynamic_cast<maco::LightParamBuffer*>(tables.param_buffers[type](type, 0, 0).Get()), nullptr);
  EXPECT_NE(dynamic_cast<maco::BuildingRenderStyle*>(tables.styles[type](&framework_, nullptr, 0).Get()), nullptr);
  // The types the plugins library has creators for are still there.
  EXPECT_TRUE(tables.effects_a.count(maco::kAreaParamKind));
}

// Compares two readings of the same bytes: the boxes of the parsed meshes in world units, and the
// raw footprints scaled here by hand to the key's rectangle. A wrong origin or axis scale in the
// parser pulls them apart.
TEST_F(BuildingPluginTest, AFixtureTileFillsItsGridKeysRectangleWhateverItsAspect) {
  bmd::FixtureTileId id;
  std::string bytes;
  ASSERT_TRUE(building_scene_test::DensestFixtureTile(&id, &bytes));
  auto source = vitrel::MakeSmart<maco::BuildingSource>();
  SmartPtr<maco::BuildingGrid> grid = ParsedGrid(source.Get(), id, bytes);
  ASSERT_NE(grid, nullptr);
  auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
  const maco::BuildingLayerTile* tile = resource->GetExpandedTile();
  ASSERT_NE(tile, nullptr);
  ASSERT_FALSE(tile->meshes.empty());
  EXPECT_FALSE(resource->IsEmpty());
  EXPECT_EQ(resource->GetTile(), nullptr) << "no GPU buffers before Create";

  // Building keys live in the longitude/latitude grid: the tile is not
  // square in world units, and tile-local units span each side.
  maco::GridRect rect{};
  ASSERT_TRUE(maco::GetGridKeyBounds(rect, grid->GetKey(), true));
  // Widened before the subtraction, so the difference is not computed in the type of the
  // rectangle's fields.
  const double width = static_cast<double>(rect.right) - rect.left;
  const double height = static_cast<double>(rect.bottom) - rect.top;
  ASSERT_GT(std::abs(height / width - 1.0), 0.1) << "a square tile would not show the y scale";
  EXPECT_EQ(tile->origin[0], rect.left);
  EXPECT_EQ(tile->origin[1], rect.top);

  // The footprints' extent in tile units, read unscaled.
  maco::BuildingVectorData raw;
  ASSERT_EQ(maco::ReadBuildingChapter(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      maco::BuildingChapterOptions(), &raw),
            bmd::kResultOk);
  // The limits start inverted, so the first point read replaces both the low and the high value.
  double lo[2] = {1e30, 1e30};
  double hi[2] = {-1e30, -1e30};
  for (const maco::BuildingShape& shape : raw.shapes) {
    // The ring is a flat list of x, y pairs. The bound skips an unpaired last value: with 5
    // entries i takes 0 and 2, and entry 4 is not read.
    for (size_t i = 0; i + 1 < shape.ring.size(); i += 2) {
      for (int a = 0; a < 2; ++a) {
        lo[a] = std::min(lo[a], static_cast<double>(shape.ring[i + a]));
        hi[a] = std::max(hi[a], static_cast<double>(shape.ring[i + a]));
      }
    }
  }
  double box_lo[3] = {1e30, 1e30, 1e30};
  double box_hi[3] = {-1e30, -1e30, -1e30};
  for (const auto& mesh : tile->meshes) {
    const double* box = mesh->GetWorldBox();
    for (int a = 0; a < 3; ++a) {
      box_lo[a] = std::min(box_lo[a], box[a]);
      // A box holds its three minima first and then its three maxima, so the upper limit of axis a
      // is at a + 3.
      box_hi[a] = std::max(box_hi[a], box[a + 3]);
    }
  }
  // World units per tile unit, one for each axis. A point at x = kTileExtent lands on left +
  // width, the right edge; one at y = kTileExtent lands on the bottom edge.
  const double scale[2] = {width / bmd::kTileExtent, height / bmd::kTileExtent};
  const double origin[2] = {static_cast<double>(rect.left), static_cast<double>(rect.top)};
  for (int a = 0; a < 2; ++a) {
    SCOPED_TRACE(a == 0 ? "x" : "y");
    // Rounded corners and trims stay inside the footprints' extent.
    EXPECT_GE(box_lo[a], origin[a] + lo[a] * scale[a] - kPluginTestPointTolerance);
    EXPECT_LE(box_hi[a], origin[a] + hi[a] * scale[a] + kPluginTestPointTolerance);
    // Containment alone would also pass for meshes shrunk to a point. Footprints 100 tile units
    // wide at scale 2 cover 200 world units, so the boxes together must span more than 100.
    EXPECT_GT(box_hi[a] - box_lo[a], 0.5 * (hi[a] - lo[a]) * scale[a]);
  }
  EXPECT_GT(box_hi[2], box_lo[2]) << "extruded";
}

// Separates a failed parse from an empty record. Both leave the grid without a tile, but only
// bytes that cannot be read set the failure flag.
TEST_F(BuildingPluginTest, UnreadableOrEmptyRecordsLeaveNoTile) {
  bmd::FixtureTileId id;
  std::string bytes;
  ASSERT_TRUE(building_scene_test::DensestFixtureTile(&id, &bytes));
  auto source = vitrel::MakeSmart<maco::BuildingSource>();
  const struct {
    const char* name;
    std::string bytes;
    bool failed;
  } cases[] = {
      {"cut short", bytes.substr(0, bytes.size() / 3), true},
      {"not a tile", std::string(64, '\x7f'), true},
      {"no bytes", std::string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<maco::BuildingGrid> grid = ParsedGrid(source.Get(), id, c.bytes);
    ASSERT_NE(grid, nullptr);
    auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
    EXPECT_EQ(resource->IsParseFailed(), c.failed);
    EXPECT_EQ(resource->GetExpandedTile(), nullptr);
    EXPECT_TRUE(resource->IsEmpty());
    // No render system is set on this parameter, unlike in the layout test: without a tile, Create
    // has to succeed and report no memory without one.
    vitrel::MemoryUsageParameter create;
    EXPECT_TRUE(resource->Create(&create)) << "nothing to create";
    EXPECT_EQ(create.gpu_delta, 0);
  }
}

// Builds by hand what a running view would hold, in order of dependence: creators and services,
// scene, source, a created grid, then the layers. It then runs one cull step, lays the layers out
// at two pipeline levels and passes the light block on.
TEST_F(BuildingPluginTest, ACompleteGridTileIsLaidOutWithTheEffectOfThePipelineLevel) {
  bmd::FixtureTileId id;
  std::string bytes;
  ASSERT_TRUE(building_scene_test::DensestFixtureTile(&id, &bytes));
  // The view's creator tables and the user parameters that lead to them.
  maco::InstallBuildingCreators();
  auto components = vitrel::MakeSmart<vitrel::ComponentTable>(false);
  auto core = vitrel::MakeSmart<CoreUserParameter>(&framework_);
  // This has to be the table that RegisterMapCoreCreators fills below, since the creators are
  // reached through the core parameter.
  core->GetPointLights().SetComponentTable(1, components.Get());
  ASSERT_TRUE(maco::SetCullServices(&framework_, core.Get()));
  vitrel::StateMachine* states = framework_.GetStateMachine();
  ASSERT_TRUE(states->SetInt(maco::kIntStateEffectTable, maco::kPipelineLevelBasic));
  ASSERT_TRUE(maco::RegisterMapCoreCreators(&framework_, components.Get()));

  SmartPtr<maco::MapCoreScene> scene = SmartPtr<maco::MapCoreScene>::Adopt(plugin_->CreateScene("building"));
  // The scene is initialized before the source, whose own Initialize takes the scene.
  ASSERT_TRUE(scene->Initialize(&framework_));
  SmartPtr<maco::TileSource> source =
      SmartPtr<maco::TileSource>::Adopt(plugin_->CreateSource("building", scene.Get(), "15", "1"));
  ASSERT_TRUE(source->Initialize(scene.Get()));
  scene->SetSource(source.Get());
  SmartPtr<maco::BuildingGrid> grid = ParsedGrid(source.Get(), id, bytes);
  auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
  vitrel::MemoryUsageParameter create;
  // Create makes the tile's buffers through this render system and reports their size in
  // gpu_delta.
  create.render_system = &rs_;
  ASSERT_TRUE(resource->Create(&create));
  EXPECT_GT(create.gpu_delta, 0);
  // With no loader running, the test marks the tile complete itself, after its buffers exist.
  resource->SetState(vitrel::kTileComplete);
  ASSERT_NE(resource->GetTile(), nullptr);
  // The grid is put in the visible list by hand, ahead of the cull and layout steps that are
  // expected to find it.
  source->GetVisibleGrids()->Append(grid.Get());

  // The document's two building layers, both fed by the source.
  struct Layer {
    SmartPtr<maco::MapCoreLayerBase> layer;
    SmartPtr<vitrel::LayoutNode> node;
  };
  std::vector<Layer> layers;
  // The order matters: the depth layer becomes index 0 and the colour layer index 1, and the
  // checks below pick them by index.
  for (const char* type : {maco::kBuildingDepthLayerName, maco::kBuildingLayerName}) {
    Layer made;
    made.layer = SmartPtr<maco::MapCoreLayerBase>::Adopt(plugin_->CreateLayer(type, nullptr, "1", scene.Get()));
    ASSERT_NE(made.layer, nullptr);
    made.layer->SetSource(source.Get());
    if (strcmp(type, maco::kBuildingDepthLayerName) == 0) made.layer->SetDepthOnly(true);
    made.node = SmartPtr<vitrel::LayoutNode>::Adopt(
        plugin_->CreateLayoutNode(maco::kBuildingTileNodeName, "324", made.layer.Get()));
    made.layer->SetLayoutNode(dynamic_cast<maco::MapCoreLayoutNode*>(made.node.Get()));
    // Called once the source, the depth flag and the layout node are set, so the layer is
    // configured in its final form.
    ASSERT_TRUE(made.layer->OnConfigured(scene.Get()));
    layers.push_back(made);
  }
  auto* building_scene = dynamic_cast<maco::BuildingScene*>(scene.Get());
  auto* colour_layer = dynamic_cast<maco::BuildingLayer*>(layers[1].layer.Get());
  EXPECT_EQ(colour_layer->GetSceneState(), building_scene->GetState()) << "the layers share the scene's state";
  ASSERT_NE(colour_layer->GetStyle(), nullptr);
  EXPECT_TRUE(colour_layer->GetStyle()->IsRecordFound()) << "the built-in table's default record";

  // One logic frame with building details on: the scene's detail flag
  // follows boolean 164, and the layers' cull steps update the tile once.
  states->SetBool(maco::kBuildingBoolDetail, true);
  vitrel::VisitorParameter visit;
  // Set before the cull steps, because the tile must carry this number after them.
  framework_.GetFrameRecord().logic_frame_count = 5;
  // The scene step runs before the layers' cull steps, so the state they share already has the new
  // detail flag.
  building_scene->OnCulling(&visit);
  EXPECT_TRUE(building_scene->GetState()->GetDetailFlag());
  for (const Layer& layer : layers) layer.layer->Cull(&visit);
  EXPECT_EQ(resource->GetTile()->frame, 5);

  struct Level {
    const char* name;
    int32_t level;
    bool lit;
  } levels[] = {{"basic", maco::kPipelineLevelBasic, false}, {"advanced", maco::kPipelineLevelAdvancedBit, true}};
  for (const Level& level : levels) {
    SCOPED_TRACE(level.name);
    // The nodes are kept from one level to the next, so the colour layer's node has to change its
    // effect when this state changes.
    ASSERT_TRUE(states->SetInt(maco::kIntStateEffectTable, level.level));
    for (size_t i = 0; i < layers.size(); ++i) {
      SCOPED_TRACE(i == 0 ? "depth layer" : "colour layer");
      // New queues for each layer and level, so the counts below belong to one layout call alone.
      auto queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
      auto blended = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
      vitrel::LayoutParameter lp(&framework_);
      lp.SetQueues(queue.Get(), blended.Get());
      auto* node = dynamic_cast<maco::BuildingTileLayoutNode*>(layers[i].node.Get());
      node->LayoutGrids(&lp);
      if (i == 0) {
        // The depth layer is laid out with the same visible tile, yet must add nothing to either
        // queue.
        EXPECT_EQ(queue->Size() + blended->Size(), 0u);
        continue;
      }
      // The sum is used because an item may go to either queue, and the bound is a minimum because
      // a mesh may give more than one item.
      EXPECT_GE(queue->Size() + blended->Size(), resource->GetTile()->meshes.size()) << "an item per mesh";
      // The two checks together ask for exactly one of the effects. A missing effect fails too: at
      // the advanced level this line breaks, at the basic level the next one.
      EXPECT_EQ(dynamic_cast<maco::BuildingLightRenderEffectGeneral*>(node->GetEffect()) != nullptr, level.lit);
      EXPECT_EQ(dynamic_cast<maco::BuildingRenderEffectGeneral*>(node->GetEffect()) != nullptr, !level.lit);
    }
  }

  // The commit phase hands the tile's published light block to the render
  // side, which takes it before it draws.
  const maco::LightParamBuffer* light = resource->GetTile()->light.Get();
  // The layout passes above must not show on the read side yet: it still holds 0 here and turns to
  // 1 only after the commit and the take.
  EXPECT_EQ(light->TypedReadBlock()->switch_3d, 0);
  building_scene->CommitLightBuffers();
  building_scene->TakeLightBuffers();
  EXPECT_EQ(light->TypedReadBlock()->switch_3d, 1);
  // The services refer to `core`, a local of this test, so they are cleared before it goes out of
  // scope.
  maco::SetCullServices(&framework_, nullptr);
}

}  // namespace
