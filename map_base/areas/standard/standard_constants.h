// Numbers of the standard grid and its resource.
#pragma once

#include <stdint.h>

namespace maco {

// Data type of the standard base map and of its terrain variant's cache.
inline constexpr int32_t kStandardDataType = 1;
inline constexpr int32_t kTerrainCacheDataType = 41;
// Batch lists of a standard grid resource.
inline constexpr int32_t kStandardBatchLists = 7;
// Trace id of the tile batch sets.
inline constexpr int32_t kTileBatchSetTraceId = 100201;
// Usage of the tile's GPU buffers.
inline constexpr uint32_t kTileBufferUsage = 0x200001;
// Bytes per index value of the tile's index buffer.
inline constexpr uint32_t kTileIndexSize = 2;
// Region fade record that the beyond-region test uses.
inline constexpr int32_t kStandardRegionFadeId = 2;
// Tile-local units of a tile side in the bmd tiles.
inline constexpr float kBmdTileSide = 4096.0f;
// Bytes per vertex of the polygon batches: x, y, z floats.
inline constexpr int32_t kPolygonVertexStride = 12;
// Batch list of the polygon batches.
inline constexpr int32_t kPolygonBatchList = 0;

}  // namespace maco

namespace maco {

// States of the framework's state machine that the standard grid reads.
// Terrain (elevation) rendering is on.
inline constexpr int32_t kBoolStateTerrainEnabled = 185;
// Offline render data is in use.
inline constexpr int32_t kBoolStateOfflineRenderData = 186;
// Grids at the base data level may be evicted.
inline constexpr int32_t kBoolStateEvictBaseLevel = 219;
// Kind of the view; kind 3 evicts base-level grids too.
inline constexpr int32_t kIntStateViewKind = 49;
inline constexpr int32_t kViewKindEvictsBaseLevel = 3;
// Integer state set to 0 when the map changed (a tile was expanded).
inline constexpr int32_t kMapStateChangedInt = 8;

}  // namespace maco
