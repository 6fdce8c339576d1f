/*
 * Stores the vertex and index bytes of a mesh and turns them, with its sub-meshes, into the
 * streams, index data and draw parts of a render geometry. The vertex format code is first
 * expanded into stream layouts. These are then laid over one vertex buffer shared by the streams,
 * or over client pointers into the mesh's own block. In the client case the geometry only borrows
 * the blocks, so the mesh must outlive that use and keep its blocks unchanged.
 */
#include "render/system/mesh_data.h"

#include <string.h>

#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

constexpr uint32_t kMeshAttributeBits = kMeshTexCoord | kMeshNormal | kMeshColor;
constexpr uint32_t kMeshMaxStreams = 4;
constexpr uint16_t kMeshMaxPartTextures = 16;

}  // namespace

MeshTexture::MeshTexture() {}
MeshTexture::~MeshTexture() {}
MeshTexture::MeshTexture(const MeshTexture& other) : kind(other.kind), index(other.index), texture(other.texture) {}
MeshTexture& MeshTexture::operator=(const MeshTexture& other) {
  kind = other.kind;
  index = other.index;
  texture = other.texture;
  return *this;
}

MeshData::MeshData() {}

MeshData::~MeshData() = default;

// The old block is freed before the new data is read or adopted, so `data` must not point into the
// block being replaced.
bool MeshData::SetBlock(std::unique_ptr<uint8_t[]>* block, uint32_t* block_size, uint8_t* data, uint32_t size,
                        bool copy) {
  block->reset();
  if (copy) {
    if (data != nullptr && size > 0) {
      *block = std::make_unique<uint8_t[]>(size);
      memcpy(block->get(), data, size);
    }
  } else {
    block->reset(data);  // adopts the caller's new[] block
  }
  *block_size = size;
  return true;
}

bool MeshData::SetVertexData(uint8_t* data, uint32_t size, bool copy) {
  return SetBlock(&vertex_data_, &vertex_size_, data, size, copy);
}

bool MeshData::SetIndexData(uint8_t* data, uint32_t size, bool copy) {
  return SetBlock(&index_data_, &index_bytes_, data, size, copy);
}

bool MeshData::IsAcceptedFormat(uint32_t format) {
  // Removing the known bits must leave exactly a position base, so an unknown bit also rejects the
  // code: 0x1013 leaves 0x13 and passes, while 0x2013 stays 0x2013 and fails.
  const uint32_t base = format & ~(kMeshAttributeBits | kMeshPlanar);
  if (base != kMeshPosition2D && base != kMeshPosition3D) return false;
  // A planar layout needs an attribute besides the positions.
  if ((format & kMeshPlanar) != 0 && (format & kMeshAttributeBits) == 0) return false;
  return true;
}

uint32_t MeshData::GetStreamLayouts(uint32_t format, MeshStreamLayout* out) const {
  if (!IsAcceptedFormat(format)) return 0;
  const uint32_t position_size = (format & 0xFF) == kMeshPosition2D ? 8 : 12;
  // With positions alone, interleaved and planar are the same thing: one tightly packed stream
  // that starts at position_offset.
  if ((format & kMeshAttributeBits) == 0) {
    out[0] = {position_size, position_offset};
    return 1;
  }
  // Position, normal, colour, texture coordinate: the ones present.
  struct Attribute {
    uint32_t bit;
    uint32_t size;
    uint32_t planar_offset;
  };
  // The table order fixes the stream order and, when interleaved, the byte order within a vertex.
  // Bit 0 marks the position, which is present in each accepted format.
  const Attribute attributes[kMeshMaxStreams] = {{0, position_size, position_offset},
                                                 {kMeshNormal, 12, normal_offset},
                                                 {kMeshColor, 4, color_offset},
                                                 {kMeshTexCoord, 8, texcoord_offset}};
  const bool planar = (format & kMeshPlanar) != 0;
  uint32_t count = 0;
  uint32_t stride = 0;
  // Interleaved offsets are the running sum of the sizes so far. Format 0x101013 (3D position,
  // normal, texture coordinate) gives offsets 0, 12 and 24 and a stride of 32. A planar stream
  // uses its own size as stride and its array's offset.
  for (const Attribute& a : attributes) {
    if (a.bit != 0 && (format & a.bit) == 0) continue;
    out[count++] = planar ? MeshStreamLayout{a.size, a.planar_offset} : MeshStreamLayout{0, stride};
    stride += a.size;
  }
  // The interleaved stride is the full vertex size, known only after the loop, so it is filled in
  // afterwards.
  if (!planar) {
    for (uint32_t i = 0; i < count; ++i) out[i].stride = stride;
  }
  return count;
}

bool MeshData::BuildGeometry(RenderGeometry* geometry, RenderSystem* render_system) const {
  // Parts are numbered with 16 bits: more sub-meshes could not be addressed.
  if (geometry == nullptr || sub_meshes.empty() || sub_meshes.size() > 0xFFFF) return false;
  const uint16_t part_count = static_cast<uint16_t>(sub_meshes.size());
  geometry->SetPartCount(part_count);

  MeshStreamLayout layouts[kMeshMaxStreams];
  uint32_t strides[kMeshMaxStreams];
  uint32_t offsets[kMeshMaxStreams];
  const uint32_t stream_count = GetStreamLayouts(vertex_format, layouts);
  for (uint32_t i = 0; i < stream_count; ++i) {
    strides[i] = layouts[i].stride;
    offsets[i] = layouts[i].offset;
  }

  if (render_system != nullptr) {
    // The copying class leaves the blocks with the mesh.
    const SmartPtr<VertexBuffer> vertex_buffer = SmartPtr<VertexBuffer>::Adopt(CreateVertexBufferResource(
        render_system, vertex_data_.get(), vertex_size_, kMeshBufferUsage, kMeshBufferTraceId));
    if (stream_count == 0) return false;
    VertexBuffer* buffers[kMeshMaxStreams];
    // The streams share one buffer and differ only in stride and offset. The geometry holds its
    // own references, so the buffer outlives the local pointer.
    for (uint32_t i = 0; i < stream_count; ++i) buffers[i] = vertex_buffer.Get();
    geometry->SetVertexStreamsSimple(buffers, strides, offsets, static_cast<uint8_t>(stream_count));

    if (index_data_ != nullptr) {
      const SmartPtr<IndexBuffer> index_buffer = SmartPtr<IndexBuffer>::Adopt(
          CreateIndexBufferResource(render_system, index_data_.get(), index_bytes_, kMeshBufferUsage,
                                    static_cast<uint8_t>(index_size), kMeshBufferTraceId));
      if (index_buffer != nullptr) geometry->Indices().SetIndexBuffer(index_buffer.Get());
    }
  } else {
    if (stream_count == 0) return false;
    const void* data[kMeshMaxStreams];
    uint32_t sizes[kMeshMaxStreams];
    for (uint32_t i = 0; i < stream_count; ++i) {
      data[i] = vertex_data_.get();
      sizes[i] = vertex_size_;
    }
    geometry->SetVertexStreams(data, sizes, strides, offsets, static_cast<uint8_t>(stream_count));
    if (index_data_ != nullptr) {
      geometry->Indices().SetIndexData(index_data_.get(), index_bytes_, static_cast<uint8_t>(index_size));
    }
  }

  Texture* part_textures[kMeshMaxPartTextures];
  for (uint16_t i = 0; i < part_count; ++i) {
    const SubMesh& sub = sub_meshes[i];
    DrawPart& part = geometry->Part(i);
    // A mesh without an index block draws its vertices as arrays; otherwise the part reads through
    // the indices.
    part.arrays = index_data_ == nullptr ? 1 : 0;
    if (sub.primitive_type >= 0 && sub.primitive_type <= 4) part.primitive_type = sub.primitive_type;
    part.first_vertex = sub.first_vertex;
    part.first_index = sub.first_index;
    part.primitive_count = sub.primitive_count;
    uint32_t count = 0;
    for (uint16_t number : sub.textures) {
      // Unusable numbers are skipped and the later textures move up: numbers 0, 20, 2 in a mesh of
      // three textures give a list of two. The count test below guards the fixed array when a
      // sub-mesh repeats numbers.
      if (number >= kMeshMaxPartTextures || number >= textures.size()) continue;
      if (count < kMeshMaxPartTextures) part_textures[count++] = textures[number].texture.Get();
    }
    geometry->SetPartTextures(part_textures, count, i);
  }
  return true;
}

}  // namespace vitrel
