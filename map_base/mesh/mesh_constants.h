// Sizes and growth steps of the mesh buffers that the line mesh builders
// write into (mesh_vertex_array.h, mesh_index_array.h, u32_list.h) and of
// the vertex batches that gather their meshes (vertex_batch_buffer.h).
#pragma once

#include <stdint.h>

namespace maco {

// Points a point array is made with when no count is given.
inline constexpr int32_t kMeshDefaultPointCapacity = 16;
// Index values a fresh mesh has room for.
inline constexpr int32_t kMeshInitialIndexCapacity = 96;
// Vertices added to a mesh's room on top of count and capacity when it grows.
inline constexpr int32_t kMeshVertexGrowthStep = 16;
// Index values of the index tables of a segment quad and of a line join.
inline constexpr int32_t kMeshQuadIndexCount = 6;
inline constexpr int32_t kMeshJoinIndexCount = 9;
// Values a 32-bit value list is made with.
inline constexpr int32_t kU32ListInitialCapacity = 32;
// Index bytes a vertex batch is made with.
inline constexpr int32_t kBatchInitialIndexBytes = 384;
// Vertices a vertex batch keeps spare behind the ones it holds.
inline constexpr int32_t kBatchSpareVertices = 1;
// Index bytes a vertex batch keeps spare behind the ones it holds.
inline constexpr int32_t kBatchSpareIndexBytes = 2;

// Bytes of the vertices the mesh appenders write.
inline constexpr int32_t kVertexBytes12 = 12;
inline constexpr int32_t kVertexBytes20 = 20;
inline constexpr int32_t kVertexBytes24 = 24;
inline constexpr int32_t kVertexBytes32 = 32;
inline constexpr int32_t kVertexBytes36 = 36;
inline constexpr int32_t kVertexBytes40 = 40;
inline constexpr int32_t kVertexBytes64 = 64;
inline constexpr int32_t kVertexBytes68 = 68;

// Vertex layout ids of the builders and the vertex batches, and the vertex
// size of each. Any other id has size 0.
inline constexpr int32_t kVertexLayoutPositionExtrusionUv = 0;  // 24 bytes (addVertex24)
inline constexpr int32_t kVertexLayout28 = 1;
inline constexpr int32_t kVertexLayout3dExtrusionUv = 2;  // 32 bytes (addVertex32)
inline constexpr int32_t kVertexLayout64 = 3;
inline constexpr int32_t kVertexLayout36A = 4;
inline constexpr int32_t kVertexLayout36B = 5;
inline constexpr int32_t kVertexLayout44 = 6;
inline constexpr int32_t kVertexLayoutCount = 7;
inline constexpr int32_t kVertexLayoutSizes[kVertexLayoutCount] = {24, 28, 32, 64, 36, 36, 44};

// Colour bytes to floats (0.00392 per step, not 1/255).
inline constexpr float kColorByteScale = 0.00392f;

}  // namespace maco
