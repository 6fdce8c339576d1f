/*
 * Gathers the mesh items of one indoor sub-resource, totals their bytes and copies them into
 * shared vertex and index blocks. ReportSizes and WriteData walk the same items and skip the same
 * unused parts, so blocks sized from the totals fit the data exactly. The writer's offsets carry
 * on from one sub-resource to the next. The batched shop variant overrides both steps: it passes
 * sizing on to its own batch and writes nothing into the blocks.
 */
#include "map_base/indoor/indoor_sub_resource.h"

#include <string.h>

#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/effect_param_buffer.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/indoor/indoor_shop_batch.h"

namespace maco {

namespace {

// Bytes of one part as the floor resource's blocks take it: positions and
// attributes as floats, triangle and outline indexes as 16-bit values.
void PartSizes(const IndoorMeshPart& part, uint32_t* vertex_bytes, uint32_t* index_bytes) {
  // WriteData skips unused parts too, so the totals must leave them out. A used part with 12
  // position floats, 8 attribute floats, 6 triangle and 8 outline indexes adds 80 vertex bytes and
  // 28 index bytes.
  if (!part.used) return;
  *vertex_bytes += static_cast<uint32_t>((part.positions.size() + part.attributes.size()) * sizeof(float));
  *index_bytes += static_cast<uint32_t>((part.indices.size() + part.outline_indices.size()) * sizeof(uint16_t));
}

// Subtracts instead of adding offset and length, since that sum could wrap around. With size 100
// and offset 90, a length of 20 fails because only 10 bytes remain.
bool Fits(size_t offset, size_t length, size_t size) { return offset <= size && length <= size - offset; }

}  // namespace

IndoorEffectHolder::IndoorEffectHolder(int32_t holder_kind) : kind(holder_kind) { member_by_key.max_load_factor(1.0f); }

IndoorEffectHolder::~IndoorEffectHolder() = default;

// Changes the key and row only; a list, record or queue from an earlier style stays until
// ResetStyle.
void IndoorEffectHolder::Init(uint16_t main, uint16_t sub, int32_t row) {
  main_key = main;
  sub_key = sub;
  index = row;
}

// Keeps the key, row and material, so the style can be looked up again under the same key.
void IndoorEffectHolder::ResetStyle() {
  list = nullptr;
  record = nullptr;
  queue.clear();
  queue_built = false;
}

IndoorSubResource::IndoorSubResource(int32_t kind, int32_t tile_x, int32_t tile_y)
    : kind_(kind), tile_x_(tile_x), tile_y_(tile_y) {
  // The other kinds keep the member's initial value of 0.
  if (kind == kIndoorKindShop || kind == kIndoorKindSide) value_ = kIndoorPartValueNone;
  holder_ = vitrel::MakeSmart<IndoorEffectHolder>(kind);
}

IndoorSubResource::~IndoorSubResource() = default;

// Null is dropped here because the loops over the items dereference them unchecked.
void IndoorSubResource::AddItem(IndoorMeshItem* item) {
  if (item != nullptr) items_.push_back(vitrel::SmartPtr<IndoorMeshItem>(item));
}

void IndoorSubResource::ReportSizes(uint32_t* vertex_bytes, uint32_t* index_bytes) const {
  uint32_t v = 0;
  uint32_t i = 0;
  for (const auto& item : items_) {
    for (const IndoorMeshPart& part : item->parts) PartSizes(part, &v, &i);
  }
  if (vertex_bytes != nullptr) *vertex_bytes += v;
  if (index_bytes != nullptr) *index_bytes += i;
}

// On false, parts before the failing one stay written and the offsets stand just past them.
bool IndoorSubResource::WriteData(IndoorBlockWriter* writer) const {
  if (writer == nullptr || writer->vertices == nullptr || writer->indexes == nullptr) return false;
  for (const auto& item : items_) {
    for (const IndoorMeshPart& part : item->parts) {
      if (!part.used) continue;
      const size_t floats = part.positions.size() + part.attributes.size();
      const size_t vertex_bytes = floats * sizeof(float);
      const size_t index_bytes = (part.indices.size() + part.outline_indices.size()) * sizeof(uint16_t);
      // Both blocks are checked before the first copy, so a part is written whole or not at all.
      if (!Fits(writer->vertex_offset, vertex_bytes, writer->vertices->size())) return false;
      if (!Fits(writer->index_offset, index_bytes, writer->indexes->size())) return false;
      uint8_t* v = writer->vertices->data() + writer->vertex_offset;
      if (!part.positions.empty()) memcpy(v, part.positions.data(), part.positions.size() * sizeof(float));
      if (!part.attributes.empty()) {
        // Attributes follow all the positions and are not interleaved: 12 position floats put them
        // 48 bytes into the part.
        memcpy(v + part.positions.size() * sizeof(float), part.attributes.data(),
               part.attributes.size() * sizeof(float));
      }
      uint8_t* out = writer->indexes->data() + writer->index_offset;
      for (uint32_t index : part.indices) {
        const uint16_t value = static_cast<uint16_t>(index);
        // memcpy needs no 16-bit alignment of the place in the byte block.
        memcpy(out, &value, sizeof(value));
        out += sizeof(value);
      }
      for (uint32_t index : part.outline_indices) {
        const uint16_t value = static_cast<uint16_t>(index);
        memcpy(out, &value, sizeof(value));
        out += sizeof(value);
      }
      writer->vertex_offset += vertex_bytes;
      writer->index_offset += index_bytes;
    }
  }
  return true;
}

IndoorShopBatchSubResource::IndoorShopBatchSubResource(uint64_t grid_key, int32_t tile_x, int32_t tile_y)
    : IndoorSubResource(kIndoorKindShop, tile_x, tile_y), grid_key_(grid_key) {}

IndoorShopBatchSubResource::~IndoorShopBatchSubResource() = default;

void IndoorShopBatchSubResource::ReportSizes(uint32_t* vertex_bytes, uint32_t* index_bytes) const {
  // Does not create a batch: until Batch() has been called, the totals stay as they were.
  if (batch_) batch_->ReportSizes(vertex_bytes, index_bytes);
}

bool IndoorShopBatchSubResource::WriteData(IndoorBlockWriter* writer) const {
  (void)writer;
  // True, so that a caller does not take the skipped write for a block that is too small.
  return true;
}

IndoorShopBatch* IndoorShopBatchSubResource::Batch() {
  if (!batch_) batch_ = std::make_unique<IndoorShopBatch>();
  return batch_.get();
}

vitrel::SmartPtr<IndoorSubResource> CreateIndoorSubResource(int32_t kind, int32_t tile_x, int32_t tile_y) {
  // The range test relies on the kinds being consecutive numbers, 1 to 5; 0 and 6 both give null.
  if (kind < kIndoorKindFloor || kind > kIndoorKindRoof) return nullptr;
  return vitrel::MakeSmart<IndoorSubResource>(kind, tile_x, tile_y);
}

vitrel::SmartPtr<IndoorShopBatchSubResource> CreateIndoorShopBatch(int32_t kind, uint64_t grid_key, int32_t tile_x,
                                                                   int32_t tile_y) {
  if (kind != kIndoorKindShop) return nullptr;
  return vitrel::MakeSmart<IndoorShopBatchSubResource>(grid_key, tile_x, tile_y);
}

}  // namespace maco
