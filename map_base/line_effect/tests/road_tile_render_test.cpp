// A road tile of the fixture city drawn on a headless Mesa context through
// the real data path: the road plugin's load and expansion tasks parse the
// tile, the wide-line builder of the line effects builds every geometry
// group's vertices (unit extrusions), and the grid stages them in the
// tile's shared buffers. The line effect then plans each group's casing
// pass and fill pass (widths, colours, the index range it draws), and a
// traffic batch mesh built from the same groups plans the traffic band
// items. The test's renderer stands in for the line shader: it moves every
// vertex by its extrusion times the planned width and draws the indexes the
// item names in one colour. Casings must lie under the fills, traffic bands
// over them. The image is compared with a checked-in reference (channel
// tolerance 8, at most 0.5% of the pixels may differ); on a mismatch a diff
// image is written to the build tree. The second test draws the casing and
// fill of the same tile through the engine's line members in a render
// pipeline frame instead of the stand-in.
#include <stdint.h>
#include <string.h>

#include <math.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/batch/line_batch_layout_node.h"
#include "map_base/item/batch_layout.h"
#include "map_base/item/render_item_contract.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/node/render_object_commiter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/pixel_format.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "techniques/renderer_technique_library.h"
#include "map_base/batch/line_build_effect.h"
#include "map_base/batch/line_geometry_group.h"
#include "map_base/cull/base_cull_visitor.h"
#include "map_base/grid/grid_key.h"
#include "map_base/grid/resource_state.h"
#include "map_base/line_effect/line_build_adapter.h"
#include "map_base/line_effect/line_effect_constants.h"
#include "map_base/line_effect/line_render_effect.h"
#include "map_base/layout/line_render_style.h"
#include "map_base/line_effect/traffic_batch_mesh.h"
#include "map_base/param/core_user_parameter.h"
#include "map_base/road/road_constants.h"
#include "map_base/road/road_expand_constants.h"
#include "map_base/road/road_grid.h"
#include "map_base/road/road_line_expand.h"
#include "map_base/road/tests/road_test_support.h"
#include "map_data/bmd/fixture_city.h"
#include "platform/tests/reference_image.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/framework/component_table.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/loader.h"
#include "render/system/render_geometry.h"
#include "render/system/render_target.h"

namespace {

using vitrel::draw_test::ClearRenderer;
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
// Clip units per unit of planned width (the stand-in for the line shader's
// screen scale).
constexpr float kClipPerWidth = 0.04f;
// The tile fills this share of the view.
constexpr float kTileClipHalf = 0.9f;
// Traffic: band 2 of width 4 in units of 8 (width 10), drawn on the first
// third of every group's triangles.
constexpr int32_t kTrafficBand = 2;
constexpr float kTrafficA = 4.0f;
constexpr float kTrafficB = 8.0f;
constexpr float kTrafficWidthScale = 0.1f;
constexpr uint32_t kTrafficShare = 3;
constexpr int32_t kLineVertexBytes = 24;
constexpr int32_t kTrafficVertexBytes = 36;

const vitrel::Vector4f kCasingColor{0.25f, 0.25f, 0.25f, 1.0f};
const vitrel::Vector4f kFillColor{1.0f, 0.85f, 0.2f, 1.0f};
const vitrel::Vector4f kTrafficColor{0.1f, 0.8f, 0.2f, 1.0f};

class OneLineStyle : public maco::RoadLineStyleLookup {
 public:
  OneLineStyle() {
    record_.line_kinds[0] = kStripLineType;
    record_.style_kind = kStyleKindLine;
    record_.width = kRoadWidth;
  }
  bool FindLineStyle(uint32_t word0, uint32_t, maco::RoadExpandStyle* style) override {
    style->styleId = static_cast<int32_t>(word0 & 0x7fffffffu);
    style->record = &record_;
    return true;
  }

 private:
  maco::LayoutStyleRecord record_;
};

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

// One staged geometry group: where its vertices and indexes sit in the
// tile's staged buffers.
struct StagedGroup {
  uint32_t vertex_offset = 0;
  uint32_t vertex_count = 0;
  uint32_t index_offset = 0;
  uint32_t index_count = 0;
};

// Copies the traffic mesh's shared buffers.
class VectorWriter : public maco::TrafficBufferWriter {
 public:
  bool WriteVertices(uint32_t offset, const void* data, uint32_t count) override {
    return Write(&vertices, offset, data, count);
  }
  bool WriteIndexes(uint32_t offset, const void* data, uint32_t count) override {
    return Write(&indexes, offset, data, count);
  }
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> indexes;

 private:
  static bool Write(std::vector<uint8_t>* to, uint32_t offset, const void* data, uint32_t count) {
    if (uint64_t{offset} + count > to->size()) return false;
    memcpy(to->data() + offset, data, count);
    return true;
  }
};

// A triangle list in clip space: every drawn index becomes a vertex at its
// position moved by the extrusion times the half width.
struct ClipMesh {
  std::vector<float> xyz;
  std::vector<uint16_t> indexes;
  vitrel::Vector4f color;
};

class RoadTileRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kImageSize, &rs_));
    parameter_.render_system = rs_.Get();
    target_ = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kImageSize);
    ASSERT_TRUE(target_);
  }
  void TearDown() override {
    renderers_.clear();
    target_.Reset();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  // A one-colour renderer of the clear technique over the mesh's triangles
  // (its own vertex and index buffers).
  SmartPtr<ClearRenderer> MakeMeshRenderer(const ClipMesh& mesh) {
    SmartPtr<ClearRenderer> r = vitrel::draw_test::MakeShadedClearRenderer(rs_.Get(), 0.0f, 1.0f);
    r->SetColor(0, mesh.color);
    vitrel::RenderGeometry* g = r->GetRenderCommand()->GetOrCreateRenderGeometry();
    vitrel::VertexBuffer* vb = vitrel::CreateVertexBufferResource(
        rs_.Get(), mesh.xyz.data(), static_cast<uint32_t>(mesh.xyz.size() * sizeof(float)),
        vitrel::kBufferUsageGpuStatic, kTraceId);
    vitrel::IndexBuffer* ib = vitrel::CreateIndexBufferResource(
        rs_.Get(), mesh.indexes.data(), static_cast<uint32_t>(mesh.indexes.size() * kIndexSize),
        vitrel::kBufferUsageGpuStatic, kIndexSize, kTraceId);
    vitrel::VertexBuffer* buffers[1] = {vb};
    const uint32_t strides[1] = {3 * sizeof(float)};
    g->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
    g->Indices().SetIndexBuffer(ib);
    g->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, static_cast<uint32_t>(mesh.indexes.size() / 3), 0);
    if (vb != nullptr) vb->Release();
    if (ib != nullptr) ib->Release();
    return r;
  }

  // Clears the target to black, draws the renderers and reads it back.
  vitrel::ReadPixelResult Draw() {
    EXPECT_TRUE(rs_->PushRenderTarget(target_.Get()));
    vitrel::Viewport vp;
    vp.width = kImageSize;
    vp.height = kImageSize;
    rs_->SetViewport(vp);
    rs_->Clear(vitrel::kClearColor, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    for (auto& r : renderers_) r->Render(&parameter_);
    rs_->PopRenderTarget(target_.Get());
    vitrel::ReadPixelResult result;
    EXPECT_TRUE(target_->ReadPixels(result, 0, 0, kImageSize, kImageSize, 0, vitrel::kPixelFormatRGBA8));
    return result;
  }

  static bool PixelIs(const vitrel::ReadPixelResult& r, int32_t x, int32_t y, const uint8_t (&rgba)[4]) {
    const uint8_t* p = r.pixels.data() + static_cast<size_t>(y) * r.stride + static_cast<size_t>(x) * 4;
    for (int c = 0; c < 4; ++c) {
      if (p[c] + 1 < rgba[c] || p[c] > rgba[c] + 1) return false;
    }
    return true;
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
    core->SetComponentTable(1, table.Get());
    ASSERT_TRUE(maco::SetCullServices(framework, core.Get()));
    auto styles = MakeSmart<OneLineStyle>();
    ASSERT_TRUE(framework->GetObjectRegistry()->Add(maco::RoadLineStyleLookup::RegistryId(), styles.Get()));
    view.States()->SetBool(maco::kBoolBuildAllRoadClasses, true);

    const bmd::FixtureCity city(kCitySeed);
    const bmd::FixtureTileId id =
        bmd::TileIdFromKey(bmd::MakeTileKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
    bmd::TileBlob stored;
    ASSERT_TRUE(city.MakeRoadBlob(id, &stored));
    view.map.answers = {FixtureRoadBlob(stored)};
    auto grid = MakeSmart<RoadGrid>(view.source.Get());
    grid->SetGuid(maco::MakeGridKeyEx(id.level, static_cast<int32_t>(id.column), static_cast<int32_t>(id.row),
                                      static_cast<uint32_t>(maco::kRoadDataType), 0));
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
    framework->GetObjectRegistry()->Remove(maco::RoadLineStyleLookup::RegistryId());
    maco::SetCullServices(framework, nullptr);
    framework->SetRenderSystem(nullptr);
    view.loader->ReleaseProviders();
  }

  // Tile-local bounds of the staged positions, mapped onto the view.
  void FitView(const std::vector<uint8_t>& vertices) {
    float lo[2] = {1e30f, 1e30f};
    float hi[2] = {-1e30f, -1e30f};
    for (size_t at = 0; at + kLineVertexBytes <= vertices.size(); at += kLineVertexBytes) {
      float p[2];
      memcpy(p, &vertices[at], sizeof p);
      for (int a = 0; a < 2; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
    }
    centre_[0] = (lo[0] + hi[0]) / 2;
    centre_[1] = (lo[1] + hi[1]) / 2;
    const float span = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    scale_ = span > 0 ? 2 * kTileClipHalf / span : 1.0f;
  }

  // The triangles of `count` indexes from `first` (index values relative to
  // the vertices at `vertex_base`), each vertex moved by its extrusion x
  // `half_width` clip units.
  ClipMesh Expand(const std::vector<uint8_t>& vertices, size_t vertex_base, int32_t stride,
                  const std::vector<uint8_t>& indexes, size_t index_byte_start, int32_t first, int32_t count,
                  float half_width, const vitrel::Vector4f& color) {
    ClipMesh mesh;
    mesh.color = color;
    for (int32_t i = 0; i < count; ++i) {
      uint16_t index = 0;
      const size_t at = index_byte_start + (static_cast<size_t>(first) + i) * 2;
      if (at + 2 > indexes.size()) break;
      memcpy(&index, &indexes[at], 2);
      const size_t v = vertex_base + static_cast<size_t>(index) * stride;
      if (v + 16 > vertices.size()) break;
      float p[4];  // position x, y; extrusion x, y
      memcpy(p, &vertices[v], sizeof p);
      mesh.xyz.push_back((p[0] - centre_[0]) * scale_ + p[2] * half_width);
      mesh.xyz.push_back((p[1] - centre_[1]) * scale_ + p[3] * half_width);
      mesh.xyz.push_back(0.0f);
      mesh.indexes.push_back(static_cast<uint16_t>(mesh.indexes.size()));
    }
    return mesh;
  }

  float centre_[2] = {0, 0};
  float scale_ = 1.0f;
  platform::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  SmartPtr<vitrel::RenderTarget> target_;
  vitrel::RenderDrawParameter parameter_;
  std::vector<SmartPtr<ClearRenderer>> renderers_;
};

TEST_F(RoadTileRenderTest, FixtureCityRoadTileCasingUnderFillWithTrafficBands) {
  std::vector<StagedGroup> groups;
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> indexes;
  ASSERT_NO_FATAL_FAILURE(StageTile(&groups, &vertices, &indexes));
  ASSERT_FALSE(groups.empty());
  FitView(vertices);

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

  std::vector<ClipMesh> casings, fills;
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
    EXPECT_EQ(items[0].count, static_cast<int32_t>(g.index_count));
    EXPECT_FLOAT_EQ(items[0].width, 2.0f);
    EXPECT_FLOAT_EQ(items[1].width, 2.0f / 1.4f);
    for (const maco::LinePassItem& item : items) {
      const vitrel::Vector4f color{item.color.r, item.color.g, item.color.b, item.color.a};
      ClipMesh mesh = Expand(vertices, item.vertex_offset, item.vertex_stride, indexes, g.index_offset, item.first,
                             item.count, item.width * kClipPerWidth, color);
      (item.casing ? casings : fills).push_back(std::move(mesh));
    }
  }

  // Traffic on a third of each group's triangles: the group's vertices in
  // the traffic layout (36 bytes: position and extrusion first), all parts
  // in one shared buffer.
  maco::TrafficBatchMesh traffic;
  for (const StagedGroup& g : groups) {
    maco::TrafficBuildResult result;
    result.vertex_count = g.vertex_count;
    result.vertices.reset(new uint8_t[g.vertex_count * kTrafficVertexBytes]());
    for (uint32_t v = 0; v < g.vertex_count; ++v) {
      memcpy(&result.vertices[v * kTrafficVertexBytes], &vertices[g.vertex_offset + v * kLineVertexBytes],
             kLineVertexBytes);
    }
    result.index_count = g.index_count / 3 / kTrafficShare * 3;
    result.indexes.reset(new uint16_t[std::max(result.index_count, 1u)]);
    memcpy(result.indexes.get(), &indexes[g.index_offset], result.index_count * 2);
    traffic.AddPart(maco::TakeTrafficPart(&result));
  }
  uint64_t traffic_vertex_bytes = 0, traffic_index_bytes = 0;
  traffic.AddSizes(&traffic_vertex_bytes, &traffic_index_bytes);
  VectorWriter writer;
  writer.vertices.resize(traffic_vertex_bytes);
  writer.indexes.resize(traffic_index_bytes);
  ASSERT_TRUE(traffic.WriteBuffers(&writer));
  float band_width = 0;
  maco::TrafficSegmentValues segment;
  ASSERT_TRUE(maco::TrafficBandWidth(kTrafficBand, kTrafficA, kTrafficB, &band_width, &segment));
  EXPECT_FLOAT_EQ(band_width, 10.0f);
  traffic.SetReferenceWidth(1.0f);
  maco::TrafficBuildInput build;
  build.engine_float2 = band_width * kTrafficWidthScale;
  build.has_texture = true;
  build.has_parameter_buffer = true;
  build.pass_kind = maco::kLinePassFill;
  const std::vector<maco::TrafficItemPlan> traffic_items = traffic.PlanItems(build);
  ASSERT_FALSE(traffic_items.empty());
  EXPECT_LE(traffic_items.size(), groups.size());
  std::vector<ClipMesh> bands;
  for (const maco::TrafficItemPlan& item : traffic_items) {
    bands.push_back(Expand(writer.vertices, item.vertex_byte_offset, item.stride, writer.indexes, 0, item.first,
                           item.count, item.width * kClipPerWidth, kTrafficColor));
  }

  // Draw order: every casing, then every fill, then the traffic bands.
  std::vector<ClipMesh*> order;
  for (auto& m : casings) order.push_back(&m);
  for (auto& m : fills) order.push_back(&m);
  for (auto& m : bands) order.push_back(&m);
  for (ClipMesh* m : order) {
    if (!m->indexes.empty()) renderers_.push_back(MakeMeshRenderer(*m));
  }
  ASSERT_FALSE(renderers_.empty());
  const vitrel::ReadPixelResult r = Draw();
  ASSERT_TRUE(r.ok);

  // Every colour shows: casing beside the fills, fills, traffic bands.
  uint64_t counts[3] = {0, 0, 0};
  const uint8_t want[3][4] = {{64, 64, 64, 255}, {255, 217, 51, 255}, {26, 204, 51, 255}};
  for (int32_t y = 0; y < kImageSize; ++y) {
    for (int32_t x = 0; x < kImageSize; ++x) {
      for (int c = 0; c < 3; ++c) counts[c] += PixelIs(r, x, y, want[c]) ? 1 : 0;
    }
  }
  EXPECT_GT(counts[0], 50u) << "casing";
  EXPECT_GT(counts[1], 50u) << "fill";
  EXPECT_GT(counts[2], 20u) << "traffic";
  // Casings are wider than fills, so fewer pixels stay casing than fill
  // where both overlap only along the edges.
  EXPECT_LT(counts[0], counts[1]);

  std::vector<uint8_t> image(static_cast<size_t>(kImageSize) * kImageSize * 4);
  for (int32_t y = 0; y < kImageSize; ++y) {
    memcpy(image.data() + static_cast<size_t>(kImageSize - 1 - y) * kImageSize * 4,
           r.pixels.data() + static_cast<size_t>(y) * r.stride, static_cast<size_t>(kImageSize) * 4);
  }
  bool matches = false;
  const platform::testing::ImageComparison c = platform::testing::CompareWithReference(
      image, kImageSize, kImageSize, std::string(LINE_EFFECT_TEST_DATA_DIR) + "/road_tile_casing_fill_traffic.png",
      kChannelTolerance, kMaxDifferingShare,
      std::string(LINE_EFFECT_TEST_OUTPUT_DIR) + "/road_tile_casing_fill_traffic_diff.png", &matches);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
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

  // Bounds of the staged centre points.
  float lo[2] = {1e30f, 1e30f};
  float hi[2] = {-1e30f, -1e30f};
  for (size_t at = 0; at + kLineVertexBytes <= vertices.size(); at += kLineVertexBytes) {
    float p[2];
    memcpy(p, &vertices[at], sizeof p);
    for (int a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  const float span = std::max(std::max(hi[0] - lo[0], hi[1] - lo[1]), 1.0f);
  const float units_per_pixel = kViewMargin * span / kImageSize;
  // The members draw 2 x width across (unit extrusions to either side).
  const float line_scale = kCasingPixels * units_per_pixel / (2 * kCasingWidthAtScaleOne);

  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupFloat(maco::kFloatParamLineScale, line_scale);
  framework.GetStateMachine()->SetupFloat(maco::kFloatParamStyleProgress, 1.0f);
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
    for (auto& item : committer.items) pipeline->AddRenderer(item.Get());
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
    auto near_rgb = [](const uint8_t* p, const uint8_t (&rgb)[3]) {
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

    std::vector<uint8_t> image(pixels.size());
    for (int32_t y = 0; y < kImageSize; ++y) {
      memcpy(image.data() + static_cast<size_t>(kImageSize - 1 - y) * kImageSize * 4,
             pixels.data() + static_cast<size_t>(y) * kImageSize * 4, static_cast<size_t>(kImageSize) * 4);
    }
    bool matches = false;
    const platform::testing::ImageComparison c = platform::testing::CompareWithReference(
        image, kImageSize, kImageSize, std::string(LINE_EFFECT_TEST_DATA_DIR) + "/road_tile_line_members.png",
        kChannelTolerance, kMaxDifferingShare,
        std::string(LINE_EFFECT_TEST_OUTPUT_DIR) + "/road_tile_line_members_diff.png", &matches);
    EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
  }
  framework.SetRenderSystem(nullptr);
  framework.Uninit();
}

}  // namespace
