/*
 * Joins many small polygons into a few vertex and index buffers. The public functions check their
 * arguments and run a loop over the items: each item is validated, room is made for it, its range
 * or placement is noted, and its bytes are appended, then completed in place with texture
 * coordinates and, in the indexed packing, a value. One BatchBuilder per call holds the open batch
 * and pushes it to the output list when the next item would not fit or the loop ends. The noted
 * positions are right only because they are read after room is made and before the append.
 */
#include "map_base/mesh/polygon_batch_packing.h"

#include <math.h>
#include <string.h>

#include <utility>

#include "map_base/mesh/mesh_memory.h"
#include "map_base/mesh/tile_batch_constants.h"
#include "render/base/log.h"

namespace maco {

namespace {

constexpr char kLogTagMaps[] = "maps";
constexpr int32_t kNoBatch = -1;

// `value` truncated toward zero to an int32 (0 for NaN, clamped at the
// ends of the range).
int32_t TruncToInt(double value) {
  // NaN is the one value unequal to itself. It and both ends are handled first because converting
  // a double outside the int32 range is undefined in C++.
  if (!(value == value)) return 0;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

float ReadFloat(const uint8_t* at) {
  // Copied bytewise, because a vertex is a run of raw bytes with no float objects or promised
  // alignment.
  float value;
  memcpy(&value, at, sizeof value);
  return value;
}

void WriteFloat(uint8_t* at, float value) { memcpy(at, &value, sizeof value); }

// True when the item can go into a batch: at most 65,535 vertices and index
// values that address its own vertices. Items without index data are not
// usable either (but are not logged).
bool UsableItem(const PolygonItem& item) {
  const uint16_t* indexes = item.GetIndexes();
  const int32_t index_count = item.GetIndexCount();
  if (indexes == nullptr || index_count <= 0) return false;
  const int32_t vertex_count = item.GetVertexCount();
  if (vertex_count < 0 || vertex_count > kMaxBatchVertices) {
    VITREL_LOGW(kLogTagMaps, "polygon of %d vertices left out", vertex_count);
    return false;
  }
  for (int32_t i = 0; i < index_count; ++i) {
    // With 4 vertices the values 0 to 3 pass; a 4 would point at the next item's vertices once the
    // batch base is added. An item of 0 vertices with index values fails here too, so a usable
    // item has at least one vertex.
    if (indexes[i] >= vertex_count) {
      VITREL_LOGW(kLogTagMaps, "polygon of %d vertices with index value %u left out", vertex_count, indexes[i]);
      return false;
    }
  }
  return true;
}

// The batch being filled: vertices of one stride and index values over
// them, closed into a tile batch of the output list.
class BatchBuilder {
 public:
  BatchBuilder(int32_t stride, TileBatchList* out) : stride_(stride), out_(out) {}

  int32_t vertex_count() const { return vertex_count_; }
  // Counted from the start of the open batch, as vertex_count() is; Close sets both back to 0.
  int32_t index_count() const { return static_cast<int32_t>(indexes_.size()); }
  // The index in the output list of the batch being filled.
  int32_t batch_index() const { return static_cast<int32_t>(out_->size()); }
  const vitrel::AABBox3d& box() const { return box_; }

  // Closes the current batch when `n` more vertices would pass the limit.
  void MakeRoomFor(int32_t n) {
    // With 65,000 vertices held, 535 more still fit and 536 close the batch. An empty batch is
    // left open, and since UsableItem caps an item at the same limit, it fits in a fresh batch.
    if (vertex_count_ > 0 && int64_t{vertex_count_} + n > kMaxBatchVertices) Close();
  }

  // Appends the item's vertices (written by the item at the stride) and its
  // index values moved by the vertices already in the batch; returns the
  // first new vertex.
  uint8_t* Append(const PolygonItem& item) {
    const int32_t n = item.GetVertexCount();
    const size_t start = vertices_.size();
    // The new bytes start as zeros, so whatever the item does not write stays 0 until the caller
    // fills it. The returned pointer holds only until the next Append or Close, as growth may move
    // the storage.
    vertices_.resize(start + static_cast<size_t>(n) * static_cast<size_t>(stride_));
    uint8_t* first = vertices_.data() + start;
    item.WriteVertices(first, stride_);
    const uint16_t* indexes = item.GetIndexes();
    const int32_t m = item.GetIndexCount();
    // Must be read before the count advances. With 4 vertices already in the batch, the item's
    // index 2 is stored as 6; MakeRoomFor beforehand keeps the sum within 16 bits.
    const uint16_t base = static_cast<uint16_t>(vertex_count_);
    indexes_.reserve(indexes_.size() + static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) indexes_.push_back(static_cast<uint16_t>(indexes[i] + base));
    vertex_count_ += n;
    return first;
  }

  // Grows the box by the positions of `n` vertices from `first`.
  void Bound(const uint8_t* first, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* v = first + static_cast<size_t>(i) * static_cast<size_t>(stride_);
      box_.ExpandByPoint(vitrel::Vector3d(ReadFloat(v), ReadFloat(v + 4), ReadFloat(v + 8)));
    }
  }

  void Close() {
    // Without vertices no batch is made, so closing twice, or after a loop that packed nothing,
    // adds nothing to the output list.
    if (vertex_count_ <= 0) return;
    auto batch = vitrel::MakeSmart<TileBatch>();
    batch->SetVertexData(stride_, std::move(vertices_), vertex_count_);
    batch->SetIndexData(std::move(indexes_));
    out_->push_back(std::move(batch));
    // A moved-from vector has no specified content, so both are replaced by empty ones before the
    // next batch starts.
    vertices_ = std::vector<uint8_t>();
    indexes_ = std::vector<uint16_t>();
    vertex_count_ = 0;
  }

 private:
  int32_t stride_;
  TileBatchList* out_;
  std::vector<uint8_t> vertices_;
  std::vector<uint16_t> indexes_;
  int32_t vertex_count_ = 0;
  // Not reset by Close: it spans the batches of the whole call, not just the open one.
  vitrel::AABBox3d box_;
};

void ApplyTexture(const PolygonPackParameter& parameter, uint8_t* first, int32_t count, int32_t stride,
                  int32_t uv_offset) {
  PolygonTextureCallback callback =
      parameter.texture_callback != nullptr ? parameter.texture_callback : TilePolygonTextureCoordinates;
  // Runs on the item's bytes already inside the batch, so a callback must write only the u, v
  // floats of these `count` slots.
  callback(first, count, stride, uv_offset, static_cast<float>(parameter.origin_x),
           static_cast<float>(parameter.origin_y));
}

// The plain and keyed packing.
vitrel::AABBox3d Pack(const std::vector<const PolygonItem*>& items, const PolygonPackParameter& parameter,
                      const std::vector<uint64_t>* keys, TileBatchList* out,
                      std::map<uint64_t, PolygonPlacement>* placements) {
  const int32_t stride = parameter.textured ? kPackedStrideTextured : kPackedStridePlain;
  BatchBuilder builder(stride, out);
  for (size_t i = 0; i < items.size(); ++i) {
    const PolygonItem* item = items[i];
    // Skipped items still use up their position `i`, which keeps (*keys)[i] in step with items[i].
    if (item == nullptr || !UsableItem(*item)) continue;
    const int32_t n = item->GetVertexCount();
    builder.MakeRoomFor(n);
    if (keys != nullptr && placements != nullptr) {
      PolygonPlacement placement;
      // MakeRoomFor may just have closed a batch, so these counts are read after it; before Append
      // they are exactly where the item will start.
      placement.first_vertex = builder.vertex_count();
      placement.vertex_count = n;
      placement.first_index = builder.index_count();
      placement.triangle_count = item->GetIndexCount() / kIndexesPerTriangle;
      // emplace does not overwrite, so a repeated key keeps its first placement although the later
      // item's geometry is packed as well.
      placements->emplace((*keys)[i], placement);
    }
    uint8_t* first = builder.Append(*item);
    if (parameter.textured) ApplyTexture(parameter, first, n, stride, kPackedUvOffset);
    builder.Bound(first, n);
  }
  builder.Close();
  return builder.box();
}

int32_t TextureOrigin(int64_t tile, int64_t reference) {
  // The difference is taken in 64 bits and only the remainder, between -255 and 255, is narrowed.
  // A tile 300 units past the reference gives 44, one 300 units before it gives -44.
  return static_cast<int32_t>((tile - reference) % kPolygonTextureModulus);
}

bool SameRangeValues(const float (&a)[2], const float (&b)[2]) {
  return fabsf(a[0] - b[0]) <= kDrawRangeValueTolerance && fabsf(a[1] - b[1]) <= kDrawRangeValueTolerance;
}

}  // namespace

void TilePolygonTextureCoordinates(uint8_t* vertices, int32_t count, int32_t stride, int32_t uv_offset, float origin_x,
                                   float origin_y) {
  if (vertices == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* v = vertices + static_cast<size_t>(i) * static_cast<size_t>(stride);
    // For x 10.7 and origin 44 this is 10 + 44 = 54, so u is 54 / 256 = 0.2109375. Truncation is
    // toward zero, so -0.5 counts as 0.
    const double x = trunc(static_cast<double>(ReadFloat(v))) + origin_x;
    const double y = trunc(static_cast<double>(ReadFloat(v + 4))) + origin_y;
    WriteFloat(v + uv_offset, static_cast<float>(TruncToInt(x)) / kPolygonTextureSpan);
    WriteFloat(v + uv_offset + 4, static_cast<float>(TruncToInt(y)) / kPolygonTextureSpan);
  }
}

vitrel::AABBox3d PackPolygonBatches(const std::vector<const PolygonItem*>& items, const PolygonPackParameter& parameter,
                                    TileBatchList* out) {
  if (out == nullptr) return vitrel::AABBox3d();
  return Pack(items, parameter, nullptr, out, nullptr);
}

vitrel::AABBox3d PackKeyedPolygonBatches(const std::vector<const PolygonItem*>& items, bool textured, int64_t tile_x,
                                         int64_t tile_y, const std::vector<uint64_t>& keys, TileBatchList* out,
                                         std::map<uint64_t, PolygonPlacement>* placements) {
  if (out == nullptr || placements == nullptr || keys.size() != items.size()) return vitrel::AABBox3d();
  PolygonPackParameter parameter;
  parameter.textured = textured;
  parameter.origin_x = TextureOrigin(tile_x, kPolygonTextureOriginX);
  parameter.origin_y = TextureOrigin(tile_y, kPolygonTextureOriginY);
  return Pack(items, parameter, &keys, out, placements);
}

vitrel::AABBox3d PackIndexedPolygonBatches(const std::vector<const PolygonItem*>& items,
                                           const std::vector<IndexedPolygonInput>& inputs,
                                           const PolygonPackParameter& parameter, TileBatchList* out,
                                           std::vector<int32_t>* batch_of_item, std::vector<PolygonDrawRange>* ranges) {
  if (out == nullptr || batch_of_item == nullptr || ranges == nullptr || inputs.size() != items.size()) {
    return vitrel::AABBox3d();
  }
  const int32_t stride = parameter.textured ? kIndexedStrideTextured : kIndexedStridePlain;
  BatchBuilder builder(stride, out);
  // The lists may already hold entries from earlier calls. These two marks keep such entries from
  // being merged into or rewritten below.
  const size_t first_range = ranges->size();
  const size_t first_item = batch_of_item->size();
  for (size_t i = 0; i < items.size(); ++i) {
    const PolygonItem* item = items[i];
    const IndexedPolygonInput& input = inputs[i];
    // A null or unusable item keeps 0 for both counts. It still gets its batch_of_item entry and
    // takes part in the ranges, so the entries line up with the items.
    int32_t n = 0;
    int32_t m = 0;
    if (item != nullptr && UsableItem(*item)) {
      n = item->GetVertexCount();
      m = item->GetIndexCount();
      builder.MakeRoomFor(n);
    }
    // Read after MakeRoomFor, because closing a batch moves this index on by one.
    const int32_t batch = builder.batch_index();
    batch_of_item->push_back(batch);
    PolygonDrawRange* previous = ranges->size() > first_range ? &ranges->back() : nullptr;
    // The comparison is with the values of the range's first item, which are not updated as it
    // grows, so small differences cannot add up along a run.
    if (previous != nullptr && previous->key == input.key && previous->batch_index == batch &&
        SameRangeValues(previous->range_values, input.range_values)) {
      // Items are appended in order, so the run stays contiguous: a range of 4 vertices and 6
      // index values followed by an item of 3 and 3 becomes 7 and 9.
      previous->vertex_count += n;
      previous->index_count += m;
    } else {
      PolygonDrawRange range;
      range.key = input.key;
      range.first_vertex = builder.vertex_count();
      range.vertex_count = n;
      range.first_index = builder.index_count();
      range.index_count = m;
      range.kind = kIndexedDrawRangeKind;
      range.batch_index = batch;
      range.range_values[0] = input.range_values[0];
      range.range_values[1] = input.range_values[1];
      ranges->push_back(range);
    }
    // Also keeps a null item from being dereferenced below.
    if (n == 0) continue;
    uint8_t* first = builder.Append(*item);
    const float value = static_cast<float>(input.value);
    for (int32_t v = 0; v < n; ++v) {
      // Fills the slot between z and u, which WriteVertices leaves out.
      WriteFloat(first + static_cast<size_t>(v) * static_cast<size_t>(stride) + kIndexedValueOffset, value);
    }
    if (parameter.textured) ApplyTexture(parameter, first, n, stride, kIndexedUvOffset);
    builder.Bound(first, n);
  }
  builder.Close();
  // Items of no vertices behind the last batch name a batch that was never
  // made.
  const int32_t made = static_cast<int32_t>(out->size());
  for (size_t i = first_item; i < batch_of_item->size(); ++i) {
    if ((*batch_of_item)[i] >= made) (*batch_of_item)[i] = kNoBatch;
  }
  for (size_t i = first_range; i < ranges->size(); ++i) {
    if ((*ranges)[i].batch_index >= made) (*ranges)[i].batch_index = kNoBatch;
  }
  return builder.box();
}

}  // namespace maco
