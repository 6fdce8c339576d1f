// Named numbers of the indoor building and parking managers, the shop
// style overrides and the parking status service: the engine parameters
// they read and write, floor directions, load states and the request
// settings of the live parking status.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_base/indoor/senior/senior_indoor_parser_constants.h"
#include "render/base/state_ids.h"
#include "render/framework/resource_state.h"

namespace maco {

// --- engine parameters ----------------------------------------------------------------------

// Boolean: the display state of the last accepted activation.
inline constexpr int32_t kIndoorParamDisplayState = vitrel::kBoolStateIndoorDisplayState;  // 234
// Boolean 57 with integer 53 equal to 2 drops the active building.
inline constexpr int32_t kIndoorParamDropFlag = 57;
inline constexpr int32_t kIndoorParamDropMode = 53;
inline constexpr int32_t kIndoorParamDropModeValue = 2;
// Boolean: the view-centre test uses the camera's target point.
inline constexpr int32_t kIndoorParamUseTarget = 84;
// Integers: map mode, map time, map state and the key of the three.
inline constexpr int32_t kIndoorParamMapMode = 19;
inline constexpr int32_t kIndoorParamMapState = 20;
inline constexpr int32_t kIndoorParamMapTime = 23;
inline constexpr int32_t kIndoorParamModeKey = 45;
// Integer: the car park cull mode (0 view mode, 1 list mode).
inline constexpr int32_t kIndoorParamCullMode = vitrel::kIntStateIndoorParkingFloor;  // 61
inline constexpr int32_t kIndoorCullModeView = 0;
inline constexpr int32_t kIndoorCullModeList = 1;
// Boolean: indoor parking enabled by the configuration entry.
inline constexpr int32_t kIndoorParamParkingEnabled = vitrel::kBoolStateIndoorParkingMapMode;  // 183
// Boolean: the zoom has reached the configuration's show level.
inline constexpr int32_t kIndoorParamParkingLevel = vitrel::kBoolStateIndoorParkingLevel;  // 184
// Integer: frames since the scene state last changed (the car park cull
// reuses its last result from kIndoorReuseMinFrames on).
inline constexpr int32_t kIndoorParamFramesSinceChange = 8;
// Flag of the user parameters' render test that the parking floor
// intersection needs.
inline constexpr int32_t kIndoorParkingRenderTestFlag = 2;

// --- the label filter -----------------------------------------------------------------------

// Label types the indoor label filter tells apart, and its place in the
// label collection's filter list.
inline constexpr uint32_t kIndoorPoiLabelType = 65600;
inline constexpr uint32_t kIndoorFilterPassLabelType = 16777216;
inline constexpr int32_t kIndoorLabelFilterOrder = 20;
inline constexpr int32_t kIndoorLabelFilterKind = 2;

// --- floors and scenes ---------------------------------------------------------------------

// Floor-switch directions of the floor animation.
inline constexpr uint8_t kIndoorFloorStill = 0;
inline constexpr uint8_t kIndoorFloorUp = 1;
inline constexpr uint8_t kIndoorFloorDown = 2;
// The last phase of a switch in which the previous building still shows.
inline constexpr uint8_t kIndoorFloorLastPhase = 4;
// Opacity of the floor animation when no switch plays.
inline constexpr float kIndoorAnimationIdleProgress = 1.0f;
// Room reserved for the candidate grids.
inline constexpr size_t kIndoorCandidateReserve = 16;
// Scene type code of the detailed indoor scene (the car park scene is
// kIndoorParkingSceneType).
inline constexpr int32_t kIndoorDetailSceneType = 27;
// Business types of a building.
inline constexpr uint8_t kIndoorBusinessLastReporter = 0;
inline constexpr uint8_t kIndoorBusinessDetail = 1;
// Bound corners become world coordinates at kIndoorWorldLevel (the
// parser's constants).
// Outlines of fewer points take no polygon test.
inline constexpr size_t kIndoorPolygonMinPoints = 4;
// Poi id of an activation that deactivates.
inline constexpr char kIndoorDeactivateId[] = "-1";

// Load states of a floor resource the managers read.
inline constexpr int32_t kIndoorStateParsed = vitrel::kTileExpansionEntrusted;  // 5
inline constexpr int32_t kIndoorStateReadyFirst = vitrel::kTileExpanded;        // 7
inline constexpr int32_t kIndoorStateReadyLast = vitrel::kTileComplete;         // 9
inline constexpr int32_t kIndoorStateShown = vitrel::kTileComplete;             // 9
inline constexpr int32_t kIndoorStateNoData = vitrel::kTileNoData;              // 10
inline constexpr int32_t kIndoorStateConsumed = vitrel::kTileConsumed;          // 2

inline bool IsIndoorStateReady(int32_t state) {
  return state >= kIndoorStateReadyFirst && state <= kIndoorStateReadyLast;
}

// --- car park notifications ----------------------------------------------------------------

inline constexpr int32_t kIndoorParkingShown = 1;
inline constexpr int32_t kIndoorParkingNotShown = 0;

// --- shop style overrides ------------------------------------------------------------------

// Words of an override and the building style item's value each takes.
inline constexpr size_t kIndoorOverrideWords = 6;
inline constexpr size_t kIndoorBuildingStyleValues = 5;
// Word k (1..5) takes value kIndoorOverrideValueOf[k - 1] of the item.
inline constexpr size_t kIndoorOverrideValueOf[kIndoorBuildingStyleValues] = {4, 1, 2, 3, 0};
// The region style's word.
inline constexpr size_t kIndoorOverrideRegionWord = 4;
// Style item kinds of region and building styles.
inline constexpr int32_t kIndoorStyleItemRegion = 5;
inline constexpr int32_t kIndoorStyleItemBuilding = 6;

// --- parking status service ----------------------------------------------------------------

inline constexpr char kParkingStatusPath[] = "ws/render/parking/info";
// One query is asked at most once per this many milliseconds: an entry of
// this age or older asks again and is dropped from the cache.
inline constexpr uint64_t kParkingStatusStaleMs = 60001;
// Settings of the binary-stream request.
inline constexpr uint16_t kParkingStatusRequestType = 256;
inline constexpr uint8_t kParkingStatusRequestMethod = 1;
inline constexpr uint32_t kParkingStatusRequestPriority = 300;
// Largest answer body decoded; larger bodies are dropped.
inline constexpr size_t kParkingStatusMaxBody = 4u << 20;
// Largest parking id text read.
inline constexpr size_t kParkingStatusMaxIdText = 64;
// Frames asked for after an answer was applied (-1: until the view settles).
inline constexpr int32_t kParkingStatusFrames = -1;

}  // namespace maco
