// Numbers of the tile load tasks, the expansion task and the bmd data parsers: task
// categories and types, the staleness limit, the engine states the tasks
// read and write, and the codes of the parsers' log lines.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace maco {

// Task categories and priorities (what the task proxies see of a task).
inline constexpr int32_t kLoadTaskCategory = 1;
inline constexpr int32_t kLoadTaskPriority = 0;
inline constexpr int32_t kExpandTaskCategory = 4;

// The expansion task: its kind word, the arguments of the task base (passed
// through to the task proxy), its longest name and the frame-request reason
// after an expansion.
inline constexpr int32_t kExpandTaskKind = 2;
inline constexpr int32_t kExpandTaskArgA = 4;
inline constexpr int32_t kExpandTaskArgB = 0;
inline constexpr int32_t kExpandTaskArgC = 1;
inline constexpr int32_t kExpandTaskArgCSceneFlag = 2;
inline constexpr size_t kExpandTaskNameMax = 48;
inline constexpr int32_t kRenderReasonTileExpanded = 204;

// Task types (a bit mask by which queued tasks are selected for deletion).
inline constexpr uint32_t kTaskTypeStandard = 1;
inline constexpr uint32_t kTaskTypeStandardSpr = 2;
inline constexpr uint32_t kTaskTypeRoad = 4;
inline constexpr uint32_t kTaskTypeIndoor = 128;
inline constexpr uint32_t kTaskTypeBuilding = 256;
inline constexpr uint32_t kTaskTypeSubway = 0x200000;
inline constexpr uint32_t kTaskTypePoi = 0x400000;

// A load task older than this (frame clock) when it runs loads nothing.
inline constexpr uint64_t kLoadTaskStaleMs = 1000;
// Size of the task's name buffer, terminator included.
inline constexpr size_t kLoadTaskNameSize = 50;

// Geometry types the sources write before they create a load task.
inline constexpr int8_t kGeometryTypeStandard = 1;
inline constexpr int8_t kGeometryTypeRoad = 2;
inline constexpr int8_t kGeometryTypeSubway = 2;
inline constexpr int8_t kGeometryTypePoi = 4;
inline constexpr int8_t kGeometryTypeRoadTraffic = 10;
inline constexpr int8_t kGeometryTypeRoadTrafficAlt = 42;

// Data types whose records carry heights (3D roads).
inline constexpr int32_t kLoadDataTypeRoadSpr = 40;
inline constexpr int32_t kLoadDataTypeStandardSpr = 41;
inline constexpr int32_t kLoadDataTypeTraffic = 5;

// Engine states read into the load-state record.
inline constexpr int32_t kLoadFloatZoom = 57;
inline constexpr int32_t kLoadFloatCameraA = 58;
inline constexpr int32_t kLoadFloatCameraB = 10;
inline constexpr int32_t kLoadFloatHighFlight = 53;
inline constexpr int32_t kLoadIntMapMode = 19;
inline constexpr int32_t kLoadIntMapTime = 20;
// High flight above this sets the record's high-flight flag.
inline constexpr float kLoadHighFlightAbove = 0.199f;

// Engine states of the road task's traffic loads.
// The high-water mark of the traffic data version.
inline constexpr int32_t kIntTrafficVersionMark = 52;
// Force the next traffic request online; cleared after the load.
inline constexpr int32_t kBoolForceTrafficRequest = 210;

// Code point of the load step's duration monitor.
inline constexpr int32_t kLoadTileMonitorLine = 98;

// Log level of the host's application log sink for parse failures.
inline constexpr int32_t kParseFailureHostLogLevel = 4;
// Shortest buffer the header read accepts.
inline constexpr int32_t kParseHeaderMinBytes = 6;

}  // namespace maco
