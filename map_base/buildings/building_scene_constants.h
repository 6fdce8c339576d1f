// Numbers of the building scene: its data type, its source's request
// settings and tasks, and the names the map configuration document uses.
#pragma once

#include <stdint.h>

#include "map_base/core/keys/map_data_source_type.h"

namespace maco {

// The style record (building kind, sub-id 0) of the map style whose level
// items give the 3D buildings' part colours for the map's time: textured
// walls, roofs, trims and edge lines, plain walls and roofs (0xAARRGGBB). A
// style without it keeps the built-in colours.
inline constexpr int32_t kBuildingColorsStyleId = 410;

// The building tiles' data type.
inline constexpr int32_t kBuildingTileDataType = kMapDataBuilding;
// The second data type of the building source: the tiles' index data.
inline constexpr int32_t kBuildingIndexDataType = 20;
// The scene's id.
inline constexpr int32_t kBuildingSceneTypeCode = 21;
// Trace id and name of the source's buffers.
inline constexpr uint16_t kBuildingTraceId = 32;
inline constexpr char kBuildingTraceName[] = "mapcore.building";
// Loader key of the building loader.
inline constexpr int32_t kBuildingLoaderKey = 14;
// Request pacing of data type 19: expiry in minutes (the data service's
// maximum applies), priority and request group.
inline constexpr uint16_t kBuildingRequestExpiry = 0xFFFF;
inline constexpr uint16_t kBuildingRequestPriority = 10;
inline constexpr int32_t kBuildingRequestGroup = 0;
// Task words of the load and expansion tasks.
inline constexpr uint32_t kBuildingTaskType = 0x400000;
inline constexpr int32_t kBuildingExpandCategory = 4;
inline constexpr int32_t kBuildingExpandPriority = 0;
// Geometry type the load task writes into the load state.
inline constexpr int8_t kBuildingGeometryType = 3;

// Scene operations the building scene handles (UpdateState).
inline constexpr int32_t kBuildingOpShow = 1;                   // argument: a byte, non-zero = shown
inline constexpr int32_t kBuildingOpClearGpuCache = 5;          // refresh the key group
inline constexpr int32_t kBuildingOpClearGpuCacheByStatus = 7;  // as 5
inline constexpr int32_t kBuildingOpResetVisibleGrid = 10;      // empty the visible tiles, one more frame
inline constexpr int32_t kBuildingOpResetAll = 11;              // as 10, then as 5
inline constexpr int32_t kBuildingOpStyleChanged = 15;          // timestamped change flag
inline constexpr int32_t kBuildingOpEffectChanged = 28;         // relayout every tile of the key group
inline constexpr int32_t kBuildingOpStyleGate = 41;             // re-apply the building style gate
inline constexpr int32_t kBuildingOpForceUpdateBatch = 56;      // as 11

// Boolean state the style gate operation sets.
inline constexpr int32_t kBuildingBoolStyleRefresh = 197;
// Engine states the building chapter parse reads: keep the shapes' edge
// bytes, group buildings by style sign, and the height parameter (the
// parser's height factor is its inverse).
inline constexpr int32_t kBuildingBoolKeepEdgeBytes = 182;
inline constexpr int32_t kBuildingBoolGroupBySign = 88;
inline constexpr int32_t kBuildingFloatHeightParam = 23;
// With at least this many frames since the camera changed, the collision
// step runs only while the filter is marked changed.
inline constexpr int32_t kBuildingCollisionSettledFrames = 2;

// Log tag of the building scene, grids and collision.
inline constexpr char kBuildingSceneLogTag[] = "building";
inline constexpr uint32_t kBuildingLogDebug = 8;

// Names of the map configuration document.
inline constexpr char kBuildingPluginName[] = "building";
inline constexpr char kBuildingLoaderName[] = "loader";
inline constexpr char kBuildingLayerName[] = "BuildingStyleLayer";
inline constexpr char kBuildingDepthLayerName[] = "BuildingStyleLayerDepth";
inline constexpr char kBuildingTileNodeName[] = "BuildingTileLayoutNode";
inline constexpr char kBuildingColorPickNodeName[] = "BuildingColorPickLayoutNode";
inline constexpr char kBuildingSceneClassName[] = "building";

}  // namespace maco
