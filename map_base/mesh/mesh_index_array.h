// One mesh under construction: vertex bytes of one layout and 16-bit index
// values. The line mesh builders write their triangles into it; a vertex
// batch (vertex_batch_buffer.h) gathers finished meshes. Not shared between
// threads.
//
// Every vertex appender takes (position, texture coordinate, extrusion,
// extras), leaving out what its layout lacks, and stores the fields in the
// order its comment gives; all fields are 32-bit. An extrusion is the offset
// of the vertex from its centre-line point, already multiplied by the half
// width. Index values are stored as the low 16 bits of value + index base
// (+ group offset for the offset-taking operations): callers split their
// data before a mesh passes 65,536 vertices.
#pragma once

#include <stdint.h>

#include "map_base/mesh/mesh_constants.h"
#include "render/math/math.h"

struct MeshIndexArray {
  // The state of init(): no vertex storage, room for 96 index values.
  MeshIndexArray();
  ~MeshIndexArray() { release(); }
  MeshIndexArray(const MeshIndexArray&) = delete;
  MeshIndexArray& operator=(const MeshIndexArray&) = delete;

  // Frees what the mesh holds, then: no vertex storage and no vertices, 96
  // zero-filled index slots and no index values, index base, group offset
  // and vertex stride 0.
  void init();
  // Frees both storages; counts and capacities 0.
  void release();
  // Vertex and index counts 0; the storage is kept for reuse.
  void clear() {
    vertex_count = 0;
    index_count = 0;
  }

  // Makes room for one more vertex of `size` bytes at vertex_count. A mesh
  // with a fixed vertex stride stops the process for any other size (a mesh
  // never mixes layouts). When full it grows to vertex_count +
  // vertex_capacity + 16 vertices of `size` bytes (the byte capacity rounded
  // up to a multiple of 4), keeping its bytes; it also grows when the bytes
  // it holds are too few for one more vertex of `size` (a mesh without a
  // fixed stride fed vertices of several sizes).
  void reserveVertex(int32_t size);

  // position
  void addVertex12(const vitrel::Vector3f& position);
  // position, texture coordinate
  void addVertex20(const vitrel::Vector3f& position, const vitrel::Vector2f& uv);
  // position x, y; extrusion x, y; texture coordinate
  void addVertex24(const vitrel::Vector3f& position, const vitrel::Vector2f& uv, const vitrel::Vector3f& extrusion);
  // position, extrusion, texture coordinate
  void addVertex32(const vitrel::Vector3f& position, const vitrel::Vector2f& uv, const vitrel::Vector3f& extrusion);
  // position, extrusion, texture coordinate, the distance as a float
  void addVertex36Distance(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                           const vitrel::Vector3f& extrusion, int32_t distance);
  // position, extrusion, texture coordinate, the value
  void addVertex36Scalar(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                         const vitrel::Vector3f& extrusion, float value);
  // position, extrusion, texture coordinate, the raw 32-bit tag
  void addVertex36Tag(const vitrel::Vector3f& position, const vitrel::Vector2f& uv, const vitrel::Vector3f& extrusion,
                      int32_t tag);
  // position, texture coordinate, the four bytes of `rgba` from the lowest
  // up, each as a float 0 to 255
  void addVertex36Rgba(const vitrel::Vector3f& position, const vitrel::Vector2f& uv, uint32_t rgba);
  // position, extrusion, texture coordinate, `a` and `b` as floats
  void addVertex40(const vitrel::Vector3f& position, const vitrel::Vector2f& uv, const vitrel::Vector3f& extrusion,
                   uint32_t a, int32_t b);
  // position, extrusion, texture coordinate, the two 0xAARRGGBB colours as
  // r, g, b, a floats (veld::ColorARGBToFloat4)
  void addVertex64Colors(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                         const vitrel::Vector3f& extrusion, uint32_t first_argb, uint32_t second_argb);
  // position, extrusion, texture coordinate, the eight 32-bit values as they are
  void addVertex64Params(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                         const vitrel::Vector3f& extrusion, const uint32_t (&first)[4], const uint32_t (&second)[4]);
  // as addVertex64Colors, then `value` as a float
  void addVertex68(const vitrel::Vector3f& position, const vitrel::Vector2f& uv, const vitrel::Vector3f& extrusion,
                   uint32_t first_argb, uint32_t second_argb, int32_t value);
  // position, extrusion, texture coordinate, two colours already as r, g, b,
  // a floats (for callers that convert a few colours once), `value`
  void addVertex68Floats(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                         const vitrel::Vector3f& extrusion, const float (&first_rgba)[4], const float (&second_rgba)[4],
                         float value);

  // Appends v + index_base; a full index array doubles.
  void addIndex(int32_t v);
  // Appends v + index_base + group_offset; a full index array doubles.
  void addIndexWithOffset(int32_t v);
  // Appends list[i] + index_base + group_offset for i < n; nothing for n <= 0.
  void addIndexList(const uint16_t* list, int32_t n);
  // Room for n more index values: when short, the larger of index_count + n
  // and twice the capacity.
  void reserveIndexRoom(int32_t n);
  // addIndexList of the six values of a segment quad / nine of a join.
  void addQuadIndexes(const uint16_t* list) { addIndexList(list, maco::kMeshQuadIndexCount); }
  void addJoinIndexes(const uint16_t* list) { addIndexList(list, maco::kMeshJoinIndexCount); }

  uint8_t* vertices = nullptr;
  int32_t vertex_count = 0;
  int32_t vertex_capacity = 0;       // in vertices
  int32_t vertex_byte_capacity = 0;  // allocated bytes of `vertices`
  uint16_t* indexes = nullptr;
  int32_t index_count = 0;
  int32_t index_capacity = 0;
  // Added to every index value; a batch owner sets it to the batch's vertex
  // count before a line is built.
  int32_t index_base = 0;
  // Also added by the offset-taking operations; a builder sets it to the
  // vertex count at the start of each group of vertices it emits.
  int32_t group_offset = 0;
  // 0: vertices of any size may be appended; else the only size allowed.
  int32_t vertex_stride = 0;

 private:
  // reserveVertex(size), then the address of the new vertex; the count
  // advances.
  float* NextVertex(int32_t size);
  // An index array with room for at least `needed` values, grown to
  // max(needed, 2 x capacity) when short.
  void GrowIndexes(int64_t needed);
};
