// A road tile of the fixture city drawn on a headless Mesa context through
// the real data path: the road plugin's load and expansion tasks parse the
// tile, the wide-line builder of the line effects builds every geometry
// group's vertices (unit extrusions), and the grid stages them in the
// tile's shared buffers. The line effect plans each group's casing pass and
// fill pass; the engine's line members draw them in a render pipeline
// frame; and a traffic batch mesh built from the same groups draws the
// traffic bands through the traffic line items and the traffic technique.
// Each image is compared with a checked-in reference (channel tolerance 8,
// at most 0.5% of the pixels may differ); on a mismatch a diff image is
// written to the build tree.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_city.h"
#include "gtest/gtest.h"
#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/item/batch_layout.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/line_render_style.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/geometry/batch/line_build_effect.h"
#include "map_base/geometry/batch/line_geometry_group.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/roads/effect/line_build_adapter.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "map_base/roads/effect/line_render_effect.h"
#include "map_base/roads/effect/traffic_batch_mesh.h"
#include "map_base/roads/effect/traffic_layer_inputs.h"
#include "map_base/roads/road/road_constants.h"
#include "map_base/roads/road/road_expand_constants.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_base/roads/road/tests/one_line_style.h"
#include "map_base/roads/road/tests/road_test_support.h"
#include "map_base/roads/road/tests/square_road_key.h"
#include "qtk/codec/pixel_format.h"
#include "qtk/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/loader.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_target.h"
#include "render/system/texture.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr uint64_t kCitySeed = 7;
constexpr uint32_t kTileVersion = 8200;
constexpr uint8_t kStripLineType = 2;
constexpr int32_t kStyleKindLine = 4;
constexpr float kRoadWidth = 6.0f;
constexpr int32_t kImageSize = 128;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.005;
constexpr int32_t kTraceId = 100302;
constexpr uint8_t kIndexSize = 2;
constexpr int32_t kLineVertexBytes = 24;
constexpr int32_t kTrafficVertexBytes = 36;
// A road key's tile is taken as square when its sides differ by less than
// this share; the staged street grid keeps the fixture's shape within it.
constexpr double kSquareTolerance = 0.001;
constexpr double kShapeTolerance = 0.01;

maco::LayoutStyleRecord OneLineRecord() {
  maco::LayoutStyleRecord record;
  record.line_kinds[0] = kStripLineType;
  record.style_kind = kStyleKindLine;
  record.width = kRoadWidth;
  return record;
}

veld::mapdata::MapDataBlob FixtureRoadBlob(const bmd::TileBlob& tile) {
  auto held = std::make_shared<std::pair<std::string, std::string>>(tile.main, tile.names);
  veld::mapdata::MapDataBlob blob = loadtest::Blob(std::string(), kTileVersion);
  blob.data = reinterpret_cast<const uint8_t*>(held->first.data());
  blob.size = static_cast<uint32_t>(held->first.size());
  if (!held->second.empty()) {
    blob.extraData = reinterpret_cast<const uint8_t*>(held->second.data());
    blob.extraSize = static_cast<uint32_t>(held->second.size());
  }
  blob.holder = held;
  return blob;
}

// The bounds of the staged centre points (tile-relative world units).
void StagedBounds(const std::vector<uint8_t>& vertices, float lo[2], float hi[2]) {
  lo[0] = lo[1] = 1e30f;
  hi[0] = hi[1] = -1e30f;
  for (size_t at = 0; at + kLineVertexBytes <= vertices.size(); at += kLineVertexBytes) {
    float p[2];
    memcpy(p, &vertices[at], sizeof p);
    for (int a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
}

// One staged geometry group: where its vertices and indexes sit in the
// tile's staged buffers.
struct StagedGroup {
  uint32_t vertex_offset = 0;
  uint32_t vertex_count = 0;
  uint32_t index_offset = 0;
  uint32_t index_count = 0;
};

class RoadTileRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kImageSize, &rs_));
    target_ = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kImageSize);
    ASSERT_TRUE(target_);
  }
  void TearDown() override {
    target_.Reset();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  // Runs the fixture city's level-14 road tile through the data path of a
  // road view whose render-effect factory makes the wide-line builder, up to
  // the staged buffers; fills `groups`, `vertices` and `indexes`.
  void StageTile(std::vector<StagedGroup>* groups, std::vector<uint8_t>* vertices, std::vector<uint8_t>* indexes) {
    roadtest::RoadView view;
    vitrel::Framework* framework = view.Framework();
    framework->SetRenderSystem(rs_.Get());
    SmartPtr<maco::LineEffectFactory> factory = maco::MakeWideLineEffectFactory();
    auto table = MakeSmart<vitrel::ComponentTable>(false);
    ASSERT_TRUE(table->Add(maco::LineEffectFactoryId(), factory.Get()));
    auto core = MakeSmart<CoreUserParameter>(framework);
    core->GetPointLights().SetComponentTable(1, table.Get());
    ASSERT_TRUE(maco::SetCullServices(framework, core.Get()));
    auto styles = MakeSmart<maco::testing_support::OneLineStyle>(OneLineRecord());
    ASSERT_TRUE(vitrel::ServiceTable(framework).Add(maco::kRoadLineStyleLookupService, styles.Get()));
    view.States()->SetBool(maco::kBoolBuildAllRoadClasses, true);
    // The expansion reads the switches of the frame the view published.
    core->PublishFrameContext(maco::FrameContext());

    const bmd::FixtureCity city(kCitySeed);
    const bmd::FixtureTileId id =
        bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
    // The main roads of the tile: at this scale the side roads, four between
    // two main roads, would run into one another.
    bmd::TileData tile;
    ASSERT_TRUE(city.MakeRoadTile(id, &tile));
    for (bmd::StyleGroup<bmd::LineData>& group : tile.lines) {
      group.features.erase(
          std::remove_if(group.features.begin(), group.features.end(),
                         [](const bmd::LineData& line) { return line.f.road_class != bmd::kRoadClassMain; }),
          group.features.end());
    }
    bmd::TileBlob stored;
    stored.key = id.key;
    stored.data_type = bmd::kDataTypeRoad;
    stored.version = bmd::kDataVersion;
    ASSERT_TRUE(bmd::EncodeTile(tile, &stored.main));
    view.map.answers = {FixtureRoadBlob(stored)};
    auto grid = MakeSmart<RoadGrid>(view.source.Get());
    // A road key whose tile is square in world units, as the fixture's
    // world-grid tile is.
    const uint64_t key =
        roadtest::SquareRoadKey(id.level, static_cast<int32_t>(id.column), static_cast<uint32_t>(maco::kRoadDataType));
    ASSERT_NEAR(roadtest::TileAspect(key), 1.0, kSquareTolerance);
    grid->SetGuid(key);
    grid->Touch();
    auto* resource = dynamic_cast<RoadGridResource*>(grid->GetCurrentResource());
    ASSERT_NE(resource, nullptr);
    vitrel::VisitorParameter visit;
    grid->Update(&visit);
    vitrel::LoadParameter load;
    EXPECT_TRUE(view.loader->LoadRequests(&load));
    view.RunAndDrop(0);  // load task
    view.RunAndDrop(0);  // expansion task
    ASSERT_EQ(resource->GetState(), vitrel::kTileExpanded);

    *vertices = resource->GetStagingVertices();
    *indexes = resource->GetStagingIndices();
    auto add_batch = [groups](maco::LineBatchLayoutNode* batch) {
      ASSERT_NE(batch, nullptr);
      for (const auto& group : batch->Groups()) {
        const maco::LineVertexSet& set = group->Set0();
        if (set.vertexCount == 0 || set.indexCount == 0) continue;
        EXPECT_EQ(set.vertexSize, static_cast<uint32_t>(kLineVertexBytes));
        groups->push_back({set.vertexOffset, set.vertexCount, set.indexOffset, set.indexCount});
      }
    };
    for (const RoadGridResource::ClassedBatch& entry : resource->GetPlainList()) {
      add_batch(dynamic_cast<maco::LineBatchLayoutNode*>(entry.batch.get()));
    }
    for (int32_t z = 0; z < maco::kRoadZLevelCount; ++z) {
      for (const auto& batch : *resource->GetZLevelList(z)) {
        add_batch(dynamic_cast<maco::LineBatchLayoutNode*>(batch.get()));
      }
    }
    vitrel::ServiceTable(framework).Remove(maco::kRoadLineStyleLookupService);
    maco::SetCullServices(framework, nullptr);
    framework->SetRenderSystem(nullptr);
    view.loader->ReleaseProviders();
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  SmartPtr<vitrel::RenderTarget> target_;
};

// The staged tile keeps the shape of the fixture's street grid: its roads
// span as far across as down, as the city's do (a tile-local coordinate
// space stretched over a key's rectangle that is not square squashes the
// grid).
TEST_F(RoadTileRenderTest, TheStagedTileKeepsTheShapeOfTheFixtureCitysStreetGrid) {
  std::vector<StagedGroup> groups;
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> indexes;
  ASSERT_NO_FATAL_FAILURE(StageTile(&groups, &vertices, &indexes));
  float lo[2];
  float hi[2];
  StagedBounds(vertices, lo, hi);
  ASSERT_GT(hi[0], lo[0]);

  const bmd::FixtureCity city(kCitySeed);
  int64_t city_lo[2] = {INT64_MAX, INT64_MAX};
  int64_t city_hi[2] = {INT64_MIN, INT64_MIN};
  for (const bmd::FixtureCity::Road& road : city.roads()) {
    for (const bmd::FixtureCity::Point& p : road.points) {
      city_lo[0] = std::min(city_lo[0], p.x);
      city_lo[1] = std::min(city_lo[1], p.y);
      city_hi[0] = std::max(city_hi[0], p.x);
      city_hi[1] = std::max(city_hi[1], p.y);
    }
  }
  const double city_shape = static_cast<double>(city_hi[1] - city_lo[1]) / static_cast<double>(city_hi[0] - city_lo[0]);
  const double staged_shape = static_cast<double>(hi[1] - lo[1]) / static_cast<double>(hi[0] - lo[0]);
  EXPECT_NEAR(staged_shape, city_shape, kShapeTolerance * city_shape) << "height over width of the street grid";
}

// The line effect's plan for every geometry group of the tile: a casing
// item then a fill item over all of the group's indexes, of the style's
// widths (the pixels of both are checked by the pipeline-frame test below).
TEST_F(RoadTileRenderTest, FixtureCityRoadGroupsArePlannedCasingThenFill) {
  std::vector<StagedGroup> groups;
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> indexes;
  ASSERT_NO_FATAL_FAILURE(StageTile(&groups, &vertices, &indexes));
  ASSERT_FALSE(groups.empty());

  // One line style for every road: widths 8 and 20 (casing 2.0, fill 2.0 /
  // 1.4), line kind 2 laid out in pass 2: casing then fill per group.
  auto style = MakeSmart<maco::LineRenderStyle>();
  style->inner_width = style->previous_inner_width = 8;
  style->outer_width = style->previous_outer_width = 20;
  style->width_factor = 1;
  style->inner_color.current = style->inner_color.previous = maco::RgbaColor{1, 0.85f, 0.2f, 1};
  style->outer_color.current = style->outer_color.previous = maco::RgbaColor{0.25f, 0.25f, 0.25f, 1};
  auto texture = MakeSmart<vitrel::RefCounted>();
  style->default_texture = texture;
  auto effect = MakeSmart<maco::LineRenderEffect>(maco::kLineTypeWide, false);
  effect->SetStyle(style.Get());
  maco::LineLayoutInput input;
  input.pass_kind = maco::kLinePassCasing;

  for (const StagedGroup& g : groups) {
    maco::LineRenderData data;
    data.line_kind = maco::kLineKindCased2;
    data.vertex_stride = kLineVertexBytes;
    data.vertex_offset = static_cast<int32_t>(g.vertex_offset);
    // The group's index values start at its own first vertex: the item's
    // index range is the group's, relative to the group's index bytes.
    data.indexes = {0, static_cast<int32_t>(g.index_count * 2)};
    effect->SetLineData(data);
    const std::vector<maco::LinePassItem> items = effect->PlanLayout(input);
    ASSERT_EQ(items.size(), 2u);
    ASSERT_TRUE(items[0].casing);
    ASSERT_FALSE(items[1].casing);
    for (const maco::LinePassItem& item : items) {
      EXPECT_EQ(item.first, 0);
      EXPECT_EQ(item.count, static_cast<int32_t>(g.index_count));
      EXPECT_EQ(item.vertex_offset, static_cast<int32_t>(g.vertex_offset));
    }
    EXPECT_FLOAT_EQ(items[0].width, 2.0f);
    EXPECT_FLOAT_EQ(items[1].width, 2.0f / 1.4f);
    EXPECT_FLOAT_EQ(items[0].color.r, 0.25f);
    EXPECT_FLOAT_EQ(items[1].color.g, 0.85f);
  }
}

// Keeps the items the line effect commits.
class ItemCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit ItemCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    if (renderer == nullptr) return false;
    items.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> items;
};

// The same tile drawn by the engine's own line members: the staged buffers
// go into one shared buffer set, one render batch per geometry group, and
// the line effect lays every batch out (a casing and a fill item each,
// committed as in a frame). A render pipeline frame draws the committed
// items with a camera over the tile; the members widen every vertex by its
// extrusion times the planned width in tile units, so the line scale is
// chosen to make the casing about kCasingPixels wide. The image is compared
// with its own reference (channel tolerance 8, at most 0.5% of the pixels
// may differ).
TEST_F(RoadTileRenderTest, FixtureCityRoadTileDrawnByTheLineMembersInAPipelineFrame) {
  constexpr float kFieldOfView = 3.14159265f / 4.0f;
  constexpr float kNearPlane = 1.0f;
  constexpr float kViewMargin = 1.25f;
  // Full casing width on screen, in pixels.
  constexpr float kCasingPixels = 12.0f;
  // The planned casing width at line scale 1 (style widths 8 and 20).
  constexpr float kCasingWidthAtScaleOne = 2.0f;

  std::vector<StagedGroup> groups;
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> indexes;
  ASSERT_NO_FATAL_FAILURE(StageTile(&groups, &vertices, &indexes));
  ASSERT_FALSE(groups.empty());

  float lo[2];
  float hi[2];
  StagedBounds(vertices, lo, hi);
  const float span = std::max(std::max(hi[0] - lo[0], hi[1] - lo[1]), 1.0f);
  const float units_per_pixel = kViewMargin * span / kImageSize;
  // The members draw 2 x width across (unit extrusions to either side).
  const float line_scale = kCasingPixels * units_per_pixel / (2 * kCasingWidthAtScaleOne);

  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupFloat(maco::kFloatParamLineScale, line_scale);
  framework.GetStateMachine()->SetupFloat(maco::kFloatParamLineStyleProgress, 1.0f);
  ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
  framework.SetRenderSystem(rs_.Get());

  {
    auto set = std::make_unique<maco::RenderBatchSet>(rs_.Get(), kTraceId);
    vitrel::VertexBufferDesc vertex_desc;
    vertex_desc.size = static_cast<uint32_t>(vertices.size());
    vitrel::IndexBufferDesc index_desc;
    index_desc.size = static_cast<uint32_t>(indexes.size());
    ASSERT_TRUE(set->BuildVertexBuffers(vertex_desc, true));
    ASSERT_TRUE(set->BuildIndexBuffers(index_desc, true));
    ASSERT_TRUE(set->AppendVertices(0, vertices.data(), static_cast<uint32_t>(vertices.size()), true));
    ASSERT_TRUE(set->AppendIndexData(0, indexes.data(), static_cast<uint32_t>(indexes.size()), true));
    maco::EffectRenderData data;
    for (const StagedGroup& g : groups) {
      auto batch = MakeSmart<maco::RenderBatch>();
      batch->vertex_offset = g.vertex_offset;
      batch->vertex_stride = static_cast<uint32_t>(kLineVertexBytes);
      batch->ranges = {{0, g.index_offset / kIndexSize, g.index_count}};
      data.batches.push_back(batch);
    }

    auto style = MakeSmart<maco::LineRenderStyle>();
    style->inner_width = style->previous_inner_width = 8;
    style->outer_width = style->previous_outer_width = 20;
    style->width_factor = 1;
    style->inner_color.current = style->inner_color.previous = maco::RgbaColor{1, 0.85f, 0.2f, 1};
    style->outer_color.current = style->outer_color.previous = maco::RgbaColor{0.25f, 0.25f, 0.25f, 1};
    // A white texel: the line members sample their style's texture.
    vitrel::Texture* white = rs_->CreateTexture();
    ASSERT_NE(white, nullptr);
    const uint8_t texel[4] = {255, 255, 255, 255};
    ASSERT_EQ(white->Create(vitrel::TextureDesc(1, 1, vitrel::kFormatCodeRGBA8), texel), 0);
    vitrel::SamplerDesc sampler;
    white->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
    style->default_texture = MakeSmart<vitrel::RenderTexture>(false, vitrel::kFormatCodeRGBA8, 1, 1, sampler, false,
                                                              vitrel::kRenderTextureUsageColor, white);
    white->Release();

    auto effect = MakeSmart<maco::LineRenderEffect>(maco::kLineTypeWide, false);
    effect->SetStyle(style.Get());
    maco::LineRenderData line;
    line.line_kind = maco::kLineKindCased2;
    effect->SetLineData(line);
    effect->SetRenderData(&data);
    maco::TileBatchRecord record;
    record.buffer_set = set.get();
    record.render_style = style.Get();
    ItemCommitter committer(&framework);
    maco::EffectLayoutFields fields;
    fields.committer = &committer;
    fields.record = &record;
    fields.framework = &framework;
    fields.render_system = rs_.Get();
    fields.pass_kind = maco::kLinePassCasing;
    std::vector<SmartPtr<maco::EffectRenderer>> laid_out;
    effect->LayoutFields(&fields, &laid_out);
    // A casing and a fill per group, of the planned widths.
    ASSERT_EQ(committer.items.size(), 2 * groups.size());
    ASSERT_EQ(laid_out.size(), 2 * groups.size());
    for (size_t i = 0; i < laid_out.size(); ++i) {
      auto* member = dynamic_cast<maco::PipelineLineRenderer*>(laid_out[i].Get());
      ASSERT_NE(member, nullptr);
      const float want = i % 2 == 0 ? kCasingWidthAtScaleOne * line_scale : 2.0f / 1.4f * line_scale;
      EXPECT_NEAR(member->GetLineState()->width_param[0], want, want * 1e-4f) << i;
    }

    // The camera over the tile's centre, far enough to see all of it.
    auto* pipeline = new vitrel::RenderPipeline(&framework, false);
    pipeline->SetRenderSystem(rs_.Get());
    pipeline->Build();
    const float distance = kViewMargin * span / 2 / tanf(kFieldOfView / 2);
    const float cx = (lo[0] + hi[0]) / 2;
    const float cy = (lo[1] + hi[1]) / 2;
    auto* camera = new vitrel::Camera(0);
    vitrel::CameraViewport viewport;
    viewport.width = kImageSize;
    viewport.height = kImageSize;
    camera->SetViewport(viewport);
    camera->SetPerspective(kFieldOfView, 1.0f, kNearPlane, distance * 2 + kNearPlane);
    camera->LookAt(vitrel::Vector3f{cx, cy, -distance}, vitrel::Vector3f{cx, cy, 0}, vitrel::Vector3f{0, 1, 0});
    // As the road scene draws them: every group's casing, then every fill
    // (the items come casing, fill per group).
    for (size_t pass = 0; pass < 2; ++pass) {
      for (size_t i = pass; i < committer.items.size(); i += 2) pipeline->AddRenderer(committer.items[i].Get());
    }
    pipeline->Layout(camera);
    pipeline->Prepare();
    pipeline->Render();
    const std::vector<uint8_t> pixels = egl_.ReadPixels();
    committer.items.clear();
    laid_out.clear();
    pipeline->Release();
    camera->Release();
    effect.Reset();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kImageSize) * kImageSize * 4);

    // Casing and fill in the style's colours (alpha as the members write it
    // is not compared: the frame's blending decides it).
    auto near_rgb = [](const uint8_t* p, const uint8_t(&rgb)[3]) {
      for (int c = 0; c < 3; ++c) {
        if (abs(static_cast<int>(p[c]) - static_cast<int>(rgb[c])) > 2) return false;
      }
      return true;
    };
    const uint8_t casing_rgb[3] = {64, 64, 64};
    const uint8_t fill_rgb[3] = {255, 217, 51};
    uint64_t casing = 0, fill = 0;
    for (size_t at = 0; at < pixels.size(); at += 4) {
      casing += near_rgb(&pixels[at], casing_rgb) ? 1 : 0;
      fill += near_rgb(&pixels[at], fill_rgb) ? 1 : 0;
    }
    EXPECT_GT(casing, 50u) << "casing";
    EXPECT_GT(fill, 50u) << "fill";
    // Casing under fill: every fill pixel has casing or fill across the
    // road, and the casing shows only along the fill's edges, so a cross
    // section of a road reads casing, fill, casing. Count rows where a fill
    // run is bordered by casing on both sides.
    int bordered_runs = 0;
    for (int32_t y = 0; y < kImageSize; ++y) {
      const uint8_t* row = pixels.data() + static_cast<size_t>(y) * kImageSize * 4;
      for (int32_t x = 1; x + 1 < kImageSize; ++x) {
        if (!near_rgb(row + x * 4, fill_rgb) || near_rgb(row + (x - 1) * 4, fill_rgb)) continue;
        if (!near_rgb(row + (x - 1) * 4, casing_rgb)) continue;
        int32_t end = x;
        while (end < kImageSize && near_rgb(row + end * 4, fill_rgb)) ++end;
        if (end < kImageSize && near_rgb(row + end * 4, casing_rgb)) ++bordered_runs;
      }
    }
    EXPECT_GT(bordered_runs, 20) << "fill runs between casing";
    // Where roads cross, the fills of both join: a casing drawn over a fill
    // (a casing item after a fill item, or a member that drew its triangles
    // out of order) would cut it with a casing stripe, a few casing pixels
    // with fill on both sides, across a row or a column.
    auto at = [&pixels](int32_t x, int32_t y) { return pixels.data() + (static_cast<size_t>(y) * kImageSize + x) * 4; };
    constexpr int32_t kMaxStripe = 4;
    int cut_fills = 0;
    for (int32_t a = 0; a < kImageSize; ++a) {
      for (int32_t b = 1; b + 1 < kImageSize; ++b) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
          auto p = [&](int32_t i) { return horizontal ? at(i, a) : at(a, i); };
          if (!near_rgb(p(b - 1), fill_rgb) || !near_rgb(p(b), casing_rgb)) continue;
          int32_t end = b;
          while (end < kImageSize && end - b < kMaxStripe && near_rgb(p(end), casing_rgb)) ++end;
          if (end < kImageSize && near_rgb(p(end), fill_rgb)) ++cut_fills;
        }
      }
    }
    EXPECT_EQ(cut_fills, 0) << "casing stripes across fills";

    const std::vector<uint8_t> image = gl_image_test::TopRowFirst(pixels, kImageSize);
    gl_image_test::ExpectMatchesReference(
        image, kImageSize, std::string(LINE_EFFECT_TEST_DATA_DIR) + "/road_tile_line_members.png", kChannelTolerance,
        kMaxDifferingShare, std::string(LINE_EFFECT_TEST_OUTPUT_DIR) + "/road_tile_line_members_diff.png");
  }
  framework.SetRenderSystem(nullptr);
  framework.Uninit();
}

// The tile's traffic drawn by the engine's traffic line items: every road
// group becomes a part of one traffic batch mesh (traffic vertices: the
// group's centre points, unit side offsets, the band-to-road ratio 1, the
// across-line coordinate moved into the band part of the texture, the
// band's row as v; one edge of the band at u 1, the other at the band
// part's start), staged in a render batch set. The mesh lays out one
// traffic item per part with the traffic parameter buffer, whose block the
// logic side updates from the view's map-core camera and publishes and the
// render side acquires, and the band texture. A render pipeline frame draws
// the items with the traffic technique. The bands take their rows' colours;
// the road-narrowing value 0.5 moves the band's start edge below the band
// part of the texture, so a sixth of every band next to that edge stays
// transparent. The image is compared with its reference (channel tolerance
// 8, at most 0.5% of the pixels may differ); on a mismatch a diff image is
// written to the build tree.
TEST_F(RoadTileRenderTest, FixtureCityRoadTileTrafficBandsDrawnByTheTrafficItems) {
  constexpr float kFieldOfView = 3.14159265f / 2.0f;
  constexpr float kViewMargin = 1.25f;
  constexpr float kBandPixels = 6.0f;
  constexpr float kTrafficScale = 1.0f;
  constexpr float kRoadNarrowScale = 0.5f;
  constexpr float kBandToRoad = 1.0f;
  constexpr float kBandU0 = 0.75f;
  constexpr float kBandUSpan = 0.25f;
  constexpr int32_t kTrafficScheme = 14;
  constexpr uint64_t kTrafficGridKey = 0x5000;
  constexpr uint64_t kTrafficOrder = 7;
  // Bands 1..6: free, slow, jammed, blocked, unknown, closed.
  const uint32_t band_colors[maco::kTrafficBandCount] = {0xFF20B040u, 0xFFF0C000u, 0xFFE02020u,
                                                         0xFF801010u, 0xFF808080u, 0xFF2040E0u};

  std::vector<StagedGroup> groups;
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> indexes;
  ASSERT_NO_FATAL_FAILURE(StageTile(&groups, &vertices, &indexes));
  ASSERT_FALSE(groups.empty());

  float lo[2];
  float hi[2];
  StagedBounds(vertices, lo, hi);
  const float span = std::max(std::max(hi[0] - lo[0], hi[1] - lo[1]), 1.0f);

  // One part per group; its band cycles through bands 1..3.
  maco::TrafficBatchMesh mesh;
  std::vector<int32_t> part_bands;
  for (size_t i = 0; i < groups.size(); ++i) {
    const StagedGroup& g = groups[i];
    const int32_t band = 1 + static_cast<int32_t>(i % 3);
    part_bands.push_back(band);
    maco::TrafficBuildResult result;
    result.vertex_count = g.vertex_count;
    result.vertices.reset(new uint8_t[static_cast<size_t>(g.vertex_count) * kTrafficVertexBytes]());
    for (uint32_t v = 0; v < g.vertex_count; ++v) {
      float line[6];  // position x, y; extrusion x, y; u, v
      memcpy(line, &vertices[g.vertex_offset + static_cast<size_t>(v) * kLineVertexBytes], sizeof line);
      // The wide-line builder writes no texture coordinates: the side of
      // the extrusion gives the across-line coordinate (outer edge 1, the
      // other edge the band part's start).
      const float u = line[2] > 0 || (line[2] == 0 && line[3] > 0) ? 1.0f : 0.0f;
      const float traffic[9] = {
          line[0], line[1], 0.0f, line[2], line[3], kBandToRoad, kBandU0 + kBandUSpan * u, maco::TrafficBandValue(band),
          0.0f};
      memcpy(&result.vertices[static_cast<size_t>(v) * kTrafficVertexBytes], traffic, sizeof traffic);
      mesh.ExtendBox(line[0], line[1]);
    }
    result.index_count = g.index_count;
    result.indexes.reset(new uint16_t[g.index_count]);
    memcpy(result.indexes.get(), &indexes[g.index_offset], static_cast<size_t>(g.index_count) * 2);
    mesh.AddPart(maco::TakeTrafficPart(&result));
  }
  mesh.SetOrder(kTrafficOrder);

  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  vitrel::StateMachine* states = framework.GetStateMachine();
  const float units_per_pixel = kViewMargin * span / kImageSize;
  ASSERT_TRUE(states->SetupFloat(maco::kFloatParamLineScale, kBandPixels * units_per_pixel / 2));
  ASSERT_TRUE(states->SetupFloat(maco::kFloatParamTrafficWidthScale, kTrafficScale));
  ASSERT_TRUE(states->SetupFloat(maco::kFloatParamRoadNarrowScale, kRoadNarrowScale));
  ASSERT_TRUE(states->SetupFloat(maco::kFloatParamRoadNarrowFactor, 0.0f));
  ASSERT_TRUE(states->SetupFloat(maco::kFloatParamHeightScale, 1.0f));
  ASSERT_TRUE(states->SetupFloat(maco::kFloatParamZoom, static_cast<float>(kTrafficScheme)));
  ASSERT_TRUE(states->SetupInt(maco::kIntStateTrafficScheme, kTrafficScheme));
  ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
  framework.SetRenderSystem(rs_.Get());

  // The map-core camera straight above the tile's centre (tile units are
  // world units, the tile origin at 0).
  auto camera = MakeSmart<maco::MapCoreCamera>();
  camera->SetTargetPoint(vitrel::Vector3d((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, 0.0));
  const float distance = kViewMargin * span / 2 / tanf(kFieldOfView / 2);
  camera->SetOrbit(0.0f, 0.0f, 0.0f, distance);
  camera->ApplyPoseToView();
  camera->SetPerspective(kFieldOfView, 1.0f, 1.0f, distance * 4);
  camera->SetViewport(vitrel::CameraViewport{0, 0, kImageSize, kImageSize, 0.0f, 1.0f});
  framework.GetRenderView()->SetCamera(camera.Get(), nullptr);

  std::vector<uint8_t> pixels;
  std::vector<vitrel::Vector4f> probes;  // clip positions of the parts' first centre points
  {
    auto set = std::make_unique<maco::RenderBatchSet>(rs_.Get(), kTraceId);
    ASSERT_TRUE(maco::StageTrafficMesh(&mesh, set.get(), true));
    for (const auto& part : mesh.Parts()) EXPECT_FALSE(part->vertices) << "written parts give up their copies";
    vitrel::SmartPtr<vitrel::Texture> band_texture = maco::CreateTrafficBandTexture(rs_.Get(), band_colors);
    ASSERT_TRUE(band_texture);
    vitrel::SmartPtr<maco::EffectParamBufferBase> buffer =
        vitrel::SmartPtr<maco::EffectParamBufferBase>::Adopt(maco::CreateTrafficParamBuffer());
    maco::EffectUpdaterParam update;
    update.framework = &framework;
    buffer->UpdateWriteBlock(&update);
    buffer->Publish();
    // The render side of the frame.
    buffer->Acquire();
    const auto* block = static_cast<const maco::TMCDynamicEffect*>(buffer->ReadBlock());
    EXPECT_EQ(block->state_number, kTrafficScheme);

    maco::TileBatchRecord record;
    ItemCommitter committer(&framework);
    maco::EffectLayoutFields fields;
    fields.committer = &committer;
    fields.record = &record;
    fields.framework = &framework;
    fields.render_system = rs_.Get();
    fields.param_buffer = buffer.Get();
    fields.pass_kind = maco::kLinePassFill;
    const maco::TrafficBuildInput input = maco::ReadTrafficBuildInput(fields, kTrafficGridKey);
    EXPECT_EQ(input.scheme, kTrafficScheme);
    int style = 0;
    ASSERT_EQ(mesh.Layout(fields, input, &style, false, set.get(), buffer.Get(), band_texture.Get()), groups.size());

    // The render side: a render pipeline frame over the map-core camera
    // draws the committed items (the items' refresh reads the acquired
    // block first).
    auto* pipeline = new vitrel::RenderPipeline(&framework, false);
    pipeline->SetRenderSystem(rs_.Get());
    pipeline->Build();
    for (auto& item : committer.items) pipeline->AddRenderer(item.Get());
    pipeline->Layout(camera.Get());
    pipeline->Prepare();
    pipeline->Render();
    pixels = egl_.ReadPixels();
    pipeline->Release();
    // The refresh took the block's scheme, matrix and scales.
    const maco::LineEffectMaterial* state = mesh.CachedItems()[0]->GetLineState();
    EXPECT_FLOAT_EQ(mesh.CachedItems()[0]->progress, block->progress);
    EXPECT_FLOAT_EQ(state->width_param[1], kTrafficScale);
    EXPECT_FLOAT_EQ(state->width_param[2], kRoadNarrowScale);
    EXPECT_EQ(memcmp(state->mvp_matrix, block->mvp.m, sizeof block->mvp.m), 0);
    for (size_t i = 0; i < groups.size(); ++i) {
      float p[2];
      memcpy(p, &vertices[groups[i].vertex_offset], sizeof p);
      const float* m = block->mvp.m;
      probes.push_back(vitrel::Vector4f{m[0] * p[0] + m[4] * p[1] + m[12], m[1] * p[0] + m[5] * p[1] + m[13],
                                        m[2] * p[0] + m[6] * p[1] + m[14], m[3] * p[0] + m[7] * p[1] + m[15]});
    }
    committer.items.clear();
    mesh.Layout(fields, input, &style, true, nullptr, nullptr, nullptr);  // a data change drops the items
    EXPECT_TRUE(mesh.CachedItems().empty());
  }
  framework.GetRenderView()->SetCamera(nullptr, nullptr);
  framework.SetRenderSystem(nullptr);
  framework.Uninit();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kImageSize) * kImageSize * 4);

  // Every band colour drawn shows, each near the centre points of its parts
  // as the block's matrix places them.
  auto near_rgb = [](const uint8_t* p, uint32_t argb) {
    const int rgb[3] = {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                        static_cast<int>(argb & 0xFF)};
    for (int c = 0; c < 3; ++c) {
      if (abs(static_cast<int>(p[c]) - rgb[c]) > 2) return false;
    }
    return true;
  };
  uint64_t counts[3] = {0, 0, 0};
  for (size_t at = 0; at < pixels.size(); at += 4) {
    for (int b = 0; b < 3; ++b) counts[b] += near_rgb(&pixels[at], band_colors[b]) ? 1 : 0;
  }
  for (int b = 0; b < 3 && b < static_cast<int>(groups.size()); ++b) EXPECT_GT(counts[b], 20u) << "band " << b + 1;
  int probes_hit = 0;
  for (size_t i = 0; i < probes.size(); ++i) {
    if (!(probes[i].w > 0)) continue;
    const int32_t x = static_cast<int32_t>((probes[i].x / probes[i].w * 0.5f + 0.5f) * kImageSize);
    const int32_t y = static_cast<int32_t>((probes[i].y / probes[i].w * 0.5f + 0.5f) * kImageSize);
    bool found = false;
    for (int32_t dy = -3; dy <= 3 && !found; ++dy) {
      for (int32_t dx = -3; dx <= 3 && !found; ++dx) {
        const int32_t px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= kImageSize || py >= kImageSize) continue;
        found = near_rgb(&pixels[(static_cast<size_t>(py) * kImageSize + px) * 4], band_colors[part_bands[i] - 1]);
      }
    }
    probes_hit += found ? 1 : 0;
  }
  EXPECT_GE(probes_hit * 2, static_cast<int>(probes.size())) << "bands where the block's matrix puts them";

  const std::vector<uint8_t> image = gl_image_test::TopRowFirst(pixels, kImageSize);
  gl_image_test::ExpectMatchesReference(
      image, kImageSize, std::string(LINE_EFFECT_TEST_DATA_DIR) + "/road_tile_traffic_items.png", kChannelTolerance,
      kMaxDifferingShare, std::string(LINE_EFFECT_TEST_OUTPUT_DIR) + "/road_tile_traffic_items_diff.png");
}

}  // namespace
