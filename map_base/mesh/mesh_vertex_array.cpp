/*
 * Keeps a heap block of points in which the first `count` of `capacity` slots are in use, growing
 * it on demand.
 */
#include "map_base/mesh/mesh_vertex_array.h"

#include "map_base/mesh/mesh_memory.h"
#include "render/base/memory.h"

void MeshVertexArray::init(int32_t n) {
  release();
  if (n <= 0) return;
  points = static_cast<vitrel::Vector3f*>(vitrel::MemCalloc(sizeof(vitrel::Vector3f) * static_cast<size_t>(n)));
  capacity = n;
}

void MeshVertexArray::push(float x, float y, float z) {
  if (count >= capacity) {
    // The doubling is done in 64 bits, so a product beyond int32 reaches the check instead of
    // overflowing. The 0 case needs its own start value, since doubling 0 gives no room.
    const int32_t grown =
        capacity > 0 ? maco::CheckedCount(int64_t{capacity} * 2, "point capacity") : maco::kMeshDefaultPointCapacity;
    points = static_cast<vitrel::Vector3f*>(maco::GrowZeroed(points, sizeof(vitrel::Vector3f) * capacity,
                                                             sizeof(vitrel::Vector3f) * static_cast<size_t>(grown)));
    capacity = grown;
  }
  points[count++] = vitrel::Vector3f(x, y, z);
}

void MeshVertexArray::release() {
  vitrel::FreeAndClear(reinterpret_cast<void**>(&points));
  count = 0;
  capacity = 0;
}
