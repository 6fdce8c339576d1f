// Limits and layouts of the tile batches and of the packing of polygon
// items into batches (tile_batch.h, polygon_batch_packing.h).
#pragma once

#include <stdint.h>

namespace maco {

// Vertices one batch may hold: index values are 16-bit and address the
// vertices 0 to 65,534. The append check of a batch and the packing share it.
inline constexpr int64_t kMaxBatchVertices = 65535;

// Kind word of a batch before its subclass sets one, and of a tile batch.
inline constexpr int32_t kLayoutRuleNoKind = -1;
inline constexpr int32_t kTileBatchKind = 3;
// Child objects a batch reserves room for.
inline constexpr size_t kLayoutRuleChildReserve = 16;
// Corner value of an empty batch rectangle: minimum (v, v), maximum (-v, -v).
inline constexpr double kEmptyBatchRectCorner = 2147483647.0;

// Bytes of a 16-bit index value.
inline constexpr int32_t kBatchIndexBytes = 2;
// Index values per triangle.
inline constexpr int32_t kIndexesPerTriangle = 3;

// Vertices the packing writes: x, y, z (+ u, v when textured); the indexed
// packing puts the item's value after z.
inline constexpr int32_t kPackedStridePlain = 12;
inline constexpr int32_t kPackedStrideTextured = 20;
inline constexpr int32_t kPackedUvOffset = 12;
inline constexpr int32_t kIndexedStridePlain = 16;
inline constexpr int32_t kIndexedStrideTextured = 24;
inline constexpr int32_t kIndexedValueOffset = 12;
inline constexpr int32_t kIndexedUvOffset = 16;

// Texture coordinates of packed polygons: world units per texture repeat,
// and the world origin that the keyed packing measures tile origins from.
inline constexpr float kPolygonTextureSpan = 256.0f;
inline constexpr int64_t kPolygonTextureModulus = 256;
inline constexpr int64_t kPolygonTextureOriginX = 221003776;
inline constexpr int64_t kPolygonTextureOriginY = 101681672;

// Kind word of the draw ranges of the indexed packing.
inline constexpr int32_t kIndexedDrawRangeKind = 2;
// Two range values are the same within this distance.
inline constexpr float kDrawRangeValueTolerance = 1e-8f;

}  // namespace maco
