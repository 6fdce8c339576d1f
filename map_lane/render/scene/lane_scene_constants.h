// The numbers of the lane render scene: scene ids, scene operations, state
// signs and their values, framework states, layers and grid data types.
#pragma once

#include <stdint.h>

namespace lane {

// Scene ids: the main lane scene and its low-level variant (grid kind 31).
inline constexpr int32_t kLaneSceneIdMain = 15;
inline constexpr int32_t kLaneSceneIdLowLevel = 31;

// Class names of the render engine's class registry.
inline constexpr char kLaneSceneClassName[] = "lane";

// Scene operations (UpdateState).
inline constexpr int32_t kLaneOpShowState = 1;
inline constexpr int32_t kLaneOpClearGpuCache = 5;
inline constexpr int32_t kLaneOpClearGpuCacheByStatus = 7;
inline constexpr int32_t kLaneOpDataUpdate = 8;
inline constexpr int32_t kLaneOpResetVisibleGrid = 10;
inline constexpr int32_t kLaneOpResetAll = 11;
inline constexpr int32_t kLaneOpStyleChanged = 15;
inline constexpr int32_t kLaneOpSetCacheCountFactor = 21;
inline constexpr int32_t kLaneOpNetworkState = 34;
inline constexpr int32_t kLaneOpMemoryWarning = 39;

// State signs of the scene state (index into its state array).
inline constexpr int32_t kLaneSign0 = 0;
inline constexpr int32_t kLaneSignFadeIn = 1;
inline constexpr int32_t kLaneSignFadeOut = 2;
inline constexpr int32_t kLaneSignGridShow = 3;
inline constexpr int32_t kLaneSignAllowed = 4;
inline constexpr int32_t kLaneSignCount = 5;

// Grid-show levels (sign 3).
inline constexpr int32_t kLaneGridHidden = 0;
inline constexpr int32_t kLaneGridReduced = 2;
inline constexpr int32_t kLaneGridForcedHidden = 4;
inline constexpr int32_t kLaneGridFull = 10;
// Bits 2 and 3 of sign 3 hold 2 at the full level.
inline constexpr int32_t kLaneGridFullMask = 0xC;
inline constexpr int32_t kLaneGridFullBits = 0x8;
// The zooms of the full and the reduced level.
inline constexpr int32_t kLaneFullShowZoom = 17;
inline constexpr int32_t kLaneReducedShowZoom = 16;

// Values of integer state kIntStateLaneGridShow.
inline constexpr int32_t kLaneGridShowHidden = 0;
inline constexpr int32_t kLaneGridShowOverridden = 4;
inline constexpr int32_t kLaneGridShowShown = 16;

// Values of integer state kIntStateLaneRenderState.
inline constexpr int32_t kLaneRenderNetworkUsable = 0;
inline constexpr int32_t kLaneRenderNoNetwork = 1;
inline constexpr int32_t kLaneRenderOfflineMapData = 2;
inline constexpr int32_t kLaneRenderDisabledByOfflineData = 3;

// Integer state 17 holds this value when no network is usable.
inline constexpr int32_t kNetworkTypeNone = 1;
// Bit of integer state 1 that the lane scene sets.
inline constexpr int32_t kContentMaskLane = 0x1000000;

// Framework notifications of the controller: (target, reason).
inline constexpr int32_t kLaneNotifyRenderTarget = 2;
inline constexpr int32_t kLaneNotifyRefreshTarget = 0;
inline constexpr int32_t kLaneNotifyStateTarget = 15;
inline constexpr int32_t kLaneNotifyCameraTarget = 16;
inline constexpr int32_t kLaneNotifyLabelTarget = 7;
inline constexpr int32_t kLaneNotifyReasonRedraw = 15;
inline constexpr int32_t kLaneNotifyReasonCamera = 5;
inline constexpr int32_t kLaneNotifyReasonStates = 6;
inline constexpr int32_t kLaneNotifyReasonReload = 10;
inline constexpr int32_t kLaneNotifyCameraArgument = 2;
inline constexpr int32_t kLaneNotifyStatesArgument = 0x110014;

// The road scene and the data type of its grid cache that the offline
// lane data test searches.
inline constexpr int32_t kRoadSceneId = 2;
inline constexpr uint32_t kRoadDataType = 2;

// Lane layers and the grid data types of lane rendering.
inline constexpr int32_t kLaneLayerFirst = 55;
inline constexpr int32_t kLaneLayerLast = 67;
inline constexpr uint32_t kLaneDataTypeMain = 12;
inline constexpr uint32_t kLaneDataTypes[] = {12, 13, 14, 15, 56};

// The GPU memory trace id of lane rendering and its name.
inline constexpr uint16_t kLaneTraceId = 26;
inline constexpr char kLaneTraceName[] = "lane";

// Style request: category of the lane style.
inline constexpr int32_t kLaneStyleCategory = 15;
// The lane style request: a 64-bit zero, the category, the lane style
// flag, then the bytes 0, 1 and 0.
struct LaneStyleRequest {
  uint64_t reserved = 0;
  int32_t category = kLaneStyleCategory;
  int32_t styleFlag = 0;
  uint8_t bytes[3] = {0, 1, 0};
};

// The style keys of the bus lane path overlay: its first texture and its
// tint from (71014, 28), its second texture from (71017, 32).
inline constexpr uint32_t kLaneBusStyleMainKey = 71014;
inline constexpr uint32_t kLaneBusStyleSubKey = 28;
inline constexpr uint32_t kLaneBusSecondMainKey = 71017;
inline constexpr uint32_t kLaneBusSecondSubKey = 32;

}  // namespace lane
