// Numbers of the standard plugin, scene and source: layer type codes, scene
// operations, engine parameters and task types.
#pragma once

#include <stdint.h>

#include "map_base/core/state/runtime_state_ids.h"
#include "render/framework/scenes/render_layer_ids.h"

namespace maco {

// Scene type code of the standard scene (the POI scene has 3).
inline constexpr int32_t kStandardSceneTypeCode = 1;
// Data type of the standard tiles in spr (terrain) mode.
inline constexpr int32_t kStandardSprDataType = 41;

// Layer type codes.
inline constexpr int32_t kStandardLayerBackground = 3;
inline constexpr int32_t kStandardLayerPolygon = 4;
inline constexpr int32_t kStandardLayerStencil = 6;
inline constexpr int32_t kStandardLayerOtherLine = 8;
inline constexpr int32_t kStandardLayerSprPolygon = 96;
// The layer whose render queues the enable and style operations release.
inline constexpr int32_t kStandardQueueLayerId = 3;

// Flag word of the standard source.
inline constexpr uint32_t kStandardSourceAreas = 1u << 0;
inline constexpr uint32_t kStandardSourceOtherLines = 1u << 1;

// Task types of the standard tasks (bit masks of the task proxy).
inline constexpr int32_t kStandardTaskType = 1;
// The geometry type the standard load tasks copy into their load state.
inline constexpr int8_t kStandardLoadGeometryType = 0;
inline constexpr int32_t kStandardSprTaskType = 2;
// Task category of the expansion tasks.
inline constexpr int32_t kStandardExpandCategory = 4;
inline constexpr int32_t kStandardExpandPriority = 0;
// Task-business code the source sets before it makes a task.
inline constexpr int32_t kStandardTaskBusiness = 1;
// Trace id and trace name of the standard source.
inline constexpr uint16_t kStandardTraceId = 14;
inline constexpr char kStandardTraceName[] = "mapcore.standard";
// Factor of the capacity re-estimate.
inline constexpr float kStandardCapacityFactor = 2.0f;
// Arguments of the data access manager's tile requests.
inline constexpr int32_t kStandardRequestA = 0xFFFF;
inline constexpr int32_t kStandardRequestB = 1;
inline constexpr int32_t kStandardRequestC = 0;
// Render-layer table index of the standard render-layer node.
inline constexpr int32_t kStandardRenderLayerIndex = vitrel::kRenderLayerSlotStandard;

// Scene operations.
inline constexpr int32_t kStandardOpEnable = 1;
inline constexpr int32_t kStandardOpClearGpuCache = 5;
inline constexpr int32_t kStandardOpClearGpuCacheByStatus = 7;
inline constexpr int32_t kStandardOpDataUpdate = 8;
inline constexpr int32_t kStandardOpResetVisibleGrid = 10;
inline constexpr int32_t kStandardOpResetAll = 11;
inline constexpr int32_t kStandardOpStyleChanged = 15;
inline constexpr int32_t kStandardOpSetCacheCount = 21;
inline constexpr int32_t kStandardOpRefresh = 28;
inline constexpr int32_t kStandardOpSprSwitch = 46;

// Engine parameters.
inline constexpr int32_t kStandardIntLayerMode = 17;
inline constexpr int32_t kStandardBoolReestimateCapacity = 51;
inline constexpr int32_t kStandardBoolAllKeysVisible = 55;
inline constexpr int32_t kStandardBoolAllGridsLoaded = 77;
inline constexpr int32_t kStandardBoolCameraTilted = 133;
inline constexpr int32_t kStandardBoolAreasHidden = 148;
inline constexpr int32_t kStandardBoolOutlineAllAreas = 218;

// The "Polygon" style's colour when the document gives none.
inline constexpr uint32_t kStandardPolygonDefaultColor = 0xFFFFFFFFu;

}  // namespace maco
