// The overlay mesh of the map components (lines, arrows, lane polylines):
// vertices of one fixed stride and 16-bit indexes appended in blocks, then
// uploaded once into a GPU vertex and index buffer, after which the CPU
// blocks are freed. A mesh holds at most 65,535 vertices (indexes
// 0..65,534). Beside the buffers it keeps what the scene components' mesh
// pieces write: the vertex type, the bounding box and the total line
// length, and a sealed flag that keeps further polylines out.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {
class IndexBuffer;
class RenderSystem;
class VertexBuffer;
}  // namespace vitrel

namespace veld {

class OverlayMeshData {
 public:
  static constexpr uint32_t kMaxVertices = 65535;
  // How appendIndexes treats a non-zero base.
  static constexpr int32_t kIndexModeOffset = 1;  // base added to every index
  static constexpr int32_t kIndexModeFan = 2;     // triangles of a fan moved to start at base
  // Buffer usage and trace ids of the upload.
  static constexpr uint32_t kBufferUsage = 0x800000;
  static constexpr int32_t kVertexTraceId = 2683;
  static constexpr int32_t kIndexTraceId = 22;

  OverlayMeshData();
  ~OverlayMeshData();
  OverlayMeshData(const OverlayMeshData&) = delete;
  OverlayMeshData& operator=(const OverlayMeshData&) = delete;

  // False for null data, no vertices, a stride other than the first call's
  // (or 0), or a total beyond kMaxVertices; also once uploaded.
  bool appendVertices(const void* data, uint32_t count, uint32_t stride);
  // False for null data or no indexes, for an index that would leave 16
  // bits, for a fan whose count is not a multiple of 3, and once uploaded.
  bool appendIndexes(const uint16_t* data, uint32_t count, uint32_t base, int32_t mode);
  // Room for `count` more vertices before the upload.
  bool canAppend(uint32_t count) const;
  // Once: the GPU buffers (sizes rounded up to four bytes), then the CPU
  // blocks are freed. False without vertices or indexes, a render system,
  // or when a buffer cannot be created (the CPU blocks stay).
  bool upload(vitrel::RenderSystem* context);

  uint32_t getVertexCount() const { return m_vertexCount; }
  uint32_t getIndexCount() const { return m_indexCount; }
  uint32_t getStride() const { return m_stride; }
  // Block sizes in bytes (0 after the upload).
  size_t getVertexCapacity() const { return m_vertices.capacity(); }
  size_t getIndexCapacity() const { return m_indexes.capacity() * sizeof(uint16_t); }
  const uint8_t* getVertexData() const { return m_vertices.empty() ? nullptr : m_vertices.data(); }
  const uint16_t* getIndexData() const { return m_indexes.empty() ? nullptr : m_indexes.data(); }
  bool isUploaded() const { return m_uploaded; }
  uint32_t getBaseVertex() const { return m_baseVertex; }
  uint32_t getBaseIndex() const { return m_baseIndex; }
  vitrel::VertexBuffer* getVertexBuffer() const { return m_vertexBuffer.Get(); }
  vitrel::IndexBuffer* getIndexBuffer() const { return m_indexBuffer.Get(); }

  // A sealed mesh takes no further polylines (the mesh cache passes it
  // over); its buffers stay as they are.
  void seal() { m_sealed = true; }
  bool isSealed() const { return m_sealed; }

  // The vertex code of the piece that filled the mesh (0 until one did).
  int32_t vertexType = 0;
  // Min x, min y, max x, max y of the points the pieces fed in.
  double bounds[4] = {0, 0, 0, 0};
  // The last cumulative distance of a distance line.
  double totalLength = 0;
  // How the indexes are drawn: 0 a triangle list, 1 a triangle strip.
  int32_t primitive = 0;

 private:
  std::vector<uint8_t> m_vertices;
  std::vector<uint16_t> m_indexes;
  uint32_t m_vertexCount = 0;
  uint32_t m_indexCount = 0;
  uint32_t m_stride = 0;
  uint32_t m_baseVertex = 0;
  uint32_t m_baseIndex = 0;
  bool m_uploaded = false;
  bool m_sealed = false;
  vitrel::SmartPtr<vitrel::VertexBuffer> m_vertexBuffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> m_indexBuffer;
};

// The arrow and lane components' name for the overlay mesh.
using ComponentMesh = OverlayMeshData;

}  // namespace veld
