// Shop batches: up to 32 shops of a floor merged into shared geometries
// with 16-bit indexes, each shop's vertices carrying its colour slot
// (0..31), and the batch material that holds 32 colours per colour role.
// Colour overrides give overridden shops new slots after the batch's own
// ones and rewrite only their slot floats in the vertex buffers; geometry
// is never rebuilt for a colour change.
//
// Logic thread, except Upload and the GPU side of ApplyOverrides, which
// run where the render system's buffers may be touched (the render thread,
// or a test's GL thread).
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/indoor/indoor_floor_data.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "render/base/ref_counted.h"
#include "render/scene/bounded_node.h"

namespace vitrel {
class IndexBuffer;
class RenderSystem;
class VertexBuffer;
}  // namespace vitrel

namespace maco {

class IndoorEffectHolder;
class IndoorMeshItem;
class IndoorSubResource;

static_assert(kIndoorColorEntries == kStylePartColorCount, "a shop style has the five part colours");

// One merged geometry: interleaved float vertices (position, for the top
// part two more floats, then the slot), 16-bit indexes, and once uploaded
// its GPU buffers (the CPU copies are freed then).
struct IndoorShopGeometry {
  uint32_t floats_per_vertex = 0;
  uint32_t vertex_count = 0;
  uint32_t index_count = 0;
  // Triangles, or lines for an outline geometry.
  bool lines = false;
  uint32_t primitive_count = 0;
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertex_buffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> index_buffer;
  // First index of the geometry in its buffer.
  uint32_t base_offset = 0;
};

// A shop's ranges in the batch.
struct IndoorShopDrawRange {
  int32_t first = 0;
  int32_t count = 0;
  int32_t geometry = -1;
  // The vertices the range uses (for slot rewrites).
  uint32_t first_vertex = 0;
  uint32_t vertex_count = 0;
};

struct IndoorShopDrawRecord {
  int32_t changed = 0;
  int32_t own_slot = kIndoorNoSlot;
  uint64_t second_id = 0;
  uint64_t shop_id = 0;
  uint64_t override_key = 0;
  IndoorShopDrawRange parts[kIndoorShopParts];
};

class IndoorShopBatch : public vitrel::BoundedNode {
 public:
  IndoorShopBatch();
  ~IndoorShopBatch() override;

  // Adds every present part of `item` with colour slot `slot`, one draw
  // record per shop of the item. A part whose indexes point outside its
  // vertices, or that alone exceeds a geometry's room, is left out.
  void AddShop(int32_t slot, const IndoorMeshItem& item);
  // Creates the GPU buffers of every geometry once and fixes the draw
  // ranges. False without a render system or when a buffer fails (the
  // batch stays on the CPU then).
  bool Upload(vitrel::RenderSystem* render_system);
  bool IsUploaded() const { return uploaded_; }
  // Drops the GPU buffers (the batch draws nothing afterwards).
  void ReleaseGpuData();
  void GetMemoryUsage(int32_t* vertex_bytes, int32_t* index_bytes) const override;
  // Adds the vertex and index byte counters to the totals.
  void ReportSizes(uint32_t* vertex_bytes, uint32_t* index_bytes) const;

  // Applies an override set by second id (mode 2, every part) or shop id
  // (mode 3, the flat part); null removes every override. True when
  // anything changed.
  bool ApplyOverrides(int32_t mode, const IndoorStyleSet* set);

  const std::vector<IndoorShopGeometry>& Geometries(int32_t part) const { return geometries_[part]; }
  // The outline geometry of side geometry `index`.
  const std::vector<IndoorShopGeometry>& Outlines() const { return outlines_; }
  const std::vector<IndoorShopDrawRecord>& Records() const { return records_; }
  // The record of a shop id, or null.
  const IndoorShopDrawRecord* FindRecord(uint64_t shop_id) const;
  int32_t LastOwnSlot() const { return last_own_slot_; }
  uint32_t OverrideVersion() const { return override_version_; }
  // The colour slot of an override style key, or -1.
  int32_t OverrideSlot(uint64_t style_key) const;
  // Slots the material still has to load (style key -> slot) and the
  // override colours by key; the material update empties the first.
  std::unordered_map<uint64_t, int32_t>& PendingSlots() { return pending_slots_; }
  const std::unordered_map<uint64_t, IndoorShopStyle>& OverrideColors() const { return colors_; }
  // The slot float of vertex `vertex` of a geometry, read from the CPU copy
  // (before upload) or from the vertex buffer; -1 when out of range.
  float ReadSlot(int32_t part, int32_t geometry, uint32_t vertex) const;

 private:
  // The geometry of `part` that takes `vertices` more, made when none can.
  int32_t GeometryFor(int32_t part, uint32_t vertices);
  void AddPart(int32_t part, const IndoorMeshItem& item, int32_t slot, IndoorShopDrawRange* range);
  void WriteSlot(const IndoorShopDrawRecord& record, int32_t part, float slot);
  void RewriteShop(IndoorShopDrawRecord* record, int32_t mode);
  // The records an override entry of `mode` covers.
  void CollectEntries(int32_t mode, std::vector<std::pair<uint64_t, std::vector<size_t>>>* entries);

  bool uploaded_ = false;
  uint32_t vertex_bytes_ = 0;
  uint32_t index_bytes_ = 0;
  std::vector<IndoorShopGeometry> geometries_[kIndoorShopParts];
  std::vector<IndoorShopGeometry> outlines_;
  std::vector<IndoorShopDrawRecord> records_;
  std::unordered_map<uint64_t, size_t> by_shop_id_;
  std::unordered_map<uint64_t, std::vector<size_t>> by_second_id_;
  bool second_index_built_ = false;
  int32_t last_own_slot_ = kIndoorNoSlot;
  uint32_t override_version_ = 0;
  std::unordered_map<uint64_t, IndoorShopStyle> colors_;
  // Slots of the override keys in use, kept across versions so that a key
  // keeps its slot while shops use it.
  std::unordered_map<uint64_t, int32_t> key_slots_;
  std::unordered_map<uint64_t, int32_t> pending_slots_;
};

// The material of a shop batch (technique 1002): 32 colours for each of
// four colour roles.
class IndoorShopBatchMaterial : public vitrel::RefCounted {
 public:
  IndoorShopBatchMaterial();
  ~IndoorShopBatchMaterial() override;

  // Member colours of the batch holder by slot, then the pending override
  // slots of every batch among the sub-resource's batch.
  void Update(const IndoorEffectHolder& holder, IndoorShopBatch* batch);
  const float* Color(int32_t role, int32_t slot) const { return colors_[role][slot]; }
  int32_t TechniqueId() const { return kIndoorTechniqueParts; }
  // The five style colours of `slot` (a region's fill five times, a wall's
  // part colours); nothing for a slot outside the table.
  void SetSlotColors(int32_t slot, const uint32_t argb[kIndoorColorEntries]);

 private:
  void SetSlot(int32_t slot, const uint32_t argb[kIndoorColorEntries]);
  float colors_[kIndoorColorRoles][kIndoorShopSlots][4];
};

}  // namespace maco
