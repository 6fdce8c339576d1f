// Containers of area geometry built while a tile expands (merged area
// batches, indoor floor areas): a group owns geometry parts, a polygon
// batch node adds the source polygons and per-feature records that a tile
// expansion turns into parts (no expansion in this library does so: its
// users add the parts), and a merged polygon batch node adds a key map for
// such an expansion. When the tile's geometry is created, each
// part's CPU geometry moves into the tile's shared buffers or into GPU
// buffers of its own.
//
// Threads: filled on a loading thread before the node is published;
// created and released on the logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/meshes/mesh_accumulator.h"
#include "render/base/ref_counted.h"
#include "render/scene/bounded_node.h"

namespace vitrel {
class RenderGeometry;
class RenderSystem;
}  // namespace vitrel

namespace maco {

class RenderBatch;
class RenderBatchSet;

// What geometry creation is given: the tile's shared buffers, the render
// system for parts with buffers of their own, whether buffer writes happen
// at once (render thread) or are queued, and the keep flag of the shared
// variant.
struct GeometryCreateParameter {
  RenderBatchSet* buffer_set = nullptr;
  vitrel::RenderSystem* render_system = nullptr;
  bool immediate = false;
  bool keep = true;
};

class GeometryPart {
 public:
  // Takes a reference on `geometry` (CPU data until created).
  GeometryPart(uint8_t shared_buffer, uint8_t keep_copy, RenderBatch* geometry, uint8_t kind);
  // Releases both CPU geometries (their data included) and the GPU one.
  virtual ~GeometryPart();
  GeometryPart(const GeometryPart&) = delete;
  GeometryPart& operator=(const GeometryPart&) = delete;

  // With the shared-buffer byte: into the parameter's shared buffers; else
  // GPU buffers of its own. Then the keep-copy step. True.
  virtual bool CreateShared(const GeometryCreateParameter& parameter);
  // Releases the CPU data and references of the current and the spare
  // geometry. True.
  virtual bool Release();
  // With the shared-buffer byte and CPU data still held: the streams' bytes
  // and the index bytes.
  virtual void AddMemoryUsage(uint32_t* vertex_bytes, uint32_t* index_bytes) const;
  // Into the parameter's shared buffers (the CPU data is read, not moved),
  // then the keep-copy step: the old CPU geometry becomes the spare (keep
  // copy) or is released. True; a transfer the buffers refuse keeps the CPU
  // geometry for a later try.
  virtual bool Create(const GeometryCreateParameter& parameter);

  uint8_t SharedBuffer() const { return shared_buffer_; }
  uint8_t KeepCopy() const { return keep_copy_; }
  uint8_t Kind() const { return kind_; }
  // The CPU geometry (null once created and not kept).
  RenderBatch* GetCpuGeometry() const { return cpu_.Get(); }
  // The GPU geometry after creation, else null.
  vitrel::RenderGeometry* GetRenderGeometry() const { return geometry_.Get(); }
  RenderBatch* GetSpareGeometry() const { return spare_.Get(); }
  RenderBatchSet* BufferSet() const { return buffer_set_; }

 private:
  bool TransferShared(const GeometryCreateParameter& parameter);
  bool BuildOwnBuffers(const GeometryCreateParameter& parameter);
  void KeepCopyStep();

  uint8_t shared_buffer_;
  vitrel::SmartPtr<RenderBatch> cpu_;
  vitrel::SmartPtr<vitrel::RenderGeometry> geometry_;
  RenderBatchSet* buffer_set_ = nullptr;
  uint8_t keep_copy_;
  vitrel::SmartPtr<RenderBatch> spare_;
  uint8_t kind_;
};

class GeometryPartGroup : public vitrel::BoundedNode {
 public:
  GeometryPartGroup(uint8_t shared_buffer, uint8_t keep_copy);
  ~GeometryPartGroup() override;

  // A part with the group's two bytes over `geometry` (a reference taken);
  // nothing for null.
  void AddPart(RenderBatch* geometry);
  void AddPartOfKind(RenderBatch* geometry, uint8_t kind);

  // Once: every part's Create (or CreateShared); sets the created byte.
  virtual bool CreateShared(const GeometryCreateParameter& parameter);
  virtual bool Create(const GeometryCreateParameter& parameter);
  // Releases and deletes every part. True.
  virtual bool ReleaseParts();
  virtual bool IsCreated() const { return created_ != 0; }
  // With the shared-buffer byte, every part's figures.
  virtual void AddMemoryUsage(uint32_t* vertex_bytes, uint32_t* index_bytes) const;

  size_t PartCount() const { return parts_.size(); }
  GeometryPart* Part(size_t i) const { return i < parts_.size() ? parts_[i].get() : nullptr; }
  uint8_t KeepPolygons() const { return keep_polygons_; }
  void SetKeepPolygons(bool keep) { keep_polygons_ = keep ? 1 : 0; }

 protected:
  uint8_t shared_buffer_;
  uint8_t keep_copy_;
  uint8_t created_ = 0;
  uint8_t keep_polygons_ = 0;
  std::vector<std::unique_ptr<GeometryPart>> parts_;
};

class PolygonPartGroup : public GeometryPartGroup {
 public:
  PolygonPartGroup(uint8_t shared_buffer, uint8_t keep_copy) : GeometryPartGroup(shared_buffer, keep_copy) {}
  ~PolygonPartGroup() override;
};

// A begin and a current position of a reader over a polygon's data.
struct PolygonCursor {
  const void* begin = nullptr;
  const void* current = nullptr;
};

class PolygonPartList {
 public:
  PolygonPartList() = default;
  virtual ~PolygonPartList();
  PolygonPartList(const PolygonPartList&) = delete;
  PolygonPartList& operator=(const PolygonPartList&) = delete;

  void Add(std::unique_ptr<PolygonPart> part, bool bit, const PolygonCursor* cursor);
  // With owned parts: deletes them and sets the count to 0; then resets and
  // empties the cursor records. The bits are kept.
  void Clear();
  // False for an index outside the parts.
  bool GetPart(int32_t index, const PolygonPart** part, bool* bit) const;

  uint32_t Count() const { return count_; }
  size_t BitCount() const { return bits_.size(); }
  size_t CursorCount() const { return cursors_.size(); }
  bool OwnsParts() const { return owns_parts_ != 0; }

 private:
  std::vector<std::unique_ptr<PolygonPart>> parts_;
  uint32_t count_ = 0;
  std::vector<bool> bits_;
  std::vector<PolygonCursor> cursors_;
  uint8_t owns_parts_ = 0;
};

// A feature of a polygon batch node.
struct PolygonFeatureRecord {
  int64_t key = 0;
  int32_t value = 0;
  float first = 0.0f;
  float second = 0.0f;
};

class PolygonBatchNode : public PolygonPartGroup {
 public:
  // Shared-buffer byte 1, keep-copy byte 0.
  PolygonBatchNode();
  ~PolygonBatchNode() override;

  // Appends a copy of a non-empty polygon, its bit and the cursor record
  // when given; sets the owns-parts byte.
  void AddPolygon(const PolygonPart& polygon, bool bit, const PolygonCursor* cursor);
  // Appends (key, w, first, second) to the features and v to the values.
  void AddFeature(int64_t key, int32_t v, int32_t w, float first, float second);
  // Unless the keep-polygons byte is set: clears the polygons, the values
  // and the features.
  void ResetPolygons();

  const PolygonPartList& Polygons() const { return polygons_; }
  const std::vector<int32_t>& Values() const { return values_; }
  const std::vector<PolygonFeatureRecord>& Features() const { return features_; }

 private:
  PolygonPartList polygons_;
  std::vector<int32_t> values_;
  std::vector<PolygonFeatureRecord> features_;
  std::vector<uint8_t> spare_;
};

class MergedPolygonBatchNode : public PolygonBatchNode {
 public:
  MergedPolygonBatchNode();
  ~MergedPolygonBatchNode() override;

  // Per-key lists of an expansion (kept here, not read by this library).
  std::unordered_map<int64_t, std::vector<int32_t>>& KeyMap() { return key_map_; }

 private:
  std::unordered_map<int64_t, std::vector<int32_t>> key_map_;
};

}  // namespace maco
