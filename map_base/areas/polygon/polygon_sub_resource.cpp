/*
 * Collects the area polygons of a tile into size-limited batches, triangulates them and describes
 * the result as drawable index ranges. Polygons wait in a PolygonBatch as rings until the merge
 * has found an effect for the batch; Finalize then turns them into tile-relative vertices and
 * 16-bit indexes. AddSizes and MergeInto read those finished arrays, so they belong after the
 * merge, and FillRenderData relies on the byte offsets MergeInto stores. The batch variant also
 * notes runs of polygons per style pair while filling and converts them to index ranges once its
 * batches are finalised.
 */
#include "map_base/areas/polygon/polygon_sub_resource.h"

#include <float.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/util/polygon_triangulation.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/system/render_geometry.h"

namespace maco {

namespace {

constexpr char kLogTagMerge[] = "expand";
// The running mode of a framework without a render-mode source.
constexpr int32_t kRenderModeRunning = 2;

// Guards the two callbacks below. It is not recursive, so the code copies a callback out under the
// lock and calls it after release; a callback may therefore call the setters without deadlocking.
std::mutex g_merge_lock;
PolygonEffectSource g_effect_source = nullptr;
PolygonRenderModeSource g_render_mode_source = nullptr;

// The frame's switch: merges run on the map worker while the logic thread
// writes the states.
bool EngineBool(vitrel::Framework* framework, int32_t id) { return FrameSwitch(framework, id); }

}  // namespace

// ---------------------------------------------------------------------------
// PolygonStyleTable

const LayoutStyleRecord* PolygonStyleTable::GetRecord(int32_t level) const {
  for (const PolygonStyleLevel& entry : levels_) {
    // Both ends are inclusive, so with ranges 3-10 and 10-15 level 10 takes whichever entry was
    // listed first.
    if (level >= entry.min_level && level <= entry.max_level) return &entry.record;
  }
  return nullptr;
}

const LayoutStyleRecord* PolygonStyleTable::GetModeRecord(int32_t level, int32_t mode, int32_t time) const {
  (void)mode;
  (void)time;
  return GetRecord(level);
}

const RenderStyleRecord* PolygonStyleTable::AreaEntryOf(const LayoutStyleRecord* record) const {
  for (const PolygonStyleLevel& entry : levels_) {
    // Matches by address, not by content: only a pointer that GetRecord of this same table
    // returned is found, and a copy of the record gives null. The pointers stay good as long as
    // the table does, since levels_ is not changed after construction.
    if (&entry.record == record) return &entry.area;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// PolygonFeatureStyle

bool PolygonFeatureStyle::CarriesStyle() const {
  // Neither the id nor the value field is tested, so a feature with only those set adds no style
  // item.
  return style_word != 0 || flags[0] != 0 || flags[1] != 0 || flags[2] != 0 || color != 0 || level_word != 0;
}

// ---------------------------------------------------------------------------
// PolygonBatch

bool PolygonBatch::CanTake(size_t points) const {
  // Counts finished vertices and waiting ring points together, because both end up sharing one
  // 16-bit index space.
  const size_t used = VertexCount() + pending_points_;
  // The first test must come before the subtraction: with points above the limit the unsigned
  // difference would wrap to a huge number and the second test would pass.
  return points <= static_cast<size_t>(kPolygonBatchMaxVertices) &&
         used <= static_cast<size_t>(kPolygonBatchMaxVertices) - points;
}

// All or nothing: the usable rings are gathered in a local copy first, so a refused polygon leaves
// the batch and its pending counters untouched.
bool PolygonBatch::AddPolygon(const PolygonRings& rings) {
  PolygonRings kept;
  size_t points = 0;
  uint32_t indexes = 0;
  for (const PolygonRing& ring : rings) {
    const size_t n = ring.PointCount();
    if (n < 3) continue;
    kept.push_back(ring);
    points += n;
    // A simple ring of n points makes n - 2 triangles, so 5 points count as 9 indexes. Each ring
    // is counted on its own: two rings of 4 points add 6 + 6 = 12. The test above for n < 3 also
    // keeps the unsigned subtraction from wrapping.
    indexes += static_cast<uint32_t>((n - 2) * 3);
  }
  if (kept.empty() || !CanTake(points)) return false;
  pending_rings_ += kept.size();
  polygons_.push_back(std::move(kept));
  pending_points_ += points;
  pending_indexes_ += indexes;
  return true;
}

// Converts the waiting polygons in the order they were added. Polygon numbers start again at 0
// afterwards and the counts of an earlier call are dropped, so the runs AddPairPolygon records
// must all refer to the polygons of a single call.
uint32_t PolygonBatch::Finalize() {
  // One entry is written per polygon below, which lets BuildRanges use a polygon number directly
  // as a position in this list.
  polygon_index_counts_.clear();
  TriangulatedPolygon polygon;
  for (const PolygonRings& rings : polygons_) {
    polygon.Clear();
    for (const PolygonRing& ring : rings) {
      const size_t points = ring.PointCount();
      for (size_t i = 0; i < points; ++i) {
        polygon.AppendPoint(ring.points[3 * i], ring.points[3 * i + 1], ring.points[3 * i + 2]);
      }
      polygon.EndContour();
    }
    // Taken before the new vertices are appended: the triangulator numbers its vertices from 0 per
    // polygon, so with 100 vertices already in the batch its index 2 is stored as 102.
    const size_t base = VertexCount();
    uint32_t added = 0;
    // The limit is tested again with the triangulator's own vertex count, since CanTake only saw
    // ring points. Without it, base plus index could exceed 16 bits and the cast below would
    // silently wrap.
    if (TriangulatePolygon(&polygon) && polygon.GetIndexCount() > 0 &&
        base + static_cast<size_t>(polygon.GetVertexCount()) <= static_cast<size_t>(kPolygonBatchMaxVertices)) {
      const std::vector<float>& vertices = polygon.GetVertices();
      vertices_.insert(vertices_.end(), vertices.begin(),
                       vertices.begin() + static_cast<std::ptrdiff_t>(polygon.GetVertexCount()) * 3);
      for (int32_t i = 0; i < polygon.GetIndexCount(); ++i) {
        indexes_.push_back(static_cast<uint16_t>(base + polygon.GetIndices()[static_cast<size_t>(i)]));
      }
      added = static_cast<uint32_t>(polygon.GetIndexCount());
      for (size_t i = 0; i < static_cast<size_t>(polygon.GetVertexCount()); ++i) {
        // A single point is passed as a box whose minimum and maximum are equal.
        const float box[6] = {vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2],
                              vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]};
        GrowBounds(box);
      }
    }
    // Reached for refused polygons too, with 0; skipping the entry would shift the number of every
    // later polygon and give style pairs the wrong triangles.
    polygon_index_counts_.push_back(added);
  }
  // Swapping with an empty vector gives the memory back, which clear() would not do for the outer
  // vector's capacity.
  std::vector<PolygonRings>().swap(polygons_);
  pending_rings_ = 0;
  pending_points_ = 0;
  pending_indexes_ = 0;
  return IndexCount();
}

// Sets an inverted box, so the first point grown into it becomes both minimum and maximum. The
// member's initial values of 1 and -1 do not work that way: growing them by x = 5 would leave the
// minimum at 1. The merges therefore reset before they grow.
void PolygonBatch::ResetBounds() {
  bounds_[0] = bounds_[1] = bounds_[2] = FLT_MAX;
  bounds_[3] = bounds_[4] = bounds_[5] = -FLT_MAX;
}

// An inverted box of FLT_MAX and -FLT_MAX changes nothing here, so the bounds of an empty batch
// can be passed on without a special case.
void PolygonBatch::GrowBounds(const float box[6]) {
  for (int i = 0; i < 3; ++i) {
    bounds_[i] = std::min(bounds_[i], box[i]);
    bounds_[i + 3] = std::max(bounds_[i + 3], box[i + 3]);
  }
}

// Only stores the origin. Vertices and bounds stay relative to the tile, and FillRenderData adds
// the origin when it writes the world box.
void PolygonBatch::PlaceAt(double origin_x, double origin_y) {
  placed_x_ = origin_x;
  placed_y_ = origin_y;
}

// ---------------------------------------------------------------------------
// BmdPolygonSubResource

BmdPolygonSubResource::BmdPolygonSubResource(int32_t origin_x, int32_t origin_y)
    : BmdPolygonSubResource(origin_x, origin_y, 0) {}

BmdPolygonSubResource::BmdPolygonSubResource(int32_t origin_x, int32_t origin_y, uint8_t batch_flag)
    : origin_x_(static_cast<double>(origin_x)), origin_y_(static_cast<double>(origin_y)), batch_flag_(batch_flag) {}

BmdPolygonSubResource::~BmdPolygonSubResource() = default;

// Despite the name it is also called for later batches. Batches are held by pointer, so the
// address returned here stays valid when batches_ grows.
PolygonBatch* BmdPolygonSubResource::CreateFirstBatch() {
  batches_.push_back(std::make_unique<PolygonBatch>());
  return batches_.back().get();
}

PolygonBatch* BmdPolygonSubResource::BatchFor(size_t points) {
  // Only the last batch is considered; space left in earlier ones is not revisited, which keeps
  // polygons in the order they were added.
  if (batches_.empty() || !batches_.back()->CanTake(points)) return CreateFirstBatch();
  return batches_.back().get();
}

size_t BmdPolygonSubResource::UsablePoints(const PolygonRings& rings) {
  size_t points = 0;
  for (const PolygonRing& ring : rings) {
    if (ring.PointCount() >= 3) points += ring.PointCount();
  }
  return points;
}

PolygonBatch* BmdPolygonSubResource::AddStyledPolygon(const PolygonFeatureStyle& style, int32_t value,
                                                      const PolygonRing& ring) {
  return AddStyledPolygon(style, value, PolygonRings{ring});
}

PolygonBatch* BmdPolygonSubResource::AddStyledPolygon(const PolygonFeatureStyle& style, int32_t value,
                                                      const PolygonRings& rings) {
  const size_t points = UsablePoints(rings);
  // Checked before BatchFor, as even a new batch could not take such a polygon and an empty batch
  // would be left behind.
  if (points == 0 || points > static_cast<size_t>(kPolygonBatchMaxVertices)) return nullptr;
  PolygonBatch* batch = BatchFor(points);
  if (style.CarriesStyle()) {
    PolygonStyleItem item;
    item.style_id = style.style_id;
    item.value = value;
    item.style_word = style.style_word;
    item.flag = style.flags[0];
    // The colour word is unpacked from the high byte down: 0x11223344 becomes 0x11, 0x22, 0x33,
    // 0x44.
    item.color[0] = static_cast<uint8_t>(style.color >> 24);
    item.color[1] = static_cast<uint8_t>(style.color >> 16);
    item.color[2] = static_cast<uint8_t>(style.color >> 8);
    item.color[3] = static_cast<uint8_t>(style.color);
    item.second_flag = style.flags[1];
    item.level_word = style.level_word;
    // BatchFor may just have appended a batch, so the position is read after that call; the batch
    // in use is the last one.
    item.batch = static_cast<int32_t>(batches_.size() - 1);
    // Has to be read before AddPolygon raises the count. It is the pending estimate, not an index
    // count taken from finished triangles.
    item.first_index = batch->PendingIndexCount();
    style_items_.push_back(item);
  }
  return batch->AddPolygon(rings) ? batch : nullptr;
}

PolygonBatch* BmdPolygonSubResource::GetPolygonBatch(size_t index) const {
  return index < batches_.size() ? batches_[index].get() : nullptr;
}

void BmdPolygonSubResource::SetStyleValues(int32_t record_count, int32_t order_word, int32_t style_index) {
  record_count_ = record_count;
  order_word_ = order_word;
  style_index_ = style_index;
}

uint32_t BmdPolygonSubResource::MakeKey(int32_t type, float min_level, float max_level) {
  // Negative levels become 0 and fractions are cut off, so 15.7 is stored as 15. The clamp matters
  // because converting a negative float to an unsigned integer is undefined. Values wider than the
  // mask lose their high bits instead of spilling into the neighbouring field.
  const uint32_t min_bits = static_cast<uint32_t>(std::max(0.0f, min_level)) & kKeyLevelMask;
  const uint32_t max_bits = static_cast<uint32_t>(std::max(0.0f, max_level)) & kKeyLevelMask;
  return (min_bits << kKeyMinLevelShift) | (max_bits << kKeyMaxLevelShift) |
         ((static_cast<uint32_t>(type) & kKeyTypeMask) << kKeyTypeShift);
}

void BmdPolygonSubResource::SetAttributeValues(const uint32_t values[3]) {
  for (int i = 0; i < 3; ++i) attributes_[i] = values[i];
}

bool BmdPolygonSubResource::SameLevelRange(float min_level, float max_level) const {
  return std::abs(min_level_ - min_level) <= kLevelRangeEpsilon &&
         std::abs(max_level_ - max_level) <= kLevelRangeEpsilon;
}

void BmdPolygonSubResource::GrowRunning(float min_value, float max_value) {
  // A minimum above the maximum means nothing has been recorded yet, so the first values replace
  // the pair rather than being mixed with its starting values of 1 and -1.
  if (running_min_ > running_max_) {
    running_min_ = min_value;
    running_max_ = max_value;
    return;
  }
  running_min_ = std::min(running_min_, min_value);
  running_max_ = std::max(running_max_, max_value);
}

void BmdPolygonSubResource::SetLevelRange(float min_level, float max_level) {
  min_level_ = min_level;
  max_level_ = max_level;
}

void BmdPolygonSubResource::GetAttributeWords(uint32_t out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = attributes_[i];
}

vitrel::SmartPtr<LayoutStyleTable> BmdPolygonSubResource::FindStyleTable(int32_t fallback_style_id) {
  (void)fallback_style_id;
  return table_;
}

int32_t BmdPolygonSubResource::GetSubResourceType() const {
  // Reads back the type field that MakeKey packed, so the answer is 0 until SetKey has been called
  // with a key.
  return static_cast<int32_t>((key_ >> kKeyTypeShift) & kKeyTypeMask);
}

RenderBatchSet* BmdPolygonSubResource::BatchSet() const {
  // A set given through SetBatchSet takes precedence; otherwise it comes from the grid resource,
  // if that is a standard grid. A null resource_ also ends in null, since dynamic_cast passes null
  // through.
  if (batch_set_ != nullptr) return batch_set_;
  auto* standard = dynamic_cast<StandardGridResource*>(resource_);
  return standard != nullptr ? standard->GetBatchSet() : nullptr;
}

bool BmdPolygonSubResource::FillRenderData(size_t batch, EffectRenderData* data) const {
  const PolygonBatch* chunk = GetPolygonBatch(batch);
  if (chunk == nullptr) return false;
  return FillRenderData(batch, 0, chunk->IndexCount(), data);
}

bool BmdPolygonSubResource::FillRenderData(size_t batch, uint32_t first_index, uint32_t index_count,
                                           EffectRenderData* data) const {
  const PolygonBatch* chunk = GetPolygonBatch(batch);
  // Comparing first_index before subtracting it keeps the unsigned difference from wrapping. For
  // 30 indexes, first 24 with count 6 is accepted and first 24 with count 9 is refused.
  if (chunk == nullptr || data == nullptr || index_count == 0 || first_index > chunk->IndexCount() ||
      index_count > chunk->IndexCount() - first_index) {
    return false;
  }
  auto render_batch = vitrel::MakeSmart<RenderBatch>();
  render_batch->vertex_offset = static_cast<uint32_t>(chunk->vertex_offset);
  render_batch->vertex_stride = kPolygonVertexBytes;
  // index_offset is in bytes while ranges count indexes: an offset of 120 bytes gives base 60, and
  // first_index 6 then starts at 66. The vertex offset above stays in bytes.
  const uint32_t base = static_cast<uint32_t>(chunk->index_offset) / static_cast<uint32_t>(sizeof(uint16_t));
  render_batch->ranges = {{vitrel::kPrimitiveTriangles, base + first_index, index_count}};
  data->batches = {render_batch};
  const float* bounds = chunk->Bounds();
  // Without bounds the caller's box is left as it was. With them, x and y move to world units in
  // double, so large origins do not cost the float bounds their precision; z has no origin and is
  // copied.
  if (chunk->HasBounds()) {
    data->box[0] = origin_x_ + bounds[0];
    data->box[1] = origin_y_ + bounds[1];
    data->box[2] = bounds[2];
    data->box[3] = origin_x_ + bounds[3];
    data->box[4] = origin_y_ + bounds[4];
    data->box[5] = bounds[5];
  }
  data->textured = 0;
  return true;
}

// Adds to the caller's totals, so several sub-resources can be summed. Polygons still waiting for
// Finalize contribute nothing.
void BmdPolygonSubResource::AddSizes(int32_t& vertex_bytes, int32_t& index_bytes) const {
  for (const auto& batch : batches_) {
    vertex_bytes += static_cast<int32_t>(batch->Vertices().size() * sizeof(float));
    index_bytes += static_cast<int32_t>(batch->Indexes().size() * sizeof(uint16_t));
  }
}

bool BmdPolygonSubResource::MergeInto(ExpansionParameter* parameter) {
  if (parameter == nullptr) return false;
  for (const auto& batch : batches_) {
    const std::vector<float>& vertices = batch->Vertices();
    const std::vector<uint16_t>& indexes = batch->Indexes();
    const size_t vertex_size = vertices.size() * sizeof(float);
    const size_t index_size = indexes.size() * sizeof(uint16_t);
    // Each batch remembers where its own bytes went, as all batches share the same two staging
    // buffers. Indexes stay relative to their batch, which is why the vertex offset has to travel
    // with them.
    batch->vertex_offset = CopyToStaging(parameter->vertices, vertices.empty() ? nullptr : vertices.data(), vertex_size,
                                         static_cast<uint32_t>(vertex_size));
    batch->index_offset = CopyToStaging(parameter->indexes, indexes.empty() ? nullptr : indexes.data(), index_size,
                                        static_cast<uint32_t>(index_size));
  }
  return true;
}

void BmdPolygonSubResource::PrepareLayout(MapLayoutParameter* parameter, LayoutRenderStyle* style, int32_t zoom) {
  (void)zoom;
  // Done before the parameter check, so the style is reset even when there is no state to fill.
  if (style != nullptr) style->SetGridValue(0);
  if (parameter == nullptr || parameter->state == nullptr) return;
  parameter->first_word = 0;
  parameter->state->render_style = style;
  parameter->state->batch_key = key_;
  parameter->state->origin_x = origin_x_;
  parameter->state->origin_y = origin_y_;
}

// ---------------------------------------------------------------------------
// BmdPolygonBatchSubResource

BmdPolygonBatchSubResource::BmdPolygonBatchSubResource(int32_t origin_x, int32_t origin_y)
    : BmdPolygonSubResource(origin_x, origin_y, 1) {
  pairs_.max_load_factor(1.0f);
}

BmdPolygonBatchSubResource::~BmdPolygonBatchSubResource() = default;

void BmdPolygonBatchSubResource::UpdateLevelRange(int32_t level, float min_level, float max_level) {
  // The flag is needed because the fields start at 0: taking the minimum straight away would pin
  // the lower level at 0. Calls with levels 12, 9 and 14 give the pair (9, 14).
  if (!level_set_) {
    level_pair_[0] = level_pair_[1] = level;
    level_set_ = true;
    min_level_ = min_level;
    max_level_ = max_level;
    return;
  }
  level_pair_[0] = std::min(level_pair_[0], level);
  level_pair_[1] = std::max(level_pair_[1], level);
  min_level_ = std::min(min_level_, min_level);
  max_level_ = std::max(max_level_, max_level);
}

void BmdPolygonBatchSubResource::RegisterStylePair(uint64_t pair, int32_t slot, int32_t style_index,
                                                   LayoutStyleTable* table) {
  PolygonStyleKeyInfo info;
  info.style_pair = pair;
  info.slot = slot;
  info.style_index = style_index;
  // The table is stored only when the pair was really inserted, so a repeated registration cannot
  // combine the first slot and index with a later table.
  if (pairs_.emplace(pair, info).second) pair_tables_[pair] = table;
}

vitrel::SmartPtr<LayoutStyleTable> BmdPolygonBatchSubResource::FindPairTable(uint64_t pair) const {
  auto found = pair_tables_.find(pair);
  return found != pair_tables_.end() ? found->second : nullptr;
}

void BmdPolygonBatchSubResource::ReplacePairTable(uint64_t pair, LayoutStyleTable* table) {
  auto found = pair_tables_.find(pair);
  if (found != pair_tables_.end() && table != nullptr) found->second = table;
}

const PolygonStyleKeyInfo* BmdPolygonBatchSubResource::FindStylePair(uint64_t pair) const {
  auto found = pairs_.find(pair);
  return found != pairs_.end() ? &found->second : nullptr;
}

PolygonBatch* BmdPolygonBatchSubResource::AddPairPolygon(uint64_t pair, int32_t value, float min_level, float max_level,
                                                         const PolygonRing& ring) {
  return AddPairPolygon(pair, value, min_level, max_level, PolygonRings{ring});
}

PolygonBatch* BmdPolygonBatchSubResource::AddPairPolygon(uint64_t pair, int32_t value, float min_level, float max_level,
                                                         const PolygonRings& rings) {
  const size_t points = UsablePoints(rings);
  if (points == 0 || points > static_cast<size_t>(kPolygonBatchMaxVertices)) return nullptr;
  PolygonBatch* batch = BatchFor(points);
  const int32_t block = static_cast<int32_t>(batches_.size() - 1);
  // The number the polygon is about to get within its batch, so it is read before AddPolygon
  // increases the count.
  const uint32_t polygon_number = static_cast<uint32_t>(batch->PolygonCount());
  if (!batch->AddPolygon(rings)) return nullptr;
  // A run continues only while pair, batch, value and both levels match the last one exactly.
  // Pairs added as A, A, B, A give three runs, since the last A is not adjacent to the first two
  // and one index range could not cover them without B.
  if (pending_.empty() || pending_.back().info.style_pair != pair || pending_.back().info.buffer_block != block ||
      pending_.back().info.value != value || pending_.back().info.min_level != min_level ||
      pending_.back().info.max_level != max_level) {
    PendingRange range;
    range.info.style_pair = pair;
    range.info.value = value;
    range.info.buffer_block = block;
    range.info.min_level = min_level;
    range.info.max_level = max_level;
    range.first_polygon = polygon_number;
    pending_.push_back(range);
  }
  // Counts the polygon for a new run as well as a continued one, as a new run starts with a count
  // of 0.
  pending_.back().polygon_count++;
  return batch;
}

// Starts from an empty list and leaves pending_ in place, so calling it again does not duplicate
// ranges.
void BmdPolygonBatchSubResource::BuildRanges() {
  if (batches_.empty()) return;
  std::vector<StyleKeyIboInfo>& ranges = batches_.front()->style_ranges;
  ranges.clear();
  for (const PendingRange& pending : pending_) {
    const PolygonBatch* batch = GetPolygonBatch(static_cast<size_t>(pending.info.buffer_block));
    if (batch == nullptr) continue;
    const std::vector<uint32_t>& counts = batch->PolygonIndexCounts();
    // A batch the merge skipped was not finalised and has no counts; its runs are dropped here
    // instead of reading past the end of the list.
    if (static_cast<size_t>(pending.first_polygon) + pending.polygon_count > counts.size()) continue;
    StyleKeyIboInfo info = pending.info;
    uint32_t start = 0;
    // Sums the indexes of the polygons before the run, then those of the run itself. With counts
    // 6, 3, 9 and a run of two polygons from number 1, the start is 6 and the count 12. A refused
    // polygon adds 0.
    for (uint32_t i = 0; i < pending.first_polygon; ++i) start += counts[i];
    uint32_t count = 0;
    for (uint32_t i = 0; i < pending.polygon_count; ++i) count += counts[pending.first_polygon + i];
    info.first_start = start;
    info.first_count = count;
    ranges.push_back(info);
  }
}

EffectParamBufferBase* BmdPolygonSubResource::AreaParamBuffer() {
  // Adopt takes over the reference that comes with the new buffer instead of adding another.
  if (!param_buffer_) param_buffer_ = vitrel::SmartPtr<EffectParamBufferBase>::Adopt(CreateAreaParamBuffer());
  return param_buffer_.Get();
}

void BmdPolygonSubResource::UpdateAreaParams(vitrel::Framework* framework) {
  if (!param_buffer_ || framework == nullptr) return;
  EffectUpdaterParam update;
  update.framework = framework;
  update.origin_x = origin_x_;
  update.origin_y = origin_y_;
  param_buffer_->UpdateWriteBlock(&update);
  // Publishing has to follow the write, so that readers of the newest published block get this
  // frame's values.
  param_buffer_->Publish();
}

const std::vector<StyleKeyIboInfo>* BmdPolygonBatchSubResource::StyleRanges() const {
  if (batches_.empty()) return nullptr;
  // Points into the first batch, so the contents change whenever BuildRanges runs.
  return &batches_.front()->style_ranges;
}

int32_t BmdPolygonBatchSubResource::GetSubResourceType() const { return kSubResourcePolygonBatch; }

// ---------------------------------------------------------------------------
// CZvBmdPolygonMerge

void CZvBmdPolygonMerge::SetEffectSource(PolygonEffectSource source) {
  std::lock_guard<std::mutex> guard(g_merge_lock);
  g_effect_source = source;
}

void CZvBmdPolygonMerge::SetRenderModeSource(PolygonRenderModeSource source) {
  std::lock_guard<std::mutex> guard(g_merge_lock);
  g_render_mode_source = source;
}

int32_t CZvBmdPolygonMerge::ChooseEffectId(vitrel::Framework* framework, int32_t record_effect_id) {
  PolygonRenderModeSource source;
  {
    std::lock_guard<std::mutex> guard(g_merge_lock);
    source = g_render_mode_source;
  }
  // The render mode word is the one of the view's frame gate (2 running,
  // 4 suspended, 8 stopped). The framework keeps no link to its view's
  // gate, and no view of the engine suspends or stops its render half, so
  // without a source the word is the running one every view has (2); a
  // source answers it per framework where a host does stop rendering.
  const int32_t mode = source != nullptr ? source(framework) : kRenderModeRunning;
  return mode == kPolygonFlatRenderMode ? kPolygonFlatEffectId : record_effect_id;
}

vitrel::SmartPtr<vitrel::RefCounted> CZvBmdPolygonMerge::FindEffect(vitrel::Framework* framework, int32_t effect_id,
                                                                    int32_t variant) {
  PolygonEffectSource source;
  {
    std::lock_guard<std::mutex> guard(g_merge_lock);
    source = g_effect_source;
  }
  // A source that is set replaces the creator completely: if it answers null, the creator is not
  // tried.
  if (source != nullptr) return source(framework, effect_id, variant);
  vitrel::SmartPtr<StyleObjectCreator> creator = StyleObjectCreator::Find(FindComponentTable(framework));
  if (!creator) return nullptr;
  return creator->CreateEffect(effect_id, variant, 0);
}

namespace {

bool HasEffectFactory(vitrel::Framework* framework) {
  if (StyleObjectCreator::Find(FindComponentTable(framework))) return true;
  std::lock_guard<std::mutex> guard(g_merge_lock);
  return g_effect_source != nullptr;
}

// Steps 1-6 of both merges for one batch; false when the batch was
// skipped (no effect).
bool MergeOneBatch(BmdPolygonSubResource* sub, PolygonBatch* batch, vitrel::Framework* framework,
                   int32_t record_effect_id, int32_t variant, const char* label) {
  // Cleared first and set again only at the very end, so a batch left early for want of an effect
  // reads as not merged.
  batch->merged = 0;
  VITREL_LOGI(kLogTagMerge, "%s styleRecord->m_effectId = %d", label, record_effect_id);
  const int32_t effect_id = CZvBmdPolygonMerge::ChooseEffectId(framework, record_effect_id);
  vitrel::SmartPtr<vitrel::RefCounted> effect = CZvBmdPolygonMerge::FindEffect(framework, effect_id, variant);
  // Leaves before Finalize, so the polygons of a skipped batch remain pending and it has no
  // vertices or indexes.
  if (!effect) return false;
  batch->Finalize();
  // Elements 2 and 5 are the lowest and highest z. If no vertex was produced the values are
  // inverted and leave an existing range unchanged.
  sub->GrowRunning(batch->Bounds()[2], batch->Bounds()[5]);
  batch->PlaceAt(sub->OriginX(), sub->OriginY());
  batch->effect_id = effect_id;
  // The effect was looked up only to make sure it exists; the batch keeps its id, not a reference.
  effect.Reset();
  batch->flag = EngineBool(framework, kBoolNewGeometryFlag) ? 1 : 0;
  batch->merged = 1;
  return true;
}

}  // namespace

void CZvBmdPolygonMerge::MergeBmd(BmdPolygonSubResource* sub, vitrel::Framework* framework) {
  if (sub == nullptr || sub->GetPolygonBatchCount() == 0 || !HasEffectFactory(framework)) return;
  BatchRenderState* state = sub->GetRenderState();
  const LayoutStyleRecord* record = state != nullptr ? state->GetStyleRecord() : nullptr;
  // Returning here leaves every batch unfinalised, with its merged byte as it was.
  if (record == nullptr || state->GetStyleTable() == nullptr) return;
  for (size_t i = 0; i < sub->GetPolygonBatchCount(); ++i) {
    PolygonBatch* batch = sub->GetPolygonBatch(i);
    batch->ResetBounds();
    batch->copied_flag = record->scale_flag;
    MergeOneBatch(sub, batch, framework, record->effect_type, kPolygonEffectArgument, "MergeBmd");
  }
}

void CZvBmdPolygonMerge::MergeBmdBatch(BmdPolygonSubResource* sub, vitrel::Framework* framework) {
  if (sub == nullptr || sub->GetPolygonBatchCount() == 0 || !HasEffectFactory(framework)) return;
  BatchRenderState* state = sub->GetRenderState();
  const LayoutStyleRecord* record = state != nullptr ? state->GetStyleRecord() : nullptr;
  // A missing record does not stop this variant, because its styles are registered per pair; the
  // unset type goes through ChooseEffectId like any other.
  const int32_t record_effect = record != nullptr ? record->effect_type : kEffectTypeUnset;
  float carried[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (size_t i = 0; i < sub->GetPolygonBatchCount(); ++i) {
    PolygonBatch* batch = sub->GetPolygonBatch(i);
    batch->ResetBounds();
    // Feeds in the bounds of all earlier batches after the reset. If batch 0 spans x 0 to 10 and
    // batch 1 spans 20 to 30, batch 1 ends with 0 to 30, and the last batch covers the whole
    // sub-resource.
    batch->GrowBounds(carried);
    batch->copied_flag = 0;
    MergeOneBatch(sub, batch, framework, record_effect, kPolygonEffectArgument, "MergeBmdBatch");
    // Copied even when the batch was skipped; its bounds are then just the carried ones, so the
    // chain is not broken.
    memcpy(carried, batch->Bounds(), sizeof carried);
  }
  // Must come after the loop, because the ranges are computed from the index counts Finalize
  // leaves in each batch.
  if (auto* variant = dynamic_cast<BmdPolygonBatchSubResource*>(sub)) variant->BuildRanges();
}

void CZvBmdPolygonMerge::Merge(BmdPolygonSubResource* sub, vitrel::Framework* framework) const {
  if (sub == nullptr) return;
  // The flag is fixed by the constructor, 1 for the batch variant and 0 for the plain
  // sub-resource, so it decides the path without a cast.
  if (sub->BatchFlag() != 0) {
    MergeBmdBatch(sub, framework);
  } else {
    MergeBmd(sub, framework);
  }
}

void CZvBmdPolygonMerge::MergeList(const std::vector<BmdPolygonSubResource*>& subs, vitrel::Framework* framework) {
  const CZvBmdPolygonMerge merge;
  for (BmdPolygonSubResource* sub : subs) {
    if (sub == nullptr) continue;
    merge.Merge(sub, framework);
  }
}

}  // namespace maco
