// Numbers of the road plugin, its source, its grid and its grid resource.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_base/core/state/runtime_state_ids.h"

namespace maco {

// Data types of the road scene.
inline constexpr int32_t kRoadDataType = 2;
inline constexpr int32_t kRoadSprDataType = 40;
inline constexpr int32_t kRoadTrafficDataType = 5;

// The scene id word of the road scene (also its id in the document).
inline constexpr int32_t kRoadSceneId = 2;
// Loader key of the road tile loader.
inline constexpr int32_t kRoadLoaderKey = 1;
// Trace id and name of the road source's GPU buffers.
inline constexpr uint16_t kRoadTraceId = 13;
inline constexpr char kRoadTraceName[] = "mapcore.road";

// Requests the road source starts: (type, a, b, c) as the data service
// expects them.
inline constexpr uint16_t kRoadRequestExpiry = 0xFFFF;
inline constexpr uint16_t kRoadRequestPriority = 1;
inline constexpr uint16_t kTrafficRequestExpiry = 2;
inline constexpr uint16_t kTrafficRequestPriority = 10;
inline constexpr int32_t kRoadRequestGroup = 0;

// The expansion task of road tiles: category 4, task type 4, priority 8 in
// the spr mode, else 4.
inline constexpr int32_t kRoadExpandCategory = 4;
inline constexpr int32_t kRoadExpandTaskType = 4;
inline constexpr int32_t kRoadExpandPrioritySpr = 8;
inline constexpr int32_t kRoadExpandPriority = 4;

// Capacity factor of the main key group's estimate.
inline constexpr float kRoadCapacityFactor = 2.0f;

// Road classes a layer may draw (bit n of the class mask).
inline constexpr uint32_t kRoadClassBits = 32;

// Z-level lists of a road grid resource.
inline constexpr int32_t kRoadZLevelCount = 16;
// Render id of the resource's batch set.
inline constexpr int32_t kRoadBatchSetRenderId = 100301;
// Buffer kind and element kind of the resource's GPU buffers.
inline constexpr uint32_t kRoadBufferKind = 0x200001;
inline constexpr uint32_t kRoadIndexElementSize = 2;

// Base data level of the road data type: its grids stay in the key group.
inline constexpr int32_t kRoadBaseDataLevel = 6;

// Road line style defaults.
inline constexpr float kRoadLineDefaultWidth = 10.0f;
inline constexpr float kRoadColorByteScale = 0.00392f;

// Engine states the road source and grid read or write.
// Road geometry variant 42 instead of 10.
inline constexpr int32_t kRoadBoolGeometryVariant = 31;
// Re-estimate key-group capacities.
inline constexpr int32_t kRoadBoolEstimateCapacity = 51;
// Build all road classes.
inline constexpr int32_t kRoadBoolAllClasses = 55;
// Dem runtime state and offline render data.
inline constexpr int32_t kRoadBoolDem = 185;
inline constexpr int32_t kRoadBoolOfflineRenderData = 186;
// Kind of the view; this kind evicts base-level grids too.
inline constexpr int32_t kRoadIntViewKind = 49;
inline constexpr int32_t kRoadViewKindEvicts = 3;

// Answers of the 2D coverage query of the road render layer.
inline constexpr int32_t kRoadViewportNo2D = 0;
inline constexpr int32_t kRoadViewportSome2D = 1;
inline constexpr int32_t kRoadViewportAll2D = 2;

// Road class of the "all_after" layer's features.
inline constexpr int32_t kRoadClassAfterLine = 10;

}  // namespace maco
