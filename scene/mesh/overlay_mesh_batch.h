// The overlay mesh batch: overlays that draw all their items at once let
// every item append its triangles to one batch of overlay meshes during the
// overlay's layout pass; a short-lived batch node then draws each mesh with
// one renderer. A batch lives for one layout pass. Logic thread only.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"
#include "scene/mesh/overlay_mesh_data.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

// The draw order key and buffer trace value the batching overlays use.
inline constexpr int32_t kOverlayMeshBatchDrawKey = 202901;
inline constexpr int32_t kOverlayMeshBatchTraceValue = 2682;
// The depth-stencil preset of the batch's renderers.
inline constexpr int32_t kOverlayMeshBatchDepthPreset = 7;
// Offset of the second attribute of a batch vertex (after the position).
inline constexpr uint32_t kOverlayMeshBatchSecondOffset = 12;

class OverlayMeshBatch {
 public:
  OverlayMeshBatch();
  virtual ~OverlayMeshBatch();
  OverlayMeshBatch(const OverlayMeshBatch&) = delete;
  OverlayMeshBatch& operator=(const OverlayMeshBatch&) = delete;

  // Appends one item's vertices and indexes (relative to its own first
  // vertex) to the first mesh with room. False, and nothing appended, when
  // no mesh takes the count, the stride differs from that mesh's, or an
  // index names no vertex of the item.
  bool append(const void* vertices, uint32_t vertexCount, uint32_t stride, const uint16_t* indexes,
              uint32_t indexCount);
  // The first unsealed mesh with room for `vertexCount` more vertices (a new
  // one when none has); null past what one mesh holds.
  OverlayMeshData* meshWithRoom(uint32_t vertexCount);

  const std::vector<std::unique_ptr<OverlayMeshData>>& meshes() const { return m_meshes; }

 private:
  std::vector<std::unique_ptr<OverlayMeshData>> m_meshes;
};

// Primitives drawn from `indexCount` indexes: count - 2 for strips, count / 3
// for triangle lists.
uint32_t OverlayMeshBatchPrimitives(int32_t primitive, uint32_t indexCount);

class OverlayMeshBatchNode : public vitrel::RefCounted {
 public:
  OverlayMeshBatchNode(int32_t drawKey, int32_t traceValue);
  ~OverlayMeshBatchNode() override;

  void setBatch(std::unique_ptr<OverlayMeshBatch> batch) { m_batch = std::move(batch); }
  // The camera's view-projection matrix (column-major) the meshes are drawn
  // with.
  void setViewProjection(const float matrix[16]);
  // Uploads and queues one renderer per mesh with vertices and indexes, in
  // the batch's order.
  virtual void layout(vitrel::LayoutParameter* layout);

  int32_t drawKey() const { return m_drawKey; }
  int32_t traceValue() const { return m_traceValue; }
  uint32_t queued() const { return m_queued; }

 private:
  std::unique_ptr<OverlayMeshBatch> m_batch;
  int32_t m_drawKey;
  int32_t m_traceValue;
  float m_viewProjection[16] = {};
  uint32_t m_queued = 0;
};

}  // namespace veld
