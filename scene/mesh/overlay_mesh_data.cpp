/*
 * Collects vertices and 16-bit indexes in memory and turns them into one vertex buffer and one
 * index buffer. The two arrays grow independently, so a caller notes the vertex count before
 * adding vertices and passes it as the base of the matching indexes. Upload is a one-way step:
 * once it succeeds the arrays are freed and both append methods refuse, while the counts and
 * stride stay readable for drawing.
 */
#include "scene/mesh/overlay_mesh_data.h"

#include <string.h>

#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"

namespace veld {

namespace {

constexpr uint8_t kMeshIndexSize16 = 2;

size_t MeshNextPowerOfTwo(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Bytes rounded up to a multiple of four.
uint32_t MeshAligned4(size_t bytes) { return static_cast<uint32_t>((bytes + 3) & ~static_cast<size_t>(3)); }

}  // namespace

OverlayMeshData::OverlayMeshData() = default;
OverlayMeshData::~OverlayMeshData() = default;

bool OverlayMeshData::appendVertices(const void* data, uint32_t count, uint32_t stride) {
  if (m_uploaded || data == nullptr || count == 0 || stride == 0) return false;
  if (m_stride != 0 && stride != m_stride) return false;
  if (count > kMaxVertices - m_vertexCount) return false;
  const size_t used = static_cast<size_t>(m_vertexCount) * stride;
  const size_t added = static_cast<size_t>(count) * stride;
  // Asks for one spare vertex before rounding up: 4 vertices of 12 bytes in an empty mesh want 60
  // bytes and reserve 64.
  const size_t wanted = MeshNextPowerOfTwo(stride + stride * (static_cast<size_t>(count) + m_vertexCount));
  if (m_vertices.capacity() < wanted) m_vertices.reserve(wanted);
  m_vertices.resize(used + added);
  memcpy(m_vertices.data() + used, data, added);
  m_stride = stride;
  m_vertexCount += count;
  return true;
}

bool OverlayMeshData::appendIndexes(const uint16_t* data, uint32_t count, uint32_t base, int32_t mode) {
  if (m_uploaded || data == nullptr || count == 0) return false;
  const bool fan = base != 0 && mode == kIndexModeFan;
  // A non-zero multiple of three also guarantees that data[1], read below, exists.
  if (fan && count % 3 != 0) return false;
  std::vector<uint32_t> out(data, data + count);
  if (base != 0 && mode == kIndexModeOffset) {
    for (uint32_t& i : out) i += base;
  } else if (fan) {
    // Each triangle starts at base; the others move by base - data[1] + 1.
    const int64_t shift = static_cast<int64_t>(base) - data[1] + 1;
    // With base 4, the indexes 0, 1, 2, 0, 2, 3 get a shift of 4 - 1 + 1 = 4 and become 4, 5, 6,
    // 4, 6, 7.
    for (uint32_t t = 0; t < count; t += 3) {
      out[t] = base;
      for (uint32_t k = 1; k < 3; ++k) {
        const int64_t moved = static_cast<int64_t>(data[t + k]) + shift;
        if (moved < 0) return false;
        out[t + k] = static_cast<uint32_t>(moved);
      }
    }
  }
  // Values are worked out in 32 bits and checked before the first push, so a refusal leaves
  // m_indexes untouched and the 16-bit cast below loses nothing.
  for (uint32_t i : out) {
    if (i > 0xFFFF) return false;
  }
  const size_t wanted = MeshNextPowerOfTwo(2 * static_cast<size_t>(count) + 2 * m_indexCount + 2) / sizeof(uint16_t);
  if (m_indexes.capacity() < wanted) m_indexes.reserve(wanted);
  for (uint32_t i : out) m_indexes.push_back(static_cast<uint16_t>(i));
  m_indexCount += count;
  return true;
}

bool OverlayMeshData::canAppend(uint32_t count) const { return !m_uploaded && count < kMaxVertices - m_vertexCount; }

bool OverlayMeshData::upload(vitrel::RenderSystem* context) {
  if (m_uploaded || context == nullptr || m_vertexCount == 0 || m_indexCount == 0) return false;
  const size_t vertexBytes = static_cast<size_t>(m_vertexCount) * m_stride;
  const size_t indexBytes = static_cast<size_t>(m_indexCount) * sizeof(uint16_t);
  // The padding is zero bytes: 3 indexes take 6 bytes and are sent as 8. Only the unpadded length
  // is copied, since the source holds no more.
  std::vector<uint8_t> vertices(MeshAligned4(vertexBytes), 0);
  memcpy(vertices.data(), m_vertices.data(), vertexBytes);
  std::vector<uint8_t> indexes(MeshAligned4(indexBytes), 0);
  memcpy(indexes.data(), m_indexes.data(), indexBytes);
  vitrel::SmartPtr<vitrel::VertexBuffer> vb =
      vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
          context, vertices.data(), static_cast<uint32_t>(vertices.size()), kBufferUsage, kVertexTraceId));
  if (!vb) return false;
  vitrel::SmartPtr<vitrel::IndexBuffer> ib = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(
      vitrel::CreateIndexBufferResource(context, indexes.data(), static_cast<uint32_t>(indexes.size()), kBufferUsage,
                                        kMeshIndexSize16, kIndexTraceId));
  // No member has changed yet, so after a failure the mesh still accepts appends and upload can be
  // tried again.
  if (!ib) return false;
  m_vertexBuffer = vb;
  m_indexBuffer = ib;
  m_baseVertex = 0;
  m_baseIndex = 0;
  m_uploaded = true;
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<uint8_t>().swap(m_vertices);
  std::vector<uint16_t>().swap(m_indexes);
  return true;
}

}  // namespace veld
