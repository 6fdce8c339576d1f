/*
 * Stores a mesh as raw vertex bytes and 16-bit indexes, in two blocks that grow as needed. The
 * vertex appenders get a slot from NextVertex and fill it through the field writers, which hand on
 * the next free float. Vertices are placed by count times size, so one mesh must hold vertices of
 * one size. Index appenders add index_base, and for group-relative indexes group_offset too, so a
 * caller sets both before it appends.
 */
#include "map_base/mesh/mesh_index_array.h"

#include <string.h>

#include "map_base/mesh/color_argb.h"
#include "map_base/mesh/mesh_memory.h"
#include "render/base/log.h"
#include "render/base/memory.h"

namespace {

constexpr char kLogTagMesh[] = "mesh";
constexpr int64_t kByteAlignMask = 3;

// Field writers: each stores its floats at `out` and returns the next slot.
float* PutPosition(float* out, const vitrel::Vector3f& p) {
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
  return out + 3;
}

float* PutUv(float* out, const vitrel::Vector2f& uv) {
  out[0] = uv.x;
  out[1] = uv.y;
  return out + 2;
}

// Position, extrusion, texture coordinate: the head of the 32-byte and
// longer layouts.
float* PutPositionExtrusionUv(float* out, const vitrel::Vector3f& p, const vitrel::Vector2f& uv,
                              const vitrel::Vector3f& e) {
  return PutUv(PutPosition(PutPosition(out, p), e), uv);
}

// Copies the bits unchanged, so the integer comes back only when the slot is read as an integer,
// not as a float.
float* PutRaw(float* out, uint32_t bits) {
  memcpy(out, &bits, sizeof bits);
  return out + 1;
}

float* PutColors(float* out, uint32_t first_argb, uint32_t second_argb) {
  veld::ColorARGBToFloat4(first_argb, out);
  veld::ColorARGBToFloat4(second_argb, out + 4);
  return out + 8;
}

}  // namespace

// init frees both blocks first, so the pointers must already be null here.
MeshIndexArray::MeshIndexArray() { init(); }

// Makes room for indexes only; vertices stays null until the first vertex is reserved. Calling it
// again drops the content.
void MeshIndexArray::init() {
  release();
  indexes = static_cast<uint16_t*>(vitrel::MemCalloc(sizeof(uint16_t) * maco::kMeshInitialIndexCapacity));
  index_capacity = maco::kMeshInitialIndexCapacity;
  index_base = 0;
  group_offset = 0;
  vertex_stride = 0;
}

// index_base, group_offset and vertex_stride keep their values here; init resets them afterwards.
void MeshIndexArray::release() {
  vitrel::FreeAndClear(reinterpret_cast<void**>(&vertices));
  vitrel::FreeAndClear(reinterpret_cast<void**>(&indexes));
  vertex_count = 0;
  vertex_capacity = 0;
  vertex_byte_capacity = 0;
  index_count = 0;
  index_capacity = 0;
}

void MeshIndexArray::reserveVertex(int32_t size) {
  if (vertex_stride >= 1 && vertex_stride != size) {
    VITREL_FATAL(kLogTagMesh, "[this=%p] vertex of %d bytes in a mesh of %d-byte vertices", static_cast<void*>(this),
                 size, vertex_stride);
  }
  const int64_t needed_bytes = (int64_t{vertex_count} + 1) * size;
  // Room is tested in vertices and in bytes, since a mesh emptied by setting its count to 0 may be
  // refilled with larger vertices. Room for 16 vertices of 20 bytes is 320 bytes; the ninth vertex
  // of 36 bytes needs 324 and grows the block although 8 is below 16.
  if (vertex_count < vertex_capacity && needed_bytes <= vertex_byte_capacity) return;
  const int64_t grown = int64_t{vertex_count} + vertex_capacity + maco::kMeshVertexGrowthStep;
  // Adding 3 and clearing the two low bits rounds up to a multiple of 4. The first 20-byte vertex
  // makes room for 16, or 320 bytes; when those are full, 16 + 16 + 16 = 48 vertices take 960.
  const int32_t grown_bytes = maco::CheckedCount((size * grown + kByteAlignMask) & ~kByteAlignMask, "vertex bytes");
  vertices = static_cast<uint8_t*>(
      maco::GrowZeroed(vertices, static_cast<size_t>(vertex_byte_capacity), static_cast<size_t>(grown_bytes)));
  vertex_capacity = maco::CheckedCount(grown, "vertex capacity");
  vertex_byte_capacity = grown_bytes;
}

// The returned pointer holds only until the next vertex is added, as growing may move the block.
// The slot can still contain bytes of an earlier mesh, so the caller has to write its whole size.
float* MeshIndexArray::NextVertex(int32_t size) {
  reserveVertex(size);
  float* out = reinterpret_cast<float*>(vertices + static_cast<size_t>(vertex_count) * static_cast<size_t>(size));
  ++vertex_count;
  return out;
}

void MeshIndexArray::addVertex12(const vitrel::Vector3f& position) {
  PutPosition(NextVertex(maco::kVertexBytes12), position);
}

void MeshIndexArray::addVertex20(const vitrel::Vector3f& position, const vitrel::Vector2f& uv) {
  PutUv(PutPosition(NextVertex(maco::kVertexBytes20), position), uv);
}

// Keeps only x and y of the position and the extrusion, and drops both z values.
void MeshIndexArray::addVertex24(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                                 const vitrel::Vector3f& extrusion) {
  float* out = NextVertex(maco::kVertexBytes24);
  out[0] = position.x;
  out[1] = position.y;
  out[2] = extrusion.x;
  out[3] = extrusion.y;
  PutUv(out + 4, uv);
}

void MeshIndexArray::addVertex32(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                                 const vitrel::Vector3f& extrusion) {
  PutPositionExtrusionUv(NextVertex(maco::kVertexBytes32), position, uv, extrusion);
}

// The distance is stored as a float, which is exact for whole numbers up to 16777216.
void MeshIndexArray::addVertex36Distance(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                                         const vitrel::Vector3f& extrusion, int32_t distance) {
  *PutPositionExtrusionUv(NextVertex(maco::kVertexBytes36), position, uv, extrusion) = static_cast<float>(distance);
}

void MeshIndexArray::addVertex36Scalar(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                                       const vitrel::Vector3f& extrusion, float value) {
  *PutPositionExtrusionUv(NextVertex(maco::kVertexBytes36), position, uv, extrusion) = value;
}

void MeshIndexArray::addVertex36Tag(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                                    const vitrel::Vector3f& extrusion, int32_t tag) {
  PutRaw(PutPositionExtrusionUv(NextVertex(maco::kVertexBytes36), position, uv, extrusion), static_cast<uint32_t>(tag));
}

void MeshIndexArray::addVertex36Rgba(const vitrel::Vector3f& position, const vitrel::Vector2f& uv, uint32_t rgba) {
  constexpr int kBitsPerByte = 8;
  constexpr uint32_t kByteMask = 0xFF;
  float* out = PutUv(PutPosition(NextVertex(maco::kVertexBytes36), position), uv);
  // Lowest byte first and not scaled to 0..1: 0x80402010 gives 16, 32, 64, 128.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((rgba >> (i * kBitsPerByte)) & kByteMask);
}

void MeshIndexArray::addVertex40(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                                 const vitrel::Vector3f& extrusion, uint32_t a, int32_t b) {
  float* out = PutPositionExtrusionUv(NextVertex(maco::kVertexBytes40), position, uv, extrusion);
  out[0] = static_cast<float>(a);
  out[1] = static_cast<float>(b);
}

void MeshIndexArray::addVertex64Colors(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                                       const vitrel::Vector3f& extrusion, uint32_t first_argb, uint32_t second_argb) {
  PutColors(PutPositionExtrusionUv(NextVertex(maco::kVertexBytes64), position, uv, extrusion), first_argb, second_argb);
}

void MeshIndexArray::addVertex64Params(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                                       const vitrel::Vector3f& extrusion, const uint32_t (&first)[4],
                                       const uint32_t (&second)[4]) {
  float* out = PutPositionExtrusionUv(NextVertex(maco::kVertexBytes64), position, uv, extrusion);
  // The parameters are references to arrays, so sizeof gives the full 16 bytes and not the size of
  // a pointer.
  memcpy(out, first, sizeof first);
  memcpy(out + 4, second, sizeof second);
}

void MeshIndexArray::addVertex68(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                                 const vitrel::Vector3f& extrusion, uint32_t first_argb, uint32_t second_argb,
                                 int32_t value) {
  float* out = PutPositionExtrusionUv(NextVertex(maco::kVertexBytes68), position, uv, extrusion);
  *PutColors(out, first_argb, second_argb) = static_cast<float>(value);
}

void MeshIndexArray::addVertex68Floats(const vitrel::Vector3f& position, const vitrel::Vector2f& uv,
                                       const vitrel::Vector3f& extrusion, const float (&first_rgba)[4],
                                       const float (&second_rgba)[4], float value) {
  float* out = PutPositionExtrusionUv(NextVertex(maco::kVertexBytes68), position, uv, extrusion);
  memcpy(out, first_rgba, sizeof first_rgba);
  memcpy(out + 4, second_rgba, sizeof second_rgba);
  out[8] = value;
}

void MeshIndexArray::GrowIndexes(int64_t needed) {
  if (index_capacity >= needed) return;
  // Doubling keeps growth rare when indexes come one by one: 96, 192, 384. A request beyond the
  // double is met exactly, and the 64-bit type keeps the doubling from overflowing before
  // CheckedCount gets the value.
  int64_t grown = index_capacity > 0 ? int64_t{index_capacity} * 2 : maco::kMeshInitialIndexCapacity;
  if (grown < needed) grown = needed;
  const int32_t capacity = maco::CheckedCount(grown, "index capacity");
  indexes = static_cast<uint16_t*>(maco::GrowZeroed(indexes, sizeof(uint16_t) * static_cast<size_t>(index_capacity),
                                                    sizeof(uint16_t) * static_cast<size_t>(capacity)));
  index_capacity = capacity;
}

void MeshIndexArray::addIndex(int32_t v) {
  GrowIndexes(int64_t{index_count} + 1);
  indexes[index_count++] = static_cast<uint16_t>(v + index_base);
}

void MeshIndexArray::addIndexWithOffset(int32_t v) {
  GrowIndexes(int64_t{index_count} + 1);
  // The sum has to stay within 65535, as the cast keeps the low 16 bits.
  indexes[index_count++] = static_cast<uint16_t>(v + index_base + group_offset);
}

void MeshIndexArray::addIndexList(const uint16_t* list, int32_t n) {
  if (n <= 0 || list == nullptr) return;
  reserveIndexRoom(n);
  // With index_base 100 and group_offset 8, the list 0, 1, 2, 1, 2, 3 becomes 108, 109, 110, 109,
  // 110, 111.
  const int32_t shift = index_base + group_offset;
  for (int32_t i = 0; i < n; ++i) indexes[index_count++] = static_cast<uint16_t>(list[i] + shift);
}

void MeshIndexArray::reserveIndexRoom(int32_t n) {
  if (n <= 0) return;
  GrowIndexes(int64_t{index_count} + n);
}
