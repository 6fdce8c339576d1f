// Numbers of the building scene: its data type, its source's request
// settings and tasks, and the names the map configuration document uses.
#pragma once

#include <stdint.h>

#include "map_base/core/keys/map_data_source_type.h"

namespace maco {

// The building tiles' data type.
inline constexpr int32_t kBuildingTileDataType = kMapDataBuilding;
// The scene's id.
inline constexpr int32_t kBuildingSceneTypeCode = 21;
// Trace id and name of the source's buffers.
inline constexpr uint16_t kBuildingTraceId = 19;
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

// Names of the map configuration document.
inline constexpr char kBuildingPluginName[] = "building";
inline constexpr char kBuildingLoaderName[] = "loader";
inline constexpr char kBuildingLayerName[] = "BuildingStyleLayer";
inline constexpr char kBuildingDepthLayerName[] = "BuildingStyleLayerDepth";
inline constexpr char kBuildingTileNodeName[] = "BuildingTileLayoutNode";
inline constexpr char kBuildingSceneClassName[] = "building";

}  // namespace maco
