/*
 * Merges shops on the CPU into shared geometries whose vertices end in a colour slot float, then
 * copies them to GPU buffers. Draw records remember which vertices a shop uses, so an override
 * recolours it by rewriting slot floats, in the vectors before upload or in the vertex buffer
 * afterwards. ApplyOverrides turns style keys into slots and queues them; the material's Update
 * then loads their colours and empties the queue. Shops have to be added before Upload, because
 * once that has succeeded it returns at once when called again.
 */
#include "map_base/indoor/indoor_shop_batch.h"

#include <string.h>

#include <algorithm>

#include "map_base/indoor/indoor_mesh_item.h"
#include "map_base/mesh/color_argb.h"
#include "render/base/render_error_codes.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"

namespace maco {

namespace {

constexpr uint32_t kShopFloatsPerPosition = 3;
constexpr uint32_t kShopFloatsPerAttribute = 2;
constexpr uint32_t kIndexesPerLine = 2;
constexpr uint32_t kIndexesPerTriangleBatch = 3;

// The strides have to match what AddPart appends per vertex: 3 position floats, 2 attribute floats
// for the top part only, and 1 slot float, so 6 for the top part and 4 for the others.
uint32_t FloatsOf(int32_t part) { return part == kIndoorPartTop ? kIndoorBatchTopFloats : kIndoorBatchFloats; }

// True when every index of `indices` lies below `vertex_count`.
bool IndexesInside(const std::vector<uint32_t>& indices, uint32_t vertex_count) {
  for (uint32_t index : indices) {
    if (index >= vertex_count) return false;
  }
  return true;
}

// Outlines pass `with_vertices` as false: their indexes point into the side geometry's vertices,
// so they own no vertex buffer. An empty list makes no buffer and still counts as success. A
// buffer is stored in the geometry only once its Create has succeeded.
bool UploadGeometry(vitrel::RenderSystem* render_system, IndoorShopGeometry* geometry, bool with_vertices) {
  if (with_vertices && !geometry->vertices.empty()) {
    auto buffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(render_system->CreateVertexBuffer());
    if (!buffer) return false;
    vitrel::VertexBufferDesc desc;
    desc.size = static_cast<uint32_t>(geometry->vertices.size() * sizeof(float));
    uint8_t* data = reinterpret_cast<uint8_t*>(geometry->vertices.data());
    if (buffer->Create(desc, &data) != vitrel::kBufferOk) return false;
    geometry->vertex_buffer = buffer;
  }
  if (!geometry->indices.empty()) {
    auto buffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(render_system->CreateIndexBuffer());
    if (!buffer) return false;
    vitrel::IndexBufferDesc desc;
    desc.size = static_cast<uint32_t>(geometry->indices.size() * sizeof(uint16_t));
    desc.index_size = sizeof(uint16_t);
    uint8_t* data = reinterpret_cast<uint8_t*>(geometry->indices.data());
    if (buffer->Create(desc, &data) != vitrel::kBufferOk) return false;
    geometry->index_buffer = buffer;
  }
  return true;
}

}  // namespace

IndoorShopBatch::IndoorShopBatch() {
  by_shop_id_.max_load_factor(1.0f);
  by_second_id_.max_load_factor(1.0f);
}

IndoorShopBatch::~IndoorShopBatch() = default;

// First fit: an earlier geometry with room left is filled before a new one is made. The result is
// an index, and references into the list must be taken after this call, since push_back can move
// the elements.
int32_t IndoorShopBatch::GeometryFor(int32_t part, uint32_t vertices) {
  std::vector<IndoorShopGeometry>& list = geometries_[part];
  for (size_t g = 0; g < list.size(); ++g) {
    if (list[g].floats_per_vertex == 0) continue;
    if (list[g].vertex_count + vertices <= kIndoorBatchVertexLimit) return static_cast<int32_t>(g);
  }
  IndoorShopGeometry geometry;
  geometry.floats_per_vertex = FloatsOf(part);
  list.push_back(std::move(geometry));
  // Keeps outlines_ in step with the side geometries, so that index g names the matching pair in
  // both; AddPart relies on this.
  if (part == kIndoorPartSide) {
    IndoorShopGeometry outline;
    outline.lines = true;
    outlines_.push_back(std::move(outline));
  }
  return static_cast<int32_t>(list.size() - 1);
}

void IndoorShopBatch::AddPart(int32_t part, const IndoorMeshItem& item, int32_t slot, IndoorShopDrawRange* range) {
  const IndoorMeshPart& source = item.parts[part];
  const uint32_t count = source.VertexCount();
  // All checks come before anything is appended, so a rejected part leaves the geometries and byte
  // counters untouched and its range at geometry -1, which Upload and WriteSlot treat as absent.
  if (!source.IsPresent() || count > kIndoorBatchVertexLimit) return;
  if (!IndexesInside(source.indices, count) || source.indices.size() % kIndexesPerTriangleBatch != 0) return;
  const bool with_attributes = part == kIndoorPartTop;
  if (with_attributes && source.attributes.size() != static_cast<size_t>(count) * kShopFloatsPerAttribute) return;
  // Unusable outline indexes drop only the outline; the side part itself is still added.
  const bool with_outline =
      part == kIndoorPartSide && !source.outline_indices.empty() && IndexesInside(source.outline_indices, count);

  const int32_t g = GeometryFor(part, count);
  IndoorShopGeometry& geometry = geometries_[part][g];
  // Source indexes count from the part's own first vertex and are shifted by the vertices already
  // merged. With 100 vertices present, a 40-vertex part gets base 100, its index 5 becomes 105,
  // and its range covers vertices 100 to 139.
  const uint32_t base = geometry.vertex_count;
  const float slot_value = static_cast<float>(slot);
  geometry.vertices.reserve(geometry.vertices.size() + static_cast<size_t>(count) * geometry.floats_per_vertex);
  for (uint32_t v = 0; v < count; ++v) {
    const float* p = &source.positions[static_cast<size_t>(v) * kShopFloatsPerPosition];
    geometry.vertices.insert(geometry.vertices.end(), p, p + kShopFloatsPerPosition);
    if (with_attributes) {
      const float* a = &source.attributes[static_cast<size_t>(v) * kShopFloatsPerAttribute];
      geometry.vertices.insert(geometry.vertices.end(), a, a + kShopFloatsPerAttribute);
    }
    geometry.vertices.push_back(slot_value);
  }
  // Counted in indexes, not triangles or bytes, and read before the append below moves index_count
  // on.
  range->first = static_cast<int32_t>(geometry.index_count);
  range->count = static_cast<int32_t>(source.indices.size());
  range->geometry = g;
  range->first_vertex = base;
  range->vertex_count = count;
  for (uint32_t index : source.indices) geometry.indices.push_back(static_cast<uint16_t>(index + base));
  geometry.vertex_count += count;
  geometry.index_count = static_cast<uint32_t>(geometry.indices.size());
  geometry.primitive_count = geometry.index_count / kIndexesPerTriangleBatch;
  vertex_bytes_ += count * geometry.floats_per_vertex * static_cast<uint32_t>(sizeof(float));
  index_bytes_ += static_cast<uint32_t>(source.indices.size() * sizeof(uint16_t));

  // Uses the same base as the triangles, because the lines are drawn from the same side vertices.
  if (with_outline) {
    IndoorShopGeometry& outline = outlines_[g];
    for (uint32_t index : source.outline_indices) outline.indices.push_back(static_cast<uint16_t>(index + base));
    outline.index_count = static_cast<uint32_t>(outline.indices.size());
    outline.primitive_count = outline.index_count / kIndexesPerLine;
    index_bytes_ += static_cast<uint32_t>(source.outline_indices.size() * sizeof(uint16_t));
  }
}

// The item's vertices are merged once and its ranges copied into a record for each of its shops.
// An item with three shops thus has three records over the same vertices, and rewriting the slot
// through one recolours them all.
void IndoorShopBatch::AddShop(int32_t slot, const IndoorMeshItem& item) {
  IndoorShopDrawRange ranges[kIndoorShopParts];
  for (int32_t part = 0; part < kIndoorShopParts; ++part) AddPart(part, item, slot, &ranges[part]);
  for (const IndoorShopIds& ids : item.shops) {
    IndoorShopDrawRecord record;
    record.own_slot = slot;
    record.shop_id = ids.shop_id;
    record.second_id = ids.second_id;
    for (int32_t part = 0; part < kIndoorShopParts; ++part) record.parts[part] = ranges[part];
    records_.push_back(record);
    // Shops with these two ids still get a record, but FindRecord and overrides by shop id cannot
    // reach them. A repeated id points to the newest record. The map holds positions, since
    // pointers would break when records_ grows.
    if (ids.shop_id != kIndoorNoShopId && ids.shop_id != kIndoorAllOnesShopId) {
      by_shop_id_[ids.shop_id] = records_.size() - 1;
    }
  }
  // A later second-id look-up indexes the new records too.
  second_index_built_ = false;
  // Takes the slot of the latest call, not the highest so far. Override slots start right after
  // it, so shops have to be added in rising slot order to keep the two groups apart.
  last_own_slot_ = slot;
}

bool IndoorShopBatch::Upload(vitrel::RenderSystem* render_system) {
  if (uploaded_) return true;
  if (render_system == nullptr) return false;
  for (int32_t part = 0; part < kIndoorShopParts; ++part) {
    for (IndoorShopGeometry& geometry : geometries_[part]) {
      if (!UploadGeometry(render_system, &geometry, true)) return false;
    }
  }
  for (IndoorShopGeometry& outline : outlines_) {
    if (!UploadGeometry(render_system, &outline, false)) return false;
  }
  // Runs after the last step that can fail, so retrying a failed upload cannot add base_offset
  // twice.
  for (IndoorShopDrawRecord& record : records_) {
    for (int32_t part = 0; part < kIndoorShopParts; ++part) {
      IndoorShopDrawRange& range = record.parts[part];
      const int32_t list_size = static_cast<int32_t>(geometries_[part].size());
      if (range.geometry < 0 || range.geometry >= list_size) {
        range = IndoorShopDrawRange();
        continue;
      }
      range.first += static_cast<int32_t>(geometries_[part][range.geometry].base_offset);
    }
  }
  // The GPU holds the data now.
  for (int32_t part = 0; part < kIndoorShopParts; ++part) {
    for (IndoorShopGeometry& geometry : geometries_[part]) {
      // Swapping with an empty temporary frees the memory, whereas clear() would keep the
      // capacity. vertex_count stays, as the bounds checks in ReadSlot and WriteSlot still need
      // it.
      std::vector<float>().swap(geometry.vertices);
      std::vector<uint16_t>().swap(geometry.indices);
    }
  }
  for (IndoorShopGeometry& outline : outlines_) std::vector<uint16_t>().swap(outline.indices);
  uploaded_ = true;
  return true;
}

// uploaded_ is left as it is. After an upload the CPU copies are gone too, so Upload will not
// bring the buffers back, ReadSlot gives -1 and WriteSlot does nothing.
void IndoorShopBatch::ReleaseGpuData() {
  for (int32_t part = 0; part < kIndoorShopParts; ++part) {
    for (IndoorShopGeometry& geometry : geometries_[part]) {
      geometry.vertex_buffer = nullptr;
      geometry.index_buffer = nullptr;
    }
  }
  for (IndoorShopGeometry& outline : outlines_) outline.index_buffer = nullptr;
}

// Overwrites its outputs, while ReportSizes adds to them; either pointer may be null.
void IndoorShopBatch::GetMemoryUsage(int32_t* vertex_bytes, int32_t* index_bytes) const {
  if (vertex_bytes != nullptr) *vertex_bytes = static_cast<int32_t>(vertex_bytes_);
  if (index_bytes != nullptr) *index_bytes = static_cast<int32_t>(index_bytes_);
}

void IndoorShopBatch::ReportSizes(uint32_t* vertex_bytes, uint32_t* index_bytes) const {
  if (vertex_bytes != nullptr) *vertex_bytes += vertex_bytes_;
  if (index_bytes != nullptr) *index_bytes += index_bytes_;
}

// The pointer goes into records_, so it must not be kept across a later AddShop.
const IndoorShopDrawRecord* IndoorShopBatch::FindRecord(uint64_t shop_id) const {
  const auto found = by_shop_id_.find(shop_id);
  return found == by_shop_id_.end() ? nullptr : &records_[found->second];
}

// The number can lie at or beyond kIndoorShopSlots when more keys are in use than the table can
// hold, so callers have to check it.
int32_t IndoorShopBatch::OverrideSlot(uint64_t style_key) const {
  const auto found = key_slots_.find(style_key);
  return found == key_slots_.end() ? kIndoorNoSlot : found->second;
}

float IndoorShopBatch::ReadSlot(int32_t part, int32_t geometry, uint32_t vertex) const {
  if (part < 0 || part >= kIndoorShopParts) return -1.0f;
  const std::vector<IndoorShopGeometry>& list = geometries_[part];
  if (geometry < 0 || geometry >= static_cast<int32_t>(list.size())) return -1.0f;
  const IndoorShopGeometry& g = list[geometry];
  if (vertex >= g.vertex_count) return -1.0f;
  // The slot is the last float of its vertex: with a stride of 4, vertex 2 has it at 2 * 4 + 4 - 1
  // = 11, which is byte 44 in the buffer.
  const size_t at = static_cast<size_t>(vertex) * g.floats_per_vertex + g.floats_per_vertex - 1;
  if (!uploaded_) return g.vertices[at];
  if (!g.vertex_buffer) return -1.0f;
  const void* mapped = g.vertex_buffer->Map(vitrel::kBufferMapRead);
  if (mapped == nullptr) return -1.0f;
  float value = 0.0f;
  memcpy(&value, static_cast<const uint8_t*>(mapped) + at * sizeof(float), sizeof(float));
  g.vertex_buffer->Unmap();
  return value;
}

void IndoorShopBatch::WriteSlot(const IndoorShopDrawRecord& record, int32_t part, float slot) {
  const IndoorShopDrawRange& range = record.parts[part];
  if (range.geometry < 0 || range.geometry >= static_cast<int32_t>(geometries_[part].size())) return;
  IndoorShopGeometry& g = geometries_[part][range.geometry];
  // Written as a subtraction so that a large first_vertex plus vertex_count cannot wrap around;
  // the first test keeps the subtraction itself from going below zero. With 100 vertices, first 90
  // and count 20, 20 exceeds the 10 left and nothing is written.
  if (range.first_vertex > g.vertex_count || range.vertex_count > g.vertex_count - range.first_vertex) return;
  const uint32_t stride = g.floats_per_vertex;
  if (!uploaded_) {
    for (uint32_t v = range.first_vertex; v < range.first_vertex + range.vertex_count; ++v) {
      g.vertices[static_cast<size_t>(v) * stride + stride - 1] = slot;
    }
    return;
  }
  if (!g.vertex_buffer) return;
  // The slot floats lie one stride apart, so each needs its own 4-byte write; one larger write
  // would run over positions.
  for (uint32_t v = range.first_vertex; v < range.first_vertex + range.vertex_count; ++v) {
    const uint32_t offset = (v * stride + stride - 1) * static_cast<uint32_t>(sizeof(float));
    g.vertex_buffer->Write(offset, &slot, sizeof(float));
  }
}

void IndoorShopBatch::RewriteShop(IndoorShopDrawRecord* record, int32_t mode) {
  int32_t slot = record->own_slot;
  if (record->override_key != 0) {
    const int32_t override_slot = OverrideSlot(record->override_key);
    // A slot the material cannot hold leaves the shop in its own colour.
    if (override_slot < kIndoorShopSlots && override_slot > last_own_slot_) slot = override_slot;
  }
  // By shop id only part 0 is rewritten. Overrides therefore have to be removed with the mode that
  // applied them, or the other parts would keep the override slot.
  const int32_t parts = mode == kIndoorOverrideBySecondId ? kIndoorShopParts : 1;
  for (int32_t part = 0; part < parts; ++part) WriteSlot(*record, part, static_cast<float>(slot));
  record->changed = 0;
}

// Brings both modes to one form, an id with the records it covers: several for a second id,
// exactly one for a shop id. Records with second id 0 belong to no entry.
void IndoorShopBatch::CollectEntries(int32_t mode, std::vector<std::pair<uint64_t, std::vector<size_t>>>* entries) {
  entries->clear();
  if (mode == kIndoorOverrideBySecondId) {
    if (!second_index_built_) {
      by_second_id_.clear();
      for (size_t r = 0; r < records_.size(); ++r) {
        if (records_[r].second_id != 0) by_second_id_[records_[r].second_id].push_back(r);
      }
      second_index_built_ = true;
    }
    for (const auto& entry : by_second_id_) entries->push_back(entry);
  } else {
    for (const auto& entry : by_shop_id_) entries->push_back({entry.first, {entry.second}});
  }
}

bool IndoorShopBatch::ApplyOverrides(int32_t mode, const IndoorStyleSet* set) {
  if (mode != kIndoorOverrideBySecondId && mode != kIndoorOverrideByShopId) return false;
  // Removal puts each overridden shop back on its own slot and resets the version to 0. As the
  // version check below compares with that value, a set needs a non-zero version to be applied
  // afterwards.
  if (set == nullptr) {
    bool changed = false;
    for (IndoorShopDrawRecord& record : records_) {
      if (record.override_key == 0) continue;
      record.override_key = 0;
      RewriteShop(&record, mode);
      changed = true;
    }
    changed = changed || !colors_.empty() || !key_slots_.empty();
    colors_.clear();
    key_slots_.clear();
    pending_slots_.clear();
    override_version_ = 0;
    return changed;
  }
  if (set->version == override_version_) return false;
  override_version_ = set->version;

  // 1. New keys of the shops the set names; cleared keys of those it no
  // longer names.
  std::vector<std::pair<uint64_t, std::vector<size_t>>> entries;
  CollectEntries(mode, &entries);
  colors_.clear();
  for (const auto& entry : entries) {
    const auto found = set->shop_styles.find(static_cast<int64_t>(entry.first));
    for (size_t r : entry.second) {
      IndoorShopDrawRecord& record = records_[r];
      if (found != set->shop_styles.end()) {
        // A style key of 0 acts like a missing entry: the shop returns to its own slot and no
        // colour is stored. An unchanged key does not mark the record, which spares the buffer
        // writes.
        const uint64_t key = found->second.style_key;
        if (record.override_key != key) {
          record.override_key = key;
          record.changed = 1;
        }
        if (key != 0) colors_[key] = found->second;
      } else if (record.override_key != 0) {
        record.override_key = 0;
        record.changed = 1;
      }
    }
  }

  // 2. Slots after the own ones: keys that still have one keep it, new keys
  // take the lowest free slots in key order.
  for (auto it = key_slots_.begin(); it != key_slots_.end();) {
    it = colors_.count(it->first) != 0 ? std::next(it) : key_slots_.erase(it);
  }
  std::vector<uint64_t> keys;
  keys.reserve(colors_.size());
  for (const auto& entry : colors_) keys.push_back(entry.first);
  // colors_ has no defined order; sorting makes the slots handed out independent of hashing.
  std::sort(keys.begin(), keys.end());
  std::vector<bool> taken(kIndoorShopSlots, false);
  for (const auto& entry : key_slots_) {
    if (entry.second >= 0 && entry.second < kIndoorShopSlots) taken[entry.second] = true;
  }
  // With own slots 0 to 9 and a kept key on 11, two new keys get 10 and 12: the search starts at
  // 10, then steps over the taken 11.
  int32_t next = last_own_slot_ + 1;
  for (uint64_t key : keys) {
    if (key_slots_.count(key) != 0) continue;
    while (next < kIndoorShopSlots && taken[next]) ++next;
    // Once the 32 slots are used up, further keys get 32, 33 and so on. RewriteShop and the
    // material's Update both pass over such numbers.
    key_slots_[key] = next;
    if (next < kIndoorShopSlots) taken[next] = true;
    ++next;
  }
  // Queues every key in use, not just new ones, so a style whose colours changed under the same
  // key is loaded again even though its shops are not rewritten.
  pending_slots_ = key_slots_;

  // 3. Rewrite the changed shops.
  bool changed = false;
  // Has to follow the slot assignment, because RewriteShop looks the slot up in key_slots_.
  for (IndoorShopDrawRecord& record : records_) {
    if (record.changed == 0) continue;
    RewriteShop(&record, mode);
    changed = true;
  }
  return changed || !pending_slots_.empty();
}

// --- material -----------------------------------------------------------------------------

IndoorShopBatchMaterial::IndoorShopBatchMaterial() { memset(colors_, 0, sizeof(colors_)); }

IndoorShopBatchMaterial::~IndoorShopBatchMaterial() = default;

// Does no range check itself, so callers must pass a slot inside the table. kIndoorRoleColor picks
// which of the style's colours serves each role.
void IndoorShopBatchMaterial::SetSlot(int32_t slot, const uint32_t argb[kIndoorColorEntries]) {
  for (int32_t role = 0; role < kIndoorColorRoles; ++role)
    veld::ColorARGBToFloat4(argb[kIndoorRoleColor[role]], colors_[role][slot]);
}

void IndoorShopBatchMaterial::SetSlotColors(int32_t slot, const uint32_t argb[kIndoorColorEntries]) {
  if (slot < 0 || slot >= kIndoorShopSlots || argb == nullptr) return;
  SetSlot(slot, argb);
}

void IndoorShopBatchMaterial::Update(const IndoorEffectHolder& holder, IndoorShopBatch* batch) {
  const int32_t members = static_cast<int32_t>(holder.members.size());
  // A slot without a usable member keeps the colours it had, which are zeros until something sets
  // them.
  for (int32_t slot = 0; slot < kIndoorShopSlots; ++slot) {
    const auto found = holder.member_by_slot.find(slot);
    if (found == holder.member_by_slot.end() || found->second < 0 || found->second >= members) continue;
    const IndoorEffectHolder* member = holder.members[found->second].Get();
    const auto* style = member == nullptr ? nullptr : dynamic_cast<const IndoorPartStyle*>(member->record.Get());
    if (style != nullptr) SetSlot(slot, style->colors);
  }
  if (batch == nullptr) return;
  for (const auto& entry : batch->PendingSlots()) {
    const int32_t slot = entry.second;
    // The same bounds as in RewriteShop, so vertices and material agree on which overrides count
    // and the batch's own slots are not overwritten.
    if (slot >= kIndoorShopSlots || slot <= batch->LastOwnSlot()) continue;
    const auto colour = batch->OverrideColors().find(entry.first);
    if (colour == batch->OverrideColors().end()) continue;
    uint32_t argb[kIndoorColorEntries];
    for (int32_t c = 0; c < kIndoorColorEntries; ++c) argb[c] = colour->second.colors[c].argb;
    SetSlot(slot, argb);
  }
  // Skipped entries are dropped as well. The queue serves a single Update, so a second material
  // updated from the same batch would find it empty until the next ApplyOverrides fills it.
  batch->PendingSlots().clear();
}

}  // namespace maco
