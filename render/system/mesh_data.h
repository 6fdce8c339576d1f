// CPU-side meshes: one vertex block in a fixed set of attribute layouts, an
// optional index block, sub-meshes (draw ranges with texture numbers) and a
// texture list. BuildGeometry turns a mesh into the render geometry of a
// render command, either through buffers of the render system or by pointing
// the geometry straight at the mesh's blocks.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {

class RenderGeometry;
class RenderSystem;
class Texture;

// Vertex format codes: a position base in the low byte, attribute bits and
// the planar bit.
inline constexpr uint32_t kMeshPosition2D = 0x12;    // 2 floats
inline constexpr uint32_t kMeshPosition3D = 0x13;    // 3 floats
inline constexpr uint32_t kMeshTexCoord = 0x1000;    // 2 floats
inline constexpr uint32_t kMeshNormal = 0x100000;    // 3 floats
inline constexpr uint32_t kMeshColor = 0x1000000;    // 4 bytes
inline constexpr uint32_t kMeshPlanar = 0x10000000;  // each attribute in its own array

// Usage and trace id of the buffers BuildGeometry creates.
inline constexpr uint32_t kMeshBufferUsage = 0x800000;
inline constexpr int32_t kMeshBufferTraceId = 0x7FFFFFFF;

// One stream of a vertex format: stride and offset in bytes.
struct MeshStreamLayout {
  uint32_t stride;
  uint32_t offset;
};

// A draw range of a mesh. The primitive type is applied only when it is 0-4.
struct SubMesh {
  int32_t primitive_type = 0;
  uint32_t first_vertex = 0;
  uint32_t first_index = 0;
  uint32_t primitive_count = 0;
  std::vector<uint16_t> textures;  // numbers into the mesh's texture list
};

// A texture of a mesh; the wrapper is the third field.
struct MeshTexture {
  MeshTexture();
  ~MeshTexture();
  MeshTexture(const MeshTexture& other);
  MeshTexture& operator=(const MeshTexture& other);

  int32_t kind = 0;
  int32_t index = 0;
  SmartPtr<Texture> texture;
};

class MeshData {
 public:
  MeshData();
  virtual ~MeshData();
  MeshData(const MeshData&) = delete;
  MeshData& operator=(const MeshData&) = delete;

  // Free the previous block, then copy `data` (copy true) or adopt the
  // caller's pointer (copy false; it must come from new uint8_t[]) and keep
  // the size. True.
  virtual bool SetVertexData(uint8_t* data, uint32_t size, bool copy);
  virtual bool SetIndexData(uint8_t* data, uint32_t size, bool copy);

  // Fills `geometry`: one part per sub-mesh, streams of the vertex format
  // over the vertex block (through buffers of `render_system` when given,
  // else straight over the blocks), the index data and the part textures.
  // False without sub-meshes or for a format code that is not accepted.
  bool BuildGeometry(RenderGeometry* geometry, RenderSystem* render_system) const;

  // Streams of `format` (at most four, in the order position, normal,
  // colour, texture coordinate) using the planar offsets of this mesh; 0 for
  // a code that is not accepted.
  uint32_t GetStreamLayouts(uint32_t format, MeshStreamLayout* out) const;
  // True for the accepted vertex format codes.
  static bool IsAcceptedFormat(uint32_t format);

  uint32_t vertex_format = 0;
  // Array offsets of the planar layouts: positions, normals, texture
  // coordinates, colours.
  uint32_t position_offset = 0;
  uint32_t normal_offset = 0;
  uint32_t texcoord_offset = 0;
  uint32_t color_offset = 0;
  std::vector<SubMesh> sub_meshes;
  std::vector<MeshTexture> textures;
  uint16_t index_size = 2;

  const uint8_t* GetVertexData() const { return vertex_data_.get(); }
  uint32_t GetVertexSize() const { return vertex_size_; }
  const uint8_t* GetIndexData() const { return index_data_.get(); }
  uint32_t GetIndexSize() const { return index_bytes_; }

 private:
  static bool SetBlock(std::unique_ptr<uint8_t[]>* block, uint32_t* block_size, uint8_t* data, uint32_t size,
                       bool copy);

  std::unique_ptr<uint8_t[]> vertex_data_;
  uint32_t vertex_size_ = 0;
  std::unique_ptr<uint8_t[]> index_data_;
  uint32_t index_bytes_ = 0;
};

}  // namespace vitrel
