// A growable array of (x, y, z) float points: the input points and traced
// edges of the line mesh builders. Not shared between threads.
#pragma once

#include <stdint.h>

#include "map_base/mesh/mesh_constants.h"
#include "render/math/math.h"

struct MeshVertexArray {
  // No storage, count and capacity 0; the first push makes room.
  MeshVertexArray() = default;
  ~MeshVertexArray() { release(); }
  MeshVertexArray(const MeshVertexArray&) = delete;
  MeshVertexArray& operator=(const MeshVertexArray&) = delete;

  // Frees the storage held, then count 0 and room for `n` zero-filled points
  // (none for n <= 0).
  void init(int32_t n = maco::kMeshDefaultPointCapacity);
  // Appends a point; a full array doubles its capacity (an array without
  // room gets the default capacity).
  void push(float x, float y, float z);
  // push with z = 0.
  void push2D(float x, float y) { push(x, y, 0.0f); }
  // Count 0; the storage is kept for reuse.
  void clear() { count = 0; }
  // Frees the storage; count and capacity 0.
  void release();

  vitrel::Vector3f* points = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
