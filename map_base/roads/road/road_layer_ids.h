// Numbers of the road layers, their layout nodes and the road scene: layer
// codes, layout mode words, drawing passes, road classes, the engine
// parameters they read and write, and the road scene's operations.
#pragma once

#include <stdint.h>

#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/state/runtime_state_ids.h"
#include "map_base/roads/road/road_constants.h"

namespace maco {

// Layer codes (the plugin sets them from the layer's type name).
inline constexpr int32_t kRoadLayerNormal = 9;
inline constexpr int32_t kRoadLayerZLevel = 10;
inline constexpr int32_t kRoadLayerAllAfter = 13;
inline constexpr int32_t kRoadLayerTmcNo = 15;
inline constexpr int32_t kRoadLayerTmcBase = 16;
inline constexpr int32_t kRoadLayerTmcGghOther = 17;
inline constexpr int32_t kRoadLayerTmcErJiLu = 18;
inline constexpr int32_t kRoadLayerTmcShengDao = 19;
inline constexpr int32_t kRoadLayerTmcGghSuiDao = 20;
inline constexpr int32_t kRoadLayerTmcGuoDao = 21;
inline constexpr int32_t kRoadLayerTmcHuanXian = 22;
inline constexpr int32_t kRoadLayerTmcGaoSu = 23;
inline constexpr int32_t kRoadLayerTmcLast = 24;
inline constexpr int32_t kRoadLayerTmcZLevel = 25;
inline constexpr int32_t kRoadLayerArrow = 26;
inline constexpr int32_t kRoadLayerStencil = 27;
inline constexpr int32_t kRoadLayerSprRoad = 97;
inline constexpr int32_t kRoadLayerSprTmcNo = 98;
inline constexpr int32_t kRoadLayerSprTmcBase = 99;
inline constexpr int32_t kRoadLayerSprTmcShengDao = 100;
inline constexpr int32_t kRoadLayerSprTmcGuoDao = 101;
inline constexpr int32_t kRoadLayerSprTmcHuanXian = 102;
inline constexpr int32_t kRoadLayerSprTmcGaoSu = 103;
inline constexpr int32_t kRoadLayerSprTmcLast = 104;
inline constexpr int32_t kRoadLayerSprTmcZLevel = 105;
// The codes of the spr layers: first and last.
inline constexpr int32_t kRoadLayerSprFirst = kRoadLayerSprRoad;
inline constexpr int32_t kRoadLayerSprLast = kRoadLayerSprTmcZLevel;

// Layout mode words of the road nodes. kRoadModeNone: the node has no modes.
inline constexpr int32_t kRoadModeNone = -1;
inline constexpr int32_t kRoadModeStencil = 2;
inline constexpr int32_t kRoadModeRoad = 20;
inline constexpr int32_t kRoadModeTrafficBase = 21;
inline constexpr int32_t kRoadModeTrafficClasses = 22;
inline constexpr int32_t kRoadModeGghOther = 23;
inline constexpr int32_t kRoadModeErJiLu = 24;
inline constexpr int32_t kRoadModeShengDao = 25;
inline constexpr int32_t kRoadModeGghSuiDao = 26;
inline constexpr int32_t kRoadModeGuoDao = 27;
inline constexpr int32_t kRoadModeHuanXian = 28;
inline constexpr int32_t kRoadModeGaoSu = 29;
inline constexpr int32_t kRoadModeLast = 30;
// The road-mode value of the layout frame is the mode word minus this.
inline constexpr int32_t kRoadModeBase = 20;

// Drawing passes the road nodes ask the layout rules for.
inline constexpr int32_t kRoadPassTraffic = 0;
inline constexpr int32_t kRoadPassCasing = 2;
inline constexpr int32_t kRoadPassFill = 4;

// Draw directions handed to the layout rules.
inline constexpr int32_t kRoadDrawBackward = -1;
inline constexpr int32_t kRoadDrawNone = 0;
inline constexpr int32_t kRoadDrawForward = 1;

// Road classes (0-11; 10, kRoadClassAfterLine, holds the after-line features).
inline constexpr int32_t kRoadClassCount = 12;
// The traffic class that DrawTraffic of the last traffic layer asks for.
inline constexpr int32_t kTrafficClassLast = 9;

// Road class masks (bit n = road class n).
inline constexpr uint32_t RoadClassBit(int32_t road_class) { return 1u << road_class; }
inline constexpr uint32_t RoadClassRange(int32_t first, int32_t last) {
  return ((last >= 31 ? 0xFFFFFFFFu : ((1u << (last + 1)) - 1u)) & ~((1u << first) - 1u));
}

// Zoom window of the traffic class layers marked "zoom 15-16 only".
inline constexpr float kTrafficClassZoomMin = 15.0f;
inline constexpr float kTrafficClassZoomMax = 16.0f;
// Integer zoom below which the z-level nodes draw nothing, and below which
// the traffic z-level node draws nothing while traffic is shown.
inline constexpr int32_t kRoadZLevelMinZoom = 16;
inline constexpr int32_t kTrafficZLevelMinZoom = 17;

// Engine parameters (boolean, integer and float tables) read or written here.
inline constexpr int32_t kBoolRoadShown = 26;     // the roads are shown
inline constexpr int32_t kBoolRoadFadeIn = 45;    // the last fade was a fade-in
inline constexpr int32_t kBoolRoadRedrawA = 211;  // redraw requests of the road scene
inline constexpr int32_t kBoolRoadRedrawB = 212;
inline constexpr int32_t kIntLabelRecollect = 8;  // label recollection counter
inline constexpr int32_t kIntFadeDuration = 22;

// Map states (integer parameter 20) at which ProcessRoadShow leaves the
// roads alone.
inline constexpr int32_t kMapStateKeepRoadsA = 20;
inline constexpr int32_t kMapStateKeepRoadsB = 22;

// Road scene operations (UpdateState).
inline constexpr int32_t kRoadOpEnable = 1;
inline constexpr int32_t kRoadOpClearGpuCache = 5;
inline constexpr int32_t kRoadOpRemoveTrafficLevels = 6;
inline constexpr int32_t kRoadOpClearGpuCacheByStatus = 7;
inline constexpr int32_t kRoadOpDataUpdate = 8;
inline constexpr int32_t kRoadOpResetVisibleGrid = 10;
inline constexpr int32_t kRoadOpResetAll = 11;
inline constexpr int32_t kRoadOpClearTraffic = 14;
inline constexpr int32_t kRoadOpStyleChanged = 15;
inline constexpr int32_t kRoadOpSetCacheCountFactor = 21;
inline constexpr int32_t kRoadOpMarkDirty = 28;
inline constexpr int32_t kRoadOpResetArrows = 29;
inline constexpr int32_t kRoadOpArrowsDirty = 30;
inline constexpr int32_t kRoadOpFadeIn = 37;
inline constexpr int32_t kRoadOpFadeOut = 38;
inline constexpr int32_t kRoadOpProcessRoadShow = 41;
inline constexpr int32_t kRoadOpSprSwitch = 46;
// The traffic key group holds this many times the main group's capacity.
inline constexpr int32_t kTrafficCapacityFactor = 3;
// Fade values within this distance of 0 count as 0 when a fade-out ends.
inline constexpr float kRoadFadeZeroTolerance = 0.000001f;

}  // namespace maco
