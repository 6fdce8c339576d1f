// Building tiles that carry a building model chapter: the grid's parser
// takes their buildings from the chapter (not from the bmd building
// chapter), one record per building under the chapter's building id, with
// the footprint, heights and parts the chapter gives; the queries find
// them; and the colour-pick node draws them on Mesa so that a pick at a
// building's centre answers that building, and not once it gave way.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "map_base/buildings/batch/building_batch_model.h"
#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/building_collision_filter.h"
#include "map_base/buildings/building_color_pick_node.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_interface.h"
#include "map_base/buildings/building_layer.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/buildings/building_source.h"
#include "map_base/buildings/chapter/building_chapter_parser.h"
#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/buildings/tests/chapter_block_writer.h"
#include "map_base/common/base_collision_filter.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/tile_load_task.h"
#include "map_base/core/node/color_pick_layout_node.h"
#include "map_base/pick/pick_controler.h"
#include "qtk/geo_converter.h"
#include "qtk/tile_math.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/shading/builtin_technique_library.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace chapter_tile_test {

using chapter_test::Block;
using vitrel::SmartPtr;

constexpr int32_t kLevel = 15;
// A tile near the world origin in the far north-west, so that world
// positions stay small enough for float matrices.
constexpr int32_t kColumn = 2;
constexpr int32_t kRow = 910;
constexpr int kResolution = 12;
constexpr uint32_t kCategory = 77;
constexpr uint64_t kPlainId = 9001;
constexpr uint64_t kTowerId = 9002;
constexpr uint64_t kBrokenId = 9003;
constexpr uint32_t kPlainMetres = 30;
constexpr uint32_t kTowerBaseMetres = 20;
constexpr uint32_t kTowerPartBottom = 20;
constexpr uint32_t kTowerPartMetres = 40;
constexpr uint8_t kSelectByBit2 = 0x4;

struct Rect {
  uint32_t x, y, w, h;
};
// Footprints on the tile's 4096-unit grid: the plain building, the tower's
// base and its tower (a part on a shape of its own, at the middle of the
// base).
// Wider than high on the grid: the grid's rows are longer in world units
// than its columns this far north.
const Rect kShapes[] = {{600, 1000, 1200, 200}, {1000, 2500, 1200, 300}, {1400, 2600, 400, 100}};

// A rectangular shape: first point, then three deltas of width 12 bits.
Block RectShape(const Rect& s) {
  constexpr int kWidth = 12;
  const uint32_t mask = (1u << kWidth) - 1;
  Block b;
  b.Var(1).Var(4);
  b.Bits(s.x, kResolution).Bits(s.y, kResolution).Bits(0, 1).Bits(0, 1).Bits(kWidth, 5).EndBits();
  b.Bits(s.w, kWidth).Bits(0, kWidth).Bits(0, 1);
  b.Bits(0, kWidth).Bits(s.h, kWidth).Bits(0, 1);
  b.Bits(static_cast<uint32_t>(-static_cast<int32_t>(s.w)) & mask, kWidth).Bits(0, kWidth).Bits(0, 1).EndBits();
  b.U8(0);  // edge bytes
  return b;
}

// The chapter: three shapes; the plain building, the tower (base and one
// part selected by flag bit 2), and a building on a shape that is not
// there, which ends the reading.
std::vector<uint8_t> ChapterBlock() {
  Block b;
  b.U8(kResolution).Var(3);
  for (const Rect& s : kShapes) b.Append(RectShape(s));
  b.Var(1).U32(kCategory).Var(3);
  b.U64(kPlainId).Var(0).Var(kPlainMetres).U16(0);
  Block part;
  part.U8(1).Var(2).Var(0).Var(0).Var(0).Var(0).U16(0).Var(kTowerPartBottom).Var(kTowerPartMetres).U8(kSelectByBit2);
  b.U64(kTowerId).Var(1).Var(kTowerBaseMetres).U16(1).Var(static_cast<uint32_t>(part.bytes.size())).Append(part);
  b.U64(kBrokenId).Var(7).Var(kPlainMetres).U16(0);
  return b.bytes;
}

// World x, y (zoom 20) of a point of the tile's chapter grid.
void GridToWorld(uint64_t key, double x, double y, double* wx, double* wy) {
  qtk::geo::GeoBounds bounds{};
  maco::GetGridKeyLonLatBounds(key, bounds);
  const double extent = 1 << kResolution;
  const double lon = bounds.west + x * (bounds.east - bounds.west) / extent;
  const double lat = bounds.south + y * (bounds.north - bounds.south) / extent;
  veld::LonLatToPixel(20, lon, lat, *wx, *wy);
}

// The fixture city's level-16 tile with buildings, encoded (its own
// buildings must not show once a model chapter is there).
std::string CityTileWithBuildings() {
  const bmd::FixtureCity city(7);
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    bmd::TileData tile;
    std::string bytes;
    if (id.level == 16 && city.MakeTile(id, &tile) && !tile.buildings.empty() && bmd::EncodeTile(tile, &bytes)) {
      return bytes;
    }
  }
  return std::string();
}

class ChapterTileFixture {
 public:
  bool SetUp(vitrel::RenderSystem* rs) {
    if (!framework_.Init()) return false;
    framework_.GetStateMachine()->SetupEntries();
    framework_.SetRenderSystem(rs);
    rs_ = rs;
    plugin_ = vitrel::MakeSmart<maco::BuildingPlugin>();
    plugin_->SetFramework(&framework_);
    scene_ = SmartPtr<maco::MapCoreScene>::Adopt(plugin_->CreateScene("building"));
    if (!scene_->Initialize(&framework_)) return false;
    source_ = SmartPtr<maco::TileSource>::Adopt(plugin_->CreateSource("building", scene_.Get(), "15", "1"));
    attributes_ = vitrel::MakeSmart<maco::TileSourceAttr>();
    source_->SetAttribute(attributes_.Get());
    if (!source_->Initialize(scene_.Get())) return false;
    scene_->SetSource(source_.Get());
    return true;
  }
  void TearDown() {
    source_->GetVisibleGrids()->Clear();
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }

  // A complete grid of the chapter tile in the visible group; null when the
  // tile did not load.
  SmartPtr<maco::BuildingGrid> LoadGrid(const std::string& bytes) {
    auto grid = vitrel::MakeSmart<maco::BuildingGrid>(source_.Get());
    grid->SetGuid(Key());
    grid->Touch();
    auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
    SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kBuildingTileDataType);
    record->SetData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    SmartPtr<vitrel::Parser> parser = source_->CreateParser(maco::kBuildingTileDataType);
    vitrel::ParserParameter parameter;
    parameter.framework = &framework_;
    parameter.resource = resource;
    parameter.data = record.Get();
    parser->Parse(&parameter);
    if (resource->IsParseFailed()) return nullptr;
    vitrel::MemoryUsageParameter create;
    create.render_system = rs_;
    if (!resource->Create(&create)) return nullptr;
    resource->SetState(vitrel::kTileComplete);
    if (resource->GetTile() == nullptr) return nullptr;
    source_->GetVisibleGrids()->Append(grid.Get());
    return grid;
  }

  static uint64_t Key() {
    return maco::MakeGridKeyEx(kLevel, kColumn, kRow, static_cast<uint32_t>(maco::kBuildingTileDataType), 0);
  }

  // The models of the grid's meshes of kind `kind` by id.
  static std::map<uint64_t, maco::BuildingBatchModel*> Models(maco::BuildingGrid* grid, int32_t kind, double* ox,
                                                              double* oy) {
    std::map<uint64_t, maco::BuildingBatchModel*> out;
    auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
    for (const auto& mesh : resource->GetTile()->meshes) {
      if (mesh->GetKind() != kind) continue;
      mesh->GetOrigin(ox, oy);
      for (maco::BuildingBatchModel* model : mesh->GetModels()) out[model->id_a] = model;
    }
    return out;
  }

  vitrel::Framework framework_;
  vitrel::RenderSystem* rs_ = nullptr;
  SmartPtr<maco::BuildingPlugin> plugin_;
  SmartPtr<maco::MapCoreScene> scene_;
  SmartPtr<maco::TileSource> source_;
  SmartPtr<maco::TileSourceAttr> attributes_;
};

class BuildingChapterTileTest : public ::testing::Test, public ChapterTileFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(ChapterTileFixture::SetUp(&rs_)); }
  void TearDown() override { ChapterTileFixture::TearDown(); }
  batch_mesh_test::KeptBufferRenderSystem rs_;
};

TEST_F(BuildingChapterTileTest, TheModelChapterGivesTheTilesBuildings) {
  const std::string city = CityTileWithBuildings();
  ASSERT_FALSE(city.empty());
  SmartPtr<maco::BuildingGrid> grid = LoadGrid(chapter_test::WithModelChapter(city, ChapterBlock()));
  ASSERT_NE(grid, nullptr);
  double ox = 0, oy = 0;
  // The walls mesh holds every building of the chapter read before the
  // broken one, each once; the city tile's own buildings are not there.
  const auto models = Models(grid.Get(), 0, &ox, &oy);
  ASSERT_EQ(models.size(), 2u);
  ASSERT_EQ(models.count(kPlainId), 1u);
  ASSERT_EQ(models.count(kTowerId), 1u);

  struct Case {
    uint64_t id;
    Rect footprint;
    double top_metres;
  };
  // The tower's box spans its base; its top is the part's.
  const Case cases[] = {
      {kPlainId, kShapes[0], kPlainMetres},
      {kTowerId, kShapes[1], kTowerPartBottom + kTowerPartMetres},
  };
  for (const Case& c : cases) {
    const maco::BuildingBatchModel* model = models.at(c.id);
    double x0, y0, x1, y1;
    GridToWorld(ChapterTileFixture::Key(), c.footprint.x, c.footprint.y, &x0, &y0);
    GridToWorld(ChapterTileFixture::Key(), c.footprint.x + c.footprint.w, c.footprint.y + c.footprint.h, &x1, &y1);
    EXPECT_NEAR(model->box[0] + ox, std::min(x0, x1), 2.0) << c.id;
    EXPECT_NEAR(model->box[3] + ox, std::max(x0, x1), 2.0) << c.id;
    EXPECT_NEAR(model->box[1] + oy, std::min(y0, y1), 2.0) << c.id;
    EXPECT_NEAR(model->box[4] + oy, std::max(y0, y1), 2.0) << c.id;
    EXPECT_NEAR(model->box[2], 0.0, 0.01) << c.id;
    EXPECT_NEAR(model->box[5], c.top_metres * maco::kBuildingMetreScale, 0.5) << c.id;
  }

  // The queries find the chapter's buildings by their ids.
  auto* scene = dynamic_cast<maco::BuildingScene*>(scene_.Get());
  maco::BuildingInterfaceImp queries(scene);
  const maco::BuildingBatchModel* plain = models.at(kPlainId);
  const vitrel::Vector3d centre((plain->box[0] + plain->box[3]) / 2 + ox, (plain->box[1] + plain->box[4]) / 2 + oy,
                                10.0);
  std::map<uint64_t, std::set<uint64_t>> found;
  ASSERT_TRUE(queries.QueryBuildingID(centre, &found));
  ASSERT_EQ(found.count(grid->GetKey()), 1u);
  EXPECT_EQ(found.at(grid->GetKey()), (std::set<uint64_t>{kPlainId}));
  const maco::BuildingBatchModel* tower = models.at(kTowerId);
  const double tx = (tower->box[0] + tower->box[3]) / 2 + ox;
  const double ty = (tower->box[1] + tower->box[4]) / 2 + oy;
  std::vector<maco::BuildingPickResult> picked;
  ASSERT_TRUE(queries.PickBuildingsByRay({tx, ty, 100000}, {tx, ty, 0}, &picked));
  std::set<uint64_t> ids;
  for (const maco::BuildingPickResult& r : picked) ids.insert(r.building_id);
  EXPECT_EQ(ids, (std::set<uint64_t>{kTowerId}));

  // Registered with mask 8 under its tile, the tower gives way.
  scene->GetCollisionFilter()->AddBuildingId(grid->GetKey(), kTowerId, maco::kCollisionMaskHidden);
  vitrel::VisitorParameter param(&framework_);
  param.SetSlotA(source_->GetVisibleGrids());
  scene->GetCollisionFilter()->DoCollision(&param);
  EXPECT_TRUE(models.at(kTowerId)->hidden);
  EXPECT_FALSE(models.at(kPlainId)->hidden);
}

TEST_F(BuildingChapterTileTest, UnreadableModelChaptersShowNothing) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
  };
  std::vector<uint8_t> cut = ChapterBlock();
  cut.resize(cut.size() / 3);
  const Case cases[] = {
      {"empty block", {}},
      {"shape count 0", {kResolution, 0}},
      {"resolution 31", {31, 1}},
      {"cut inside the shapes", cut},
  };
  for (const Case& c : cases) {
    // The tile loads (no failure) and has no building to draw.
    auto grid = vitrel::MakeSmart<maco::BuildingGrid>(source_.Get());
    grid->SetGuid(ChapterTileFixture::Key());
    grid->Touch();
    auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
    const std::string bytes = chapter_test::ModelChapterTile(c.block);
    SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kBuildingTileDataType);
    record->SetData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    SmartPtr<vitrel::Parser> parser = source_->CreateParser(maco::kBuildingTileDataType);
    vitrel::ParserParameter parameter;
    parameter.framework = &framework_;
    parameter.resource = resource;
    parameter.data = record.Get();
    parser->Parse(&parameter);
    EXPECT_FALSE(resource->IsParseFailed()) << c.name;
    EXPECT_EQ(resource->GetExpandedTile(), nullptr) << c.name;
  }
}

TEST_F(BuildingChapterTileTest, IndexTilesLoadAsTheirOwnType) {
  const struct {
    uint32_t asked;
    int32_t loaded;
  } cases[] = {
      {static_cast<uint32_t>(maco::kBuildingTileDataType), maco::kBuildingTileDataType},
      {static_cast<uint32_t>(maco::kBuildingIndexDataType), maco::kBuildingIndexDataType},
      {4, maco::kBuildingTileDataType},
  };
  for (const auto& c : cases) {
    SmartPtr<zrc::AsyncTask> task(source_->CreateLoadTask(c.asked), vitrel::AdoptRef());
    auto* load = dynamic_cast<maco::TileLoadTask*>(task.Get());
    ASSERT_NE(load, nullptr) << c.asked;
    EXPECT_EQ(load->GetDataSourceType(), c.loaded) << c.asked;
  }
}

// --- picking on Mesa ---------------------------------------------------------------------

constexpr int32_t kPickSurface = 64;
// With a screen scale factor of 2 request points address pick-target pixels
// (the target is half the surface).
constexpr float kPickScreenScale = 2.0f;
constexpr float kPickFieldOfView = 3.14159265f / 4.0f;

class BuildingColorPickTest : public ::testing::Test, public ChapterTileFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kPickSurface, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), new vitrel::BuiltinTechniqueLibrary()));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    draw_.render_system = rs_.Get();
    vitrel::Viewport whole;
    whole.width = kPickSurface;
    whole.height = kPickSurface;
    rs_->SetViewport(whole);
    ASSERT_TRUE(ChapterTileFixture::SetUp(rs_.Get()));
  }
  void TearDown() override {
    node_.Reset();
    pick_.Reset();
    layer_.Reset();
    controler_.Reset();
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    ChapterTileFixture::TearDown();
    camera_.Reset();
    rs_->Destroy();
    rs_.Reset();
  }

  // The tile loaded and culled into a building layer; a camera above the
  // tile's buildings; the pick node under the colour-pick node.
  void LoadAndAttach() {
    grid_ = LoadGrid(chapter_test::ModelChapterTile(ChapterBlock()));
    ASSERT_NE(grid_, nullptr);
    layer_ = SmartPtr<maco::MapCoreLayerBase>::Adopt(
        plugin_->CreateLayer(maco::kBuildingLayerName, nullptr, "1", scene_.Get()));
    ASSERT_NE(layer_, nullptr);
    layer_->SetSource(source_.Get());
    vitrel::VisitorParameter visit(&framework_);
    layer_->Cull(&visit);
    auto* layer = dynamic_cast<maco::BuildingLayer*>(layer_.Get());
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->CollectTiles().size(), 1u);

    double ox = 0, oy = 0;
    models_ = Models(grid_.Get(), 0, &ox, &oy);
    ASSERT_EQ(models_.size(), 2u);
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (const auto& [id, model] : models_) {
      (void)id;
      for (int a = 0; a < 2; ++a) {
        lo[a] = std::min(lo[a], model->box[a] + (a == 0 ? ox : oy));
        hi[a] = std::max(hi[a], model->box[a + 3] + (a == 0 ? ox : oy));
      }
      centres_[id] = vitrel::Vector3f(static_cast<float>((model->box[0] + model->box[3]) / 2 + ox),
                                      static_cast<float>((model->box[1] + model->box[4]) / 2 + oy),
                                      static_cast<float>(model->box[5]));
    }
    const float cx = static_cast<float>((lo[0] + hi[0]) / 2);
    const float cy = static_cast<float>((lo[1] + hi[1]) / 2);
    const float span = static_cast<float>(std::max(hi[0] - lo[0], hi[1] - lo[1]));
    const float distance = 1.4f * span / 2 / tanf(kPickFieldOfView / 2);
    camera_ = vitrel::MakeSmart<vitrel::Camera>();
    vitrel::CameraViewport viewport;
    viewport.width = kPickSurface;
    viewport.height = kPickSurface;
    camera_->SetViewport(viewport);
    // Near and far planes close around the buildings keep the float
    // matrices' inverse sound.
    camera_->SetPerspective(kPickFieldOfView, 1.0f, distance / 2, distance * 3 / 2);
    camera_->LookAt(vitrel::Vector3f{cx, cy, distance}, vitrel::Vector3f{cx, cy, 0.0f}, vitrel::Vector3f{0, -1, 0});
    camera_->UpdateMatrices();
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);

    lp_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    controler_ = vitrel::MakeSmart<maco::PickControler>(&framework_, [] { return int64_t{1000}; });
    controler_->SetScreenScaleFactor(kPickScreenScale);
    pick_ = vitrel::MakeSmart<maco::BuildingColorPickLayoutNode>(&framework_, layer);
    pick_->SetPickControler(controler_.Get());
    node_ = vitrel::MakeSmart<maco::ColorPickLayoutNode>();
    node_->AddChild(pick_.Get());
    controler_->Attach(&framework_, {node_.Get()});
  }

  // The request point (pick-target pixels from the top left) of the top
  // of building `id`: the pixel corner nearest to it (the controller's miss
  // test casts its rays through the pixels' corners; the buildings here are
  // a few pixels wide).
  std::pair<int32_t, int32_t> PointOf(uint64_t id) {
    const vitrel::Vector3f ndc = vitrel::Matrix4x4f::ProjectPoint(camera_->GetViewProjMatrix(), centres_.at(id));
    const float half = kPickSurface / kPickScreenScale / 2;
    return {static_cast<int32_t>(lroundf((ndc.x + 1) * half)), static_cast<int32_t>(lroundf((1 - ndc.y) * half))};
  }

  // Files one request per point set; one frame of the colour-pick node
  // rendered in order; the answers' guids per request.
  std::vector<std::set<int64_t>> Pick(const std::vector<std::pair<int32_t, int32_t>>& points) {
    std::vector<std::set<int64_t>> answers(points.size());
    std::vector<int> calls(points.size(), 0);
    for (size_t i = 0; i < points.size(); ++i) {
      maco::PickRequest request;
      request.points = {points[i]};
      request.callback = [&answers, &calls, i](const maco::PickInfo& info, const SmartPtr<vitrel::RefCounted>&) {
        ++calls[i];
        for (const maco::PickItem& item : info.items) answers[i].insert(item.guid);
      };
      controler_->AddPickRequest(request, maco::kPickModeNormal);
    }
    vitrel::RefQueue<vitrel::Renderer> queue;
    lp_->BeginFrame();
    lp_->SetQueues(&queue, &queue);
    node_->DoLayout(lp_.get());
    lp_->SetQueues(nullptr, nullptr);
    for (size_t i = 0; i < queue.Size(); ++i) queue.GetAt(i)->Render(&draw_);
    glFinish();
    queue.Clear();
    controler_->Execute(0);
    for (int c : calls) EXPECT_EQ(c, 1);
    return answers;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::RenderDrawParameter draw_;
  SmartPtr<maco::BuildingGrid> grid_;
  SmartPtr<maco::MapCoreLayerBase> layer_;
  std::map<uint64_t, maco::BuildingBatchModel*> models_;
  std::map<uint64_t, vitrel::Vector3f> centres_;
  SmartPtr<vitrel::Camera> camera_;
  std::unique_ptr<vitrel::LayoutParameter> lp_;
  SmartPtr<maco::PickControler> controler_;
  SmartPtr<maco::BuildingColorPickLayoutNode> pick_;
  SmartPtr<maco::ColorPickLayoutNode> node_;
};

TEST_F(BuildingColorPickTest, APickAtABuildingAnswersThatBuildingUntilItGivesWay) {
  ASSERT_NO_FATAL_FAILURE(LoadAndAttach());
  const auto plain = PointOf(kPlainId);
  const auto tower = PointOf(kTowerId);
  // A corner of the target, away from both buildings.
  const std::pair<int32_t, int32_t> empty = {0, 0};
  std::vector<std::set<int64_t>> answers = Pick({plain, tower, empty});
  EXPECT_EQ(answers[0], (std::set<int64_t>{static_cast<int64_t>(kPlainId)}));
  EXPECT_EQ(answers[1], (std::set<int64_t>{static_cast<int64_t>(kTowerId)}));
  EXPECT_TRUE(answers[2].empty());
  EXPECT_GT(pick_->GetLastRendererCount(), 0u);

  // Registered with mask 8, the tower gives way and is not picked in the
  // next frame; the plain building still is.
  auto* scene = dynamic_cast<maco::BuildingScene*>(scene_.Get());
  scene->GetCollisionFilter()->AddBuildingId(grid_->GetKey(), kTowerId, maco::kCollisionMaskHidden);
  vitrel::VisitorParameter param(&framework_);
  param.SetSlotA(source_->GetVisibleGrids());
  scene->GetCollisionFilter()->DoCollision(&param);
  ASSERT_TRUE(models_.at(kTowerId)->hidden);
  answers = Pick({plain, tower});
  EXPECT_EQ(answers[0], (std::set<int64_t>{static_cast<int64_t>(kPlainId)}));
  EXPECT_TRUE(answers[1].empty());
}

}  // namespace chapter_tile_test
