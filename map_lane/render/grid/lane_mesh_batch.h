// The lane grid data objects: the GPU mesh batches a lane grid resource
// cuts its elements into. A batch holds the vertex bytes and the indexes of
// its elements (16-bit below 65,536 vertices, else 32-bit), their draw
// groups (one per draw key) and, once uploaded, a vertex and an index
// buffer of the render system.
//
// Threads: filled on the expand task's worker while the resource is in
// state 6; uploaded and released on the render thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_base/core/grid/grid_data_base.h"
#include "render/base/ref_counted.h"
#include "render/scene/renderer.h"

namespace vitrel {
class RenderSystem;
class VertexBuffer;
class IndexBuffer;
}  // namespace vitrel

namespace lane {

// The buffer usage and the GPU memory trace of lane batches.
inline constexpr uint32_t kLaneBatchBufferUsage = 0x200001;
inline constexpr int32_t kLaneBatchTraceId = 26;

// One draw state of a batch: the elements of one draw key.
struct LaneDrawGroup {
  uint64_t key = 0;
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  uint32_t position = 0;
  bool secondPass = false;
  uint8_t styleByte = 1;
  uint32_t centreIndex = 0;
  double boxMin[3] = {0.0, 0.0, 0.0};
  double boxMax[3] = {0.0, 0.0, 0.0};
  // Element record indexes of the group, in batch order.
  std::vector<uint32_t> elements;
};

class CZvLaneMeshBatch : public CZvGridDataBase {
 public:
  CZvLaneMeshBatch();
  ~CZvLaneMeshBatch() override;

  // Creates the missing GPU buffers from the CPU copies; true once both
  // exist (the base has nothing to create).
  virtual bool Upload(vitrel::RenderSystem* renderSystem);
  // Destroys both buffers and zeroes the counters and counts.
  virtual void ReleaseBuffers();

  // Vertex bytes and index bytes of the batch (CPU copies).
  std::vector<uint8_t> vertexBytes;
  std::vector<uint8_t> indexBytes;
  bool wideIndexes = false;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  // Byte offsets of the vertex blocks (0 when absent).
  uint32_t normalOffset = 0;
  uint32_t textureOffset = 0;
  uint32_t extraOffset = 0;
  uint32_t channelOffset = 0;
  bool hasNormals = false;
  bool hasFlag = false;
  // CPU and GPU bytes held.
  int64_t cpuBytes = 0;
  int64_t gpuBytes = 0;
  std::vector<LaneDrawGroup> groups;
  // Element record indexes of the batch.
  std::vector<uint32_t> elements;

  // The item cache of the batch's layout: the renderers of its first-pass
  // or second-pass draw groups, in group order (a slot may be empty). They
  // draw from the batch's buffers, so releasing the buffers drops them.
  std::vector<vitrel::SmartPtr<vitrel::Renderer>>& DrawItems(bool secondPass) {
    return m_drawItems[secondPass ? 1 : 0];
  }

  vitrel::VertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.Get(); }
  vitrel::IndexBuffer* GetIndexBuffer() const { return m_indexBuffer.Get(); }

 protected:
  bool CreateBuffers(vitrel::RenderSystem* renderSystem, bool keepIndexes);

  vitrel::SmartPtr<vitrel::VertexBuffer> m_vertexBuffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> m_indexBuffer;
  std::vector<vitrel::SmartPtr<vitrel::Renderer>> m_drawItems[2];
};

// The batches of full-mode resources: per-vertex channels that the fill
// sets, and a second (zeroed) copy of the indexes.
class CZvLaneSurfaceMeshBatch : public CZvLaneMeshBatch {
 public:
  // Vertex buffer from the vertex bytes (then freed), index buffer from the
  // indexes (kept).
  bool Upload(vitrel::RenderSystem* renderSystem) override;

  std::vector<float> floatChannels[4];
  std::vector<int32_t> intChannel;
  std::vector<uint8_t> secondIndexes;
};

// The batches of low-level navigation resources: two integer channels; the
// CPU indexes are freed once uploaded.
class CZvLaneModelMeshBatch : public CZvLaneMeshBatch {
 public:
  bool Upload(vitrel::RenderSystem* renderSystem) override;

  std::vector<int32_t> intChannels[2];
};

}  // namespace lane
