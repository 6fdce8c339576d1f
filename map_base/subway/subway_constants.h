// Numbers of the subway plugin: its scene, source, grid, expansion, layers
// and layout nodes.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace maco {

// Data types of the subway source: the tiles and their index.
inline constexpr int32_t kSubwayDataType = 38;
inline constexpr int32_t kSubwayIndexDataType = 39;

// The scene type code of the subway scene (also its id in the document).
inline constexpr int32_t kSubwaySceneTypeCode = 30;
// Trace id and name of the subway source's GPU buffers.
inline constexpr uint16_t kSubwayTraceId = 15;
inline constexpr char kSubwayTraceName[] = "mapcore.subway";
// Loader key of the subway tile loader.
inline constexpr int32_t kSubwayLoaderKey = 23;

// The request settings the source hands the data service for data type 38.
inline constexpr uint16_t kSubwayRequestExpiry = 0xFFFF;
inline constexpr uint16_t kSubwayRequestPriority = 10;
inline constexpr int32_t kSubwayRequestGroup = 0;

// Task words of the subway load and expansion tasks.
inline constexpr uint32_t kSubwayTaskType = 0x200000;
inline constexpr int32_t kSubwayExpandCategory = 4;
inline constexpr int32_t kSubwayExpandPriority = 0;
// The geometry type the subway load tasks write into the load state.
inline constexpr int8_t kSubwayGeometryType = 2;

// Capacity factor of the key group's estimate.
inline constexpr float kSubwayCapacityFactor = 2.0f;

// Scene operations the subway scene answers.
inline constexpr int32_t kSubwayOpEnable = 1;
inline constexpr int32_t kSubwayOpClearGpuCache = 5;
inline constexpr int32_t kSubwayOpRemoveStyleLevels = 6;
inline constexpr int32_t kSubwayOpClearGpuCacheByStatus = 7;
inline constexpr int32_t kSubwayOpDataUpdate = 8;
inline constexpr int32_t kSubwayOpResetVisibleGrid = 10;
inline constexpr int32_t kSubwayOpResetAll = 11;
inline constexpr int32_t kSubwayOpStyleChanged = 15;
inline constexpr int32_t kSubwayOpSetCacheCountFactor = 21;
inline constexpr int32_t kSubwayOpMarkDirty = 28;

// Engine parameters the subway code reads or writes.
// Re-estimate key-group capacities.
inline constexpr int32_t kSubwayBoolEstimateCapacity = 51;
// Build all road classes (also switches the chapter layer test off).
inline constexpr int32_t kSubwayBoolAllClasses = 55;
// Flag byte of new polygon sub-resources.
inline constexpr int32_t kSubwayBoolPolygonFlag = 98;
// Expand station areas and point labels.
inline constexpr int32_t kSubwayBoolStationAreas = 106;
inline constexpr int32_t kSubwayBoolPointLabels = 107;
// The camera is tilted by more than 5 degrees.
inline constexpr int32_t kSubwayBoolCameraTilted = 133;
// The subway runtime state.
inline constexpr int32_t kSubwayBoolRuntime = 135;
// Skip area and z-level layout.
inline constexpr int32_t kSubwayBoolSkipAreaLayout = 142;
// Style mode (2 highlighted): the layout parameter carries the node's mode
// word instead of this engine parameter.
inline constexpr int32_t kSubwayIntStyleMode = 7;

// Layer codes of the four subway layer types.
inline constexpr int32_t kSubwayLayerStencil = 29;
inline constexpr int32_t kSubwayLayerPlain = 30;
inline constexpr int32_t kSubwayLayerHighlight = 31;
inline constexpr int32_t kSubwayLayerStationArea = 32;

// Bits of the source's flag word (which geometry the tiles build).
inline constexpr uint32_t kSubwayFlagPoints = 1;
inline constexpr uint32_t kSubwayFlagLines = 2;
inline constexpr uint32_t kSubwayFlagStationAreas = 4;

// Mode words of the line layout node.
inline constexpr int32_t kSubwayModeNone = 0;
inline constexpr int32_t kSubwayModePlain = 1;
inline constexpr int32_t kSubwayModeHighlight = 2;

// Pass codes of the two layout nodes.
inline constexpr int32_t kSubwayLinePass = 4;
inline constexpr int32_t kSubwayPolygonPass = 1;

// Draw order of the station-area node among its siblings: the later place
// in a dark or night view without a tilted camera, else the earlier.
inline constexpr float kSubwayStationOrderLate = 324.0f;
inline constexpr float kSubwayStationOrderEarly = 160.0f;
inline constexpr float kSubwayOrderEpsilon = 1e-8f;
inline constexpr int32_t kSubwayDarkMapMode = 2;
inline constexpr int32_t kSubwayNightTimes[] = {2, 3, 11};

// The grid resource: render id of its batch set, the buffer kind and index
// element size of its GPU buffers.
inline constexpr int32_t kSubwayBatchSetRenderId = 100302;
inline constexpr uint32_t kSubwayBufferKind = 0x200001;
inline constexpr uint32_t kSubwayIndexElementSize = 2;
// Sub-resource lists of a grid resource: 0 unused, 1 line batches, 2
// station areas.
inline constexpr size_t kSubwayListCount = 3;
inline constexpr size_t kSubwayLineList = 1;
inline constexpr size_t kSubwayPolygonList = 2;
// Highest style level whose row of the view's style table a style release
// receives.
inline constexpr int32_t kSubwayMaxStyleLevel = 22;

// The station-area expansion: the sort key of a new polygon sub-resource
// (bit 27 set, minimum level in bits 21-25, maximum in bits 16-20), the
// tolerance of level-range equality and the point builder's room.
inline constexpr uint32_t kSubwayPolygonSortBit = 1u << 27;
inline constexpr uint32_t kSubwayPolygonMinLevelShift = 21;
inline constexpr uint32_t kSubwayPolygonMaxLevelShift = 16;
inline constexpr uint32_t kSubwayPolygonLevelMask = 0x1F;
inline constexpr double kSubwayLevelEpsilon = 1e-8;
inline constexpr uint32_t kSubwayPolygonPointRoom = 256;
// Bits of a point record's flag byte: bit 1 closed, bit 2 ring end.
inline constexpr uint8_t kSubwayPointClosedFlag = 0x02;
inline constexpr uint8_t kSubwayPointRingEndFlag = 0x04;
// The previous point after a reset.
inline constexpr int32_t kSubwayResetPointX = 0xFFFFFFF;
inline constexpr int32_t kSubwayResetPointY = 0xFFFFFDE;

// Subway tiles live in the longitude/latitude grid (map_base/core/keys/tile_frame.h);
// a tile's local coordinates run 0..bmd::kTileExtent a side. Heights are
// decimetres.
inline constexpr double kSubwayDecimetresPerMetre = 10.0;
inline constexpr double kSubwayWorldUnitsPerMetre = 6.698324;

// Style kinds of the view's style table: lines and areas.
inline constexpr int32_t kSubwayStyleKindLine = 1;
inline constexpr int32_t kSubwayStyleKindArea = 2;

// Chapter types whose layer switch the expanders test.
inline constexpr int kSubwayChapterLines = 1;
inline constexpr int kSubwayChapterPolygons = 2;
inline constexpr int kSubwayChapterPoints = 6;
// The reader's error code that fails an observer.
inline constexpr int kSubwayReaderErrorCode = -1;

// Line-name labels: the flags, kinds and values of the first and second
// label of a named line, and the metric code text every label carries.
inline constexpr uint32_t kSubwayLineLabelFlags = 0x20001;
inline constexpr uint32_t kSubwaySecondLabelFlags = 0x40002;
inline constexpr int32_t kSubwaySecondLabelCode = 40003;
inline constexpr int32_t kSubwayLabelValue = 50;
inline constexpr char kSubwayLabelMetricCode[] = "QXT100002";
// The label flags of a line's feature code are its top four bits: bit 0
// asks for the second label, bits 1 and 2 exclude it.
inline constexpr uint32_t kSubwayLabelFlagsShift = 28;
inline constexpr uint32_t kSubwayLabelFlagSecond = 0x1;
inline constexpr uint32_t kSubwayLabelFlagExclusions = 0x6;
inline constexpr uint32_t SubwayLabelFlagsOf(uint32_t feature_code) { return feature_code >> kSubwayLabelFlagsShift; }

// Load retry: a cache version may run ahead of a grid's by this much before
// the grid asks again.
inline constexpr uint64_t kSubwayLoadRetryInterval = 500;

}  // namespace maco
