// Traffic lines of a tile: the traffic layer collects their geometry as
// parts of one TrafficBatchMesh whose parts share one vertex buffer and one
// index buffer. The mesh plans its render items once and keeps them until
// the traffic style or the traffic data change. Also the traffic mesh
// building rules (band widths, style keys, part hand-over).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/render_item_contract.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace maco {

// Material of the traffic line items.
inline constexpr int32_t kMaterialTrafficLine = 17;

// A traffic line item: the 3D traffic technique over the four streams of a
// traffic vertex. Its refresh reads the traffic parameter buffer's read
// block: progress = the block's progress when the item's scheme equals the
// block's state number (else 0), matrix B = the block's model-view-
// projection, and after the width the block's width scale, second scale
// and its last float.
class TrafficLineRenderer : public EffectRenderer {
 public:
  explicit TrafficLineRenderer(MaterialData* material);
  ~TrafficLineRenderer() override;

  MaterialParam* CreateRenderState() override;
  LineEffectMaterial* GetLineState();

  int32_t word = 0;
  int32_t scheme = -1;
  // The refresh's progress value.
  float progress = 0.0f;

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// One traffic line part: 36-byte vertices, 16-bit indexes.
struct TrafficPart {
  uint32_t vertex_count = 0;
  uint32_t vertex_byte_offset = 0;
  uint32_t index_count = 0;
  uint32_t index_byte_offset = 0;
  std::unique_ptr<uint8_t[]> vertices;
  std::unique_ptr<uint16_t[]> indexes;
};

// A build result of the traffic line builder that a part takes over.
struct TrafficBuildResult {
  uint32_t vertex_count = 0;
  std::unique_ptr<uint8_t[]> vertices;
  uint32_t index_count = 0;
  std::unique_ptr<uint16_t[]> indexes;
};

// The new part takes the result's counts and data; the result is left
// empty.
std::unique_ptr<TrafficPart> TakeTrafficPart(TrafficBuildResult* result);

// Where WriteBuffers writes: the shared vertex and index buffers and their
// running offsets. A write outside a buffer's capacity fails.
class TrafficBufferWriter {
 public:
  virtual ~TrafficBufferWriter() = default;
  virtual bool WriteVertices(uint32_t byte_offset, const void* data, uint32_t byte_count) = 0;
  virtual bool WriteIndexes(uint32_t byte_offset, const void* data, uint32_t byte_count) = 0;
  uint32_t vertex_offset = 0;
  uint32_t index_offset = 0;
};

// One planned traffic render item.
struct TrafficItemPlan {
  int32_t part = 0;
  uint32_t vertex_byte_offset = 0;
  int32_t stream_offsets[4] = {0, 0, 0, 0};
  int32_t stride = 0;
  int32_t first = 0;
  int32_t count = 0;
  float width = 0;
  float reference_width = 0;
  int32_t scheme = 0;
  uint64_t key = 0;
  uint64_t order = 0;
  int32_t flags = 0;
};

// What one item build reads of the engine and the owner.
struct TrafficBuildInput {
  float engine_float2 = 1.0f;
  int32_t scheme = 0;
  uint64_t grid_key = 0;
  uint32_t layout_flags = 0;
  int32_t pass_kind = 0;
  bool has_texture = false;
  bool has_parameter_buffer = false;
};

class TrafficBatchMesh : public vitrel::RefCounted {
 public:
  TrafficBatchMesh();
  ~TrafficBatchMesh() override;

  // Takes ownership of a part.
  void AddPart(std::unique_ptr<TrafficPart> part);
  const std::vector<std::unique_ptr<TrafficPart>>& Parts() const { return parts_; }

  // Adds every part's vertex count x 36 and index count x 2 to the counters.
  void AddSizes(uint64_t* vertex_bytes, uint64_t* index_bytes) const;
  // Writes every part with counts and data at the writer's running offsets
  // and frees the part's copies. False when a write fails (the part keeps
  // its data).
  bool WriteBuffers(TrafficBufferWriter* writer);

  // The items of one build, in part order; parts without counts are
  // skipped. Empty without texture or parameter buffer.
  std::vector<TrafficItemPlan> PlanItems(const TrafficBuildInput& input) const;

  // Rebuild test of a layout: the style changed (the cache takes the new
  // one), the owner reports a change, or no item is cached.
  bool NeedsRebuild(const void* traffic_style, bool owner_changed, bool cache_empty);

  // One layout: rebuilds the cached items when NeedsRebuild says so (with
  // the traffic buffer set, the traffic parameter buffer and texture 9;
  // none of them missing), then queues every cached item through the
  // fields' committer. Returns the number of items queued.
  size_t Layout(const EffectLayoutFields& fields, const TrafficBuildInput& input, const void* traffic_style,
                bool owner_changed, RenderBatchSet* buffers, EffectParamBufferBase* param_buffer,
                vitrel::Texture* texture);
  const std::vector<vitrel::SmartPtr<TrafficLineRenderer>>& CachedItems() const { return cached_; }

  void SetOrder(uint64_t order) { order_ = order; }
  uint64_t GetOrder() const { return order_; }
  float GetReferenceWidth() const { return reference_width_; }
  void SetReferenceWidth(float width) { reference_width_ = width; }
  // The 2D box (min x, min y, max x, max y); empty at construction.
  const double* Box() const { return box_; }
  void ExtendBox(double x, double y);
  bool BoxEmpty() const { return box_[0] > box_[2]; }

 private:
  std::vector<std::unique_ptr<TrafficPart>> parts_;
  double box_[4];
  float reference_width_ = 1.0f;
  const void* cached_style_ = nullptr;
  // The width scale (TrafficBuildInput::engine_float2) the cached items
  // were built with: a new one rebuilds them.
  float cached_scale_ = 0.0f;
  uint64_t order_ = 0;
  vitrel::SmartPtr<MaterialData> material_;
  std::vector<vitrel::SmartPtr<TrafficLineRenderer>> cached_;
};

// Band value of a traffic band index 1..6; 0 for any other index.
float TrafficBandValue(int32_t band);

// The three segment values the band rule gives the line builder.
struct TrafficSegmentValues {
  float gap = 0;
  float band = 0;
  float one = 1.0f;
};

// Band width rule: r = a / (b when b > 0, else a) x 0.125 (at most 0.75),
// gap = max(0.75 - r, 0), width = a x (1 - gap) / r x 0.5. False (width 0)
// when r is not positive (a <= 0).
bool TrafficBandWidth(int32_t band, float a, float b, float* out_width, TrafficSegmentValues* segment);

// The traffic style key record and its equality test.
struct TrafficStyleEntry {
  int32_t words[5] = {0, 0, 0, 0, 0};
};

struct TrafficStyleKey {
  uint8_t flag = 0;
  uint8_t marker = 16;
  float b = 0;
  float c = 0;
  int32_t word3 = 0;
  int32_t word2 = 0;
  int32_t word4 = 0;
  static TrafficStyleKey Make(const TrafficStyleEntry& entry, uint8_t flag, float b, float c);
  bool Matches(const TrafficStyleEntry* entry, uint8_t flag, float b, float c) const;
};

}  // namespace maco
