// One frame of the fixture city's areas and roads: a view of 8 x 5 = 40
// tiles (the first five rows of the city's level-17 tiles; the whole city is
// one level-14 tile, so a 40-tile view needs that level) is built once
// (untimed): the roads by the wide-line builder into one vertex batch per
// style group, the areas of every tile's polygon chapter by the area
// parser into one batch per tile, each kind uploaded into a shared buffer
// set. The effects are made by data type through the creator tables the
// view registers at start-up: the area effect of type 100 and the line
// effect of type 500. A frame then lays every batch out: an area item per
// area batch, a casing and a fill item per road batch, made, bound,
// finished and committed as in the engine (timed: render items per
// millisecond). The second benchmark renders the committed items in a
// render pipeline frame on a headless OpenGL ES context, the camera over
// the whole view (the items are fake-lit: the pipeline's light passes draw
// them); GL calls per frame, the draw calls among them, and the calls per
// item (a frame's calls less those of an empty pipeline frame, over the
// items) are counted in untimed frames.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/areas/effect/area_parser.h"
#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/areas/effect/area_render_style.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/item/batch_layout.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/layout/line_render_style.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/mesh/mesh_constants.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/mesh/vertex_batch_buffer.h"
#include "map_base/plugins/map_core_creators.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "map_base/roads/effect/line_parsers.h"
#include "map_base/roads/effect/line_render_effect.h"
#include "map_data/bmd/bmd_reader.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "techniques/renderer_technique_library.h"

namespace {

// Both BuildCity and BuildAreas make their own city from this seed, so the roads and the areas
// come from the same map.
constexpr uint64_t kCitySeed = 7;
constexpr int kFrameLevel = 17;
constexpr int kFrameTiles = 40;
constexpr int kTargetSize = 64;
constexpr int32_t kTraceId = 100303;
constexpr float kHalfWidth = 1.0f;
// Vertical field of view of the frame camera.
constexpr float kFieldOfView = 3.14159265f / 4.0f;
constexpr float kNearPlane = 1.0f;
// The camera stands this share farther than needed to see the whole view.
constexpr float kViewMargin = 1.1f;

constexpr int32_t kAreaTraceId = 100304;
constexpr uint32_t kAreaVertexFloats = 3;
constexpr int32_t kAreaPassKind = 1;
constexpr int32_t kPipelineLevelUnlit = 1;

// The outer rings of a tile's polygon chapter in tile units.
class FrameRingCollector : public bmd::BmdChapterObserver {
 public:
  // Turns the coordinate list of one feature into absolute points with a bounding box. It keeps
  // the points up to the first ring end, so any later ring of the feature is ignored.
  void OnFeaturePoints(int, const bmd::Coord* coords, size_t count) override {
    maco::AreaItem item;
    int64_t x = 0;
    int64_t y = 0;
    // The box starts inside out, with a huge minimum and a huge negative maximum, so the first
    // point sets all four sides.
    item.box[0] = item.box[1] = 1e30f;
    item.box[2] = item.box[3] = -1e30f;
    for (size_t i = 0; i < count; ++i) {
      // A point is either absolute or an offset from the one before it: 100, 50 followed by the
      // offset 3, -2 gives 103, 48. The first point has no predecessor and is always taken as
      // absolute.
      const bool delta = (coords[i].flags & bmd::kCoordDelta) != 0 && i > 0;
      // The running sum is kept in 64-bit integers and converted to float per point, so rounding
      // does not add up along the ring.
      x = delta ? x + coords[i].x : coords[i].x;
      y = delta ? y + coords[i].y : coords[i].y;
      const float fx = static_cast<float>(x);
      const float fy = static_cast<float>(y);
      item.ring.push_back(fx);
      item.ring.push_back(fy);
      item.box[0] = std::min(item.box[0], fx);
      item.box[1] = std::min(item.box[1], fy);
      item.box[2] = std::max(item.box[2], fx);
      item.box[3] = std::max(item.box[3], fy);
      // Tested after the point was stored, so the point that carries the flag still belongs to the
      // ring.
      if ((coords[i].flags & bmd::kCoordRingEnd) != 0) break;
    }
    // Six floats are three points, the least that encloses an area; a ring of two points is
    // dropped here.
    if (item.ring.size() >= 6) items.push_back(std::move(item));
  }
  std::vector<maco::AreaItem> items;
};

// Keeps the committed items of a frame.
class FrameCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit FrameCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    if (renderer == nullptr) return false;
    // Holding the renderer in a smart pointer keeps it for later frames, which is what lets the
    // draw benchmark lay out once and draw many times.
    items.push_back(vitrel::SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<vitrel::SmartPtr<vitrel::Renderer>> items;
};

// Owns all that a frame needs: framework, GL context, effects, batches, pipeline and camera. Init
// must succeed before Layout, and Layout must have run before Draw has items to show. The effects
// and layout fields hold addresses of other members, so an object must stay where it was made.
class RoadFrame {
 public:
  // Also runs after an Init that stopped halfway, so Destroy has to cope with members that were
  // not yet made.
  ~RoadFrame() { Destroy(); }

  // Builds the frame in the order its parts depend on each other and returns false at the first
  // failure. The caller then skips the benchmark.
  bool Init() {
    if (!framework_.Init()) return false;
    framework_.GetStateMachine()->SetupFloat(maco::kFloatParamLineScale, 1.0f);
    framework_.GetStateMachine()->SetupFloat(maco::kFloatParamLineStyleProgress, 1.0f);
    // The GL context has to exist before the steps below that create buffers, textures and the
    // pipeline.
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl_, kTargetSize, &rs_)) return false;
    if (!vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary())) {
      return false;
    }
    framework_.SetRenderSystem(rs_.Get());
    // The view's start-up: the creator tables by data type, found through
    // the map-core user parameters' component table; the unlit tables.
    framework_.GetStateMachine()->SetupInt(maco::kIntStateEffectTable, kPipelineLevelUnlit);
    components_ = vitrel::MakeSmart<vitrel::ComponentTable>(false);
    user_ = vitrel::MakeSmart<CoreUserParameter>(&framework_);
    // The component table is put into the user parameters first; the services, the registration
    // and the creator lookup that follow then work through the framework.
    user_->GetPointLights().SetComponentTable(0, components_.Get());
    if (!maco::SetCullServices(&framework_, user_.Get())) return false;
    if (!maco::RegisterMapCoreCreators(&framework_, components_.Get())) return false;
    vitrel::SmartPtr<maco::StyleObjectCreator> creator =
        maco::StyleObjectCreator::Find(maco::FindComponentTable(&framework_));
    if (!creator) return false;
    // If the creator returns an object of another type, the cast gives null, and the common test
    // below ends Init.
    effect_ = vitrel::SmartPtr<maco::LineRenderEffect>(
        dynamic_cast<maco::LineRenderEffect*>(creator->CreateEffect(maco::kLineTypeWide, 0, 0).Get()));
    area_effect_ = vitrel::SmartPtr<maco::PolygonRenderEffect>(
        dynamic_cast<maco::PolygonRenderEffect*>(creator->CreateEffect(maco::kAreaParamKind, 0, 0).Get()));
    vitrel::SmartPtr<vitrel::RefCounted> buffer = creator->CreateSecond(maco::kAreaParamKind, 0, 0);
    area_buffer_ =
        vitrel::SmartPtr<maco::EffectParamBufferBase>(dynamic_cast<maco::EffectParamBufferBase*>(buffer.Get()));
    if (!effect_ || !area_effect_ || !area_buffer_) return false;
    // Needs the registered creators from above, because BuildAreas gets its parser through them.
    // It also has to come before the camera, whose position follows from the road bounds that
    // BuildCity collects.
    if (!BuildCity() || !BuildAreas()) return false;
    pipeline_ = new vitrel::RenderPipeline(&framework_, false);
    pipeline_->SetRenderSystem(rs_.Get());
    pipeline_->Build();
    // Over the centre of the view's roads, far enough to see them all.
    const float span = std::max(std::max(hi_[0] - lo_[0], hi_[1] - lo_[1]), 1.0f);
    // Half the span over the tangent of half the view angle is the distance at which the span just
    // fills the picture. With a span of 1000 this is 500 / 0.414 = 1207, and the margin makes it
    // about 1328. The lower limit of 1 on the span keeps the distance above zero.
    const float distance = kViewMargin * span / 2 / tanf(kFieldOfView / 2);
    const float cx = (lo_[0] + hi_[0]) / 2;
    const float cy = (lo_[1] + hi_[1]) / 2;
    camera_ = new vitrel::Camera(0);
    vitrel::CameraViewport viewport;
    viewport.width = kTargetSize;
    viewport.height = kTargetSize;
    camera_->SetViewport(viewport);
    // The roads lie in the plane z = 0, at the full distance from the camera. A far plane at twice
    // that distance keeps them well between the near and the far limit.
    camera_->SetPerspective(kFieldOfView, 1.0f, kNearPlane, distance * 2 + kNearPlane);
    camera_->LookAt(vitrel::Vector3f{cx, cy, -distance}, vitrel::Vector3f{cx, cy, 0}, vitrel::Vector3f{0, 1, 0});

    style_ = vitrel::MakeSmart<maco::LineRenderStyle>();
    // Current and previous widths are equal, as are the colours below, so a blend between the two
    // states gives the same line at any progress.
    style_->inner_width = style_->previous_inner_width = 8;
    style_->outer_width = style_->previous_outer_width = 10;
    style_->width_factor = 1;
    style_->inner_color.current = style_->inner_color.previous = maco::RgbaColor{1, 1, 1, 1};
    style_->outer_color.current = style_->outer_color.previous = maco::RgbaColor{0.3f, 0.3f, 0.3f, 1};
    // A white texel: the line members sample their style's texture.
    vitrel::Texture* white = rs_->CreateTexture();
    if (white == nullptr) return false;
    const uint8_t texel[4] = {255, 255, 255, 255};
    // Create reports success with 0. The result is kept instead of returning at once, so that the
    // local hold on the texture is released below in both cases.
    const bool made = white->Create(vitrel::TextureDesc(1, 1, vitrel::kFormatCodeRGBA8), texel) == 0;
    if (made) white->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(vitrel::SamplerDesc()));
    vitrel::SamplerDesc sampler;
    style_->default_texture = vitrel::MakeSmart<vitrel::RenderTexture>(false, vitrel::kFormatCodeRGBA8, 1, 1, sampler,
                                                                       false, vitrel::kRenderTextureUsageColor, white);
    // Gives up the hold that came from CreateTexture; from here on the texture is reached through
    // the style.
    white->Release();
    if (!made) return false;
    effect_->SetStyle(style_.Get());
    maco::LineRenderData line;
    line.line_kind = maco::kLineKindCased2;
    effect_->SetLineData(line);
    effect_->SetRenderData(&data_);
    // The record takes a plain pointer to the buffer set, so this can only follow BuildCity, which
    // creates the set.
    record_.buffer_set = set_.get();
    record_.render_style = style_.Get();
    committer_ = std::make_unique<FrameCommitter>(&framework_);
    fields_.committer = committer_.get();
    fields_.record = &record_;
    fields_.framework = &framework_;
    fields_.render_system = rs_.Get();
    fields_.pass_kind = maco::kLinePassCasing;

    area_style_ = vitrel::MakeSmart<maco::AreaRenderStyle>();
    area_style_->MutableFillColor().current = maco::RgbaColor{0.35f, 0.6f, 0.3f, 1.0f};
    area_effect_->SetRenderData(&area_data_);
    area_record_.buffer_set = area_set_.get();
    area_record_.render_style = area_style_.Get();
    // The area fields begin as a copy of the road fields and then replace the record, parameter
    // buffer and pass kind. The road fields must therefore be complete at this point; a change
    // made to them later would not reach the areas.
    area_fields_ = fields_;
    area_fields_.record = &area_record_;
    area_fields_.param_buffer = area_buffer_.Get();
    area_fields_.pass_kind = kAreaPassKind;
    // A view that lacks either roads or areas counts as a failure, since the figures are meant for
    // both kinds together.
    return !data_.batches.empty() && !area_data_.batches.empty();
  }

  // The layout of one frame: every area batch's item, then every road
  // batch's items, committed.
  size_t Layout() {
    // Drops the items of the previous frame; otherwise the list, and the count returned, would
    // grow with each call.
    committer_->items.clear();
    area_effect_->LayoutFields(&area_fields_);
    // Read between the two layouts, when the list holds only area items. With 40 area and 100 road
    // batches this is 40, and the function returns 40 + 100 x 2 = 240.
    area_items_ = committer_->items.size();
    effect_->LayoutFields(&fields_);
    return committer_->items.size();
  }

  // One pipeline frame of the committed items (none with `empty`).
  void Draw(bool empty = false) {
    // An empty frame skips only this step and goes through the same pipeline calls, so the
    // difference between the two kinds of frame is the cost of the items.
    if (!empty) {
      for (auto& r : committer_->items) pipeline_->AddRenderer(r.Get());
    }
    pipeline_->Layout(camera_);
    pipeline_->Prepare();
    pipeline_->Render();
    // Hands the commands to the driver without waiting for them; the wait comes once, after the
    // timed loop.
    glFlush();
  }

  // Takes things down against the order of Init. Items, batches, effects and buffer sets go while
  // the render system still exists, then the creators and services, then pipeline and camera, and
  // the framework last.
  void Destroy() {
    if (committer_) committer_->items.clear();
    data_.batches.clear();
    area_data_.batches.clear();
    effect_.Reset();
    area_effect_.Reset();
    area_buffer_.Reset();
    set_.reset();
    area_set_.reset();
    // Must come while the component table and the user parameters are still in place, since both
    // are let go a few lines below.
    maco::UnregisterMapCoreCreators(&framework_);
    maco::SetCullServices(&framework_, nullptr);
    // The user parameters are missing if Init failed early, hence the test. The link to the table
    // is cut before the table itself is released.
    if (user_) user_->GetPointLights().SetComponentTable(CoreUserParameter::kNoComponentTable, nullptr);
    user_.Reset();
    components_.Reset();
    if (pipeline_ != nullptr) pipeline_->Release();
    // Pipeline and camera are plain pointers with one Release each; setting them to null keeps a
    // second call of Destroy from releasing them again.
    pipeline_ = nullptr;
    if (camera_ != nullptr) camera_->Release();
    camera_ = nullptr;
    // The framework lets go of the render system before that is destroyed, so it is not left with
    // a pointer to a dead object.
    framework_.SetRenderSystem(nullptr);
    if (rs_) rs_->Destroy();
    rs_.Reset();
    framework_.Uninit();
  }

  int tiles() const { return tiles_; }
  size_t batches() const { return data_.batches.size(); }
  size_t area_batches() const { return area_data_.batches.size(); }
  size_t area_items() const { return area_items_; }
  // Counts committed items, not GL draw calls; those are measured separately in the draw
  // benchmark. It is 0 when no committer was made.
  size_t draws() const { return committer_ ? committer_->items.size() : 0; }

 private:
  // The frame's road tiles, one batch per style group, all in one buffer
  // set.
  bool BuildCity() {
    const bmd::FixtureCity city(kCitySeed);
    maco::LineStyleRecord style;
    style.w0 = style.w1 = kHalfWidth;
    style.vertex_kind = maco::kVertexLayoutPositionExtrusionUv;
    const maco::LineBuilderSetup setup = maco::WideLineSetup(style);
    std::vector<std::unique_ptr<maco::VertexBatchBuffer>> built;
    for (const bmd::FixtureTileId& id : city.Tiles()) {
      // Tiles of other levels are stepped over, and once 40 tiles are taken the rest of the list
      // passes without work.
      if (id.level != kFrameLevel || tiles_ >= kFrameTiles) continue;
      bmd::TileData tile;
      if (!city.MakeRoadTile(id, &tile)) continue;
      ++tiles_;
      for (const auto& group : tile.lines) {
        std::vector<maco::LinePolyline> lines;
        for (const auto& feature : group.features) {
          maco::LinePolyline line;
          line.point_layout = maco::kPointLayoutPairs;
          line.point_count = static_cast<uint16_t>(feature.points.size());
          for (const auto& p : feature.points) {
            line.coordinates.push_back(static_cast<float>(p.x));
            line.coordinates.push_back(static_cast<float>(p.y));
            // The bounds grow over the points of all tiles and later decide where the camera
            // stands.
            lo_[0] = std::min(lo_[0], static_cast<float>(p.x));
            lo_[1] = std::min(lo_[1], static_cast<float>(p.y));
            hi_[0] = std::max(hi_[0], static_cast<float>(p.x));
            hi_[1] = std::max(hi_[1], static_cast<float>(p.y));
          }
          lines.push_back(std::move(line));
        }
        // The pointers are collected only after all lines are in place, because a growing vector
        // would move the lines and invalidate earlier addresses.
        std::vector<const maco::LinePolyline*> pointers;
        for (const auto& line : lines) pointers.push_back(&line);
        auto batch = maco::AssembleLines(setup, pointers);
        // A group that yields no indices is left out, so each render batch has something to draw.
        if (batch && batch->GetIndexCount() > 0) built.push_back(std::move(batch));
      }
    }
    vitrel::VertexBufferDesc vertices;
    vitrel::IndexBufferDesc indexes;
    for (const auto& b : built) {
      // First pass over the batches: it only adds up sizes, so that each shared buffer can be
      // created once at its full length. An index takes two bytes.
      vertices.size += static_cast<uint32_t>(b->GetVertexBytesUsed());
      indexes.size += static_cast<uint32_t>(b->GetIndexCount()) * 2;
    }
    set_ = std::make_unique<maco::RenderBatchSet>(rs_.Get(), kTraceId);
    if (!set_->BuildVertexBuffers(vertices, true) || !set_->BuildIndexBuffers(indexes, true)) return false;
    // Both offsets count bytes from the start of the shared buffers and move forward together, one
    // batch at a time.
    uint32_t vertex_at = 0, index_at = 0;
    for (const auto& b : built) {
      const uint32_t vertex_bytes = static_cast<uint32_t>(b->GetVertexBytesUsed());
      const uint32_t index_bytes = static_cast<uint32_t>(b->GetIndexCount()) * 2;
      if (!set_->AppendVertices(vertex_at, b->GetVertices(), vertex_bytes, true)) return false;
      if (!set_->AppendIndexData(index_at, b->GetIndexes(), index_bytes, true)) return false;
      auto batch = vitrel::MakeSmart<maco::RenderBatch>();
      batch->vertex_offset = vertex_at;
      batch->vertex_stride = static_cast<uint32_t>(b->GetVertexSize());
      // The range counts in indices while the offset counts in bytes, hence the division by 2. If
      // the first batch has 300 indices, the second starts at byte 600, which is index 300. Index
      // values are copied unchanged and so remain relative to the batch's own vertex_offset.
      batch->ranges = {{0, index_at / 2, static_cast<uint32_t>(b->GetIndexCount())}};
      data_.batches.push_back(batch);
      vertex_at += vertex_bytes;
      index_at += index_bytes;
    }
    return true;
  }

  // The areas of the same tiles: one batch per tile in one buffer set.
  bool BuildAreas() {
    const bmd::FixtureCity city(kCitySeed);
    std::vector<maco::AreaBatch> built;
    int tiles = 0;
    for (const bmd::FixtureTileId& id : city.Tiles()) {
      if (id.level != kFrameLevel || tiles >= kFrameTiles) continue;
      // Counted before the tile data is made, so a tile without areas still takes up one of the 40
      // places.
      ++tiles;
      bmd::TileBlob blob;
      if (!city.MakeBlob(id, &blob)) continue;
      FrameRingCollector rings;
      bmd::ObserverList observers;
      observers.polygon = &rings;
      // A tile whose data cannot be parsed, or that holds no usable ring, is skipped without
      // failing the whole build.
      if (bmd::DataParse(reinterpret_cast<const uint8_t*>(blob.main.data()), blob.main.size(), &observers,
                         bmd::kKindStandard) != bmd::kResultOk ||
          rings.items.empty()) {
        continue;
      }
      auto tile = vitrel::MakeSmart<maco::AreaTileData>();
      // The collector belongs to this tile alone, so its rings can be moved out instead of copied.
      tile->items = std::move(rings.items);
      vitrel::ParserParameter param;
      param.data = tile.Get();
      vitrel::SmartPtr<vitrel::RefCounted> made = parser_creator_(maco::kAreaParamKind);
      // The plain pointer is only a typed view; the smart pointer above holds the parser until the
      // end of this pass.
      auto* parser = dynamic_cast<maco::AreaParser*>(made.Get());
      // A missing or foreign parser means that the registration did not work, which would hit
      // every tile, so this ends the build. An empty parse result further down only skips the
      // tile.
      if (parser == nullptr) return false;
      // The parser returns its result through a general pointer. It is cast back to the list type
      // and owned here from then on.
      std::unique_ptr<maco::AreaBatchList> list(static_cast<maco::AreaBatchList*>(parser->DoParse(&param)));
      if (!list) continue;
      for (maco::AreaBatch& batch : *list) {
        // Indices are stored in 16 bits, so the highest vertex number is 65535. With three floats
        // per vertex, 196,605 floats are 65,535 vertices and pass, while 196,608 floats are 65,536
        // vertices and are dropped.
        if (!batch.indices.empty() && batch.vertices.size() / kAreaVertexFloats < 65536)
          built.push_back(std::move(batch));
      }
    }
    vitrel::VertexBufferDesc vertices;
    vitrel::IndexBufferDesc indexes;
    for (const auto& b : built) {
      vertices.size += static_cast<uint32_t>(b.vertices.size() * sizeof(float));
      // Sized for 16-bit indices, matching the conversion made below just before the upload.
      indexes.size += static_cast<uint32_t>(b.indices.size() * sizeof(uint16_t));
    }
    // Without any area batch the build stops here, before buffers of size zero would be asked for.
    if (built.empty()) return false;
    area_set_ = std::make_unique<maco::RenderBatchSet>(rs_.Get(), kAreaTraceId);
    if (!area_set_->BuildVertexBuffers(vertices, true) || !area_set_->BuildIndexBuffers(indexes, true)) return false;
    uint32_t vertex_at = 0, index_at = 0;
    for (const auto& b : built) {
      // Narrowed to 16 bits one batch at a time; the vertex limit applied above is what lets the
      // values fit.
      const std::vector<uint16_t> index16(b.indices.begin(), b.indices.end());
      const uint32_t vertex_bytes = static_cast<uint32_t>(b.vertices.size() * sizeof(float));
      const uint32_t index_bytes = static_cast<uint32_t>(index16.size() * sizeof(uint16_t));
      if (!area_set_->AppendVertices(vertex_at, b.vertices.data(), vertex_bytes, true)) return false;
      if (!area_set_->AppendIndexData(index_at, index16.data(), index_bytes, true)) return false;
      auto batch = vitrel::MakeSmart<maco::RenderBatch>();
      batch->vertex_offset = vertex_at;
      // Three floats of four bytes, so 12 bytes from one vertex to the next.
      batch->vertex_stride = kAreaVertexFloats * sizeof(float);
      batch->ranges = {{vitrel::kPrimitiveTriangles, index_at / 2, static_cast<uint32_t>(index16.size())}};
      area_data_.batches.push_back(batch);
      vertex_at += vertex_bytes;
      index_at += index_bytes;
    }
    return true;
  }

  // Declared first and therefore destroyed last among the members, after those that were created
  // with its address.
  vitrel::Framework framework_;
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::RenderPipeline* pipeline_ = nullptr;
  vitrel::Camera* camera_ = nullptr;
  // Bounds of the view's road points.
  float lo_[2] = {1e30f, 1e30f};
  // Starts below the lower bound, so the first road point sets both. Until BuildCity has run the
  // bounds are inverted and of no use.
  float hi_[2] = {-1e30f, -1e30f};
  std::unique_ptr<maco::RenderBatchSet> set_;
  // The line effect keeps the address of this object, and area_data_ below is shared with the area
  // effect in the same way. Batches added or cleared here are therefore seen by the effects.
  maco::EffectRenderData data_;
  maco::TileBatchRecord record_;
  maco::EffectLayoutFields fields_;
  std::unique_ptr<FrameCommitter> committer_;
  vitrel::SmartPtr<maco::LineRenderStyle> style_;
  vitrel::SmartPtr<maco::LineRenderEffect> effect_;
  int tiles_ = 0;
  // The start-up registration and the areas.
  vitrel::SmartPtr<vitrel::ComponentTable> components_;
  vitrel::SmartPtr<CoreUserParameter> user_;
  // The table is looked up at the time of the call, because it is registered only during Init,
  // long after this member is set. Without a table the result is an empty pointer, which
  // BuildAreas treats as a failure. The capture of this ties the function to the object's address.
  std::function<vitrel::SmartPtr<vitrel::RefCounted>(int32_t)> parser_creator_ = [this](int32_t type) {
    vitrel::SmartPtr<maco::ParserCreatorTable> parsers = maco::ParserCreatorTable::Find(&framework_);
    return parsers ? parsers->Create(type) : vitrel::SmartPtr<vitrel::RefCounted>();
  };
  std::unique_ptr<maco::RenderBatchSet> area_set_;
  maco::EffectRenderData area_data_;
  maco::TileBatchRecord area_record_;
  maco::EffectLayoutFields area_fields_;
  vitrel::SmartPtr<maco::AreaRenderStyle> area_style_;
  vitrel::SmartPtr<maco::PolygonRenderEffect> area_effect_;
  vitrel::SmartPtr<maco::EffectParamBufferBase> area_buffer_;
  size_t area_items_ = 0;
};

// Times only Layout; building the city and its buffers is done before the loop.
void BM_RoadLayoutFrame(benchmark::State& state) {
  RoadFrame frame;
  if (!frame.Init()) {
    state.SkipWithError("no OpenGL ES 3 context or no road batches");
    return;
  }
  size_t per_frame = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    per_frame = frame.Layout();
    // A separate clock adds up the layout time, since items_per_ms is worked out by hand inside
    // the benchmark, where the library's own result is not yet at hand.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * per_frame));
  state.counters["tiles"] = frame.tiles();
  state.counters["batches"] = static_cast<double>(frame.batches());
  state.counters["area_batches"] = static_cast<double>(frame.area_batches());
  state.counters["area_items_per_frame"] = static_cast<double>(frame.area_items());
  state.counters["items_per_frame"] = static_cast<double>(per_frame);
  // Items of all iterations over milliseconds: 1000 frames of 240 items in 0.5 seconds give
  // 240,000 / 500 = 480. The test avoids a division by zero when nothing was timed.
  state.counters["items_per_ms"] =
      seconds > 0 ? static_cast<double>(state.iterations() * per_frame) / (seconds * 1000.0) : 0.0;
}

// Lays the items out once and draws the same ones in every frame, so the figure holds no layout
// cost. A layout without items is treated like a failed start.
void BM_RoadDrawFrame(benchmark::State& state) {
  RoadFrame frame;
  if (!frame.Init() || frame.Layout() == 0) {
    state.SkipWithError("no OpenGL ES 3 context or no road batches");
    return;
  }
  frame.Draw();  // first frame: programs linked, states created
  // Both kinds of frame run once before the counting, so one-time calls such as linking programs
  // do not enter the counts.
  frame.Draw(true);
  // Counted outside the timed loop, so the counting does not weigh on the frame time.
  const vitrel::draw_test::DrawCounts counts = vitrel::draw_test::CountCalls([&frame] { frame.Draw(); });
  const vitrel::draw_test::DrawCounts empty = vitrel::draw_test::CountCalls([&frame] { frame.Draw(true); });
  for (auto _ : state) frame.Draw();
  // Waits until the GL work of all frames is done before the results are reported.
  glFinish();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frame.draws()));
  state.counters["draws_per_frame"] = static_cast<double>(frame.draws());
  state.counters["draw_calls_per_frame"] = counts.draw_elements + counts.draw_arrays;
  state.counters["gl_calls_per_frame"] = counts.Total();
  state.counters["empty_frame_gl_calls"] = empty.Total();
  state.counters["empty_frame_draw_calls"] = empty.draw_elements + empty.draw_arrays;
  // With 1300 calls in a full frame, 100 in an empty one and 240 items this gives 5 calls per
  // item. The totals are converted before the subtraction, so the result can go below zero instead
  // of wrapping round.
  state.counters["gl_calls_per_draw"] =
      frame.draws() ? (static_cast<double>(counts.Total()) - static_cast<double>(empty.Total())) /
                          static_cast<double>(frame.draws())
                    : 0.0;
}

BENCHMARK(BM_RoadLayoutFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadDrawFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
