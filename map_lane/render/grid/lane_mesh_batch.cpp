/*
 * Turns a batch's CPU bytes into GPU buffers and moves the byte counts along with them. Both
 * subclasses upload through CreateBuffers, and their uploads differ only in whether the index
 * bytes stay in memory; the base class uploads nothing.
 */
#include "map_lane/render/grid/lane_mesh_batch.h"

#include "map_lane/render/lane_batch_split.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"

namespace lane {

CZvLaneMeshBatch::CZvLaneMeshBatch() = default;

// Called from a destructor, ReleaseBuffers runs this class's version even for a subclass object.
CZvLaneMeshBatch::~CZvLaneMeshBatch() { ReleaseBuffers(); }

bool CZvLaneMeshBatch::Upload(vitrel::RenderSystem* renderSystem) {
  (void)renderSystem;
  return true;
}

void CZvLaneMeshBatch::ReleaseBuffers() {
  for (auto& items : m_drawItems) items.clear();
  m_vertexBuffer = nullptr;
  m_indexBuffer = nullptr;
  cpuBytes = 0;
  gpuBytes = 0;
  vertexCount = 0;
  indexCount = 0;
}

bool CZvLaneMeshBatch::CreateBuffers(vitrel::RenderSystem* renderSystem, bool keepIndexes) {
  if (renderSystem == nullptr) return false;
  // Each buffer is made only while missing, so a repeated call retries just the one that failed.
  if (!m_vertexBuffer && !vertexBytes.empty()) {
    m_vertexBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(renderSystem, vertexBytes.data(), static_cast<uint32_t>(vertexBytes.size()),
                                           kLaneBatchBufferUsage, kLaneBatchTraceId));
    // A buffer the render system could not create is asked for again at
    // the next upload; the CPU copy stays until then.
    if (m_vertexBuffer && !m_vertexBuffer->IsValid()) m_vertexBuffer = nullptr;
    if (m_vertexBuffer) {
      cpuBytes -= static_cast<int64_t>(vertexBytes.size());
      gpuBytes += static_cast<int64_t>(vertexBytes.size());
      // Swapping with an empty vector gives the memory back, which clear() would not do; the size
      // is read first because this line zeroes it.
      std::vector<uint8_t>().swap(vertexBytes);
    }
  }
  if (!m_indexBuffer && !indexBytes.empty()) {
    const uint8_t width = static_cast<uint8_t>(wideIndexes ? kLaneIndexWidth32 : kLaneIndexWidth16);
    m_indexBuffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(
        vitrel::CreateIndexBufferResource(renderSystem, indexBytes.data(), static_cast<uint32_t>(indexBytes.size()),
                                          kLaneBatchBufferUsage, width, kLaneBatchTraceId));
    if (m_indexBuffer && !m_indexBuffer->IsValid()) m_indexBuffer = nullptr;
    if (m_indexBuffer) {
      gpuBytes += static_cast<int64_t>(indexBytes.size());
      // Kept indexes count on both sides: 600 bytes add 600 to gpuBytes and leave cpuBytes alone.
      if (!keepIndexes) {
        cpuBytes -= static_cast<int64_t>(indexBytes.size());
        std::vector<uint8_t>().swap(indexBytes);
      }
    }
  }
  // A batch without vertex bytes or without index bytes gets no buffer for them and so answers
  // false.
  return m_vertexBuffer && m_indexBuffer;
}

bool CZvLaneSurfaceMeshBatch::Upload(vitrel::RenderSystem* renderSystem) { return CreateBuffers(renderSystem, true); }

bool CZvLaneModelMeshBatch::Upload(vitrel::RenderSystem* renderSystem) { return CreateBuffers(renderSystem, false); }

}  // namespace lane
