/*
 * Turns built traffic line parts into render items and queues them for drawing. Parts are added to
 * the mesh, measured, and copied into shared vertex and index buffers, which stores each part's
 * byte offsets. Layout then plans one item per drawable part from those offsets, wraps each in a
 * renderer, and caches them until the style, data or line scale changes. On each refresh a
 * renderer takes the current matrix and width values, and binds them by name when its pass is set
 * up. The remaining functions compute band widths and compare style keys.
 */
#include "map_base/roads/effect/traffic_batch_mesh.h"

#include <string.h>

#include <algorithm>
#include <cmath>

#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "render/scene/renderer.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "techniques/materials/material_renderer.h"

namespace maco {

namespace {

constexpr uint8_t kTrafficStreams = 4;
constexpr uint32_t kTrafficVertexStage = 0;
constexpr uint32_t kTrafficPixelStage = 1;
constexpr uint16_t kTrafficMaterialCapacity = 256;
constexpr float kTrafficItemColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The stream count given here must cover the streams that Layout fills from the four offsets of
// each plan.
vitrel::MaterialKind TrafficKind() {
  vitrel::MaterialKind kind = vitrel::StreamKind(kTrafficStreams, &vitrel::renderer_tech::TECH_BROADLINE_3D_TMC);
  kind.lit = false;
  return kind;
}

// Returns -1 when the pass, its parameter table for the stage or the named member is absent, so
// callers need a single test before setting a value.
int32_t MemberIndex(vitrel::TechniquePass* pass, uint32_t stage, const char* name) {
  vitrel::ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(stage) : nullptr;
  return table != nullptr ? table->FindMember(name) : -1;
}

}  // namespace

TrafficLineRenderer::TrafficLineRenderer(MaterialData* material) : EffectRenderer(TrafficKind(), material) {}

TrafficLineRenderer::~TrafficLineRenderer() {}

MaterialParam* TrafficLineRenderer::CreateRenderState() { return new LineEffectMaterial(); }

// The static cast holds because CreateRenderState makes a LineEffectMaterial and nothing else.
LineEffectMaterial* TrafficLineRenderer::GetLineState() {
  return static_cast<LineEffectMaterial*>(GetOrCreateRenderState());
}

// Copies the per-frame values into the item's state. Slot 0 of the width parameter is left alone,
// since it carries the planned width that Layout stored when it built the item.
bool TrafficLineRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  LineEffectMaterial* state = GetLineState();
  // Progress applies only to items of the scheme the block names; items of other schemes go back
  // to 0 rather than keep an earlier value.
  progress = scheme == static_cast<int32_t>(block.state_number) ? block.progress : 0.0f;
  memcpy(state->mvp_matrix, block.mvp.m, sizeof(block.mvp.m));
  state->width_param[1] = block.width_scale;
  state->width_param[2] = block.second_scale;
  // The cast yields null for other block types, and slot 3 then keeps what it held.
  if (const auto* traffic = dynamic_cast<const TMCDynamicEffect*>(&block)) state->width_param[3] = traffic->last;
  return true;
}

// Looks each value up by name in the stage that uses it and skips those the shader does not
// declare, so a pass may use any subset of the three.
void TrafficLineRenderer::BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<LineEffectMaterial*>(param);
  int32_t i = MemberIndex(pass, kTrafficVertexStage, "g_mvpMatrix");
  if (i >= 0) vitrel::MaterialSetMatrix4(pass, kTrafficVertexStage, static_cast<uint32_t>(i), state->mvp_matrix);
  i = MemberIndex(pass, kTrafficVertexStage, "g_widthParam");
  if (i >= 0) vitrel::MaterialSetVector(pass, kTrafficVertexStage, static_cast<uint32_t>(i), state->width_param);
  i = MemberIndex(pass, kTrafficPixelStage, "g_color");
  if (i >= 0) vitrel::MaterialSetVector(pass, kTrafficPixelStage, static_cast<uint32_t>(i), state->color);
}

// Moves the arrays out of the result and zeroes its counts, so the result never claims data it no
// longer owns. A null result still gives a part, so the caller gets a valid pointer either way.
std::unique_ptr<TrafficPart> TakeTrafficPart(TrafficBuildResult* result) {
  auto part = std::make_unique<TrafficPart>();
  if (!result) return part;
  part->vertex_count = result->vertex_count;
  part->vertices = std::move(result->vertices);
  part->index_count = result->index_count;
  part->indexes = std::move(result->indexes);
  result->vertex_count = 0;
  result->index_count = 0;
  return part;
}

// The four slots are min x, min y, max x and max y, the order ExtendBox relies on.
TrafficBatchMesh::TrafficBatchMesh() : box_{kEmptyBoxMin, kEmptyBoxMin, kEmptyBoxMax, kEmptyBoxMax} {
  parts_.reserve(kTrafficPartReserve);
}

TrafficBatchMesh::~TrafficBatchMesh() = default;

// Null parts are dropped here, which lets the loops below dereference each entry without a test.
// Parts without vertices or indexes are kept and skipped later, so positions in the list stay
// stable.
void TrafficBatchMesh::AddPart(std::unique_ptr<TrafficPart> part) {
  if (part) parts_.push_back(std::move(part));
}

// Adds to the caller's totals instead of setting them, so several meshes can share one pair of
// counters that the caller starts at zero. Either pointer may be null.
void TrafficBatchMesh::AddSizes(uint64_t* vertex_bytes, uint64_t* index_bytes) const {
  for (const auto& part : parts_) {
    if (vertex_bytes) *vertex_bytes += static_cast<uint64_t>(part->vertex_count) * kTrafficVertexBytes;
    if (index_bytes) *index_bytes += static_cast<uint64_t>(part->index_count) * kTrafficIndexBytes;
  }
}

// Copies the parts one after another and frees each array once it has been written. A part that
// was already written has null arrays and is skipped, so calling again after more parts are added
// writes just the new ones.
bool TrafficBatchMesh::WriteBuffers(TrafficBufferWriter* writer) {
  if (!writer) return false;
  for (auto& part : parts_) {
    if (part->vertex_count == 0 || part->index_count == 0 || !part->vertices || !part->indexes) continue;
    const uint64_t vertex_bytes = static_cast<uint64_t>(part->vertex_count) * kTrafficVertexBytes;
    const uint64_t index_bytes = static_cast<uint64_t>(part->index_count) * kTrafficIndexBytes;
    // The writer takes 32-bit byte counts, so a larger part is refused before the casts below
    // could cut its size.
    if (vertex_bytes > UINT32_MAX || index_bytes > UINT32_MAX) return false;
    if (!writer->WriteVertices(writer->vertex_offset, part->vertices.get(), static_cast<uint32_t>(vertex_bytes))) {
      return false;
    }
    // The offset is stored before the writer's position moves on, because it must name the start
    // of this part.
    part->vertex_byte_offset = writer->vertex_offset;
    writer->vertex_offset += static_cast<uint32_t>(vertex_bytes);
    part->vertices.reset();
    if (!writer->WriteIndexes(writer->index_offset, part->indexes.get(), static_cast<uint32_t>(index_bytes))) {
      return false;
    }
    part->index_byte_offset = writer->index_offset;
    writer->index_offset += static_cast<uint32_t>(index_bytes);
    part->indexes.reset();
  }
  return true;
}

// Needs the byte offsets stored by WriteBuffers, so it has to run after it. The arrays are not
// tested here, since they are already freed by then; only the counts decide whether a part is
// drawn.
std::vector<TrafficItemPlan> TrafficBatchMesh::PlanItems(const TrafficBuildInput& input) const {
  std::vector<TrafficItemPlan> items;
  if (!input.has_texture || !input.has_parameter_buffer) return items;
  for (size_t i = 0; i < parts_.size(); ++i) {
    const TrafficPart& part = *parts_[i];
    if (part.vertex_count == 0 || part.index_count == 0) continue;
    TrafficItemPlan item;
    item.part = static_cast<int32_t>(i);
    item.vertex_byte_offset = part.vertex_byte_offset;
    item.stride = kTrafficVertexBytes;
    // All four streams read the same interleaved buffer and differ only in where they start inside
    // a vertex. For a part at byte 144, a stream offset of 32 gives 176.
    for (int s = 0; s < 4; ++s)
      item.stream_offsets[s] = static_cast<int32_t>(part.vertex_byte_offset) + kTrafficStreamOffsets[s];
    item.first = static_cast<int32_t>(part.index_byte_offset / kTrafficIndexBytes);
    // Every index the part holds is drawn.
    item.count = static_cast<int32_t>(part.index_count);
    item.reference_width = reference_width_;
    // A reference width of zero gives width 0 instead of a division by zero.
    item.width = reference_width_ != 0 ? input.engine_float2 / reference_width_ : 0.0f;
    item.scheme = input.scheme;
    item.key = input.grid_key;
    item.order = order_;
    // The part's position fills the bits above the layout and pass bits. Part 2 with low bits 0x32
    // gives 2 * 64 + 50 = 178.
    item.flags = static_cast<int32_t>(i) * kTrafficItemShift +
                 (((static_cast<int32_t>(input.layout_flags) << kTrafficLayoutFlagShift) & kTrafficLayoutFlagMask) |
                  (input.pass_kind & kTrafficPassMask));
    items.push_back(item);
  }
  return items;
}

// Reports whether the cached items are out of date, and remembers the style as it does so. A
// second call with the same style therefore returns false unless one of the flags is set. The
// style is compared by address and never read.
bool TrafficBatchMesh::NeedsRebuild(const void* traffic_style, bool owner_changed, bool cache_empty) {
  bool rebuild = cache_empty || owner_changed;
  if (traffic_style != cached_style_) {
    cached_style_ = traffic_style;
    rebuild = true;
  }
  return rebuild;
}

// Rebuilds the cached items if needed, then commits all of them on every call. If a buffer, the
// parameter buffer, the texture or the material is absent, the cache stays empty, and an empty
// cache makes the next call try again. Returns how many items the committer accepted.
size_t TrafficBatchMesh::Layout(const EffectLayoutFields& fields, const TrafficBuildInput& input,
                                const void* traffic_style, bool owner_changed, RenderBatchSet* buffers,
                                EffectParamBufferBase* param_buffer, vitrel::Texture* texture) {
  // The items' widths follow the width scale: a changed scale (a zooming
  // view) builds them again.
  const bool rescaled = input.engine_float2 != cached_scale_;
  cached_scale_ = input.engine_float2;
  if (NeedsRebuild(traffic_style, owner_changed || rescaled, cached_.empty())) cached_.clear();
  // The material is acquired last, so it is not requested until everything else needed for the
  // items is there.
  if (cached_.empty() && buffers != nullptr && param_buffer != nullptr && texture != nullptr &&
      AcquireMaterialData(&material_, fields.framework, kMaterialTrafficLine, kTrafficMaterialCapacity)) {
    TrafficBuildInput build = input;
    // PlanItems returns nothing unless both flags are set; the condition above has already
    // established them.
    build.has_texture = true;
    build.has_parameter_buffer = true;
    for (const TrafficItemPlan& plan : PlanItems(build)) {
      auto item = vitrel::MakeSmart<TrafficLineRenderer>(material_.Get());
      item->Initialize(fields.render_system);
      LineEffectMaterial* state = item->GetLineState();
      state->width_param[0] = plan.width;
      state->width_param[1] = plan.reference_width;
      memcpy(state->color, kTrafficItemColor, sizeof state->color);
      state->value_b = 1.0f;
      if (vitrel::RenderCommand* command = item->GetRenderCommand()) {
        vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
        const uint8_t streams = geometry->Streams().Count();
        // Bounded both by the streams the geometry has and by the four offsets in the plan.
        for (uint8_t s = 0; s < streams && s < kTrafficStreams; ++s) {
          geometry->Streams().SetStream(buffers->GetVertexBuffer(), static_cast<uint32_t>(plan.stride),
                                        static_cast<uint32_t>(plan.stream_offsets[s]), s);
        }
        geometry->Indices().SetIndexBuffer(buffers->GetIndexBuffer());
        // Indexes were copied unchanged, so they count from the part's own first vertex. The
        // stream offsets supply that start, and the range only has to select the part's indexes.
        DrawRangeList::ApplyTo({DrawRange{0, static_cast<uint32_t>(plan.first), static_cast<uint32_t>(plan.count)}},
                               item.Get());
      }
      vitrel::Texture* textures[1] = {texture};
      item->SetTextures(textures, 1);
      item->SetParamBuffer(param_buffer);
      item->GetStateDescr().SetBlendPreset(kLineBlendPreset);
      // Refresh compares this with the block's state number to decide whether the item shows
      // progress.
      item->scheme = plan.scheme;
      vitrel::CommandToken token;
      token.key = static_cast<int64_t>(plan.key);
      token.order = static_cast<int64_t>(plan.order);
      token.flags = plan.flags;
      item->SetCommandToken(token);
      // The cached item is committed again by later calls without being rebuilt.
      cached_.push_back(item);
    }
  }
  size_t queued = 0;
  // Without a committer the items are still built and cached, and the result is 0.
  if (fields.committer != nullptr) {
    for (const auto& item : cached_) queued += fields.committer->Commit(item.Get()) ? 1 : 0;
  }
  return queued;
}

void TrafficBatchMesh::ExtendBox(double x, double y) {
  box_[0] = std::min(box_[0], x);
  box_[1] = std::min(box_[1], y);
  box_[2] = std::max(box_[2], x);
  box_[3] = std::max(box_[3], y);
}

// Bands count from 1 and the table from 0. Numbers outside the range give 0, so band 7 is accepted
// by TrafficBandWidth but carries no band value.
float TrafficBandValue(int32_t band) {
  if (band < 1 || band > kTrafficBandCount) return 0.0f;
  return kTrafficBandValues[band - 1];
}

// Derives the line width and the segment values from a, using b as the unit, or a itself when b is
// not positive. On failure the width is 0 and the segment is left untouched.
bool TrafficBandWidth(int32_t band, float a, float b, float* out_width, TrafficSegmentValues* segment) {
  if (out_width) *out_width = 0;
  const float unit = b > 0 ? b : a;
  // Both the unit and the width must be positive, else r is not.
  if (!(unit > 0) || !(a > 0)) return false;
  // The cap keeps the gap from going below zero: with a = 48 and b = 8, r reaches 0.75, the gap is
  // 0 and the width is 48 / 0.75 * 0.5 = 32.
  const float r = std::min(a / unit * kTrafficBandUnit, kTrafficBandMax);
  const float gap = std::max(kTrafficBandMax - r, 0.0f);
  if (out_width) *out_width = a * (1.0f - gap) / r * 0.5f;
  if (segment) {
    segment->gap = gap;
    segment->band = TrafficBandValue(band);
    segment->one = 1.0f;
  }
  return true;
}

// Copies just the three words that Matches compares, so the key does not depend on the entry
// staying alive.
TrafficStyleKey TrafficStyleKey::Make(const TrafficStyleEntry& entry, uint8_t flag, float b, float c) {
  TrafficStyleKey key;
  key.flag = flag;
  key.marker = kTrafficStyleKeyByte;
  key.b = b;
  key.c = c;
  key.word3 = entry.words[3];
  key.word2 = entry.words[2];
  key.word4 = entry.words[4];
  return key;
}

// The words and the flag must be equal, while the two floats may differ by up to the tolerance.
// The marker byte and the entry's other words play no part, and a null entry never matches.
bool TrafficStyleKey::Matches(const TrafficStyleEntry* entry, uint8_t flag_value, float b_value, float c_value) const {
  if (!entry) return false;
  return entry->words[3] == word3 && entry->words[4] == word4 && entry->words[2] == word2 && flag_value == flag &&
         std::fabs(b_value - b) <= kTrafficStyleTolerance && std::fabs(c_value - c) <= kTrafficStyleTolerance;
}

}  // namespace maco
