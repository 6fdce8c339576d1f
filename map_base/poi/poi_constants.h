// Numbers of the POI plugin: its data and task types, scene operations,
// engine parameters and the label index of dense tiles.
#pragma once

#include <stdint.h>

namespace maco {

inline constexpr int32_t kPoiDataType = 3;
// The key the view's frame task runner keeps the POI loader under (the
// document's loader id). The runner holds one loader per key: a loader
// left on the unset key would be refused next to the standard scene's.
inline constexpr int32_t kPoiLoaderKey = 3;
inline constexpr uint32_t kPoiTaskType = 0x400000;
inline constexpr int32_t kPoiSceneTypeCode = 3;
inline constexpr int32_t kPoiLayerTypeCode = 34;
inline constexpr int32_t kPoiExpandCategory = 4;
inline constexpr int32_t kPoiExpandPriority = 0;
inline constexpr int32_t kPoiTraceId = 49;
inline constexpr char kPoiTraceName[] = "map.poi";
inline constexpr char kPoiName[] = "poi";
inline constexpr char kPoiSourceAttrName[] = "poi_source_attr";
inline constexpr int32_t kPoiLabelKind = 65537;
// Request configuration of data type 3.
inline constexpr uint16_t kPoiRequestA = 0xFFFF;
inline constexpr uint16_t kPoiRequestB = 10;
inline constexpr int32_t kPoiRequestC = 0;
inline constexpr float kPoiCapacityFactor = 2.0f;

// Scene operations.
inline constexpr int32_t kPoiOpEnable = 1;
inline constexpr int32_t kPoiOpClearGpuCache = 5;
inline constexpr int32_t kPoiOpStyleLevels = 6;
inline constexpr int32_t kPoiOpClearGpuCacheByStatus = 7;
inline constexpr int32_t kPoiOpDataUpdate = 8;
inline constexpr int32_t kPoiOpResetVisibleGrid = 10;
inline constexpr int32_t kPoiOpResetAll = 11;
inline constexpr int32_t kPoiOpClearCache = 14;
inline constexpr int32_t kPoiOpSetCacheCount = 21;
inline constexpr int32_t kPoiOpSprSwitch = 46;
// Op 8 acts on keys whose data type has bit 0 or 1 set.
inline constexpr uint64_t kPoiDataUpdateTypeBits = 0x3;

// Engine parameters.
inline constexpr int32_t kPoiBoolPointLabels = 107;
inline constexpr int32_t kPoiBoolReestimateCapacity = 51;
// Pre-parse only for keys of level 14 and above.
inline constexpr int32_t kPoiPreparseMinLevel = 14;
// The POI gate is asked while integer state 8 (frames since the camera
// changed) is at most this.
inline constexpr int32_t kPoiGateMaxFrames = 1;
inline constexpr int32_t kPoiBmdParseKindPoints = 3;

// Label index of dense tiles.
inline constexpr int32_t kPoiIndexMinLevel = 17;
inline constexpr int32_t kPoiIndexCells17 = 4;
inline constexpr int32_t kPoiIndexCells18 = 6;
inline constexpr int32_t kPoiIndexCells20 = 8;
inline constexpr int32_t kPoiIndexLevel20 = 20;
inline constexpr double kPoiQueryMargin = 10.0;

}  // namespace maco
